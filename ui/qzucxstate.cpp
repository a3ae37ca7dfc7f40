// The session events the UI context follows for itself: a library stored by
// the older language version starts the interactive conversion of its units
// as soon as it is opened.
#include <memory>

#include "common/env.h"
#include "common/observers.h"
#include "convert/qzzcx.h"
#include "dialogs/qzzcw.h"
#include "foundation/qzpcx.h"
#include "ui/qzucx.h"
#include "units/qzpol.h"

namespace ui {

void UiContext::watchSession() {
  if (!cx_.observers) cx_.observers = std::make_unique<common::ObserverList>();
  cx_.observers->add(qz::kQzpolEvOpened, &stateChange, this);
}

void UiContext::unwatchSession() {
  if (cx_.observers) cx_.observers->remove(this);
}

common::MsgCode UiContext::stateChange(common::Env& env, void* data, std::uint32_t bits, void* sender, void*) {
  auto& self = *static_cast<UiContext*>(data);
  if (!(bits & qz::kQzpolEvOpened) || !sender || self.skipConversionOnOpen) return 0;
  auto& library = *static_cast<qz::qzpol*>(sender);
  if (!qz::qzpolv1v2(library)) return 0;
  qz::qzzcxdesc request;
  request.mask = qz::kQzzcxLibrary | qz::kQzzcxMark;
  request.library = &library;
  request.mark = true;
  dialogs::ConversionWindows windows(self);
  if (windows.run(request) != qz::kQzzcxFailed) return 0;
  // The open stands; the failure is shown like any other.
  return env.errors().last();
}

}  // namespace ui
