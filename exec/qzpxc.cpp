// Execution contexts: one run of one entry point of a compiled program unit.
#include "exec/qzpxc.h"

#include <algorithm>
#include <string>

#include "common/env.h"
#include "engine/compile.h"
#include "engine/debug.h"
#include "engine/run.h"
#include "engine/vm.h"
#include "exec/qzacx.h"
#include "exec/qzpms.h"
#include "exec/qzpxcimage.h"
#include "foundation/qzpoc.h"
#include "foundation/qzfca.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcx.h"
#include "units/qzpbvvalues.h"
#include "units/qzpnd.h"
#include "units/qzppu.h"
#include "units/qzpss.h"
#include "units/qzpns.h"
#include "units/qzppucomp.h"
#include "units/qzpsdfind.h"

namespace qz {

namespace {

common::MsgCode loadTree(common::Env& env, qzpcx& cx, engine::vm::Session& session, qzppu& unit,
                         std::vector<qzppu*>& seen, const engine::vm::Proto** main = nullptr);

common::MsgCode pushed(common::Env& env, common::MsgCode code) {
  env.errors().push(code);
  return code;
}

// Aborts the run where it stands; the engine's abort leaves nothing on the
// kernel's error stack to drop here.
void abortRun(qzpxc& xc) {
  if (xc.run && xc.engine) xc.engine->abort(*xc.run);
  xc.cachedKey = nullptr;
}

void freeRun(qzpxc& xc) {
  if (xc.run && xc.engine) xc.engine->freeRun(xc.run);
  xc.run = nullptr;
  xc.cachedKey = nullptr;
}

// Session events: a unit in use that is invalidated, recompiled or loses
// its package state makes the run not runnable; so does the destruction of
// the context's own unit.
common::MsgCode unitEvent(common::Env& env, void* data, std::uint32_t bits, void* sender, void*) {
  auto& xc = *static_cast<qzpxc*>(data);
  auto* unit = static_cast<qzppu*>(sender);
  if (!unit) return 0;
  if (bits & kQzpcxEvDestroy) {
    if (unit == xc.unit) {
      if (xc.run) abortRun(xc);
      xc.unit = nullptr;
      xc.state = qzpxc::NotRunnable;
    }
    return 0;
  }
  // The stand-in of a stored unit is never what a run executes (the
  // database runs its own code): compiling it, as a breakpoint or a window
  // on it does, changes no run.
  const bool standIn = unit->is(kQzppuStoredStub) && unit->remote && !unit->remote->call;
  if ((bits & (kQzpcxEvReleased | kQzpcxEvDropState)) && !standIn) {
    int used = 0;
    common::ErrorFrame quiet(env.errors());
    if (qzpxcpureferenced(env, xc, *unit, used) == 0 && used) {
      if (xc.run) abortRun(xc);
      xc.state = qzpxc::NotRunnable;
    }
  }
  return 0;
}

bool isBlock(const qzppu& unit) { return (unit.kind & kQzppuBlock) != 0; }

// Shared preparation: number > 0 picks that entry; a name picks by name;
// neither the main entry.
common::MsgCode prepare(common::Env& env, qzpxc& xc, qzppu& unit, std::optional<std::uint16_t> number,
                        std::optional<std::string_view> name, std::span<const engine::vm::Value> args,
                        std::span<const engine::TypeKind> kinds, int entryKind) {
  qzpcx& cx = *xc.session;
  auto fail = [&](common::MsgCode code) {
    if (code) env.errors().push(code);
    freeRun(xc);
    xc.state = qzpxc::NotRunnable;
    return env.errors().last();
  };
  freeRun(xc);
  xc.args.assign(args.begin(), args.end());
  qzhvsinstance* in = qzhvsof(cx);
  if (!in || !in->currentSession()) return fail(kQzpcxNoEngine);
  if (!unit.checked) return fail(kQzpxcNotCompiled);
  // A block needs no instantiation and takes no arguments.
  if (isBlock(unit) && !args.empty()) return fail(kQzpxcArgsRefused);
  engine::vm::Session& session = *in->currentSession();
  // Embedded SQL runs on the session's connection; :NAME reaches the host
  // variables the session's callback vector answers for.
  in->linkSql(session, qzpocisconnected(env, cx, 0) ? cx.connection->main.service : nullptr);
  if (!cx.hostValues) cx.hostValues = std::make_shared<qzpbvvalues>(cx);
  session.setHostValues(cx.hostValues);
  // Code compiled against a table that changed since reads nothing from it.
  session.setLayoutGuard([&cx](const engine::CheckedUnit& u) { return qzpndstale(*cx.env, cx, u); });
  // A block loaded now gives its main code at once (the engine would
  // otherwise look it up among every body it holds).
  const engine::vm::Proto* blockMain = nullptr;
  {
    std::vector<qzppu*> seen;
    if (loadTree(env, cx, session, unit, seen, &blockMain)) return fail(0);
  }
  std::uint16_t entry = 1;
  if (number) {
    entry = *number;
  } else if (name) {
    if (qzpxcfindentrypt(env, cx, unit, *name, entry, kinds, entryKind)) return fail(0);
  }
  const engine::vm::Proto* proto =
      (blockMain && entry == 1 && isBlock(unit)) ? blockMain : session.entry(*unit.checked, entry);
  if (!proto) return fail(kQzpxcNoRunContext);
  engine::vm::RunContext* run = nullptr;
  qzfcaprotect(env, cx, qzfcaon::Report,
               [&] { run = session.createRun(proto, xc.args, !xc.is(kQzpxcNotSuspendable)); });
  if (!run) return fail(kQzpxcNoRunContext);
  xc.engine = &session;
  xc.run = run;
  xc.entry = entry;
  xc.unit = &unit;
  xc.state = qzpxc::Ready;
  return 0;
}

// Releases one context: its run, observers told 0x20, off the session.
common::MsgCode release(common::Env& env, qzpxc& xc) {
  qzpcx& cx = *xc.session;
  common::MsgCode rc = qzpxcendrun(env, xc);
  // The run goes first: a block's unit, destroyed by the release event,
  // can leave the engine only when no run refers to it.
  freeRun(xc);
  xc.observers.notify(env, &xc, kQzpxcEvRelease);
  if (cx.observers) cx.observers->remove(&xc);
  if (cx.runList) cx.runList->removeItem(&xc);
  if (cx.triggerRuns) cx.triggerRuns->removeItem(&xc);
  if (cx.allRuns) cx.allRuns->removeItem(&xc);
  if (cx.running == &xc) cx.running = nullptr;
  auto it = std::find_if(cx.runStore.begin(), cx.runStore.end(), [&](const auto& p) { return p.get() == &xc; });
  if (it != cx.runStore.end()) cx.runStore.erase(it);
  return rc;
}

}  // namespace

qzpxc* qzpxccreate(common::Env& env, qzpcx& cx, const qzpxcattrs& attrs) {
  if (!cx.allRuns) {
    env.errors().push(kQzpcxNoList);
    return nullptr;
  }
  auto xc = std::make_unique<qzpxc>();
  xc->session = &cx;
  if ((attrs.mask & kQzpxcSelfDestroy) && attrs.selfDestroy) xc->flags |= kQzpxcDestroyAfter;
  if ((attrs.mask & kQzpxcAttrBySend) && attrs.bySend) xc->flags |= kQzpxcBySend;
  if ((attrs.mask & kQzpxcAttrSuspendable) && attrs.notSuspendable) xc->flags |= kQzpxcNotSuspendable;
  xc->ns = cx.currentNamespace;
  qzpxc* raw = xc.get();
  cx.runStore.push_back(std::move(xc));
  cx.allRuns->append(raw);
  if (cx.observers) cx.observers->add(kQzpcxEvDestroy | kQzpcxEvReleased | kQzpcxEvDropState, unitEvent, raw);
  return raw;
}

common::MsgCode qzpxcinit(common::Env& env, qzpxc& xc, qzppu& unit, std::span<const engine::vm::Value> args) {
  return prepare(env, xc, unit, std::nullopt, std::nullopt, args, {}, 0);
}

common::MsgCode qzpxcentryinit(common::Env& env, qzpxc& xc, qzppu& unit, std::string_view name,
                               std::span<const engine::vm::Value> args, std::span<const engine::TypeKind> kinds,
                               int entryKind) {
  return prepare(env, xc, unit, std::nullopt, name, args, kinds, entryKind);
}

common::MsgCode qzpxcnuminit(common::Env& env, qzpxc& xc, qzppu& unit, std::uint16_t number,
                             std::span<const engine::vm::Value> args) {
  return prepare(env, xc, unit, number, std::nullopt, args, {}, 0);
}

common::MsgCode qzpxcfindentrypt(common::Env& env, qzpcx&, qzppu& unit, std::string_view name,
                                 std::uint16_t& number, std::span<const engine::TypeKind> kinds, int entryKind) {
  number = 0;
  if (!unit.checked) return pushed(env, kQzpxcNotCompiled);
  if (isBlock(unit)) return pushed(env, kQzpxcNoEntries);
  if (entryKind != 1 && entryKind != 2) entryKind = (unit.kind & kQzppuFunctions) ? 1 : 2;
  number = engine::vm::findEntry(*unit.checked, name, kinds, entryKind);
  if (number == 0) return pushed(env, kQzpxcNoMatch);
  return 0;
}

namespace {

// Loads the units a unit was compiled against before the unit itself (their
// code and storage must exist when its code is made), each once.
common::MsgCode loadTree(common::Env& env, qzpcx& cx, engine::vm::Session& session, qzppu& unit,
                         std::vector<qzppu*>& seen, const engine::vm::Proto** main) {
  if (std::find(seen.begin(), seen.end(), &unit) != seen.end()) return 0;
  seen.push_back(&unit);
  // A unit kept without its source runs from its compiled image.
  if (qzpxcimagehascode(unit))
    return qzpxcimageinstall(env, cx, session, unit, [&](qzppu& used) { return loadTree(env, cx, session, used, seen, nullptr); });
  if (!unit.checked) return 0;
  for (qzppu* d : unit.dependsOn)
    if (common::MsgCode rc = loadTree(env, cx, session, *d, seen)) return rc;
  // The built-in packages' own code is not debugged: steps pass over it.
  // Nor is a stub's: it only passes a call on to the database.
  if (unit.is(kQzppuBuiltin) || qzpsscall(unit)) engine::vm::setNoStops(session, unit.checked.get());
  if (!session.loaded(unit.checked.get())) {
    std::string error;
    const engine::vm::Proto* made = nullptr;
    bool ok = qzfcaprotect(env, cx, qzfcaon::Report, [&] { made = session.load(unit.checked, error, &unit); });
    if (main) *main = made;
    if (!ok || !error.empty()) {
      env.errors().push(kQzpxcLoadFailed, {error});
      return kQzpxcLoadFailed;
    }
  }
  // A package's or object type's body goes with its specification.
  if (unit.kind & (kQzppuPackageSpec | kQzppuTypeSpec)) {
    const std::uint32_t bodyKind = (unit.kind & kQzppuPackageSpec) ? kQzppuPackageBody : kQzppuTypeBody;
    qzppu* body = nullptr;
    if (auto name = qzppugname(env, cx, unit)) {
      common::ErrorFrame quiet(env.errors());
      // It lies where its specification was found: in the specification's
      // namespace, one of that namespace's libraries (read now when it was
      // not yet) or a parent; another namespace's package of the same name
      // is not its own.
      qzpns* home = unit.ns ? unit.ns : cx.currentNamespace;
      if (home)
        if (qzpnsr* record = qzpnsrfind(env, cx, *home, *name, bodyKind)) body = qzpnsrgetpu(env, cx, *record);
    }
    if (!body) body = qzpssbody(env, cx, unit);
    if (body) {
      qzpxccompiled(env, cx, *body);
      return loadTree(env, cx, session, *body, seen);
    }
  }
  return 0;
}

}  // namespace

void qzpxccompiled(common::Env& env, qzpcx& cx, qzppu& unit) {
  if (unit.checked || qzpsdbuiltin(env, cx, unit) || qzppuimageonly(unit)) return;
  // A unit read from a library is compiled when its code is first needed;
  // one that does not compile leaves its messages and no code.
  common::ErrorFrame quiet(env.errors());
  qzppucompile(env, unit);
}

common::MsgCode qzpxcload(common::Env& env, qzpcx& cx, engine::vm::Session& session, qzppu& unit) {
  std::vector<qzppu*> seen;
  return loadTree(env, cx, session, unit, seen);
}

common::MsgCode qzpxcsuspend(common::Env& env, qzpxc& xc, std::span<qzaac* const> actions) {
  if (xc.is(kQzpxcTriggerRun)) return pushed(env, kQzpxcTriggerSuspend);
  xc.stopActions.assign(actions.begin(), actions.end());
  xc.current = nullptr;
  const bool bySend = xc.is(kQzpxcBySend);
  xc.flags &= ~kQzpxcBySend;
  if (xc.run && xc.engine) xc.engine->suspend(*xc.run, bySend);
  if (xc.is(kQzpxcHoldsConnection)) xc.session->mode |= kQzpcxRunHoldsConnection;
  return 0;
}

common::MsgCode qzpxcreset(common::Env& env, qzpxc& xc) {
  qzpcx& cx = *xc.session;
  cx.mode &= ~kQzpcxRunHoldsConnection;
  common::MsgCode rc = 0;
  if (xc.state == qzpxc::Running || xc.state == qzpxc::Suspended) {
    abortRun(xc);
    xc.state = qzpxc::Failed;
    rc = qzpxcendrun(env, xc);
  }
  if (xc.is(kQzpxcDestroyAfter) && !xc.is(kQzpxcInRun))
    if (common::MsgCode d = qzpxcdestroy(env, &xc); d && !rc) rc = d;
  return rc;
}

common::MsgCode qzpxcdestroy(common::Env& env, qzpxc* xc) {
  if (!xc) return 0;
  qzpcx& cx = *xc->session;
  xc->flags |= kQzpxcMarked;
  qzpxcDestroyJavaState(cx, *xc);
  if (!cx.allRuns) return release(env, *xc);
  while (!cx.allRuns->empty()) {
    qzpxc* last = cx.allRuns->at(cx.allRuns->count() - 1);
    if (!last->is(kQzpxcMarked)) break;
    last->flags &= ~kQzpxcMarked;
    const int before = env.errors().count();
    common::MsgCode rc = release(env, *last);
    if (rc && env.errors().count() > before) return rc;
  }
  return 0;
}

common::MsgCode qzpxcpureferenced(common::Env& env, qzpxc& xc, qzppu& unit, int& used) {
  used = 0;
  if (xc.state != qzpxc::Ready && xc.state != qzpxc::Running && xc.state != qzpxc::Suspended) return 0;
  // A specification and its body are one piece of running code: a run in
  // either holds both.
  qzppuattrs a;
  a.words(0, pb::kCompanion);
  qzppuget(env, &unit, a);
  qzppu* copy = unit.openCopy;
  qzppu* companion = a.companion;
  auto holds = [&](const qzppu* u) { return u && (u == &unit || u == copy || u == companion); };
  if (holds(xc.unit)) {
    used = 1;
    return 0;
  }
  if (!xc.run) return 0;
  qzpcx& cx = *xc.session;
  const auto& frames = qzpxcframes(env, xc);
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    if (holds(qzpfrunit(env, cx, *it))) {
      used = 1;
      break;
    }
  }
  return 0;
}

int qzpxcnamespaceactive(common::Env&, qzpcx& cx, qzpns* ns) {
  if (!cx.allRuns) return 0;
  for (std::size_t i = cx.allRuns->count(); i-- > 0;)
    if (cx.allRuns->at(i)->ns == ns) return 1;
  return 0;
}

common::MsgCode qzpxcraise(common::Env& env, qzpxc& xc, int number) {
  if (xc.state == qzpxc::NotRunnable) return pushed(env, kQzpxcNotRunnable);
  if (!xc.run || !xc.engine || !xc.engine->raiseIn(*xc.run, number)) return pushed(env, kQzpxcNotReady);
  return 0;
}

const std::vector<engine::vm::FrameInfo>& qzpxcframes(common::Env& env, qzpxc& xc) {
  if (xc.cachedKey == &xc.snapshot) return xc.snapshot;
  xc.snapshot.clear();
  if (xc.run && xc.engine) {
    qzfcaprotect(env, *xc.session, qzfcaon::Report, [&] { xc.snapshot = xc.engine->frames(*xc.run); });
    xc.cachedKey = &xc.snapshot;
  }
  return xc.snapshot;
}

common::MsgCode qzpxcframe(common::Env& env, qzpxc& xc, int number, engine::vm::FrameInfo& frame) {
  if (xc.state == qzpxc::NotRunnable) return pushed(env, kQzpxcNotRunnable);
  const auto& frames = qzpxcframes(env, xc);
  if (frames.empty()) return pushed(env, kQzpxcNoFrame);
  if (number < 0 || static_cast<std::size_t>(number) >= frames.size()) return pushed(env, kQzpxcFrameRange);
  frame = frames[static_cast<std::size_t>(number)];
  return 0;
}

int qzpxcrunblock(common::Env& env, qzpcx& cx, qzppu& block) {
  qzpxcattrs a;
  a.mask = kQzpxcSelfDestroy;
  a.selfDestroy = 1;
  qzpxc* xc = qzpxccreate(env, cx, a);
  if (!xc) {
    qzppudestroy(env, &block);
    return 2;
  }
  // The block's unit lives as long as its run.
  xc->observers.add(
      kQzpxcEvRelease,
      [](common::Env& e, void* data, std::uint32_t, void*, void*) -> common::MsgCode {
        return qzppudestroy(e, static_cast<qzppu*>(data));
      },
      &block);
  if (qzpxcinit(env, *xc, block)) {
    qzpxcdestroy(env, xc);
    return 2;
  }
  return qzpxcrun(env, *xc);
}

void qzpxcInitializeJavaState(qzpcx& cx, qzpxc& xc) {
  // The Java state of the session opens local reference frames; a session
  // without Java has none to open.
  if (!xc.is(kQzpxcJavaFrame) && cx.javaPresent) xc.flags |= kQzpxcJavaFrame;
}

void qzpxcDestroyJavaState(qzpcx&, qzpxc& xc) { xc.flags &= ~kQzpxcJavaFrame; }

void qzpxctimeradd(qzpxctimer& timer, std::uint64_t elapsed) {
  if (timer.state == kQzpxcTimerIdle) return;
  timer.us += elapsed;
  if (timer.state == kQzpxcTimerStopPending) timer.state = kQzpxcTimerIdle;
}

void qzpxctimerscredit(qzpcx& cx, std::uint64_t elapsed) {
  if (!cx.profilerTimers) return;
  cx.profilerTimers->walk([elapsed](std::string_view, void* t) {
    qzpxctimeradd(*static_cast<qzpxctimer*>(t), elapsed);
    return true;
  });
}

}  // namespace qz
