// Conversion items: the places in a version-1 unit's source that need a change.
#include "convert/qzpcv.h"

#include <algorithm>

#include "common/env.h"
#include "foundation/qzxpr.h"
#include "units/qzppu.h"

namespace qz {

// Keeps a unit's conversion items sorted by position in a state object that hangs on the unit's
// property list. The property list owns the state, the state owns the list and the list owns the
// items, so the pointers handed out are borrowed. Access goes through qzpcvgstate, which first
// turns a pending olderLanguage into a state. Marking creates that state without a list, and until
// it has one, inserting and iterating do nothing but return the last error.
std::unique_ptr<qzpcv> qzpcvcreate(common::Env&, const qzpcvdesc& d) {
  auto item = std::make_unique<qzpcv>();
  if (d.mask & kQzpcvdKind) item->kind = d.kind;
  if (d.mask & kQzpcvdLine) item->line = d.line;
  if (d.mask & kQzpcvdColumn) item->column = d.column;
  if ((d.mask & kQzpcvdText) && d.text) item->text = d.text;
  if (d.mask & kQzpcvdStartLine) item->startLine = d.startLine;
  if (d.mask & kQzpcvdStartColumn) item->startColumn = d.startColumn;
  if ((d.mask & kQzpcvdReplacement) && d.replacement) item->replacement = d.replacement;
  return item;
}

common::MsgCode qzpcvget(common::Env&, const qzpcv& item, qzpcvdesc& d) {
  if (d.mask & kQzpcvdKind) d.kind = item.kind;
  if (d.mask & kQzpcvdLine) d.line = item.line;
  if (d.mask & kQzpcvdColumn) d.column = item.column;
  if (d.mask & kQzpcvdText) d.text = item.text;
  // Asking for the text alone fills in the length too. Length 0 can mean an empty text or none;
  // d.text tells them apart.
  if (d.mask & (kQzpcvdText | kQzpcvdTextLength)) d.textLength = item.text ? item.text->size() : 0;
  if (d.mask & kQzpcvdApplied) d.applied = item.applied() ? 1 : 0;
  if (d.mask & kQzpcvdStartLine) d.startLine = item.startLine;
  if (d.mask & kQzpcvdStartColumn) d.startColumn = item.startColumn;
  if (d.mask & kQzpcvdReplacement) d.replacement = item.replacement;
  return 0;
}

namespace {

common::MsgCode releaseState(common::Env&, void* value) {
  std::unique_ptr<qzpcvstate> owned(static_cast<qzpcvstate*>(value));
  return 0;
}

// Looks without converting olderLanguage, so qzpcvgstate and qzpcvmarkv1v2 can both call it
// without recursing.
qzpcvstate* lookup(common::Env& env, const qzppu& unit) {
  void* value = nullptr;
  bool found = false;
  qzxprget(env, unit.propertyList.get(), kQzpcvStateKey, &value, &found);
  return found ? static_cast<qzpcvstate*>(value) : nullptr;
}

}  // namespace

qzpcvstate* qzpcvgstate(common::Env& env, qzppu& unit) {
  if (qzpcvstate* s = lookup(env, unit)) return s;
  if (unit.olderLanguage == 0) return nullptr;
  // The reader's note becomes the mark; from here on the state alone says it.
  const std::uint32_t mark = unit.olderLanguage;
  unit.olderLanguage = 0;
  if (qzpcvmarkv1v2(env, unit, mark)) return nullptr;
  return lookup(env, unit);
}

std::uint32_t qzpcvmarkvalue(common::Env& env, qzppu& unit) {
  qzpcvstate* s = qzpcvgstate(env, unit);
  return s ? s->mark : 0;
}

// The first mark stays: a second call returns 0 and changes nothing. With olderLanguage 2 and an
// argument of 1, the state gets mark 2.
common::MsgCode qzpcvmarkv1v2(common::Env& env, qzppu& unit, std::uint32_t mark) {
  if (lookup(env, unit)) return 0;
  if (unit.olderLanguage != 0) {
    // The stored form's own mark comes first.
    mark = unit.olderLanguage;
    unit.olderLanguage = 0;
  }
  auto state = std::make_unique<qzpcvstate>();
  state->mark = mark;
  // The unique_ptr keeps ownership until the call succeeds, so a failure frees the state on
  // return; releaseState frees it later otherwise.
  common::MsgCode rc = qzxprset(env, unit.propertyList, kQzpcvStateKey, state.get(), releaseState);
  if (rc) return rc;
  state.release();  // the property list owns it now
  return 0;
}

qzpcvlist* qzpcvgcvlist(common::Env& env, qzppu& unit) {
  qzpcvstate* s = qzpcvgstate(env, unit);
  return s ? s->items.get() : nullptr;
}

common::MsgCode qzpcvinsert(common::Env& env, qzppu& unit, const qzpcvdesc& desc) {
  std::unique_ptr<qzpcv> item = qzpcvcreate(env, desc);
  qzpcvlist* list = qzpcvgcvlist(env, unit);
  if (!list) return env.errors().last();
  // After every item of an equal position: the upper bound.
  auto at = std::upper_bound(list->begin(), list->end(), item, [](const auto& a, const auto& b) {
    // Columns count only on equal lines: 3:40 sorts before 4:1, and a new 3:5 lands behind an
    // existing 3:5.
    return a->line != b->line ? a->line < b->line : a->column < b->column;
  });
  list->insert(at, std::move(item));
  return 0;
}

common::MsgCode qzpcviterate(common::Env& env, qzppu& unit, const qzpcvproc& proc) {
  qzpcvlist* list = qzpcvgcvlist(env, unit);
  if (!list) return env.errors().last();
  const std::size_t n = list->size();
  // The walk goes by index and rereads the size because proc may change the list; n keeps added
  // items from prolonging it.
  for (std::size_t i = 0; i < n && i < list->size(); ++i) {
    // Refers to the item itself, not its slot, so it stays valid when an insert moves the list's
    // pointers.
    qzpcv& item = *(*list)[i];
    if (item.kind == kQzpcvNone || !proc) continue;
    if (common::MsgCode rc = proc(env, unit, item)) return rc;
  }
  return 0;
}

}  // namespace qz
