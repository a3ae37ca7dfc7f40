// The remote-debugger session: ties a language session to a debugger front end.
#include "exec/qzbcx.h"

#include <algorithm>

#include <string>

#include "common/env.h"
#include "common/observers.h"
#include "engine/run.h"
#include "exec/qzabp.h"
#include "exec/qzacx.h"
#include "exec/qzast.h"
#include "exec/qzbbp.h"
#include "exec/qzbfo.h"
#include "exec/qzbhd.h"
#include "exec/qzblo.h"
#include "exec/qzbpk.h"
#include "exec/qzbst.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcx.h"
#include "units/qzplustub.h"
#include "units/qzppu.h"
#include "units/qzpss.h"

namespace qz {

namespace {

common::MsgCode pushed(common::Env& env, common::MsgCode code) {
  env.errors().push(code);
  return code;
}

// Units decoded from their stored form, or compiled (typed later, or
// compiled again), get the breakpoints that name them.
common::MsgCode contextHook(common::Env& env, void* data, std::uint32_t bits, void* sender, void*) {
  if (!sender) return 0;
  auto& unit = *static_cast<qzppu*>(sender);
  const bool compiled = (bits & kQzpcxEvResults) && unit.is(kQzppuCompiled) && !unit.parent && !qzpsscall(unit);
  if ((bits & kQzpcxEvDecoded) || compiled) {
    common::ErrorFrame quiet(env.errors());
    qzbcxpuloaded(env, *static_cast<qzbcx*>(data), unit);
  }
  return 0;
}

}  // namespace

qzbcxaltered::~qzbcxaltered() = default;

qzbcx::qzbcx() = default;
qzbcx::~qzbcx() { qzbhdremove(handle); }

qzbcx* qzbcxof(qzpcx& cx) { return cx.remoteDebugger; }

qzbcx* qzbcxserver(const qzpcx& cx) {
  qzbcx* bcx = cx.remoteDebugger;
  return bcx && bcx->mode == kQzbcxServer && !bcx->detached.load(std::memory_order_relaxed) ? bcx : nullptr;
}

std::unique_ptr<qzbcx> qzbcxcreate(common::Env& env, qzbcxattrs attrs) {
  if (!attrs.cx || !attrs.mode) {
    pushed(env, kQzbcxIncomplete);
    return nullptr;
  }
  qzpcx& cx = *attrs.cx;
  auto bcx = std::make_unique<qzbcx>();
  bcx->cx = &cx;
  bcx->mode = *attrs.mode;
  bcx->callbacks = std::move(attrs.callbacks);
  bcx->root = std::move(attrs.root);
  const bool withFrontEnd = bcx->mode == kQzbcxServer || bcx->mode == kQzbcxSingleProcess;
  if (withFrontEnd) {
    if (!attrs.frontend) {
      pushed(env, kQzbcxNoFrontEnd);
      return nullptr;
    }
    bcx->frontend = std::move(attrs.frontend);
  }
  bcx->handle = qzbhdadd(qzbhdkind::Session, bcx.get(), nullptr);
  cx.remoteDebugger = bcx.get();
  if (bcx->frontend && bcx->frontend->open(env, *bcx) != 0) {
    bcx->frontend.reset();  // nothing to tell: it never connected
    cx.remoteDebugger = nullptr;
    return nullptr;
  }
  if (bcx->mode == kQzbcxServer && cx.observers && !cx.observers->find(kQzpcxEvDecoded, contextHook, bcx.get()))
    cx.observers->add(kQzpcxEvDecoded | kQzpcxEvResults, contextHook, bcx.get());
  return bcx;
}

common::MsgCode qzbcxdestroy(common::Env& env, std::unique_ptr<qzbcx> bcx) {
  if (!bcx) return 0;
  // The front end's handle goes first: a pause arriving now finds nothing.
  qzbhdremove(bcx->handle);
  bcx->handle = 0;
  qzpcx& cx = *bcx->cx;
  if (cx.observers) cx.observers->remove(bcx.get());
  // The breakpoints go with their local actions, so that later stops do not
  // reach an interpreter that never asked for them.
  while (!bcx->breakpoints.empty()) {
    common::ErrorFrame quiet(env.errors());
    qzbbpdestroy(env, bcx->breakpoints.back().get());
  }
  bcx->root.reset();
  bcx->stack.reset();
  bcx->packages.clear();
  bcx->altered.reset();
  common::MsgCode rc = 0;
  if (bcx->frontend) rc = bcx->frontend->quitting(env, *bcx);
  if (cx.remoteDebugger == bcx.get()) cx.remoteDebugger = nullptr;
  return rc;
}

bool qzbcxattached(common::Env& env, qzbcx& bcx) {
  const bool now = bcx.frontend && bcx.frontend->attached(env, bcx);
  if (now) {
    bcx.detached.store(false);
    return true;
  }
  if (bcx.detached.exchange(true)) return false;
  // What the front end set goes with it: its breakpoints (with their local
  // actions), a step it asked for, a pause or abort not yet taken, and the
  // records of its last stop.
  while (!bcx.breakpoints.empty()) {
    common::ErrorFrame quiet(env.errors());
    qzbbpdestroy(env, bcx.breakpoints.back().get());
  }
  if (qzacx* acx = bcx.cx->debugActions.get(); acx && acx->step && acx->step->enabled()) {
    common::ErrorFrame quiet(env.errors());
    qzaacset(env, *acx->step, 0);
  }
  bcx.request.store(kQzbcxNoRequest);
  bcx.stack.reset();
  bcx.packages.clear();
  bcx.altered.reset();
  return false;
}

namespace {

// The program waits on the front end: the host's objects are listed afresh
// (what the session made or dropped since shows), and a server notices a
// front end that left while it talked.
template <class Talk>
common::MsgCode waitOnFrontEnd(common::Env& env, qzbcx& bcx, Talk talk) {
  if (bcx.root) qzbfodropchildren(*bcx.root);
  common::MsgCode rc = 0;
  {
    qzbcxwaiting guard(bcx);
    rc = talk();
  }
  if (bcx.mode == kQzbcxServer) qzbcxattached(env, bcx);
  return rc;
}

}  // namespace

namespace {

// Breakpoints on stored units the database did not hold when they were set
// stand nowhere; before each run, those whose unit has been created since
// are placed on it (a stand-in made from the database's source).
void placePending(common::Env& env, qzbcx& bcx) {
  for (const auto& bp : bcx.breakpoints) {
    if (!bp || !bp->userEnabled || !bp->actions.empty() || !bp->location) continue;
    const qzblo& loc = *bp->location;
    if (loc.kind != kQzbloStored || !loc.owner || !loc.unitName) continue;
    common::ErrorFrame quiet(env.errors());
    // A unit held already had its chance when it was loaded or set.
    const std::uint32_t kind = loc.unitType ? loc.unitType : kQzppuAnyKind;
    if (qzppuownerpufind(env, *bcx.cx, *loc.owner, *loc.unitName, kind)) continue;
    qzbbpenable(env, *bp);
  }
}

}  // namespace

common::MsgCode qzbcxprocess(common::Env& env, qzbcx& bcx) {
  if (!bcx.frontend) return 0;
  if (bcx.mode == kQzbcxServer && !qzbcxattached(env, bcx)) return 0;
  placePending(env, bcx);
  if (common::MsgCode rc = waitOnFrontEnd(env, bcx, [&] { return bcx.frontend->processPackets(env, bcx); }))
    return rc;
  // An abort the front end asked for while the program waited ends the run
  // about to start before anything of it runs.
  if (bcx.request.load() == kQzbcxAbort) {
    bcx.request.store(kQzbcxNoRequest);
    qzbcxabort(env, &bcx);
    env.errors().push(kQzpxcUnhandled, {std::to_string(engine::vm::kRunAborted), "run aborted"});
    return kQzpxcUnhandled;
  }
  return 0;
}

common::MsgCode qzbcxbeforesql(common::Env& env, qzpcx& cx) {
  qzbcx* bcx = qzbcxof(cx);
  if (!bcx || !bcx->frontend || bcx->mode != kQzbcxServer) return 0;
  return qzbcxprocess(env, *bcx);
}

common::MsgCode qzbcxsuspend(common::Env& env, qzbcx& bcx) {
  bcx.request.store(kQzbcxNoRequest);
  qzacx* acx = bcx.cx->debugActions.get();
  if (acx && acx->step && acx->step->enabled())
    if (common::MsgCode rc = qzaacset(env, *acx->step, 0)) return rc;
  if (!bcx.frontend) return 0;
  if (bcx.callbacks.suspendFilter && bcx.callbacks.suspendFilter(env, bcx) != 0) return 0;
  if (bcx.mode == kQzbcxServer && !qzbcxattached(env, bcx)) return 0;
  // Records of the previous stop go; their handles find nothing from now on.
  bcx.stack.reset();
  bcx.packages.clear();
  return waitOnFrontEnd(env, bcx, [&] { return bcx.frontend->suspended(env, bcx); });
}

common::MsgCode qzbcxstop(common::Env& env, qzbcx& bcx, qzpxc& xc) {
  std::vector<qzaac*> actions = std::move(xc.stopActions);
  xc.stopActions.clear();
  bool stop = actions.empty();
  for (qzaac* a : actions) {
    if (!a) continue;
    if (a->kind == kQzaacBreakpoint) {
      stop = true;
    } else if (a->kind == kQzaacStep) {
      bool complete = false;
      if (common::MsgCode rc = a->wants(env, complete)) return rc;
      stop = stop || complete;
    }
  }
  if (!stop) {
    // Debug triggers alone, or a step not yet complete: the run goes on.
    xc.flags |= kQzpxcContinue;
    return 0;
  }
  if (common::MsgCode rc = qzbcxsuspend(env, bcx)) return rc;
  // An abort taken during the stop ends the run here: resumed, the run
  // could reach a breakpoint again before the engine next polls the
  // request word.
  if (bcx.request.load() == kQzbcxAbort) {
    bcx.request.store(kQzbcxNoRequest);
    qzbcxabort(env, &bcx);
    env.errors().push(kQzpxcUnhandled, {std::to_string(engine::vm::kRunAborted), "run aborted"});
    return kQzpxcUnhandled;
  }
  xc.flags |= kQzpxcContinue;
  return 0;
}

common::MsgCode qzbcxabort(common::Env& env, qzbcx* bcx) {
  if (!bcx || !bcx->callbacks.abort) return 0;
  return bcx->callbacks.abort(env, *bcx);
}

common::MsgCode qzbcxnotifybuilder(common::Env& env, qzbcx& bcx, const qzblo& location, std::int32_t requested) {
  auto notice = std::make_unique<qzbcxaltered>();
  notice->location = std::make_unique<qzblo>(location);
  notice->requested = requested;
  bcx.altered = std::move(notice);
  if (!bcx.frontend) return 0;
  return bcx.frontend->breakpointAltered(env, bcx);
}

common::MsgCode qzbcxpuloaded(common::Env& env, qzbcx& bcx, qzppu& unit) {
  if (bcx.breakpoints.empty()) return 0;
  std::unique_ptr<qzblo> here = qzblofromunit(env, *bcx.cx, unit);
  if (!here) return 0;
  for (auto it = bcx.breakpoints.rbegin(); it != bcx.breakpoints.rend(); ++it)
    if (qzbloequal((*it)->location.get(), here.get(), true)) {
      // One that stands in this unit already is left as it is.
      const auto& placed = (*it)->actions;
      if (std::any_of(placed.begin(), placed.end(), [&](const qzabp* a) { return a && a->unit == &unit; })) continue;
      if (common::MsgCode rc = qzbbppuenable(env, **it, unit)) return rc;
    }
  return 0;
}

void qzbcxpause(qzbcx& bcx) {
  if (bcx.callbacks.pause && bcx.callbacks.pause(bcx) != 0) return;
  bcx.request.store(kQzbcxPause);
}

void qzbcxabortrequest(qzbcx& bcx) {
  if (bcx.callbacks.abortRequest && bcx.callbacks.abortRequest(bcx) != 0) return;
  bcx.request.store(kQzbcxAbort);
}

int qzbcxinterrupt(common::Env& env, qzpcx& cx) {
  qzbcx* bcx = cx.remoteDebugger;
  if (!bcx) return kQzbcxNoRequest;
  const int word = bcx->request.exchange(kQzbcxNoRequest);
  if (word == kQzbcxAbort) qzbcxabort(env, bcx);
  return word;
}

qzbcxwaiting::qzbcxwaiting(qzbcx& bcx) : bcx_(bcx), saved_(bcx.waiting.load()) {
  bcx_.waiting.store(std::this_thread::get_id());
}

qzbcxwaiting::~qzbcxwaiting() { bcx_.waiting.store(saved_); }

}  // namespace qz
