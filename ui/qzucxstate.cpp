// The session events the UI context follows for itself: a compiled unit that
// lost its compiled state is announced at the interpreter window's prompt,
// and a library stored by the older language version starts the interactive
// conversion of its units as soon as it is opened.
#include <memory>
#include <string>

#include "common/env.h"
#include "common/observers.h"
#include "convert/qzzcx.h"
#include "dialogs/qzumn.h"
#include "dialogs/qzzcw.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "interp/qziin.h"
#include "ui/qzucx.h"
#include "ui/qzuiw.h"
#include "units/qzpol.h"
#include "units/qzppu.h"

namespace ui {

namespace {

// Session events: a new connection is in place, or the old one goes.
constexpr std::uint32_t kConnected = 0x200, kDisconnected = 0x400;

// The commands that need a connection: the stored-unit and trigger editors,
// and disconnect itself.
void enableConnectionCommands(UiContext& ui, bool on) {
  toolkit::Session& s = ui.session();
  InterpreterWindow* console = ui.activeInterpreter();
  const toolkit::Window windows[] = {ui.find("qzuow"), console ? console->window() : toolkit::Window{}};
  for (toolkit::Window w : windows) {
    if (!w) continue;
    for (std::uint16_t id : {std::uint16_t{0x6056}, std::uint16_t{0x6043}, std::uint16_t{0x6044}})
      dialogs::enableCommand(s, w, id, on);
  }
}

}  // namespace

void UiContext::watchSession() {
  if (!cx_.observers) cx_.observers = std::make_unique<common::ObserverList>();
  const std::uint32_t events = std::uint32_t{qz::kQzpcxEvInvalid} | std::uint32_t{qz::kQzpolEvOpened};
  cx_.observers->add(events | kConnected | kDisconnected, &stateChange, this);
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
  // A switch tells the old connection's end first, then the new one.
  if (bits & kDisconnected) enableConnectionCommands(self, false);
  if (bits & kConnected) enableConnectionCommands(self, true);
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
