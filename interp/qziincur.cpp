// The interpreter's current place: what LIST showed last, and the place a
// source pane shows, both through the callbacks a front end may replace.
#include "common/env.h"
#include "interp/qziin.h"
#include "units/qzppu.h"

namespace qz {

namespace {

// The remembered unit goes: nothing is shown any more.
common::MsgCode unitGone(common::Env&, void* data, std::uint32_t bits, void*, void*) {
  auto* shown = static_cast<qziin::Shown*>(data);
  if (bits & kQzppuEvDestroy) shown->unit = nullptr;
  return 0;
}

}  // namespace

void qziinremember(qziin& in, qzppu* unit, std::int32_t line) {
  qziin::Shown& shown = in.shown;
  if (shown.unit != unit) {
    if (shown.unit) shown.unit->observers.remove(&shown);
    if (unit) unit->observers.add(kQzppuEvDestroy, &unitGone, &shown);
    shown.unit = unit;
  }
  shown.line = unit ? line : 0;
}

common::MsgCode qziinlistcb(common::Env& env, qziin& in, void*, qzipt*, qzppu& unit, std::int32_t line) {
  if (common::MsgCode rc = qziinlist(env, in, unit, line)) return rc;
  qziinremember(in, &unit, line < 0 ? 0 : line);
  return 0;
}

common::MsgCode qziinpane(common::Env& env, qziin& in, qzppu*& unit, std::int32_t& line, std::int32_t& column) {
  unit = nullptr;
  line = 0;
  column = 0;
  if (in.currentPane) return in.currentPane(env, in, in.callbackData, unit, line, column);
  unit = in.shown.unit;
  if (unit) line = in.shown.line;
  return 0;
}

}  // namespace qz
