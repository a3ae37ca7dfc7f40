// Debugger breakpoints: the front end's breakpoints, kept by location.
#include "exec/qzbbp.h"

#include <algorithm>

#include "common/env.h"
#include "exec/qzabp.h"
#include "exec/qzacx.h"
#include "exec/qzbcx.h"
#include "exec/qzblo.h"
#include "foundation/qzfcadbg.h"
#include "foundation/qzpcx.h"
#include "units/qzppu.h"

namespace qz {

namespace {

constexpr common::MsgCode kNoCode = common::msgcode("qzpsx", 17);  // the line carries no code

// An action destroyed by anyone else (with its unit, say) leaves the list.
common::MsgCode actionGone(common::Env&, void* data, std::uint32_t, void* sender, void*) {
  // bp must be the pointer that keep registered, since qzbbpdisable removes the listener by that
  // same address.
  auto* bp = static_cast<qzbbp*>(data);
  auto& a = bp->actions;
  a.erase(std::remove(a.begin(), a.end(), static_cast<qzabp*>(sender)), a.end());
  return 0;
}

// Null means either that the session has no action context, in which case nothing is pushed, or
// that qzabpcreate failed and left its error.
qzabp* makeAction(common::Env& env, qzbbp& bp, qzppu& unit, std::int32_t line) {
  qzacx* acx = bp.session->cx->debugActions.get();
  if (!acx) return nullptr;
  qzabpattrs a;
  a.unit = &unit;
  a.line = line;
  return qzabpcreate(env, *acx, a);
}

void keep(qzbbp& bp, qzabp* action) {
  bp.actions.push_back(action);
  action->listeners.add(kQzaacEvDestroy, actionGone, &bp);
}

// The line with code nearest after `line` up to the unit's last line with
// code, else before it; 0 when none.
std::int32_t movedLine(common::Env& env, qzpcx& cx, qzppu& unit, std::int32_t line) {
  if (!unit.checked) return 0;
  std::vector<std::uint8_t> bits;
  {
    common::ErrorFrame quiet(env.errors());
    if (qzfcapbblu(env, cx, *unit.checked, bits) != 0) return 0;
  }
  auto has = [&](std::int64_t n) {
    return n >= 0 && static_cast<std::size_t>(n / 8) < bits.size() && (bits[static_cast<std::size_t>(n / 8)] >> (n % 8)) & 1;
  };
  const std::int64_t last = static_cast<std::int64_t>(bits.size()) * 8 - 1;
  for (std::int64_t n = static_cast<std::int64_t>(line) + 1; n <= last; ++n)
    if (has(n)) return static_cast<std::int32_t>(n);
  // Stops at 1 because 0 is the answer for no line found.
  for (std::int64_t n = static_cast<std::int64_t>(line) - 1; n >= 1; --n)
    if (has(n)) return static_cast<std::int32_t>(n);
  return 0;
}

}  // namespace

// Constructor and destructor are defined here because qzblo is incomplete in the header, and
// unique_ptr needs the full type to delete it.
qzbbp::qzbbp() = default;
qzbbp::~qzbbp() = default;

qzbbp* qzbbpfind(qzbcx& bcx, const qzblo* location, std::int32_t exception) {
  // Walks from the end because new breakpoints are appended, so the newest match wins.
  for (auto it = bcx.breakpoints.rbegin(); it != bcx.breakpoints.rend(); ++it) {
    qzbbp& bp = **it;
    if (bp.exception == exception && qzbloequal(bp.location.get(), location, false)) return &bp;
  }
  return nullptr;
}

qzbbp* qzbbpcreate(common::Env& env, qzbcx& bcx, std::unique_ptr<qzblo> location, std::int32_t exception) {
  // A location breakpoint carries exception 0; qzbbppuenable relies on this when it searches for a
  // neighbour with 0.
  if (location) exception = 0;
  if (qzbbpfind(bcx, location.get(), exception)) {
    env.errors().push(kQzbbpExists);
    return nullptr;
  }
  auto bp = std::make_unique<qzbbp>();
  bp->session = &bcx;
  bp->location = std::move(location);
  bp->exception = exception;
  bcx.breakpoints.push_back(std::move(bp));
  return bcx.breakpoints.back().get();
}

common::MsgCode qzbbpdisable(common::Env& env, qzbbp& bp) {
  // The list is taken out and each listener removed before its action is destroyed, so actionGone
  // does not change a list that is being walked.
  std::vector<qzabp*> actions = std::move(bp.actions);
  bp.actions.clear();
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    (*it)->listeners.remove(&bp);
    if (common::MsgCode rc = qzaacdestroy(env, *it)) {
      // This one code does not end the loop: its error is popped and the remaining actions are
      // still destroyed.
      if (rc != common::msgcode("qzpsx", 18)) return rc;
      env.errors().pop();
    }
  }
  return 0;
}

common::MsgCode qzbbpdestroy(common::Env& env, qzbbp* bp) {
  if (!bp) return 0;
  common::MsgCode rc = qzbbpdisable(env, *bp);
  auto& list = bp->session->breakpoints;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == bp; });
  if (it != list.end()) list.erase(it);
  return rc;
}

// Set userEnabled before calling, or nothing is placed. An action already standing in the unit is
// not looked for; qzbcxpuloaded tests for that first.
common::MsgCode qzbbppuenable(common::Env& env, qzbbp& bp, qzppu& unit, bool* placed) {
  if (!bp.userEnabled || !bp.location) return 0;
  qzbcx& bcx = *bp.session;
  const std::int32_t requested = bp.location->line;
  qzabp* action = makeAction(env, bp, unit, requested);
  std::int32_t reported = requested;
  if (!action) {
    // The cause is saved before the errors are cleared, because only a line without code leads to
    // a second try.
    const common::MsgCode why = env.errors().last();
    env.errors().clear();
    reported = 0;
    if (why == kNoCode) {
      const std::int32_t to = movedLine(env, *bcx.cx, unit, requested);
      auto target = std::make_unique<qzblo>(*bp.location);
      target->line = to;
      // Never onto a line where another of the session's breakpoints stands.
      if (to != 0 && !qzbbpfind(bcx, target.get(), 0)) {
        action = makeAction(env, bp, unit, to);
        env.errors().clear();
        if (action) {
          bp.location->line = to;
          reported = requested;
        }
      }
    }
    if (common::MsgCode rc = qzbcxnotifybuilder(env, bcx, *bp.location, reported)) {
      // The action has not been through keep yet, so it is destroyed directly with no listener to
      // remove.
      if (action) qzaacdestroy(env, action);
      return rc;
    }
  }
  if (!action) return 0;
  keep(bp, action);
  if (placed) *placed = true;
  return 0;
}

// placed is set to true but not reset, so the caller must start it at false. With no matching unit
// loaded this returns 0 and places nothing; qzbcxpuloaded can place it when a unit arrives.
common::MsgCode qzbbpenable(common::Env& env, qzbbp& bp, bool* placed) {
  qzbcx& bcx = *bp.session;
  qzacx* acx = bcx.cx->debugActions.get();
  if (!acx) {
    env.errors().push(kQzbbpNoActions);
    return kQzbbpNoActions;
  }
  if (!bp.location) {
    qzabpattrs a;
    // The breakpoint's 0 for any exception is passed to the action as -1.
    a.exceptions = std::vector<std::int32_t>{bp.exception == 0 ? -1 : bp.exception};
    qzabp* action = qzabpcreate(env, *acx, a);
    if (!action) {
      env.errors().push(kQzbbpNoActions);
      return kQzbbpNoActions;
    }
    keep(bp, action);
    if (placed) *placed = true;
    return 0;
  }
  std::vector<qzppu*> units = qzblogetpus(env, *bcx.cx, *bp.location);
  for (auto it = units.rbegin(); it != units.rend(); ++it) {
    if (common::MsgCode rc = qzbbppuenable(env, bp, **it, placed)) {
      // The general error goes on top of the cause, while the returned code stays that of the
      // cause.
      env.errors().push(kQzbbpNoActions);
      return rc;
    }
  }
  return 0;
}

}  // namespace qz
