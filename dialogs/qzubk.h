// The breakpoint and debug trigger dialogs: a place (a line of a program
// unit, or for a trigger also every entry or every stop), enabled, and an
// optional body of Halvec code. OK runs BREAK or TRIGGER (after DELETE of
// the action being edited); the dialog closes when the new action is
// announced. An edit is checked before anything runs, and a command that
// fails after the DELETE puts the old action back, so an edit never loses it.
#pragma once

#include <string>
#include <vector>

#include "dialogs/qzuwn.h"
#include "ui/qzukd.h"

namespace common { class Env; }
namespace qz {
class qzaac;
class qzabp;
class qzatr;
}  // namespace qz

namespace dialogs {

inline constexpr common::MsgCode kBkNoUnit = common::msgcode("qzubk", 2);
inline constexpr common::MsgCode kBkNoLine = common::msgcode("qzubk", 3);
inline constexpr common::MsgCode kBkIncomplete = common::msgcode("qzubk", 4);
inline constexpr common::MsgCode kTrIncomplete = common::msgcode("qzutr", 4);

class DebugActionDialog : public Dialog {
 public:
  enum : int { kNumber = 1, kEnabled = 2 };
  DebugActionDialog(ui::UiContext& ui, const ModuleInfo& info, int unitField, int lineField)
      : Dialog(ui, info), unitField_(unitField), lineField_(lineField) {}
  ~DebugActionDialog() override;

  common::MsgCode accept() override;
  common::MsgCode cancel() override;
  qz::qzaac* action() const { return action_; }
  std::string body() const;
  void setBody(std::string_view text);

 protected:
  // The command's verb, its place options (checked: an error when a field
  // is missing), the body keyword, the DELETE keyword of the action kind.
  virtual common::MsgCode verb() const = 0;
  virtual common::MsgCode place(std::vector<ui::CommandOption>& opts) = 0;
  virtual int bodyKeyword() const = 0;
  virtual int deleteKeyword() const = 0;
  // The fields of an existing action; the options that make it again.
  virtual void fill(qz::qzaac& a) = 0;
  virtual void again(qz::qzaac& a, std::vector<ui::CommandOption>& opts, std::string& body) = 0;
  // A new action: the place proposed from the active interpreter window.
  virtual void fresh();
  void prepare() override;
  void freed() override { bind(nullptr); }
  // The command line of options, enabled and body.
  common::MsgCode format(std::vector<ui::CommandOption> opts, bool enabled, const std::string& body, std::string& out);
  std::string unitName(qz::qzppu* unit);
  void bind(qz::qzaac* a);
  static DebugActionDialog* find(ui::UiContext& ui, std::string_view resource, qz::qzaac* a);
  static DebugActionDialog* openFor(ui::UiContext& ui, std::string_view resource, Factory make, qz::qzaac* a);

  int unitField_, lineField_;

 private:
  static common::MsgCode onAction(common::Env& env, void* data, std::uint32_t bits, void* sender, void*);
  qz::qzaac* action_ = nullptr;
  std::string layoutLabel_;
  bool watchingNew_ = false;
};

class BreakpointDialog : public DebugActionDialog {
 public:
  static const ModuleInfo kInfo;
  enum : int { kUnit = 4, kLine = 6, kBody = 8, kOk = 9, kCancel = 10, kHelp = 11 };
  explicit BreakpointDialog(ui::UiContext& ui) : DebugActionDialog(ui, kInfo, kUnit, kLine) {}
  // The dialog bound to the breakpoint (one per breakpoint), or a free one
  // for a new breakpoint (null).
  static BreakpointDialog* open(ui::UiContext& ui, qz::qzabp* breakpoint = nullptr);
  static BreakpointDialog* find(ui::UiContext& ui, qz::qzabp* breakpoint);
  qz::qzabp* breakpoint() const;

 protected:
  common::MsgCode verb() const override;
  common::MsgCode place(std::vector<ui::CommandOption>& opts) override;
  int bodyKeyword() const override { return 49; }
  int deleteKeyword() const override { return 8; }
  void fill(qz::qzaac& a) override;
  void again(qz::qzaac& a, std::vector<ui::CommandOption>& opts, std::string& body) override;
};

class TriggerDialog : public DebugActionDialog {
 public:
  static const ModuleInfo kInfo;
  enum : int { kKind = 4, kUnit = 6, kLine = 8, kBody = 10, kOk = 11, kCancel = 12, kHelp = 13 };
  explicit TriggerDialog(ui::UiContext& ui) : DebugActionDialog(ui, kInfo, kUnit, kLine) {}
  static TriggerDialog* open(ui::UiContext& ui, qz::qzatr* trigger = nullptr);
  // Entry 0 at a line, 1 on every entry, 2 at every stop.
  void choose(int entry);

 protected:
  common::MsgCode verb() const override;
  common::MsgCode place(std::vector<ui::CommandOption>& opts) override;
  int bodyKeyword() const override { return 65; }
  int deleteKeyword() const override { return 49; }
  void fill(qz::qzaac& a) override;
  void again(qz::qzaac& a, std::vector<ui::CommandOption>& opts, std::string& body) override;
  void fresh() override;
  void other(toolkit::Event& e) override;

 private:
  int entry() const;
};

}  // namespace dialogs
