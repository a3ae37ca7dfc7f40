// The stored-unit editor: the source of a program unit stored in the
// database, picked by schema owner and unit, in a source editor with the
// server's compile errors below it. Save sends the text as CREATE OR
// REPLACE through the interpreter and checks that the database stored it;
// Drop and compile send their statements through the echoing bridge. The
// editor holds its owner and unit by name (the model re-reads its lists, so
// no record is held across a refresh) and watches the owner's list, folding
// any number of model changes into one deferred refresh.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "toolkit/session.h"
#include "ui/qzudbw.h"

namespace common { class Env; }
namespace qz {
class qzpdb;
class qzpow;
struct qzpso;
}  // namespace qz

namespace ui {

class UiContext;
class EditorMarks;
class EditorBreakpoints;

class StoredUnitEditor {
 public:
  explicit StoredUnitEditor(UiContext& ui);
  ~StoredUnitEditor();
  StoredUnitEditor(const StoredUnitEditor&) = delete;
  StoredUnitEditor& operator=(const StoredUnitEditor&) = delete;

  bool loaded() const { return static_cast<bool>(window_); }
  bool isOpen() const { return open_; }
  toolkit::Window window() const { return window_; }
  toolkit::Control editorView() const { return editor_; }

  // Shows the window on a unit of an owner (an empty owner: the connected
  // user; an empty name: the owner's first unit). Asks about unsaved edits
  // before another unit replaces them; 0, or 3 when the user kept them.
  int open(std::string_view owner = {}, std::string_view name = {}, std::uint32_t kind = 0);
  // Asks about unsaved edits (Cancel keeps the window: 3), then hides.
  int close();
  // Asked before the environment ends: save (Yes), leave the edits to go
  // with the window (No), or stay (3); a later refusal finds them kept.
  int askBeforeQuit();
  // Saves the editor text; 0, or the error (the text stays in the editor).
  common::MsgCode save();
  common::MsgCode compile();
  common::MsgCode drop();
  // A new unit: an empty editor whose first save creates what the text names.
  int newUnit();
  // Rebuilds the window from the model (the Revert button).
  void refresh();

  // Toggle Breakpoint on the caret's line, as F9 in the editor.
  void toggleBreakAtCaret() { command(static_cast<std::uint16_t>(toolkit::Command::ToggleBreakpoint), {}, 0); }
  // Whether the editor shows a unit of the database (not a new text).
  bool hasUnit() const { return !name_.empty() && !fresh_; }
  // The debugger's marks in the editor's icon margin.
  EditorMarks& marks() const { return *marks_; }
  const std::string& owner() const { return owner_; }
  const std::string& unitName() const { return name_; }
  std::uint32_t unitKind() const { return kind_; }
  bool modified() const { return modified_; }
  // The last statement a save sent.
  const std::string& lastSent() const { return sent_; }
  std::string modifiedStatus() const;
  std::string compileStatus() const;
  int messageCount() const { return static_cast<int>(messages_.size()); }
  void selectMessage(int index);
  int messageShare() const;

 private:
  struct Message {
    int line, column;
  };
  void handle(toolkit::Session& s, toolkit::Event& e);
  // A command of the Unit menu or the popup.
  void command(std::uint16_t id, toolkit::Control from, std::int32_t argument);
  // The editor's popup at a point of its text area.
  void popup(int x, int y);
  // Sets or deletes the breakpoint on a line of the unit: the remote
  // debugger's when its session is open, else the prompt's.
  void toggleBreak(int line);
  qz::qzpdb* database();
  qz::qzpow* ownerRecord();
  qz::qzpso* unitRecord();
  bool ownerIsUser() const;
  std::string connectedUser() const;
  void requestRefresh();
  void setText(const std::string& text);
  std::string editorText();
  void fillOwners();
  void fillUnits();
  void fillMessages(qz::qzpso* unit);
  void updateControls(qz::qzpso* unit);
  void setLabel(toolkit::Control label, std::string_view key);
  int askUnsaved();

  UiContext& ui_;
  OwnerWatch watch_;
  toolkit::Window window_;
  toolkit::Control newButton_, saveButton_, revertButton_, dropButton_, closeButton_, helpButton_;
  toolkit::Control owners_, units_, editor_, splitter_, messageList_, modifiedLine_, compileLine_;
  std::string owner_, name_;
  std::uint32_t kind_ = 0;
  bool fresh_ = false;       // a new unit, not yet in the database
  bool modified_ = false;
  bool keepText_ = false;    // the editor text is what the database now stores
  bool refreshing_ = false, refreshPending_ = false, loading_ = false, open_ = false;
  std::vector<std::pair<std::string, std::uint32_t>> unitItems_;  // name, kind per poplist row
  std::vector<std::string> ownerItems_;
  std::vector<Message> messages_;
  std::string sent_;
  std::unique_ptr<EditorMarks> marks_;
  // The session's breakpoints on the unit, in the icon margin.
  std::unique_ptr<EditorBreakpoints> breaks_;
};

}  // namespace ui
