// The interpreter window.
#include "ui/qzuiw.h"

#include <QKeySequence>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSplitter>

#include <algorithm>
#include <QTimer>

#include "common/env.h"
#include "common/observers.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "exec/qzpxc.h"
#include "interp/qziin.h"
#include "navigator/qzonav.h"
#include "toolkit/codes.h"
#include "toolkit/editor.h"
#include "dialogs/qzumn.h"
#include "dialogs/qzuow.h"
#include "toolkit/menus.h"
#include "ui/qzucxopen.h"
#include "ui/qzucx.h"
#include "ui/qzuip.h"
#include "ui/qzuis.h"
#include "ui/qzukd.h"
#include "ui/qzupw.h"
#include "ui/qzusw.h"
#include "ui/qzudshw.h"
#include "ui/qzuiwsd.h"
#include "ui/qzuiwsrv.h"
#include "ui/qzuiwstop.h"
#include "units/qzppu.h"

namespace ui {
namespace {

using toolkit::Command;
using toolkit::EventCode;

constexpr common::MsgCode kw(int n) { return common::msgcode("qzikw", n); }

// LIST in a windowed session: the active interpreter window shows the unit
// in its source pane with the caret on the line (line 1 for a whole unit);
// without a window the text is printed as at a terminal.
common::MsgCode showInPane(common::Env& env, qz::qziin& in, void* data, qz::qzipt* args, qz::qzppu& unit,
                           std::int32_t line) {
  InterpreterWindow* w = static_cast<UiContext*>(data)->activeInterpreter();
  if (!w || !w->isOpen()) return qz::qziinlistcb(env, in, nullptr, args, unit, line);
  w->showUnit(&unit);
  w->sourcePane().moveCaret(line < 1 ? 1 : line);
  return 0;
}

// CURSOR in a windowed session: the unit of the active window's source
// pane and its caret.
common::MsgCode paneCaret(common::Env&, qz::qziin&, void* data, qz::qzppu*& unit, std::int32_t& line,
                          std::int32_t& column) {
  InterpreterWindow* w = static_cast<UiContext*>(data)->activeInterpreter();
  unit = w ? w->sourcePane().unit() : nullptr;
  int l = 0, c = 0;
  if (unit) w->sourcePane().caret(l, c);
  line = l;
  column = c;
  return 0;
}

std::size_t runCount(qz::qzpcx& cx) { return cx.runList ? cx.runList->count() : 0; }

// The session context's connection events.
constexpr std::uint32_t kConnected = 0x200, kDisconnected = 0x400;

}  // namespace

InterpreterWindow::InterpreterWindow(UiContext& ui) : ui_(ui) {
  window_ = ui_.load("qzuiw");
  if (!window_) return;
  toolkit::Session& s = ui_.session();
  toolkit::Control source = s.findView(window_, "source");
  auto* text = qobject_cast<QPlainTextEdit*>(s.widget(s.findView(window_, "command")));
  if (!source || !text) {
    ui_.env().errors().push(kUcxNoLayout, {"qzuiw", "no source or command pane"});
    s.destroy(window_);
    ui_.forget(window_);
    window_ = {};
    return;
  }
  label_ = s.findView(window_, "qzuiwv6");
  source_ = std::make_unique<SourcePane>(ui_, source);
  command_ = std::make_unique<CommandPane>(ui_, text);
  command_->afterLine = [this](int) { afterLine(); };
  command_->onQuit = [this] {
    // The quit command asked every question already. Windows go once the
    // handler that read the quit has returned.
    UiContext* ui = &ui_;
    QTimer::singleShot(0, command_.get(), [ui] { ui->quit(); });
  };
  s.addWindowHandler(window_, [this](toolkit::Session& ss, toolkit::Event& e) { handle(ss, e); },
                     toolkit::Coverage::Descendants);
  // The session's tree in the navigator pane. Without it the window still
  // works; the error is shown.
  if (toolkit::Control pane = s.findView(window_, "qzuiwv9")) {
    navigator_ = std::make_unique<nav::Navigator>(ui_, pane);
    if (navigator_->ok()) {
      s.setViewShown(pane, true);
      outline::Outline& o = navigator_->outline();
      if (outline::Node first = o.next(navigator_->root(), outline::Relation::FirstChild)) o.showNode(first);
    } else {
      navigator_.reset();
    }
  }
  dialogs::checkCommand(s, window_, toolkit::id(Command::NavigatorPane), navigator_ != nullptr);
  dialogs::checkCommand(s, window_, toolkit::id(Command::SourceSplit), true);
  dialogs::checkCommand(s, window_, toolkit::id(Command::LowerSplit), true);
  afterViewChange();
  serverDebug_ = std::make_unique<ServerDebugging>(ui_);
  // Escape and Ctrl+Break stop a running program; they are on only while
  // one runs, so that Escape keeps its other uses otherwise.
  if (QWidget* w = s.widget(window_)) {
    for (QKeySequence k : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Pause),
                           QKeySequence(Qt::CTRL | Qt::Key_Cancel)}) {
      auto* sc = new QShortcut(k, w);
      sc->setContext(Qt::WindowShortcut);
      sc->setEnabled(false);
      QObject::connect(sc, &QShortcut::activated, w, [this] { command(kStopRun); });
      stopKeys_.push_back(sc);
    }
  }
  startRunPoll(ui_);
  startStoredStopReader(ui_);
  // Stop is enabled only while a server-debug unit name is set.
  if (!serverDebug_->unitName()) dialogs::enableCommand(s, window_, toolkit::id(Command::StopServerDebug), false);
  ui_.addInterpreter(this);
  qz::qziin& in = ui_.interpreter();
  in.currentLine = &showInPane;
  in.currentPane = &paneCaret;
  in.callbackData = &ui_;
  updateCommands();
  updateLabel();
}

InterpreterWindow::~InterpreterWindow() {
  if (ui_.cx().observers) ui_.cx().observers->remove(this);
  serverDebug_.reset();
  ui_.removeInterpreter(this);
  if (ui_.interpreters().empty()) {
    stopRunPoll(ui_);
    stopStoredStopReader(ui_);
    if (qz::qziin* in = qz::qziinof(ui_.cx()); in && in->callbackData == &ui_) {
      in->currentLine = &qz::qziinlistcb;
      in->currentPane = nullptr;
      in->callbackData = nullptr;
    }
  }
  navigator_.reset();
  source_.reset();
  if (window_) {
    ui_.session().removeHandlers(window_);
    ui_.forget(window_);
    ui_.session().destroy(window_);
  }
}

void InterpreterWindow::show() {
  if (!window_) return;
  toolkit::Session& s = ui_.session();
  if (open_) {
    ui_.pushStatus(s.raise(window_));
    return;
  }
  ui_.toFront(window_);
  ui_.interpreterToFront(this);
  serverDebug_->showState();
  qz::qzpcx& cx = ui_.cx();
  if (!cx.observers) cx.observers = std::make_unique<common::ObserverList>();
  cx.observers->add(kConnected | kDisconnected, &sessionEvent, this);
  open_ = true;
  // The first show gives the prompt; shown again, the pane keeps its
  // transcript, its prompt and its history as they were.
  if (command_->text().empty()) command_->clear();
  updateCommands();
  afterViewChange();
  ui_.pushStatus(s.show(window_));
  if (QWidget* w = s.widget(s.findView(window_, "command"))) w->setFocus();
  toolkit::Window sender = window_;
  ui_.windowObservers.notify(ui_.env(), &sender, kUcxEvWindowOpened);
}

void InterpreterWindow::hide() {
  if (!window_ || !open_) return;
  if (ui_.quitting) serverDebug_->stop();
  open_ = false;
  if (ui_.cx().observers) ui_.cx().observers->remove(this);
  source_->show(nullptr);
  updateLabel();
  ui_.pushStatus(ui_.session().hide(window_));
  toolkit::Window sender = window_;
  ui_.windowObservers.notify(ui_.env(), &sender, kUcxEvWindowClosed);
}

void InterpreterWindow::showUnit(qz::qzppu* unit) {
  if (!source_) return;
  source_->show(unit);
  updateLabel();
}

void InterpreterWindow::message(std::string_view text) {
  if (command_) command_->message(text);
}

int InterpreterWindow::typeAtPrompt(std::string_view line) {
  return command_ ? command_->typeLine(line) : qz::kQziinFailed;
}

int InterpreterWindow::sendCommand(std::string_view line) {
  return command_ ? command_->sendLine(line) : qz::kQziinFailed;
}

void InterpreterWindow::runPolled() {
  if (stopArmed_ || !window_) return;
  stopArmed_ = true;
  for (QShortcut* k : stopKeys_) k->setEnabled(true);
  ui_.session().setMenuItem(window_, static_cast<toolkit::Command>(kStopRun), true, false);
}

int InterpreterWindow::run(qz::qzpxc& xc) {
  if (!window_) return 2;
  common::Env& env = ui_.env();
  running_ = &xc;
  show();
  int rc = qz::qzpxcrun(env, xc);
  while (rc == 1 && window_) {
    afterLine();
    // The loop ends when the window hides: afterLine hides it once the
    // run is no longer suspended. The other windows stay usable meanwhile.
    ui_.pushStatus(ui_.session().runLoop(window_));
    if (xc.state == qz::qzpxc::Suspended) rc = qz::qzpxcrun(env, xc);
    else rc = xc.state == qz::qzpxc::Finished ? 0 : 2;
    if (rc == 1) show();
  }
  running_ = nullptr;
  if (window_) {
    afterLine();
    updateCommands();
  }
  return rc == 0 ? 0 : 2;
}

void InterpreterWindow::afterLine() {
  if (!window_) return;
  if (hideAfterStatement_ && command_ && !command_->busy()) {
    hideAfterStatement_ = false;
    hide();
    return;
  }
  if (running_ && running_->state != qz::qzpxc::Suspended && open_) {
    hide();
    return;
  }
  showStopPlace();
}

void InterpreterWindow::showStoredStop() {
  if (!window_) return;
  show();
  showStopPlace();
  ui_.windowObservers.notify(ui_.env(), nullptr, kUcxEvStoredStop);
  if (command_) command_->promptOnNewLine();
}

void InterpreterWindow::showStopPlace() {
  // A run that stopped shows its unit with the current line marked.
  common::Env& env = ui_.env();
  {
    common::ErrorFrame quiet(env.errors());
    qz::qzppu* unit = nullptr;
    std::int32_t line = 0;
    if (qz::qziinframe(env, ui_.interpreter(), -1, unit, line) == 0 && unit && unit != source_->unit())
      showUnit(unit);
  }
  source_->markActions();
  source_->updateCurrentLine();
  updateCommands();
}

void InterpreterWindow::updateCommands() {
  toolkit::Session& s = ui_.session();
  const bool runs = runCount(ui_.cx()) > 0;
  // An attached program stopped at a breakpoint takes Go and the steps too.
  const DebuggerUi* d = debuggerUiOf(ui_);
  const bool attachedStop = d && d->session() && d->session()->state == qz::qzudsstate::Suspended;
  const bool steps = runs || attachedStop;
  // The menu entries and the tool bar's buttons of the same commands.
  struct Item {
    Command id;
    const char* button;
    bool on;
  };
  const Item items[] = {{Command::Go, "go", steps},         {Command::Reset, "reset", runs},
                        {Command::StepInto, "into", steps}, {Command::StepOver, "over", steps},
                        {Command::StepOut, "out", steps},   {Command::Hide, "hide", !runs}};
  dialogs::MainWindow* main = dialogs::MainWindow::of(ui_);
  for (const Item& i : items) {
    s.setMenuItem(window_, i.id, i.on, false);
    if (toolkit::Control b = s.findView(window_, i.button)) s.setSensitive(b, i.on);
    // The main window's Debug menu follows the runs too.
    if (main && i.id != Command::Hide) dialogs::enableCommand(s, main->window(), toolkit::id(i.id), i.on);
  }
  if (main) dialogs::enableCommand(s, main->window(), toolkit::id(Command::StepDialog), runs);
  // Window > Log shows an open log only.
  dialogs::enableCommand(s, {}, toolkit::id(Command::LogWindow), static_cast<bool>(ui_.interpreter().log));
  // The stop entries and keys wait for the next run.
  if (main) main->runEnded();
  stopArmed_ = false;
  for (QShortcut* k : stopKeys_) k->setEnabled(false);
  s.setMenuItem(window_, static_cast<toolkit::Command>(kStopRun), false, false);
}

// Debugger stubs and dependency stubs have no text of their own to edit.
static bool editable(const qz::qzppu* unit) {
  return unit && !unit->is(qz::kQzppuDebugStub | qz::kQzppuDependencyStub);
}

void InterpreterWindow::editShownUnit() {
  qz::qzppu* unit = source_ ? source_->unit() : nullptr;
  if (!editable(unit)) return;
  int line = 1, column = 0;
  source_->caret(line, column);
  // A unit standing in for a stored one is edited where it is kept: in the
  // stored-unit editor, on the database's text.
  toolkit::Control view;
  if (unit->is(qz::kQzppuStoredStub) && unit->remote && !unit->remote->call) {
    StoredUnitEditor* e = openStoredUnitEditor(ui_, unit->remote->owner, unit->remote->name, unit->kind);
    if (!e) return;
    view = e->editorView();
  } else {
    ProgramUnitEditor* e = openProgramUnitEditor(ui_, *unit);
    if (!e) return;
    view = e->editorView();
  }
  if (!view) return;
  // The editor's caret where the source pane's was.
  toolkit::editor::Attributes a;
  a.mask = toolkit::editor::Caret;
  a.caret = {std::max(1, line), column};
  if (toolkit::editor::set(ui_.session(), view, a) == toolkit::Status::BadValue) {
    a.caret = {std::max(1, line), 0};
    toolkit::editor::set(ui_.session(), view, a);
  }
}

void InterpreterWindow::updateLabel() {
  if (window_)
    dialogs::enableCommand(ui_.session(), window_, toolkit::id(Command::EditShownUnit),
                           editable(source_ ? source_->unit() : nullptr));
  if (!label_) return;
  std::string text;
  if (qz::qzppu* unit = source_ ? source_->unit() : nullptr) {
    common::Env& env = ui_.env();
    common::ErrorFrame quiet(env.errors());
    const std::string name = qz::qzppugname(env, ui_.cx(), *unit).value_or("");
    const std::string kind(qz::qzpputname(env, ui_.cx(), unit->kind));
    std::string format;
    const std::string_view args[] = {name, kind};
    if (qz::qzpstfind(env, ui_.cx(), 0, common::msgcode("qzuiw", 4), format, 127) ||
        qz::qzxstprintf(env, text, 128, format, args, {}))
      text = name;
  }
  if (auto* w = ui_.session().widget(label_)) w->setProperty("text", QString::fromStdString(text));
}

void InterpreterWindow::command(std::uint16_t id, toolkit::Control from, std::int32_t argument) {
  // While an attached program is stopped, Go and the steps steer it, from
  // this window as from every other that passes them on here.
  if (id == toolkit::id(Command::Go) || id == toolkit::id(Command::StepInto) ||
      id == toolkit::id(Command::StepOver) || id == toolkit::id(Command::StepOut))
    if (DebuggerUi* d = debuggerUiOf(ui_); d && d->command(id)) return;
  switch (static_cast<Command>(id)) {
    case Command::Go:
      runCommand(ui_, common::msgcode("qzcgo", 1));
      return;
    case Command::Reset:
      runCommand(ui_, common::msgcode("qzcrs", 1));
      return;
    case Command::StepInto:
    case Command::StepOver:
    case Command::StepOut: {
      const int k = id == toolkit::id(Command::StepInto) ? 68 : id == toolkit::id(Command::StepOver) ? 69 : 70;
      const CommandOption opts[] = {{kw(k), {}}};
      runCommand(ui_, common::msgcode("qzcst", 1), opts);
      return;
    }
    case Command::Hide:
      hide();
      return;
    case static_cast<Command>(kStopRun):
      stopRun(ui_);
      return;
    case Command::EditShownUnit:
      editShownUnit();
      return;
    case Command::NavigatorPane:
    case Command::SourceSplit:
    case Command::LowerSplit:
      viewCommand(id);
      return;
    case Command::StartServerDebug:
      serverDebug_->start();
      return;
    case Command::StopServerDebug:
      serverDebug_->stop();
      return;
    case Command::NewPrompt:
      command_->newPrompt();
      return;
    case Command::Clear:
      command_->clear();
      return;
    case Command::Help:
      ui_.help("qzuiw");
      return;
    case Command::ToggleBreakpoint: {
      int line = 0, column = 0;
      source_->caret(line, column);
      source_->toggleBreakpoint(line);
      return;
    }
    default:
      // The tree's commands: the navigator pane's while it is shown, else
      // the main window's.
      if (nav::Navigator::isCommand(id)) {
        if (navigator_ && paneShown()) navigator_->command(id);
        else if (dialogs::MainWindow* m = dialogs::MainWindow::of(ui_); m && m->navigator()) m->navigator()->command(id);
        return;
      }
      // Every other command is the dispatcher's.
      dialogs::dispatch(ui_, id, from, argument);
      return;
  }
}

bool InterpreterWindow::paneShown() const {
  toolkit::Session& s = ui_.session();
  QWidget* pane = s.widget(s.findView(window_, "qzuiwv9"));
  return pane && !pane->isHidden();
}

void InterpreterWindow::toggleView(std::uint16_t id) {
  toolkit::Session& s = ui_.session();
  bool enabled = false, on = false;
  if (toolkit::commandState(s, window_, id, enabled, on) != toolkit::Status::Ok) return;
  dialogs::checkCommand(s, window_, id, !on);
  viewCommand(id);
}

void InterpreterWindow::afterViewChange() {
  toolkit::Session& s = ui_.session();
  const bool pane = paneShown();
  dialogs::checkCommand(s, window_, toolkit::id(Command::NavigatorPane), pane);
  for (const char* b : {"qzuiwv1", "qzuiwv2", "qzuiwv3", "qzuiwv4"})
    if (toolkit::Control c = s.findView(window_, b)) s.setViewShown(c, pane);
  dialogs::MainWindow* main = dialogs::MainWindow::of(ui_);
  if (!main || this != ui_.activeInterpreter()) return;
  for (Command c : {Command::NavigatorPane, Command::SourceSplit, Command::LowerSplit}) {
    bool enabled = false, on = false;
    if (toolkit::commandState(s, window_, toolkit::id(c), enabled, on) == toolkit::Status::Ok)
      dialogs::checkCommand(s, main->window(), toolkit::id(c), on);
  }
}

void InterpreterWindow::viewCommand(std::uint16_t id) {
  toolkit::Session& s = ui_.session();
  bool enabled = false, on = false;
  toolkit::commandState(s, window_, id, enabled, on);
  auto* upper = qobject_cast<QSplitter*>(s.widget(s.findView(window_, "qzuiwv8")));
  auto* lower = qobject_cast<QSplitter*>(s.widget(s.findView(window_, "qzuiwv10")));
  if (!upper || !lower) return;
  // Two shares of a splitter's whole length: half and half, or all to one.
  auto share = [](QSplitter* sp, int first, int second) {
    const int total = std::max(2, sp->orientation() == Qt::Vertical ? sp->height() : sp->width());
    sp->setSizes({total * first / 2, total * second / 2});
  };
  switch (static_cast<Command>(id)) {
    case Command::NavigatorPane:
      if (toolkit::Control pane = s.findView(window_, "qzuiwv9")) s.setViewShown(pane, on && navigator_);
      if (on && navigator_) {
        share(lower, 1, 1);
        navigator_->outline().activate();
      } else {
        // The Navigator menu now works on the main window's tree, which
        // decides what applies to its selection.
        for (const outline::CommandRow& r : outline::commandTable()) dialogs::enableCommand(s, window_, r.id, true);
      }
      break;
    case Command::SourceSplit:
      share(upper, on ? 1 : 0, on ? 1 : 2);
      break;
    case Command::LowerSplit:
      if (paneShown()) share(lower, on ? 1 : 2, on ? 1 : 0);
      else share(upper, on ? 1 : 2, on ? 1 : 0);
      break;
    default:
      break;
  }
  afterViewChange();
}

common::MsgCode InterpreterWindow::sessionEvent(common::Env&, void* data, std::uint32_t bits, void*, void*) {
  auto& self = *static_cast<InterpreterWindow*>(data);
  if (bits & kConnected) self.serverDebug_->connected();
  if (bits & kDisconnected) self.serverDebug_->disconnected();
  return 0;
}

void InterpreterWindow::handle(toolkit::Session&, toolkit::Event& e) {
  switch (e.code) {
    case EventCode::MenuCommand:
      command(static_cast<std::uint16_t>(e.word2), e.view, e.word3);
      break;
    case EventCode::MousePressed:
      if (source_ && e.view == source_->view()) source_->pressed(e.word2, e.word3);
      break;
    case EventCode::CloseBox:
    case EventCode::CloseRequest:
      // An execution the window drives keeps the window; a statement still
      // running keeps it too, but a close request then hides it once the
      // statement is done.
      if (running_) {
        e.done = 1;
      } else if (command_ && command_->busy()) {
        e.done = 1;
        if (e.code == EventCode::CloseRequest) hideAfterStatement_ = true;
      } else if (ui_.quitting || dialogs::otherWindowShown(ui_.session(), window_)) {
        hide();
      } else if (!dialogs::quitFromCloseBox(ui_)) {
        // The last window on screen quits as File ▸ Quit does, never
        // leaving a session running with no window; a refused quit keeps it.
        e.done = 1;
      }
      break;
    case EventCode::WindowDestroyed:
    case EventCode::Destroyed:
      source_.reset();
      open_ = false;
      if (ui_.cx().observers) ui_.cx().observers->remove(this);
      ui_.removeInterpreter(this);
      ui_.forget(window_);
      window_ = {};
      return;
    default:
      break;
  }
  // A statement being processed shows its own errors when it is done.
  if (!command_ || !command_->busy()) ui_.showErrors();
}

}  // namespace ui
