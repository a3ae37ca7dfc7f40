// The step dialog: resumes the newest suspended run with STEP into, over,
// out or to a location, a count of times. Apply keeps it open, OK closes it;
// it closes by itself when the run it watches ends.
#pragma once

#include "dialogs/qzuwn.h"

namespace common { class Env; }
namespace qz { class qzpxc; }

namespace dialogs {

class StepDialog : public Dialog {
 public:
  static const ModuleInfo kInfo;
  enum : int { kInto = 1, kOver = 2, kOut = 3, kTo = 4, kUnit = 6, kLine = 8, kCount = 10, kApply = 11, kOk = 12,
               kCancel = 13, kHelp = 14 };
  explicit StepDialog(ui::UiContext& ui) : Dialog(ui, kInfo) {}
  ~StepDialog() override;
  // Opens the plain or the modal variant; nothing shows while nothing runs.
  static StepDialog* open(ui::UiContext& ui, bool modal = false);

  common::MsgCode apply();
  common::MsgCode accept() override;
  common::MsgCode cancel() override;
  // Chooses a step kind as its radio button does.
  void choose(int radio);
  qz::qzpxc* run() const { return run_; }

 protected:
  void prepare() override;
  void button(int index) override;
  void other(toolkit::Event& e) override;
  void freed() override { unwatch(); }

 private:
  void unwatch();
  static common::MsgCode onRun(common::Env& env, void* data, std::uint32_t bits, void* sender, void*);
  qz::qzpxc* run_ = nullptr;
  int kind_ = 0;
};

}  // namespace dialogs
