// The stored-unit editor window.
#include "ui/qzusw.h"

#include <QAbstractScrollArea>
#include <QListWidget>
#include <QSplitter>

#include <algorithm>

#include "common/env.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpdblabel.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "db/session.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpst.h"
#include "dbobjects/qzpsoname.h"
#include "prefs/resource.h"
#include "toolkit/controls.h"
#include "toolkit/editor.h"
#include "toolkit/menus.h"
#include "dialogs/qzumn.h"
#include "ui/qzubp.h"
#include "ui/qzucx.h"
#include "ui/qzudshw.h"
#include "ui/qzuebk.h"
#include "ui/qzuswops.h"
#include "ui/qzuswstmt.h"
#include "ui/qzute.h"
#include "ui/qzutecmd.h"
#include "units/qzppu.h"
#include "units/qzpsp.h"

namespace ui {
namespace {

namespace ed = toolkit::editor;
namespace ctl = toolkit::controls;
using toolkit::EventCode;

// Shows one stored unit at a time and keeps its window in step with the database model. refresh()
// rebuilds the window in a fixed order (owners, units, source, messages, buttons), because later
// steps read the owner, name and kind that earlier ones settle. Events enter through handle(),
// which passes menu ids to command(); save(), compile() and drop() send their statements and then
// read the model again. Flags tie these paths together: modified_ and fresh_ mark text that is not
// stored, loading_ mutes events raised by the code's own fills, and refreshing_ with
// refreshPending_ stops refreshes from nesting or piling up.
constexpr std::uint32_t kOwnerEvents = qz::kQzpowEvDestroyed | qz::kQzpowEvUnitsInvalidated |
                                       qz::kQzpowEvUnitCreated | qz::kQzpowEvUnitsChanged;
// The mask a lookup by name falls back on when the kind is not known; unitRecord() and save() pass
// it in place of a kind of 0.
constexpr std::uint32_t kStoredKinds = 0x3cfc;
// The menu's Save (Ctrl+S), the Save button's twin.
constexpr std::uint16_t kSaveCommand = 0x6425, kCloseCommand = 0x6508;

// Texts compared as the database keeps them: line by line, without the
// blanks a line or the text ends with.
std::string normalised(std::string_view text) {
  // Example: "a  \r\nb\n\n" is cut into "a", "b" and two empty lines, joined as "a\nb\n\n\n" and
  // trimmed to "a\nb\n". The text "a\nb" gives the same result, so the two compare equal.
  std::string out;
  std::size_t at = 0;
  // The test is <= so that an empty text still yields one line; its result is "\n", which the
  // trimming below leaves alone.
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.remove_suffix(1);
    out += line;
    out += '\n';
    at = end + 1;
  }
  while (out.size() > 1 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
  return out;
}

// One stored object's kind in the words the tree labels it with
// ("Procedure", not the word of the unit pair, "Procedures").
std::string kindWord(UiContext& ui, std::uint32_t kind) {
  common::ErrorFrame quiet(ui.env().errors());
  return qz::qzpsokindword(ui.env(), ui.cx(), kind);
}

}  // namespace

// Loads the window and finds its views by number. If a view the editor cannot work without is
// missing, the window is destroyed again and loaded() answers false; marks_ and breaks_ are then
// never made, so marks() may be called only on a loaded editor. The watch has no owner until
// refresh() gives it one.
StoredUnitEditor::StoredUnitEditor(UiContext& ui)
    : ui_(ui), watch_(ui.cx(), kOwnerEvents, [this] {
        // The developer's edits are never overwritten by a model change.
        if (!modified_) requestRefresh();
      }) {
  window_ = ui_.load("qzusw");
  if (!window_) return;
  toolkit::Session& s = ui_.session();
  auto v = [&](int n) { return s.findView(window_, "qzuswv" + std::to_string(n)); };
  newButton_ = v(0);
  saveButton_ = v(1);
  revertButton_ = v(2);
  dropButton_ = v(3);
  closeButton_ = v(4);
  helpButton_ = v(5);
  owners_ = v(7);
  units_ = v(9);
  editor_ = v(10);
  splitter_ = v(11);
  messageList_ = v(12);
  modifiedLine_ = v(13);
  compileLine_ = v(14);
  if (!owners_ || !units_ || !editor_ || !ed::isEditor(s, editor_) || !splitter_ || !messageList_) {
    ui_.env().errors().push(kUcxNoLayout, {"qzusw", "no owner or unit poplist, source editor or message list"});
    ui_.forget(window_);
    s.destroy(window_);
    // Cleared so that the destructor does not destroy the window a second time.
    window_ = {};
    return;
  }
  if (auto* l = qobject_cast<QListWidget*>(s.widget(messageList_))) {
    l->setWordWrap(true);
    // Enter (or a double click) on a message goes to its place.
    QObject::connect(l, &QListWidget::itemActivated, l, [this, l](QListWidgetItem* item) {
      selectMessage(l->row(item));
      if (QWidget* e = ui_.session().widget(editor_)) e->setFocus();
    });
  }
  if (QWidget* w = s.widget(editor_)) {
    // The editor's popup, as the program-unit editor's: editing, and the
    // debugger's line commands on the line clicked.
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    // Qt reports the point of a scroll area's context menu in viewport coordinates. It is mapped
    // to the widget for finding the line, while popup() takes the point as it came.
    QObject::connect(w, &QWidget::customContextMenuRequested, w, [this, w](const QPoint& at) {
      const auto* area = qobject_cast<QAbstractScrollArea*>(w);
      const QPoint p = area ? area->viewport()->mapTo(w, at) : at;
      // Must come before popup(): the breakpoint and run-to-cursor commands chosen there read
      // their line from the caret.
      caretToPointedLine(ui_.session(), editor_, p.x(), p.y());
      popup(at.x(), at.y());
      ui_.showErrors();
    });
  }
  marks_ = std::make_unique<EditorMarks>(s, editor_);
  // The test reads owner_, name_ and kind_ at the time of each call, so the object need not be
  // made again when the editor moves to another unit.
  breaks_ = std::make_unique<EditorBreakpoints>(ui_, editor_, [this](const qz::qzppu& u) {
    return hasUnit() && standsFor(u, owner_, name_, kind_);
  });
  ed::Attributes a;
  a.mask = ed::TabSize;
  a.tabSize = ui_.tabSize();
  ed::set(s, editor_, a);
  // One handler serves the window and the views inside it; handle() tells them apart by the
  // event's view.
  s.addWindowHandler(window_, [this](toolkit::Session& ss, toolkit::Event& e) { handle(ss, e); },
                     toolkit::Coverage::Descendants);
}

// The watch and the handlers go first, so that neither a model change nor the events of the
// window's own destruction reach an object that is half gone.
StoredUnitEditor::~StoredUnitEditor() {
  watch_.watch(nullptr);
  if (window_) {
    if (ui_.currentSourceView == editor_) ui_.currentSourceView = {};
    ui_.session().removeHandlers(window_);
    ui_.forget(window_);
    ui_.session().destroy(window_);
  }
}

qz::qzpdb* StoredUnitEditor::database() { return watch_.database(); }

// Looks the owner up afresh at each call, after bringing the owner list up to date. Null without a
// database, without an owner name, when the list cannot be read or when the name is not in it.
qz::qzpow* StoredUnitEditor::ownerRecord() {
  qz::qzpdb* db = database();
  if (!db || owner_.empty() || qz::qzpdbosync(ui_.env(), *db)) return nullptr;
  return qz::qzpowifind(*db, owner_);
}

// Finds the unit by name and kind together. With kind_ 0, as after an open() that gave no kind, a
// unit of any stored kind with that name will do, and refresh() then takes the kind from the
// record.
qz::qzpso* StoredUnitEditor::unitRecord() {
  qz::qzpow* o = ownerRecord();
  if (!o || name_.empty() || qz::qzpowssync(ui_.env(), *o)) return nullptr;
  return qz::qzpsoifind(*o, name_, kind_ ? kind_ : kStoredKinds);
}

// Prefers the user of the live connection; the name kept in the context serves when there is no
// connection or it has no service.
std::string StoredUnitEditor::connectedUser() const {
  const qz::qzpcx& cx = ui_.cx();
  return cx.connection && cx.connection->main.service ? cx.connection->main.service->user() : cx.userName;
}

// An empty owner counts as the user, so the statements built for it get no schema written in.
bool StoredUnitEditor::ownerIsUser() const { return owner_.empty() || owner_ == connectedUser(); }

// Lets one update stand for many: the first change sets refreshPending_, and later ones return at
// once until the refresh has run. Changes reported while a refresh is reading the model are
// dropped too, or it would keep asking for another.
void StoredUnitEditor::requestRefresh() {
  if (refreshing_ || refreshPending_ || !window_) return;
  refreshPending_ = true;
  ui_.pushStatus(ui_.session().requestUpdate(ui_.session().rootView(window_)));
}

// Answers 0 when the caller may replace the text and 3 when it must stay. Yes (1) saves and goes
// on only if that succeeded, No (2) gives the edits up, and any other answer stays.
int StoredUnitEditor::askUnsaved() {
  if (!modified_) return 0;
  const int answer = ui_.askUnsaved("qzusw_unsaved");
  if (answer == 1) {
    const common::MsgCode rc = save();
    // "Not saved" was told already; the edits stay.
    if (rc == kUswNotStored) ui_.env().errors().clear();
    return rc == 0 ? 0 : 3;
  }
  if (answer == 2) {
    modified_ = false;
    return 0;
  }
  return 3;
}

int StoredUnitEditor::open(std::string_view owner, std::string_view name, std::uint32_t kind) {
  if (!window_) return 0;
  const std::string o = owner.empty() ? connectedUser() : std::string(owner);
  // A kind of 0 matches whatever kind is shown: asking for the shown owner and name without a kind
  // is not a change of unit. A new text counts as another unit whatever is asked for.
  const bool other = o != owner_ || name != name_ || (kind && kind != kind_) || fresh_;
  // Asked before the fields change, because save() works on owner_, name_ and kind_, and these
  // must still describe the unit the edits belong to.
  if (other && (name_.size() || fresh_) && askUnsaved() != 0) return 3;
  if (other) {
    owner_ = o;
    name_ = name;
    kind_ = kind;
    fresh_ = false;
    modified_ = false;
  }
  refresh();
  toolkit::Session& s = ui_.session();
  ui_.toFront(window_);
  ui_.pushStatus(open_ ? s.raise(window_) : s.show(window_));
  // Set after the window is filled; while it is false, handle() ignores editor changes and
  // deferred updates.
  open_ = true;
  return 0;
}

// A hidden window has nothing to ask about. Unlike askUnsaved(), the answer No leaves modified_
// set, since the session may yet go on.
int StoredUnitEditor::askBeforeQuit() {
  if (!open_ || !modified_) return 0;
  const int answer = ui_.askUnsaved("qzusw_unsaved");
  if (answer == 1) {
    const common::MsgCode rc = save();
    // "Not saved" was told already; the edits stay, and so does the session.
    if (rc == kUswNotStored) ui_.env().errors().clear();
    return rc == 0 ? 0 : 3;
  }
  return answer == 2 ? 0 : 3;
}

// Hides the window rather than destroying it, so open() can show it again. Clearing the name and
// fresh_ makes that next open() ask nothing, and dropping the watch keeps the hidden editor from
// following the model.
int StoredUnitEditor::close() {
  if (!open_) return 0;
  if (askUnsaved() != 0) return 3;
  watch_.watch(nullptr);
  owner_.clear();
  name_.clear();
  kind_ = 0;
  fresh_ = false;
  open_ = false;
  if (ui_.currentSourceView == editor_) ui_.currentSourceView = {};
  ui_.pushStatus(ui_.session().hide(window_));
  return 0;
}

int StoredUnitEditor::newUnit() {
  if (askUnsaved() != 0) return 3;
  name_.clear();
  kind_ = 0;
  // Set before setText(), which makes the editor writable only for a named unit or a new text.
  fresh_ = true;
  setText("");
  // Set after setText(), which clears it. A new text therefore counts as unsaved from the start,
  // even before anything is typed.
  modified_ = true;
  fillMessages(nullptr);
  updateControls(nullptr);
  if (QWidget* w = ui_.session().widget(editor_)) w->setFocus();
  return 0;
}

std::string StoredUnitEditor::editorText() {
  ed::Attributes a;
  a.mask = ed::Text;
  ui_.pushStatus(ed::get(ui_.session(), editor_, a));
  return a.text;
}

// Puts a text in the editor as unmodified. kind_, name_ and fresh_ must be set beforehand, for
// they decide the language and whether the text can be edited.
void StoredUnitEditor::setText(const std::string& text) {
  ed::Attributes a;
  a.mask = ed::Text | ed::Modified | ed::LanguageWord | ed::Editable;
  a.text = text;
  a.language = kind_ == kStoredJavaSource ? ed::Language::Java : ed::Language::Halvec;
  a.editable = !name_.empty() || fresh_;
  // The editor reports this change like typing; the flag keeps handle() from taking it for an
  // edit.
  loading_ = true;
  ui_.pushStatus(ed::set(ui_.session(), editor_, a));
  loading_ = false;
  modified_ = false;
  // The new text gets the breakpoints of the unit it shows.
  if (hasUnit())
    if (DebuggerUi* d = debuggerUiOf(ui_); d && d->marks(editor_)) d->markBreaks(*this);
  if (breaks_) breaks_->mark();
}

// Lines count from 1, so 0 or less is ignored. A debugger session that marks this editor takes the
// breakpoint; otherwise it goes to the session's own list.
void StoredUnitEditor::toggleBreak(int line) {
  if (!hasUnit() || line < 1) return;
  // The breakpoint goes on the stored text, whose lines edits shift.
  if (modified_) {
    ui_.env().errors().push(kEbkUnapplied);
    return;
  }
  if (DebuggerUi* d = debuggerUiOf(ui_); d && d->marks(editor_)) {
    d->toggleBreak(*this, line);
    return;
  }
  breaks_->toggle(line, storedUnitOptions(owner_, name_, kind_));
}

// Re-reads the model and fills the whole window. The editor text is replaced unless save() found
// it already stored or it is a new text.
void StoredUnitEditor::refresh() {
  if (refreshing_ || !window_) return;
  refreshing_ = true;
  refreshPending_ = false;
  common::Env& env = ui_.env();
  fillOwners();
  qz::qzpow* o = ownerRecord();
  watch_.watch(o);
  fillUnits();
  qz::qzpso* unit = nullptr;
  if (o && !name_.empty()) {
    // Looked up after fillUnits(), which may just have chosen the name. If the unit is gone, the
    // name is cleared too late for this refresh to choose another; the next one takes the owner's
    // first.
    unit = unitRecord();
    // Gone from the database (dropped): the editor shows no unit.
    if (!unit) name_.clear(), kind_ = 0;
  } else if (!o) {
    // No owner to read from (disconnected): nothing is shown, so the editor
    // names no unit either and takes no breakpoint for it.
    name_.clear(), kind_ = 0;
  }
  if (unit) {
    kind_ = unit->kind;
    // The record's cached details are dropped first, so that the status, source and errors are
    // read anew.
    qz::qzpsoinvalidate(*unit);
    qz::qzpsoattrs(env, *o, *unit, qz::kQzpsoStatus | qz::kQzpsoSource | qz::kQzpsoErrors);
  }
  // Set by save() for one refresh: the editor is left untouched, so the text stays as typed even
  // where the stored source differs in trailing blanks.
  if (keepText_) {
    keepText_ = false;
    modified_ = false;
  } else if (!fresh_) {
    setText(unit && o ? qz::qzpsogsource(env, *o, *unit).value_or(std::string()) : std::string());
  }
  fillMessages(unit);
  updateControls(unit);
  refreshing_ = false;
}

// Fills the owner list and selects owner_, or nothing when it is not listed. handle() also calls
// it alone, to put the selection back after the developer refused to leave a unit.
void StoredUnitEditor::fillOwners() {
  ownerItems_.clear();
  if (qz::qzpdb* db = database(); db && qz::qzpdbosync(ui_.env(), *db) == 0)
    for (const auto& o : db->owners) ownerItems_.push_back(o->name);
  toolkit::Session& s = ui_.session();
  loading_ = true;
  ctl::setItems(s, owners_, ownerItems_);
  const auto at = std::find(ownerItems_.begin(), ownerItems_.end(), owner_);
  if (at != ownerItems_.end()) {
    const int row[] = {static_cast<int>(at - ownerItems_.begin())};
    ctl::setSelected(s, owners_, row);
  }
  loading_ = false;
}

void StoredUnitEditor::fillUnits() {
  unitItems_.clear();
  std::vector<std::string> labels;
  if (qz::qzpow* o = ownerRecord(); o && qz::qzpowssync(ui_.env(), *o) == 0) {
    for (const qz::qzpso& u : o->units) {
      // Row i of the list is entry i here; handle() turns a selected row back into a name and kind
      // by this index. A label reads like "CALC (Procedure)".
      unitItems_.emplace_back(u.name, u.kind);
      labels.push_back(u.name + " (" + kindWord(ui_, u.kind) + ")");
    }
  }
  // No unit yet: the first of the owner's.
  if (name_.empty() && !fresh_ && !unitItems_.empty()) {
    // Chosen before the list is filled, so that the loop below selects its row. A new text must
    // stay without a name.
    name_ = unitItems_.front().first;
    kind_ = unitItems_.front().second;
  }
  toolkit::Session& s = ui_.session();
  loading_ = true;
  ctl::setItems(s, units_, labels);
  for (std::size_t i = 0; i < unitItems_.size(); ++i)
    if (unitItems_[i].first == name_ && (!kind_ || unitItems_[i].second == kind_)) {
      const int row[] = {static_cast<int>(i)};
      ctl::setSelected(s, units_, row);
    }
  loading_ = false;
}

// Fills the message list from the unit's errors; a null unit empties and hides it. messages_ runs
// parallel to the rows, so a row number finds its place in the source.
void StoredUnitEditor::fillMessages(qz::qzpso* unit) {
  messages_.clear();
  auto* l = qobject_cast<QListWidget*>(ui_.session().widget(messageList_));
  if (!l) return;
  loading_ = true;
  l->clear();
  if (unit)
    for (const qz::qzpmsg& m : unit->errors) {
      messages_.push_back({m.line, m.column});
      l->addItem(QString::fromStdString("Line " + std::to_string(m.line) + ", column " + std::to_string(m.column) +
                                        ":\n  " + m.text));
    }
  loading_ = false;
  // No messages: the list is closed; messages: 60/40 and the first shown.
  auto* split = qobject_cast<QSplitter*>(ui_.session().widget(splitter_));
  l->setVisible(!messages_.empty());
  if (split && !messages_.empty()) {
    // Example: a height of 500 is split into 300 and 200. The floor of 100 gives 60 and 40 when
    // the splitter has no size yet, so the proportion survives.
    const int total = std::max(100, split->orientation() == Qt::Vertical ? split->height() : split->width());
    split->setSizes({total * 60 / 100, total * 40 / 100});
  }
  // Shows a place in the source, so the callers set the editor text before they fill the messages.
  if (!messages_.empty()) selectMessage(0);
}

void StoredUnitEditor::selectMessage(int index) {
  // This also takes the -1 that Qt gives as the current row when there is none.
  if (index < 0 || index >= messageCount()) return;
  auto* l = qobject_cast<QListWidget*>(ui_.session().widget(messageList_));
  // The row is moved only if it differs, and with loading_ set, since the list's own selection
  // event leads back here.
  if (l && l->currentRow() != index) {
    loading_ = true;
    l->setCurrentRow(index);
    loading_ = false;
  }
  const Message& m = messages_[static_cast<std::size_t>(index)];
  showMessagePlace(ui_.session(), editor_, m.line, m.column);
}

int StoredUnitEditor::messageShare() const { return messagePaneShare(ui_.session(), splitter_, messageList_); }

// Sets the text through the Qt property, whatever widget class the layout uses; an empty key
// blanks the label, and a missing widget is passed over.
void StoredUnitEditor::setLabel(toolkit::Control label, std::string_view key) {
  QWidget* w = ui_.session().widget(label);
  if (!w) return;
  w->setProperty("text", QString::fromStdString(key.empty() ? std::string() : ui_.layoutText(key)));
}

std::string StoredUnitEditor::modifiedStatus() const {
  QWidget* w = ui_.session().widget(modifiedLine_);
  return w ? w->property("text").toString().toStdString() : std::string();
}

std::string StoredUnitEditor::compileStatus() const {
  QWidget* w = ui_.session().widget(compileLine_);
  return w ? w->property("text").toString().toStdString() : std::string();
}

// Derives labels, buttons and title from the unit record and the flags. State 1 reads as compiled;
// any other state reads as failed when there are messages and as not compiled when there are none.
// A null unit with fresh_ set is a new text.
void StoredUnitEditor::updateControls(qz::qzpso* unit) {
  toolkit::Session& s = ui_.session();
  const bool any = unit || fresh_;
  setLabel(modifiedLine_, !any ? "" : modified_ ? "qzusw_modified" : "qzusw_notmodified");
  setLabel(compileLine_, !unit                     ? (fresh_ ? "qzusw_notcompiled" : "")
                         : unit->state == 1        ? "qzusw_succcompiled"
                         : unit->errors.empty()    ? "qzusw_notcompiled"
                                                   : "qzusw_errorcompiled");
  s.setSensitive(saveButton_, any);
  // A new text has no stored source to go back to, so Revert stays off for it.
  s.setSensitive(revertButton_, any && modified_ && !fresh_);
  s.setSensitive(dropButton_, unit != nullptr);
  s.setSensitive(newButton_, !owner_.empty());
  std::string title = "Stored Program Unit";
  if (unit) title += " " + owner_ + "." + name_;
  else if (!owner_.empty()) title += " " + owner_;
  ui_.pushStatus(s.setTitle(window_, title));
}

// Sends the text, then reads the unit back to learn what the database kept. Errors in reading or
// sending the text return before modified_ is cleared, so the edits still count as unsaved. An
// empty text sends nothing and answers 0.
common::MsgCode StoredUnitEditor::save() {
  common::Env& env = ui_.env();
  const std::string text = editorText();
  if (text.empty()) return 0;
  std::string textOwner, textName;
  std::uint32_t textKind = 0;
  // A Java text names no unit: it is saved under the unit shown.
  const bool java = (kind_ & (kStoredJavaClass | kStoredJavaSource)) != 0 && !name_.empty();
  if (java) {
    textName = name_;
    textKind = kind_;
    if (common::MsgCode rc =
            saveJavaText(ui_, text, kind_, qz::qzpsosqlname(env, ui_.cx(), owner_, name_, kind_), sent_))
      return rc;
  } else {
    if (common::MsgCode rc = qz::qzpspownername(env, text, textOwner, textName)) return rc;
    textKind = qz::qzpsptype(env, text);
    if (common::MsgCode rc = saveStoredText(ui_, text, {owner_, ownerIsUser()}, sent_)) return rc;
  }
  modified_ = false;
  // Follow the unit the text named: in the owner it names, else this one.
  if (!textOwner.empty()) owner_ = textOwner;
  qz::qzpow* o = ownerRecord();
  qz::qzpso* stored = nullptr;
  if (o) {
    // The unit may have just been created, so the list is read again before the search. A text
    // kind of 0 or 1 does not narrow that search.
    qz::qzpowlistinvalidate(env, *o, qz::kQzpowUnits);
    if (qz::qzpowssync(env, *o) == 0) stored = qz::qzpsoifind(*o, textName, textKind > 1 ? textKind : kStoredKinds);
  }
  if (stored) {
    name_ = stored->name;
    kind_ = stored->kind;
    fresh_ = false;
    qz::qzpsoinvalidate(*stored);
    qz::qzpsoattrs(env, *o, *stored, qz::kQzpsoStatus | qz::kQzpsoSource);
  }
  // The database kept what was sent when its source is the text, as typed
  // or with the owner written in (a save into another owner's schema sends
  // the owner; the dictionary keeps the text as the statement named it).
  const std::string body = java ? text : sent_.substr(saveHead(kStoredProcedure, "").size());
  const std::optional<std::string> kept = stored ? qz::qzpsogsource(env, *o, *stored) : std::nullopt;
  const bool same = kept && (normalised(*kept) == normalised(body) || normalised(*kept) == normalised(text));
  // A unit whose source matches counts as saved even if it has compile errors; the refresh lists
  // them. If the source differs but the state is not 2, the refresh shows the database's version
  // instead.
  if (same || (stored && stored->state != 2)) {
    keepText_ = same;
    refresh();
    return 0;
  }
  if (!stored) {
    refresh();
    return 0;
  }
  // Invalid and not the text sent: the text stays in the editor, and the
  // developer may keep it in a file.
  setText(text);
  // setText() has just cleared the flag; the refused text must count as unsaved again.
  modified_ = true;
  updateControls(stored);
  if (ui_.confirm(common::msgcode("qzusw", 2)) == 1) exportChosen(ui_, text);
  env.errors().push(kUswNotStored);
  return kUswNotStored;
}

// Compiles the stored unit by name. The refresh follows whether or not the statement succeeded,
// because the messages of a failed compile are what the window has to show.
common::MsgCode StoredUnitEditor::compile() {
  if (name_.empty()) return 0;
  const common::MsgCode rc = compileStored(ui_, kind_, owner_, name_, ownerIsUser());
  refresh();
  return rc;
}

common::MsgCode StoredUnitEditor::drop() {
  if (fresh_) {
    // Never stored: nothing to send.
    fresh_ = false;
    // With no name and no new text left, the refresh settles on the owner's first unit.
    modified_ = false;
    refresh();
    return 0;
  }
  if (name_.empty()) return 0;
  // Answers 0 as well when the developer declines the question.
  const common::MsgCode rc = dropStored(ui_, kind_, owner_, name_, ownerIsUser());
  refresh();
  return rc;
}

// Runs a command from the menu, the popup or toggleBreakAtCaret(). The editor's own commands are
// tried first, and ids not known here go on to the dispatcher.
void StoredUnitEditor::command(std::uint16_t id, toolkit::Control from, std::int32_t argument) {
  if (editorCommand(ui_, editor_, id)) return;
  switch (id) {
    case 0x6424:
    case 0x6426:
      compile();
      break;
    case kCloseCommand:
      close();
      break;
    case kSaveCommand:
      // As the Save button: a unit the server refused stays modified.
      if (save() == kUswNotStored) ui_.env().errors().clear();
      break;
    case static_cast<std::uint16_t>(toolkit::Command::ToggleBreakpoint): {
      ed::Attributes a;
      a.mask = ed::Caret;
      if (ed::get(ui_.session(), editor_, a) == toolkit::Status::Ok) toggleBreak(a.caret.line);
      break;
    }
    case static_cast<std::uint16_t>(toolkit::Command::RunToCursor):
      // Without a debugger-UI session there is nothing to run.
      if (DebuggerUi* d = debuggerUiOf(ui_)) {
        ed::Attributes a;
        a.mask = ed::Caret;
        if (ed::get(ui_.session(), editor_, a) == toolkit::Status::Ok) d->runTo(*this, a.caret.line);
      }
      break;
    default:
      // Find and replace, print and the rest are the dispatcher's.
      dialogs::dispatch(ui_, id, from, argument);
      break;
  }
}

// Shows the popup with the commands that cannot work now disabled, then runs the choice through
// command(), as the menu does. Cancelling is not reported as an error.
void StoredUnitEditor::popup(int x, int y) {
  std::vector<std::uint16_t> disabled;
  // Breakpoints belong to a unit; running to a line needs the debugger.
  if (!hasUnit()) disabled.push_back(static_cast<std::uint16_t>(toolkit::Command::ToggleBreakpoint));
  const DebuggerUi* d = debuggerUiOf(ui_);
  if (!hasUnit() || !d || !d->marks(editor_))
    disabled.push_back(static_cast<std::uint16_t>(toolkit::Command::RunToCursor));
  std::uint16_t chosen = 0;
  prefs::LoadError error;
  const toolkit::Status st =
      ui_.session().showPopup(ui_.layouts(), "qzumn_editor", editor_, x, y, disabled, chosen, error);
  if (st == toolkit::Status::Ok && chosen) command(chosen, editor_, 0);
  else if (st != toolkit::Status::Cancelled) ui_.pushStatus(st);
}

// The methods called here push their errors and return; showErrors() at the end shows them once
// per event. The destroyed cases return before that, with the window already gone.
void StoredUnitEditor::handle(toolkit::Session&, toolkit::Event& e) {
  switch (e.code) {
    case EventCode::Button:
      if (e.view == closeButton_) close();
      else if (e.view == revertButton_) modified_ = false, refresh();
      else if (e.view == dropButton_) drop();
      else if (e.view == newButton_) newUnit();
      else if (e.view == helpButton_) ui_.help("qzusw");
      else if (e.view == saveButton_ && save() == kUswNotStored) ui_.env().errors().clear();
      break;
    case EventCode::EditorChanged:
      // Only the first edit after a load or save passes, so the labels and buttons are not worked
      // out again at each keystroke.
      if (e.view == editor_ && !loading_ && open_ && !modified_ && (!name_.empty() || fresh_)) {
        modified_ = true;
        updateControls(unitRecord());
      }
      break;
    case EventCode::PoplistSelection:
      if (loading_) break;
      if (e.view == owners_ || e.view == units_) {
        std::vector<int> rows;
        ctl::selected(ui_.session(), e.view, rows);
        if (rows.empty()) break;
        const auto row = static_cast<std::size_t>(rows.front());
        if (e.view == owners_ && row < ownerItems_.size() && ownerItems_[row] != owner_) {
          if (open(ownerItems_[row]) != 0) fillOwners();  // kept: the old owner again
        } else if (e.view == units_ && row < unitItems_.size() &&
                   (unitItems_[row].first != name_ || unitItems_[row].second != kind_)) {
          if (open(owner_, unitItems_[row].first, unitItems_[row].second) != 0) fillUnits();
        }
      }
      break;
    // A line of 0 means the press was not in the margin.
    case EventCode::MousePressed:
      // A press in the icon margin toggles the line's breakpoint.
      if (e.view == editor_ && hasUnit())
        if (const int line = iconMarginLine(ui_.session(), editor_, e.word2, e.word3)) toggleBreak(line);
      break;
    case EventCode::ListSelection:
      if (e.view == messageList_ && !loading_)
        if (auto* l = qobject_cast<QListWidget*>(ui_.session().widget(messageList_))) selectMessage(l->currentRow());
      break;
    case EventCode::Key:
      // The key map's keys, as in the program-unit editor: Escape closes
      // (asking about edits), F7 compiles, Ctrl+Return saves and closes.
      switch (static_cast<KeyAction>(ui_.keyMatch(e))) {
        case KeyAction::Cancel:
          close();
          break;
        case KeyAction::Compile:
          compile();
          break;
        case KeyAction::Accept:
          // Nothing to save: just close. Otherwise the window closes only after a save that
          // answered 0.
          if (!modified_) {
            close();
          } else if (const common::MsgCode rc = save(); rc == 0) {
            close();
          } else if (rc == kUswNotStored) {
            ui_.env().errors().clear();  // told already; the edits stay
          }
          break;
        default:
          break;
      }
      break;
    case EventCode::MenuCommand:
      command(static_cast<std::uint16_t>(e.word2), e.view, e.word3);
      break;
    case EventCode::DeferredUpdate:
      if (open_) refresh();
      // Cleared even when the window is hidden and nothing was refreshed; left set, it would block
      // later requests in requestRefresh().
      refreshPending_ = false;
      break;
    case EventCode::CloseBox:
    case EventCode::CloseRequest:
      // The developer chose to stay, so the event is marked done.
      if (close() != 0) e.done = 1;
      break;
    case EventCode::Activated: {
      ui_.currentSourceView = editor_;
      // The remote debugger may have owned the margin meanwhile.
      if (breaks_) breaks_->mark();
      ed::Attributes a;
      a.mask = ed::Editable;
      ed::get(ui_.session(), editor_, a);
      // Importing needs a text that can be edited, so the command follows the editor's state.
      toolkit::setCommandEnabled(ui_.session(), window_, static_cast<std::uint16_t>(toolkit::Command::Import), a.editable);
      break;
    }
    case EventCode::WindowDestroyed:
    case EventCode::Destroyed:
      if (ui_.currentSourceView == editor_) ui_.currentSourceView = {};
      watch_.watch(nullptr);
      // The window is already being destroyed, so the handle is dropped and the destructor leaves
      // it alone.
      window_ = {};
      open_ = false;
      return;
    default:
      break;
  }
  ui_.showErrors();
}

}  // namespace ui
