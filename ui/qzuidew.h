// The IDE's windows as halvec-ide makes them: the UI context over a session,
// the main window, the interpreter window and the debugger UI. The program
// and the windowed tests build them through this one construction.
#pragma once

#include <memory>

#include "toolkit/session.h"

namespace prefs { class ResourceFile; }
namespace qz { class qzpcx; }
namespace dialogs { class MainWindow; }

namespace ui {

class UiContext;
class InterpreterWindow;
class DebuggerUi;

class IdeWindows {
 public:
  // Loads the main window and the interpreter window and makes the debugger
  // UI (its listener is started by start()). loaded() is false when a
  // window could not be loaded; the errors are then pending in ui().
  IdeWindows(toolkit::Session& session, const prefs::ResourceFile& layouts, qz::qzpcx& cx);
  ~IdeWindows();
  IdeWindows(const IdeWindows&) = delete;
  IdeWindows& operator=(const IdeWindows&) = delete;

  bool loaded() const { return main_ != nullptr; }
  // Shows the main window, then the interpreter window in front of it.
  // False when the main window's tree could not be made (errors pending).
  bool show();

  UiContext& ui() { return *ui_; }
  dialogs::MainWindow& main() { return *main_; }
  InterpreterWindow& interpreter() { return *interpreter_; }
  DebuggerUi& debugger() { return *debugger_; }

 private:
  // Declared in the order they are made; they go in the reverse order, the
  // debugger UI first.
  std::unique_ptr<UiContext> ui_;
  std::unique_ptr<InterpreterWindow> interpreter_;
  std::unique_ptr<dialogs::MainWindow> main_;
  std::unique_ptr<DebuggerUi> debugger_;
};

}  // namespace ui
