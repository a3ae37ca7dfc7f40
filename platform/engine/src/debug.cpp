// Stops: patching statement starts with Trap, the decisions taken at a trap,
// at a raise and at the interrupt poll, and break locations.
#include "engine/debug.h"

#include <algorithm>
#include <optional>

#include "engine/compile.h"
#include "run_state.h"

namespace engine::vm {

namespace {

// Tested with != 0, so one of these bits is enough to stop at a statement whatever the call depth.
constexpr std::uint32_t kEveryStatement = 0x04 | 0x08 | 0x10 | 0x100;

// The statement starts of a body; for bodies without a statement table
// (linked images) the start of each line-table entry. A generated body's
// table is complete even when empty (a package initialisation without
// statements): its line entries are not statements.
std::vector<std::uint32_t> stopPoints(const Proto& p) {
  if (!p.stops.empty() || p.origin) return p.stops;
  std::vector<std::uint32_t> out;
  for (const auto& e : p.lines) out.push_back(e.pc);
  return out;
}

// The statement start a break location at `line` takes in body `p`: the
// first of the body's stop points on that line, so that a line holding
// several statements (or a whole loop) stops once per arrival.
std::optional<std::uint32_t> lineSite(const Proto& p, std::uint32_t line) {
  for (std::uint32_t pc : stopPoints(p)) {
    if (p.lineAt(pc) == line) return pc;
  }
  // A body without a statement on the line gives no site, and breakAt passes over it.
  return std::nullopt;
}

// The shadow is copied before the first Trap is written, so it holds the original instructions
// however often the body is patched. Only the opcode changes; the operands stay in place.
void patchAt(Proto& p, std::uint32_t pc) {
  if (pc >= p.code.size()) return;
  if (p.shadow.empty()) p.shadow = p.code;
  p.code[pc].op = Opc::Trap;
}

// A body never patched has an empty shadow, for which no pc passes the test.
void restoreAt(Proto& p, std::uint32_t pc) {
  if (pc < p.shadow.size()) p.code[pc] = p.shadow[pc];
}

}  // namespace

void setDebugHook(Session& session, DebugHook hook) { session.debug().hook = std::move(hook); }

// Bodies of such a unit are passed over when stepping patches every statement. A break location
// set in one still gets its trap, through enableSites.
void setNoStops(Session& session, const CheckedUnit* unit) {
  if (unit) session.debug().noStops.insert(unit);
}

void setInterruptCheck(Session& session, InterruptCheck check) { session.debug().interruptCheck = std::move(check); }

void setDebugReach(Session& session, DebugReach reach) { session.debug().reach = std::move(reach); }

// Code without an owner and the session user's own code are always within reach. For other owners
// the callback decides, and without a callback the answer is no.
bool debugReaches(Session& session, std::string_view owner) {
  if (owner.empty() || owner == session.userName()) return true;
  const DebugReach& reach = session.debug().reach;
  return reach && reach(owner);
}

void setDebugProbe(Session& session, DebugProbe* probe) { session.debug().probe = probe; }

DebugProbe* debugProbe(Session& session) { return session.debug().probe; }

// Brings the traps in line with the stepping count: all statement starts while it is above zero,
// only the break sites once it is back at zero.
void Session::refreshPatches() {
  DebugState& d = debug();
  if (d.stepping > 0) {
    // Every statement start, bodies loaded since the last patching included.
    if (!d.allPatched) d.patchedProtos = 0;
    // patchedProtos counts the leading bodies already done, so a repeated call handles only later
    // ones: with 10 patched and 3 loaded since, the loop runs over indexes 10 to 12.
    for (std::size_t i = d.patchedProtos; i < protos_.size(); ++i) {
      if (protos_[i]->origin && d.noStops.count(protos_[i]->origin)) continue;
      for (std::uint32_t pc : stopPoints(*protos_[i])) patchAt(*protos_[i], pc);
    }
    d.patchedProtos = protos_.size();
    d.allPatched = true;
  } else if (d.allPatched) {
    for (std::size_t i = 0; i < d.patchedProtos; ++i) {
      Proto& p = *protos_[i];
      if (p.shadow.empty()) continue;
      for (std::uint32_t pc : stopPoints(p)) {
        // A start that an enabled break location still holds keeps its trap.
        if (!d.sites.count({&p, pc})) restoreAt(p, pc);
      }
    }
    d.allPatched = false;
    d.patchedProtos = 0;
  }
}

// Decides what a trap means for the active run. True means the run ends or suspends here, with the
// outcome in result; false lets the statement go on.
bool Session::statementStop(RunResult& result) {
  RunContext& run = *activeRun_;
  if (!run.stoppable_) return false;
  const Frame& f = frames_.back();
  // Frames above it (a package's initialisation the statement started) do
  // not end the mark: the statement is reached again once they return.
  if (run.resumed_ && frames_.size() <= run.resumeFrames_) {
    // A resumed run meets the trap it was suspended at once more, and the mark lets it pass one
    // time. Suspended with 3 frames at pc 40, it passes at 3 frames and pc 40; a trap at 4 frames
    // leaves the mark alone, and any other trap at 3 or fewer uses it up and is judged as usual.
    run.resumed_ = false;
    if (frames_.size() == run.resumeFrames_ && f.pc == run.resumePc_) return false;
  }
  // Comes before the owner test, so an abort also takes effect inside another owner's code.
  if (run.abortAsked_) {
    unwindRun(result);
    return true;
  }
  DebugState& d = debug();
  // Another owner's stored code runs through: no break, step or pause stops in it.
  if (!run.suspendAsked_ && !debugReaches(*this, f.proto->owner)) return false;
  StopEvent ev;
  bool stop = false;
  if (run.suspendAsked_) {
    stop = true;  // asked outside a stop: suspends without a hook call
  } else {
    // The site count is a quick test that saves going through the break locations at traps set
    // only for stepping.
    if (d.sites.count({f.proto, f.pc})) {
      for (const auto& [id, loc] : d.breaks) {
        if (!loc.enabled) continue;
        for (const BreakSite& s : loc.sites) {
          if (s.proto == f.proto && s.pc == f.pc) ev.breakId = id;
        }
        // Where several enabled locations share the statement, the first one found is reported.
        if (ev.breakId) break;
      }
    }
    const std::uint32_t depth = run.depth();
    // One stop has one reason: a break goes before a pause, and a pause before a step.
    if (ev.breakId) {
      ev.reason = StopReason::Break;
    } else if (run.pauseNext_) {
      ev.reason = StopReason::Interrupt;
    } else if ((run.flags_ & kEveryStatement) != 0 || ((run.flags_ & kStepOver) != 0 && depth <= run.origin_) ||
               ((run.flags_ & kStepOut) != 0 && depth < run.origin_)) {
      // With origin_ at 3, stepping over stops at depth 3 or less and so not in a called
      // subprogram at 4, while stepping out waits for depth 2 or less.
      ev.reason = StopReason::Step;
    } else {
      // Traps sit in the session's bodies, not in the run, so reaching one need not mean that this
      // run wants to stop.
      return false;
    }
    // A stop for whatever reason also answers a pending pause, which would otherwise stop the run
    // again at its next statement.
    if (run.pauseNext_) {
      run.pauseNext_ = false;
      run.recount();
    }
    ev.run = &run;
    ev.unit = f.proto->origin;
    ev.unitName = f.proto->unitName;
    ev.subprogram = f.proto->name;
    ev.line = f.proto->lineAt(f.pc);
    ev.depth = depth;
    if (d.hook) {
      const DebugHook hook = d.hook;  // the hook may replace itself
      const SessionRights asSessionUser(*this);
      hook(ev);
    } else {
      // With no hook to decide, the stop becomes a suspension.
      run.suspendAsked_ = true;
    }
    // The hook answers through the run: if it asked for neither suspension nor abort, execution
    // goes on.
    stop = run.suspendAsked_;
  }
  if (run.abortAsked_) {
    unwindRun(result);
    return true;
  }
  if (!stop) return false;
  const Frame& top = frames_.back();
  run.atTrap_ = true;
  // Frame count and pc identify this statement for the resumed_ test above.
  run.resumeFrames_ = static_cast<std::uint32_t>(frames_.size());
  run.resumePc_ = top.pc;
  result.state = run.bySend_ ? RunState::SuspendedBySend : RunState::Suspended;
  return true;
}

// The counterpart of statementStop for a raise, with the same meaning of the returned value. Step
// flags and break sites play no part; only kStopOnException and the owner count.
bool Session::exceptionStop(const Exception& e, RunResult& result) {
  RunContext& run = *activeRun_;
  if (!run.stoppable_ || (run.flags_ & kStopOnException) == 0) return false;
  const Frame& f = frames_.back();
  if (!debugReaches(*this, f.proto->owner)) return false;
  StopEvent ev;
  ev.run = &run;
  ev.reason = StopReason::Exception;
  ev.unit = f.proto->origin;
  ev.unitName = f.proto->unitName;
  ev.subprogram = f.proto->name;
  ev.line = f.proto->lineAt(f.pc);
  // An exception whose number is 0 is reported as 6510; another number is passed on as it is.
  ev.exception = e.number ? e.number : 6510;
  ev.elsewhere = !e.place.empty();
  ev.depth = run.depth();
  DebugState& d = debug();
  if (d.hook) {
    const DebugHook hook = d.hook;
    const SessionRights asSessionUser(*this);
    hook(ev);
  } else {
    run.suspendAsked_ = true;
  }
  if (run.abortAsked_) {
    unwindRun(result);
    return true;
  }
  if (!run.suspendAsked_) return false;
  // The raise is cut short here, so the run holds the exception; atTrap_ tells this suspension
  // from one at a statement.
  run.pending_ = e;
  run.atTrap_ = false;
  result.state = run.bySend_ ? RunState::SuspendedBySend : RunState::Suspended;
  return true;
}

// Returns 0 to go on, 1 when the run has been unwound and 2 when the step limit is passed. For 2
// nothing is unwound here.
int Session::pollStop(std::uint64_t steps, RunResult& result) {
  RunContext& run = *activeRun_;
  run.polled_ += steps;
  // A limit of 0 means none. With a limit of 1000, 1000 steps still pass and 1001 do not.
  if (run.userLimit_ && run.polled_ > run.userLimit_) return 2;
  // The exchange takes a request exactly once, even if another thread sets it meanwhile. The
  // callback is asked only when there was none.
  int req = run.request_.exchange(0, std::memory_order_relaxed);
  if (!req && debug_ && debug_->interruptCheck) req = static_cast<int>(debug_->interruptCheck());
  if (req == static_cast<int>(Interrupt::Abort)) {
    unwindRun(result);
    return 1;
  }
  if (req == static_cast<int>(Interrupt::Pause) && run.stoppable_ && !run.pauseNext_) {
    // Only marks the run; statementStop makes the actual stop at a trap.
    run.pauseNext_ = true;
    run.recount();
  }
  return 0;
}

std::vector<std::uint8_t> codeLines(Session& session, const CheckedUnit& unit) {
  std::vector<std::uint8_t> bits;
  for (const Proto* p : session.protosOf(&unit)) {
    for (std::uint32_t pc : stopPoints(*p)) {
      const std::uint32_t line = p->lineAt(pc);
      if (bits.size() <= line / 8) bits.resize(line / 8 + 1);
      bits[line / 8] = static_cast<std::uint8_t>(bits[line / 8] | (1u << (line % 8)));
    }
  }
  return bits;
}

namespace {

void enableSites(Session& session, BreakLocation& loc) {
  DebugState& d = session.debug();
  for (const BreakSite& s : loc.sites) {
    // Sites are counted because several locations may share a statement; only the first one writes
    // the trap.
    if (d.sites[{s.proto, s.pc}]++ == 0) patchAt(const_cast<Proto&>(*s.proto), s.pc);
  }
}

void disableSites(Session& session, BreakLocation& loc) {
  DebugState& d = session.debug();
  for (const BreakSite& s : loc.sites) {
    auto it = d.sites.find({s.proto, s.pc});
    if (it == d.sites.end()) continue;
    if (--it->second > 0) continue;
    d.sites.erase(it);
    // While every statement is patched for stepping the trap must stay. Since the site is already
    // erased, refreshPatches removes the trap when stepping ends.
    if (!d.allPatched) restoreAt(const_cast<Proto&>(*s.proto), s.pc);
  }
}

}  // namespace

int breakAt(Session& session, const CheckedUnit& unit, std::uint32_t line, BreakId& out) {
  out = 0;
  const auto protos = session.protosOf(&unit);
  if (protos.empty()) return kBreakNoUnit;
  BreakLocation loc;
  loc.unit = &unit;
  loc.line = line;
  for (const Proto* p : protos) {
    // At most one site for each body, so one location can cover several bodies that have code on
    // the line.
    if (const auto pc = lineSite(*p, line)) loc.sites.push_back({p, *pc});
  }
  if (loc.sites.empty()) return kBreakNoCode;
  DebugState& d = session.debug();
  out = d.nextBreak++;
  BreakLocation& stored = d.breaks[out] = std::move(loc);
  enableSites(session, stored);
  return kBreakOk;
}

// Tells whether the run's current frame stands where a break on its line would stop; at the second
// statement of a line the answer is false.
bool atLineSite(Session& session, const RunContext& run) {
  const Proto* p = nullptr;
  std::uint32_t pc = 0;
  Value* regs = nullptr;
  std::uint32_t link = 0;
  if (!session.frameAt(run, run.depth(), p, pc, regs, link) || !p) return false;
  return lineSite(*p, p->lineAt(pc)) == pc;
}

int enableBreak(Session& session, BreakId id) {
  DebugState& d = session.debug();
  auto it = d.breaks.find(id);
  if (it == d.breaks.end()) return kBreakNoLocation;
  // Enabling twice must not count the sites twice, or a single disable would leave the trap
  // behind.
  if (!it->second.enabled) {
    it->second.enabled = true;
    enableSites(session, it->second);
  }
  return kBreakOk;
}

int disableBreak(Session& session, BreakId id) {
  DebugState& d = session.debug();
  auto it = d.breaks.find(id);
  if (it == d.breaks.end()) return kBreakNoLocation;
  if (it->second.enabled) {
    it->second.enabled = false;
    disableSites(session, it->second);
  }
  return kBreakOk;
}

int deleteBreak(Session& session, BreakId id) {
  DebugState& d = session.debug();
  auto it = d.breaks.find(id);
  if (it == d.breaks.end()) return kBreakNoLocation;
  // Must come before the erase, which discards the site list. A disabled location has already
  // given up its counts; doing so again could take a trap from another location on the same
  // statement.
  if (it->second.enabled) disableSites(session, it->second);
  d.breaks.erase(it);
  return kBreakOk;
}

}  // namespace engine::vm
