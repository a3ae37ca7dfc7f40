// The conversion progress window: a title, a message naming the unit being
// converted and a gauge with the percentage of units done ("%d%%"). No
// buttons; the driver opens it, updates it before each unit and hides it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dialogs/qzuwn.h"

namespace qz { class qzzcx; }

namespace dialogs {

class ProgressWindow : public Dialog {
 public:
  static const ModuleInfo kInfo;
  enum : int { kGauge = 0, kMessage = 1 };
  explicit ProgressWindow(ui::UiContext& ui) : Dialog(ui, kInfo) {}

  // The window of the context, its old run's title, message and gauge
  // cleared; null with the error pending.
  static ProgressWindow* instantiate(ui::UiContext& ui, qz::qzzcx& record);
  static ProgressWindow* open(ui::UiContext& ui, qz::qzzcx& record);

  // "title - name", or the title alone when the name is empty.
  common::MsgCode setTitle(std::string_view title, std::string_view name = {});
  // The window grows to show a message longer than its width.
  void setMessage(std::string_view message);
  common::MsgCode setPercent(int percent);
  int percent() const;

 private:
  // Widens a window already sized to its title and message.
  void grow();
};

}  // namespace dialogs
