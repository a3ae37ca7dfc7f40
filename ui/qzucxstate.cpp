// The session events the UI context follows for itself: a compiled unit that
// lost its compiled state is announced at the interpreter window's prompt,
// and a library stored by the older language version starts the interactive
// conversion of its units as soon as it is opened.
#include <memory>
#include <string>

#include "common/env.h"
#include "common/observers.h"
#include "convert/qzzcx.h"
#include "dialogs/qzzcw.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "interp/qziin.h"
#include "ui/qzucx.h"
#include "units/qzpol.h"
#include "units/qzppu.h"

namespace ui {

void UiContext::watchSession() {
  if (!cx_.observers) cx_.observers = std::make_unique<common::ObserverList>();
  cx_.observers->add(qz::kQzpcxEvInvalid | qz::kQzpolEvOpened, &stateChange, this);
}

void UiContext::unwatchSession() {
  if (cx_.observers) cx_.observers->remove(this);
}

common::MsgCode UiContext::announceUnit(qz::qzppu& unit) {
  // Only while an interpreter window takes input: the line lands at its prompt.
  if (!activeInterpreter()) return 0;
  common::Env& e = env();
  std::string kind(qz::qzpputname(e, cx_, unit.kind));
  // A name is at most 30 characters; it is printed whole, never cut inside a character.
  const std::string name = qz::qzppugname(e, cx_, unit).value_or("");
  std::string format, line;
  if (common::MsgCode rc = qz::qzpstfind(e, cx_, 0, common::msgcode("qzucx", 1), format, 127)) return rc;
  const std::string_view args[] = {kind, name};
  if (common::MsgCode rc = qz::qzxstprintf(e, line, 256, format, args, {})) return rc;
  line += '\n';
  return qz::qziinmessage(e, interpreter(), line);
}

common::MsgCode UiContext::stateChange(common::Env& env, void* data, std::uint32_t bits, void* sender, void*) {
  auto& self = *static_cast<UiContext*>(data);
  if ((bits & qz::kQzpcxEvInvalid) && sender)
    if (common::MsgCode rc = self.announceUnit(*static_cast<qz::qzppu*>(sender))) return rc;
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
