// The main window's title and the connection.
#include "dialogs/qzuow.h"

#include "common/env.h"
#include "common/observers.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "interp/qziin.h"
#include "dialogs/qzuab.h"
#include "dialogs/qzuji.h"
#include "dialogs/qzumn.h"
#include "dialogs/qzupa.h"
#include "dialogs/qzuqt.h"
#include "toolkit/codes.h"
#include "javaui/qzuds.h"
#include "ui/qzudshw.h"
#include "ui/qzuiwstop.h"
#include "ui/qzucx.h"
#include "ui/qzucxopen.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"

namespace dialogs {
namespace {

// Heard before an old connection goes and once a new one is in place.
constexpr std::uint32_t kConnectionSwitched = 0x200 | 0x400;

}  // namespace

std::string navigatorTitle(ui::UiContext& ui, std::string_view base) {
  qz::qzpcx& cx = ui.cx();
  common::ErrorFrame quiet(ui.env().errors());
  if (!qz::qzpocisconnected(ui.env(), cx, 0) || !cx.connectString || cx.connectString->empty())
    return std::string(base);
  return std::string(base) + " - " + qz::qzpcxstrippassword(*cx.connectString);
}

NavigatorTitle::NavigatorTitle(ui::UiContext& ui, toolkit::Window main) : ui_(ui), main_(main) {
  ui_.session().title(main_, base_);
  qz::qzpcx& cx = ui_.cx();
  if (!cx.observers) cx.observers = std::make_unique<common::ObserverList>();
  cx.observers->add(kConnectionSwitched, &onSwitch, this);
  refresh();
}

NavigatorTitle::~NavigatorTitle() {
  if (ui_.cx().observers) ui_.cx().observers->remove(this);
}

void NavigatorTitle::refresh() { ui_.session().setTitle(main_, navigatorTitle(ui_, base_)); }

common::MsgCode NavigatorTitle::onSwitch(common::Env&, void* data, std::uint32_t, void*, void*) {
  auto* self = static_cast<NavigatorTitle*>(data);
  // The command that switched sets the connect string after the switch.
  toolkit::Event e;
  e.code = toolkit::EventCode::RefreshTitle;
  e.window = self->main_;
  self->ui_.session().post(e);
  return 0;
}

namespace {

// One main window per context: the interpreter window forwards navigator
// commands to it while its own pane is closed.
std::vector<std::pair<ui::UiContext*, MainWindow*>>& mains() {
  static std::vector<std::pair<ui::UiContext*, MainWindow*>> m;
  return m;
}

}  // namespace

MainWindow* MainWindow::of(ui::UiContext& ui) {
  for (auto& [u, w] : mains())
    if (u == &ui) return w;
  return nullptr;
}

MainWindow::MainWindow(ui::UiContext& ui, toolkit::Window w)
    : ui_(ui), window_(w), title_(std::make_unique<NavigatorTitle>(ui, w)) {
  ui_.session().addWindowHandler(
      window_, [this](toolkit::Session& s, toolkit::Event& e) { handle(s, e); }, toolkit::Coverage::Descendants);
  mains().emplace_back(&ui_, this);
}

MainWindow::~MainWindow() {
  std::erase_if(mains(), [this](const auto& p) { return p.second == this; });
  navigator_.reset();
  ui_.session().removeHandlers(window_);
}

bool MainWindow::show() {
  toolkit::Session& s = ui_.session();
  if (open_) {
    ui_.pushStatus(s.raise(window_));
    return true;
  }
  // A fresh root each time: the tree is built again lazily as headings
  // are expanded.
  navigator_ = std::make_unique<nav::Navigator>(ui_, outline());
  if (!navigator_->ok()) {
    navigator_.reset();
    return false;
  }
  open_ = true;
  // Go, Reset and the steps apply while a run exists.
  const bool runs = ui_.cx().runList && ui_.cx().runList->count() > 0;
  for (std::uint16_t id : {0x6031, 0x6032, 0x6033, 0x6076, 0x6077, 0x6078}) enableCommand(s, window_, id, runs);
  enableCommand(s, window_, 0x6041, static_cast<bool>(ui_.interpreter().log));
  // Break and Stop Program: on for an attached program that takes them, or
  // while a statement of this session runs.
  if (!stopArmed_) followAttached();
  ui_.toFront(window_);
  ui_.pushStatus(s.show(window_));
  // This host keeps the tree of namespaces last, below the root's headings.
  nav::qzonacreate(*navigator_, navigator_->root(), outline::Relation::LastChild, {});
  // The headings show at once: the root opens.
  outline::Outline& o = navigator_->outline();
  if (outline::Node first = o.next(navigator_->root(), outline::Relation::FirstChild)) o.showNode(first);
  o.activate();
  return true;
}

void MainWindow::hide() {
  open_ = false;
  navigator_.reset();
  ui_.pushStatus(ui_.session().hide(window_));
}

void MainWindow::runPolled() {
  if (stopArmed_) return;
  stopArmed_ = true;
  for (std::uint16_t id : {qz::kCmdPause, qz::kCmdStop}) enableCommand(ui_.session(), window_, id, true);
}

void MainWindow::runEnded() {
  if (!stopArmed_) return;
  stopArmed_ = false;
  followAttached();
}

void MainWindow::followAttached() {
  const ui::DebuggerUi* d = ui::debuggerUiOf(ui_);
  const qz::qzuds* attached = d ? d->session() : nullptr;
  for (std::uint16_t id : {qz::kCmdPause, qz::kCmdStop})
    enableCommand(ui_.session(), window_, id, attached && qz::qzudsenabledin(attached->state, id));
}

toolkit::Control MainWindow::outline() const { return ui_.session().findView(window_, "navigator"); }

void MainWindow::handle(toolkit::Session&, toolkit::Event& e) {
  using toolkit::EventCode;
  if (e.code == EventCode::RefreshTitle) {
    title_->refresh();
    return;
  }
  if (e.code == EventCode::MenuCommand) {
    const auto id = static_cast<std::uint16_t>(e.word2);
    if (id == kAbout) {
      AboutBox::open(ui_);
    } else if (id == kQuickTour) {
      startQuickTour(ui_);
    } else if (id == kJavaImporter) {
      JavaImporterWindow::open(ui_);
    } else if (id == toolkit::id(toolkit::Command::Help)) {
      ui_.help("qzuow");
    } else if (nav::Navigator::isCommand(id)) {
      // The tree carries out its own commands on its selection (the tool
      // bar's Open, New and Delete among them).
      if (navigator_) navigator_->command(id);
    } else if ((id == qz::kCmdPause || id == qz::kCmdStop) && ui::inRunPoll()) {
      // A statement of this session runs: Break stops it where it stands,
      // Stop Program ends it.
      if (id == qz::kCmdPause) ui::stopRun(ui_);
      else ui::endRun(ui_);
    } else if (id == qz::kCmdAttach && ui::debuggerUiOf(ui_)) {
      // Attach asks for the program's address and token first.
      AttachProgramDialog::open(ui_);
    } else if (ui::DebuggerUi* d = ui::debuggerUiOf(ui_); d && d->command(id)) {
      // The debugger UI's commands (and Go and the steps while its program
      // is suspended).
    } else if (id == toolkit::id(toolkit::Command::ToggleBreakpoint)) {
      // The main window shows no text: the editor active last takes it.
      ui::toggleBreakInActiveEditor(ui_);
    } else {
      dispatch(ui_, id, e.view, e.word3);
    }
  } else if (e.code == EventCode::Activated && navigator_) {
    navigator_->outline().activate();
  } else if (e.code == EventCode::CloseBox || e.code == EventCode::CloseRequest) {
    if (ui_.quitting) return;
    // The main window's close box ends the environment, asking as File ▸
    // Quit does: hiding it would leave the session running behind windows
    // that lack its menus. A refused quit keeps the window.
    if (!quitFromCloseBox(ui_)) e.done = 1;
  }
  ui_.showErrors();
}

}  // namespace dialogs
