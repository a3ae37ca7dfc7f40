// The conversion confirmation window.
#include "dialogs/qzzcv.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <array>
#include <optional>
#include <span>

#include "common/env.h"
#include "convert/qzpcv.h"
#include "convert/qzpcvapply.h"
#include "convert/qzpcvscan.h"
#include "convert/qzzcx.h"
#include "dialogs/qzzcw.h"
#include "dialogs/qzzop.h"
#include "foundation/qzxst.h"
#include "toolkit/controls.h"
#include "units/qzpmg.h"
#include "units/qzppu.h"
#include "ui/qzucx.h"

namespace dialogs {
namespace {

using namespace qz;

// What an item's kind found and what converting it would do: resource keys,
// the texts they are formatted with, and the English fallbacks.
struct KindTexts {
  std::string_view finding, action;
  std::vector<std::string_view> findingArgs, actionArgs;
  std::string_view findingFallback, actionFallback;
};

// The arguments are views of the item's own strings, or of the static empty string when it has
// none, so the result must not outlive the item. Without a value, prepare() leaves both lines
// blank.
std::optional<KindTexts> kindTexts(const qzpcv& item) {
  static const std::string none;
  const std::string_view text = item.text ? std::string_view(*item.text) : std::string_view(none);
  const std::string_view repl = item.replacement ? std::string_view(*item.replacement) : std::string_view(none);
  switch (item.kind) {
    case kQzpcvChar: return KindTexts{"qzzcx_f_char", "qzzcx_a_char", {}, {}, {}, {}};
    case kQzpcvCharOne:
    case kQzpcvNoLength: return KindTexts{"qzzcx_nolen", "qzzcx_a_nolen", {}, {}, {}, {}};
    case kQzpcvNoValue: return KindTexts{"qzzcx_noval", "qzzcx_a_noval", {}, {}, {}, {}};
    case kQzpcvOutDefault: return KindTexts{"qzzcx_outdef", "qzzcx_a_outdef", {}, {}, {}, {}};
    case kQzpcvLength:
      return KindTexts{"qzzcx_length", "qzzcx_a_newname", {}, {"LENGTH(...)", "NVL(LENGTH(...), 0)"}, {}, {}};
    case kQzpcvObsolete: return KindTexts{"qzzcx_f_tohvsint", "qzzcx_a_tohvsint", {}, {}, {}, {}};
    case kQzpcvNoReturn: return KindTexts{"qzzcx_noreturn", "qzzcx_a_noreturn", {}, {}, {}, {}};
    case kQzpcvToChar: return KindTexts{"qzzcx_overload", "qzzcx_a_overload", {}, {"TO_CHAR()"}, {}, {}};
    case kQzpcvToNumber: return KindTexts{"qzzcx_overload", "qzzcx_a_overload", {}, {"TO_NUMBER()"}, {}, {}};
    case kQzpcvToDate: return KindTexts{"qzzcx_overload", "qzzcx_a_overload", {}, {"TO_DATE()"}, {}, {}};
    case kQzpcvNot: return KindTexts{"qzzcx_overload", "qzzcx_a_overload", {}, {"NOT"}, {}, {}};
    case kQzpcvConstraint:
      return KindTexts{"qzzcx_f_constraint", "qzzcx_a_constraint", {text}, {text}, {}, {}};
    case kQzpcvRowType: return KindTexts{"qzzcx_f_tabletype", "qzzcx_a_tabletype", {}, {}, {}, {}};
    case kQzpcvType: return KindTexts{"qzzcx_f_columntype", "qzzcx_a_columntype", {}, {}, {}, {}};
    default:
      // Name changes are tested as bits, after the exact kinds above have had their turn. They are
      // the one case with English fallbacks, so their lines still show when the resource file
      // lacks the keys.
      if (item.kind & kQzpcvNameChanges)
        return KindTexts{"qzzcx_f_namechange", "qzzcx_a_namechange", {text}, {text, repl},
                         "Found reference to changed name %s", "Replacing %s with %s"};
      return std::nullopt;
  }
}

// A text of the record formatted with its arguments; empty when the key is
// missing and there is no fallback.
std::string formatted(common::Env& env, qzzcx& record, std::string_view key, std::span<const std::string_view> args,
                      std::string_view fallback) {
  const std::optional<std::string> format = qzzcxsload(env, record, key);
  if (!format && fallback.empty()) return {};
  std::string out;
  if (qzxstprintf(env, out, 256, format ? std::string_view(*format) : fallback, args, {}))
    env.errors().pop();  // a cut text still shows
  return out;
}

// The dot and the double quote count as part of a name, so a qualified name such as emp.sal is
// walked as one.
bool nameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '#' || c == '.' || c == '"';
}

// The construct an item names, as a character range of the text.
void construct(const qzpcv& item, std::string_view text, std::size_t& from, std::size_t& to) {
  // The range starts from the item's position, which a case may move, and the end is set on each
  // path. Both count characters, not bytes.
  switch (item.kind) {
    case kQzpcvOutDefault: {
      const qzpcvspan s = qzpcvdfltexp(text, from);
      to = from + s.chars;
      return;
    }
    case kQzpcvConstraint: {
      const qzpcvspan s = qzpcvconstraint(text, from);
      to = from + s.chars;
      return;
    }
    // The scanner may place the call away from the item's position, so both ends come from its
    // offset. When it finds no call, the break leads to the single token at the position.
    case kQzpcvLength: {
      const qzpcvlengthcall c = qzpcvlengthexp(text, from);
      if (!c.found) break;
      from = c.offset;
      to = c.offset + c.span.chars;
      return;
    }
    case kQzpcvRowType:
    case kQzpcvType: {
      // An insertion after a name: the name that ends at the position.
      const std::size_t end = qzpcvbyteof(text, from);
      // Walks back in bytes over the name. With the text "x emp" and from at 5, b stops at 2, so
      // to becomes 5 and from 2, which selects "emp". With no name before the position the range
      // is empty.
      std::size_t b = end;
      while (b > 0 && nameChar(text[b - 1])) --b;
      to = from;
      // A byte count is taken from a character count; that holds because each byte nameChar()
      // accepts is a whole character.
      from -= end - b;
      return;
    }
    default: break;
  }
  to = from + qzpcvtokenlen(text, from);
}

}  // namespace

const ModuleInfo ConfirmWindow::kInfo{"qzzcv", 12, -1, -1, ConfirmWindow::kHelp};

std::string_view cvTopic(std::uint32_t kind) {
  switch (kind) {
    case kQzpcvChar:
    case kQzpcvCharOne: return "qzzcx_char";
    case kQzpcvNoLength: return "qzzcx_nolen";
    case kQzpcvNoValue: return "qzzcx_noval";
    case kQzpcvOutDefault: return "qzzcx_outdef";
    case kQzpcvLength: return "qzzcx_length";
    case kQzpcvObsolete: return "qzzcx_obsolete";
    case kQzpcvNewWord: return "qzzcx_newword";
    case kQzpcvNoReturn: return "qzzcx_noreturn";
    case kQzpcvToChar:
    case kQzpcvToNumber:
    case kQzpcvToDate:
    case kQzpcvNot: return "qzzcx_overload";
    case kQzpcvConstraint: return "qzzcx_constraint";
    case kQzpcvRowType:
    case kQzpcvType: return "qzzcx_type";
    case kQzpcvStandard: return "qzzcx_stdpkg";
    default: return (kind & kQzpcvNameChanges) ? "qzzcx_namechange" : "";
  }
}

void cvExplain(ui::UiContext& ui, const qzpcv& item) {
  if (const std::string_view topic = cvTopic(item.kind); !topic.empty()) ui.help(topic);
}

ConfirmWindow* ConfirmWindow::open(ui::UiContext& ui, const std::shared_ptr<qzzcx>& record, qzppu& unit,
                                   qzpcv& item) {
  auto* w = static_cast<ConfirmWindow*>(cvInstantiate(ui, *record, kInfo.name, &make<ConfirmWindow>));
  if (!w) return nullptr;
  // An open window keeps the item it is showing; a closed one is pointed at the new item. Unit and
  // item are borrowed pointers, so both must stay alive until drop() clears them, while the record
  // is held weakly and may end earlier.
  if (!w->isOpen()) {
    w->record_ = record;
    w->unit_ = &unit;
    w->item_ = &item;
  }
  if (w->show()) return nullptr;
  return w;
}

void ConfirmWindow::prepare() {
  std::shared_ptr<qzzcx> record = record_.lock();
  if (!record || !item_) return;
  common::Env& env = owner().env();
  std::string title = qzzcxsload(env, *record, "qzzcx_cvtitle").value_or("");
  // Title and name are cut separately to 79 bytes, so the joined caption is at most 79 + 1 + 79 =
  // 159 bytes.
  if (title.size() > 79) title.resize(79);
  std::string name = unit_ ? qzzcxgpuname(env, *unit_) : std::string();
  if (name.size() > 79) name.resize(79);
  status(session().setTitle(window(), name.empty() ? title : title + " " + name));

  // Without texts both lines are set to blank, so a reused window does not keep those of the item
  // before.
  const std::optional<KindTexts> t = kindTexts(*item_);
  setText(kFinding, t ? formatted(env, *record, t->finding, t->findingArgs, t->findingFallback) : "");
  setText(kAction, t ? formatted(env, *record, t->action, t->actionArgs, t->actionFallback) : "");

  const std::string text = unit_ && unit_->source ? *unit_->source : std::string();
  std::size_t from = 0, to = 0;
  if (!text.empty()) {
    qzpmglinestart start;
    from = qzpmglocate(text, item_->line, item_->column, start);
    construct(*item_, text, from, to);
  }
  auto* view = qobject_cast<QPlainTextEdit*>(session().widget(session().findView(window(), "item")));
  if (!view) return;
  view->setPlainText(QString::fromStdString(text));
  // Qt counts UTF-16 units; the scanners count characters.
  const int a = static_cast<int>(QString::fromUtf8(text.data(), static_cast<int>(qzpcvbyteof(text, from))).size());
  // For "aé" followed by a character that needs a surrogate pair, a position of 3 characters is 7
  // bytes but 4 UTF-16 units, and 4 is what the cursor needs.
  const int b = static_cast<int>(QString::fromUtf8(text.data(), static_cast<int>(qzpcvbyteof(text, to))).size());
  QTextCursor c = view->textCursor();
  // The first call moves anchor and cursor to the start; KeepAnchor then moves the cursor alone,
  // which makes the selection. textCursor() gives a copy, so the view changes with
  // setTextCursor(), and centring must follow it.
  c.setPosition(a);
  c.setPosition(b, QTextCursor::KeepAnchor);
  view->setTextCursor(c);
  view->centerCursor();
  if (toolkit::Control convert = control(kConvert)) toolkit::controls::focusSelect(session(), convert);
}

void ConfirmWindow::drop() {
  record_.reset();
  unit_ = nullptr;
  item_ = nullptr;
}

// A successful conversion also ends in cancel(), which just drops the targets and closes. Callers
// tell the two answers apart by the item's applied(), as SummaryWindow does.
common::MsgCode ConfirmWindow::convert() {
  if (!unit_ || !item_) return 0;
  // A failing item leaves the window open on it, its error shown.
  if (common::MsgCode rc = qzpcviconvert(owner().env(), *unit_, *item_)) return rc;
  return cancel();
}

common::MsgCode ConfirmWindow::cancel() {
  drop();
  return close();
}

void ConfirmWindow::button(int index) {
  // Held for the whole call, so the record cannot go away while an alert or the options run over
  // this window.
  std::shared_ptr<qzzcx> record = record_.lock();
  switch (index) {
    case kConvert: convert(); break;
    case kIgnore: cancel(); break;
    case kConvertAll:
      if (record && cvAlert(owner(), *record, "qzzcv_convall") == 1) {
        // Filling one mask and clearing the other keeps a kind from being in both. The masks go in
        // before convert(), so they stand even if the current item fails and the window stays
        // open.
        record->autoMask = kQzpcvAllKinds;
        record->skipMask = 0;
        convert();
      }
      break;
    case kIgnoreAll:
      if (record && cvAlert(owner(), *record, "qzzcv_ignoreall") == 1) {
        record->skipMask = kQzpcvAllKinds;
        record->autoMask = 0;
        cancel();
      }
      break;
    case kOptions:
      // This window runs modal: the options run modal over it.
      if (record) OptionsDialog::runOver(owner(), record);
      break;
    case kExplain:
      if (item_) cvExplain(owner(), *item_);
      break;
    default: break;
  }
}

}  // namespace dialogs
