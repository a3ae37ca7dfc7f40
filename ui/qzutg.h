// The database-trigger editor: an owner, a table or view of it and one of
// its triggers, the definition spread over controls (timing, events, the
// columns of an UPDATE trigger, level, correlation names, WHEN condition,
// body). Save runs the trigger statement built from the controls through
// the interpreter; Drop runs DROP TRIGGER through the echoing bridge; New
// starts a trigger that exists only in the editor until it is saved. The
// editor holds what it shows by name and follows the model with one deferred
// refresh however many changes come; it never overwrites unsaved edits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "toolkit/session.h"
#include "ui/qzudbw.h"
#include "ui/qzuswstmt.h"

namespace qz {
class qzpow;
struct qzpta;
struct qzptr;
}  // namespace qz

namespace dialogs { class ColumnListPane; }

namespace ui {

class UiContext;

inline constexpr common::MsgCode kUtgIncomplete = common::msgcode("qzutg", 4);
inline constexpr common::MsgCode kUtgNoTrigger = common::msgcode("qzutg", 6);
inline constexpr common::MsgCode kUtgMessages = common::msgcode("qzutg", 7);

class TriggerEditor {
 public:
  explicit TriggerEditor(UiContext& ui);
  ~TriggerEditor();
  TriggerEditor(const TriggerEditor&) = delete;
  TriggerEditor& operator=(const TriggerEditor&) = delete;

  bool loaded() const { return static_cast<bool>(window_); }
  bool isOpen() const { return open_; }
  toolkit::Window window() const { return window_; }

  // Shows the editor on a table (or view) of an owner (empty: the connected
  // user) and one of its triggers (empty: the first). Asks about unsaved
  // edits first: 0, or 3 when the user kept them.
  int open(std::string_view owner = {}, std::string_view base = {}, bool view = false,
           std::string_view trigger = {});
  int close();
  // Asked before the environment ends: save (Yes), leave the edits to go
  // with the window (No), or stay (3); a later refusal finds them kept.
  int askBeforeQuit();
  // A new trigger on the object shown: a free name, INSTEAD OF and row
  // level on a view, BEFORE and statement level on a table.
  int newTrigger();
  common::MsgCode save();
  common::MsgCode drop();
  // Writes the trigger statement to a file chosen in the export dialog
  // (default extension hvd).
  common::MsgCode exportStatement();
  void refresh();

  // The definition the controls hold, as the statement builder takes it.
  TriggerDefinition definition();
  const std::string& owner() const { return owner_; }
  const std::string& base() const { return base_; }
  const std::string& trigger() const { return trigger_; }
  bool isNew() const { return fresh_; }
  bool modified() const { return modified_; }
  // The last statement a save ran.
  const std::string& lastStatement() const { return statement_; }

 private:
  void handle(toolkit::Session& s, toolkit::Event& e);
  // The statement the controls make; an error when there is no trigger or
  // the definition is incomplete.
  common::MsgCode assemble(std::string& statement);
  qz::qzpow* ownerRecord();
  qz::qzpta* baseRecord();
  qz::qzptr* triggerRecord();
  std::string connectedUser() const;
  void requestRefresh();
  int askUnsaved();
  void fillPoplists();
  void showDefinition(const qz::qzptr* t);
  void enableControls();
  void fillColumns(const std::vector<std::string>& chosen);
  void markModified();
  toolkit::Control v(int n) const;

  UiContext& ui_;
  OwnerWatch watch_;
  toolkit::Window window_;
  std::string owner_, base_, trigger_, triggerOwner_;
  bool view_ = false;
  bool fresh_ = false, modified_ = false, loading_ = false, open_ = false;
  bool refreshing_ = false, refreshPending_ = false;
  std::vector<std::string> owners_, bases_, triggers_;
  // The columns an UPDATE trigger fires on.
  std::unique_ptr<dialogs::ColumnListPane> columns_;
  std::string statement_;
};

}  // namespace ui
