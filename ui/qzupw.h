// The program-unit editor: edits an edit copy of a client-side unit (nothing
// reaches the unit until the copy is applied), compiles it, lists the
// compiler's messages below the source and puts the caret on a message's
// place when one is chosen. Two status lines say whether the text is
// modified and whether it is compiled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/msgcode.h"
#include "toolkit/session.h"

namespace common { class Env; }
namespace qz {
class qzppu;
class qzpmg;
}  // namespace qz

namespace ui {

class UiContext;

inline constexpr common::MsgCode kUpwNoUnit = common::msgcode("qzupw", 2);

// Commands of the editor's menu and keys.
enum class EditorCommand : std::uint16_t {
  Compile = 0x6501,
  Apply = 0x6502,
  Revert = 0x6503,
  NextMessage = 0x6504,
  PreviousMessage = 0x6505,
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
  // Closes: asks about changes not applied first (Cancel keeps the window
  // and answers 3), then drops the copy and hides the window.
  int close();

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
  bool applyWithoutAsking = true;

 private:
  void handle(toolkit::Session& s, toolkit::Event& e);
  // from: the view a command was passed on to (null from a menu); the
  // dispatcher never passes a command on twice.
  void command(std::uint16_t id, toolkit::Control from = {}, std::int32_t argument = 0);
  void showText();
  bool pushText();
  void refreshStatus();
  void fillMessages();
  void updateSplit();
  void setLabel(toolkit::Control label, const std::string& key);
  int askUnapplied();
  void forgetCopy();
  static common::MsgCode onUnit(common::Env& env, void* data, std::uint32_t bits, void* sender, void* data2);

  UiContext& ui_;
  toolkit::Window window_;
  toolkit::Control editor_, list_, splitter_, modifiedLine_, compileLine_;
  toolkit::Control compileButton_, applyButton_, revertButton_, closeButton_;
  qz::qzppu* copy_ = nullptr;
  std::vector<const qz::qzpmg*> messages_;
  bool loading_ = false;
  bool modified_ = false;
  int compiled_ = 0;  // 0 not compiled, 1 compiled, 2 compiled with errors
  bool open_ = false;
};

}  // namespace ui
