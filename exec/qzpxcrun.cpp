// The run loop: runs a prepared context or resumes a suspended one on the
// caller's stack until the program finishes, fails or stops for debugging.
// Around each engine call it arms the debug flags the session's actions
// need, keeps the session's record of the running program, times the call
// for the profiler's timers and turns the engine's answer into a state and
// a message; the run's watchers hear what happened.
#include <chrono>
#include <string>

#include "common/env.h"
#include "engine/run.h"
#include "engine/vm.h"
#include "exec/qzabp.h"
#include "exec/qzacx.h"
#include "exec/qzast.h"
#include "exec/qzatr.h"
#include "exec/qzbcx.h"
#include "exec/qzpms.h"
#include "exec/qzpprstop.h"
#include "exec/qzpxc.h"
#include "exec/qzpxchook.h"
#include "foundation/qzfca.h"
#include "foundation/qzpcx.h"
#include "units/qzppu.h"

namespace qz {

namespace {

constexpr int kBreakException = 300000;

// The message of a run that ended with an unhandled exception.
void unhandled(common::Env& env, const engine::vm::RunResult& r) {
  const int n = r.number;
  const std::string number = std::to_string(n);
  if (n >= 20000 && n <= 29999 && !r.message.empty()) {
    env.errors().push(kQzpxcApplication, {r.message});
    return;
  }
  // The break exception ends trigger code that asks for a stop; its
  // message is the number alone.
  const std::string text = n == kBreakException ? std::string() : r.message;
  env.errors().push(kQzpxcUnhandled, {number, text});
}

}  // namespace

common::MsgCode qzpxcarm(common::Env& env, qzpcx& cx, qzpxc& xc) {
  xc.armed = 0;
  // Trigger code never stops: nothing to arm.
  if (!xc.run || xc.is(kQzpxcTriggerRun)) return 0;
  const std::uint32_t before = xc.run->flags();
  qzacx* acx = cx.debugActions.get();
  // The remote debugger's request word: a pause stops at the next
  // statement; an abort is told to the host here and ended by the engine's
  // interrupt check, which takes the word.
  qzbcx* bcx = qzbcxof(cx);
  const int request = bcx ? bcx->request.load() : kQzbcxNoRequest;
  if (request == kQzbcxAbort) qzbcxabort(env, bcx);
  if (acx && request == kQzbcxPause && acx->step) {
    bcx->request.store(kQzbcxNoRequest);
    qzastattrs a;
    a.mode = kQzastInto;
    if (common::MsgCode rc = qzaacset(env, *acx->step, 1)) return rc;
    if (common::MsgCode rc = qzastset(env, *acx->step, a)) return rc;
  }
  if (acx && acx->actions) {
    for (const auto& a : *acx->actions) {
      if (!a) {
        env.errors().push(kQzpxcNullAction);
        return kQzpxcNullAction;
      }
      if (!a->enabled()) continue;
      if (a->kind == kQzaacTrigger) {
        if (static_cast<qzatr&>(*a).triggerKind == 0) qzpsxsetflags(env, *xc.run, kQzpsxStepInto, true);
      } else if (a->kind == kQzaacBreakpoint) {
        auto& bp = static_cast<qzabp&>(*a);
        if (bp.exceptions && !bp.exceptions->empty()) qzpsxsetflags(env, *xc.run, kQzpsxException, true);
      } else if (a->kind == kQzaacStep) {
        auto& st = static_cast<qzast&>(*a);
        if (st.mode != kQzastTo && st.stop) qzpsxsetflags(env, *xc.run, st.stop->kind, true);
      }
    }
  }
  // Only the bits this arming turned on are taken off again.
  xc.armed = xc.run->flags() & ~before;
  if (cx.traceHook) {
    xc.tracedWord = before;
    qzpsxsettracepuflags(*xc.run);
  }
  return 0;
}

void qzpxcdisarm(qzpxc& xc) {
  if (xc.run && xc.tracedWord) xc.run->setFlags(*xc.tracedWord);
  else if (xc.run && xc.armed) xc.run->setFlags(xc.run->flags() & ~xc.armed);
  xc.tracedWord.reset();
  xc.armed = 0;
}

common::MsgCode qzpxcendrun(common::Env& env, qzpxc& xc) {
  if (!xc.is(kQzpxcStarted)) return 0;
  qzpcx& cx = *xc.session;
  common::MsgCode rc = 0;
  if (!xc.is(kQzpxcTriggerRun)) {
    if (cx.runList) cx.runList->removeItem(&xc);
    xc.cachedKey = nullptr;
    const int before = env.errors().count();
    qzpmsframe f;
    if (qzpmsget(env, cx.machineState.get(), -1, f)) {
      const common::MsgCode top = env.errors().last();
      if (top == kQzpmsRange || top == kQzpmsNoStack || top == kQzpxcNoFrame) {
        while (env.errors().count() > before) env.errors().pop();
        common::ErrorFrame quiet(env.errors());
        qzpmsresetscope(env, cx.machineState.get());
      } else {
        rc = top;
      }
    }
    // A step still pending for a run that ended goes with it.
    if (cx.debugActions && cx.debugActions->step && cx.debugActions->step->enabled() &&
        (!cx.runList || cx.runList->empty()))
      qzaacset(env, *cx.debugActions->step, 0);
  }
  xc.flags &= ~kQzpxcStarted;
  xc.observers.notify(env, &xc, kQzpxcEvEnd);
  qzpcxnotify(env, cx, &xc, kQzpcxEvRunEnded);
  return rc;
}

int qzpxcrun(common::Env& env, qzpxc& xc) {
  // A run stopped in the database goes on when its stop returns.
  if (qzpprserverrun(xc)) {
    xc.state = qzpxc::Running;
    return 0;
  }
  qzpcx& cx = *xc.session;
  qzppu* savedUnit = cx.currentUnit;
  qzpxc* savedRunning = cx.running;
  const bool nested = xc.is(kQzpxcInRun);
  auto refuse = [&](common::MsgCode code) {
    env.errors().push(code);
    xc.state = qzpxc::Failed;
  };
  bool refused = true;
  if (cx.mode & kQzpcxRunsRefused) refuse(kQzpxcRunsRefused);
  else if (xc.state == qzpxc::NotRunnable) refuse(kQzpxcNotRunnable);
  else if (!xc.unit) refuse(kQzpxcNoUnit);
  else if (xc.state != qzpxc::Ready && xc.state != qzpxc::Suspended) refuse(kQzpxcNotReady);
  else refused = false;
  // The front end acts before every start and resumption (modes 1 and 3);
  // when it fails the engine is not called.
  if (!refused && !xc.is(kQzpxcTriggerRun))
    if (qzbcx* bcx = qzbcxof(cx); bcx && bcx->frontend && qzbcxprocess(env, *bcx)) {
      xc.state = qzpxc::Failed;
      refused = true;
    }

  if (!refused) {
    xc.flags |= kQzpxcInRun;
    cx.currentUnit = xc.unit;
    cx.running = &xc;
    const bool first = xc.state == qzpxc::Ready;
    if (first && !xc.is(kQzpxcTriggerRun) && cx.runList) cx.runList->append(&xc);
    bool failed = xc.observers.notify(env, &xc, first ? kQzpxcEvStart : kQzpxcEvResume) != 0;
    if (failed) xc.state = qzpxc::Failed;
    if (!failed && xc.is(kQzpxcSkip)) {
      xc.flags &= ~kQzpxcSkip;
    } else if (!failed) {
      qzpxchooks(cx, *xc.engine);
      for (;;) {
        xc.state = qzpxc::Running;
        xc.flags &= ~(kQzpxcRunAgain | kQzpxcWasSuspended | kQzpxcContinue);
        if (xc.is(kQzpxcTriggerRun)) qzpmsresetscope(env, cx.machineState.get());
        xc.flags |= kQzpxcStarted;
        if (qzpxcarm(env, cx, xc)) {
          xc.state = qzpxc::Failed;
          break;
        }
        xc.cachedKey = nullptr;
        if (xc.is(kQzpxcHoldsConnection)) cx.mode &= ~kQzpcxRunHoldsConnection;
        cx.mode |= kQzpcxEngineRun;
        engine::vm::RunResult r;
        qzppu* unit = xc.unit;
        ++unit->runs;
        // The slice is timed only while some profiler timer runs.
        const bool timed = cx.profilerWord != 0;
        const auto began = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
        const bool ran = qzfcaprotect(env, cx, qzfcaon::Report, [&] { r = xc.engine->resume(*xc.run); });
        if (timed) {
          const auto spent = std::chrono::steady_clock::now() - began;
          qzpxctimerscredit(cx, static_cast<std::uint64_t>(
                                    std::chrono::duration_cast<std::chrono::microseconds>(spent).count()));
        }
        // The unit may have been destroyed by code the run called back into.
        if (xc.unit == unit) --unit->runs;
        cx.mode &= ~kQzpcxEngineRun;
        xc.cachedKey = nullptr;
        qzpxcdisarm(xc);
        if (!ran) {
          env.errors().push(kQzpxcEngineFailed);
          xc.state = qzpxc::Failed;
        } else if (xc.state == qzpxc::NotRunnable) {
          // A unit it uses went away while it ran.
          env.errors().push(kQzpxcNotRunnable);
          xc.state = qzpxc::Failed;
        } else {
          switch (r.state) {
            case engine::vm::RunState::Finished:
              xc.state = qzpxc::Finished;
              break;
            case engine::vm::RunState::Failed:
              if (r.number == engine::vm::kRunAborted) env.errors().push(kQzpxcUnhandled, {std::to_string(r.number), r.message});
              else env.errors().push(kQzpxcEngineFailed, {r.message});
              xc.state = qzpxc::Failed;
              break;
            case engine::vm::RunState::Suspended:
            case engine::vm::RunState::SuspendedBySend:
              xc.flags |= kQzpxcWasSuspended;
              xc.state = qzpxc::Suspended;
              if (xc.is(kQzpxcHoldsConnection)) cx.mode |= kQzpcxRunHoldsConnection;
              break;
            case engine::vm::RunState::Unhandled:
              unhandled(env, r);
              xc.state = qzpxc::Failed;
              break;
            default:
              env.errors().push(kQzpxcBadResult);
              xc.state = qzpxc::Failed;
          }
        }
        if (xc.state != qzpxc::Suspended) break;
        // A suspension asked for with the run-again flag only ends the
        // slice (a profiler timer operation): no stop, the run goes on.
        if (xc.is(kQzpxcRunAgain)) continue;
        if (xc.observers.notify(env, &xc, kQzpxcEvStop) == 0) {
          qzacx* acx = cx.debugActions.get();
          common::MsgCode rc = 0;
          qzbcx* bcx = qzbcxserver(cx);
          if (bcx && bcx->frontend) {
            rc = qzbcxstop(env, *bcx, xc);
          } else if (acx && acx->stopHook) {
            rc = acx->stopHook(env, xc);
          } else {
            qzaac* taken = nullptr;
            rc = qzacxdecide(env, xc, taken);
          }
          if (rc) {
            xc.state = qzpxc::Failed;
            break;
          }
        } else {
          xc.state = qzpxc::Failed;
          break;
        }
        if (xc.is(kQzpxcRunAgain) || xc.is(kQzpxcContinue)) {
          if (xc.state == qzpxc::NotRunnable) {
            env.errors().push(kQzpxcNotRunnable);
            xc.state = qzpxc::Failed;
            break;
          }
          if (xc.state == qzpxc::Suspended) continue;
          // A nested resume from inside the stop took the run on already.
          break;
        }
        if (xc.state == qzpxc::Suspended && xc.observers.notify(env, &xc, kQzpxcEvReturnSuspended))
          xc.state = qzpxc::Failed;
        break;
      }
    }
  }
  if (xc.state == qzpxc::Failed && xc.run && xc.engine && xc.run->status() == engine::vm::RunStatus::Suspended)
    xc.engine->abort(*xc.run);
  if (xc.state != qzpxc::Suspended) qzpxcendrun(env, xc);
  cx.currentUnit = savedUnit;
  cx.running = savedRunning;
  if (!nested) xc.flags &= ~kQzpxcInRun;
  const int result = xc.state == qzpxc::Suspended ? 1 : (xc.state == qzpxc::Finished ? 0 : 2);
  if (result == 1 || nested) return result;
  qzfcakgerr(env, cx);
  if (xc.is(kQzpxcDestroyAfter)) qzpxcdestroy(env, &xc);
  return result;
}

}  // namespace qz
