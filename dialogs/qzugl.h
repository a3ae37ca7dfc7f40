// Two one-field dialogs: go to line (moves the caret of the source editor
// that was active last to the start of a line) and the server-debug name
// (asked modally, stored in the session context without white space).
#pragma once

#include "dialogs/qzuwn.h"

namespace dialogs {

inline constexpr common::MsgCode kGlEmpty = common::msgcode("qzugl", 2);
inline constexpr common::MsgCode kGlNoEditor = common::msgcode("qzugl", 3);
inline constexpr common::MsgCode kGlBelowOne = common::msgcode("qzugl", 4);
inline constexpr common::MsgCode kGlNoText = common::msgcode("qzugl", 5);
inline constexpr common::MsgCode kSiEmpty = common::msgcode("qzusi", 2);

class OneFieldDialog : public Dialog {
 public:
  enum : int { kField = 1, kOk = 2, kCancel = 3 };
  using Dialog::Dialog;

 protected:
  // Every show empties the field and focuses it, open or not.
  void prepare() override;
  void prepareOpen() override { prepare(); }
  // An error the user can correct: shown at once, the text selected.
  void retry();
};

class GoToLineDialog : public OneFieldDialog {
 public:
  static const ModuleInfo kInfo;
  explicit GoToLineDialog(ui::UiContext& ui) : OneFieldDialog(ui, kInfo) {}
  static GoToLineDialog* open(ui::UiContext& ui, const Descriptor& d = {});
  common::MsgCode accept() override;
};

class ServerDebugNameDialog : public OneFieldDialog {
 public:
  static const ModuleInfo kInfo;
  explicit ServerDebugNameDialog(ui::UiContext& ui) : OneFieldDialog(ui, kInfo) {}
  // Shows the dialog and returns once it is closed.
  static ServerDebugNameDialog* open(ui::UiContext& ui, const Descriptor& d = {});
  common::MsgCode accept() override;
};

}  // namespace dialogs
