// LIST: lists of texts kept by the session, addressed by handle ids.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "packages/builtin/bltargs.h"
#include "packages/builtin/bltmessages.h"
#include "packages/builtin/bltnatives.h"
#include "packages/builtin/bltsession.h"

namespace builtin {

namespace {

using engine::native::NativeCall;
// A NULL item is kept as no text.
using TextList = std::vector<std::optional<std::string>>;

void fail(NativeCall& call, common::MsgCode code, std::initializer_list<std::string_view> args = {}) {
  if (code) PackageSession::of(call).errors().push(code, args);
  call.raise(kListFail);
}

// The list of argument 0; null with FAIL raised for a NULL handle or one
// that names no list (unless `nullOk`, where a NULL handle is no list and
// nothing is raised).
TextList* listOf(NativeCall& call, bool nullOk = false) {
  HandleId id = 0;
  if (!Args(call).handle(0, id)) {
    if (!nullOk) fail(call, kNotAList);
    return nullptr;
  }
  auto* l = PackageSession::of(call).handles().get<TextList>(id, HandleKind::List);
  if (!l) fail(call, kNotAList);
  return l;
}

// The item at argument 1's position; null with FAIL raised when there is
// none (outside the list, or a NULL item).
const std::string* itemAt(NativeCall& call, TextList& l, std::size_t& pos) {
  std::int32_t p = -1;
  Args(call).integer(1, p);
  if (p < 0 || static_cast<std::size_t>(p) >= l.size() || !l[static_cast<std::size_t>(p)]) {
    fail(call, kNoListItem, {std::to_string(p)});
    return nullptr;
  }
  pos = static_cast<std::size_t>(p);
  return &*l[pos];
}

void insertAt(NativeCall& call, TextList& l, std::int64_t pos, std::size_t itemArg) {
  if (pos < 0 || static_cast<std::size_t>(pos) > l.size()) {
    fail(call, kBadListPosition, {std::to_string(pos)});
    return;
  }
  std::string item;
  std::optional<std::string> v;
  if (Args(call).text(itemArg, item)) v = std::move(item);
  l.insert(l.begin() + pos, std::move(v));
}

void make(NativeCall& call) {
  Args(call).setHandle(0, PackageSession::of(call).handles().add(HandleKind::List, std::make_shared<TextList>()));
}

void destroy(NativeCall& call) {
  HandleId id = 0;
  if (!Args(call).handle(0, id)) return;
  if (!PackageSession::of(call).handles().take(id, HandleKind::List)) fail(call, kNotAList);
}

void nitems(NativeCall& call) {
  TextList* l = listOf(call, true);
  if (call.raised()) return;
  Args(call).setInteger(1, l ? static_cast<std::int32_t>(l->size()) : 0);
}

void getItem(NativeCall& call) {
  TextList* l = listOf(call);
  std::size_t pos;
  if (!l) return;
  if (const std::string* item = itemAt(call, *l, pos)) Args(call).setText(2, *item);
}

void insert(NativeCall& call) {
  TextList* l = listOf(call);
  if (!l) return;
  std::int32_t pos = -1;
  Args(call).integer(1, pos);
  insertAt(call, *l, pos, 2);
}

void append(NativeCall& call) {
  if (TextList* l = listOf(call)) insertAt(call, *l, static_cast<std::int64_t>(l->size()), 1);
}

void prepend(NativeCall& call) {
  if (TextList* l = listOf(call)) insertAt(call, *l, 0, 1);
}

void deleteItem(NativeCall& call) {
  TextList* l = listOf(call);
  std::size_t pos;
  if (l && itemAt(call, *l, pos)) l->erase(l->begin() + static_cast<std::ptrdiff_t>(pos));
}

}  // namespace

engine::native::NativeTable listNatives() {
  return {make, destroy, nitems, getItem, insert, append, prepend, deleteItem};
}

}  // namespace builtin
