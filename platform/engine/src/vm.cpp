// The run loop: one switch over compact instructions, registers in a frame
// window of the session's value stack, calls and returns as pushes and pops
// of frame records (never C++ recursion), exceptions unwound through the
// handler tables of the frames.
#include "engine/vm.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <type_traits>

#include "engine/compile.h"
#include "engine/run.h"
#include "run_state.h"

namespace engine::vm {

namespace {

// Registers of all frames of a run together (about 100 bytes each): deep recursion
// of bodies with many registers ends in STORAGE_ERROR at this bound, as deep
// recursion does at the frame count, instead of exhausting memory.
constexpr std::size_t kMaxRegisters = std::size_t{1} << 21;

// No character value is longer than the longest VARCHAR2; a longer result
// of || is VALUE_ERROR (a doubling loop would otherwise exhaust memory).
constexpr std::size_t kMaxText = 32767;

bool tooLong(const Value& v) { return v.kind == VKind::Str && v.str.size() > kMaxText; }

std::string fiveDigits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%05d", n);
  return buf;
}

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
    default: text = "error"; break;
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
  const Proto* main = generate(*this, *unit, error);
  units_.push_back(std::move(unit));
  if (!error.empty()) return nullptr;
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

bool Session::loaded(const CheckedUnit* unit) const {
  for (const auto& u : units_)
    if (u.get() == unit) return true;
  return false;
}

bool Session::resolve(Callee& c) {
  const Symbol* s = c.symbol;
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
  return false;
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
  // Stacks of its own: the stacks of a run this one is nested in (a native
  // called from it) stay where they are.
  // Cursors a run leaves open are closed when the outermost plain run
  // ends and no run context is live (they may use cursors of their own).
  const bool outermost = activeRun_ == nullptr && frames_.empty();
  Stacks own = std::move(spare_);
  own.frames.clear();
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
// (SQLCODE and SQLERRM), found without walking the frames.
const Exception* Session::inHand(const Frame& top, std::size_t baseFrame) const {
  if (!top.handling.empty()) return &top.handling.back();
  if (top.handlerBelow < 0 || static_cast<std::size_t>(top.handlerBelow) < baseFrame) return nullptr;
  return &frames_[static_cast<std::size_t>(top.handlerBelow)].handling.back();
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
  while (frames_.size() > baseFrame) {
    Frame& f = frames_.back();
    if (f.takenFrom != Frame::kNothingTaken) giveBack(f);
    const std::uint32_t pc = returnAddress && f.pc > 0 ? f.pc - 1 : f.pc;
    for (const HandlerEntry& h : f.pending ? std::span<const HandlerEntry>() : std::span(f.proto->handlers)) {
      if (pc >= h.start && pc < h.end) {
        f.handling.resize(h.depth);
        f.handling.push_back(std::move(e));
        f.pc = h.target;
        result.trace.clear();
        return true;
      }
    }
    result.trace.push_back({f.proto->name, f.proto->lineAt(pc)});
    if (f.proto->initOf >= 0) {
      PackageState& p = packages_[static_cast<std::size_t>(f.proto->initOf)];
      p.state = PackageState::State::Fresh;
      for (std::uint32_t s : p.slots) globals_[s].setNull();
    }
    returnAddress = f.proto->initOf < 0;
    frames_.pop_back();
  }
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

reload:;
  Frame* f = &frames_.back();
  const Proto* p = f->proto;
  const Instr* code = p->code.data();
  Value* R = stack_.data() + f->base;
  std::uint32_t pc = f->pc;

  for (;;) {
    const Instr* ip = &code[pc++];
  trapped:
    const Instr& I = *ip;
    switch (I.op) {
      case Opc::Nop: break;
      case Opc::Move: R[I.a] = R[I.b]; break;
      case Opc::LoadK: R[I.a] = p->constants[I.b]; break;
      case Opc::LoadNull: R[I.a].setNull(); break;
      case Opc::LoadBool: R[I.a].setBool(I.b != 0); break;
      case Opc::GetUp:
      case Opc::SetUp:
      case Opc::TakeUp: {
        std::int32_t fi = f->link;
        for (std::uint16_t h = 1; h < I.b && fi >= 0; ++h) fi = frames_[static_cast<std::size_t>(fi)].link;
        if (fi < 0) {
          err = 6501;
          goto fail;
        }
        const std::uint32_t at = frames_[static_cast<std::size_t>(fi)].base + I.c;
        Value& slot = stack_[at];
        if (I.op == Opc::GetUp) {
          R[I.a] = slot;
        } else if (I.op == Opc::SetUp) {
          slot = R[I.a];
          f->takenFrom = Frame::kNothingTaken;
        } else {
          R[I.a] = std::move(slot);
          slot.setNull();
          f->takenFrom = at;
          f->takenReg = I.a;
          f->takenGlobal = false;
        }
        break;
      }
      case Opc::GetG: R[I.a] = globals_[p->globals[I.b]]; break;
      case Opc::SetG:
        globals_[p->globals[I.b]] = R[I.a];
        f->takenFrom = Frame::kNothingTaken;
        break;
      case Opc::TakeG: {
        Value& slot = globals_[p->globals[I.b]];
        R[I.a] = std::move(slot);
        slot.setNull();
        f->takenFrom = p->globals[I.b];
        f->takenReg = I.a;
        f->takenGlobal = true;
        break;
      }
      case Opc::Coerce: {
        Value& v = R[I.a];
        const TypeSpec& t = p->types[I.b];
        if (v.kind == VKind::Int) {  // the common cases without a call
          const auto tk = static_cast<TypeKind>(t.kind);
          if (tk == TypeKind::Number && t.precision <= 0 && (t.scale == kNoScale || t.scale >= 0)) break;
          if (tk == TypeKind::Integer && v.i >= INT32_MIN && v.i <= INT32_MAX &&
              (!t.hasRange || (v.i >= t.low && v.i <= t.high))) {
            break;
          }
        }
        if ((err = coerce(v, t)) != 0) goto fail;
        break;
      }
      case Opc::Add:
        if (R[I.b].kind == VKind::Int && R[I.c].kind == VKind::Int) {
          std::int64_t r;
          if (!__builtin_add_overflow(R[I.b].i, R[I.c].i, &r)) {
            R[I.a].setInt(r);
            break;
          }
        }
        if ((err = add(R[I.b], R[I.c], R[I.a])) != 0) goto fail;
        break;
      case Opc::Sub:
        if (R[I.b].kind == VKind::Int && R[I.c].kind == VKind::Int) {
          std::int64_t r;
          if (!__builtin_sub_overflow(R[I.b].i, R[I.c].i, &r)) {
            R[I.a].setInt(r);
            break;
          }
        }
        if ((err = sub(R[I.b], R[I.c], R[I.a])) != 0) goto fail;
        break;
      case Opc::Mul:
        if (R[I.b].kind == VKind::Int && R[I.c].kind == VKind::Int) {
          std::int64_t r;
          if (!__builtin_mul_overflow(R[I.b].i, R[I.c].i, &r)) {
            R[I.a].setInt(r);
            break;
          }
        }
        if ((err = mul(R[I.b], R[I.c], R[I.a])) != 0) goto fail;
        break;
      case Opc::Div:
        if ((err = div(R[I.b], R[I.c], R[I.a])) != 0) goto fail;
        break;
      case Opc::Pow:
        if ((err = power(R[I.b], R[I.c], R[I.a])) != 0) goto fail;
        break;
      case Opc::Concat:
        concat(R[I.b], R[I.c], R[I.a]);
        if (tooLong(R[I.a])) {
          R[I.a].setNull();
          err = kValueError;
          goto fail;
        }
        break;
      case Opc::Append: {
        // In place, so a loop of appends is linear; a value that breaks the
        // target's constraint is taken back off.
        Value& t = R[I.a];
        const bool wasNull = t.isNull();
        if (!wasNull && t.kind != VKind::Str) {
          concat(t, R[I.b], t);
        } else {
          const std::size_t old = t.str.size();
          if (wasNull) {
            t = R[I.b];
            if ((err = toTextValue(t)) != 0) goto fail;
          } else {
            concat(t, R[I.b], t);
          }
          if ((tooLong(t) && (err = kValueError) != 0) || (I.c && (err = coerce(t, p->types[I.c - 1u])) != 0)) {
            if (wasNull) {
              t.setNull();
            } else {
              t.str.resize(old);
            }
            goto fail;
          }
          break;
        }
        if (tooLong(t)) {
          t.setNull();
          err = kValueError;
          goto fail;
        }
        if (I.c && (err = coerce(t, p->types[I.c - 1u])) != 0) goto fail;
        break;
      }
      case Opc::Neg:
        if ((err = negate(R[I.b], R[I.a])) != 0) goto fail;
        break;
      case Opc::Not:
        if (R[I.b].kind == VKind::Bool) {
          R[I.a] = Value::boolean(R[I.b].i == 0);
        } else {
          R[I.a].setNull();
        }
        break;
      case Opc::Eq: case Opc::Ne: case Opc::Lt: case Opc::Le: case Opc::Gt: case Opc::Ge:
      case Opc::EqP: case Opc::NeP: case Opc::LtP: case Opc::LeP: case Opc::GtP: case Opc::GeP: {
        const Value& x = R[I.b];
        const Value& y = R[I.c];
        int c = 0;
        const bool padded = I.op >= Opc::EqP;
        if (x.kind == VKind::Int && y.kind == VKind::Int) {
          c = (x.i > y.i) - (x.i < y.i);
        } else {
          if (x.isNull() || y.isNull()) {
            R[I.a].setNull();
            break;
          }
          if ((err = compare(x, y, padded, c)) != 0) goto fail;
        }
        bool r = false;
        switch (padded ? static_cast<Opc>(static_cast<int>(I.op) - 6) : I.op) {
          case Opc::Eq: r = c == 0; break;
          case Opc::Ne: r = c != 0; break;
          case Opc::Lt: r = c < 0; break;
          case Opc::Le: r = c <= 0; break;
          case Opc::Gt: r = c > 0; break;
          default: r = c >= 0; break;
        }
        R[I.a].setBool(r);
        break;
      }
      case Opc::IsNull: R[I.a].setBool(R[I.b].isNull()); break;
      case Opc::Like:
      case Opc::LikeE: {
        Value s = R[I.b];
        Value pat = R[I.c];
        if (s.isNull() || pat.isNull()) {
          R[I.a].setNull();
          break;
        }
        toTextValue(s);
        toTextValue(pat);
        char esc = 0;
        if (I.op == Opc::LikeE) {
          const Value& e = R[I.c + 1];
          if (e.kind != VKind::Str || e.str.size() != 1) {
            err = kValueError;
            goto fail;
          }
          esc = e.str[0];
        }
        R[I.a] = Value::boolean(like(s.str, pat.str, esc));
        break;
      }
      case Opc::And:
      case Opc::Or: {
        const Value& x = R[I.b];
        const Value& y = R[I.c];
        const bool isAnd = I.op == Opc::And;
        // The dominant value (FALSE for AND, TRUE for OR) wins over NULL.
        const std::int64_t dom = isAnd ? 0 : 1;
        if ((x.kind == VKind::Bool && x.i == dom) || (y.kind == VKind::Bool && y.i == dom)) {
          R[I.a] = Value::boolean(dom != 0);
        } else if (x.isNull() || y.isNull()) {
          R[I.a].setNull();
        } else {
          R[I.a] = Value::boolean(dom == 0);
        }
        break;
      }
      case Opc::Jmp:
        if (I.b < pc && --budget == 0) goto limit;
        pc = I.b;
        break;
      case Opc::Goto:
        if (f->handling.size() > I.a) f->handling.resize(I.a);
        if (I.b < pc && --budget == 0) goto limit;
        pc = I.b;
        break;
      // A conditional jump backwards is a loop too: it counts as a step.
      case Opc::JmpIfNot:
        if (!(R[I.a].kind == VKind::Bool && R[I.a].i)) {
          if (I.b < pc && --budget == 0) goto limit;
          pc = I.b;
        }
        break;
      case Opc::JmpIf:
        if (R[I.a].kind == VKind::Bool && R[I.a].i) {
          if (I.b < pc && --budget == 0) goto limit;
          pc = I.b;
        }
        break;
      case Opc::JmpIfFalse:
        if (R[I.a].kind == VKind::Bool && !R[I.a].i) {
          if (I.b < pc && --budget == 0) goto limit;
          pc = I.b;
        }
        break;
      case Opc::JmpIfNotNull:
        if (!R[I.a].isNull()) {
          if (I.b < pc && --budget == 0) goto limit;
          pc = I.b;
        }
        break;
      case Opc::ForPrep: {
        const Value& i = R[I.a];
        const Value& lim = R[I.a + 1];
        if (i.isNull() || lim.isNull()) {
          err = kValueError;
          goto fail;
        }
        if (I.c ? i.i < lim.i : i.i > lim.i) {
          if (I.b < pc && --budget == 0) goto limit;
          pc = I.b;
        }
        break;
      }
      case Opc::ForStep: {
        Value& i = R[I.a];
        if (--budget == 0) goto limit;
        // The index is read-only in the body, so its register is the counter.
        if (I.c) {
          if (i.i > R[I.a + 1].i) {
            --i.i;
            pc = I.b;
          }
        } else if (i.i < R[I.a + 1].i) {
          ++i.i;
          pc = I.b;
        }
        break;
      }
      case Opc::Call: {
        Callee& c = const_cast<Proto*>(p)->callees[I.b];
        if (!c.proto && !resolve(c)) {
          // Bound by an INTERFACE pragma to a row of its package's table;
          // without a table, a native offered by name serves.
          const bool bound = nativeRows_.count(c.symbol) != 0;
          if (bound && (nativeTables_.count(nativeRows_[c.symbol].package) != 0 ||
                        natives_.count(c.unitName + "." + std::string(c.symbol->name)) == 0)) {
            f->pc = pc;
            err = callInterface(*c.symbol, f->base + I.a);
            f = &frames_.back();  // native code may have run Halvec code
            R = stack_.data() + f->base;
            if (err) goto fail;
            break;
          }
          auto nat = natives_.find(c.unitName + "." + std::string(c.symbol->name));
          if (nat == natives_.end()) {
            err = 6508;
            goto fail;
          }
          const std::size_t n = c.symbol->params.size();
          if ((err = nat->second(std::span<Value>(R + I.a, n), R[I.a + n])) != 0) goto fail;
          break;
        }
        const Proto* callee = c.proto;
        if (callee->package >= 0) {
          PackageState& pk = packages_[static_cast<std::size_t>(callee->package)];
          if (pk.state == PackageState::State::Fresh) {
            f->pc = pc - 1;  // call again once the package is ready
            goto initPackage;
          }
        }
        if (--budget == 0) goto limit;
        if (frames_.size() > 100000) {
          err = 6500;
          goto fail;
        }
        f->pc = pc;
        const std::uint32_t base = f->base + p->nregs;
        const std::uint32_t ret = f->base + I.a;
        // The enclosing body's frame: the caller itself or the caller's own
        // link for the usual shapes (nested subprogram, recursion, siblings).
        std::int32_t link = -1;
        if (callee->parent) {
          const auto callerIndex = static_cast<std::int32_t>(frames_.size() - 1);
          if (callee->parent == p) {
            link = callerIndex;
          } else if (callee->parent == p->parent) {
            link = f->link;
          } else {
            link = linkFor(callee, frames_.size() - 1);
          }
        }
        if (base + callee->nregs > kMaxRegisters) {
          err = 6500;
          goto fail;
        }
        if (stack_.size() < base + callee->nregs) {
          stack_.resize(std::min<std::size_t>((base + callee->nregs) * 2, kMaxRegisters));
        }
        const std::int32_t handlerBelow =
            f->handling.empty() ? f->handlerBelow : static_cast<std::int32_t>(frames_.size() - 1);
        Value* args = stack_.data() + ret;
        Value* params = stack_.data() + base;
        for (std::uint16_t k = 0; k < callee->nparams; ++k) params[k] = std::move(args[k]);
        Frame& nf = frames_.emplace_back();
        nf.proto = callee;
        nf.base = base;
        nf.ret = ret;
        nf.link = link;
        nf.handlerBelow = handlerBelow;
        goto reload;
      }
      case Opc::Builtin:
        if ((err = callBuiltin(I.b, std::span<Value>(R + I.a, I.c ? I.c : 1), I.c)) != 0) {
          if (err < 0) {  // RAISE_APPLICATION_ERROR: the text is in the result
            exc.number = -err;
            exc.symbol = nullptr;
            exc.message = "HVS-" + fiveDigits(-err) + ": " + R[I.a].str;
            err = 0;
            goto raiseExc;
          }
          goto fail;
        }
        break;
      case Opc::Return: {
        const std::uint32_t ret = f->ret;
        const Proto* done = p;
        if (done->initOf >= 0) {
          PackageState& pk = packages_[static_cast<std::size_t>(done->initOf)];
          if (done == pk.bodyInit || !pk.bodyInit) pk.state = PackageState::State::Ready;
        }
        if (I.b) {
          // A parameter's own register may still be copied back below.
          if (I.a < done->nparams) {
            stack_[ret + done->nparams] = R[I.a];
          } else {
            stack_[ret + done->nparams] = std::move(R[I.a]);
          }
        }
        for (std::uint16_t k = 0; k < done->nparams; ++k) {
          if (done->modes[k] != static_cast<std::uint8_t>(ParamMode::In)) stack_[ret + k] = std::move(R[k]);
        }
        frames_.pop_back();
        if (frames_.size() <= baseFrame) return result;
        frames_.back().pending = false;
        goto reload;
      }
      case Opc::NoReturn: err = 6503; goto fail;
      case Opc::CaseNotFound: err = 6592; goto fail;
      case Opc::Raise: {
        const ExceptionRef& e = p->exceptions[I.b];
        exc.number = e.number;
        exc.symbol = e.symbol;
        exc.message = e.number ? errorMessage(e.number) : "User-Defined Exception";
        goto raiseExc;
      }
      case Opc::Reraise:
        if (f->handling.empty()) {
          err = 6501;
          goto fail;
        }
        exc = f->handling.back();
        f->handling.pop_back();
        quietRaise = true;
        goto raiseExc;
      case Opc::Match: {
        const ExceptionRef& e = p->exceptions[I.b];
        const Exception& h = f->handling.back();
        const bool hit = e.number ? (h.number == e.number || (e.number == 1403 && h.number == 100))
                                  : (h.number == 0 && h.symbol == e.symbol);
        if (hit) {
          if (I.c < pc && --budget == 0) goto limit;
          pc = I.c;
        }
        break;
      }
      case Opc::EndHandler:
        if (!f->handling.empty()) f->handling.pop_back();
        break;
      case Opc::EnsurePkg: {
        PackageState& pk = packages_[p->packages[I.b]];
        if (pk.state == PackageState::State::Fresh) {
          f->pc = pc - 1;
          // Reached through a statement trap: the statement was arrived at
          // already, so its trap does not stop again once the package is
          // initialised and this instruction runs a second time.
          if (activeRun_ && !p->shadow.empty() && &I == &p->shadow[pc - 1]) {
            activeRun_->resumed_ = true;
            activeRun_->resumeFrames_ = static_cast<std::uint32_t>(frames_.size());
            activeRun_->resumePc_ = pc - 1;
          }
          pkgToInit_ = p->packages[I.b];
          goto initPackageId;
        }
        break;
      }
      case Opc::NewRecord: R[I.a] = makeRecord(I.b); break;
      case Opc::NewTable: {
        Value t = makeTable(I.b == 1);
        t.comp->mode = static_cast<std::uint8_t>(I.b >= 4 ? I.b - 3 : I.b >= 2 ? I.b - 1 : 0);
        if (I.b == 3 || I.b == 5) t.comp->limit = I.c;
        if (I.b >= 4) t.comp->fill = R[I.a + 1];
        R[I.a] = std::move(t);
        break;
      }
      case Opc::GetField:
        if (R[I.b].isNull()) {  // reading a field of a NULL object gives NULL
          R[I.a].setNull();
          break;
        }
        if (R[I.b].kind != VKind::Record) {
          err = 6530;
          goto fail;
        }
        if (I.c >= R[I.b].comp->fields.size()) {  // only a damaged image names a field the record lacks
          err = 6501;
          goto fail;
        }
        R[I.a] = R[I.b].comp->fields[I.c];
        break;
      case Opc::SetField:
        if (R[I.a].kind != VKind::Record) {
          err = 6530;
          goto fail;
        }
        if (I.b >= R[I.a].comp->fields.size()) {
          err = 6501;
          goto fail;
        }
        if (I.a == I.c) {  // a record into its own field: a copy, or it would hold itself and never be freed
          Value self = R[I.c];
          writable(R[I.a]).fields[I.b] = std::move(self);
        } else {
          writable(R[I.a]).fields[I.b] = R[I.c];
        }
        break;
      case Opc::GetAttr:
        if ((err = getAttribute(R[I.b], I.c, R[I.a])) != 0) goto fail;
        break;
      case Opc::ObjCheck:
        if (R[I.a].isNull()) {
          err = 6530;
          goto fail;
        }
        break;
      case Opc::ObjEq:
        if ((err = objectEquals(R[I.b], R[I.c], R[I.a])) != 0) goto fail;
        break;
      case Opc::UserName: R[I.a] = Value::text(userName_); break;
      case Opc::GetElem:
      case Opc::SetElem: {
        Value& t = I.op == Opc::GetElem ? R[I.b] : R[I.a];
        const Value& k = I.op == Opc::GetElem ? R[I.c] : R[I.b];
        if (t.kind != VKind::Table) {
          err = 6531;
          goto fail;
        }
        if (k.isNull()) {
          err = kValueError;
          goto fail;
        }
        if (t.comp->mode != 0) {
          // Nested tables and VARRAYs: 1 .. size, within the limit.
          if (k.i < 1 || (t.comp->limit >= 0 && k.i > t.comp->limit)) {
            err = 6532;
            goto fail;
          }
          if (k.i > t.comp->size) {
            err = 6533;
            goto fail;
          }
        }
        if (I.op == Opc::GetElem) {
          const Composite& c = *t.comp;
          if (c.textKeys) {
            auto it = c.texts.find(k.str);
            if (it == c.texts.end()) {
              err = 1403;
              goto fail;
            }
            R[I.a] = it->second;
          } else if (!c.ints.get(k.i, R[I.a])) {
            err = 1403;
            goto fail;
          }
        } else {
          // A table stored into itself goes in as a copy (see SetField).
          const Value self = I.a == I.c ? R[I.c] : Value();
          const Value& v = I.a == I.c ? self : R[I.c];
          Composite& c = writable(t);
          if (c.textKeys) {
            c.texts[k.str] = v;
          } else {
            c.ints.set(k.i, v);
          }
        }
        break;
      }
      case Opc::TabMethod:
        if ((err = tableMethod(R[I.b], static_cast<TableMethod>(I.c), R + I.a)) != 0) goto fail;
        break;
      case Opc::SqlCode: {
        std::int64_t code = 0;
        if (const Exception* h = inHand(*f, baseFrame)) code = h->number == 0 ? 1 : (h->number == 1403 ? 100 : -h->number);
        R[I.a] = Value::integer(code);
        break;
      }
      case Opc::SqlExec:
      case Opc::CurOpen:
      case Opc::CurFetch:
      case Opc::CurClose:
      case Opc::CurAttr:
      case Opc::SqlTxn:
        if (sqlStep(I, R, *p, exc)) goto raiseExc;
        break;
      case Opc::HostGet:
      case Opc::HostSet:
        if (hostStep(I, R, *p, exc)) goto raiseExc;
        break;
      case Opc::SqlErrm: {
        if (I.c) {
          core::Number n;
          if (R[I.b].isNull() || toNumber(R[I.b], n) || !n.toInt64().ok()) {
            R[I.a].setNull();
            break;
          }
          const std::int64_t v = n.toInt64().value();
          R[I.a] = Value::text(v == 0 ? "HVS-00000: normal, successful completion"
                                      : errorMessage(static_cast<int>(v < 0 ? -v : v)));
          break;
        }
        std::string m = "HVS-00000: normal, successful completion";
        if (const Exception* h = inHand(*f, baseFrame)) m = h->message;
        R[I.a] = Value::text(m);
        break;
      }
      case Opc::Trap:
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
      case Opc::AddK:
      case Opc::SubK: {
        const Value& x = R[I.b];
        const Value& k = p->constants[I.c];
        const bool isAdd = I.op == Opc::AddK;
        if (x.kind == VKind::Int && k.kind == VKind::Int) {
          std::int64_t r;
          if (!(isAdd ? __builtin_add_overflow(x.i, k.i, &r) : __builtin_sub_overflow(x.i, k.i, &r))) {
            R[I.a].setInt(r);
            break;
          }
        }
        if ((err = isAdd ? add(x, k, R[I.a]) : sub(x, k, R[I.a])) != 0) goto fail;
        break;
      }
      case Opc::EqK: case Opc::NeK: case Opc::LtK: case Opc::LeK: case Opc::GtK: case Opc::GeK: {
        const Value& x = R[I.b];
        const Value& y = p->constants[I.c];
        int c = 0;
        if (x.kind == VKind::Int && y.kind == VKind::Int) {
          c = (x.i > y.i) - (x.i < y.i);
        } else {
          if (x.isNull()) {
            R[I.a].setNull();
            break;
          }
          if ((err = compare(x, y, false, c)) != 0) goto fail;
        }
        bool r = false;
        switch (I.op) {
          case Opc::EqK: r = c == 0; break;
          case Opc::NeK: r = c != 0; break;
          case Opc::LtK: r = c < 0; break;
          case Opc::LeK: r = c <= 0; break;
          case Opc::GtK: r = c > 0; break;
          default: r = c >= 0; break;
        }
        R[I.a].setBool(r);
        break;
      }
    }
    continue;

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
    pk.state = PackageState::State::Initialising;
    std::uint32_t base = f->base + p->nregs;
    const std::int32_t below = f->handling.empty() ? f->handlerBelow : static_cast<std::int32_t>(frames_.size() - 1);
    for (const Proto* init : {pk.bodyInit, pk.specInit}) {
      if (!init) continue;
      Frame nf;
      nf.proto = init;
      nf.base = base;
      nf.ret = base;
      nf.pending = init == pk.bodyInit && pk.specInit;
      nf.handlerBelow = below;
      if (stack_.size() < base + init->nregs) stack_.resize((base + init->nregs) * 2);
      frames_.push_back(std::move(nf));
      base += init->nregs;
    }
    goto reload;
  }

  fail:
    exc.number = err;
    exc.symbol = nullptr;
    exc.message = errorMessage(err);
  raiseExc:
    f->pc = pc - 1;
    if (f->takenFrom != Frame::kNothingTaken) giveBack(*f);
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
    result.state = RunState::Failed;
    result.message = "step limit reached";
    return result;
  }
}

}  // namespace engine::vm
