// The program-unit editor window.
#include "ui/qzupw.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QListWidget>
#include <QSplitter>
#include <QTimer>

#include <algorithm>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "prefs/resource.h"
#include "toolkit/controls.h"
#include "toolkit/editor.h"
#include "toolkit/menus.h"
#include "dialogs/qzumn.h"
#include "dialogs/qzunu.h"
#include "ui/qzubp.h"
#include "ui/qzucx.h"
#include "ui/qzudshw.h"
#include "ui/qzuebk.h"
#include "ui/qzupwbp.h"
#include "ui/qzutecmd.h"
#include "units/qzpmg.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units/qzppuint.h"
#include "units/qzpui.h"

namespace ui {
namespace {

namespace ed = toolkit::editor;
using toolkit::EventCode;

// The copy's destruction, a reader of its source (pending edits go in
// first), an edit copy opened on it (read-only meanwhile), its source, its
// compile results and its name.
constexpr std::uint32_t kCopyEvents = qz::kQzppuEvDestroy | qz::kQzppuEvRead | qz::kQzppuEvOpened |
                                      qz::kQzppuEvSource | qz::kQzppuEvResults | qz::kQzppuEvName;
// Units of the session made, destroyed or renamed, and units whose compiled
// state changed (applied, compiled, invalidated): the poplist follows, its
// labels saying which are invalid.
constexpr std::uint32_t kSessionEvents = qz::kQzpcxEvNewUnit | qz::kQzpcxEvDestroy | qz::kQzpcxEvName |
                                         qz::kQzpcxEvInvalid | qz::kQzpcxEvResults | qz::kQzpcxEvDropState;

// The fields of the unit's editor view record the editor keeps: window
// position, size, caret and the source's share of the splitter.
constexpr std::uint32_t kHistoryPosition = 0x08, kHistorySize = 0x10, kHistoryCaret = 0x20, kHistorySplit = 0x40;
constexpr std::uint32_t kHistoryFields = kHistoryPosition | kHistorySize | kHistoryCaret | kHistorySplit;

// The developer's own units: no edit copy, built-in unit or stub.

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

ProgramUnitEditor::ProgramUnitEditor(UiContext& ui)
    : applyAfterCompile(ui.applyAfterCompile), applyWithoutAsking(ui.applyWithoutAsking), ui_(ui) {
  ui_.programUnitEditors.push_back(this);
  window_ = ui_.load("qzupw");
  if (!window_) return;
  toolkit::Session& s = ui_.session();
  editor_ = s.findView(window_, "qzupwv14");
  list_ = s.findView(window_, "qzupwv16");
  splitter_ = s.findView(window_, "qzupwv15");
  modifiedLine_ = s.findView(window_, "qzupwv17");
  compileLine_ = s.findView(window_, "qzupwv18");
  compileButton_ = s.findView(window_, "qzupwv0");
  applyButton_ = s.findView(window_, "qzupwv1");
  revertButton_ = s.findView(window_, "qzupwv2");
  closeButton_ = s.findView(window_, "qzupwv5");
  newButton_ = s.findView(window_, "qzupwv3");
  deleteButton_ = s.findView(window_, "qzupwv4");
  helpButton_ = s.findView(window_, "qzupwv6");
  poplist_ = s.findView(window_, "qzupwv13");
  if (!editor_ || !ed::isEditor(s, editor_) || !qobject_cast<QListWidget*>(s.widget(list_))) {
    ui_.env().errors().push(kUcxNoLayout, {"qzupw", "no source editor or message list"});
    ui_.forget(window_);
    s.destroy(window_);
    window_ = {};
    return;
  }
  if (auto* l = qobject_cast<QListWidget*>(s.widget(list_))) {
    l->setWordWrap(true);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    // Enter (or a double click) on a message goes to its place in the text.
    QObject::connect(l, &QListWidget::itemActivated, l, [this, l](QListWidgetItem* item) {
      selectMessage(l->row(item));
      if (QWidget* e = ui_.session().widget(editor_)) e->setFocus();
    });
  }
  if (QWidget* w = s.widget(editor_)) {
    // The editor's own popup: editing, and the debugger's line commands.
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(w, &QWidget::customContextMenuRequested, w, [this, w](const QPoint& at) {
      // The point comes in the text area's coordinates; the hit test takes the editor's.
      const auto* area = qobject_cast<QAbstractScrollArea*>(w);
      const QPoint p = area ? area->viewport()->mapTo(w, at) : at;
      caretToPointedLine(ui_.session(), editor_, p.x(), p.y());
      popup(at.x(), at.y());
      ui_.showErrors();
    });
  }
  ed::Attributes tabs;
  tabs.mask = ed::TabSize;
  tabs.tabSize = ui_.tabSize();
  ed::set(s, editor_, tabs);
  breaks_ = std::make_unique<EditorBreakpoints>(
      ui_, editor_, [this](const qz::qzppu& u) { return copy_ && &u == original(); });
  s.addWindowHandler(window_, [this](toolkit::Session& ss, toolkit::Event& e) { handle(ss, e); },
                     toolkit::Coverage::Descendants);
  refreshStatus();
}

ProgramUnitEditor::~ProgramUnitEditor() {
  std::erase(ui_.programUnitEditors, this);
  watchNamespace(nullptr);
  if (copy_) {
    common::ErrorFrame quiet(ui_.env().errors());
    qz::qzppu* c = copy_;
    forgetCopy();
    qz::qzppucancel(ui_.env(), *c);
  }
  if (window_) {
    if (ui_.currentSourceView == editor_) ui_.currentSourceView = {};
    ui_.session().removeHandlers(window_);
    ui_.forget(window_);
    ui_.session().destroy(window_);
  }
}

qz::qzppu* ProgramUnitEditor::original() const { return copy_ ? qz::qzppuzero(copy_) : nullptr; }

void ProgramUnitEditor::forgetCopy() {
  if (copy_) copy_->observers.remove(this);
  copy_ = nullptr;
  messages_.clear();
  compiled_ = 0;
}

void ProgramUnitEditor::open(qz::qzppu& unit) {
  if (!window_) return;
  if (!copy_ || original() != qz::qzppuzero(&unit)) {
    if (copy_) {
      if (askUnapplied() != 0) return;
      storeHistory();
      qz::qzppu* c = copy_;
      forgetCopy();
      qz::qzppucancel(ui_.env(), *c);
    }
    qz::qzppu* c = qz::qzppuopen(ui_.env(), unit);
    if (!c) return;
    copy_ = qz::qzppulast(c);
    copy_->observers.add(kCopyEvents, &ProgramUnitEditor::onUnit, this);
    compiled_ = compileState();
    watchNamespace(qz::qzppuzero(copy_)->ns);
    showText();
    fillMessages();
    std::string name;
    {
      common::ErrorFrame quiet(ui_.env().errors());
      name = qz::qzppugname(ui_.env(), ui_.cx(), *copy_).value_or("");
    }
    // The window-kind word and the unit's name through the title template.
    std::string kind;
    qz::qzpstfind(ui_.env(), ui_.cx(), 0, common::msgcode("qzupw", 1), kind, 79);
    ui_.setWindowTitle(window_, nullptr, kind, name);
    fillPoplist();
    restoreHistory();
  }
  show();
}

void ProgramUnitEditor::storeHistory() {
  qz::qzppu* unit = original();
  QWidget* w = ui_.session().widget(window_);
  if (!unit || !w) return;
  qz::qzpuiattrs a;
  a.mask = kHistoryFields;
  a.first = {static_cast<std::uint32_t>(w->x()), static_cast<std::uint32_t>(w->y())};
  a.second = {static_cast<std::uint32_t>(w->width()), static_cast<std::uint32_t>(w->height())};
  ed::Attributes c;
  c.mask = ed::Caret;
  if (ed::get(ui_.session(), editor_, c) == toolkit::Status::Ok)
    a.third = {static_cast<std::uint32_t>(std::max(1, c.caret.line)), static_cast<std::uint32_t>(std::max(0, c.caret.column))};
  else a.mask &= ~kHistoryCaret;
  // With the message list closed the splitter says nothing worth keeping.
  if (!messages_.empty()) a.split = static_cast<std::uint32_t>(100 - messageShare());
  else a.mask &= ~kHistorySplit;
  // The unit keeps the record for the session (and a library that saves the
  // unit keeps it with it); only the fields a record already keeps are
  // written, a new record keeps all of them.
  common::ErrorFrame quiet(ui_.env().errors());
  if (!unit->view) {
    unit->view = qz::qzpuicreate(ui_.env(), a);
  } else {
    a.mask &= unit->view->fieldMask;
    if (a.mask) qz::qzpuiset(ui_.env(), *unit->view, a);
  }
}

void ProgramUnitEditor::restoreHistory() {
  qz::qzppu* unit = original();
  QWidget* w = ui_.session().widget(window_);
  if (!unit || !unit->view || !w) return;
  qz::qzpuiattrs a;
  a.mask = 0xff;
  common::ErrorFrame quiet(ui_.env().errors());
  if (qz::qzpuiget(ui_.env(), *unit->view, a)) return;
  const std::uint32_t kept = unit->view->fieldMask;
  constexpr std::uint32_t kUnset = 0x80000000u;
  auto set = [&](std::uint32_t v) { return v != kUnset; };
  if ((kept & kHistoryPosition) && set(a.first[0]) && set(a.first[1]))
    w->move(static_cast<int>(a.first[0]), static_cast<int>(a.first[1]));
  if ((kept & kHistorySize) && set(a.second[0]) && set(a.second[1]) && a.second[0] > 0 && a.second[1] > 0)
    w->resize(static_cast<int>(std::min<std::uint32_t>(a.second[0], 10000)),
              static_cast<int>(std::min<std::uint32_t>(a.second[1], 10000)));
  if (kept & kHistoryCaret) {
    ed::Attributes c;
    c.mask = ed::Caret;
    c.caret.line = set(a.third[0]) ? std::max(1, static_cast<int>(a.third[0])) : 1;
    c.caret.column = set(a.third[1]) ? std::max(0, static_cast<int>(a.third[1])) : 0;
    ed::set(ui_.session(), editor_, c);
  }
  if ((kept & kHistorySplit) && a.split <= 100 && !messages_.empty())
    if (auto* split = qobject_cast<QSplitter*>(ui_.session().widget(splitter_))) {
      const int total = std::max(100, split->orientation() == Qt::Vertical ? split->height() : split->width());
      const int p = static_cast<int>(a.split);
      split->setSizes({total * p / 100, total * (100 - p) / 100});
    }
}

int ProgramUnitEditor::compileState() const {
  if (!copy_) return 0;
  if (qz::qzppucompiledunit(*copy_)) return 1;
  // Text never compiled has no messages; a failed compile leaves them.
  return hasListedMessages(*copy_) ? 2 : 0;
}

bool ProgramUnitEditor::editable() const {
  return copy_ && !copy_->is(qz::kQzppuReadOnly) && !copy_->openCopy;
}

void ProgramUnitEditor::updateEditable() {
  ed::Attributes a;
  a.mask = ed::Editable;
  a.editable = editable();
  ui_.pushStatus(ed::set(ui_.session(), editor_, a));
  toolkit::setCommandEnabled(ui_.session(), window_, static_cast<std::uint16_t>(toolkit::Command::Import), a.editable);
}

void ProgramUnitEditor::watchNamespace(qz::qzpns* ns) {
  ns_ = ns;
  const bool want = ns && poplist_;
  if (want == watchingSession_ || !ui_.cx().observers) return;
  if (want) ui_.cx().observers->add(kSessionEvents, &ProgramUnitEditor::onSession, this);
  else ui_.cx().observers->remove(this);
  watchingSession_ = want;
}

void ProgramUnitEditor::fillPoplist() {
  poplistPending_ = false;
  if (!poplist_) return;
  units_.clear();
  if (ns_)
    for (std::size_t i = 0; i < ns_->units.count(); ++i)
      if (qz::qzppu* u = ns_->units.at(i); u && qz::qzppulisted(*u)) units_.push_back(u);
  common::Env& env = ui_.env();
  std::vector<std::pair<std::string, qz::qzppu*>> labelled;
  {
    common::ErrorFrame quiet(env.errors());
    for (qz::qzppu* u : units_) labelled.emplace_back(qz::qzppulabel(env, ui_.cx(), *u), u);
  }
  std::stable_sort(labelled.begin(), labelled.end(), [](const auto& a, const auto& b) {
    return QString::localeAwareCompare(QString::fromStdString(a.first), QString::fromStdString(b.first)) < 0;
  });
  std::vector<std::string> labels;
  units_.clear();
  for (auto& [label, u] : labelled) {
    labels.push_back(label);
    units_.push_back(u);
  }
  const bool wasLoading = loading_;
  loading_ = true;
  ui_.pushStatus(toolkit::controls::setItems(ui_.session(), poplist_, labels));
  const auto at = std::find(units_.begin(), units_.end(), original());
  if (at != units_.end()) {
    const int row[] = {static_cast<int>(at - units_.begin())};
    toolkit::controls::setSelected(ui_.session(), poplist_, row);
  }
  loading_ = wasLoading;
  ui_.session().setSensitive(poplist_, !units_.empty());
}

void ProgramUnitEditor::requestPoplist() {
  if (poplistPending_ || !poplist_) return;
  poplistPending_ = true;
  // Many unit events give one refill, once the unit list is settled (a
  // unit being destroyed is still in it while it says so).
  std::weak_ptr<int> alive = alive_;
  QTimer::singleShot(0, QApplication::instance(), [this, alive] {
    if (alive.lock() && poplistPending_) fillPoplist();
  });
}

common::MsgCode ProgramUnitEditor::onSession(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto* self = static_cast<ProgramUnitEditor*>(data);
  auto* unit = static_cast<qz::qzppu*>(sender);
  if (!unit || unit->parent) return 0;
  // A unit going away leaves the poplist at once: nothing chosen meanwhile
  // can reach it.
  if (bits & qz::kQzpcxEvDestroy) std::erase(self->units_, unit);
  if (unit->ns == self->ns_ || (bits & qz::kQzpcxEvDestroy)) self->requestPoplist();
  return 0;
}

bool ProgramUnitEditor::switchTo(qz::qzppu& unit) {
  if (copy_ && original() == &unit) return true;
  for (ProgramUnitEditor* other : ui_.programUnitEditors)
    if (other != this && other->copy_ && other->original() == &unit) {
      std::string name;
      {
        common::ErrorFrame quiet(ui_.env().errors());
        name = qz::qzppugname(ui_.env(), ui_.cx(), unit).value_or("");
      }
      ui_.env().errors().push(kUpwShownElsewhere, {name});
      other->show();
      fillPoplist();  // the selection back on this editor's unit
      return false;
    }
  open(unit);
  const bool moved = copy_ && original() == &unit;
  if (!moved) fillPoplist();
  return moved;
}

void ProgramUnitEditor::newUnit() {
  if (copy_ && askUnapplied() != 0) return;
  dialogs::UnitPlace place{"qzunp", false, ns_ ? ns_ : ui_.cx().currentNamespace};
  dialogs::NewUnitDialog* d = dialogs::NewUnitDialog::instantiate(ui_, place);
  if (!d) return;
  const dialogs::CreatedUnit made = d->run();
  if (!made.unit) return;
  // The edits were settled above: leaving the old unit asks nothing more.
  if (copy_) {
    storeHistory();
    qz::qzppu* c = copy_;
    forgetCopy();
    qz::qzppucancel(ui_.env(), *c);
  }
  open(*made.unit);
}

void ProgramUnitEditor::deleteUnit() {
  qz::qzppu* unit = original();
  if (!unit) return;
  std::string name;
  {
    common::ErrorFrame quiet(ui_.env().errors());
    name = qz::qzppugname(ui_.env(), ui_.cx(), *unit).value_or("");
  }
  const std::string_view args[] = {name};
  if (ui_.confirm(kUpwDeleteQuestion, args) != 1) return;
  // The unit's destruction cancels the copy; the editor moves on to the
  // next unit (or closes when there is none).
  qz::qzppudestroy(ui_.env(), unit);
}

void ProgramUnitEditor::show() {
  if (!window_) return;
  toolkit::Session& s = ui_.session();
  refreshStatus();
  open_ = true;
  ui_.toFront(window_);
  ui_.pushStatus(s.show(window_));
  ui_.pushStatus(s.raise(window_));
  updateSplit();
  if (QWidget* w = s.widget(editor_)) w->setFocus();
}

void ProgramUnitEditor::showText() {
  ed::Attributes a;
  a.mask = ed::Text | ed::Modified | ed::Editable | ed::LanguageWord;
  a.text = copy_ && copy_->source ? *copy_->source : std::string();
  a.editable = editable();
  a.language = ed::Language::Halvec;
  loading_ = true;
  ui_.pushStatus(ed::set(ui_.session(), editor_, a));
  loading_ = false;
  modified_ = false;
  dirty_ = false;
  if (breaks_) breaks_->mark();
}

bool ProgramUnitEditor::pushText() {
  if (!copy_ || !dirty_) return copy_ != nullptr;
  ed::Attributes a;
  a.mask = ed::Text;
  if (ui_.pushStatus(ed::get(ui_.session(), editor_, a))) return false;
  qz::qzppuattrs u;
  u.words(qz::pa::kSource | qz::pa::kSourceLength);
  u.source.text = a.text.c_str();
  u.source.length = a.text.size();
  // A text the unit refuses (no unit name in it, say) stays in the editor.
  pushing_ = true;
  const bool ok = qz::qzppusset(ui_.env(), ui_.cx(), *copy_, u, 1) == 0;
  pushing_ = false;
  if (ok) dirty_ = false;
  return ok;
}

int ProgramUnitEditor::compile() {
  if (!copy_) {
    ui_.env().errors().push(kUpwNoUnit);
    return qz::kQzppuCompileFailed;
  }
  if (!pushText()) return qz::kQzppuCompileFailed;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  int rc = qz::qzppucompile(ui_.env(), *copy_);
  QApplication::restoreOverrideCursor();
  compiled_ = rc == qz::kQzppuCompileOk ? 1 : rc == qz::kQzppuCompileErrors ? 2 : 0;
  fillMessages();
  if (rc == qz::kQzppuCompileOk && applyAfterCompile) {
    const int applied = apply();
    if (applied != 0) rc = applied;
  }
  refreshStatus();
  return rc;
}

int ProgramUnitEditor::apply() {
  if (!copy_) return qz::kQzppuFailed;
  if (!pushText()) return qz::kQzppuFailed;
  // Breakpoints and triggers placed in the unit's lines go with changed
  // text (they stand on lines that may now say something else) and stay
  // with the same text; those of other units stay. The user learns which
  // went.
  std::string name;
  {
    common::ErrorFrame quiet(ui_.env().errors());
    name = qz::qzppugname(ui_.env(), ui_.cx(), *copy_).value_or("");
  }
  const int rc = applyKeepingActions(ui_, *copy_, name);
  if (rc == 0) {
    modified_ = false;
    ed::Attributes a;
    a.mask = ed::Modified;
    ed::set(ui_.session(), editor_, a);
  }
  refreshStatus();
  return rc;
}

void ProgramUnitEditor::revert() {
  if (!copy_) return;
  if (qz::qzppurevert(ui_.env(), *copy_)) return;
  showText();
  compiled_ = compileState();
  fillMessages();
  refreshStatus();
}

int ProgramUnitEditor::askUnapplied() {
  if (!modified_) return 0;
  if (applyWithoutAsking) return apply();
  const int answer = ui_.askUnsaved("qzupw_unsaved");
  if (answer == 1) return apply();
  if (answer == 2) {
    revert();
    return 0;
  }
  return qz::kQzppuCancelled;
}

int ProgramUnitEditor::askBeforeQuit() {
  if (!open_ || !copy_ || !modified_) return 0;
  if (applyWithoutAsking) return apply();
  std::string name;
  {
    common::ErrorFrame quiet(ui_.env().errors());
    name = qz::qzppugname(ui_.env(), ui_.cx(), *copy_).value_or("");
  }
  const std::string_view args[] = {name};
  const int answer = ui_.confirm3(kUpwQuitQuestion, args);
  if (answer == 1) return apply();
  return answer == 0 ? 0 : qz::kQzppuCancelled;
}

int ProgramUnitEditor::close() {
  if (!window_) return 0;
  if (copy_) {
    if (const int rc = askUnapplied(); rc != 0) return rc;
    storeHistory();
    qz::qzppu* c = copy_;
    forgetCopy();
    if (qz::qzppucancel(ui_.env(), *c)) return qz::kQzppuFailed;
  }
  showText();
  fillMessages();
  refreshStatus();
  watchNamespace(nullptr);
  units_.clear();
  open_ = false;
  // Go to Line, Find and the navigator's pastes no longer act here.
  if (ui_.currentSourceView == editor_) ui_.currentSourceView = {};
  if (ui_.pushStatus(ui_.session().hide(window_))) return qz::kQzppuFailed;
  // Last: with a small cache the registry may let this window go.
  ui_.closed(window_);
  return 0;
}

void ProgramUnitEditor::fillMessages() {
  messages_.clear();
  auto* l = qobject_cast<QListWidget*>(ui_.session().widget(list_));
  if (!l) return;
  l->clear();
  // The compiler's closing count (number 0, no place) is what the status
  // line says already; the list holds the messages with a place.
  if (copy_)
    for (const auto& m : copy_->messages)
      if (listedMessage(*m)) messages_.push_back(m.get());
  common::Env& env = ui_.env();
  std::string format;
  {
    common::ErrorFrame quiet(env.errors());
    if (qz::qzpstfind(env, ui_.cx(), 0, common::msgcode("qzump", 1), format, 127)) format = "%d: line %d, column %d";
  }
  loading_ = true;
  for (const qz::qzpmg* m : messages_) {
    std::string header;
    const std::int32_t ints[] = {static_cast<std::int32_t>(m->number), static_cast<std::int32_t>(m->line),
                                 static_cast<std::int32_t>(m->column)};
    common::ErrorFrame quiet(env.errors());
    if (qz::qzxstprintf(env, header, 128, format, {}, ints)) header = format;
    l->addItem(q(header + "\n  " + m->text.value_or("")));
  }
  loading_ = false;
  updateSplit();
  if (!messages_.empty()) selectMessage(0);
}

void ProgramUnitEditor::updateSplit() {
  // No messages: the list is closed; messages: 60/40.
  auto* split = qobject_cast<QSplitter*>(ui_.session().widget(splitter_));
  QWidget* list = ui_.session().widget(list_);
  if (!split || !list) return;
  list->setVisible(!messages_.empty());
  if (messages_.empty()) return;
  const int total = std::max(100, split->orientation() == Qt::Vertical ? split->height() : split->width());
  split->setSizes({total * 60 / 100, total * 40 / 100});
}

int ProgramUnitEditor::selectedMessage() const {
  auto* l = qobject_cast<QListWidget*>(ui_.session().widget(list_));
  return l ? l->currentRow() : -1;
}

void ProgramUnitEditor::selectMessage(int index) {
  if (index < 0 || index >= messageCount()) return;
  auto* l = qobject_cast<QListWidget*>(ui_.session().widget(list_));
  if (l && l->currentRow() != index) {
    loading_ = true;
    l->setCurrentRow(index);
    loading_ = false;
  }
  const qz::qzpmg* m = messages_[static_cast<std::size_t>(index)];
  showPlace(m->line, m->column);
}

void ProgramUnitEditor::showPlace(std::uint32_t line, std::uint32_t column) {
  showMessagePlace(ui_.session(), editor_, static_cast<int>(line), static_cast<int>(column));
}

int ProgramUnitEditor::messageShare() const { return messagePaneShare(ui_.session(), splitter_, list_); }

void ProgramUnitEditor::setLabel(toolkit::Control label, const std::string& key) {
  QWidget* w = ui_.session().widget(label);
  if (!w) return;
  w->setProperty("text", q(key.empty() ? std::string() : ui_.layoutText(key)));
}

std::string ProgramUnitEditor::modifiedStatus() const {
  QWidget* w = ui_.session().widget(modifiedLine_);
  return w ? w->property("text").toString().toStdString() : std::string();
}

std::string ProgramUnitEditor::compileStatus() const {
  QWidget* w = ui_.session().widget(compileLine_);
  return w ? w->property("text").toString().toStdString() : std::string();
}

void ProgramUnitEditor::refreshStatus() {
  toolkit::Session& s = ui_.session();
  const bool unit = copy_ != nullptr;
  setLabel(modifiedLine_, unit ? (modified_ ? "qzupw_modified" : "qzupw_notmodified") : "");
  setLabel(compileLine_, !unit ? ""
                         : compiled_ == 1 ? "qzupw_succcompiled"
                         : compiled_ == 2 ? "qzupw_errorcompiled"
                                          : "qzupw_notcompiled");
  s.setSensitive(applyButton_, unit && modified_);
  s.setSensitive(revertButton_, unit && modified_);
  s.setSensitive(compileButton_, unit && editable());
  s.setSensitive(deleteButton_, unit);
  s.setMenuItem(window_, static_cast<toolkit::Command>(EditorCommand::Apply), unit && modified_, false);
  s.setMenuItem(window_, static_cast<toolkit::Command>(EditorCommand::Revert), unit && modified_, false);
  s.setMenuItem(window_, static_cast<toolkit::Command>(EditorCommand::Compile), unit && editable(), false);
  s.setMenuItem(window_, static_cast<toolkit::Command>(EditorCommand::DeleteUnit), unit, false);
}

void ProgramUnitEditor::command(std::uint16_t id, toolkit::Control from, std::int32_t argument) {
  switch (static_cast<EditorCommand>(id)) {
    case EditorCommand::Compile:
      compile();
      return;
    case EditorCommand::Apply:
      apply();
      return;
    case EditorCommand::Revert:
      revert();
      return;
    case EditorCommand::NextMessage:
      selectMessage(selectedMessage() + 1);
      return;
    case EditorCommand::PreviousMessage:
      selectMessage(selectedMessage() - 1);
      return;
    case EditorCommand::NewUnit:
      newUnit();
      return;
    case EditorCommand::DeleteUnit:
      deleteUnit();
      return;
    case EditorCommand::CloseEditor:
      close();
      return;
  }
  if (editorCommand(ui_, editor_, id)) return;
  switch (static_cast<toolkit::Command>(id)) {
    case toolkit::Command::Help:
      ui_.help("qzupw");
      return;
    case toolkit::Command::Indent:
      ed::indent(ui_.session(), editor_);
      return;
    case toolkit::Command::Unindent:
      ed::unindent(ui_.session(), editor_);
      return;
    case toolkit::Command::ToggleBreakpoint: {
      ed::Attributes a;
      a.mask = ed::Caret;
      if (ed::get(ui_.session(), editor_, a) == toolkit::Status::Ok) toggleBreak(a.caret.line);
      return;
    }
    case toolkit::Command::RunToCursor:
      // Without a debugger-UI session there is nothing to run.
      if (DebuggerUi* d = debuggerUiOf(ui_)) {
        ed::Attributes a;
        a.mask = ed::Caret;
        if (ed::get(ui_.session(), editor_, a) == toolkit::Status::Ok) d->runTo(*this, a.caret.line);
      }
      return;
    default:
      // Every other command is the dispatcher's.
      dialogs::dispatch(ui_, id, from, argument);
      return;
  }
}

void ProgramUnitEditor::toggleBreak(int line) {
  if (!copy_ || line < 1) return;
  // The breakpoint goes on the unit's applied text, whose lines edits shift.
  if (modified_) {
    ui_.env().errors().push(kEbkUnapplied);
    return;
  }
  if (DebuggerUi* d = debuggerUiOf(ui_); d && d->marks(editor_)) {
    d->toggleBreak(*this, line);
    return;
  }
  breaks_->toggle(line, *original());
}

void ProgramUnitEditor::popup(int x, int y) {
  std::vector<std::uint16_t> disabled;
  if (!editable()) {
    for (auto id : {ClipboardCommand::Cut, ClipboardCommand::Paste}) disabled.push_back(static_cast<std::uint16_t>(id));
    disabled.push_back(static_cast<std::uint16_t>(toolkit::Command::Undo));
    disabled.push_back(static_cast<std::uint16_t>(toolkit::Command::Redo));
  }
  // Breakpoints belong to a unit; running to a line needs the debugger.
  if (!copy_) disabled.push_back(static_cast<std::uint16_t>(toolkit::Command::ToggleBreakpoint));
  const DebuggerUi* d = debuggerUiOf(ui_);
  if (!copy_ || !d || !d->marks(editor_))
    disabled.push_back(static_cast<std::uint16_t>(toolkit::Command::RunToCursor));
  std::uint16_t chosen = 0;
  prefs::LoadError error;
  const toolkit::Status st =
      ui_.session().showPopup(ui_.layouts(), "qzumn_editor", editor_, x, y, disabled, chosen, error);
  if (st == toolkit::Status::Ok && chosen) command(chosen, editor_);
  else if (st != toolkit::Status::Cancelled) ui_.pushStatus(st);
}

void ProgramUnitEditor::key(toolkit::Event& e) {
  const auto action = static_cast<KeyAction>(ui_.keyMatch(e));
  switch (action) {
    case KeyAction::Accept:
      // The edits go to the unit, then the window goes.
      if (!copy_ || apply() == 0) close();
      return;
    case KeyAction::Cancel:
      // A key never drops edits unasked: Cancel closes as the Close button does.
      close();
      return;
    case KeyAction::Compile:
      if (copy_) compile();
      return;
    case KeyAction::Apply:
      if (copy_) apply();
      return;
    case KeyAction::Revert:
      if (copy_) revert();
      return;
    case KeyAction::PreviousMessage:
    case KeyAction::NextMessage: {
      // Nothing further that way: the bell.
      const int to = selectedMessage() + (action == KeyAction::NextMessage ? 1 : -1);
      if (to < 0 || to >= messageCount()) QApplication::beep();
      else selectMessage(to);
      return;
    }
    default:
      return;
  }
}

void ProgramUnitEditor::handle(toolkit::Session&, toolkit::Event& e) {
  switch (e.code) {
    case EventCode::Key:
      key(e);
      break;
    case EventCode::MenuCommand:
      command(static_cast<std::uint16_t>(e.word2), e.view, e.word3);
      break;
    case EventCode::Button:
      if (e.view == compileButton_) compile();
      else if (e.view == applyButton_) apply();
      else if (e.view == revertButton_) revert();
      else if (e.view == closeButton_) close();
      else if (e.view == newButton_) newUnit();
      else if (e.view == deleteButton_) deleteUnit();
      else if (e.view == helpButton_) ui_.help("qzupw");
      break;
    case EventCode::PoplistSelection:
      if (e.view == poplist_ && !loading_) {
        std::vector<int> rows;
        toolkit::controls::selected(ui_.session(), poplist_, rows);
        if (!rows.empty() && rows.front() >= 0 && static_cast<std::size_t>(rows.front()) < units_.size())
          switchTo(*units_[static_cast<std::size_t>(rows.front())]);
      }
      break;
    case EventCode::EditorChanged:
      if (e.view == editor_ && !loading_ && copy_) dirty_ = true;
      if (e.view == editor_ && !loading_ && copy_ && !modified_) {
        modified_ = true;
        if (compiled_ == 1) compiled_ = 0;
        refreshStatus();
      }
      break;
    case EventCode::ListSelection:
      if (e.view == list_ && !loading_) selectMessage(selectedMessage());
      break;
    case EventCode::MousePressed:
      // A press in the icon margin toggles the line's breakpoint.
      if (e.view == editor_ && copy_)
        if (const int line = iconMarginLine(ui_.session(), editor_, e.word2, e.word3)) toggleBreak(line);
      break;
    case EventCode::CloseBox:
    case EventCode::CloseRequest:
      // Cancel in the question keeps the window and its edits.
      if (close() == qz::kQzppuCancelled) e.done = 1;
      break;
    case EventCode::Activated:
      // Find and replace and go-to-line act on the editor active last.
      ui_.currentSourceView = editor_;
      updateEditable();
      // The remote debugger may have owned the margin meanwhile.
      if (breaks_) breaks_->mark();
      if (poplistPending_) fillPoplist();
      break;
    case EventCode::WindowDestroyed:
    case EventCode::Destroyed:
      if (ui_.currentSourceView == editor_) ui_.currentSourceView = {};
      window_ = {};
      return;
    default:
      break;
  }
  ui_.showErrors();
}

void ProgramUnitEditor::unitGone() {
  copy_ = nullptr;
  messages_.clear();
  modified_ = false;
  compiled_ = 0;
  // The window's panes follow at once: nothing borrowed from the unit stays.
  if (auto* l = qobject_cast<QListWidget*>(ui_.session().widget(list_))) l->clear();
  showText();
  refreshStatus();
  if (!open_) {
    watchNamespace(nullptr);
    units_.clear();
    return;
  }
  // Destroyed elsewhere (deleted, its library closed): once the unit list
  // has settled, the editor moves on to a unit no editor shows, and closes
  // only when there is none.
  std::weak_ptr<int> alive = alive_;
  qz::qzpns* ns = ns_;
  QTimer::singleShot(0, QApplication::instance(), [this, alive, ns] {
    if (alive.lock()) showNextUnit(ns);
  });
}

void ProgramUnitEditor::showNextUnit(qz::qzpns* ns) {
  if (!open_ || copy_ || !window_) return;
  // The namespace may have gone with the unit.
  const auto* all = ui_.cx().namespaces.get();
  const bool lives = ns && ((ui_.cx().rootNamespace == ns) ||
                            (all && std::find(all->begin(), all->end(), ns) != all->end()));
  if (lives) {
    ns_ = ns;
    fillPoplist();
    const std::vector<qz::qzppu*> candidates = units_;
    for (qz::qzppu* u : candidates) {
      const bool shown = std::any_of(ui_.programUnitEditors.begin(), ui_.programUnitEditors.end(),
                                     [&](ProgramUnitEditor* e) { return e != this && e->original() == u; });
      if (shown) continue;
      open(*u);
      if (copy_) return;
    }
  }
  watchNamespace(nullptr);
  units_.clear();
  open_ = false;
  if (ui_.currentSourceView == editor_) ui_.currentSourceView = {};
  ui_.pushStatus(ui_.session().hide(window_));
  ui_.closed(window_);
}

common::MsgCode ProgramUnitEditor::onUnit(common::Env&, void* data, std::uint32_t bits, void*, void*) {
  auto* self = static_cast<ProgramUnitEditor*>(data);
  if (bits & qz::kQzppuEvRead) {
    // Whoever reads the unit's source gets what the editor holds.
    if (!self->pushing_ && !self->loading_) self->pushText();
  }
  if (bits & qz::kQzppuEvOpened) self->updateEditable();
  if (bits & qz::kQzppuEvDestroy) {
    self->unitGone();
    return 0;
  }
  // Text typed since the last store was never compiled, whatever the copy says.
  if ((bits & (qz::kQzppuEvResults | qz::kQzppuEvSource)) && !self->pushing_ && !self->dirty_ && self->copy_) {
    self->compiled_ = self->compileState();
    self->refreshStatus();
  }
  return 0;
}

}  // namespace ui
