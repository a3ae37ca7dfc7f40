// The program-unit editor: edits an edit copy of a client-side unit (nothing
// reaches the unit until the copy is applied), compiles it, lists the
// compiler's messages below the source and puts the caret on a message's
// place when one is chosen. Two status lines say whether the text is
// modified and whether it is compiled. A poplist switches to another unit
// of the same namespace; New and Delete make and remove units. The editor
// follows its unit: a reader of the unit gets the pending edits, a unit
// opened for editing elsewhere (or read-only) makes the text read-only, and
// a unit destroyed elsewhere moves the editor to the next unit no other
// editor shows (it closes when there is none).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/msgcode.h"
#include "toolkit/session.h"

namespace common { class Env; }
namespace qz {
class qzppu;
class qzpmg;
class qzpns;
}  // namespace qz

namespace ui {

class EditorBreakpoints;

class UiContext;

inline constexpr common::MsgCode kUpwNoUnit = common::msgcode("qzupw", 2);
inline constexpr common::MsgCode kUpwShownElsewhere = common::msgcode("qzupw", 4);
inline constexpr common::MsgCode kUpwDeleteQuestion = common::msgcode("qzupw", 1);
inline constexpr common::MsgCode kUpwQuitQuestion = common::msgcode("qzupw", 7);

// Commands of the editor's menu and keys.
enum class EditorCommand : std::uint16_t {
  Compile = 0x6501,
  Apply = 0x6502,
  Revert = 0x6503,
  NextMessage = 0x6504,
  PreviousMessage = 0x6505,
  NewUnit = 0x6506,
  DeleteUnit = 0x6507,
  CloseEditor = 0x6508,
};

class ProgramUnitEditor {
 public:
  explicit ProgramUnitEditor(UiContext& ui);
  ~ProgramUnitEditor();
  ProgramUnitEditor(const ProgramUnitEditor&) = delete;
  ProgramUnitEditor& operator=(const ProgramUnitEditor&) = delete;

  bool loaded() const { return static_cast<bool>(window_); }
  toolkit::Window window() const { return window_; }
  toolkit::Control editorView() const { return editor_; }

  // Opens an edit copy of the unit and shows the window; the unit an editor
  // already shows is shown again untouched.
  void open(qz::qzppu& unit);
  // Shows the window with what it holds (an editor without a unit is empty).
  void show();
  // The edit copy shown, or none.
  qz::qzppu* copy() const { return copy_; }
  qz::qzppu* original() const;

  // Compiles the edited text; without errors (and with apply-after-compile
  // on) applies it to the unit. The compile result (0 ok, 1 errors, 2
  // failed, 3 cancelled).
  int compile();
  // Applies the edited text to the unit: 0, or 2 on failure.
  int apply();
  // Drops the edits: the text of the unit again.
  void revert();
  // Makes a unit in the namespace with the new-unit dialog and shows it
  // (after asking about edits not applied).
  void newUnit();
  // Asks, then destroys the unit shown (the editor moves on to the next unit).
  void deleteUnit();
  // Shows another unit of the namespace, as the poplist does: asks about
  // edits first (false when the user kept them); a unit another editor
  // shows is raised there instead.
  bool switchTo(qz::qzppu& unit);
  // The units the poplist offers, in its order.
  const std::vector<qz::qzppu*>& poplistUnits() const { return units_; }
  bool isOpen() const { return open_; }
  // Whether the source text can be edited.
  bool editable() const;
  // Closes: asks about changes not applied first (Cancel keeps the window
  // and answers 3), then drops the copy and hides the window.
  int close();
  // Asked before the environment ends: apply the changes not applied
  // (Yes), leave them (No: they go with the window), or stay (Cancel, 3).
  // Nothing else changes, so a quit refused later finds the editor as it was.
  int askBeforeQuit();

  // The messages of the last compile and the one selected (-1: none).
  int messageCount() const { return static_cast<int>(messages_.size()); }
  int selectedMessage() const;
  // Selects a message: the caret goes to its line, column - 1.
  void selectMessage(int index);
  // The caret to a message's place: its line, column - 1 (a place past the
  // line's end goes to the end).
  void showPlace(std::uint32_t line, std::uint32_t column);
  // The share of the splitter the message list has, in percent.
  int messageShare() const;

  std::string modifiedStatus() const;
  std::string compileStatus() const;
  bool applyAfterCompile = true;
  // Off: closing or leaving a modified unit asks (apply, discard, cancel).
  bool applyWithoutAsking = false;

  // Toggle Breakpoint on the caret's line, as F9 in the editor (the main
  // window's Debug menu acts on the editor active last).
  void toggleBreakAtCaret() { command(static_cast<std::uint16_t>(toolkit::Command::ToggleBreakpoint)); }

 private:
  void handle(toolkit::Session& s, toolkit::Event& e);
  // A key the controls left: the key map's accept, cancel, compile, apply,
  // revert and message moves.
  void key(toolkit::Event& e);
  // The editor's popup at a point of the source view.
  void popup(int x, int y);
  // from: the view a command was passed on to (null from a menu); the
  // dispatcher never passes a command on twice.
  void command(std::uint16_t id, toolkit::Control from = {}, std::int32_t argument = 0);
  // Sets or deletes the breakpoint on a line of the unit: the remote
  // debugger's when its session is open, else the prompt's.
  void toggleBreak(int line);
  void showText();
  bool pushText();
  void refreshStatus();
  void fillMessages();
  void updateSplit();
  void setLabel(toolkit::Control label, const std::string& key);
  int askUnapplied();
  void forgetCopy();
  void fillPoplist();
  void requestPoplist();
  void watchNamespace(qz::qzpns* ns);
  void unitGone();
  // After the unit went: the first unit of the namespace no other editor
  // shows, else the window closes.
  void showNextUnit(qz::qzpns* ns);
  void updateEditable();
  // The window's place, size, caret and splitter, kept per unit.
  void storeHistory();
  void restoreHistory();
  int compileState() const;
  static common::MsgCode onUnit(common::Env& env, void* data, std::uint32_t bits, void* sender, void* data2);
  static common::MsgCode onSession(common::Env& env, void* data, std::uint32_t bits, void* sender, void* data2);

  UiContext& ui_;
  toolkit::Window window_;
  toolkit::Control editor_, list_, splitter_, modifiedLine_, compileLine_;
  toolkit::Control compileButton_, applyButton_, revertButton_, closeButton_;
  toolkit::Control newButton_, deleteButton_, helpButton_, poplist_;
  std::vector<qz::qzppu*> units_;  // the poplist's units
  qz::qzpns* ns_ = nullptr;        // the namespace the poplist lists
  bool watchingSession_ = false;
  bool pushing_ = false;           // the text is being stored into the copy
  bool dirty_ = false;             // typed since the text was last stored
  // A deferred poplist refill runs only while the editor lives.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  bool poplistPending_ = false;
  qz::qzppu* copy_ = nullptr;
  std::vector<const qz::qzpmg*> messages_;
  bool loading_ = false;
  bool modified_ = false;
  int compiled_ = 0;  // 0 not compiled, 1 compiled, 2 compiled with errors
  bool open_ = false;
  // The session's breakpoints on the unit, in the icon margin.
  std::unique_ptr<EditorBreakpoints> breaks_;
};

}  // namespace ui
