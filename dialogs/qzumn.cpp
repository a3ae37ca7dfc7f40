// The command table, one row per id, and the passing-on of other commands.
#include "dialogs/qzumn.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/env.h"
#include "dialogs/qzuab.h"
#include "dialogs/qzuad.h"
#include "dialogs/qzubk.h"
#include "dialogs/qzucn.h"
#include "dialogs/qzucv.h"
#include "dialogs/qzugl.h"
#include "dialogs/qzugs.h"
#include "dialogs/qzuld.h"
#include "dialogs/qzulw.h"
#include "dialogs/qzund.h"
#include "dialogs/qzunl.h"
#include "dialogs/qzupr.h"
#include "dialogs/qzusp.h"
#include "dialogs/qzust.h"
#include "dialogs/qzuow.h"
#include "foundation/qzpcx.h"
#include "interp/qzicd.h"
#include "interp/qziin.h"
#include "toolkit/codes.h"
#include "toolkit/editor.h"
#include "toolkit/menus.h"
#include "ui/qzucc.h"
#include "ui/qzucx.h"
#include "ui/qzucxopen.h"
#include "ui/qzuip.h"
#include "ui/qzuiw.h"
#include "ui/qzuiwstop.h"
#include "ui/qzukd.h"
#include "ui/qzusrwin.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppu.h"

namespace dialogs {
namespace {

struct Call {
  ui::UiContext& ui;
  std::uint16_t id;
  toolkit::Control from;
  std::int32_t argument;
};

using Action = common::MsgCode (*)(Call&);

struct Row {
  std::uint16_t first, last;
  Action run;
};

common::MsgCode pending(ui::UiContext& ui) { return ui.env().errors().last(); }

// A window this build does not have yet answers with its command id.
common::MsgCode notYet(Call& c) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%04X", c.id);
  c.ui.env().errors().push(ui::kUcxNotYet, {hex});
  return 0;
}

common::MsgCode nothing(Call&) { return 0; }

common::MsgCode sendTo(Call& c, toolkit::Control target, toolkit::Window window) {
  toolkit::Event e;
  e.code = toolkit::EventCode::MenuCommand;
  e.window = window;
  e.view = target;
  e.word2 = c.id;
  e.word3 = c.argument;
  c.ui.session().send(e);
  return 0;
}

// Any id no row takes: to the focused view, never twice.
common::MsgCode passOn(Call& c) {
  if (c.from) return 0;
  toolkit::Control target = c.ui.session().focusView();
  if (!target) return 0;
  return sendTo(c, target, c.ui.session().windowOf(target));
}

common::MsgCode createLibrary(Call& c) { return createNewLibrary(c.ui, ""); }

common::MsgCode newDialog(Call& c) {
  NewDialog::open(c.ui);
  return pending(c.ui);
}

// Once the statement that was running has given the prompt back, the quit
// the user agreed to goes on without asking again.
void quitWhenIdle(ui::UiContext* ui, int tries) {
  QTimer::singleShot(10, QApplication::instance(), [ui, tries] {
    ui::InterpreterWindow* w = ui->activeInterpreter();
    const bool busy = ui::inRunPoll() || (w && w->commandPane().busy());
    if (busy && tries > 0) return quitWhenIdle(ui, tries - 1);
    if (busy) return;
    const ui::CommandOption o{common::msgcode("qzikw", qz::kw::Noconfirm), {}};
    ui::runCommand(*ui, common::msgcode("qzcqu", 1), std::span(&o, 1));
    ui->showErrors();
  });
}

// The quit command asks its questions (through the session's question
// hook). While a statement runs, the questions are put here, the run is
// stopped, and the quit follows once the prompt is back.
common::MsgCode quit(Call& c) {
  if (ui::inRunPoll()) {
    if (!confirmQuit(c.ui)) return 0;
    ui::stopRun(c.ui);
    quitWhenIdle(&c.ui, 3000);
    return 0;
  }
  const int rc = ui::runCommand(c.ui, common::msgcode("qzcqu", 1));
  return rc == qz::kQziinFailed ? pending(c.ui) : 0;
}

common::MsgCode help(Call& c) {
  std::string topic = "_CONTENTS";
  if (c.from) c.ui.session().name(c.ui.session().windowOf(c.from), topic);
  c.ui.help(topic);
  return pending(c.ui);
}

common::MsgCode mainWindow(Call& c) {
  // The main window can always be brought back, whatever closed it.
  if (MainWindow* m = MainWindow::of(c.ui)) m->show();
  return pending(c.ui);
}

common::MsgCode interpreterWindow(Call& c) {
  // A hidden window is shown again; with every one shown a new one opens.
  for (ui::InterpreterWindow* w : c.ui.interpreters())
    if (w->loaded() && !w->isOpen()) {
      w->show();
      return 0;
    }
  auto w = std::make_unique<ui::InterpreterWindow>(c.ui);
  if (!w->loaded()) return pending(c.ui);
  w->show();
  if (!c.ui.opened) c.ui.opened = std::make_unique<ui::OpenedWindows>();
  c.ui.opened->interpreters.push_back(std::move(w));
  return 0;
}

common::MsgCode connect(Call& c) {
  ConnectDialog::open(c.ui);
  return 0;
}

common::MsgCode disconnect(Call& c) {
  ConnectDialog::disconnect(c.ui);
  return 0;
}

common::MsgCode openLibrary(Call& c) {
  OpenSaveDialog::open(c.ui);
  return 0;
}

common::MsgCode load(Call& c) {
  LoadDialog::open(c.ui);
  return 0;
}

common::MsgCode loadFile(Call& c) {
  LoadFileDialog::open(c.ui);
  return 0;
}

common::MsgCode attach(Call& c) {
  AttachDialog::attach(c.ui);
  return 0;
}

common::MsgCode log(Call& c) {
  LogDialog::open(c.ui);
  return 0;
}

common::MsgCode logWindow(Call& c) {
  LogWindow::open(c.ui);
  return 0;
}

common::MsgCode sourceHookRow(Call& c) { return sourceHook(c.ui, c.id == 0x6064 ? 1 : c.id == 0x6065 ? 0 : 2); }

common::MsgCode globalSearch(Call& c) {
  GlobalSearch::open(c.ui);
  return 0;
}

common::MsgCode step(Call& c) {
  StepDialog::open(c.ui);
  return 0;
}

common::MsgCode newBreakpoint(Call& c) {
  BreakpointDialog::open(c.ui);
  return 0;
}

common::MsgCode newTrigger(Call& c) {
  TriggerDialog::open(c.ui);
  return 0;
}

// Openers of the editors: a failure stays pending for the error print.
common::MsgCode namespaceEditor(Call& c) {
  ui::showNamespaceEditor(c.ui);
  return 0;
}

common::MsgCode storedUnitEditor(Call& c) {
  ui::openStoredUnitEditor(c.ui);
  return 0;
}

common::MsgCode triggerEditor(Call& c) {
  ui::openTriggerEditor(c.ui);
  return 0;
}

common::MsgCode cueCards(Call& c) { return ui::showCueCards(c.ui); }

common::MsgCode documentViewer(Call& c) { return openDocumentation(c.ui); }

common::MsgCode print(Call& c) {
  return choosePrintSettings(c.ui, c.id == 0x800C ? toolkit::PrintDialogKind::Print : toolkit::PrintDialogKind::PageSetup);
}

// An editor's print command: the editor it came from, else the source
// editor active last.
common::MsgCode printSource(Call& c) {
  toolkit::Control editor = c.from && toolkit::editor::isEditor(c.ui.session(), c.from) ? c.from : c.ui.currentSourceView;
  if (!editor || !c.ui.session().widget(editor)) return 0;
  return printEditor(c.ui, editor);
}

common::MsgCode findReplace(Call& c) {
  ui::FindReplaceWindow::open(c.ui);
  return 0;
}

common::MsgCode syntaxPalette(Call& c) {
  SyntaxPalette::open(c.ui);
  return 0;
}

common::MsgCode goToLine(Call& c) {
  GoToLineDialog::open(c.ui);
  return 0;
}

// The interpreter window that takes input when it has the focus, else the
// navigator window, else the focused view.
common::MsgCode navigatorRoute(Call& c) {
  if (c.from) return 0;
  toolkit::Session& s = c.ui.session();
  toolkit::Control focus = s.focusView();
  ui::InterpreterWindow* active = c.ui.activeInterpreter();
  if (focus && active && s.windowOf(focus) == active->window()) return sendTo(c, focus, active->window());
  for (toolkit::Window w : c.ui.registry()) {
    std::string name;
    if (s.name(w, name) == toolkit::Status::Ok && name == "qzuow") return sendTo(c, {}, w);
  }
  return focus ? sendTo(c, focus, s.windowOf(focus)) : 0;
}

// Server-context debugging belongs to the interpreter window that takes
// input; from any other window's menu it goes there.
common::MsgCode serverDebug(Call& c) {
  if (ui::InterpreterWindow* w = c.ui.activeInterpreter()) w->command(c.id);
  return pending(c.ui);
}

// Go, Reset and the steps from a window other than the interpreter's: the
// interpreter window that takes input runs them.
common::MsgCode runControl(Call& c) {
  if (ui::InterpreterWindow* w = c.ui.activeInterpreter()) w->command(c.id);
  return pending(c.ui);
}

// The View menu's panes from another window: the interpreter window that
// takes input shows or hides them.
common::MsgCode interpreterView(Call& c) {
  if (ui::InterpreterWindow* w = c.ui.activeInterpreter()) w->toggleView(c.id);
  return pending(c.ui);
}

// Sorted by first id.
constexpr Row kTable[] = {
    {0x6001, 0x6001, newDialog},
    {0x6002, 0x6002, createLibrary},  //
    {0x6003, 0x6003, openLibrary},
    {0x6014, 0x6014, load},
    {0x6015, 0x6015, loadFile},
    {0x6016, 0x6016, attach},
    {0x6019, 0x6019, log},
    {kQuitCommand, kQuitCommand, quit},
    {0x6021, 0x6022, serverDebug},
    {0x6031, 0x6032, runControl},  // the debugger UI's session takes Go first when it has one
    {0x6033, 0x6033, step},
    {0x6035, 0x6035, newBreakpoint},
    {0x6036, 0x6036, newTrigger},
    {0x6038, 0x6038, namespaceEditor},
    {0x6040, 0x6040, help},
    {0x6041, 0x6041, logWindow},
    {0x6043, 0x6043, storedUnitEditor},
    {0x6044, 0x6044, triggerEditor},
    {0x6045, 0x6045, cueCards},
    {0x6046, 0x6046, documentViewer},
    {0x6047, 0x6047, nothing},
    {0x6052, 0x6052, findReplace},
    {0x6053, 0x6053, globalSearch},
    {0x6054, 0x6054, interpreterWindow},
    {0x6055, 0x6055, connect},
    {0x6056, 0x6056, disconnect},
    {0x6060, 0x6062, interpreterView},
    {0x6064, 0x6066, sourceHookRow},
    {0x6068, 0x6068, syntaxPalette},
    {0x6076, 0x6078, runControl},
    {0x6112, 0x6112, goToLine},
    {0x6201, 0x6209, nothing},
    {0x6210, 0x6210, nothing},
    {0x6212, 0x6213, nothing},
    {0x6214, 0x6216, nothing},
    {0x6420, 0x6421, navigatorRoute},
    {kMainWindowCommand, kMainWindowCommand, mainWindow},
    {0x800C, 0x800D, print},
    {0x800E, 0x800E, printSource},
};

const Row* rowOf(std::uint16_t id) {
  for (const Row& r : kTable)
    if (id >= r.first && id <= r.last) return &r;
  return nullptr;
}

}  // namespace

bool hasRow(std::uint16_t command) { return rowOf(command) != nullptr; }

bool saveUnplacedLibrary(ui::UiContext& ui, qz::qzpol& library) {
  qz::qzpol* lib = &library;
  OpenSaveDialog::run(ui, nullptr, lib);
  qz::qzpcxattrs a;
  a.mask = {qz::kQzpcxMore, qz::w2::kAllOpen, 0};
  if (qz::qzpcxget(ui.cx(), a) || !a.allOpen) return false;
  if (std::find(a.allOpen->begin(), a.allOpen->end(), lib) == a.allOpen->end()) return false;
  return lib->storage && !lib->modified();
}

bool confirmQuit(ui::UiContext& ui) {
  qz::qzpcx& cx = ui.cx();
  common::Env& env = ui.env();
  qz::qzpcxattrs all;
  all.mask = {qz::kQzpcxMore, qz::w2::kAllOpen, 0};
  if (qz::qzpcxget(cx, all) == 0 && all.allOpen) {
    // Copied first: saving may change the list.
    const std::vector<qz::qzpol*> open(all.allOpen->begin(), all.allOpen->end());
    for (qz::qzpol* l : open) {
      if (!l || !l->modified()) continue;
      const std::string name = l->name();
      const std::string_view args[] = {name};
      const int answer = ui.confirm3(common::msgcode("qzumn", 1), args);
      if (answer == 2) return false;
      // Never saved: Save Library As asks where it goes, and its OK saves
      // it (saying so); Cancel there stays, with nothing said.
      if (answer == 1 && !l->storage) {
        if (!saveUnplacedLibrary(ui, *l)) return false;
        continue;
      }
      // Saved in place: the quit command that asks is still running, so no
      // second command goes through the interpreter.
      if (answer == 1) {
        qz::qziinprintf(env, ui.interpreter(), common::msgcode("qzcsa", 2), args);
        if (qz::qzpolxsave(env, l, 0, 0, 0, 0)) return false;
      }
    }
  }
  // Every editor holding work the session would lose is asked in turn; the
  // answers change nothing but the work itself, so a later Cancel leaves
  // every window as it was.
  if (!ui::askEditorsBeforeQuit(ui)) return false;
  // One final question: the units that go with the session, or simply
  // whether to end it. The user's own units count, not the built-in ones,
  // the stubs, edit copies or the blocks a run made.
  std::size_t units = 0;
  if (cx.rootNamespace)
    for (qz::qzppu* u : cx.rootNamespace->units)
      if (u && !u->parent && qz::qzppulisted(*u) &&
          !u->is(qz::kQzppuBuiltin | qz::kQzppuDebugStub | qz::kQzppuStoredStub | qz::kQzppuDependencyStub))
        ++units;
  // (Asked as a plain question: the session's own hook would put these
  // questions again.)
  if (units == 0) return ui.confirm(common::msgcode("qzcqu", 1)) == 1;
  const std::string n = std::to_string(units);
  const std::string_view args[] = {n};
  return ui.confirm(common::msgcode("qzumn", 2), args) == 1;
}

bool quitFromCloseBox(ui::UiContext& ui) {
  dispatch(ui, kQuitCommand);
  // A quit agreed to while a statement runs goes on once the prompt is
  // back: the window stays until then.
  return ui.quitting;
}

bool otherWindowShown(toolkit::Session& s, toolkit::Window w) {
  for (toolkit::Window o : s.windows())
    if (o != w && s.isShown(o)) return true;
  return false;
}

// The toolkit's statuses are not examined: a window without the item
// simply has nothing to change.
void enableCommand(toolkit::Session& s, toolkit::Window w, std::uint16_t command, bool on) {
  toolkit::setCommandEnabled(s, w, command, on);
}

void checkCommand(toolkit::Session& s, toolkit::Window w, std::uint16_t command, bool on) {
  toolkit::setCommandChecked(s, w, command, on);
}

common::MsgCode dispatch(ui::UiContext& ui, std::uint16_t command, toolkit::Control from, std::int32_t argument) {
  Call c{ui, command, from, argument};
  const Row* r = rowOf(command);
  return r ? r->run(c) : passOn(c);
}

}  // namespace dialogs
