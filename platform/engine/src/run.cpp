// Run contexts: creation with the entry's arguments in a call area at the
// bottom of the run's own stack, resumption inside an activation of its
// stacks, suspension, abort and release; entry points of loaded units.
#include "engine/run.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>

#include "engine/compile.h"
#include "engine/debug.h"
#include "run_state.h"

namespace engine::vm {

namespace {

// Any one of these bits in flags_ is enough for recount() to count a live, stoppable run as
// stepping.
constexpr std::uint32_t kStatementFlags = 0x04 | 0x08 | 0x10 | 0x20 | 0x100 | 0x200;

// The remaining statuses are final: resume() refuses them and recount() stops counting the run.
bool alive(RunStatus s) { return s == RunStatus::Ready || s == RunStatus::Running || s == RunStatus::Suspended; }

std::string upper(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because toupper() is undefined for negative values, which
  // a plain char above 127 may have.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Keeps this run's share in the session-wide stepping count at one or nothing. stepCounted_
// remembers whether the run is already in the count, so repeated calls do not add it twice. Call
// it after a change to status_, flags_, pauseNext_, suspendAsked_ or abortAsked_, or the count and
// the patches go stale.
void RunContext::recount() {
  const bool wants = alive(status_) && stoppable_ &&
                     ((flags_ & kStatementFlags) != 0 || pauseNext_ || suspendAsked_ || abortAsked_);
  if (wants == stepCounted_) return;
  stepCounted_ = wants;
  session_.debug().stepping += wants ? 1 : -1;
  session_.refreshPatches();
}

void RunContext::setFlags(std::uint32_t flags) {
  flags_ = flags;
  // Stepping over or out is judged against the depth at the moment it is asked for, so origin_ is
  // taken here and left alone for other flags.
  if ((flags & (kStepOver | kStepOut)) != 0) origin_ = depth();
  recount();
}

// Counts the frames that have begun. A package body's initialisation waiting under that of its
// spec is pending and left out, so those two frames give a depth of 1. Without pending frames the
// scan is skipped.
std::uint32_t RunContext::depth() const {
  const auto refs = session_.stacksOf(*this);
  if (session_.pendingFrames_ == 0) return static_cast<std::uint32_t>(refs.frames->size());
  std::uint32_t n = 0;
  for (const auto& f : *refs.frames) n += f.pending ? 0 : 1;
  return n;
}

const Value& RunContext::result() const {
  static const Value none;
  const auto& st = *session_.stacksOf(*this).stack;
  // The result slot follows the arguments in the call area: with two arguments they are in slots 0
  // and 1 and the result is in slot 2. The reference points into the stack and does not survive a
  // resize of it.
  return st.size() > nargs_ ? st[nargs_] : none;
}

std::span<const Value> RunContext::arguments() const {
  const auto& st = *session_.stacksOf(*this).stack;
  return st.size() >= nargs_ ? std::span<const Value>(st.data(), nargs_) : std::span<const Value>();
}

// A run without live_ has its stacks in the session's stack_ and frames_ at present; otherwise
// live_ tells where they are.
Session::StackRefs Session::stacksOf(const RunContext& run) {
  if (!run.live_) {
    settleFrameless();
    return {&stack_, &frames_};
  }
  return {&run.live_->stack, &run.live_->frames};
}

DebugState& Session::debug() {
  if (!debug_) debug_ = std::make_unique<DebugState>();
  return *debug_;
}

// Prepares a run without executing anything; the first resume() starts it. Returns null for a
// missing entry, a wrong number of arguments or a nested subprogram. The session owns the run, and
// the pointer holds until freeRun().
RunContext* Session::createRun(const Proto* entry, std::span<const Value> args, bool stoppable) {
  if (!entry || args.size() != entry->nparams || entry->parent) return nullptr;
  auto run = std::make_unique<RunContext>(*this);
  run->entry_ = entry;
  run->stoppable_ = stoppable;
  run->nargs_ = entry->nparams;
  // The call area: the arguments, then the function result; the entry's
  // frame above it returns into it as into a caller's registers.
  const std::uint32_t area = entry->nparams + 1u;
  Stacks& st = run->own_;
  // For 2 parameters and 10 registers the area is 3 slots, the entry's base is 3 and the stack
  // gets 3 + 10 + 64 = 77 slots.
  st.stack.resize(area + entry->nregs + 64);
  for (std::size_t k = 0; k < args.size(); ++k) st.stack[k] = args[k];
  Frame f;
  f.proto = entry;
  f.base = area;
  f.ret = 0;
  // The entry reads its parameters from its own first registers, so the arguments are placed there
  // as well as in the call area.
  for (std::uint16_t k = 0; k < entry->nparams; ++k) st.stack[area + k] = st.stack[k];
  st.frames.push_back(std::move(f));
  runs_.push_back(std::move(run));
  return runs_.back().get();
}

// Drives a ready or suspended run until it ends or stops again. A refused call returns Failed but
// leaves the run's status and last result as they were.
RunResult Session::resume(RunContext& run) {
  RunResult r;
  if (run.status_ != RunStatus::Ready && run.status_ != RunStatus::Suspended) {
    r.state = RunState::Failed;
    r.message = run.status_ == RunStatus::Running ? "run is running" : "run is neither ready nor suspended";
    return r;
  }
  const bool first = run.status_ == RunStatus::Ready;
  // Declared before the guard below so that it is destroyed after it: unwindRun() works on
  // frames_, which must still be this run's when an exception passes through.
  Activation active(*this, &run, run.own_);
  // A C++ exception out of a hook or native (a kernel error on its way to
  // a protected call) ends the run before its stacks are put away.
  struct Unwinding {
    Session& s;
    RunContext& run;
    bool done = false;
    ~Unwinding() {
      if (done) return;
      RunResult ended;
      s.unwindRun(ended);
      run.status_ = RunStatus::Failed;
      run.last_ = ended;
      run.pending_.reset();
      run.suspendAsked_ = run.abortAsked_ = run.pauseNext_ = false;
      run.recount();
    }
  } unwinding{*this, run};
  run.status_ = RunStatus::Running;
  run.polled_ = 0;
  // An old suspend request must not stop the run again at once. pauseNext_ is kept, so a pause
  // asked for before this call still takes part in recount().
  run.suspendAsked_ = false;
  run.bySend_ = false;
  run.recount();
  refreshPatches();  // bodies loaded since the last patching
  // The stop it resumes from is not taken again (while it is still a trap).
  run.resumed_ = false;
  if (!first && run.atTrap_ && !frames_.empty()) {
    const Frame& top = frames_.back();
    // The patch may have been taken out while the run was suspended; then there is no trap to pass
    // over. Frame count and pc are kept together because recursion can bring the same pc up at
    // another depth.
    run.resumed_ = top.pc < top.proto->code.size() && top.proto->code[top.pc].op == Opc::Trap;
    run.resumeFrames_ = static_cast<std::uint32_t>(frames_.size());
    run.resumePc_ = top.pc;
  }
  run.atTrap_ = false;
  bool go = true;
  if (first) {
    const Proto* e = run.entry_;
    // The frame made by createRun() is dropped here and pushInits() puts the initialisation frames
    // at the same base. If the package is past Fresh, no frame is left and execute() is not
    // called.
    if (e->initOf >= 0) {
      // A package's main entry: its initialisation, when not done yet.
      frames_.clear();
      held_.clear();
      PackageState& pk = packages_[static_cast<std::size_t>(e->initOf)];
      if (pk.state == PackageState::State::Fresh) pushInits(static_cast<std::uint32_t>(e->initOf), e->nparams + 1u);
    } else if (e->package >= 0 &&
               packages_[static_cast<std::size_t>(e->package)].state == PackageState::State::Fresh) {
      // The initialisation goes on top of the entry's frame and therefore runs first. Its
      // registers start after the entry's: base 3 with 10 registers gives 13.
      pushInits(static_cast<std::uint32_t>(e->package), frames_.back().base + e->nregs);
    }
  }
  if (run.pending_) {
    // Suspended at a raise: the exception goes on from where it was raised.
    Exception e = std::move(*run.pending_);
    run.pending_.reset();
    // When raise() returns false, execute() is skipped and r is used as raise() left it.
    go = raise(std::move(e), 0, r);
  }
  if (go && !frames_.empty()) r = execute(0);
  switch (r.state) {
    case RunState::Finished: run.status_ = RunStatus::Finished; break;
    case RunState::Unhandled: run.status_ = RunStatus::Unhandled; break;
    case RunState::Suspended:
    case RunState::SuspendedBySend: run.status_ = RunStatus::Suspended; break;
    // An abort and a failure share this branch; only the number kRunAborted tells them apart.
    default: run.status_ = r.number == kRunAborted ? RunStatus::Aborted : RunStatus::Failed; break;
  }
  run.abortAsked_ = false;
  run.suspendAsked_ = false;
  // A pause request outlives this call only if the run can be resumed.
  run.pauseNext_ = run.pauseNext_ && run.status_ == RunStatus::Suspended;
  run.last_ = r;
  run.recount();
  unwinding.done = true;
  return r;
}

// Pushes the package's initialisation frames, or marks it Ready if it has none. Leaving Fresh
// before the code runs keeps the package from being initialised a second time meanwhile.
void Session::pushInits(std::uint32_t pkg, std::uint32_t base) {
  PackageState& pk = packages_[pkg];
  if (!pk.specInit && !pk.bodyInit) {
    pk.state = PackageState::State::Ready;
    return;
  }
  pk.state = PackageState::State::Initialising;
  // The last frame pushed runs first, so the body goes in before the spec. With base 13, a body of
  // 8 registers takes 13 to 20 and the spec starts at 21.
  for (const Proto* init : {pk.bodyInit, pk.specInit}) {
    if (!init) continue;
    Frame nf;
    nf.proto = init;
    nf.base = base;
    nf.ret = Frame::kNoCaller;
    nf.pending = init == pk.bodyInit && pk.specInit;
    if (nf.pending) ++pendingFrames_;
    // Room to spare, but not past the register bound (calls check only the room).
    const std::size_t top = std::size_t{base} + init->nregs;
    // Doubles the need but stops at the limit: a top of 100 gives 200, or 150 if registerLimit_ is
    // 150. The outer max still grants top itself when the limit is lower.
    if (stack_.size() < top) stack_.resize(std::max(top, std::min(top * 2, registerLimit_)));
    frames_.push_back(std::move(nf));
    base += init->nregs;
  }
}

// Only records the request; the run goes on until it notices it. Ignored for a run that is not
// running or not stoppable.
void Session::suspend(RunContext& run, bool bySend) {
  if (run.status_ != RunStatus::Running || !run.stoppable_) return;
  run.suspendAsked_ = true;
  run.bySend_ = bySend;
  run.recount();
}

// Empties the session's active frames, so the run's stacks must be active when it is called.
void Session::unwindRun(RunResult& result) {
  // Package initialisations left half done start again on next use.
  while (!frames_.empty()) {
    const Proto* p = frames_.back().proto;
    if (p->initOf >= 0) {
      PackageState& pk = packages_[static_cast<std::size_t>(p->initOf)];
      // Even if the spec's part had finished, Fresh makes pushInits() run both parts again, and
      // the globals start from null.
      pk.state = PackageState::State::Fresh;
      for (std::uint32_t s : pk.slots) globals_[s].setNull();
    }
    frames_.pop_back();
  }
  held_.clear();
  result.state = RunState::Failed;
  result.number = kRunAborted;
  result.message = "run aborted";
  result.trace.clear();
}

// A ready run has executed nothing and needs no unwinding, a running one is only asked to stop,
// and a suspended one is unwound here. Runs that have ended keep their status.
void Session::abort(RunContext& run) {
  switch (run.status_) {
    case RunStatus::Ready:
      run.status_ = RunStatus::Aborted;
      break;
    case RunStatus::Running:
      // Takes effect when its stop hook returns, or at its next statement.
      run.abortAsked_ = true;
      break;
    case RunStatus::Suspended: {
      RunResult r;
      {
        Activation active(*this, &run, run.own_);
        unwindRun(r);
      }
      run.pending_.reset();
      run.status_ = RunStatus::Aborted;
      run.last_ = r;
      break;
    }
    default:
      break;
  }
  run.recount();
}

// Stores the exception for the next resume(), which raises it before executing anything; an
// exception already waiting is replaced. Clearing atTrap_ keeps that resume from treating the stop
// as one to pass over.
bool Session::raiseIn(RunContext& run, int number) {
  if (run.status_ != RunStatus::Suspended || number <= 0) return false;
  Exception e;
  e.number = number;
  e.message = errorMessage(number);
  run.pending_ = std::move(e);
  run.atTrap_ = false;
  return true;
}

void Session::freeRun(RunContext* run) {
  if (!run || run->status_ == RunStatus::Running) return;
  // Goes through abort() so that half-done package initialisations are reset before the stacks
  // disappear.
  if (run->status_ == RunStatus::Suspended) abort(*run);
  run->status_ = RunStatus::Aborted;
  run->flags_ = 0;
  // Must come before the erase: a run destroyed while counted would leave the stepping count too
  // high for good.
  run->recount();
  auto it = std::find_if(runs_.begin(), runs_.end(), [&](const auto& p) { return p.get() == run; });
  if (it != runs_.end()) runs_.erase(it);
}

const Proto* Session::protoOf(const Symbol* subprogram) {
  if (!subprogram) return nullptr;
  Callee c;
  c.symbol = subprogram;
  return resolve(c) ? c.proto : nullptr;
}

// Removes a block unit and what was made from it. All refusals come before the first erase, so
// false leaves the tables complete. A run that has ended still holds its entry and blocks
// unloading until freeRun().
bool Session::unload(const CheckedUnit* unit) {
  if (!unit || !(unit->kind & kUnitBlock)) return false;
  settleFrameless();
  auto ofUnit = [unit](const Proto* p) { return p && p->origin == unit; };
  auto framesUse = [&](const Frames& frames) {
    return std::any_of(frames.begin(), frames.end(), [&](const Frame& f) { return ofUnit(f.proto); });
  };
  if (framesUse(frames_)) return false;
  for (const auto& r : runs_)
    if (ofUnit(r->entry_) || framesUse(*stacksOf(*r).frames)) return false;
  if (debug_)
    for (const auto& [id, b] : debug_->breaks)
      if (b.unit == unit) return false;
  const auto held = std::find_if(units_.begin(), units_.end(), [unit](const auto& u) { return u.get() == unit; });
  if (held == units_.end()) return false;
  // bodies_ and the debug sites hold plain pointers that ofUnit() reads through, so they are
  // cleaned while protos_ still keeps the protos alive.
  for (auto b = bodies_.begin(); b != bodies_.end();) b = ofUnit(b->second) ? bodies_.erase(b) : std::next(b);
  std::size_t patchedGone = 0;
  if (debug_) {
    auto& sites = debug_->sites;
    for (auto s = sites.begin(); s != sites.end();) s = ofUnit(s->first.first) ? sites.erase(s) : std::next(s);
    // patchedProtos counts the leading part of protos_, so protos leaving that part must be
    // subtracted. With a count of 5 and the unit's protos at 3, 4 and 6, two go and the count
    // becomes 3.
    for (std::size_t i = 0; i < debug_->patchedProtos && i < protos_.size(); ++i)
      if (ofUnit(protos_[i].get())) ++patchedGone;
    debug_->patchedProtos -= patchedGone;
  }
  std::erase_if(protos_, [&](const auto& p) { return ofUnit(p.get()); });
  // The host may make another unit at the identity this one was loaded
  // under: nothing may lead to the form that goes now.
  std::erase_if(loadedAs_, [unit](const auto& l) { return l.second == unit; });
  units_.erase(held);
  return true;
}

std::vector<const Proto*> Session::protosOf(const CheckedUnit* unit) const {
  std::vector<const Proto*> out;
  for (const auto& p : protos_) {
    if (p->origin == unit) out.push_back(p.get());
  }
  return out;
}

namespace {

// The subprograms of a unit by entry number (from 2 for a package; 1 for a
// standalone subprogram).
std::vector<const Symbol*> entrySymbols(const CheckedUnit& unit) {
  std::vector<const Symbol*> out;
  // A body takes the list from its spec, so both give the same numbers, and subprograms found only
  // in the body get none.
  const CheckedUnit* spec = (unit.kind & kUnitPackageBody) ? unit.spec.get() : &unit;
  if ((unit.kind & (kUnitPackageSpec | kUnitPackageBody)) && spec && spec->visible) {
    for (const Symbol* s : spec->visible->symbols()) {
      if (s->isSubprogram()) out.push_back(s);
    }
  }
  return out;
}

}  // namespace

// Number 1 is the unit itself and higher numbers are the subprograms of a package; null means
// there is no such entry.
const Proto* Session::entry(const CheckedUnit& unit, std::uint16_t number) {
  if (number == 0 || !unit.tree || !unit.tree->root) return nullptr;
  const Node* n = unit.tree->root->child(1);
  if (number == 1) {
    if (!n) return nullptr;
    switch (n->kind) {
      case NodeKind::Block:
        // Takes the first proto of the unit, which relies on the block's own proto standing before
        // any nested in it.
        for (const auto& p : protos_) {
          if (p->origin == &unit) return p.get();
        }
        return nullptr;
      case NodeKind::Subprogram: {
        auto it = bodies_.find(n);
        if (it != bodies_.end()) return it->second;
        auto b = unit.unitSymbol ? bound_.find(unit.unitSymbol) : bound_.end();
        return b == bound_.end() ? nullptr : b->second;
      }
      case NodeKind::Package: {
        auto id = packageIds_.find(unit.name);
        if (id == packageIds_.end()) return nullptr;
        const PackageState& pk = packages_[id->second];
        // Either one will do as the entry, since resume() starts both parts through pushInits().
        return pk.specInit ? pk.specInit : pk.bodyInit;
      }
      default:
        return nullptr;
    }
  }
  const auto subs = entrySymbols(unit);
  // Number 2 is index 0; 0 and 1 have returned above, so the subtraction cannot wrap.
  if (number - 2u >= subs.size()) return nullptr;
  return protoOf(subs[number - 2u]);
}

std::uint16_t findEntry(const CheckedUnit& unit, std::string_view name, std::span<const TypeKind> kinds,
                        int entryKind) {
  const std::string wanted = upper(name);
  std::vector<std::pair<std::uint16_t, const Symbol*>> candidates;
  if (unit.kind & (kUnitPackageSpec | kUnitPackageBody)) {
    // Numbering from 2 in the order of entrySymbols() must match the lookup in Session::entry().
    std::uint16_t k = 2;
    for (const Symbol* s : entrySymbols(unit)) candidates.emplace_back(k++, s);
  } else if (unit.unitSymbol && unit.unitSymbol->isSubprogram()) {
    candidates.emplace_back(1, unit.unitSymbol);
  }
  // Any value but 1 (function) and 2 (procedure) leaves the choice to the unit's kind; a package
  // then means a procedure.
  if (entryKind != 1 && entryKind != 2) {
    entryKind = (unit.kind & (kUnitFunctionSpec | kUnitFunctionBody)) ? 1 : 2;
  }
  const bool function = entryKind == 1;
  if (function && kinds.empty()) return 0;
  // For a function the last kind is the result, so three kinds describe two parameters.
  const std::size_t nparams = function ? kinds.size() - 1 : kinds.size();
  std::uint16_t best = 0;
  int bestCost = std::numeric_limits<int>::max();
  for (const auto& [number, s] : candidates) {
    if (upper(s->name) != wanted) continue;
    if ((s->kind == SymbolKind::Function) != function || s->params.size() != nparams) continue;
    int cost = 0;
    for (std::size_t i = 0; i < nparams && cost >= 0; ++i) {
      const int c = conversionCost(baseType(kinds[i]), s->params[i].type);
      cost = c < 0 ? -1 : cost + c;
    }
    if (cost >= 0 && function) {
      // The result converts the other way from the parameters: from the declared type to the kind
      // the caller wants.
      const int c = conversionCost(s->type, baseType(kinds.back()));
      cost = c < 0 ? -1 : cost + c;
    }
    // The strict comparison lets the earlier declaration win a tie: costs of 3, 1 and 1 pick the
    // second candidate. With no match the answer stays 0, which is no valid entry number.
    if (cost >= 0 && cost < bestCost) {
      bestCost = cost;
      best = number;
    }
  }
  return best;
}

}  // namespace engine::vm

namespace engine::vm {

// Unlike alive(), this leaves out Ready runs, which have not executed anything yet.
bool Session::hasLiveRuns() const {
  return std::any_of(runs_.begin(), runs_.end(), [](const auto& r) {
    return r->status() == RunStatus::Running || r->status() == RunStatus::Suspended;
  });
}

}  // namespace engine::vm
