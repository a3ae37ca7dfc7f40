// The go-to-line and server-debug name dialogs.
#include "dialogs/qzugl.h"

#include <algorithm>
#include <charconv>
#include <cctype>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "toolkit/controls.h"
#include "toolkit/editor.h"
#include "ui/qzucx.h"

namespace dialogs {

namespace ed = toolkit::editor;

// Neither prints pending errors after an event: accept shows the ones the
// user can correct, the others wait for the next procedure that prints.
const ModuleInfo GoToLineDialog::kInfo{"qzugl", 4, kOk, kCancel, -1, false, false};
const ModuleInfo ServerDebugNameDialog::kInfo{"qzusi", 4, kOk, kCancel, -1, false, false};

void OneFieldDialog::prepare() {
  setText(kField, "");
  if (toolkit::Control c = control(kField)) toolkit::controls::focusSelect(session(), c);
}

void OneFieldDialog::retry() {
  // The caller has pushed its error before this runs. The dialog is not closed, so the user can
  // correct the text and accept again.
  owner().showErrors();
  if (toolkit::Control c = control(kField)) toolkit::controls::focusSelect(session(), c);
}

GoToLineDialog* GoToLineDialog::open(ui::UiContext& ui, const Descriptor& d) {
  return openModule<GoToLineDialog>(ui, d);
}

// Errors in the typed text go through retry and keep the dialog open. Errors about the editor
// close it and stay pushed for a later procedure to print.
common::MsgCode GoToLineDialog::accept() {
  ui::UiContext& u = owner();
  toolkit::Session& s = session();
  const toolkit::Control editor = u.currentSourceView;
  if (!editor) {
    u.env().errors().push(kGlNoEditor);
    close();
    return kGlNoEditor;
  }
  // A view that is no editor closes the dialog without an error of this module.
  if (!ed::isEditor(s, editor)) return close();
  std::string t = text(kField);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
  std::size_t b = 0;
  while (b < t.size() && std::isspace(static_cast<unsigned char>(t[b]))) ++b;
  if (b == t.size()) {
    u.env().errors().push(kGlEmpty);
    retry();
    return kGlEmpty;
  }
  long long line = 0;
  // The number must use up the whole trimmed text: 12a and +5 are refused, and so is a value too
  // large for long long.
  const auto [end, ec] = std::from_chars(t.data() + b, t.data() + t.size(), line);
  // Text that is no number, or a number below 1, is no line.
  if (ec != std::errc() || end != t.data() + t.size() || line < 1) {
    u.env().errors().push(kGlBelowOne);
    retry();
    return kGlBelowOne;
  }
  // The text is fetched only to find out whether the editor is empty.
  ed::Attributes a;
  a.mask = ed::Text;
  if (common::MsgCode rc = status(ed::get(s, editor, a))) {
    close();
    return rc;
  }
  if (a.text.empty()) {
    u.env().errors().push(kGlNoText);
    close();
    return kGlNoText;
  }
  // A line beyond the end goes to the last line.
  int lines = 1;
  ed::lineCount(s, editor, lines);
  a = {};
  a.mask = ed::Caret | ed::Selection;
  a.caret = {static_cast<int>(std::min<long long>(line, std::max(lines, 1))), 0};
  // Equal ends leave no selection behind at the new caret.
  a.selectionStart = a.selectionEnd = a.caret;
  const common::MsgCode rc = status(ed::set(s, editor, a));
  close();
  return rc;
}

ServerDebugNameDialog* ServerDebugNameDialog::open(ui::UiContext& ui, const Descriptor& d) {
  auto* r = static_cast<ServerDebugNameDialog*>(instantiate(ui, kInfo.name, &make<ServerDebugNameDialog>, d));
  // A nonzero result of the modal run gives the caller null instead of the dialog.
  if (!r || r->runModal()) return nullptr;
  return r;
}

common::MsgCode ServerDebugNameDialog::accept() {
  std::string name = text(kField);
  // White space goes from inside the name as well: "my debug" is stored as "mydebug".
  std::erase_if(name, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
  if (name.empty()) {
    owner().env().errors().push(kSiEmpty);
    retry();
    return kSiEmpty;
  }
  qz::qzpcxattrs a;
  a.mask = {qz::kQzpcxMore, qz::kQzpcxMore, qz::w3::kUiText1 | qz::w3::kUiText1Length};
  // The attributes point into the local name, so it must not change or go before qzpcxset is
  // called.
  a.uiText1.text = name.c_str();
  a.uiText1.length = name.size();
  // The dialog closes even when storing fails; the code is kept so that the caller still gets it.
  const common::MsgCode rc = qz::qzpcxset(owner().cx(), a);
  close();
  return rc;
}

}  // namespace dialogs
