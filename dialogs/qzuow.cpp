// The main window's title and the connection.
#include "dialogs/qzuow.h"

#include "common/env.h"
#include "common/observers.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "ui/qzucx.h"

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

}  // namespace dialogs
