// The New library page and the CREATE line it leads to.
#include "dialogs/qzunl.h"

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "interp/qziin.h"
#include "toolkit/controls.h"
#include "ui/qzucx.h"
#include "ui/qzukd.h"
#include "units/qzpns.h"

namespace dialogs {

const ModuleInfo NewLibraryPage::kInfo{"qzunl", 5, NewLibraryPage::kOk, NewLibraryPage::kCancel,
                                       NewLibraryPage::kHelp};

// Starts out as cancelled. Only accept() changes that, so a page closed in any other way hands
// back no name.
void NewLibraryPage::prepare() {
  setText(kName, "");
  name_.reset();
  cancelled_ = true;
  if (toolkit::Control c = control(kName)) toolkit::controls::focusSelect(session(), c);
}

std::optional<std::string> NewLibraryPage::run() {
  if (isOpen()) {
    show();
    return std::nullopt;
  }
  // A page that could not be run looks like a cancelled one to the caller.
  if (runModal()) return std::nullopt;
  if (cancelled_) return std::nullopt;
  return name_;
}

common::MsgCode NewLibraryPage::accept() {
  std::string name = text(kName);
  // Returns before close(), so the page stays open with the name field focused for another try.
  if (name.empty()) {
    owner().env().errors().push(kNlEmpty);
    owner().showErrors();
    if (toolkit::Control c = control(kName)) toolkit::controls::focusSelect(session(), c);
    return kNlEmpty;
  }
  name_ = std::move(name);
  cancelled_ = false;
  return close();
}

common::MsgCode NewLibraryPage::cancel() {
  cancelled_ = true;
  name_.reset();
  return close();
}

common::MsgCode formatNewLibrary(ui::UiContext& ui, std::string_view name, std::string& line) {
  qz::qzpcx& cx = ui.cx();
  // Without a current namespace the path option is empty.
  const std::string path = cx.currentNamespace ? qz::qzpnspath(ui.env(), *cx.currentNamespace) : std::string();
  // The name is quoted by the formatter when it holds a blank; the path
  // comes with its parts already quoted where needed.
  const ui::CommandOption opts[] = {{common::msgcode("qzikw", 22), {std::string(name)}},
                                    {common::msgcode("qzikw", 93), {path}, true}};
  return ui::formatCommand(ui, common::msgcode("qzccr", 1), opts, line);
}

// Only kQziinFailed counts as a failure; any other result of the interpreter gives 0. A line that
// could not be formatted is never run.
common::MsgCode createNewLibrary(ui::UiContext& ui, std::string_view name) {
  std::string line;
  if (common::MsgCode rc = formatNewLibrary(ui, name, line)) return rc;
  if (ui::interpretCommand(ui, line) == qz::kQziinFailed) return ui.env().errors().last();
  return 0;
}

}  // namespace dialogs
