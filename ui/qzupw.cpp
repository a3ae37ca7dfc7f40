// The program-unit editor window.
#include "ui/qzupw.h"

#include <QApplication>
#include <QListWidget>
#include <QSplitter>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "prefs/resource.h"
#include "toolkit/editor.h"
#include "dialogs/qzumn.h"
#include "ui/qzubp.h"
#include "ui/qzucx.h"
#include "ui/qzudshw.h"
#include "units/qzpmg.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"

namespace ui {
namespace {

namespace ed = toolkit::editor;
using toolkit::EventCode;

constexpr std::uint32_t kCopyEvents = qz::kQzppuEvDestroy;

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
  ed::Attributes tabs;
  tabs.mask = ed::TabSize;
  tabs.tabSize = ui_.tabSize();
  ed::set(s, editor_, tabs);
  s.addWindowHandler(window_, [this](toolkit::Session& ss, toolkit::Event& e) { handle(ss, e); },
                     toolkit::Coverage::Descendants);
  refreshStatus();
}

ProgramUnitEditor::~ProgramUnitEditor() {
  std::erase(ui_.programUnitEditors, this);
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
      qz::qzppu* c = copy_;
      forgetCopy();
      qz::qzppucancel(ui_.env(), *c);
    }
    qz::qzppu* c = qz::qzppuopen(ui_.env(), unit);
    if (!c) return;
    copy_ = qz::qzppulast(c);
    copy_->observers.add(kCopyEvents, &ProgramUnitEditor::onUnit, this);
    compiled_ = qz::qzppucompiledunit(*copy_) ? 1 : 0;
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
  }
  show();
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
  a.editable = copy_ != nullptr;
  a.language = ed::Language::Halvec;
  loading_ = true;
  ui_.pushStatus(ed::set(ui_.session(), editor_, a));
  loading_ = false;
  modified_ = false;
}

bool ProgramUnitEditor::pushText() {
  if (!copy_ || !modified_) return copy_ != nullptr;
  ed::Attributes a;
  a.mask = ed::Text;
  if (ui_.pushStatus(ed::get(ui_.session(), editor_, a))) return false;
  qz::qzppuattrs u;
  u.words(qz::pa::kSource | qz::pa::kSourceLength);
  u.source.text = a.text.c_str();
  u.source.length = a.text.size();
  // A text the unit refuses (no unit name in it, say) stays in the editor.
  return qz::qzppusset(ui_.env(), ui_.cx(), *copy_, u, 1) == 0;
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
  const int rc = qz::qzppuapply(ui_.env(), *copy_);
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

int ProgramUnitEditor::close() {
  if (!window_) return 0;
  if (copy_) {
    if (const int rc = askUnapplied(); rc != 0) return rc;
    qz::qzppu* c = copy_;
    forgetCopy();
    if (qz::qzppucancel(ui_.env(), *c)) return qz::kQzppuFailed;
  }
  showText();
  fillMessages();
  refreshStatus();
  open_ = false;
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
  s.setSensitive(compileButton_, unit);
  s.setMenuItem(window_, static_cast<toolkit::Command>(EditorCommand::Apply), unit && modified_, false);
  s.setMenuItem(window_, static_cast<toolkit::Command>(EditorCommand::Revert), unit && modified_, false);
  s.setMenuItem(window_, static_cast<toolkit::Command>(EditorCommand::Compile), unit, false);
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
  }
  switch (static_cast<toolkit::Command>(id)) {
    case toolkit::Command::Undo:
      ed::undo(ui_.session(), editor_);
      return;
    case toolkit::Command::Redo:
      ed::redo(ui_.session(), editor_);
      return;
    case toolkit::Command::Indent:
      ed::indent(ui_.session(), editor_);
      return;
    case toolkit::Command::Unindent:
      ed::unindent(ui_.session(), editor_);
      return;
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

void ProgramUnitEditor::handle(toolkit::Session&, toolkit::Event& e) {
  switch (e.code) {
    case EventCode::MenuCommand:
      command(static_cast<std::uint16_t>(e.word2), e.view, e.word3);
      break;
    case EventCode::Button:
      if (e.view == compileButton_) compile();
      else if (e.view == applyButton_) apply();
      else if (e.view == revertButton_) revert();
      else if (e.view == closeButton_) close();
      break;
    case EventCode::EditorChanged:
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
      // A press in the icon margin toggles the line's breakpoint in the
      // debugger-UI session; without one it does nothing.
      if (e.view == editor_ && copy_)
        if (DebuggerUi* d = debuggerUiOf(ui_))
          if (const int line = iconMarginLine(ui_.session(), editor_, e.word2, e.word3)) d->toggleBreak(*this, line);
      break;
    case EventCode::CloseBox:
    case EventCode::CloseRequest:
      // Cancel in the question keeps the window and its edits.
      if (close() == qz::kQzppuCancelled) e.done = 1;
      break;
    case EventCode::Activated:
      // The go-to-line dialog acts on the editor that was active last.
      ui_.currentSourceView = editor_;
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

common::MsgCode ProgramUnitEditor::onUnit(common::Env&, void* data, std::uint32_t bits, void*, void*) {
  auto* self = static_cast<ProgramUnitEditor*>(data);
  if (bits & qz::kQzppuEvDestroy) {
    self->copy_ = nullptr;
    self->messages_.clear();
    self->modified_ = false;
    // The window's panes follow at once: nothing borrowed from the unit stays.
    if (auto* l = qobject_cast<QListWidget*>(self->ui_.session().widget(self->list_))) l->clear();
    self->refreshStatus();
  }
  return 0;
}

}  // namespace ui
