// Breakpoints: a stop at a source line of a program unit, or at raised exceptions of a list.
#include "exec/qzabp.h"

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzper.h"
#include "units/qzppu.h"

namespace qz {

namespace {

// These three are looked up as texts, not pushed as errors, although 1 and 2 have the same codes
// as kQzabpIncomplete and kQzabpBadCode. The report takes the unit's name, then the breakpoint's
// id and the line.
constexpr common::MsgCode kReportText = common::msgcode("qzabp", 1);
constexpr common::MsgCode kTriggerName = common::msgcode("qzabp", 2);
constexpr common::MsgCode kAnonymous = common::msgcode("qzabp", 3);

// Unit events: the trigger unit or the location unit destroyed, or the
// location unit's package state dropped, take the breakpoint with them.
common::MsgCode unitListener(common::Env& env, void* data, std::uint32_t bits, void* sender, void*) {
  auto* bp = static_cast<qzabp*>(data);
  auto* unit = static_cast<qzppu*>(sender);
  if (bits & kQzppuEvDestroy) {
    // This unit is already being destroyed. Clearing the pointer keeps release from destroying it
    // a second time.
    if (unit == bp->triggerUnit) bp->triggerUnit = nullptr;
    return qzaacdestroy(env, bp);
  }
  if ((bits & kQzppuEvDropState) && unit != bp->triggerUnit) return qzaacdestroy(env, bp);
  return 0;
}

}  // namespace

// An exception list decides alone when there is one: {100} matches only exception 100, {-1}
// matches any nonzero number, and an empty list matches nothing.
bool qzabp::test(common::Env&, qzppu* u, std::uint32_t l, std::uint32_t exception) {
  if (!enabled()) return false;
  if (!exceptions) return u == unit && static_cast<std::int32_t>(l) == line;
  // An exception breakpoint hears exceptions only, never a line's step.
  if (!exception) return false;
  for (std::int32_t n : *exceptions)
    if (n == -1 || n == static_cast<std::int32_t>(exception)) return true;
  return false;
}

// Passing test is enough: a breakpoint has no further condition, so qzacxdecide takes it as soon
// as it is asked.
common::MsgCode qzabp::wants(common::Env&, bool& stop) {
  stop = true;
  return 0;
}

common::MsgCode qzabp::enter(common::Env& env) {
  qzpcx& cx = *acx->session;
  qzppu* where = nullptr;
  std::int32_t at = 0;
  qzacxwhere(env, cx, where, at);
  const std::string name = qzacxunitname(env, cx, where, kAnonymous);
  const std::string_view texts[] = {name};
  const std::int32_t ints[] = {id, at};
  // A report that cannot be printed ends the call before the trigger code runs.
  if (common::MsgCode rc = qzacxprint(env, cx, kReportText, texts, ints)) return rc;
  if (triggerUnit) {
    // Errors of the trigger code are shown, never returned.
    common::ErrorFrame frame(env.errors());
    int exception = 0;
    if (qzacxruntrig(env, *acx, *triggerUnit, exception)) qzpcxperrors(env, cx, false);
  }
  return 0;
}

// Called by qzaacset after enabledWord has changed; it carries the new value over to the stop
// record.
common::MsgCode qzabp::onEnabled(common::Env& env) {
  if (!stop) return 0;
  qzpsxattrs a;
  a.mask = kQzpsxEnabled;
  a.enabled = enabledWord;
  return qzpsxset(env, *stop, a);
}

common::MsgCode qzabp::release(common::Env& env) {
  // The location unit is not owned, so only the listener is taken off it.
  if (unit) unit->observers.remove(this);
  if (triggerUnit) {
    // The listener goes before the unit does. Otherwise the destroy event would reach
    // unitListener, which would destroy this breakpoint again in the middle of its own release.
    triggerUnit->observers.remove(this);
    qzppu* t = triggerUnit;
    triggerUnit = nullptr;
    qzppudestroy(env, t);
  }
  stop = qzpsxdestroy(env, std::move(stop));
  exceptions.reset();
  return 0;
}

qzabp* qzabpcreate(common::Env& env, qzacx& acx, const qzabpattrs& attrs, int enabled) {
  const bool located = attrs.unit && attrs.line;
  if (!located && !attrs.exceptions) {
    env.errors().push(kQzabpIncomplete);
    return nullptr;
  }
  // From here on the context's list owns the breakpoint, so every later failure has to go through
  // fail, which takes it out of the list again.
  auto* bp = static_cast<qzabp*>(qzaacinit(env, std::make_unique<qzabp>(), acx, kQzaacBreakpoint, enabled, attrs.id));
  if (!bp) return nullptr;
  auto fail = [&]() -> qzabp* {
    qzaacdestroy(env, bp);
    return nullptr;
  };
  qzpsxattrs s;
  s.mask = kQzpsxKind | kQzpsxEnabled;
  s.enabled = enabled;
  // With both an exception list and a location given, the list wins and the unit and line are
  // ignored.
  if (attrs.exceptions) {
    s.kind = kQzpsxException;
  } else {
    s.kind = kQzpsxLine;
    s.mask |= kQzpsxUnit | kQzpsxLineBit;
    s.unit = attrs.unit;
    s.line = *attrs.line;
  }
  if (attrs.lookup) {
    s.mask |= kQzpsxLookup;
    s.lookup = *attrs.lookup;
  }
  bp->stop = qzpsxcreate(env, *acx.session, s);
  if (!bp->stop) return fail();
  bp->triggerText = attrs.trigger;
  if (attrs.trigger) {
    bp->triggerUnit = qzacxcompile(env, acx, *attrs.trigger, kTriggerName, bp->id, kQzabpBadCode);
    if (!bp->triggerUnit) return fail();
    bp->triggerUnit->observers.add(kQzppuEvDestroy, unitListener, bp);
  }
  if (attrs.exceptions) {
    bp->exceptions = attrs.exceptions;
  } else {
    bp->unit = attrs.unit;
    bp->line = *attrs.line;
    // Registered only once nothing can fail any more.
    bp->unit->observers.add(kQzppuEvDestroy | kQzppuEvDropState, unitListener, bp);
  }
  // Announced last, so observers see a complete breakpoint and never one that failed on the way.
  qzaaccnotify(env, *bp);
  return bp;
}

}  // namespace qz
