// The Attach to Program dialog.
#include "dialogs/qzupa.h"

#include <QWidget>

#include <algorithm>
#include <sstream>

#include "common/env.h"
#include "javaui/qzuds.h"
#include "toolkit/controls.h"
#include "ui/qzucx.h"
#include "ui/qzudshw.h"

namespace dialogs {

const ModuleInfo AttachProgramDialog::kInfo{"qzupa", 8, kOk, kCancel, kHelp, false, false};

AttachProgramDialog* AttachProgramDialog::open(ui::UiContext& ui, const Descriptor& d) {
  return openModule<AttachProgramDialog>(ui, d);
}

void AttachProgramDialog::prepare() {
  // The two rows' labels take the wider one's width, so the fields line up.
  QWidget* a = session().widget(control(kAddressLabel));
  QWidget* t = session().widget(control(kTokenLabel));
  if (a && t) {
    const int width = std::max(a->sizeHint().width(), t->sizeHint().width());
    a->setMinimumWidth(width);
    t->setMinimumWidth(width);
  }
  // What was typed stays from one opening to the next (a retry after the
  // program was restarted changes only the port and token).
  if (toolkit::Control c = control(kAddress)) toolkit::controls::focusSelect(session(), c);
}

void AttachProgramDialog::splitPrinted(std::string& address, std::string& token) {
  std::istringstream in(address);
  std::string word, host, key;
  std::vector<std::string> words;
  while (in >> word) words.push_back(word);
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == "address") host = words[i + 1];
    if (words[i] == "token") key = words[i + 1];
  }
  if (host.empty()) {
    // Surrounding white space only.
    address = words.size() == 1 ? words.front() : address;
    return;
  }
  address = host;
  if (!key.empty()) token = key;
}

common::MsgCode AttachProgramDialog::accept() {
  ui::UiContext& u = owner();
  ui::DebuggerUi* d = ui::debuggerUiOf(u);
  if (!d || !d->session()) {
    const common::MsgCode rc = fail(2);
    u.showErrors();
    return rc;
  }
  std::string address = text(kAddress), token = text(kToken);
  splitPrinted(address, token);
  setText(kAddress, address);
  setText(kToken, token);
  // A program attached before left copies of its units: this one's stops
  // show its own.
  d->dropProgramCopies();
  if (const common::MsgCode rc = qz::qzudsattachto(*d->session(), address, token)) {
    u.showErrors();
    if (toolkit::Control c = control(kAddress)) toolkit::controls::focusSelect(session(), c);
    return rc;
  }
  return close();
}

}  // namespace dialogs
