// The Attach to Program dialog: the address and token a program run with
// halvec --debug-server prints, handed to the debugger UI to attach.
#pragma once

#include "dialogs/qzuwn.h"

namespace dialogs {

inline constexpr common::MsgCode kPaNoDebugger = common::msgcode("qzupa", 2);

class AttachProgramDialog : public Dialog {
 public:
  enum : int { kAddressLabel = 0, kAddress = 1, kTokenLabel = 2, kToken = 3, kOk = 5, kCancel = 6, kHelp = 7 };
  static const ModuleInfo kInfo;
  explicit AttachProgramDialog(ui::UiContext& ui) : Dialog(ui, kInfo) {}
  static AttachProgramDialog* open(ui::UiContext& ui, const Descriptor& d = {});
  // Attaches; a failure is shown with its reason and the dialog stays
  // open with what was typed, so it can be corrected.
  common::MsgCode accept() override;

  // "Debugger: address HOST:PORT token TOKEN" pasted whole into the address
  // field gives both; anything else is taken as it stands.
  static void splitPrinted(std::string& address, std::string& token);

 protected:
  void prepare() override;
};

}  // namespace dialogs
