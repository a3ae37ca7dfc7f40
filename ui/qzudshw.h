// The debugger-UI session of a UI context with its windowed side: the
// session's signal is the toolkit's, the debugger commands of the menus go
// to the session and are enabled by its state in every window that has
// them, and the session's marks and caret land in the program-unit editors
// (breakpoints and the current line in the editor's icon margin).
//
// On an X11 display the Java debugger UI's frames are hosted in windows of
// ours (host frames 1); offscreen and Wayland sessions cannot embed another
// toolkit's windows, and there the Java side shows its own frames.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "javaui/qzuds.h"
#include "toolkit/session.h"

namespace qz { class qzppu; class qzpcx; }

namespace ui {

class UiContext;
class FrameWindows;
class ProgramUnitEditor;
class StoredUnitEditor;

// The session's marks and caret on one editor control: the icon margin's
// flags are the marks. Lines are those of the shown text; a stored object's
// editor shows its whole source, so no leading text shifts them.
class EditorMarks : public qz::qzudseditor {
 public:
  EditorMarks(toolkit::Session& session, toolkit::Control editor) : session_(session), editor_(editor) {}
  int leadingBreaks() const override { return 0; }
  bool setCaret(int line) override;
  void mark(int line, unsigned flags, bool on) override;
  // Clears the breakpoint marks of every line (the current line stays).
  void clearBreaks();

 protected:
  void setControl(toolkit::Control editor) { editor_ = editor; }

 private:
  toolkit::Session& session_;
  toolkit::Control editor_;
};

// The line of a press at (x, y) in the editor's icon margin, or 0 when the
// press fell elsewhere: the source editors' click to toggle a breakpoint.
int iconMarginLine(const toolkit::Session& session, toolkit::Control editor, int x, int y);
// A right click at (x, y) of the editor's text, before its popup: the caret
// goes to the start of the line under the pointer unless the selection holds
// that line, so the popup's line commands act on the line clicked.
void caretToPointedLine(toolkit::Session& session, toolkit::Control editor, int x, int y);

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
  // The windows hosting the Java frames.
  FrameWindows& frames() const { return *frames_; }

  // Carries out a debugger command of the menus; false for an id that is
  // none of them (Go, Reset and the steps are the interpreter's while no
  // program of the session is suspended).
  bool command(std::uint16_t id);
  // Lets go of the units copied from an attached program (and their
  // editors): the next program's stops fetch their own.
  void dropProgramCopies();
  // Whether an editor's margin holds the remote session's breakpoints: a
  // program-unit editor the session opened for a program's units, or a
  // stored-unit editor while a program is attached. Every other editor's
  // margin holds the prompt's breakpoints, and its clicks set those.
  bool marks(toolkit::Control editor) const;
  // The breakpoint at a line of an editor's shown text, set or cleared
  // (what a click in the editor's icon margin does).
  common::MsgCode toggleBreak(ProgramUnitEditor& editor, int line);
  // Runs the suspended program on to a line of an editor's shown text (a
  // one-shot stop there, then Go).
  common::MsgCode runTo(ProgramUnitEditor& editor, int line);
  // The same two for the stored-unit editor's unit (a click in its icon
  // margin, Run to Cursor); the line's margin shows the breakpoint at once.
  common::MsgCode toggleBreak(StoredUnitEditor& editor, int line);
  common::MsgCode runTo(StoredUnitEditor& editor, int line);
  // Marks the breakpoints of the stored-unit editor's unit in its margin,
  // after clearing the old marks (a newly loaded text).
  common::MsgCode markBreaks(StoredUnitEditor& editor);
  // The editor of a unit whose margin the session marks, opened when there
  // is none; null when it cannot be made.
  ProgramUnitEditor* open(qz::qzppu& unit);
  // That editor when it is open, else null.
  ProgramUnitEditor* editorOf(const qz::qzppu& unit) const;
  // The locator of a client unit's line (counted over its whole source).
  static qz::qzudsloc locator(common::Env& env, qz::qzpcx& cx, qz::qzppu& unit, int line);
  // The locator of a line of a database owner's stored unit.
  static qz::qzudsloc storedLocator(std::string_view owner, std::string_view name, int line);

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
  // A copy of a unit the attached program holds, made from its source;
  // null when there is none.
  qz::qzppu* copyFromProgram(const qz::qzudsloc& loc);
  // The open stored-unit editor showing an owner's unit, else null.
  StoredUnitEditor* storedEditorOf(std::string_view owner, std::string_view name) const;
  // The locator of a line of an editor the session marks; none for another.
  std::optional<qz::qzudsloc> locatorOf(ProgramUnitEditor& editor, int line) const;
  // A command's enabling and check mark in every window, or in one.
  void setMenu(std::uint16_t id, toolkit::Window only = {});

  UiContext& ui_;
  qz::qzudscontext ctx_;
  std::vector<std::unique_ptr<Marks>> editors_;
  std::map<std::uint16_t, bool> enabled_, checked_;
  std::unique_ptr<FrameWindows> frames_;
  std::unique_ptr<qz::qzuds> session_;
  // Units whose source could be found neither here nor in the attached
  // program: told once, not at every step.
  std::vector<std::string> missing_;
  // The units made here from the attached program's sources, by name.
  std::vector<std::pair<std::string, qz::qzppu*>> copies_;
};

// The debugger UI of a context (null when it has none); the host makes it.
DebuggerUi* debuggerUiOf(const UiContext& ui);

}  // namespace ui
