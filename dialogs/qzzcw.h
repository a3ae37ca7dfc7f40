// What the conversion's windows share: their windows and alerts come from
// the conversion's own "cv" resource file, reached through the running
// conversion record, not from the UI context's layouts; and the windowed
// side of an interactive conversion run (the driver's window interface).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "convert/qzzcxrun.h"
#include "dialogs/qzuwn.h"

namespace qz { class qzzcx; }

namespace dialogs {

// A descriptor that drops the hook and user word of a previous opener.
Descriptor cvNoOpener();
// The registered window of the module, or a new one loaded from the
// record's resource file, without a previous opener's hook and user word;
// null with the error pending.
Dialog* cvInstantiate(ui::UiContext& ui, qz::qzzcx& record, std::string_view name, Factory make);
// Runs an alert of the record's resource file: 1 for its first button.
// The UI context's confirm hook answers instead when set (with the alert's
// name as its text). 0 with the error pending when it cannot run.
int cvAlert(ui::UiContext& ui, qz::qzzcx& record, std::string_view name);

// The windows of an interactive conversion run in a UI context.
class ConversionWindows : public qz::qzzcxui {
 public:
  explicit ConversionWindows(ui::UiContext& ui) : ui_(ui) {}
  // Runs an interactive conversion of the descriptor's units in these
  // windows; the driver's result (0 to 4).
  int run(const qz::qzzcxdesc& desc);
  common::MsgCode options(common::Env& env, std::uint32_t& autoMask, std::uint32_t& skipMask) override;
  common::MsgCode progressOpen(common::Env& env, const std::shared_ptr<qz::qzzcx>& record,
                               std::string_view title) override;
  common::MsgCode progress(common::Env& env, std::string_view message, int percent) override;
  void progressHide(common::Env& env) override;
  common::MsgCode ask(common::Env& env, const std::shared_ptr<qz::qzzcx>& record, qz::qzppu& unit,
                      qz::qzpcv& item) override;
  common::MsgCode summary(common::Env& env, std::shared_ptr<qz::qzzcx> record, std::string_view title) override;
  common::MsgCode replaceLog(common::Env& env, std::string_view path, bool& replace) override;

 private:
  ui::UiContext& ui_;
};

}  // namespace dialogs
