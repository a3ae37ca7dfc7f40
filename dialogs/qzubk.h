// The breakpoint dialog: a program unit, a line, enabled, and an optional
// trigger body. OK runs BREAK (after DELETE of the breakpoint being edited);
// the dialog closes when the new breakpoint is announced. An edit is checked
// before anything runs, and a BREAK that fails after the DELETE puts the old
// breakpoint back, so an edit never loses it.
#pragma once

#include <string>

#include "dialogs/qzuwn.h"

namespace common { class Env; }
namespace qz { class qzabp; }

namespace dialogs {

inline constexpr common::MsgCode kBkNoUnit = common::msgcode("qzubk", 2);
inline constexpr common::MsgCode kBkNoLine = common::msgcode("qzubk", 3);
inline constexpr common::MsgCode kBkIncomplete = common::msgcode("qzubk", 4);

class BreakpointDialog : public Dialog {
 public:
  static const ModuleInfo kInfo;
  enum : int { kNumber = 1, kEnabled = 2, kUnit = 4, kLine = 6, kBody = 8, kOk = 9, kCancel = 10, kHelp = 11 };
  explicit BreakpointDialog(ui::UiContext& ui) : Dialog(ui, kInfo) {}
  ~BreakpointDialog() override;

  // The dialog bound to the breakpoint (one per breakpoint), or a free one
  // for a new breakpoint (null).
  static BreakpointDialog* open(ui::UiContext& ui, qz::qzabp* breakpoint = nullptr);
  static BreakpointDialog* find(ui::UiContext& ui, qz::qzabp* breakpoint);

  common::MsgCode accept() override;
  common::MsgCode cancel() override;
  qz::qzabp* breakpoint() const { return bp_; }
  std::string body() const;
  void setBody(std::string_view text);

 protected:
  void prepare() override;
  void freed() override { bind(nullptr); }

 private:
  void bind(qz::qzabp* bp);
  static common::MsgCode onAction(common::Env& env, void* data, std::uint32_t bits, void* sender, void*);
  qz::qzabp* bp_ = nullptr;
  std::string layoutLabel_;
  bool watchingNew_ = false;
};

}  // namespace dialogs
