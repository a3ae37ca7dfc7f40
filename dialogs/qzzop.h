// The conversion options dialog: for eight groups of item kinds, apply
// without asking, never apply, or ask. OK writes the choice into the running
// conversion's record (when it still exists) and keeps it for the next runs.
// There is no preference store yet: the kept masks live in the dialog's
// record, one per UI context, for as long as the context.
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
  // The kept masks (both 0 when nothing was ever kept).
  static void retrieve(ui::UiContext& ui, std::uint32_t& autoMask, std::uint32_t& skipMask);

  // Selects each group's button from the two masks (only the controls).
  void fill(std::uint32_t autoMask, std::uint32_t skipMask);
  common::MsgCode accept() override;
  std::uint32_t keptAuto() const { return keptAuto_; }
  std::uint32_t keptSkip() const { return keptSkip_; }

 protected:
  void prepare() override;
  void button(int index) override;

 private:
  std::weak_ptr<qz::qzzcx> record_;
  std::uint32_t keptAuto_ = 0, keptSkip_ = 0;
};

}  // namespace dialogs
