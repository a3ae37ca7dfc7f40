// The debugger-UI session of a UI context with its windowed side: the
// session's signal is the toolkit's, the debugger commands of the menus go
// to the session and are enabled by its state in every window that has
// them, and the session's marks and caret land in the program-unit editors
// (breakpoints and the current line in the editor's icon margin).
//
// The Java debugger UI shows its own frames (host frames 0): hosting them
// inside toolkit windows needs an X11 display, which offscreen and Wayland
// sessions do not have.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "javaui/qzuds.h"

namespace qz { class qzppu; class qzpcx; }

namespace ui {

class UiContext;
class ProgramUnitEditor;

class DebuggerUi final : public qz::qzudshost {
 public:
  explicit DebuggerUi(UiContext& ui);
  // The session goes first: its callback is unregistered before anything
  // it could reach is released.
  ~DebuggerUi() override;
  DebuggerUi(const DebuggerUi&) = delete;
  DebuggerUi& operator=(const DebuggerUi&) = delete;

  // Creates the session and starts its listener (loopback, with the
  // session's token). False with the error pending.
  bool start(std::string& host, std::string& port);
  qz::qzuds* session() const { return session_.get(); }

  // Carries out a debugger command of the menus; false for an id that is
  // none of them (Go, Reset and the steps are the interpreter's while no
  // program of the session is suspended).
  bool command(std::uint16_t id);
  // The breakpoint at a line of an editor's shown text, set or cleared
  // (what a click in the editor's icon margin does).
  common::MsgCode toggleBreak(ProgramUnitEditor& editor, int line);
  // Runs the suspended program on to a line of an editor's shown text (a
  // one-shot stop there, then Go).
  common::MsgCode runTo(ProgramUnitEditor& editor, int line);
  // The editor of a unit whose margin the session marks, opened when there
  // is none; null when it cannot be made.
  ProgramUnitEditor* open(qz::qzppu& unit);
  // That editor when it is open, else null.
  ProgramUnitEditor* editorOf(const qz::qzppu& unit) const;
  // The locator of a client unit's line (counted over its whole source).
  static qz::qzudsloc locator(common::Env& env, qz::qzpcx& cx, qz::qzppu& unit, int line);

  // The session's windowed side.
  std::unique_ptr<qz::qzudssignal> createSignal(std::function<void()> handler) override;
  bool focusHasMenu() override;
  void enableMenuCommand(std::uint16_t id, bool on) override;
  void setToolbarButton(std::uintptr_t toolbar, std::uint16_t id, bool on) override;
  void checkMenuCommand(std::uintptr_t window, std::uint16_t id, bool on) override;
  std::uintptr_t focusWindow() override;
  void activateApp() override;
  void nextChildWindow() override;
  void closeFocusWindow() override;
  void accelerator(int key) override;
  void printErrors() override;
  qz::qzudseditor* editorFor(const qz::qzudsloc& loc, bool open) override;
  void refreshBreaks() override;
  std::uintptr_t openFrameWindow(const java::Ref& component, std::string_view title, bool dialog, bool modal,
                                 bool console, std::function<void(std::uintptr_t window)> closeHook) override;
  void closeFrameWindow(std::uintptr_t window) override;

  class Marks;

 private:
  Marks* marksFor(qz::qzppu& unit, bool open);
  // The locator of a line of an editor the session marks; none for another.
  std::optional<qz::qzudsloc> locatorOf(ProgramUnitEditor& editor, int line) const;
  void setMenu(std::uint16_t id);

  UiContext& ui_;
  qz::qzudscontext ctx_;
  std::vector<std::unique_ptr<Marks>> editors_;
  std::map<std::uint16_t, bool> enabled_, checked_;
  std::unique_ptr<qz::qzuds> session_;
};

// The debugger UI of a context (null when it has none); the host makes it.
DebuggerUi* debuggerUiOf(const UiContext& ui);

}  // namespace ui
