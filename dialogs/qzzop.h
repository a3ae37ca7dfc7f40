// The conversion options dialog: for eight groups of item kinds, apply
// without asking, never apply, or ask. OK writes the choice into the running
// conversion's record (when it still exists) and stores it as preferences
// (section "WKConvert", keys "SkipConvert" and "AutoConvert", 32-bit) for
// the next runs.
#pragma once

#include <cstdint>
#include <memory>

#include "dialogs/qzuwn.h"

namespace qz { class qzzcx; }

namespace dialogs {

class OptionsDialog : public Dialog {
 public:
  static const ModuleInfo kInfo;
  enum : int { kAllAuto = 36, kAllSkip = 37, kAllAsk = 38, kOk = 39, kCancel = 40, kHelp = 41 };
  explicit OptionsDialog(ui::UiContext& ui) : Dialog(ui, kInfo) {}

  // Re-targets the context's dialog at the run's record and shows it; an
  // open dialog is only raised. Null with the error pending.
  static OptionsDialog* open(ui::UiContext& ui, const std::shared_ptr<qz::qzzcx>& record);
  // The same, run modal until it closes: from a window that runs modal
  // (the confirmation window), a dialog it opens takes input only as the
  // next modal run. Its OK still goes into the running conversion.
  static common::MsgCode runOver(ui::UiContext& ui, const std::shared_ptr<qz::qzzcx>& record);
  // The stored masks; an absent key reads as 0. A store that cannot be
  // read pushes qzucx 9 and answers its code.
  static common::MsgCode retrieve(ui::UiContext& ui, std::uint32_t& autoMask, std::uint32_t& skipMask);

  // Selects each group's button from the two masks (only the controls).
  void fill(std::uint32_t autoMask, std::uint32_t skipMask);
  common::MsgCode accept() override;

 protected:
  common::MsgCode showStored();
  void button(int index) override;

 private:
  std::weak_ptr<qz::qzzcx> record_;
};

}  // namespace dialogs
