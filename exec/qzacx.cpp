// The debug-action context of a session and the header every debug action begins with.
#include "exec/qzacx.h"

#include <algorithm>
#include <string>

#include "common/env.h"
#include "exec/qzast.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcx.h"
#include "foundation/qzper.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "exec/qzpms.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units/qzpsp.h"
#include "units/qzpspeval.h"

namespace qz {

namespace {
constexpr std::size_t kLineRoom = 512;
}

int qzaac::type() const {
  switch (kind) {
    case kQzaacBreakpoint: return qzpsdaction::Breakpoint;
    case kQzaacTrigger: return qzpsdaction::Trigger;
    default: return qzpsdaction::Step;
  }
}

// Finds the format by its code, fills it in and sends the line to the interpreter when the session
// has one, otherwise to the session's own message output. The newline is added after formatting,
// so it does not count against kLineRoom.
common::MsgCode qzacxprint(common::Env& env, qzpcx& cx, common::MsgCode code,
                           std::span<const std::string_view> texts, std::span<const std::int32_t> ints) {
  std::string format;
  if (common::MsgCode rc = qzpstfind(env, cx, 0, code, format)) return rc;
  std::string line;
  if (common::MsgCode rc = qzxstprintf(env, line, kLineRoom, format, texts, ints)) return rc;
  line += '\n';
  if (cx.interpreter) return cx.interpreter->message(env, line);
  return qzpcxmessage(env, cx, line);
}

// The unit returned is the caller's to destroy. Null covers several failures, but failCode is
// pushed only when the code does not compile; a failed name lookup or unit creation returns
// without it.
qzppu* qzacxcompile(common::Env& env, qzacx& acx, std::string_view text, common::MsgCode nameCode, int id,
                    common::MsgCode failCode) {
  qzpcx& cx = *acx.session;
  std::string format, name;
  if (qzpstfind(env, cx, 0, nameCode, format, 30)) return nullptr;
  const std::int32_t ids[] = {id};
  if (qzxstprintf(env, name, 32, format, {}, ids)) return nullptr;
  // Trigger code may be a bare statement list; it runs as a block.
  std::string source(text);
  if (qzpsptype(env, source) == kQzppuUnknown) source = "BEGIN\n" + source + "\nEND;";
  // The code belongs to its action: lists of the session's units (and the
  // count of units a quit would lose) leave it out from its making on, so it
  // is never taken for a unit of the user's own and deleted apart from it.
  qzppu* unit = qzppucreatenamed(env, cx, source, name, true);
  if (!unit) return nullptr;
  if (qzppucompile(env, *unit) != kQzppuCompileOk) {
    // The messages are printed while the unit that holds them still exists.
    qzppuprintmsgs(env, *unit);
    qzppudestroy(env, unit);
    env.errors().push(failCode);
    return nullptr;
  }
  return unit;
}

bool qzacxwhere(common::Env& env, qzpcx& cx, qzppu*& unit, std::int32_t& line) {
  unit = nullptr;
  line = 0;
  common::ErrorFrame quiet(env.errors());
  qzpmsframe f;
  if (qzpmsget(env, cx.machineState.get(), -2, f)) return false;
  unit = qzpfrunit(env, cx, f.frame);
  line = static_cast<std::int32_t>(f.frame.line);
  return true;
}

// Tries the unit's title first, cut to 79 characters, then its name, cut to 30, and falls back to
// the anonymous text. A null unit goes straight to the fallback.
std::string qzacxunitname(common::Env& env, qzpcx& cx, qzppu* unit, common::MsgCode anonymous) {
  if (unit) {
    if (unit->title && !unit->title->empty()) return unit->title->substr(0, 79);
    if (auto name = qzppugname(env, cx, *unit)) return name->substr(0, 30);
  }
  std::string text;
  qzpstfind(env, cx, 0, anonymous, text, 30);
  return text;
}

std::unique_ptr<qzacx> qzacxcreate(common::Env& env, qzpcx& cx) {
  auto acx = std::make_unique<qzacx>();
  acx->session = &cx;
  acx->actions = std::make_unique<std::vector<std::unique_ptr<qzaac>>>();
  // The session and the list have to be in place first, since qzaacinit refuses a context without
  // a list.
  acx->step = qzastcreate(env, *acx);
  if (!acx->step) return nullptr;
  return acx;
}

common::MsgCode qzacxdestroy(common::Env& env, std::unique_ptr<qzacx> acx) {
  if (!acx) return 0;
  // The list is detached first, so that each destruction leaves it alone.
  auto list = std::move(acx->actions);
  common::MsgCode first = 0;
  if (list) {
    for (auto& a : *list) {
      if (!a) continue;
      // Listeners hear of the end while the action is still whole; only then is it released and
      // freed. An error does not stop the loop, and the first one is what the caller gets.
      a->listeners.notify(env, a.get(), kQzaacEvDestroy);
      if (common::MsgCode rc = a->release(env); rc && !first) first = rc;
      a.reset();
    }
  }
  // The step action was one of those just freed, so the pointer must not outlive the loop.
  acx->step = nullptr;
  return first;
}

// One above the highest id in use, so gaps stay open: ids 1, 2 and 5 give 6. An empty list gives
// 1, as does one holding only the step action with its id 0.
int qzacxidgen(qzacx& acx) {
  int high = 0;
  if (acx.actions)
    for (const auto& a : *acx.actions)
      if (a) high = std::max(high, a->id);
  return high + 1;
}

qzaac* qzaacfind(qzacx& acx, int id) {
  if (!acx.actions) return nullptr;
  for (const auto& a : *acx.actions)
    if (a && a->id == id) return a.get();
  return nullptr;
}

// Hands the action to the context's list and returns a plain pointer, valid until the action is
// destroyed. Nothing is announced here; the caller does that with qzaaccnotify when the action is
// complete.
qzaac* qzaacinit(common::Env& env, std::unique_ptr<qzaac> action, qzacx& acx, int kind, int enabled, int id) {
  if (!action || !acx.actions) {
    env.errors().push(kQzaacIncomplete);
    return nullptr;
  }
  action->acx = &acx;
  action->kind = kind;
  action->enabledWord = enabled;
  if (kind == kQzaacStep) action->id = 0;
  else action->id = id > 0 && !qzaacfind(acx, id) ? id : qzacxidgen(acx);
  // An action made again under its old id takes its old place.
  auto& list = *acx.actions;
  // The list stays sorted by id. With 0, 1 and 3 present, a new 2 goes in before 3, and a new
  // highest id goes to the end.
  const auto at = std::find_if(list.begin(), list.end(), [&](const auto& a) { return a && a->id > action->id; });
  return list.insert(at, std::move(action))->get();
}

common::MsgCode qzaaccnotify(common::Env& env, qzaac& action) {
  return action.acx->observers.notify(env, &action, kQzacxEvNew);
}

// The word changes before the listeners are told. If one of them fails, onEnabled is skipped but
// the word keeps its new value.
common::MsgCode qzaacset(common::Env& env, qzaac& action, int enabled) {
  action.enabledWord = enabled;
  if (common::MsgCode rc = action.listeners.notify(env, &action, enabled ? kQzaacEvEnabled : kQzaacEvDisabled))
    return rc;
  return action.onEnabled(env);
}

common::MsgCode qzaacdestroy(common::Env& env, qzaac* action) {
  if (!action) return 0;
  action->listeners.notify(env, action, kQzaacEvDestroy);
  common::MsgCode rc = action->release(env);
  // Read before the erase, which frees the action; nothing may touch the action after that.
  qzacx* acx = action->acx;
  if (acx && acx->actions) {
    auto& list = *acx->actions;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == action; });
    if (it != list.end()) {
      // Destroying the step action leaves the session without one.
      if (acx->step == action) acx->step = nullptr;
      list.erase(it);
      return rc;
    }
  }
  return rc;
}

// The actions are gathered before any is asked, so the loop does not walk the context's list while
// wants runs. The answers about stopping are not used here; an error ends the round.
common::MsgCode qzacxenter(common::Env& env, qzacx& acx) {
  if (!acx.actions) return 0;
  std::vector<qzaac*> kind1;
  for (const auto& a : *acx.actions)
    if (a && a->enabled() && a->kind == kQzaacTrigger && a->runsAtEveryStop()) kind1.push_back(a.get());
  for (qzaac* a : kind1) {
    bool stop = false;
    if (common::MsgCode rc = a->wants(env, stop)) return rc;
  }
  return 0;
}

// Runs the unit in an execution of its own and returns 0 when it ends normally. The exception
// number is set only when an exception ended the code.
common::MsgCode qzacxruntrig(common::Env& env, qzacx& acx, qzppu& unit, int& exception) {
  exception = 0;
  qzpcx& cx = *acx.session;
  qzpxcattrs none;
  qzpxc* xc = qzpxccreate(env, cx, none);
  if (!xc) return env.errors().last();
  common::MsgCode rc = 0;
  // Trigger code never stops: no stoppable run is needed for it.
  xc->flags |= kQzpxcTriggerRun | kQzpxcNotSuspendable;
  if (qzpxcinit(env, *xc, unit)) {
    rc = env.errors().last();
  } else {
    // Listed only while it runs; it must be off the list before qzpxcdestroy below.
    if (cx.triggerRuns) cx.triggerRuns->append(xc);
    int r = qzpxcrun(env, *xc);
    // A result of 1 means the code stopped all the same. It is run on until it ends, and the call
    // reports kQzacxTriggerStopped even if the rest went well.
    if (r == 1) {
      while (r == 1) r = qzpxcrun(env, *xc);
      env.errors().push(kQzacxTriggerStopped);
      rc = kQzacxTriggerStopped;
    } else if (r == 2) {
      rc = env.errors().last();
      // The exception that ended the code, whatever listeners of the run's
      // end pushed after it.
      if (xc->run) exception = xc->run->exceptionNumber();
    }
    if (cx.triggerRuns) cx.triggerRuns->removeItem(xc);
  }
  qzpxcdestroy(env, xc);
  return rc;
}

common::MsgCode qzacxsuspend(common::Env& env, qzacx& acx, int reason) {
  (void)reason;
  qzpcx& cx = *acx.session;
  // Without a running execution there is nothing to suspend, and the caller gets an error instead
  // of a silent success.
  if (!cx.running) {
    env.errors().push(common::msgcode("qzpcx", 2));
    return env.errors().last();
  }
  return qzpxcsuspend(env, *cx.running, {});
}

common::MsgCode qzacxdecide(common::Env& env, qzpxc& xc, qzaac*& taken) {
  taken = nullptr;
  // A copy, so that changes to the execution's own list during wants do not disturb the loop.
  const std::vector<qzaac*> asked = xc.stopActions;
  for (qzaac* a : asked) {
    bool stop = false;
    if (common::MsgCode rc = a->wants(env, stop)) return rc;
    // The first action that wants the stop gets it, and those after it are not asked.
    if (stop) {
      taken = a;
      break;
    }
  }
  xc.current = taken;
  qzpcx& cx = *xc.session;
  const bool newest = cx.runList && !cx.runList->empty() && cx.runList->at(cx.runList->count() - 1) == &xc;
  // With no taker, the execution is marked to run again, but only if it is suspended and the last
  // in the run list; an older one beneath it is left unmarked.
  if (!taken && newest && xc.state == qzpxc::Suspended) xc.flags |= kQzpxcRunAgain;
  return 0;
}

}  // namespace qz
