// The database-trigger editor window.
#include "ui/qzutg.h"

#include <QComboBox>

#include <algorithm>
#include <cctype>

#include "common/env.h"
#include "db/session.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "dialogs/qzuco.h"
#include "dialogs/qzumn.h"
#include "toolkit/codes.h"
#include "toolkit/controls.h"
#include "ui/qzucx.h"
#include "ui/qzukd.h"
#include "ui/qzuswops.h"
#include "ui/qzute.h"

namespace ui {
namespace {

namespace ctl = toolkit::controls;
using toolkit::EventCode;

// The correlation name a clause of the dictionary holds ("NEW AS n", or
// just the name), unquoted; empty when it is the keyword's own default
// name, which a statement need not repeat.
std::string correlationName(std::string_view clause, std::string_view keyword) {
  auto trim = [](std::string_view t) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    return t;
  };
  std::string_view t = trim(clause);
  std::string upper;
  // The 4 stands for the length of " AS ": for NEW the first 7 characters are compared. Only this
  // copy is put in upper case, so the name keeps its own case: new as "n" gives n.
  for (char c : t.substr(0, keyword.size() + 4)) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.starts_with(std::string(keyword) + " AS ")) t = trim(t.substr(keyword.size() + 4));
  std::string name(t);
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  // The comparison is case-sensitive: NEW AS NEW gives an empty name, while a quoted "new" is a
  // different name and is kept.
  return name == keyword ? std::string() : name;
}

// The lists in the window are built from the owner's tables and views, so a change to either asks
// for a refresh.
constexpr std::uint32_t kOwnerEvents = qz::kQzpowEvDestroyed | qz::kQzpowEvTablesInvalidated |
                                       qz::kQzpowEvTablesChanged | qz::kQzpowEvViewsInvalidated |
                                       qz::kQzpowEvViewsChanged | qz::kQzpowEvTableCreated |
                                       qz::kQzpowEvViewCreated;
// Controls by number.
enum : int {
  // v() builds the view name from these numbers, kBody being "qzutgv26", so they have to agree
  // with the window's layout.
  kOwners = 1, kBefore = 2, kAfter = 3, kInsteadOf = 4, kKind = 6, kObjects = 7, kInsert = 8, kDelete = 9,
  kUpdate = 10, kTriggers = 13, kColumns = 14, kStatementLevel = 16, kRowLevel = 17, kNewLabel = 18, kNewName = 19,
  kOldLabel = 20, kOldName = 21, kWhenLabel = 22, kWhen = 23, kBodyLabel = 25, kBody = 26, kNew = 27, kSave = 28,
  kRevert = 29, kDrop = 30, kClose = 31, kHelp = 32,
};
// Names a new trigger may take before New gives up.
constexpr int kNameTries = 1000;
// Only the body: the CREATE line, the events and the table come from the other controls through
// triggerStatement.
constexpr std::string_view kNewBody = "BEGIN\n  NULL;\nEND;";

std::string textOf(toolkit::Session& s, toolkit::Control c) {
  std::string out;
  // An absent control reads as empty text. The constructor insists on only some of the controls,
  // so a layout without kWhen simply gives no condition.
  if (c) ctl::text(s, c, out);
  return out;
}

bool checkedOf(toolkit::Session& s, toolkit::Control c) {
  bool on = false;
  if (c) ctl::checked(s, c, on);
  return on;
}

void select(toolkit::Session& s, toolkit::Control c, const std::vector<std::string>& items, std::string_view item) {
  const auto at = std::find(items.begin(), items.end(), item);
  // An item that is not in the list leaves the selection as it was.
  if (at == items.end()) return;
  const int row[] = {static_cast<int>(at - items.begin())};
  ctl::setSelected(s, c, row);
}

}  // namespace

TriggerEditor::TriggerEditor(UiContext& ui)
    : ui_(ui), watch_(ui.cx(), kOwnerEvents, [this] {
        // Unsaved edits hold the refresh back. Otherwise it is only requested, not run inside the
        // notification, and reaches refresh() later as a DeferredUpdate event.
        if (!modified_) requestRefresh();
      }) {
  window_ = ui_.load("qzutg");
  if (!window_) return;
  for (int n : {kOwners, kKind, kObjects, kInsert, kDelete, kUpdate, kTriggers, kColumns, kBody})
    if (!v(n)) {
      // The half-usable window is destroyed and window_ emptied, which is how the other methods
      // know that there is no editor: open() and refresh() then return without doing anything.
      ui_.env().errors().push(kUcxNoLayout, {"qzutg", "a control the trigger editor needs is missing"});
      ui_.forget(window_);
      ui_.session().destroy(window_);
      window_ = {};
      return;
    }
  // Made only once kColumns is known to exist. When the constructor leaves early columns_ is not
  // set, and fillColumns is not reached because refresh() stops at the empty window_.
  columns_ = std::make_unique<dialogs::ColumnListPane>(ui_, v(kColumns));
  ui_.session().addWindowHandler(window_, [this](toolkit::Session& ss, toolkit::Event& e) { handle(ss, e); },
                                 toolkit::Coverage::Descendants);
}

TriggerEditor::~TriggerEditor() {
  // The watch ends first so that no notification reaches an object being taken down. The handlers
  // go before the window for the same reason: destroying it would otherwise call handle().
  watch_.watch(nullptr);
  if (window_) {
    ui_.session().removeHandlers(window_);
    ui_.forget(window_);
    ui_.session().destroy(window_);
  }
}

toolkit::Control TriggerEditor::v(int n) const {
  return window_ ? ui_.session().findView(window_, "qzutgv" + std::to_string(n)) : toolkit::Control{};
}

std::string TriggerEditor::connectedUser() const {
  const qz::qzpcx& cx = ui_.cx();
  // The user of the live connection comes first; the name in the context serves only when there is
  // no service to ask.
  return cx.connection && cx.connection->main.service ? cx.connection->main.service->user() : cx.userName;
}

qz::qzpow* TriggerEditor::ownerRecord() {
  qz::qzpdb* db = watch_.database();
  // A result other than 0 from the sync is a failure and gives null, as does an empty owner_.
  // Callers have to expect null at any time.
  if (!db || owner_.empty() || qz::qzpdbosync(ui_.env(), *db)) return nullptr;
  return qz::qzpowifind(*db, owner_);
}

qz::qzpta* TriggerEditor::baseRecord() {
  qz::qzpow* o = ownerRecord();
  if (!o || base_.empty()) return nullptr;
  // Tables and views are separate lists of the owner, so only the one that view_ selects is synced
  // before the search.
  if ((view_ ? qz::qzpowvsync(ui_.env(), *o) : qz::qzpowtsync(ui_.env(), *o)) != 0) return nullptr;
  return qz::qzptafind(*o, base_, view_);
}

qz::qzptr* TriggerEditor::triggerRecord() {
  qz::qzpow* o = ownerRecord();
  qz::qzpta* t = baseRecord();
  // A fresh trigger exists only in the editor, so no record is looked for, even if a stored one
  // has the same name.
  if (!o || !t || trigger_.empty() || fresh_ || qz::qzptatsync(ui_.env(), *o, *t, view_)) return nullptr;
  for (qz::qzptr& r : t->triggers)
    if (r.name == trigger_ && (triggerOwner_.empty() || r.owner == triggerOwner_)) {
      if (qz::qzptrdefine(ui_.env(), *o, *t, r)) return nullptr;
      return &r;
    }
  return nullptr;
}

void TriggerEditor::requestRefresh() {
  // One request covers all notifications until it is served: refreshPending_ stays set until
  // refresh() or the DeferredUpdate event clears it. Notifications raised by the syncs inside
  // refresh() are ignored through refreshing_.
  if (refreshing_ || refreshPending_ || !window_) return;
  refreshPending_ = true;
  ui_.pushStatus(ui_.session().requestUpdate(ui_.session().rootView(window_)));
}

int TriggerEditor::askUnsaved() {
  if (!modified_) {
    fresh_ = false;  // a new trigger never changed is dropped
    return 0;
  }
  const int answer = ui_.askUnsaved("qzutg_unsaved");
  // Returns 0 to go on and 3 to stay. A save that fails counts as staying, so the caller does not
  // replace edits that were not stored.
  if (answer == 1) return save() == 0 ? 0 : 3;
  if (answer == 2) {
    modified_ = false;
    fresh_ = false;
    return 0;
  }
  return 3;
}

int TriggerEditor::open(std::string_view owner, std::string_view base, bool view, std::string_view trigger) {
  if (!window_) return 0;
  const std::string o = owner.empty() ? connectedUser() : std::string(owner);
  // A fresh trigger counts as another one even under equal names, so that it is saved or given up
  // before a stored one is shown.
  const bool other = o != owner_ || base != base_ || view != view_ || trigger != trigger_ || fresh_;
  // Opening what is already shown asks nothing and keeps the edits; the window is only refreshed
  // and raised.
  if (other) {
    if (askUnsaved() != 0) return 3;
    owner_ = o;
    base_ = base;
    view_ = view;
    trigger_ = trigger;
    // The owner belonged to the previous trigger; emptied, it lets triggerRecord() search by name
    // alone and refresh() fill it in again.
    triggerOwner_.clear();
    fresh_ = false;
  }
  refresh();
  toolkit::Session& s = ui_.session();
  ui_.toFront(window_);
  ui_.pushStatus(open_ ? s.raise(window_) : s.show(window_));
  open_ = true;
  return 0;
}

int TriggerEditor::askBeforeQuit() {
  if (!open_ || !modified_) return 0;
  const int answer = ui_.askUnsaved("qzutg_unsaved");
  if (answer == 1) return save() == 0 ? 0 : 3;
  // Unlike askUnsaved(), giving up the edits here leaves modified_ and fresh_ alone, so they are
  // still in the window if quitting stops afterwards.
  return answer == 2 ? 0 : 3;
}

int TriggerEditor::close() {
  if (!open_) return 0;
  if (askUnsaved() != 0) return 3;
  // The window is only hidden and can be shown again, so the watch has to be ended here; otherwise
  // changes to the owner would go on asking for refreshes.
  watch_.watch(nullptr);
  owner_.clear();
  base_.clear();
  trigger_.clear();
  open_ = false;
  ui_.pushStatus(ui_.session().hide(window_));
  return 0;
}

// The order matters: each list depends on the choice in the one before, from owner and kind to
// table or view and then trigger. A choice that is missing is filled in on the way, before the
// next list is read.
void TriggerEditor::fillPoplists() {
  toolkit::Session& s = ui_.session();
  common::Env& env = ui_.env();
  owners_.clear();
  if (qz::qzpdb* db = watch_.database(); db && qz::qzpdbosync(env, *db) == 0)
    for (const auto& o : db->owners) owners_.push_back(o->name);
  ctl::setItems(s, v(kOwners), owners_);
  select(s, v(kOwners), owners_, owner_);
  const int kind[] = {view_ ? 1 : 0};
  ctl::setSelected(s, v(kKind), kind);

  qz::qzpow* o = ownerRecord();
  // Moves the watch to the owner now shown, or ends it when there is no record.
  watch_.watch(o);
  bases_.clear();
  if (o && (view_ ? qz::qzpowvsync(env, *o) : qz::qzpowtsync(env, *o)) == 0)
    for (const qz::qzpta& t : view_ ? o->views : o->tables) bases_.push_back(t.name);
  // Opening with an owner only, as the owner list does, lands on the first table or view.
  // baseRecord() below already uses this name.
  if (base_.empty() && !bases_.empty()) base_ = bases_.front();
  ctl::setItems(s, v(kObjects), bases_);
  select(s, v(kObjects), bases_, base_);

  triggers_.clear();
  qz::qzpta* t = baseRecord();
  if (t && o) {
    // Always what the database holds now.
    t->synced &= ~qz::kQzptaTriggers;
    if (qz::qzptatsync(env, *o, *t, view_) == 0)
      for (qz::qzptr& r : t->triggers) {
        // Marks the definition as not read, so that qzptrdefine in triggerRecord() gets it anew.
        r.defined = false;
        triggers_.push_back(r.name);
      }
  }
  if (!fresh_ && !triggers_.empty() &&
      std::find(triggers_.begin(), triggers_.end(), trigger_) == triggers_.end())
    trigger_ = triggers_.front();
  if (!fresh_ && triggers_.empty()) trigger_.clear();
  std::vector<std::string> items = triggers_;
  // The new name goes into the shown list but not into triggers_, so its row lies past the end of
  // triggers_ and handle() does not take it for a stored trigger.
  if (fresh_) items.push_back(trigger_);
  ctl::setItems(s, v(kTriggers), items);
  select(s, v(kTriggers), items, trigger_);
  // A new trigger's name may be typed over.
  if (auto* c = qobject_cast<QComboBox*>(s.widget(v(kTriggers)))) c->setEditable(fresh_);
}

void TriggerEditor::fillColumns(const std::vector<std::string>& chosen) {
  // A view's triggers fire on no column list.
  columns_->setTable(ownerRecord(), view_ ? nullptr : baseRecord());
  columns_->refresh();
  columns_->select(chosen);
}

void TriggerEditor::showDefinition(const qz::qzptr* t) {
  toolkit::Session& s = ui_.session();
  // Timing bits are 1 before, 2 after, 4 instead of and 8 for each row. A new trigger on a table
  // starts with 1, before and statement level; on a view with 4 | 8 = 12, instead of and row
  // level. With neither a record nor a new trigger, 0 clears the buttons.
  const int timing = t ? t->timing : fresh_ ? (view_ ? 4 | 8 : 1) : 0;
  // Event bits are 1 insert, 2 update and 4 delete, which is not the order of the check boxes.
  const int events = t ? t->events : 0;
  ctl::setChecked(s, v(kBefore), (timing & 1) != 0);
  ctl::setChecked(s, v(kAfter), (timing & 2) != 0);
  ctl::setChecked(s, v(kInsteadOf), (timing & 4) != 0);
  ctl::setChecked(s, v(kInsert), (events & 1) != 0);
  ctl::setChecked(s, v(kDelete), (events & 4) != 0);
  ctl::setChecked(s, v(kUpdate), (events & 2) != 0);
  // Instead of implies row level, so a timing of 4 without the 8 still selects the row button.
  const bool row = (timing & (4 | 8)) != 0;
  ctl::setChecked(s, v(kStatementLevel), !row);
  ctl::setChecked(s, v(kRowLevel), row);
  ctl::setText(s, v(kWhen), t ? t->condition : "");
  ctl::setText(s, v(kNewName), t ? correlationName(t->newClause, "NEW") : "");
  ctl::setText(s, v(kOldName), t ? correlationName(t->oldClause, "OLD") : "");
  ctl::setText(s, v(kBody), t ? t->body : fresh_ ? kNewBody : "");
  fillColumns(t ? t->columns : std::vector<std::string>{});
}

void TriggerEditor::enableControls() {
  toolkit::Session& s = ui_.session();
  // held means that there is a trigger to edit, stored or new; without one the editing controls
  // are off.
  const bool held = fresh_ || !trigger_.empty();
  const bool table = held && !view_;
  const bool row = held && checkedOf(s, v(kRowLevel));
  for (int n : {kBefore, kAfter, kStatementLevel}) s.setSensitive(v(n), table);
  // Columns narrow an update only, so the list follows the Update box. That is why handle() calls
  // this method again after an edit.
  s.setSensitive(v(kColumns), table && checkedOf(s, v(kUpdate)));
  s.setSensitive(v(kInsteadOf), held && view_);
  for (int n : {kRowLevel, kInsert, kDelete, kUpdate, kBodyLabel, kBody, kSave, kDrop}) s.setSensitive(v(n), held);
  for (int n : {kNewLabel, kNewName, kOldLabel, kOldName}) s.setSensitive(v(n), row);
  // A view's trigger takes no WHEN clause; definition() leaves the text out for the same reason.
  for (int n : {kWhenLabel, kWhen}) s.setSensitive(v(n), row && !view_);
  s.setSensitive(v(kNew), !base_.empty());
  // A new trigger has no stored version to go back to.
  s.setSensitive(v(kRevert), modified_ && !fresh_);
  std::string title = "Database Trigger";
  if (!trigger_.empty()) title += " " + trigger_;
  ui_.pushStatus(s.setTitle(window_, title));
}

void TriggerEditor::refresh() {
  if (refreshing_ || !window_) return;
  // Blocks a second refresh from inside this one, as the syncs below may raise the very events
  // that are being watched.
  refreshing_ = true;
  refreshPending_ = false;
  // Filling the controls can raise the same change events as typing. While this is set handle()
  // ignores them; otherwise loading a trigger would mark it as modified.
  loading_ = true;
  fillPoplists();
  qz::qzptr* t = triggerRecord();
  // Must follow fillPoplists(), which may have moved trigger_ to another trigger.
  if (t) triggerOwner_ = t->owner;
  // The developer's edits stay until saved, discarded or reverted.
  if (!modified_) showDefinition(t);
  loading_ = false;
  enableControls();
  refreshing_ = false;
}

void TriggerEditor::markModified() {
  modified_ = true;
  ui_.session().setSensitive(v(kRevert), !fresh_);
}

TriggerDefinition TriggerEditor::definition() {
  toolkit::Session& s = ui_.session();
  TriggerDefinition t;
  // A trigger may belong to another schema than its table; the table's owner stands in only while
  // the trigger's is not known.
  t.owner = triggerOwner_.empty() ? owner_ : triggerOwner_;
  // A new name is taken as typed, without a change of case. In the statement a lower-case name is
  // therefore quoted and names a different trigger than its upper-case form.
  t.name = fresh_ ? textOf(s, v(kTriggers)) : trigger_;
  t.baseOwner = owner_;
  t.baseName = base_;
  t.onView = view_;
  t.before = checkedOf(s, v(kBefore));
  t.onInsert = checkedOf(s, v(kInsert));
  t.onDelete = checkedOf(s, v(kDelete));
  t.onUpdate = checkedOf(s, v(kUpdate));
  if (t.onUpdate && !view_) {
    std::optional<std::vector<std::string>> chosen;
    columns_->selection(chosen);
    // Without a selection updateColumns stays empty, triggerStatement writes no OF clause, and an
    // update of any column fires the trigger.
    if (chosen) t.updateColumns = std::move(*chosen);
  }
  t.rowLevel = checkedOf(s, v(kRowLevel));
  if (t.rowLevel) {
    t.newName = textOf(s, v(kNewName));
    t.oldName = textOf(s, v(kOldName));
    if (!view_) t.when = textOf(s, v(kWhen));
  }
  t.body = textOf(s, v(kBody));
  return t;
}

common::MsgCode TriggerEditor::assemble(std::string& statement) {
  common::Env& env = ui_.env();
  // Nothing is chosen, so there is nothing to assemble. A new trigger passes even with an empty
  // name, which triggerStatement then reports.
  if (!fresh_ && trigger_.empty()) {
    env.errors().push(kUtgNoTrigger);
    return kUtgNoTrigger;
  }
  const TriggerDefinition d = definition();
  std::string why;
  // The trigger's own owner decides whether its name is written with the schema, not the owner of
  // the table.
  statement = triggerStatement(d, d.owner == connectedUser(), why);
  if (statement.empty()) {
    env.errors().push(kUtgIncomplete, {why});
    return kUtgIncomplete;
  }
  return 0;
}

common::MsgCode TriggerEditor::exportStatement() {
  std::string statement;
  if (common::MsgCode rc = assemble(statement)) return rc;
  // The text comes from the controls as they stand, saved or not. Nothing is sent to the database
  // and modified_ stays as it is.
  return exportChosen(ui_, statement, "hvd");
}

common::MsgCode TriggerEditor::save() {
  common::Env& env = ui_.env();
  if (common::MsgCode rc = assemble(statement_)) return rc;
  // Held apart from the controls, because the name and owner are still needed after the statement
  // has run.
  const TriggerDefinition d = definition();
  const int rc = runStatement(ui_, statement_);
  if (rc != 0) {
    // The edits stay; the interpreter has told what failed.
    if (rc == 2) env.errors().push(kUtgIncomplete, {"the body ends inside a statement"});
    // The caller has to get a code other than 0 even when no error is pending, since askUnsaved()
    // reads 0 as saved.
    return env.errors().last() ? env.errors().last() : kUtgIncomplete;
  }
  // Both flags are cleared before the refresh: with modified_ set the stored definition would not
  // be shown, and with fresh_ set it would not even be looked up.
  modified_ = false;
  fresh_ = false;
  trigger_ = d.name;
  triggerOwner_ = d.owner;
  refresh();
  return 0;
}

common::MsgCode TriggerEditor::drop() {
  if (!fresh_ && trigger_.empty()) return 0;
  const std::string name = fresh_ ? textOf(ui_.session(), v(kTriggers)) : trigger_;
  const std::string_view args[] = {name};
  // An answer other than 1 leaves everything as it was and is no error.
  if (ui_.confirm(common::msgcode("qzutg", 1), args) != 1) return 0;
  common::MsgCode rc = 0;
  // Never saved: it goes from the editor only.
  if (!fresh_) {
    const std::string owner = triggerOwner_.empty() ? owner_ : triggerOwner_;
    if (interpretCommand(ui_, triggerDropStatement(owner, trigger_, owner == connectedUser())) != 0)
      rc = ui_.env().errors().last() ? ui_.env().errors().last() : kUtgNoTrigger;
  }
  fresh_ = false;
  modified_ = false;
  // Emptied so that the refresh picks the first trigger in the list, or none.
  trigger_.clear();
  refresh();
  return rc;
}

int TriggerEditor::newTrigger() {
  // A trigger needs a table or view to stand on; enableControls() switches the New button off in
  // this case too.
  if (base_.empty()) return 0;
  if (askUnsaved() != 0) return 3;
  std::string format;
  {
    // A message text that cannot be found is no failure here, since the built-in format takes its
    // place.
    common::ErrorFrame quiet(ui_.env().errors());
    if (qz::qzpstfind(ui_.env(), ui_.cx(), 0, common::msgcode("qzutg", 16), format, 79)) format = "TRIGGER_%d";
  }
  std::string name;
  for (int tries = 0; tries < kNameTries; ++tries) {
    // Only the low 16 bits are used: an id of 65537 gives the number 1, or TRIGGER_1 with the
    // built-in format. Numbers can therefore come round again, which is why the name is checked
    // against the list.
    const std::int32_t id[] = {static_cast<std::int32_t>(qz::qzpcxidgen(ui_.cx()) & 0xffff)};
    std::string candidate;
    if (qz::qzxstprintf(ui_.env(), candidate, 128, format, {}, id)) return 0;
    if (std::find(triggers_.begin(), triggers_.end(), candidate) == triggers_.end()) {
      name = candidate;
      break;
    }
  }
  if (name.empty()) {
    // Every name tried is taken: nothing is made.
    ui_.env().errors().push(common::msgcode("qzutg", 8));
    return 0;
  }
  trigger_ = name;
  triggerOwner_ = connectedUser();
  // Set before the refresh, which then adds the name to the list, makes it editable and shows the
  // starting values. modified_ stays false, so a new trigger left untouched is given up without a
  // question.
  fresh_ = true;
  modified_ = false;
  refresh();
  return 0;
}

void TriggerEditor::handle(toolkit::Session& s, toolkit::Event& e) {
  // The test of e.view matters because v() gives an empty control for a number missing from the
  // layout, and an event without a view would match it.
  const auto is = [&](int n) { return e.view && e.view == v(n); };
  switch (e.code) {
    case EventCode::Button:
      if (is(kNew)) newTrigger();
      else if (is(kRevert)) modified_ = false, refresh();
      else if (is(kClose)) close();
      else if (is(kDrop)) drop();
      else if (is(kHelp)) ui_.help("qzutg");
      else if (is(kSave)) save();
      break;
    case EventCode::MenuCommand:
      if (e.word2 == static_cast<std::int32_t>(toolkit::Command::Export)) exportStatement();
      else dialogs::dispatch(ui_, static_cast<std::uint16_t>(e.word2), e.view, e.word3);
      break;
    case EventCode::CheckChanged:
    case EventCode::RadioChanged:
    case EventCode::FieldEdited:
    case EventCode::TextChanged:
    case EventCode::ListSelection:
    case EventCode::PoplistTyped:
      if (loading_) break;
      // With no trigger held the edit belongs to nothing: it is reported through showErrors()
      // below and not marked as modified.
      if (!fresh_ && trigger_.empty()) {
        ui_.env().errors().push(kUtgNoTrigger);
        break;
      }
      markModified();
      enableControls();
      break;
    case EventCode::PoplistSelection: {
      if (loading_) break;
      std::vector<int> rows;
      ctl::selected(s, e.view, rows);
      if (rows.empty()) break;
      const auto row = static_cast<std::size_t>(rows.front());
      // Choosing the row already shown does nothing. When open() returns 3 the user stays, but the
      // list already shows the new choice; refresh() sets it back to the owner still held. The
      // other lists work alike.
      if (is(kOwners) && row < owners_.size() && owners_[row] != owner_) {
        if (open(owners_[row], {}, view_) != 0) refresh();
      } else if (is(kKind) && (row == 1) != view_) {
        if (open(owner_, {}, row == 1) != 0) refresh();
      } else if (is(kObjects) && row < bases_.size() && bases_[row] != base_) {
        if (open(owner_, bases_[row], view_) != 0) refresh();
      } else if (is(kTriggers) && row < triggers_.size() && (fresh_ || triggers_[row] != trigger_)) {
        if (open(owner_, base_, view_, triggers_[row]) != 0) refresh();
      }
      break;
    }
    case EventCode::DeferredUpdate:
      if (open_) refresh();
      // Cleared here as well, because refresh() may not have run or may have returned early; left
      // set, it would block all later requests.
      refreshPending_ = false;
      break;
    case EventCode::CloseBox:
    case EventCode::CloseRequest:
      // close() returns 3 when the user stays with unsaved edits; the event is then marked as
      // done.
      if (close() != 0) e.done = 1;
      break;
    case EventCode::WindowDestroyed:
    case EventCode::Destroyed:
      watch_.watch(nullptr);
      // The window is already gone: emptied, this keeps the destructor from destroying it again.
      // The return passes over showErrors().
      window_ = {};
      open_ = false;
      return;
    default:
      break;
  }
  // Errors pushed by save(), drop() and the others are shown here, once the event has been dealt
  // with, so those methods only push them.
  ui_.showErrors();
}

}  // namespace ui
