// The log window: the interpreter's log file as read when it opens, plus
// every line logged while it is open; buttons toggle logging, close the log
// and close the window. It follows the log through the interpreter's
// notifications and hides when the log is closed.
#pragma once

#include <string>

#include "dialogs/qzuwn.h"

namespace common { class Env; }

namespace dialogs {

class LogWindow : public Dialog {
 public:
  static const ModuleInfo kInfo;
  enum : int { kToggle = 0, kCloseLog = 1, kHide = 2, kScroller = 3 };
  explicit LogWindow(ui::UiContext& ui) : Dialog(ui, kInfo) {}
  ~LogWindow() override;
  // Opens the window only while a log file is open (else nothing, no error).
  static LogWindow* open(ui::UiContext& ui, const Descriptor& d = {}, bool modal = false);

  // DISABLE LOG while logging is on, ENABLE LOG while it is off.
  common::MsgCode toggle();
  // LOG CLOSE.
  common::MsgCode closeLog();
  common::MsgCode cancel() override { return hide(); }
  common::MsgCode hide();
  std::string shownText() const;

 protected:
  void prepare() override;
  void button(int index) override;
  void freed() override { unwatch(); }

 private:
  static common::MsgCode onLog(common::Env& env, void* data, std::uint32_t bits, void* sender, void*);
  void unwatch();
  void fill();
  void label();
  toolkit::Control view() const;
  bool watching_ = false;
};

}  // namespace dialogs
