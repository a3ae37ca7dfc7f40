// The main window's title and the connection.
#include "dialogs/qzuow.h"

#include "common/env.h"
#include "common/observers.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "dialogs/qzuab.h"
#include "dialogs/qzuji.h"
#include "dialogs/qzumn.h"
#include "dialogs/qzupa.h"
#include "dialogs/qzuqt.h"
#include "toolkit/codes.h"
#include "ui/qzudshw.h"
#include "ui/qzucx.h"

namespace dialogs {
namespace {

// Heard before an old connection goes and once a new one is in place.
constexpr std::uint32_t kConnectionSwitched = 0x200 | 0x400;
// The outline's own command range.
constexpr std::uint16_t kOutlineFirst = 0x6400, kOutlineLast = 0x6471;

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

MainWindow::MainWindow(ui::UiContext& ui, toolkit::Window w)
    : ui_(ui), window_(w), title_(std::make_unique<NavigatorTitle>(ui, w)) {
  ui_.session().addWindowHandler(
      window_, [this](toolkit::Session& s, toolkit::Event& e) { handle(s, e); }, toolkit::Coverage::Descendants);
}

MainWindow::~MainWindow() { ui_.session().removeHandlers(window_); }

toolkit::Control MainWindow::outline() const { return ui_.session().findView(window_, "navigator"); }

void MainWindow::handle(toolkit::Session& s, toolkit::Event& e) {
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
    } else if (id >= kOutlineFirst && id <= kOutlineLast && e.view != outline()) {
      // The outline carries out its own commands.
      toolkit::Event o = e;
      o.view = outline();
      s.send(o);
    } else if (id == qz::kCmdAttach && ui::debuggerUiOf(ui_)) {
      // Attach asks for the program's address and token first.
      AttachProgramDialog::open(ui_);
    } else if (ui::DebuggerUi* d = ui::debuggerUiOf(ui_); d && d->command(id)) {
      // The debugger UI's commands (and Go and the steps while its program
      // is suspended).
    } else if (e.view != outline() || id < kOutlineFirst || id > kOutlineLast) {
      dispatch(ui_, id, e.view, e.word3);
    }
  } else if (e.code == EventCode::CloseBox || e.code == EventCode::CloseRequest) {
    if (ui_.quitting) return;
    bool others = false;
    for (toolkit::Window w : s.windows()) others = others || (w != window_ && s.isShown(w));
    if (others) {
      s.hide(window_);
    } else {
      dispatch(ui_, 0x6020);
      // The quit was refused (or failed): the window stays.
      if (!ui_.quitting) e.done = 1;
    }
  }
  ui_.showErrors();
}

}  // namespace dialogs
