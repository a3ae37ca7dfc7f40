// The IDE's windows, made once for the program and its tests.
#include "ui/qzuidew.h"

#include "dialogs/qzuow.h"
#include "ui/qzucx.h"
#include "ui/qzudshw.h"
#include "ui/qzuiw.h"

namespace ui {

IdeWindows::IdeWindows(toolkit::Session& session, const prefs::ResourceFile& layouts, qz::qzpcx& cx)
    : ui_(std::make_unique<UiContext>(session, layouts, cx)) {
  const toolkit::Window main = ui_->load("qzuow");
  interpreter_ = std::make_unique<InterpreterWindow>(*ui_);
  if (!main || !interpreter_->loaded()) return;
  main_ = std::make_unique<dialogs::MainWindow>(*ui_, main);
  // The debugger UI exists from the start, so that a program run with a
  // debug server can announce itself once its listener runs.
  debugger_ = std::make_unique<DebuggerUi>(*ui_);
}

IdeWindows::~IdeWindows() = default;

bool IdeWindows::show() {
  if (!main_->show()) return false;
  interpreter_->show();
  return true;
}

}  // namespace ui
