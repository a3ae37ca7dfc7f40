// The engine's side of stops: the debug hook that hands each debug event of a session's runs to the debug-event.
#include "exec/qzpxchook.h"

#include <atomic>
#include <vector>

#include "common/env.h"
#include "engine/debug.h"
#include "engine/vm.h"
#include "exec/qzacx.h"
#include "exec/qzast.h"
#include "exec/qzbcx.h"
#include "exec/qzpprstop.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcx.h"
#include "units/qzpsdacc.h"
#include "units/qzpsddebug.h"

namespace qz {

namespace {

std::atomic<int> gPause{0};
std::atomic<int> gAbort{0};

// The stopped run as the debug-event test sees it.
class Run final : public qzpsdrun {
 public:
  Run(qzpcx& cx, qzpxc& xc, const engine::vm::StopEvent& ev) : cx_(cx), xc_(xc), ev_(ev) {}
  bool triggerRun() const override { return xc_.is(kQzpxcTriggerRun); }
  bool stop(common::Env& env, int, qzpsdstop& where) override {
    if (!qzpsdreadstop(env, cx_, ev_, where)) return false;
    if (xc_.engine && ev_.reason != engine::vm::StopReason::Break)
      where.lineSite = engine::vm::atLineSite(*xc_.engine, *ev_.run);
    return true;
  }
  void stepInto(common::Env&) override {}
  void unknownUnit() override {}
  std::optional<std::string> innermostFrame(common::Env&) override { return std::string(ev_.subprogram); }

 private:
  qzpcx& cx_;
  qzpxc& xc_;
  const engine::vm::StopEvent& ev_;
};

// The session's actions as the debug-event test sees them.
class Debugger final : public qzpsddebugger {
 public:
  Debugger(qzpcx& cx, qzpxc& xc) : cx_(cx), xc_(xc) {}
  std::vector<qzpsdaction*> actions() override {
    std::vector<qzpsdaction*> out;
    if (cx_.debugActions && cx_.debugActions->actions)
      for (const auto& a : *cx_.debugActions->actions)
        if (a && a->kind != kQzaacStep) out.push_back(a.get());
    return out;
  }
  qzpsdaction* step() override { return cx_.debugActions ? cx_.debugActions->step : nullptr; }
  bool tracing() const override { return static_cast<bool>(cx_.traceHook); }
  void report(common::Env& env, std::string_view, int code) override { cx_.traceHook(env, cx_, code, &xc_); }
  bool remote() const override { return qzbcxserver(cx_) != nullptr; }
  bool suspend(common::Env& env, std::span<qzpsdaction* const> stops) override {
    std::vector<qzaac*> list;
    for (qzpsdaction* s : stops) list.push_back(static_cast<qzaac*>(s));
    return qzpxcsuspend(env, xc_, list) == 0;
  }

 private:
  qzpcx& cx_;
  qzpxc& xc_;
};

qzpxc* contextOf(qzpcx& cx, const engine::vm::RunContext* run) {
  if (cx.running && cx.running->run == run) return cx.running;
  if (cx.allRuns)
    for (qzpxc* xc : *cx.allRuns)
      if (xc->run == run) return xc;
  return nullptr;
}

// A pause stops where the run stands: the step action, set to step into,
// reports the location.
void pauseStop(common::Env& env, qzpcx& cx, qzpxc& xc, const engine::vm::StopEvent& ev) {
  qzacx* acx = cx.debugActions.get();
  if (!acx || !acx->step) return;
  qzast& step = *acx->step;
  qzastattrs a;
  a.mode = kQzastInto;
  a.count = 1;
  // Enabling drops the stop record, so the mode comes after it.
  if (qzaacset(env, step, 1) || qzastset(env, step, a)) return;
  qzpsdstop where;
  step.unit = nullptr;
  if (qzpsdreadstop(env, cx, ev, where) && where.libraryUnit)
    step.unit = qzplu2progunit(env, cx, *where.libraryUnit, where.unitKind);
  step.line = static_cast<std::int32_t>(ev.line);
  qzaac* list[] = {&step};
  qzpxcsuspend(env, xc, list);
}

}  // namespace

void qzpxchooks(qzpcx& cx, engine::vm::Session& session) {
  qzpcx* pcx = &cx;
  engine::vm::setDebugHook(session, [pcx](const engine::vm::StopEvent& ev) {
    qzpcx& cx = *pcx;
    common::Env& env = *cx.env;
    qzpxc* xc = contextOf(cx, ev.run);
    if (!xc || xc->is(kQzpxcTriggerRun)) return;
    // Raised by stored code that took its own stop for it: not again here.
    if (ev.reason == engine::vm::StopReason::Exception && qzpprtakeraised(cx, ev.exception) && ev.elsewhere) return;
    // The frames changed since the last event: a step counts them afresh.
    xc->cachedKey = nullptr;
    xc->exception = ev.reason == engine::vm::StopReason::Exception ? ev.exception : 0;
    if (ev.reason == engine::vm::StopReason::Interrupt) {
      pauseStop(env, cx, *xc, ev);
      return;
    }
    Run run(cx, *xc, ev);
    Debugger dbg(cx, *xc);
    const int kind = ev.reason == engine::vm::StopReason::Exception ? kQzpsdEvException : kQzpsdEvLine;
    qzpsddebughook(env, cx, &run, dbg, kind, static_cast<std::uint32_t>(ev.exception));
  });
  engine::vm::setInterruptCheck(session, [pcx]() {
    // The host's moment first (a windowed host repaints and reads its stop
    // keys, which ask for a pause as Ctrl-C does).
    if (qzpsdacc acc = qzpsdgetacc(pcx->serviceVector.get())) acc(*pcx);
    // One check for both: the terminal's Ctrl-C and the remote debugger's
    // request word (an abort is told to the host as it is taken).
    int remote = kQzbcxNoRequest;
    if (qzbcx* bcx = qzbcxof(*pcx); bcx && bcx->request.load(std::memory_order_relaxed) != kQzbcxNoRequest)
      remote = qzbcxinterrupt(*pcx->env, *pcx);
    if (remote == kQzbcxAbort || gAbort.exchange(0, std::memory_order_relaxed) != 0) {
      gPause.store(0, std::memory_order_relaxed);
      return engine::vm::Interrupt::Abort;
    }
    if (remote == kQzbcxNoRequest && gPause.load(std::memory_order_relaxed) == 0) return engine::vm::Interrupt::None;
    gPause.store(0, std::memory_order_relaxed);
    qzpxc* xc = pcx->running;
    // A run that cannot stop is ended instead.
    if (!xc || xc->is(kQzpxcTriggerRun) || xc->is(kQzpxcNotSuspendable)) return engine::vm::Interrupt::Abort;
    return engine::vm::Interrupt::Pause;
  });
}

bool qzpxcsqlinterrupt(qzpcx& cx) {
  if (qzpsdacc acc = qzpsdgetacc(cx.serviceVector.get())) acc(cx);
  // Stored code under the interpreter's debugger pauses at its next
  // statement: the pause is left for that stop, an end request is taken.
  if (qzpprpausable(cx)) return gAbort.exchange(0, std::memory_order_relaxed) != 0;
  return qzpxctakepause();
}

bool qzpxctakepauserequest() {
  // Read first: asked at every statement of stored code under the debugger.
  return gPause.load(std::memory_order_relaxed) != 0 && gPause.exchange(0, std::memory_order_relaxed) != 0;
}

void qzpxcabort() { gAbort.store(1, std::memory_order_relaxed); }

void qzpxcpause() { gPause.store(1, std::memory_order_relaxed); }

bool qzpxctakepause() {
  const bool abort = gAbort.exchange(0, std::memory_order_relaxed) != 0;
  return gPause.exchange(0, std::memory_order_relaxed) != 0 || abort;
}

}  // namespace qz
