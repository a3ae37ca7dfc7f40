// Server-side stops of stored code: the actions hit at each statement
// (breakpoints, debug triggers, the step action), trigger code run there,
// and the interpreter's nested loop at a stop; the probe's requests.
#include "exec/qzpprstop.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/env.h"
#include "db/session.h"
#include "db/statement.h"
#include "db/value.h"
#include "engine/compile.h"
#include "engine/db_debug.h"
#include "engine/run.h"
#include "exec/qzabp.h"
#include "exec/qzacx.h"
#include "exec/qzast.h"
#include "exec/qzatr.h"
#include "exec/qzbcx.h"
#include "exec/qzpms.h"
#include "exec/qzpxc.h"
#include "exec/qzpxchook.h"
#include "foundation/qzpcl.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpdi.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "units/qzppu.h"
#include "units/qzpsdacc.h"
#include "units/qzpsddebug.h"

namespace qz {

namespace {

constexpr common::MsgCode kBreakReached = common::msgcode("qzabp", 1);
constexpr common::MsgCode kStepStopped = common::msgcode("qzast", 1);
constexpr common::MsgCode kTriggerStopped = common::msgcode("qzatr", 2);
constexpr common::MsgCode kServerMessage = common::msgcode("qzppr", 1);
constexpr std::uint32_t kTimeout = 600;

constexpr std::uint32_t kFirstWithLink = 0x7304000;  // 7.3.4.0.0
constexpr std::uint32_t kGapFrom = 0x8000000;        // 8.0.0.0.0
constexpr std::uint32_t kGapTo = 0x8004000;          // 8.0.4.0.0

bool sameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

// Takes the stops of the session's server-side runs (see the header).
class ServerStops final : public engine::ServerDebugger {
 public:
  explicit ServerStops(qzpcx& cx) : cx_(&cx) {}
  void stopped(engine::vm::Session& engine, const engine::vm::StopEvent& ev) override;
  bool attached() const override { return attached_.load(std::memory_order_relaxed) && !finishing_; }
  void ended(engine::vm::RunContext& run) override;
  void letGo() { attached_.store(false, std::memory_order_relaxed); }
  // Whether the last exception stored code raised where it could stop is
  // `number`; the record is taken.
  bool takeRaised(int number) { return std::exchange(raised_, 0) == number && number != 0; }
  // The stopped statement finishes without stops; the next one stops again.
  void finishStopped() { finishing_ = true; }
  // Whether stored code runs where a pause would stop it (see
  // qzpprpausable).
  bool pausable() const;
  // The session is going: nothing of it is touched again.
  void close() {
    letGo();
    closed_ = true;
  }

  qzpprreader reader;
  qzpprcommands commands;
  qzpxc* standing = nullptr;  // the stopped run while its stop is taken
  bool quit = false;          // QUIT was typed at a stop

 private:
  // The context of a run: made at its first stop taken, kept on the run
  // list while the run goes on in the database, ended with the run.
  qzpxc* contextOf(engine::vm::Session& engine, engine::vm::RunContext& run);
  void release(qzpxc& xc);

  // Whether the step action completes at this stop. Depths count the
  // frames of every run of the session, as a step set at a client stop
  // counts them, so that a step crosses between client and stored code; a
  // count of n passes n - 1 completions.
  bool stepHit(common::Env& env, engine::vm::Session& engine, qzast& step, const engine::vm::StopEvent& ev);
  // The frames of the session's other runs, under the stored run.
  std::int32_t clientDepth(common::Env& env, const engine::vm::RunContext& run);
  bool serverRun(const qzpxc* xc) const {
    return std::any_of(runs_.begin(), runs_.end(), [&](const auto& p) { return p.second == xc; });
  }
  // A step still pending when stored code ends goes on in the client run
  // that called it: that run is armed to stop at its next statement, where
  // the step decides as in client code.
  void stepOnInCaller(common::Env& env);
  // Whether the action asks for this stop (a trigger: whether its code is
  // to run here).
  bool hit(common::Env& env, engine::vm::Session& engine, const qzaac& action, const engine::vm::StopEvent& ev) const;
  // The actions hit at this stop, in list order, the step action first.
  std::vector<qzaac*> hits(common::Env& env, engine::vm::Session& engine, const engine::vm::StopEvent& ev);
  // Runs the code of every trigger hit; the action that reports the stop is
  // the step action, else the first breakpoint or trigger (whose code asked
  // for the stop) in list order; null: the run goes on at once. Without
  // `triggersStop` triggers run but never stop the run.
  qzaac* reporter(common::Env& env, const std::vector<qzaac*>& hit, bool triggersStop);
  void report(common::Env& env, qzaac& action, const engine::vm::StopEvent& ev);
  void showStoredLine(common::Env& env, const std::string& name, std::uint32_t kind, std::uint32_t line);
  void loop(common::Env& env, qzpxc& xc);
  void abandon(common::Env& env, qzpxc& xc);

  qzpcx* cx_;
  std::atomic<bool> attached_{true};
  bool closed_ = false;
  bool finishing_ = false;  // until the runs going on now have ended
  bool reading_ = false;  // a command read at the standing stop runs
  int raised_ = 0;  // the exception stored code last raised where it could stop
  std::vector<const engine::vm::RunContext*> active_;  // the runs going on in the database
  std::size_t stops_ = 0;  // how many of them stand stopped, nested
  bool abandoning_ = false;  // QUIT or the end of input at a stop: the session ends
  const engine::vm::RunContext* depthRun_ = nullptr;  // the run clientDepth_ is for
  std::int32_t clientDepth_ = 0;
  std::vector<std::pair<const engine::vm::RunContext*, qzpxc*>> runs_;
};

struct Link {
  std::unique_ptr<engine::DatabaseProbe> probe;
  std::shared_ptr<ServerStops> stops;
  qzpprreader reader;
  qzpprcommands commands;
  db::Session* connection = nullptr;  // the debug connection the probe uses
  std::uint32_t callArea = 0;         // the engine's call-area flag word
};

// The links of the sessions of this process, by session. Sessions are used
// from one thread each; the table itself is touched only by the thread that
// connects, debugs or tears a session down.
std::map<const qzpcx*, Link>& links() {
  static std::map<const qzpcx*, Link> table;
  return table;
}

Link* linkOf(const qzpcx& cx) {
  auto it = links().find(&cx);
  return it != links().end() ? &it->second : nullptr;
}

ServerStops* stopsOf(const qzpcx& cx) {
  Link* link = linkOf(cx);
  return link && link->stops ? link->stops.get() : nullptr;
}

bool ServerStops::hit(common::Env& env, engine::vm::Session& engine, const qzaac& a,
                      const engine::vm::StopEvent& ev) const {
  if (!a.enabled()) return false;
  const bool raised = ev.reason == engine::vm::StopReason::Exception;
  // A specification and its body share a name and their line numbers: the
  // part must match too.
  constexpr std::uint32_t kSpecs = kQzppuPackageSpec | kQzppuTypeSpec;
  const auto samePart = [&](const qzppu& unit) {
    return !ev.unit || ((unit.kind & kSpecs) != 0) == ((ev.unit->kind & kSpecs) != 0);
  };
  // Every statement of a watched run comes here; an action at a line takes
  // the statement a break location there would, so that a line holding
  // several statements stops once per arrival, as in client code.
  const auto at = [&](qzppu* unit, std::int32_t line) {
    return !raised && unit && line == static_cast<std::int32_t>(ev.line) && samePart(*unit) &&
           sameName(qzppugname(env, *cx_, *unit).value_or(""), ev.unitName) &&
           engine::vm::atLineSite(engine, *ev.run);
  };
  switch (a.kind) {
    case kQzaacStep: return false;  // stepHit decides, counting
    case kQzaacBreakpoint: {
      const auto& bp = static_cast<const qzabp&>(a);
      if (!bp.exceptions) return at(bp.unit, bp.line);
      const auto& list = *bp.exceptions;
      return raised && (std::count(list.begin(), list.end(), -1) || std::count(list.begin(), list.end(), ev.exception));
    }
    case kQzaacTrigger: {
      // Every statement of a watched server-side run is a debug event.
      const auto& trg = static_cast<const qzatr&>(a);
      if (trg.triggerKind == 0) return !raised;
      return trg.triggerKind == 2 && at(trg.unit, trg.line);
    }
    default: return false;
  }
}

std::int32_t ServerStops::clientDepth(common::Env& env, const engine::vm::RunContext& run) {
  if (depthRun_ == &run) return clientDepth_;
  // The runs under a stored run stand still while it runs: counted once.
  std::int32_t total = 0;
  if (cx_->runList)
    for (qzpxc* xc : *cx_->runList) {
      if (xc->run == &run) continue;
      xc->cachedKey = nullptr;
      total += static_cast<std::int32_t>(qzpxcframes(env, *xc).size());
    }
  depthRun_ = &run;
  clientDepth_ = total;
  return total;
}

bool ServerStops::stepHit(common::Env& env, engine::vm::Session& engine, qzast& step,
                          const engine::vm::StopEvent& ev) {
  if (!step.enabled()) return false;
  // A nameless block in the database is the call a stub of a stored
  // subprogram sends: no place to stop, the step goes on into the call.
  if (ev.reason == engine::vm::StopReason::Exception || ev.unitName.empty()) return false;
  const std::int32_t line = static_cast<std::int32_t>(ev.line);
  if (step.mode == kQzastTo) {
    if (!step.unit || line != step.line || !engine::vm::atLineSite(engine, *ev.run) ||
        !sameName(qzppugname(env, *cx_, *step.unit).value_or(""), ev.unitName))
      return false;
    return --step.count <= 0;
  }
  const std::int32_t depth = clientDepth(env, *ev.run) + static_cast<std::int32_t>(ev.depth);
  // A step goes on to another line or call: the rest of the line it
  // started from, in the same call (the end of a one-line unit), is
  // passed; the line's first statement again (a loop's next round) is a
  // new arrival.
  const bool startLine = step.fromLine >= 0 && !step.fromName.empty() && line == step.fromLine &&
                         depth == step.fromDepth && sameName(step.fromName, ev.unitName) &&
                         !engine::vm::atLineSite(engine, *ev.run);
  bool complete = false;
  switch (step.mode) {
    case kQzastInto: complete = !startLine; break;
    case kQzastOver: complete = depth <= step.origin && !startLine; break;
    case kQzastOut: return depth < step.origin;
    default: return false;
  }
  if (!complete || step.count <= 1) return complete;
  // One of several steps done: the next starts here.
  --step.count;
  step.origin = depth;
  step.fromUnit = nullptr;
  step.fromName = std::string(ev.unitName);
  step.fromLine = line;
  step.fromDepth = depth;
  return false;
}

void ServerStops::stepOnInCaller(common::Env& env) {
  qzacx* acx = cx_->debugActions.get();
  qzpxc* caller = cx_->running;
  if (!acx || !acx->step || !acx->step->enabled() || acx->step->mode == kQzastTo) return;
  if (!caller || !caller->run || serverRun(caller) || caller->state != qzpxc::Running) return;
  const std::uint32_t before = caller->run->flags();
  if (qzpsxsetflags(env, *caller->run, kQzpsxStepInto, true)) return;
  // Taken off again when the caller's slice ends, as its own arming is.
  caller->armed |= caller->run->flags() & ~before;
}

std::vector<qzaac*> ServerStops::hits(common::Env& env, engine::vm::Session& engine,
                                      const engine::vm::StopEvent& ev) {
  std::vector<qzaac*> out;
  qzacx* acx = cx_->debugActions.get();
  if (!acx || !acx->actions) return out;
  if (acx->step && stepHit(env, engine, *acx->step, ev)) out.push_back(acx->step);
  for (const auto& a : *acx->actions)
    if (a && a.get() != acx->step && hit(env, engine, *a, ev)) out.push_back(a.get());
  return out;
}

qzaac* ServerStops::reporter(common::Env& env, const std::vector<qzaac*>& hit, bool triggersStop) {
  qzaac* chosen = nullptr;
  // The list is walked by id: trigger code may delete actions.
  std::vector<int> ids;
  for (qzaac* a : hit) ids.push_back(a->id);
  qzacx* acx = cx_->debugActions.get();
  for (int id : ids) {
    qzaac* a = acx ? qzaacfind(*acx, id) : nullptr;
    if (!a) continue;
    bool wants = a->kind != kQzaacTrigger;
    if (a->kind == kQzaacTrigger) {
      if (qzatrexecute(env, static_cast<qzatr&>(*a), wants)) qzpcxperrors(env, *cx_, true);
      wants = wants && triggersStop;
    }
    if (wants && !chosen) chosen = a;
  }
  return chosen;
}

void ServerStops::report(common::Env& env, qzaac& action, const engine::vm::StopEvent& ev) {
  // The line first, as at a stop in client code: through the unit the
  // session holds, else read from the database's source (no unit is made
  // under a stopped run).
  if (!ev.unitName.empty() && ev.line) {
    common::ErrorFrame quiet(env.errors());
    const std::uint32_t kind = ev.unit ? ev.unit->kind : 0;
    if (qzplu2progunit(env, *cx_, ev.unitName, kind)) {
      if (commands.here) commands.here(env);
    } else {
      showStoredLine(env, std::string(ev.unitName), kind, ev.line);
    }
  }
  const std::string name(ev.subprogram.empty() ? ev.unitName : ev.subprogram);
  const std::string_view texts[] = {name};
  if (action.kind == kQzaacStep) {
    const std::int32_t ints[] = {static_cast<std::int32_t>(ev.line)};
    qzpprprint(env, *cx_, kStepStopped, texts, ints);
    qzaacset(env, action, 0);  // the step is done
  } else {
    const std::int32_t ints[] = {action.id, static_cast<std::int32_t>(ev.line)};
    qzpprprint(env, *cx_, action.kind == kQzaacTrigger ? kTriggerStopped : kBreakReached, texts, ints);
    // A breakpoint's own code runs each time it is reported.
    if (action.kind == kQzaacBreakpoint)
      if (qzppu* code = static_cast<qzabp&>(action).triggerUnit) {
        common::ErrorFrame frame(env.errors());
        int exception = 0;
        if (qzacxruntrig(env, *action.acx, *code, exception)) qzpcxperrors(env, *cx_, false);
      }
  }
  // Then the triggers that run at every stop the debugger takes.
  if (qzacx* acx = cx_->debugActions.get())
    if (qzacxenter(env, *acx)) qzpcxperrors(env, *cx_, true);
}

void ServerStops::showStoredLine(common::Env& env, const std::string& name, std::uint32_t kind,
                                 std::uint32_t line) {
  qzpprshowline(env, *cx_, name, kind, line);
}

}  // namespace

bool qzpprshowline(common::Env& env, qzpcx& cx, std::string_view name, std::uint32_t kind, std::uint32_t line) {
  // The session user's own unit, over the debug connection (the main one
  // is busy with the stopped call).
  if (!cx.connection || !cx.interpreter || !qzpocisconnected(env, cx, 1)) return false;
  db::Session* database = cx.connection->second.service;
  db::Session* main = cx.connection->main.service;
  if (!database || !main) return false;
  // A named block of stored code is a trigger's body.
  const char* type = kind == kQzppuPackageBody ? "PACKAGE BODY"
                     : kind == kQzppuBlock     ? "TRIGGER"
                     : kind == kQzppuTypeBody  ? "TYPE BODY"
                     : (kind & kQzppuFunctions) ? "FUNCTION"
                                                : "PROCEDURE";
  db::Statement st;
  db::Status rc = st.prepare(*database,
                             "SELECT TEXT FROM ALL_SOURCE WHERE OWNER = :1 AND NAME = :2 AND TYPE = :3 AND LINE = :4");
  if (rc) rc = st.bind(1, main->user());
  if (rc) rc = st.bind(2, std::string(name));
  if (rc) rc = st.bind(3, std::string(type));
  if (rc) rc = st.bind(4, static_cast<std::int64_t>(line));
  if (rc) rc = st.execute();
  if (rc) rc = st.fetch();
  if (!rc) return false;
  std::string text = db::toText(st.value(1));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.size() > 79) text.resize(79);
  cx.interpreter->message(env, text + "\n");
  return true;
}

namespace {

void ServerStops::loop(common::Env& env, qzpxc& xc) {
  bool newInput = true;
  while (xc.state == qzpxc::Suspended) {
    // QUIT or the end of input at a stop nested in this one ends this one
    // too.
    if (abandoning_) {
      abandon(env, xc);
      break;
    }
    if (!attached()) break;
    // The command file the stopped command came from goes first, then the
    // host's input.
    std::optional<std::string> line = commands.input ? commands.input(env) : std::nullopt;
    if (!line) line = reader(commands.prompt ? commands.prompt(env) : std::string());
    if (!line) {
      // The end of input ends the session, as QUIT does.
      abandon(env, xc);
      break;
    }
    if (*line == kQzpprDropped) {
      // Ctrl-C at the prompt drops the pending input, never the stop.
      newInput = true;
      continue;
    }
    reading_ = true;
    const int rc = commands.run(env, *line + '\n', newInput);
    reading_ = false;
    if (rc == kQzpprLineFailed) qzpcxperrors(env, *cx_, true);
    else if (rc != kQzpprLineMore) env.errors().clear();
    newInput = rc != kQzpprLineMore;
    if (rc == kQzpprLineQuit) {
      quit = true;
      abandon(env, xc);
    }
  }
}

void ServerStops::abandon(common::Env& env, qzpxc& xc) {
  // Ending the session runs nothing the user stopped before: the stored
  // call is reset (its statement fails and its work is undone) and the
  // client run that made it ends at once, running no handler, as RESET
  // ends a client run.
  common::ErrorFrame quiet(env.errors());
  abandoning_ = true;
  if (xc.state == qzpxc::Suspended) {
    qzpprabortcaller(*cx_);
    qzpxcreset(env, xc);
  }
  letGo();
}

bool ServerStops::pausable() const {
  if (!attached() || closed_ || !reader || !commands.run || active_.size() <= stops_ || (standing && !reading_))
    return false;
  // A remote front end pauses the program itself; a windowed host's stop
  // keys end stored code, as its windows say.
  const qzbcx* front = qzbcxserver(*cx_);
  return !(front && front->frontend) && !qzpsdgetacc(cx_->serviceVector.get());
}

qzpxc* ServerStops::contextOf(engine::vm::Session& engine, engine::vm::RunContext& run) {
  for (const auto& [r, xc] : runs_)
    if (r == &run) return xc;
  qzpcx& cx = *cx_;
  qzpxc* xc = qzpxccreate(*cx.env, cx, {});
  if (!xc) return nullptr;
  xc->engine = &engine;
  xc->run = &run;
  xc->flags |= kQzpxcStarted;
  cx.runList->append(xc);
  runs_.emplace_back(&run, xc);
  return xc;
}

void ServerStops::release(qzpxc& xc) {
  std::erase_if(runs_, [&](const auto& p) { return p.second == &xc; });
  // The database frees the run itself.
  xc.run = nullptr;
  xc.engine = nullptr;
  qzpxcdestroy(*cx_->env, &xc);
}

void ServerStops::stopped(engine::vm::Session& engine, const engine::vm::StopEvent& ev) {
  // Statements that trigger code runs at a stop do not stop again; a run
  // that a command typed at a stop starts stops as a client run started
  // there does, nested in it.
  if (closed_) return;
  if (std::find(active_.begin(), active_.end(), ev.run) == active_.end()) active_.push_back(ev.run);
  if (standing && !reading_) return;
  if (ev.reason == engine::vm::StopReason::Exception) {
    // Stored code (a trigger) raised it and had its stop there; the
    // statement that ran that code raising it again is no second stop.
    if (ev.elsewhere && raised_ == ev.exception) return;
    raised_ = ev.exception;
  }
  qzpcx& cx = *cx_;
  common::Env& env = *cx.env;
  // A remote debugger in server mode takes the stops; else the interpreter.
  qzbcx* front = qzbcxserver(cx);
  if (front && !front->frontend) front = nullptr;
  if (!cx.runList) return;
  // Without a host that reads commands at a stop and an interpreter that
  // runs them (nor a front end) no stop is taken, but trigger code still
  // runs.
  const bool takes = front || (reader && commands.run);
  std::vector<qzaac*> hit = hits(env, engine, ev);
  if (!takes) std::erase_if(hit, [](const qzaac* a) { return a->kind != kQzaacTrigger; });
  // A pause the terminal asked for (Ctrl-C) stops at this statement, as in
  // client code: the step action, set to step into, reports it.
  qzacx* acx = cx.debugActions.get();
  if (acx && acx->step && !ev.unitName.empty() && ev.reason != engine::vm::StopReason::Exception && pausable() &&
      qzpxctakepauserequest()) {
    qzastattrs a;
    a.mode = kQzastInto;
    a.count = 1;
    // Enabling drops the stop record, so the mode comes after it.
    if (!qzaacset(env, *acx->step, 1) && !qzastset(env, *acx->step, a) &&
        std::find(hit.begin(), hit.end(), acx->step) == hit.end())
      hit.insert(hit.begin(), acx->step);
  }
  if (hit.empty()) return;
  qzpxc* xc = contextOf(engine, *ev.run);
  if (!xc) {
    qzpcxperrors(env, cx, true);
    return;
  }
  // Frames read at an earlier stop are stale: the client runs moved on.
  for (qzpxc* run : *cx.runList) run->cachedKey = nullptr;
  // The run stands while trigger code runs, so that the code reads its
  // frames and variables.
  xc->state = qzpxc::Suspended;
  xc->cachedKey = nullptr;
  xc->exception = ev.reason == engine::vm::StopReason::Exception ? ev.exception : 0;
  qzpxc* const outer = std::exchange(standing, xc);
  const bool outerReading = std::exchange(reading_, false);
  ++stops_;
  // Stops that only triggers ask for are not the remote front end's.
  qzaac* action = reporter(env, hit, takes && !front);
  if (action && xc->state == qzpxc::Suspended) {
    if (front) {
      // The front end holds the stop until it says go; an abort it asked
      // for fails the statement, its work undone.
      if (qzbcxsuspend(env, *front)) qzpcxperrors(env, cx, true);
      if (front->request.exchange(kQzbcxNoRequest) == kQzbcxAbort) {
        qzbcxabort(env, front);
        qzpxcreset(env, *xc);
      }
    } else {
      // The commands at the stop look at the stored frame, not at the
      // frame an earlier stop of the client run left in scope.
      qzpmsresetscope(env, cx.machineState.get());
      report(env, *action, ev);
      // Ctrl-C on a query typed here ends that query, not the stopped call.
      std::optional<db::Session::Aside> aside;
      if (cx.connection && cx.connection->main.service) aside.emplace(*cx.connection->main.service);
      loop(env, *xc);
    }
  }
  standing = outer;
  reading_ = outerReading;
  --stops_;
  if (xc->state == qzpxc::Failed) {
    // RESET aborted the run and ended its context.
    release(*xc);
    return;
  }
  xc->state = qzpxc::Running;
  xc->cachedKey = nullptr;
}

void ServerStops::ended(engine::vm::RunContext& run) {
  if (closed_) return;
  std::erase(active_, &run);
  if (active_.empty()) finishing_ = false;
  for (const auto& [r, xc] : runs_) {
    if (r != &run) continue;
    qzpxc* done = xc;
    done->state = qzpxc::Finished;
    qzpxcendrun(*cx_->env, *done);
    release(*done);
    break;
  }
  depthRun_ = nullptr;
  stepOnInCaller(*cx_->env);
}

}  // namespace

void qzpprsetreader(qzpcx& cx, qzpprreader reader) {
  Link& link = links()[&cx];
  link.reader = reader;
  if (link.stops) link.stops->reader = std::move(reader);
}

void qzpprsetcommands(qzpcx& cx, qzpprcommands commands) {
  // Taken away at the interpreter's end, which may come after the link's.
  if (!commands.run && !linkOf(cx)) return;
  Link& link = links()[&cx];
  link.commands = commands;
  if (link.stops) link.stops->commands = std::move(commands);
}

void qzpprsharestops(qzpcx& cx, const qzpcx& from) {
  const Link* source = linkOf(from);
  if (!source) return;
  // Copied first: the table may grow under the reference.
  qzpprreader reader = source->reader;
  qzpprcommands commands = source->commands;
  qzpprsetreader(cx, std::move(reader));
  if (commands.run) qzpprsetcommands(cx, std::move(commands));
}

bool qzpprlinkable(std::uint32_t version) {
  return version >= kFirstWithLink && (version < kGapFrom || version >= kGapTo);
}

namespace {

// A new probe over `connection`; an earlier link's connection may be gone,
// so its stops are let go, not detached.
Link& newProbe(qzpcx& cx, db::Session& connection) {
  Link& link = links()[&cx];
  if (link.stops) link.stops->letGo();
  link.probe.reset();
  link.callArea &= ~kQzpprCallAreaAttached;
  link.stops = std::make_shared<ServerStops>(cx);
  link.stops->reader = link.reader;
  link.stops->commands = link.commands;
  link.probe = std::make_unique<engine::DatabaseProbe>(connection, link.stops);
  link.connection = &connection;
  return link;
}

// The session's database session in signature dependency mode before a
// request that opens or attaches; the switch's result is not the request's.
void signatureMode(common::Env& env, qzpcx& cx) {
  common::ErrorFrame scratch(env.errors());
  qzpdisigmode(env, cx);
}

// Shows the messages of the probe's failed request.
void showRefusal(common::Env& env, qzpcx& cx, engine::DatabaseProbe& probe) {
  const std::vector<engine::vm::ProbeMessage> messages = probe.takeMessages();
  qzpprmessages(env, cx, messages);
}

}  // namespace

void qzpprprint(common::Env& env, qzpcx& cx, common::MsgCode code, std::span<const std::string_view> texts,
                std::span<const std::int32_t> ints) {
  if (!cx.interpreter) return;
  common::ErrorFrame quiet(env.errors());
  std::string format, line;
  if (qzpstfind(env, cx, 0, code, format) || qzxstprintf(env, line, 1 << 16, format, texts, ints)) return;
  cx.interpreter->message(env, line + "\n");
}

std::size_t qzpprmessages(common::Env& env, qzpcx& cx, std::span<const engine::vm::ProbeMessage> messages) {
  std::size_t shown = 0;
  for (const engine::vm::ProbeMessage& m : messages) {
    if (m.number < 6516 || m.number > 6518) break;
    const std::string_view texts[] = {m.text};
    const std::int32_t ints[] = {m.number};
    qzpprprint(env, cx, kServerMessage, texts, ints);
    ++shown;
  }
  return shown;
}

common::MsgCode qzpprattach(common::Env& env, qzpcx& cx, db::Session& debugConnection, db::Session& target) {
  signatureMode(env, cx);
  Link& link = newProbe(cx, debugConnection);
  std::string id;
  int rc = link.probe->open(link.probe->target(target), kTimeout, id);
  if (rc == engine::vm::kProbeOk) rc = link.probe->attach(id, kTimeout);
  if (rc == engine::vm::kProbeOk) {
    link.callArea |= kQzpprCallAreaAttached;
    return 0;
  }
  // The server's refusals are shown, not pushed: the connection stands.
  showRefusal(env, cx, *link.probe);
  link.stops->letGo();
  link.stops.reset();
  link.probe.reset();
  link.connection = nullptr;
  return 0;
}

engine::DatabaseProbe* qzpprprobe(common::Env& env, qzpcx& cx) {
  qzpocdbkenv connections;
  {
    common::ErrorFrame quiet(env.errors());
    if (qzpocgetdbkenv(env, cx, connections)) return nullptr;
  }
  if (!connections.second) return nullptr;
  auto it = links().find(&cx);
  if (it != links().end() && it->second.probe && it->second.connection == connections.second)
    return it->second.probe.get();
  return newProbe(cx, *connections.second).probe.get();
}

int qzpprinitsession(common::Env& env, qzpcx& cx, db::Session& target, std::string& id) {
  engine::DatabaseProbe* probe = qzpprprobe(env, cx);
  if (!probe) {
    env.errors().push(kQzpprNoDebugConnection);
    return engine::vm::kProbeServerError;
  }
  signatureMode(env, cx);
  qzpprclearattached(cx);
  const int rc = probe->open(probe->target(target), kTimeout, id);
  if (rc != engine::vm::kProbeOk) showRefusal(env, cx, *probe);
  return rc;
}

int qzpprattachsession(common::Env& env, qzpcx& cx, std::string_view id) {
  engine::DatabaseProbe* probe = qzpprprobe(env, cx);
  if (!probe) {
    env.errors().push(kQzpprNoDebugConnection);
    return engine::vm::kProbeServerError;
  }
  const int rc = probe->attach(id, kTimeout);
  if (rc != engine::vm::kProbeOk) showRefusal(env, cx, *probe);
  else if (Link* link = linkOf(cx)) link->callArea |= kQzpprCallAreaAttached;
  return rc;
}

void qzpprdetachsession(common::Env& env, qzpcx& cx, std::string_view id) {
  if (engine::DatabaseProbe* probe = qzpprprobe(env, cx)) probe->detach(id, kTimeout);
}

common::MsgCode qzpprreattach(common::Env& env, qzpcx& cx, std::string_view id) {
  if (id.empty() || id.size() > kQzpprIdMax) {
    env.errors().push(kQzpprNotAttached);
    return kQzpprNotAttached;
  }
  signatureMode(env, cx);
  qzpprclearattached(cx);
  if (qzpprattachsession(env, cx, id) == engine::vm::kProbeOk) return 0;
  env.errors().push(kQzpprNotAttached);
  return kQzpprNotAttached;
}

void qzpprdetach(qzpcx& cx) {
  auto it = links().find(&cx);
  if (it == links().end()) return;
  Link& link = it->second;
  if (link.stops) link.stops->letGo();
  if (link.probe) link.probe->detach(kTimeout);
  link.stops.reset();
  link.probe.reset();
  link.connection = nullptr;
  link.callArea &= ~kQzpprCallAreaAttached;
}

std::uint32_t qzpprcallarea(const qzpcx& cx) {
  const Link* link = linkOf(cx);
  return link ? link->callArea : 0;
}

void qzpprclearattached(qzpcx& cx) {
  if (Link* link = linkOf(cx)) link->callArea &= ~kQzpprCallAreaAttached;
}

void qzpprclose(qzpcx& cx) {
  auto it = links().find(&cx);
  if (it == links().end()) return;
  // Nothing of the session is touched again: the connections may be gone.
  if (it->second.stops) it->second.stops->close();
  links().erase(it);
}

bool qzpprtakeraised(qzpcx& cx, int exception) {
  ServerStops* stops = stopsOf(cx);
  return stops && stops->takeRaised(exception);
}

bool qzpprstopped(qzpcx& cx, common::Env* refuse) {
  ServerStops* stops = stopsOf(cx);
  if (!stops || !stops->standing) return false;
  if (refuse) {
    refuse->errors().push(kQzpprStopped);
    stops->finishStopped();
  }
  return true;
}

bool qzpprtakequit(qzpcx& cx) {
  ServerStops* stops = stopsOf(cx);
  return stops && std::exchange(stops->quit, false);
}

bool qzpprtakequitfamily(qzpcx& cx) {
  bool quit = qzpprtakequit(cx);
  if (const qzpcl* family = cx.sessionList)
    for (std::size_t i = 0; i < family->members.count(); ++i)
      if (qzpcx* other = family->members.at(i); other && other != &cx && qzpprtakequit(*other)) quit = true;
  return quit;
}

bool qzpprpausable(qzpcx& cx) {
  const ServerStops* stops = stopsOf(cx);
  return stops && stops->pausable();
}

qzpxc* qzpprabortcaller(qzpcx& cx) {
  ServerStops* stops = stopsOf(cx);
  qzpxc* caller = cx.running;
  if (!stops || !stops->standing || !caller || caller == stops->standing || !caller->run || !caller->engine ||
      caller->state != qzpxc::Running)
    return nullptr;
  // Taken at its next statement, once the database call returns.
  caller->engine->abort(*caller->run);
  return caller;
}

bool qzpprserverrun(const qzpxc& xc) {
  ServerStops* stops = xc.session ? stopsOf(*xc.session) : nullptr;
  return stops && stops->standing == &xc;
}

}  // namespace qz
