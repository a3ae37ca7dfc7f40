// The run loop: one switch over compact instructions, registers in a frame
// window of the session's value stack, calls and returns as pushes and pops
// of frame records (never C++ recursion), exceptions unwound through the
// handler tables of the frames.
#include "engine/vm.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "core/status.h"
#include "engine/collection_budget.h"
#include "engine/compile.h"
#include "engine/run.h"
#include "run_state.h"
#include "run_forms.h"
#include "small_number.h"
#include "type_spec.h"

// Dispatch: with GCC and Clang each hot instruction ends in a jump of its
// own through a table of label addresses (one indirect branch per
// instruction site predicts far better than one shared switch); elsewhere a
// plain switch. VM_CASE labels an instruction's code, VM_NEXT goes on with
// the next instruction.
#if defined(__GNUC__)
#define VM_THREADED 1
#define VM_CASE(op) \
  case Opc::op:     \
  op_##op
#define VM_NEXT()                                   \
  do {                                              \
    ip = next++;                                    \
    goto* jump[static_cast<std::uint8_t>(ip->op)]; \
  } while (0)
#else
#define VM_THREADED 0
#define VM_CASE(op) case Opc::op
#define VM_NEXT() continue
#endif

namespace engine::vm {

namespace {

// No character value is longer than the longest VARCHAR2; a longer result
// of || is VALUE_ERROR (a doubling loop would otherwise exhaust memory).
constexpr std::size_t kMaxText = 32767;

bool tooLong(const Value& v) { return v.kind == VKind::Str && v.str().size() > kMaxText; }

std::string fiveDigits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%05d", n);
  return buf;
}

// The run loop's position, the index of the next instruction, held as that
// instruction's address: the dispatch steps a pointer instead of indexing
// the code, and the index is worked out where it is asked for.
class Position {
 public:
  Position(const Instr*& next, const Instr* const& code) : next_(next), code_(code) {}
  Position(const Position&) = delete;
  [[gnu::always_inline]] operator std::uint32_t() const { return static_cast<std::uint32_t>(next_ - code_); }
  [[gnu::always_inline]] Position& operator=(std::uint32_t at) {
    next_ = code_ + at;
    return *this;
  }
  [[gnu::always_inline]] Position& operator++() {
    ++next_;
    return *this;
  }
  [[gnu::always_inline]] Position& operator--() {
    --next_;
    return *this;
  }
  // Whether instruction `at` lies before the next one (a jump there goes
  // back): compared as addresses, with no index worked out.
  [[gnu::always_inline]] bool after(std::uint32_t at) const { return code_ + at < next_; }
  const Instr& operator*() const { return *next_; }

 private:
  const Instr*& next_;
  const Instr* const& code_;
};

// A test followed by the conditional jump on its result (IF, WHILE, EXIT
// WHEN) takes the jump at once, saving the jump's dispatch; the result stays
// in its register. True when a backward jump ran the step budget out: pc is
// then just past the jump, which runs again once the budget is renewed.
// (code is the body's, as the callers name it; pc already points into it.)
[[gnu::always_inline]] inline bool testAndJump([[maybe_unused]] const Instr* code, Position& pc, std::uint16_t reg,
                                               bool r, std::uint64_t& budget) {
  const Instr& j = *pc;  // a test is never a body's last instruction
  if (j.op != Opc::JmpIfNot || j.a != reg) return false;
  ++pc;
  if (r) return false;
  if (pc.after(j.b) && --budget == 0) return true;
  pc = j.b;
  return false;
}

// Fills a pushed frame for a call whose registers start at its arguments
// (ret), so it returns the short way.
[[gnu::always_inline]] inline auto& callFrame(auto& f, const Proto* callee, std::uint32_t ret, std::int32_t link) {
  f.proto = callee;
  f.base = ret;
  f.ret = ret;
  f.link = link;
  return f;
}

// acc + x * y as a multiplication into a value of its own, then the
// addition: 0 or the exception number (out of line, so the run loop holds no
// temporary value).
[[gnu::noinline]] int mulAddSlow(Value& acc, const Value& x, const Value& y) {
  Value product;
  if (int err = mul(x, y, product)) return err;
  return add(acc, product, acc);
}

// Whether the comparison `rel` (= <> < <= > >=, in the opcodes' order)
// holds for an ordering c of -1, 0 or 1: one bit per ordering, no branch.
[[gnu::always_inline]] inline bool holds(unsigned rel, int c) {
  static constexpr std::uint8_t kHolds[6] = {0b010, 0b101, 0b001, 0b011, 0b100, 0b110};
  return (kHolds[rel] >> (c + 1)) & 1;
}

// A whole-number result that the next instruction checks against
// HVS_INTEGER (see run_forms.h) skips that Coerce when it fits 32 bits.
[[gnu::always_inline]] inline bool fits32(std::int64_t v) { return static_cast<std::int32_t>(v) == v; }

// The whole constant an N form holds in its instruction (see run_forms.h).
[[gnu::always_inline]] inline std::int64_t smallConstant(const Instr* ip) { return static_cast<std::int8_t>(ip->pad); }

}  // namespace

std::string errorMessage(int number) {
  std::string_view text;
  switch (number) {
    case 1: text = "unique constraint violated"; break;
    case 100:
    case 1403: text = "no data found"; break;
    case 1001: text = "invalid cursor"; break;
    case 1012: text = "not logged on"; break;
    case 1422: text = "exact fetch returns more than requested number of rows"; break;
    case 1476: text = "divisor is equal to zero"; break;
    case 1722: text = "invalid number"; break;
    case 6500: text = "storage error"; break;
    case 6501: text = "program error"; break;
    case 6502: text = "numeric or value error"; break;
    case 6503: text = "function returned without value"; break;
    case 6508: text = "could not find program unit being called"; break;
    case 6510: text = "unhandled user-defined exception"; break;
    case 6511: text = "cursor already open"; break;
    case 6530: text = "attribute or method of a NULL object"; break;
    case 6531: text = "method of a NULL collection"; break;
    case 6532: text = "subscript outside the limit"; break;
    case 6533: text = "subscript beyond the count"; break;
    case 6592: text = "CASE not found while executing CASE statement"; break;
    default:
      // A date conversion error reads as the date service says it, as in SQL.
      if (const std::string_view date = core::dateErrorText(number); !date.empty())
        return "HVS-" + fiveDigits(number) + ": date conversion: " + std::string(date);
      text = "error";
      break;
  }
  return "HVS-" + fiveDigits(number == 100 ? 1403 : number) + ": " + std::string(text);
}

Session::Session() = default;
Session::~Session() = default;

Proto* Session::newProto() {
  protos_.push_back(std::make_unique<Proto>());
  return protos_.back().get();
}

std::uint32_t Session::packageId(std::string_view name) {
  auto it = packageIds_.find(std::string(name));
  if (it != packageIds_.end()) return it->second;
  const auto id = static_cast<std::uint32_t>(packages_.size());
  packages_.push_back({});
  packages_.back().name = std::string(name);
  packageIds_.emplace(std::string(name), id);
  return id;
}

std::uint32_t Session::globalSlot(const Symbol* s, std::uint32_t pkg) {
  auto it = globalSlots_.find(s);
  if (it != globalSlots_.end()) return it->second;
  const auto slot = static_cast<std::uint32_t>(globals_.size());
  globals_.emplace_back();
  globalSlots_.emplace(s, slot);
  packages_[pkg].slots.push_back(slot);
  packages_[pkg].symbols.push_back(s);
  return slot;
}

void Session::addNative(std::string_view unit, std::string_view name, NativeFn fn) {
  natives_[std::string(unit) + "." + std::string(name)] = std::move(fn);
}

void Session::resetPackages() {
  for (PackageState& p : packages_) {
    p.state = PackageState::State::Fresh;
    for (std::uint32_t s : p.slots) globals_[s].setNull();
  }
}

const Proto* Session::load(std::shared_ptr<const CheckedUnit> unit, std::string& error) {
  error.clear();
  // Code generation may stop part way: what it made then is taken back, so
  // that the unit is not loaded and its next use loads it again (or fails
  // again) rather than running the part that was made.
  const std::size_t made = protos_.size();
  std::vector<PackageState> before(packages_.size());
  for (std::size_t i = 0; i < packages_.size(); ++i) {
    before[i].specInit = packages_[i].specInit;
    before[i].bodyInit = packages_[i].bodyInit;
    before[i].state = packages_[i].state;
  }
  const Proto* main = nullptr;
  try {
    main = generate(*this, *unit, error);
  } catch (...) {
    discardFailedLoad(made, before, std::move(unit));
    throw;
  }
  if (!error.empty()) {
    discardFailedLoad(made, before, std::move(unit));
    return nullptr;
  }
  units_.push_back(std::move(unit));
  bindInterfaces(*units_.back());
  // A new body means fresh state for its package.
  const CheckedUnit& u = *units_.back();
  if (u.kind == kUnitPackageBody || u.kind == kUnitPackageSpec) {
    PackageState& p = packages_[packageId(u.name)];
    p.state = PackageState::State::Fresh;
    for (std::uint32_t s : p.slots) globals_[s].setNull();
  }
  return main;
}

const Proto* Session::loadStored(std::shared_ptr<const CheckedUnit> unit, std::string_view owner, std::string& error,
                                 std::string_view name) {
  const std::size_t made = protos_.size();
  const Proto* main = load(std::move(unit), error);
  if (error.empty() && !owner.empty()) {
    storedLoaded_ = true;
    for (std::size_t i = made; i < protos_.size(); ++i) protos_[i]->owner = owner;
  }
  if (error.empty() && !name.empty())
    for (std::size_t i = made; i < protos_.size(); ++i) protos_[i]->unitName = name;
  return main;
}

const Proto* Session::load(std::shared_ptr<const CheckedUnit> unit, std::string& error, const void* identity) {
  const CheckedUnit* now = unit.get();
  const Proto* main = load(std::move(unit), error);
  if (!identity || !error.empty()) return main;
  const CheckedUnit*& last = loadedAs_[identity];
  if (last && last != now && last->kind == now->kind && last->name == now->name) supersede(*last, *now);
  last = now;
  return main;
}

namespace {

// The subprograms of a unit that other units call through its symbols: a
// standalone subprogram itself, the subprograms a package or object type
// specification declares.
std::vector<const Symbol*> calledThrough(const CheckedUnit& unit) {
  std::vector<const Symbol*> out;
  if (!unit.unitSymbol) return out;
  if (unit.unitSymbol->isSubprogram()) {
    out.push_back(unit.unitSymbol);
  } else if ((unit.kind & (kUnitPackageSpec | kUnitTypeSpec)) && unit.visible) {
    for (const Symbol* s : unit.visible->symbols())
      if (s->isSubprogram()) out.push_back(s);
  }
  return out;
}

}  // namespace

void Session::supersede(const CheckedUnit& earlier, const CheckedUnit& now) {
  // Declarations pair off in order; a pair that differs in name or in
  // parameters is not the same subprogram and keeps its old target.
  const auto before = calledThrough(earlier), after = calledThrough(now);
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
    if (before[i] != after[i] && before[i]->name == after[i]->name &&
        before[i]->params.size() == after[i]->params.size())
      replacedBy_[before[i]] = after[i];
  // Calls resolved into the earlier unit's code, or through its
  // declarations, resolve again on their next call.
  for (const auto& p : protos_)
    for (Callee& c : p->callees)
      if (c.proto && (c.proto->origin == &earlier || replacedBy_.count(c.symbol))) {
        c.proto = nullptr;
        c.direct = nullptr;
      }
  // A package's variables pair off by name and kind: code compiled against
  // the earlier declarations (kept because the specification is the same)
  // reads and writes the storage of the new ones, which the package's fresh
  // state fills, and not storage no initialisation reaches any more.
  if (!(earlier.kind & kUnitPackageSpec) || !earlier.visible || !now.visible) return;
  std::unordered_map<std::string_view, const Symbol*> current;
  for (const Symbol* s : now.visible->symbols())
    if (!s->isSubprogram() && hasGlobal(s)) current.emplace(s->name, s);
  std::unordered_map<std::uint32_t, std::uint32_t> moved;
  for (const Symbol* s : earlier.visible->symbols()) {
    auto was = globalSlots_.find(s);
    auto is = current.find(s->name);
    if (s->isSubprogram() || was == globalSlots_.end() || is == current.end() || is->second->kind != s->kind) continue;
    if (const std::uint32_t slot = globalSlots_.at(is->second); was->second != slot) moved.emplace(was->second, slot);
  }
  if (moved.empty()) return;
  // Every declaration given an earlier slot (an older specification's too)
  // takes the new one, for code generated against it later.
  for (auto& [symbol, slot] : globalSlots_)
    if (auto m = moved.find(slot); m != moved.end()) slot = m->second;
  for (const auto& p : protos_)
    for (std::uint32_t& g : p->globals)
      if (auto m = moved.find(g); m != moved.end()) g = m->second;
}

void Session::discardFailedLoad(std::size_t made, std::span<const PackageState> before,
                                std::shared_ptr<const CheckedUnit> unit) {
  std::unordered_set<const Proto*> partial;
  for (std::size_t i = made; i < protos_.size(); ++i) partial.insert(protos_[i].get());
  std::erase_if(bodies_, [&](const auto& b) { return partial.count(b.second) != 0; });
  for (std::size_t i = 0; i < packages_.size(); ++i) {
    PackageState& p = packages_[i];
    if (i < before.size()) {
      p.specInit = before[i].specInit;
      p.bodyInit = before[i].bodyInit;
      p.state = before[i].state;
    } else {
      p.specInit = p.bodyInit = nullptr;
    }
  }
  protos_.resize(std::min(made, protos_.size()));
  // Global slots may be keyed by its declarations: it stays alive so that
  // no later unit's declaration takes one of their addresses.
  if (std::find(failed_.begin(), failed_.end(), unit) == failed_.end()) failed_.push_back(std::move(unit));
}

bool Session::loaded(const CheckedUnit* unit) const {
  for (const auto& u : units_)
    if (u.get() == unit) return true;
  return false;
}

bool Session::resolve(Callee& c) {
  if (!replacedBy_.empty()) {
    // A subprogram of a unit compiled again since: its newest counterpart
    // with code, else the one before (a specification compiled again whose
    // body still stands on the earlier one).
    std::vector<const Symbol*> chain;
    for (const Symbol* s = c.symbol; chain.size() < 64;) {
      auto r = replacedBy_.find(s);
      if (r == replacedBy_.end()) break;
      s = r->second;
      chain.push_back(s);
    }
    for (auto s = chain.rbegin(); s != chain.rend(); ++s)
      if (resolveAs(*s, c)) return true;
  }
  return resolveAs(c.symbol, c);
}

bool Session::resolveAs(const Symbol* s, Callee& c) {
  const Node* body = nullptr;
  if (s->decl && !s->decl->has(kFlagSpec)) body = s->decl;
  if (!body) body = s->body;
  if (body) {
    auto it = bodies_.find(body);
    if (it != bodies_.end()) {
      c.proto = it->second;
      return true;
    }
  }
  if (auto b = bound_.find(s); b != bound_.end()) {
    c.proto = b->second;
    return true;
  }
  // Installed code names its callees in other units by unit and name.
  if (!s->decl && !c.unitName.empty()) return resolveByName(c);
  return false;
}

namespace {

// How an installed body is found by name: "UNIT.NAME/nparams" (a
// standalone subprogram's body is named after it alone).
std::string installedKey(std::string_view name, std::size_t nparams) {
  std::string key(name);
  key += '/';
  key += std::to_string(nparams);
  return key;
}

}  // namespace

bool Session::resolveByName(Callee& c) {
  const Symbol* s = c.symbol;
  const std::size_t nargs = s->params.size();
  const std::string qualified = c.unitName == s->name ? std::string(s->name) : c.unitName + "." + std::string(s->name);
  if (auto it = installedByName_.find(installedKey(qualified, nargs)); it != installedByName_.end()) {
    c.proto = it->second;
    return true;
  }
  for (auto u = units_.rbegin(); u != units_.rend(); ++u) {
    const CheckedUnit& unit = **u;
    if (unit.name != c.unitName || !unit.unitSymbol) continue;
    const Symbol* found = nullptr;
    int matches = 0;
    if (unit.unitSymbol->isSubprogram()) {
      if (unit.unitSymbol->name == s->name && unit.unitSymbol->params.size() == nargs) found = unit.unitSymbol, matches = 1;
    } else if (unit.unitSymbol->members) {
      for (const Symbol* o = unit.unitSymbol->members->find(s->name); o; o = o->nextOverload)
        if (o->isSubprogram() && o->params.size() == nargs) found = o, ++matches;
    }
    // More than one overload would be a guess: the call fails instead.
    if (matches != 1 || found == s) continue;
    Callee d;
    d.symbol = found;
    if (resolve(d)) {
      c.proto = d.proto;
      return true;
    }
  }
  return false;
}

void Session::bindInterface(std::shared_ptr<const CheckedUnit> iface, const Proto* main,
                            std::span<Proto* const> bodies) {
  if (!iface) return;
  if (main && iface->unitSymbol) bound_[iface->unitSymbol] = const_cast<Proto*>(main);
  for (Proto* p : bodies)
    if (p && !p->parent && !p->name.empty())
      installedByName_.insert_or_assign(installedKey(p->name, p->nparams), p);
  if (!loaded(iface.get())) units_.push_back(std::move(iface));
}

std::vector<std::string> Session::bindSpecification(const CheckedUnit& spec) {
  std::vector<std::string> missing;
  const Scope* declared = nullptr;
  if (spec.kind & kUnitPackageSpec) declared = spec.visible;
  else if (spec.unitSymbol && spec.unitSymbol->kind == SymbolKind::ObjectType) declared = spec.unitSymbol->members;
  if (!declared) return missing;
  for (const Symbol* s : declared->symbols()) {
    if (!s->isSubprogram() || s->has(kSymInterface)) continue;
    // A member method's body takes SELF before its declared parameters.
    const std::string name = spec.name + "." + std::string(s->name);
    auto it = installedByName_.find(installedKey(name, s->params.size() + (s->has(kSymMember) ? 1 : 0)));
    if (it != installedByName_.end()) bound_[s] = it->second;
    else missing.push_back(name);
  }
  return missing;
}

const Symbol* Session::specificationSymbol(std::string_view name, std::uint32_t place) const {
  for (auto u = units_.rbegin(); u != units_.rend(); ++u) {
    const CheckedUnit& unit = **u;
    if (!(unit.kind & (kUnitPackageSpec | kUnitTypeSpec)) || unit.name != name) continue;
    return place < unit.symbols.size() ? &unit.symbols[place] : nullptr;
  }
  return nullptr;
}

std::int32_t Session::linkFor(const Proto* callee, std::size_t callerFrame) const {
  if (!callee->parent) return -1;
  std::int32_t f = static_cast<std::int32_t>(callerFrame);
  while (f >= 0 && frames_[static_cast<std::size_t>(f)].proto != callee->parent) {
    f = frames_[static_cast<std::size_t>(f)].link;
  }
  return f;
}

RunResult Session::run(const Proto* main) {
  RunResult result;
  if (!main) {
    result.state = RunState::Failed;
    result.message = "nothing to run";
    return result;
  }
  if (main->nregs + 64u > registerLimit_) {
    result.state = RunState::Unhandled;
    result.number = 6500;
    result.message = "storage error";
    return result;
  }
  // Stacks of its own: the stacks of a run this one is nested in (a native
  // called from it) stay where they are.
  // Cursors a run leaves open are closed when the outermost plain run
  // ends and no run context is live (they may use cursors of their own).
  const bool outermost = activeRun_ == nullptr && frames_.empty();
  Stacks own = std::move(spare_);
  own.frames.clear();
  own.held.clear();
  {
    Activation active(*this, nullptr, own);
    Frame f;
    f.proto = main;
    if (stack_.size() < main->nregs + 64u) stack_.resize(main->nregs + 64u);
    frames_.push_back(std::move(f));
    result = execute(0);
  }
  spare_ = std::move(own);
  if (outermost && !hasLiveRuns()) sqlRunEnded();
  return result;
}

// The exception the running frame or the nearest frame beneath it handles
// (SQLCODE and SQLERRM): the last one held.
const Exception* Session::inHand(std::size_t baseFrame) const {
  if (held_.empty() || held_.back().frame < baseFrame) return nullptr;
  return &held_.back().exception;
}

std::size_t Session::heldBy(std::size_t frame) const {
  std::size_t n = 0;
  for (auto h = held_.rbegin(); h != held_.rend() && h->frame == frame; ++h) ++n;
  return n;
}

// Puts a variable moved out by TakeUp or TakeG back where it came from
// (an exception left the change unfinished; the change itself did not
// happen, so the value is the one taken).
void Session::giveBack(Frame& f) {
  Value& home = f.takenGlobal ? globals_[f.takenFrom] : stack_[f.takenFrom];
  home = std::move(stack_[f.base + f.takenReg]);
  f.takenFrom = Frame::kNothingTaken;
}

// Unwinds to the innermost handler region covering the raising point; false
// when the exception leaves the run (frames above baseFrame popped).
bool Session::raise(Exception e, std::size_t baseFrame, RunResult& result) {
  // A caller's pc is its return address (one past the call), except below
  // a package initialisation, which re-executes the instruction that asked
  // for it.
  bool returnAddress = false;
  // The exception's own place stands for the frame it is in now.
  bool placed = !e.place.empty();
  while (frames_.size() > baseFrame) {
    Frame& f = frames_.back();
    if (f.takenFrom != Frame::kNothingTaken) giveBack(f);
    const std::uint32_t pc = returnAddress && f.pc > 0 ? f.pc - 1 : f.pc;
    for (const HandlerEntry& h : f.pending ? std::span<const HandlerEntry>() : std::span(f.proto->handlers)) {
      if (pc >= h.start && pc < h.end) {
        if (!placed) {
          e.place = std::move(result.trace);
          e.place.push_back({f.proto->name, f.proto->lineAt(pc)});
        }
        // The frame keeps the exceptions of the handlers the region lies in.
        const std::size_t at = frames_.size() - 1;
        dropHeld(at + 1);
        for (std::size_t n = heldBy(at); n > h.depth; --n) held_.pop_back();
        for (std::size_t n = heldBy(at); n < h.depth; ++n) held_.push_back({Exception{}, static_cast<std::uint32_t>(at)});
        held_.push_back({std::move(e), static_cast<std::uint32_t>(at)});
        f.pc = h.target;
        result.trace.clear();
        return true;
      }
    }
    if (placed)
      result.trace = std::move(e.place);
    else
      result.trace.push_back({f.proto->name, f.proto->lineAt(pc)});
    placed = false;
    if (f.proto->initOf >= 0) {
      PackageState& p = packages_[static_cast<std::size_t>(f.proto->initOf)];
      p.state = PackageState::State::Fresh;
      for (std::uint32_t s : p.slots) globals_[s].setNull();
    }
    returnAddress = f.proto->initOf < 0;
    frames_.pop_back();
  }
  dropHeld(frames_.size());
  result.state = RunState::Unhandled;
  result.number = e.number ? e.number : 6510;
  result.message = e.message;
  return false;
}

RunResult Session::execute(std::size_t baseFrame) {
  RunResult result;
  // Counted steps (backward jumps, calls, raises) run a budget down to zero:
  // one decrement and test each, whether or not a limit is set. A limit of
  // n allows n steps; without one the budget never runs out.
  const std::uint64_t chunk = stepLimit_ ? stepLimit_ + 1 : ~std::uint64_t{0};
  std::uint64_t budget = chunk;
  int err = 0;
  Exception exc;
  bool quietRaise = false;  // a handled exception raised again: no new debug event
  bool keepPlace = false;   // raised again where it was: its trace stays

#if VM_THREADED
  // Where each opcode's code starts: the hot ones have their own, the rest
  // go through the switch. Filled on entering the loop, by opcode, so the
  // table cannot fall out of step with the order of the opcodes.
  const void* jump[kOpcCount];
  std::fill(std::begin(jump), std::end(jump), &&op_switch);
  jump[static_cast<std::size_t>(Opc::Nop)] = &&op_Nop;
  jump[static_cast<std::size_t>(Opc::Move)] = &&op_Move;
  jump[static_cast<std::size_t>(Opc::LoadK)] = &&op_LoadK;
  jump[static_cast<std::size_t>(Opc::LoadNull)] = &&op_LoadNull;
  jump[static_cast<std::size_t>(Opc::LoadBool)] = &&op_LoadBool;
  jump[static_cast<std::size_t>(Opc::GetUp)] = &&op_TakeUp;
  jump[static_cast<std::size_t>(Opc::SetUp)] = &&op_TakeUp;
  jump[static_cast<std::size_t>(Opc::TakeUp)] = &&op_TakeUp;
  jump[static_cast<std::size_t>(Opc::GetG)] = &&op_GetG;
    jump[static_cast<std::size_t>(Opc::Coerce)] = &&op_Coerce;
  jump[static_cast<std::size_t>(Opc::Add)] = &&op_Add;
  jump[static_cast<std::size_t>(Opc::Sub)] = &&op_Sub;
  jump[static_cast<std::size_t>(Opc::Mul)] = &&op_Mul;
  jump[static_cast<std::size_t>(Opc::MulAdd)] = &&op_MulAdd;
  jump[static_cast<std::size_t>(Opc::Div)] = &&op_Div;
  jump[static_cast<std::size_t>(Opc::Concat)] = &&op_Concat;
  jump[static_cast<std::size_t>(Opc::Append)] = &&op_Append;
  jump[static_cast<std::size_t>(Opc::Not)] = &&op_Not;
  jump[static_cast<std::size_t>(Opc::Eq)] = &&op_GeP;
  jump[static_cast<std::size_t>(Opc::Ne)] = &&op_GeP;
  jump[static_cast<std::size_t>(Opc::Lt)] = &&op_GeP;
  jump[static_cast<std::size_t>(Opc::Le)] = &&op_GeP;
  jump[static_cast<std::size_t>(Opc::Gt)] = &&op_GeP;
  jump[static_cast<std::size_t>(Opc::Ge)] = &&op_GeP;
  jump[static_cast<std::size_t>(Opc::EqP)] = &&op_GeP;
  jump[static_cast<std::size_t>(Opc::NeP)] = &&op_GeP;
  jump[static_cast<std::size_t>(Opc::LtP)] = &&op_GeP;
  jump[static_cast<std::size_t>(Opc::LeP)] = &&op_GeP;
  jump[static_cast<std::size_t>(Opc::GtP)] = &&op_GeP;
  jump[static_cast<std::size_t>(Opc::GeP)] = &&op_GeP;
  jump[static_cast<std::size_t>(Opc::IsNull)] = &&op_IsNull;
  jump[static_cast<std::size_t>(Opc::And)] = &&op_Or;
  jump[static_cast<std::size_t>(Opc::Or)] = &&op_Or;
  jump[static_cast<std::size_t>(Opc::Jmp)] = &&op_Jmp;
  jump[static_cast<std::size_t>(Opc::Goto)] = &&op_Goto;
  jump[static_cast<std::size_t>(Opc::JmpIfNot)] = &&op_JmpIfNot;
  jump[static_cast<std::size_t>(Opc::JmpIf)] = &&op_JmpIf;
  jump[static_cast<std::size_t>(Opc::JmpIfFalse)] = &&op_JmpIfFalse;
  jump[static_cast<std::size_t>(Opc::JmpIfNotNull)] = &&op_JmpIfNotNull;
  jump[static_cast<std::size_t>(Opc::ForPrep)] = &&op_ForPrep;
  jump[static_cast<std::size_t>(Opc::ForStep)] = &&op_ForStep;
  jump[static_cast<std::size_t>(Opc::Call)] = &&op_Call;
  jump[static_cast<std::size_t>(Opc::Builtin)] = &&op_Builtin;
  jump[static_cast<std::size_t>(Opc::Return)] = &&op_Return;
  jump[static_cast<std::size_t>(Opc::Raise)] = &&op_Raise;
  jump[static_cast<std::size_t>(Opc::Match)] = &&op_Match;
  jump[static_cast<std::size_t>(Opc::EndHandler)] = &&op_EndHandler;
  jump[static_cast<std::size_t>(Opc::GetField)] = &&op_GetField;
  jump[static_cast<std::size_t>(Opc::SetField)] = &&op_SetField;
  jump[static_cast<std::size_t>(Opc::GetElem)] = &&op_GetElem;
  jump[static_cast<std::size_t>(Opc::SetElem)] = &&op_SetElem;
  jump[static_cast<std::size_t>(Opc::Trap)] = &&op_Trap;
  jump[static_cast<std::size_t>(Opc::AddK)] = &&op_AddK;
  jump[static_cast<std::size_t>(Opc::SubK)] = &&op_SubK;
  jump[static_cast<std::size_t>(Opc::AddI)] = &&op_AddI;
  jump[static_cast<std::size_t>(Opc::SubI)] = &&op_SubI;
  jump[static_cast<std::size_t>(Opc::AddKI)] = &&op_AddKI;
  jump[static_cast<std::size_t>(Opc::SubKI)] = &&op_SubKI;
  jump[static_cast<std::size_t>(Opc::IncN)] = &&op_IncN;
  jump[static_cast<std::size_t>(Opc::DecN)] = &&op_DecN;
  jump[static_cast<std::size_t>(Opc::MoveW)] = &&op_MoveW;
  jump[static_cast<std::size_t>(Opc::ForUp)] = &&op_ForUp;
  jump[static_cast<std::size_t>(Opc::ReturnBare)] = &&op_ReturnBare;
  jump[static_cast<std::size_t>(Opc::AddN)] = &&op_AddN;
  jump[static_cast<std::size_t>(Opc::SubN)] = &&op_SubN;
  jump[static_cast<std::size_t>(Opc::AddNI)] = &&op_AddNI;
  jump[static_cast<std::size_t>(Opc::SubNI)] = &&op_SubNI;
  // A comparison with a constant starts at its own relation's entry, which
  // settles two whole numbers with one compare and leaves the rest to GeK.
  jump[static_cast<std::size_t>(Opc::EqK)] = &&cmpK_Eq;
  jump[static_cast<std::size_t>(Opc::NeK)] = &&cmpK_Ne;
  jump[static_cast<std::size_t>(Opc::LtK)] = &&cmpK_Lt;
  jump[static_cast<std::size_t>(Opc::LeK)] = &&cmpK_Le;
  jump[static_cast<std::size_t>(Opc::GtK)] = &&cmpK_Gt;
  jump[static_cast<std::size_t>(Opc::GeK)] = &&cmpK_Ge;
  jump[static_cast<std::size_t>(Opc::JmpUnlessEqK)] = &&jmpK_Eq;
  jump[static_cast<std::size_t>(Opc::JmpUnlessNeK)] = &&jmpK_Ne;
  jump[static_cast<std::size_t>(Opc::JmpUnlessLtK)] = &&jmpK_Lt;
  jump[static_cast<std::size_t>(Opc::JmpUnlessLeK)] = &&jmpK_Le;
  jump[static_cast<std::size_t>(Opc::JmpUnlessGtK)] = &&jmpK_Gt;
  jump[static_cast<std::size_t>(Opc::JmpUnlessGeK)] = &&jmpK_Ge;
  jump[static_cast<std::size_t>(Opc::JmpUnlessEqN)] = &&jmpN_Eq;
  jump[static_cast<std::size_t>(Opc::JmpUnlessNeN)] = &&jmpN_Ne;
  jump[static_cast<std::size_t>(Opc::JmpUnlessLtN)] = &&jmpN_Lt;
  jump[static_cast<std::size_t>(Opc::JmpUnlessLeN)] = &&jmpN_Le;
  jump[static_cast<std::size_t>(Opc::JmpUnlessGtN)] = &&jmpN_Gt;
  jump[static_cast<std::size_t>(Opc::JmpUnlessGeN)] = &&jmpN_Ge;
#endif

reload:;
  Frame* f = &frames_.back();
  const Proto* p = f->proto;
  const Instr* code = p->code.data();
  Value* R = stack_.data() + f->base;
  const Instr* next = code + f->pc;
  Position pc(next, code);

  const Instr* ip = nullptr;
  for (;;) {
    ip = next++;
  trapped:
#if VM_THREADED
    goto* jump[static_cast<std::uint8_t>(ip->op)];
  op_switch:
#endif
    switch (ip->op) {
      VM_CASE(Nop): VM_NEXT();
      VM_CASE(Move): R[ip->a] = R[ip->b]; VM_NEXT();
      VM_CASE(MoveW): {  // operands are byte offsets already
        char* const w = reinterpret_cast<char*>(R);
        *reinterpret_cast<Value*>(w + ip->a) = *reinterpret_cast<const Value*>(w + ip->b);
        VM_NEXT();
      }
      VM_CASE(LoadK): R[ip->a] = p->constants[ip->b]; VM_NEXT();
      VM_CASE(LoadNull): R[ip->a].setNull(); VM_NEXT();
      VM_CASE(LoadBool): R[ip->a].setBool(ip->b != 0); VM_NEXT();
      case Opc::GetUp:
      case Opc::SetUp:
      VM_CASE(TakeUp): {
        std::int32_t fi = f->link;
        for (std::uint16_t h = 1; h < ip->b && fi >= 0; ++h) fi = frames_[static_cast<std::size_t>(fi)].link;
        if (fi < 0) {
          err = 6501;
          goto fail;
        }
        const std::uint32_t at = frames_[static_cast<std::size_t>(fi)].base + ip->c;
        Value& slot = stack_[at];
        if (ip->op == Opc::GetUp) {
          R[ip->a] = slot;
        } else if (ip->op == Opc::SetUp) {
          slot = R[ip->a];
          f->takenFrom = Frame::kNothingTaken;
        } else {
          R[ip->a] = std::move(slot);
          slot.setNull();
          f->takenFrom = at;
          f->takenReg = ip->a;
          f->takenGlobal = false;
        }
        VM_NEXT();
      }
      VM_CASE(GetG): R[ip->a] = globals_[p->globals[ip->b]]; VM_NEXT();
      case Opc::SetG:
        globals_[p->globals[ip->b]] = R[ip->a];
        f->takenFrom = Frame::kNothingTaken;
        break;
      case Opc::TakeG: {
        Value& slot = globals_[p->globals[ip->b]];
        R[ip->a] = std::move(slot);
        slot.setNull();
        f->takenFrom = p->globals[ip->b];
        f->takenReg = ip->a;
        f->takenGlobal = true;
        break;
      }
      VM_CASE(Coerce): {
        Value& v = R[ip->a];
        const TypeSpec& t = p->types[ip->b];
        if (v.kind == VKind::Int && wholeFitsAsIs(v.i, t)) VM_NEXT();  // the common cases without a call
        if ((err = coerce(v, t)) != 0) goto fail;
        VM_NEXT();
      }
      VM_CASE(Add):
        if (R[ip->b].kind == VKind::Int && R[ip->c].kind == VKind::Int) {
          std::int64_t r;
          if (!__builtin_add_overflow(R[ip->b].i, R[ip->c].i, &r)) {
            R[ip->a].setInt(r);
            VM_NEXT();
          }
        }
        if (small::addCold(R[ip->b], R[ip->c], false, R[ip->a])) VM_NEXT();
        if ((err = add(R[ip->b], R[ip->c], R[ip->a])) != 0) goto fail;
        VM_NEXT();
      VM_CASE(Sub):
        if (R[ip->b].kind == VKind::Int && R[ip->c].kind == VKind::Int) {
          std::int64_t r;
          if (!__builtin_sub_overflow(R[ip->b].i, R[ip->c].i, &r)) {
            R[ip->a].setInt(r);
            VM_NEXT();
          }
        }
        if (small::addCold(R[ip->b], R[ip->c], true, R[ip->a])) VM_NEXT();
        if ((err = sub(R[ip->b], R[ip->c], R[ip->a])) != 0) goto fail;
        VM_NEXT();
      addKSlow:
        if (small::addCold(R[ip->b], p->constants[ip->c], false, R[ip->a])) VM_NEXT();
        if ((err = add(R[ip->b], p->constants[ip->c], R[ip->a])) != 0) goto fail;
        VM_NEXT();
      subKSlow:
        if (small::addCold(R[ip->b], p->constants[ip->c], true, R[ip->a])) VM_NEXT();
        if ((err = sub(R[ip->b], p->constants[ip->c], R[ip->a])) != 0) goto fail;
        VM_NEXT();
      VM_CASE(Mul):
        if (R[ip->b].kind == VKind::Int && R[ip->c].kind == VKind::Int) {
          std::int64_t r;
          if (!__builtin_mul_overflow(R[ip->b].i, R[ip->c].i, &r)) {
            R[ip->a].setInt(r);
            VM_NEXT();
          }
        }
        if (small::mulCold(R[ip->b], R[ip->c], R[ip->a])) VM_NEXT();
        if ((err = mul(R[ip->b], R[ip->c], R[ip->a])) != 0) goto fail;
        VM_NEXT();
      VM_CASE(MulAdd): {
        Value& acc = R[ip->a];
        const Value& x = R[ip->b];
        const Value& y = R[ip->c];
        if (small::allScaled(acc.kind, x.kind, y.kind)) {
          std::int64_t m;
          // Nested, so the overflow test is one jump on the flag.
          if (!__builtin_mul_overflow(x.i, y.i, &m)) [[likely]] {
            const int sm = small::scaleOf(x) + small::scaleOf(y);
            if (sm <= kMaxDecScale && small::addParts(acc, m, sm, acc)) VM_NEXT();
          }
        }
        if ((err = mulAddSlow(acc, x, y)) != 0) goto fail;
        VM_NEXT();
      }
      VM_CASE(Div):
        if ((err = div(R[ip->b], R[ip->c], R[ip->a])) != 0) goto fail;
        VM_NEXT();
      case Opc::Pow:
        if ((err = power(R[ip->b], R[ip->c], R[ip->a])) != 0) goto fail;
        break;
      VM_CASE(Concat):
        concat(R[ip->b], R[ip->c], R[ip->a]);
        if (tooLong(R[ip->a])) {
          R[ip->a].setNull();
          err = kValueError;
          goto fail;
        }
        VM_NEXT();
      VM_CASE(Append): {
        // In place, so a loop of appends is linear; a value that breaks the
        // target's constraint is taken back off.
        Value& t = R[ip->a];
        const bool wasNull = t.isNull();
        if (!wasNull && t.kind != VKind::Str) {
          concat(t, R[ip->b], t);
        } else {
          const std::size_t old = t.str().size();
          if (wasNull) {
            t = R[ip->b];
            if ((err = toTextValue(t)) != 0) goto fail;
          } else {
            concat(t, R[ip->b], t);
          }
          if ((tooLong(t) && (err = kValueError) != 0) || (ip->c && (err = coerce(t, p->types[ip->c - 1u])) != 0)) {
            if (wasNull || t.kind != VKind::Str) {
              t.setNull();
            } else {
              t.ownText().resize(old);
            }
            goto fail;
          }
          VM_NEXT();
        }
        if (tooLong(t)) {
          t.setNull();
          err = kValueError;
          goto fail;
        }
        if (ip->c && (err = coerce(t, p->types[ip->c - 1u])) != 0) goto fail;
        VM_NEXT();
      }
      case Opc::Neg:
        if ((err = negate(R[ip->b], R[ip->a])) != 0) goto fail;
        break;
      VM_CASE(Not):
        if (R[ip->b].kind == VKind::Bool) {
          R[ip->a] = Value::boolean(R[ip->b].i == 0);
        } else {
          R[ip->a].setNull();
        }
        VM_NEXT();
      case Opc::Eq: case Opc::Ne: case Opc::Lt: case Opc::Le: case Opc::Gt: case Opc::Ge:
      case Opc::EqP: case Opc::NeP: case Opc::LtP: case Opc::LeP: case Opc::GtP: VM_CASE(GeP): {
        const Value& x = R[ip->b];
        const Value& y = R[ip->c];
        int c = 0;
        const bool padded = ip->op >= Opc::EqP;
        if (x.kind == VKind::Int && y.kind == VKind::Int) {
          c = (x.i > y.i) - (x.i < y.i);
        } else {
          if (x.isNull() || y.isNull()) {
            R[ip->a].setNull();
            VM_NEXT();
          }
          if ((err = compare(x, y, padded, c)) != 0) goto fail;
          c = (c > 0) - (c < 0);
        }
        const bool r = holds(static_cast<unsigned>(ip->op) - static_cast<unsigned>(padded ? Opc::EqP : Opc::Eq), c);
        R[ip->a].setBool(r);
        if (testAndJump(code, pc, ip->a, r, budget)) goto limit;
        VM_NEXT();
      }
      VM_CASE(IsNull): R[ip->a].setBool(R[ip->b].isNull()); VM_NEXT();
      case Opc::Like:
      case Opc::LikeE: {
        Value s = R[ip->b];
        Value pat = R[ip->c];
        if (s.isNull() || pat.isNull()) {
          R[ip->a].setNull();
          break;
        }
        toTextValue(s);
        toTextValue(pat);
        char esc = 0;
        if (ip->op == Opc::LikeE) {
          const Value& e = R[ip->c + 1];
          if (e.kind != VKind::Str || e.str().size() != 1) {
            err = kValueError;
            goto fail;
          }
          esc = e.str()[0];
        }
        R[ip->a] = Value::boolean(like(s.str(), pat.str(), esc));
        break;
      }
      case Opc::And:
      VM_CASE(Or): {
        const Value& x = R[ip->b];
        const Value& y = R[ip->c];
        const bool isAnd = ip->op == Opc::And;
        // The dominant value (FALSE for AND, TRUE for OR) wins over NULL.
        const std::int64_t dom = isAnd ? 0 : 1;
        if ((x.kind == VKind::Bool && x.i == dom) || (y.kind == VKind::Bool && y.i == dom)) {
          R[ip->a] = Value::boolean(dom != 0);
        } else if (x.isNull() || y.isNull()) {
          R[ip->a].setNull();
        } else {
          R[ip->a] = Value::boolean(dom == 0);
        }
        VM_NEXT();
      }
      VM_CASE(Jmp):
        if (pc.after(ip->b) && --budget == 0) goto limit;
        pc = ip->b;
        VM_NEXT();
      VM_CASE(Goto):
        if (!held_.empty()) [[unlikely]] {
          const std::size_t at = frames_.size() - 1;
          for (std::size_t n = heldBy(at); n > ip->a; --n) held_.pop_back();
        }
        if (pc.after(ip->b) && --budget == 0) goto limit;
        pc = ip->b;
        VM_NEXT();
      // A conditional jump backwards is a loop too: it counts as a step.
      VM_CASE(JmpIfNot):
        if (!(R[ip->a].kind == VKind::Bool && R[ip->a].i)) {
          if (pc.after(ip->b) && --budget == 0) goto limit;
          pc = ip->b;
        }
        VM_NEXT();
      VM_CASE(JmpIf):
        if (R[ip->a].kind == VKind::Bool && R[ip->a].i) {
          if (pc.after(ip->b) && --budget == 0) goto limit;
          pc = ip->b;
        }
        VM_NEXT();
      VM_CASE(JmpIfFalse):
        if (R[ip->a].kind == VKind::Bool && !R[ip->a].i) {
          if (pc.after(ip->b) && --budget == 0) goto limit;
          pc = ip->b;
        }
        VM_NEXT();
      VM_CASE(JmpIfNotNull):
        if (!R[ip->a].isNull()) {
          if (pc.after(ip->b) && --budget == 0) goto limit;
          pc = ip->b;
        }
        VM_NEXT();
      VM_CASE(ForPrep): {
        const Value& i = R[ip->a];
        const Value& lim = R[ip->a + 1];
        if (i.isNull() || lim.isNull()) {
          err = kValueError;
          goto fail;
        }
        if (ip->c ? i.i < lim.i : i.i > lim.i) {
          if (pc.after(ip->b) && --budget == 0) goto limit;
          pc = ip->b;
        }
        VM_NEXT();
      }
      VM_CASE(ForStep): {
        Value& i = R[ip->a];
        if (--budget == 0) goto limit;
        // The index is read-only in the body, so its register is the counter.
        // The code generator keeps it a whole number; setInt keeps an image
        // that puts a text or record there from stepping its pointer.
        // Each way ends in a dispatch of its own.
        if (ip->c) {
          if (i.i > R[ip->a + 1].i) {
            i.setInt(i.i - 1);
            pc = ip->b;
            VM_NEXT();
          }
        } else if (i.i < R[ip->a + 1].i) {
          i.setInt(i.i + 1);
          pc = ip->b;
          VM_NEXT();
        }
        VM_NEXT();
      }
      VM_CASE(ForUp): {
        Value& i = R[ip->a];
        if (--budget == 0) goto limit;
        if (i.i < R[ip->a + 1].i) {
          i.setInt(i.i + 1);
          pc = ip->b;
          VM_NEXT();
        }
        VM_NEXT();
      }
      VM_CASE(Call): {
        // The common case: a body called before, found plain then (see
        // callFull), its package ready, room for its frame.
        const Callee& c = p->callees[ip->b];
        const Proto* callee = c.direct;
        if (!callee) [[unlikely]] goto callFull;
        // Read at once, so the call site need not be kept at hand.
        const std::uint32_t window = c.window;
        const Callee::Link linkKind = c.link;
        if (callee->package >= 0 &&
            packages_[static_cast<std::size_t>(callee->package)].state == PackageState::State::Fresh) [[unlikely]]
          goto callFull;
        {
          const std::size_t depth = frames_.size();
          // Room for the window above R, compared in bytes (no division by
          // the size of a value). The stack never grows past the register
          // bound, so room on it is within the bound too.
          const auto room = reinterpret_cast<const char*>(std::to_address(stack_.end())) -
                            reinterpret_cast<const char*>(R);
          if (frames_.full() || static_cast<std::ptrdiff_t>(std::size_t{window} * sizeof(Value)) > room)
              [[unlikely]]
            goto callFull;
          if (--budget == 0) goto limit;
          // The enclosing frame: the caller's own, the caller's enclosing
          // one, or none (a search is never taken this way).
          const std::int32_t link = linkKind == Callee::Link::Caller        ? static_cast<std::int32_t>(depth - 1)
                                    : linkKind == Callee::Link::CallersLink ? f->link
                                                                          : -1;
          f->pc = pc;
          const std::uint32_t ret = f->base + ip->a;
          R += ip->a;
          f = &callFrame(frames_.emplace_back_unchecked(), callee, ret, link);  // not full(), tested above
          p = callee;
          code = callee->code.data();
          pc = 0;
          VM_NEXT();
        }
      }
      VM_CASE(Builtin):
        if ((err = callBuiltin(ip->b, std::span<Value>(R + ip->a, ip->c ? ip->c : 1), ip->c)) != 0) {
          if (err < 0) {  // RAISE_APPLICATION_ERROR: the text is in the result
            exc.number = -err;
            exc.symbol = nullptr;
            exc.message = "HVS-" + fiveDigits(-err) + ": " + R[ip->a].str();
            err = 0;
            goto raiseExc;
          }
          goto fail;
        }
        VM_NEXT();
      VM_CASE(Return): {
        // The common case: a frame that starts at its arguments (OUT values
        // in place, the result after them), not a package initialisation.
        if (f->base != f->ret) [[unlikely]] goto returnFull;
        if (ip->b && ip->a != p->nparams) {
          // A parameter's own register stays (an IN OUT value in place).
          if (ip->a < p->nparams) {
            R[p->nparams] = R[ip->a];
          } else {
            R[p->nparams] = std::move(R[ip->a]);
          }
        }
        if (!held_.empty()) [[unlikely]] dropHeld(frames_.size() - 1);
        frames_.pop_back();
        if (frames_.size() <= baseFrame) return result;
        --f;  // the caller's frame, just beneath on the frame stack
        p = f->proto;
        code = p->code.data();
        R = stack_.data() + f->base;
        pc = f->pc;
        VM_NEXT();
      }
      VM_CASE(ReturnBare):
        // A procedure's frame that never holds an exception (no handlers).
        if (f->base != f->ret) [[unlikely]] goto returnFull;
        frames_.pop_back();
        if (frames_.size() <= baseFrame) return result;
        --f;
        p = f->proto;
        code = p->code.data();
        R = stack_.data() + f->base;
        pc = f->pc;
        VM_NEXT();
      case Opc::NoReturn: err = 6503; goto fail;
      case Opc::CaseNotFound: err = 6592; goto fail;
      VM_CASE(Raise): {
        const ExceptionRef& e = p->exceptions[ip->b];
        exc.number = e.number;
        exc.symbol = e.symbol;
        exc.message = e.number ? errorMessage(e.number) : "User-Defined Exception";
        goto raiseExc;
      }
      case Opc::Reraise:
        if (held_.empty() || held_.back().frame != frames_.size() - 1) {
          err = 6501;
          goto fail;
        }
        exc = std::move(held_.back().exception);
        held_.pop_back();
        quietRaise = true;
        // A handler passing on what it did not handle keeps the place it was
        // raised at; RAISE; written in a handler raises it anew from there.
        keepPlace = ip->a != 0;
        goto raiseExc;
      VM_CASE(Match): {
        const ExceptionRef& e = p->exceptions[ip->b];
        const Exception& h = held_.back().exception;
        const bool hit = e.number ? (h.number == e.number || (e.number == 1403 && h.number == 100))
                                  : (h.number == 0 && h.symbol == e.symbol);
        if (hit) {
          if (pc.after(ip->c) && --budget == 0) goto limit;
          pc = ip->c;
        }
        VM_NEXT();
      }
      VM_CASE(EndHandler):
        if (!held_.empty() && held_.back().frame == frames_.size() - 1) held_.pop_back();
        VM_NEXT();
      case Opc::EnsurePkg: {
        PackageState& pk = packages_[p->packages[ip->b]];
        if (pk.state == PackageState::State::Fresh) {
          f->pc = pc - 1;
          // Reached through a statement trap: the statement was arrived at
          // already, so its trap does not stop again once the package is
          // initialised and this instruction runs a second time.
          if (activeRun_ && !p->shadow.empty() && ip == &p->shadow[pc - 1]) {
            activeRun_->resumed_ = true;
            activeRun_->resumeFrames_ = static_cast<std::uint32_t>(frames_.size());
            activeRun_->resumePc_ = pc - 1;
          }
          pkgToInit_ = p->packages[ip->b];
          goto initPackageId;
        }
        break;
      }
      case Opc::NewRecord:
        if (!chargeElements(ip->b)) {
          err = 6500;
          goto fail;
        }
        R[ip->a] = makeRecord(ip->b);
        break;
      case Opc::NewTable: {
        Value t = makeTable(ip->b == 1);
        t.cp->mode = static_cast<std::uint8_t>(ip->b >= 4 ? ip->b - 3 : ip->b >= 2 ? ip->b - 1 : 0);
        if (ip->b == 3 || ip->b == 5) t.cp->limit = ip->c;
        if (ip->b >= 4) t.cp->fill = R[ip->a + 1];
        R[ip->a] = std::move(t);
        break;
      }
      VM_CASE(GetField):
        if (R[ip->b].isNull()) {  // reading a field of a NULL object gives NULL
          R[ip->a].setNull();
          break;
        }
        if (R[ip->b].kind != VKind::Record) {
          err = 6530;
          goto fail;
        }
        if (ip->c >= R[ip->b].cp->fields.size()) {  // only a damaged image names a field the record lacks
          err = 6501;
          goto fail;
        }
        R[ip->a] = R[ip->b].cp->fields[ip->c];
        VM_NEXT();
      VM_CASE(SetField):
        if (R[ip->a].kind != VKind::Record) {
          err = 6530;
          goto fail;
        }
        if (ip->b >= R[ip->a].cp->fields.size()) {
          err = 6501;
          goto fail;
        }
        {
          // A record nested past any declared type, or a shared one whose copy
          // the host's budget cannot pay for (only damaged images do either
          // on every step): STORAGE_ERROR instead of memory without bound.
          Value& rec = R[ip->a];
          const int nest = nestingOf(R[ip->c]);
          if (nest >= kMaxNesting ||
              ((rec.compShared() || ip->a == ip->c) &&
               !chargeElements(static_cast<std::int64_t>(rec.cp->fields.size())))) {
            err = 6500;
            goto fail;
          }
          if (ip->a == ip->c) {  // a record into its own field: a copy, or it would hold itself and never be freed
            Value self = R[ip->c];
            Composite& c = writable(rec);
            c.fields[ip->b] = std::move(self);
            c.depth = static_cast<std::uint8_t>(std::max<int>(c.depth, nest));
          } else {
            Composite& c = writable(rec);
            c.fields[ip->b] = R[ip->c];
            if (nest > c.depth) c.depth = static_cast<std::uint8_t>(nest);
          }
        }
        VM_NEXT();
      case Opc::GetAttr:
        if ((err = getAttribute(R[ip->b], ip->c, R[ip->a])) != 0) goto fail;
        break;
      case Opc::ObjCheck:
        if (R[ip->a].isNull()) {
          err = 6530;
          goto fail;
        }
        break;
      case Opc::ObjEq:
        if ((err = objectEquals(R[ip->b], R[ip->c], R[ip->a])) != 0) goto fail;
        break;
      case Opc::UserName: R[ip->a] = Value::text(userName_); break;
      // Index-by tables with numeric keys, the common case, take a short
      // path; the rest go through the general code below.
      VM_CASE(GetElem): {
        const Value& t = R[ip->b];
        const Value& k = R[ip->c];
        if (t.kind == VKind::Table && k.kind == VKind::Int && ip->a != ip->b) {
          const Composite& c = *t.cp;
          if (c.mode == 0 && !c.textKeys && c.ints.get(k.i, R[ip->a])) VM_NEXT();
        }
        goto elem;
      }
      VM_CASE(SetElem): {
        Value& t = R[ip->a];
        const Value& k = R[ip->b];
        // Scalars only: a record or collection stored counts its nesting below.
        if (t.kind == VKind::Table && k.kind == VKind::Int && ip->a != ip->c && !t.compShared() &&
            R[ip->c].kind < VKind::Record) {
          Composite& c = *t.cp;
          if (c.mode == 0 && !c.textKeys) {
            c.ints.set(k.i, R[ip->c]);
            VM_NEXT();
          }
        }
        goto elem;
      }
      elem: {
        Value& t = ip->op == Opc::GetElem ? R[ip->b] : R[ip->a];
        const Value& k = ip->op == Opc::GetElem ? R[ip->c] : R[ip->b];
        if (t.kind != VKind::Table) {
          err = 6531;
          goto fail;
        }
        if (k.isNull()) {
          err = kValueError;
          goto fail;
        }
        if (t.cp->mode != 0) {
          // Nested tables and VARRAYs: 1 .. size, within the limit.
          if (k.i < 1 || (t.cp->limit >= 0 && k.i > t.cp->limit)) {
            err = 6532;
            goto fail;
          }
          if (k.i > t.cp->size) {
            err = 6533;
            goto fail;
          }
        }
        if (ip->op == Opc::GetElem) {
          const Composite& c = *t.cp;
          if (c.textKeys) {
            auto it = c.texts.find(k.str());
            if (it == c.texts.end()) {
              err = 1403;
              goto fail;
            }
            R[ip->a] = it->second;
          } else if (!c.ints.get(k.i, R[ip->a])) {
            err = 1403;
            goto fail;
          }
        } else {
          // A table stored into itself goes in as a copy (see SetField).
          const Value self = ip->a == ip->c ? R[ip->c] : Value();
          const Value& v = ip->a == ip->c ? self : R[ip->c];
          // Bounded as SetField is: nesting, and the copy of a shared table.
          const int nest = nestingOf(v);
          if (nest >= kMaxNesting ||
              (t.compShared() &&
               !chargeElements(static_cast<std::int64_t>(t.cp->ints.size() + t.cp->texts.size())))) {
            err = 6500;
            goto fail;
          }
          Composite& c = writable(t);
          if (nest > c.depth) c.depth = static_cast<std::uint8_t>(nest);
          if (c.textKeys) {
            c.texts[k.str()] = v;
          } else {
            c.ints.set(k.i, v);
          }
        }
        VM_NEXT();
      }
      case Opc::TabMethod:
        if ((err = tableMethod(R[ip->b], static_cast<TableMethod>(ip->c), R + ip->a)) != 0) goto fail;
        break;
      case Opc::SqlCode: {
        std::int64_t code = 0;
        if (const Exception* h = inHand(baseFrame)) code = h->number == 0 ? 1 : (h->number == 1403 ? 100 : -h->number);
        R[ip->a] = Value::integer(code);
        break;
      }
      case Opc::SqlExec:
      case Opc::CurOpen:
      case Opc::CurFetch:
      case Opc::CurClose:
      case Opc::CurAttr:
      case Opc::SqlTxn:
        // The statement may run stored code that a debugger stops in: this
        // frame then shows the statement's line and the values it sees.
        f->pc = pc - 1;
        if (sqlStep(*ip, R, *p, exc)) {
          // Raised in stored code the statement ran: its frames, then this one.
          if (!exc.place.empty()) {
            exc.place.push_back({p->name, p->lineAt(pc - 1)});
            keepPlace = true;
          }
          goto raiseExc;
        }
        break;
      case Opc::HostGet:
      case Opc::HostSet:
        if (hostStep(*ip, R, *p, exc)) goto raiseExc;
        break;
      case Opc::SqlErrm: {
        if (ip->c) {
          core::Number n;
          if (R[ip->b].isNull() || toNumber(R[ip->b], n) || !n.toInt64().ok()) {
            R[ip->a].setNull();
            break;
          }
          const std::int64_t v = n.toInt64().value();
          R[ip->a] = Value::text(v == 0 ? "HVS-00000: normal, successful completion"
                                      : errorMessage(static_cast<int>(v < 0 ? -v : v)));
          break;
        }
        std::string m = "HVS-00000: normal, successful completion";
        if (const Exception* h = inHand(baseFrame)) m = h->message;
        R[ip->a] = Value::text(m);
        break;
      }
      VM_CASE(Trap):
        // A patched statement start: the active run may stop here; then the
        // instruction the trap stands for runs.
        if (activeRun_) {
          f->pc = pc - 1;
          if (statementStop(result)) return result;
          f = &frames_.back();
          R = stack_.data() + f->base;
        }
        ip = &p->shadow[pc - 1];
        goto trapped;
      // A sum or difference of whole numbers at once, the rest on the plain
      // instruction's road (op_Add, op_Sub, addKSlow, subKSlow). K forms
      // read the constant from the table, N forms from the instruction; I
      // forms skip the HVS_INTEGER check that follows when the result fits
      // 32 bits (a result that does not takes the check).
// (An overflow leaves at once, so its test is one jump on the flag.)
#define VM_STEP(name, overflow, operandOk, operand, settled, slow) \
  VM_CASE(name) : {                                               \
    const Value& x = R[ip->b];                                    \
    if (x.kind != VKind::Int || !(operandOk)) goto slow;          \
    std::int64_t r;                                               \
    if (overflow(x.i, (operand), &r)) [[unlikely]] goto slow;     \
    R[ip->a].setInt(r);                                           \
    if (settled && fits32(r)) {                                   \
      ++pc;                                                       \
      VM_NEXT();                                                  \
    }                                                             \
    VM_NEXT();                                                    \
  }
      VM_STEP(AddI, __builtin_add_overflow, R[ip->c].kind == VKind::Int, R[ip->c].i, true, op_Add)
      VM_STEP(SubI, __builtin_sub_overflow, R[ip->c].kind == VKind::Int, R[ip->c].i, true, op_Sub)
      VM_STEP(AddK, __builtin_add_overflow, p->constants[ip->c].kind == VKind::Int, p->constants[ip->c].i, false, addKSlow)
      VM_STEP(SubK, __builtin_sub_overflow, p->constants[ip->c].kind == VKind::Int, p->constants[ip->c].i, false, subKSlow)
      VM_STEP(AddKI, __builtin_add_overflow, p->constants[ip->c].kind == VKind::Int, p->constants[ip->c].i, true, addKSlow)
      VM_STEP(SubKI, __builtin_sub_overflow, p->constants[ip->c].kind == VKind::Int, p->constants[ip->c].i, true, subKSlow)
      VM_STEP(AddN, __builtin_add_overflow, true, smallConstant(ip), false, addKSlow)
      VM_STEP(SubN, __builtin_sub_overflow, true, smallConstant(ip), false, subKSlow)
      VM_STEP(AddNI, __builtin_add_overflow, true, smallConstant(ip), true, addKSlow)
      VM_STEP(SubNI, __builtin_sub_overflow, true, smallConstant(ip), true, subKSlow)
#undef VM_STEP
      // A whole number stepped in place: its kind is the one tested.
#define VM_BUMP(name, overflow, slow)                                \
  VM_CASE(name) : {                                                  \
    Value& x = R[ip->a];                                             \
    std::int64_t r;                                                  \
    if (x.kind != VKind::Int) goto slow;                             \
    if (overflow(x.i, smallConstant(ip), &r)) [[unlikely]] goto slow; \
    x.i = r;                                                         \
    VM_NEXT();                                                       \
  }
      VM_BUMP(IncN, __builtin_add_overflow, addKSlow)
      VM_BUMP(DecN, __builtin_sub_overflow, subKSlow)
#undef VM_BUMP
#if VM_THREADED
      // Whole numbers on both sides: the relation itself, then the jump.
#define VM_INT_CMP_K(name, rel)                                            \
  cmpK_##name : {                                                          \
    const Value& x = R[ip->b];                                             \
    const Value& y = p->constants[ip->c];                                  \
    if (x.kind != VKind::Int || y.kind != VKind::Int) goto op_GeK;         \
    const bool r = x.i rel y.i;                                            \
    R[ip->a].setBool(r);                                                   \
    if (testAndJump(code, pc, ip->a, r, budget)) goto limit;               \
    VM_NEXT();                                                             \
  }
      VM_INT_CMP_K(Eq, ==)
      VM_INT_CMP_K(Ne, !=)
      VM_INT_CMP_K(Lt, <)
      VM_INT_CMP_K(Le, <=)
      VM_INT_CMP_K(Gt, >)
      VM_INT_CMP_K(Ge, >=)
#undef VM_INT_CMP_K
#endif
      case Opc::EqK: case Opc::NeK: case Opc::LtK: case Opc::LeK: case Opc::GtK: VM_CASE(GeK): {
        const Value& x = R[ip->b];
        const Value& y = p->constants[ip->c];
        int c = 0;
        if (x.kind == VKind::Int && y.kind == VKind::Int) {
          c = (x.i > y.i) - (x.i < y.i);
        } else {
          if (x.isNull()) {
            R[ip->a].setNull();
            VM_NEXT();
          }
          if ((err = compare(x, y, false, c)) != 0) goto fail;
          c = (c > 0) - (c < 0);
        }
        const bool r = holds(static_cast<unsigned>(ip->op) - static_cast<unsigned>(Opc::EqK), c);
        R[ip->a].setBool(r);
        if (testAndJump(code, pc, ip->a, r, budget)) goto limit;
        VM_NEXT();
      }
#if VM_THREADED
      // The same relations as a test that jumps unless it holds, against
      // the table's constant (K) or the instruction's own (N).
#define VM_INT_JMP(label, rel, constOk, constant)                          \
  label : {                                                                \
    const Value& x = R[ip->a];                                             \
    if (x.kind != VKind::Int || !(constOk)) goto op_JmpUnlessGeK;          \
    if (!(x.i rel (constant))) {                                           \
      if (pc.after(ip->b) && --budget == 0) goto limit;                    \
      pc = ip->b;                                                          \
    }                                                                      \
    VM_NEXT();                                                             \
  }
#define VM_INT_JMP_K(name, rel) \
  VM_INT_JMP(jmpK_##name, rel, p->constants[ip->c].kind == VKind::Int, p->constants[ip->c].i)
#define VM_INT_JMP_N(name, rel) VM_INT_JMP(jmpN_##name, rel, true, smallConstant(ip))
      VM_INT_JMP_K(Eq, ==)
      VM_INT_JMP_K(Ne, !=)
      VM_INT_JMP_K(Lt, <)
      VM_INT_JMP_K(Le, <=)
      VM_INT_JMP_K(Gt, >)
      VM_INT_JMP_K(Ge, >=)
      VM_INT_JMP_N(Eq, ==)
      VM_INT_JMP_N(Ne, !=)
      VM_INT_JMP_N(Lt, <)
      VM_INT_JMP_N(Le, <=)
      VM_INT_JMP_N(Gt, >)
      VM_INT_JMP_N(Ge, >=)
#undef VM_INT_JMP_N
#undef VM_INT_JMP
#undef VM_INT_JMP_K
#endif
      case Opc::JmpUnlessEqN: case Opc::JmpUnlessNeN: case Opc::JmpUnlessLtN: case Opc::JmpUnlessLeN:
      case Opc::JmpUnlessGtN: case Opc::JmpUnlessGeN:
      case Opc::JmpUnlessEqK: case Opc::JmpUnlessNeK: case Opc::JmpUnlessLtK: case Opc::JmpUnlessLeK:
      case Opc::JmpUnlessGtK: VM_CASE(JmpUnlessGeK): {
        // NULL is not TRUE: the jump is taken.
        const Value& x = R[ip->a];
        const Value& y = p->constants[ip->c];
        bool r = false;
        if (!x.isNull()) {
          int c = 0;
          if (x.kind == VKind::Int && y.kind == VKind::Int) {
            c = (x.i > y.i) - (x.i < y.i);
          } else {
            if ((err = compare(x, y, false, c)) != 0) goto fail;
            c = (c > 0) - (c < 0);
          }
          const Opc first = ip->op >= Opc::JmpUnlessEqN ? Opc::JmpUnlessEqN : Opc::JmpUnlessEqK;
          r = holds(static_cast<unsigned>(ip->op) - static_cast<unsigned>(first), c);
        }
        if (!r) {
          if (pc.after(ip->b) && --budget == 0) goto limit;
          pc = ip->b;
        }
        VM_NEXT();
      }
    }
    continue;

  callFull: {
    Callee& c = const_cast<Proto*>(p)->callees[ip->b];
    // A callee found to be native once stays native: no body lookup.
    if (!c.proto && (c.native || !resolve(c))) {
      // The row's direct form, bound here for the current registrations:
      // called with the arguments in place (it may decline the call).
      if (c.nativeDirect && c.nativeDirectGeneration == nativeGeneration_) {
        // A function's result starts null, whatever the register held.
        if (c.symbol->kind == SymbolKind::Function) R[ip->a + c.symbol->params.size()] = Value();
        native::DirectCall d{*this, *c.symbol, R + ip->a, nativeContext_, c.nativeDirectWhole};
        f->pc = pc;
        {
          const OwnerRights rights(*this, *p);  // stored code's natives (EXEC_SQL, ...) act as its owner
          err = c.nativeDirect(c.nativeDirectContext, d);
        }
        if (err != native::kDecline) {
          f = &frames_.back();  // native code may have run Halvec code
          R = stack_.data() + f->base;
          if (err) goto fail;
          VM_NEXT();
        }
      }
      // Bound by an INTERFACE pragma to a row of its package's table
      // or to the foreign-call slot; without either, a native offered
      // by name serves.
      NativeRow* row = nativeRowFor(c);
      if (row && (row->selector >= 0 || row->table || natives_.count(c.unitName + "." + std::string(c.symbol->name)) == 0)) {
        f->pc = pc;
        if (c.nativeDirectGeneration != nativeGeneration_) bindDirect(c, *row);
        {
          const OwnerRights rights(*this, *p);
          err = callInterface(*c.symbol, *row, f->base + ip->a);
        }
        f = &frames_.back();  // native code may have run Halvec code
        R = stack_.data() + f->base;
        if (err) goto fail;
        VM_NEXT();
      }
      auto nat = natives_.find(c.unitName + "." + std::string(c.symbol->name));
      if (nat == natives_.end()) {
        err = 6508;
        goto fail;
      }
      const std::size_t n = c.symbol->params.size();
      if (c.symbol->kind == SymbolKind::Function) R[ip->a + n] = Value();
      {
        const OwnerRights rights(*this, *p);
        err = nat->second(std::span<Value>(R + ip->a, n), R[ip->a + n]);
      }
      if (err != 0) goto fail;
      VM_NEXT();
    }
    const Proto* callee = c.proto;
    if (callee->package >= 0) {
      PackageState& pk = packages_[static_cast<std::size_t>(callee->package)];
      if (pk.state == PackageState::State::Fresh) {
        f->pc = pc - 1;  // call again once the package is ready
        // Through a statement trap, as EnsurePkg: the statement's stop was
        // taken, not taken again when the call runs a second time.
        if (activeRun_ && !p->shadow.empty() && ip == &p->shadow[pc - 1]) {
          activeRun_->resumed_ = true;
          activeRun_->resumeFrames_ = static_cast<std::uint32_t>(frames_.size());
          activeRun_->resumePc_ = pc - 1;
        }
        goto initPackage;
      }
    }
    if (--budget == 0) goto limit;
    const std::uint32_t base = f->base + p->nregs;
    const std::uint32_t top = base + callee->nregs;
    const std::size_t depth = frames_.size();
    // Deep recursion ends in STORAGE_ERROR at the frame count, or for
    // bodies with many registers at the register bound, instead of
    // exhausting memory.
    if (depth > kMaxFrames || top > registerLimit_) [[unlikely]] {
      err = 6500;
      nativeReason_ = "recursion too deep: " + std::to_string(depth) + " calls nested";
      nativeOwnText_ = false;
      goto fail;
    }
    if (stack_.size() < top) [[unlikely]] {
      stack_.resize(std::min<std::size_t>(std::size_t{top} * 2, registerLimit_));
    }
    f->pc = pc;
    const std::uint32_t ret = f->base + ip->a;
    // The enclosing body's frame: the caller itself or the caller's own
    // link for the usual shapes (nested subprogram, recursion, siblings).
    Callee::Link how = Callee::Link::None;
    if (callee->parent) {
      how = callee->parent == p ? Callee::Link::Caller
            : callee->parent == p->parent ? Callee::Link::CallersLink
                                          : Callee::Link::Search;
    }
    std::int32_t link = -1;
    switch (how) {
      case Callee::Link::None: break;
      case Callee::Link::Caller: link = static_cast<std::int32_t>(depth - 1); break;
      case Callee::Link::CallersLink: link = f->link; break;
      case Callee::Link::Search: link = linkFor(callee, depth - 1); break;
    }
    if (callee->frameless != 1 && (callee->frameless >= 2 || planFrameless(*callee))) {
      // The arguments move above the caller's registers.
      Value* const args = stack_.data() + ret;
      Value* const params = stack_.data() + base;
      for (std::uint16_t k = 0, n = callee->nparams; k < n; ++k) params[k] = std::move(args[k]);
      switch (callFrameless({callee, base, ret, link}, err)) {
        case FramelessEnd::Returned:
          f = &frames_[depth - 1];
          R = stack_.data() + f->base;
          VM_NEXT();
        case FramelessEnd::Framed:
          goto reload;
        case FramelessEnd::Failed:
          f = &frames_.back();
          p = f->proto;
          code = p->code.data();
          R = stack_.data() + f->base;
          pc = f->pc;
          goto fail;
      }
    }
    // The callee's registers start at the arguments, which are the top
    // of the caller's live registers: its parameters are in place, and
    // OUT values and the result are where the caller reads them. The
    // checks above cover the larger window of a frame above the caller.
    // From now on calls from here take the short way (Call).
    // (A callee whose enclosing frame must be searched for keeps this way.)
    if (callee->frameless == 1 && how != Callee::Link::Search) {
      c.direct = callee;
      c.link = how;
      c.window = p->nregs + callee->nregs;
    }
    f = &callFrame(frames_.emplace_back(), callee, ret, link);
    p = callee;
    code = callee->code.data();
    R = stack_.data() + ret;
    pc = 0;
    VM_NEXT();
  }

  returnFull: {
    const std::uint32_t ret = f->ret;
    const Proto* done = p;
    if (done->initOf >= 0) {
      PackageState& pk = packages_[static_cast<std::size_t>(done->initOf)];
      if (done == pk.bodyInit || !pk.bodyInit) pk.state = PackageState::State::Ready;
      // The body's initialisation beneath the specification's starts now.
      if (frames_.size() > baseFrame + 1 && frames_[frames_.size() - 2].pending) {
        frames_[frames_.size() - 2].pending = false;
        if (pendingFrames_ > 0) --pendingFrames_;
      }
    }
    const std::uint16_t n = done->nparams;
    if (ret == Frame::kNoCaller) goto popFull;  // nothing to hand back
    if (ip->b && ip->a != (f->base == ret ? n : 0xffffffffu)) {
      // A parameter's own register may still be copied back below.
      if (ip->a < n) {
        stack_[ret + n] = R[ip->a];
      } else {
        stack_[ret + n] = std::move(R[ip->a]);
      }
    }
    // A frame that starts at its arguments has its OUT values in place.
    if (f->base != ret) {
      const std::uint8_t* modes = done->modes.data();
      for (std::uint16_t k = 0; k < n; ++k) {
        if (modes[k] != static_cast<std::uint8_t>(ParamMode::In)) stack_[ret + k] = std::move(R[k]);
      }
    }
  popFull:
    if (!held_.empty()) dropHeld(frames_.size() - 1);
    frames_.pop_back();
    if (frames_.size() <= baseFrame) return result;
    goto reload;
  }

  initPackage: {
    const Callee& c = p->callees[code[f->pc].b];
    pkgToInit_ = static_cast<std::uint32_t>(c.proto->package);
  }
  initPackageId: {
    PackageState& pk = packages_[pkgToInit_];
    if (!pk.specInit && !pk.bodyInit) {
      pk.state = PackageState::State::Ready;
      goto reload;
    }
    std::uint32_t base = f->base + p->nregs;
    if (std::size_t{base} + (pk.bodyInit ? pk.bodyInit->nregs : 0) + (pk.specInit ? pk.specInit->nregs : 0) >
        registerLimit_) {
      err = 6500;
      goto fail;
    }
    pushInits(pkgToInit_, base);
    goto reload;
  }

  fail:
    exc.number = err;
    exc.symbol = nullptr;
    exc.message = errorMessage(err);
    if (!nativeReason_.empty() && std::exchange(nativeOwnText_, false))
      exc.message = exc.message.substr(0, exc.message.find(':') + 2) + std::exchange(nativeReason_, {});
    else if (!nativeReason_.empty())
      exc.message += " (" + std::exchange(nativeReason_, {}) + ")";
  raiseExc:
    f->pc = pc - 1;
    if (f->takenFrom != Frame::kNothingTaken) giveBack(*f);
    if (!std::exchange(keepPlace, false)) {
      exc.place.clear();
      if (!nativeFrames_.empty()) {
        // Raised by code elsewhere: its frames first; this one's own after
        // them, unless it only stands for the outermost of them.
        exc.place = std::exchange(nativeFrames_, {});
        if (exc.place.back().unit != p->name) exc.place.push_back({p->name, p->lineAt(f->pc)});
      }
    }
    // Tested here so that a run with no exception stops armed pays no call.
    if (activeRun_ && !quietRaise && activeRun_->stoppable_ && (activeRun_->flags_ & kStopOnException) != 0 &&
        exceptionStop(exc, result)) {
      return result;
    }
    quietRaise = false;
    // A handler may lead straight back to the raising code: each raise counts.
    if (--budget == 0) goto limit;
    if (raise(std::move(exc), baseFrame, result)) goto reload;
    return result;
  limit:
    if (activeRun_) {
      const int poll = pollStop(chunk, result);
      if (poll == 1) return result;
      if (poll == 0) {
        budget = chunk;
        --pc;
        continue;
      }
    }
    while (frames_.size() > baseFrame) frames_.pop_back();
    dropHeld(baseFrame);
    result.state = RunState::Failed;
    result.message = "step limit reached";
    return result;
  }
}

}  // namespace engine::vm
