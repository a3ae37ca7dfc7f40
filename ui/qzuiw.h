// The interpreter window: the console and debugger front of the system. The
// source pane (above) shows the unit being run or debugged, the command
// pane (below) is the console of the session's interpreter, the same one
// the terminal host drives; a tool bar carries GO, RESET and the steps.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "toolkit/session.h"

namespace qz {
class qzppu;
class qzpxc;
}

class QShortcut;

namespace common { class Env; }
namespace nav { class Navigator; }

namespace ui {

class UiContext;
class CommandPane;
class SourcePane;
class ServerDebugging;

class InterpreterWindow {
 public:
  // The Debug menu's entry that stops the running program (as Escape and
  // Ctrl+Break do).
  static constexpr std::uint16_t kStopRun = 0x6034;
  // Loads the window from its layout; a fault leaves it empty (loaded()
  // false) with the error pending.
  explicit InterpreterWindow(UiContext& ui);
  ~InterpreterWindow();
  InterpreterWindow(const InterpreterWindow&) = delete;
  InterpreterWindow& operator=(const InterpreterWindow&) = delete;

  bool loaded() const { return static_cast<bool>(window_); }
  toolkit::Window window() const { return window_; }
  // Shows it (taking input), or raises an open one.
  void show();
  void hide();
  bool isOpen() const { return open_; }
  bool takesInput() const { return open_ && loaded(); }

  CommandPane& commandPane() { return *command_; }
  // The session's tree in the navigator pane (null when it could not be made).
  nav::Navigator* navigator() { return navigator_.get(); }
  SourcePane& sourcePane() { return *source_; }
  // Shows a unit in the source pane and names it in the label.
  void showUnit(qz::qzppu* unit);

  // Interpreter output.
  void message(std::string_view text);
  // A command line typed at the prompt and run: the interpreter's answer.
  int typeAtPrompt(std::string_view line);
  // A command the UI sends (a menu, a dialog, a node): it starts a new
  // statement, giving up one the user had only begun.
  int sendCommand(std::string_view line);
  // A statement of this session is running and the toolkit has a moment:
  // the stop entry and keys come on until the statement is done.
  void runPolled();
  // A stop in stored code: the window shows its place and prompts (the
  // interpreter's prompt) for the commands the stop reads.
  void showStoredStop();
  // Runs a window command (menu, tool bar or key).
  // from: the view a command was passed on to (null from a menu); the
  // dispatcher never passes a command on twice.
  void command(std::uint16_t id, toolkit::Control from = {}, std::int32_t argument = 0);
  // Runs an execution from the window: each time it is suspended the window
  // shows its place and runs a nested loop (the other windows still usable)
  // until a command at the prompt resumes it. 0 finished, 2 failed (errors
  // pending).
  int run(qz::qzpxc& xc);
  bool running() const { return running_ != nullptr; }
  // A View menu entry (navigator pane, source pane, command pane) chosen in
  // another window: the pane flips as if chosen here.
  void toggleView(std::uint16_t id);
  ServerDebugging& serverDebugging() { return *serverDebug_; }

 private:
  void handle(toolkit::Session& s, toolkit::Event& e);
  void afterLine();
  // The stopped run's unit in the source pane, its line marked; the
  // commands enabled as its state allows.
  void showStopPlace();
  void updateCommands();
  void updateLabel();
  // Opens the program-unit editor on the shown unit, its caret at the
  // source pane's.
  void editShownUnit();
  // View menu: the navigator pane shown or not, the splitters' shares.
  void viewCommand(std::uint16_t id);
  bool paneShown() const;
  // The View ticks of the main window follow this window's panes; the
  // tool bar's tree buttons show with the navigator pane.
  void afterViewChange();
  // The session's connection events while the window is shown.
  static common::MsgCode sessionEvent(common::Env& env, void* data, std::uint32_t bits, void* sender, void*);

  UiContext& ui_;
  toolkit::Window window_;
  std::unique_ptr<CommandPane> command_;
  std::unique_ptr<SourcePane> source_;
  std::unique_ptr<nav::Navigator> navigator_;
  std::unique_ptr<ServerDebugging> serverDebug_;
  toolkit::Control label_;
  bool open_ = false;
  qz::qzpxc* running_ = nullptr;  // the execution run() drives
  std::vector<QShortcut*> stopKeys_;  // owned by the window's widget
  bool stopArmed_ = false;
  bool hideAfterStatement_ = false;  // closed while a statement ran
};

}  // namespace ui
