// Bodies that only pass their parameters on to a foreign call (the packages
// GENERATE_FOREIGN writes hold one per foreign function) are called straight
// through to it: the caller's Call puts the foreign call's arguments where
// the body's code would have put them and calls it, without a frame for
// the body. Nothing can tell the difference, because the frame is made,
// exactly as the full call would have it, as soon as anything could see
// it: a patched statement start in the body (a break or a step), a call
// whose foreign binding is not made yet, an error (its trace and the
// debugger's exception stop name the body and its line), Halvec code run
// from inside the foreign call, and a look at the active run's frames.
#include "engine/compile.h"
#include "engine/vm.h"
#include "run_forms.h"
#include "run_state.h"
#include "type_spec.h"

namespace engine::vm {

namespace {

constexpr std::uint32_t kUnknown = 0;
constexpr std::uint32_t kNoPlan = 1;

// The instruction a body holds at pc, seen through a statement patch, in
// its plain form.
Instr unpatched(const Proto& p, std::uint32_t pc) {
  const Instr& i = p.code[pc];
  return imageForm(i.op == Opc::Trap && pc < p.shadow.size() ? p.shadow[pc] : i);
}

bool patched(const Proto& p) {
  if (p.shadow.empty()) return false;
  for (const Instr& i : p.code)
    if (i.op == Opc::Trap) return true;
  return false;
}

bool fitsAsIs(const Value& v, const TypeSpec& t) { return v.kind == VKind::Int && wholeFitsAsIs(v.i, t); }

}  // namespace

bool Session::planFrameless(const Proto& p) {
  auto& mark = const_cast<Proto&>(p).frameless;
  mark = kNoPlan;
  if (p.initOf >= 0 || !p.handlers.empty() || p.code.empty()) return false;
  for (std::uint16_t k = 0; k < p.nparams; ++k)
    if (p.modes[k] != static_cast<std::uint8_t>(ParamMode::In)) return false;
  // No variables but the parameters, which keep their values: a frame made
  // later shows the debugger what the full call's would.
  for (const VarSlot& v : p.vars)
    if (v.reg >= p.nparams) return false;
  // What each register holds, followed through straight-line code: a
  // parameter, a package variable, or the call's result (before and after
  // its one conversion).
  enum class Holds : std::uint8_t { Unknown, Param, Global, Result, Converted };
  struct Reg {
    Holds holds = Holds::Unknown;
    std::uint32_t index = 0;
  };
  std::vector<Reg> regs(p.nregs);
  for (std::uint16_t k = 0; k < p.nparams; ++k) regs[k] = {Holds::Param, k};
  ForwardPlan plan;
  bool called = false;
  for (std::uint32_t pc = 0; pc < p.code.size(); ++pc) {
    const Instr i = unpatched(p, pc);
    // Registers written lie above the parameters, within the body's.
    const auto in = [&](std::uint32_t r) { return r < regs.size(); };
    const auto to = [&](std::uint32_t r) { return r >= p.nparams && r < regs.size(); };
    switch (i.op) {
      case Opc::Nop: break;
      case Opc::Move:
        if (!to(i.a) || !in(i.b)) return false;
        regs[i.a] = regs[i.b];
        break;
      case Opc::GetG:
        if (!to(i.a)) return false;
        regs[i.a] = {Holds::Global, i.b};
        break;
      case Opc::Coerce:
        if (!to(i.a) || regs[i.a].holds != Holds::Result || plan.coerceType >= 0) return false;
        plan.coerceType = i.b;
        plan.coercePc = pc;
        regs[i.a].holds = Holds::Converted;
        break;
      case Opc::Call: {
        if (called) return false;
        Callee& c = const_cast<Proto&>(p).callees[i.b];
        if (c.proto || resolve(c)) return false;  // a Halvec body: a frame of its own
        const std::size_t n = c.symbol->params.size();
        if (!to(i.a) || !to(i.a + n)) return false;
        for (std::size_t j = 0; j < n; ++j) {
          if (c.symbol->params[j].mode != ParamMode::In) return false;
          const Reg r = regs[i.a + j];
          using From = ForwardPlan::From;
          switch (r.holds) {
            case Holds::Param: plan.args.push_back({From::Param, r.index}); break;
            case Holds::Global: plan.args.push_back({From::Global, r.index}); break;
            default: return false;
          }
        }
        regs[i.a + n] = {Holds::Result, 0};
        plan.callee = i.b;
        plan.callPc = pc;
        plan.argAt = i.a;
        called = true;
        break;
      }
      case Opc::Return: {
        if (!called) return false;
        if (i.b) {
          const Holds want = plan.coerceType >= 0 ? Holds::Converted : Holds::Result;
          if (!p.function || !in(i.a) || regs[i.a].holds != want) return false;
          plan.result = true;
        } else if (p.function || plan.coerceType >= 0) {
          return false;
        }
        mark = static_cast<std::uint32_t>(plans_.size()) + 2;
        plans_.push_back(std::move(plan));
        return true;
      }
      default:
        return false;
    }
  }
  return false;
}

void Session::pushFrame(const Frameless& at, std::uint32_t pc) {
  Frame& nf = frames_.emplace_back();
  nf.proto = at.proto;
  nf.pc = pc;
  nf.base = at.base;
  nf.ret = at.ret;
  nf.link = at.link;
}

void Session::settleFrameless() {
  if (!owed_ || owed_->settled) return;
  owed_->settled = true;
  pushFrame(owed_->at, owed_->pc);
}

Session::FramelessEnd Session::callFrameless(const Frameless& at, int& err) {
  const Proto& p = *at.proto;
  ForwardPlan& plan = plans_[p.frameless - 2];
  Callee& c = const_cast<Proto&>(p).callees[plan.callee];
  // A first call binds the foreign call through the frame; a body whose
  // call is bound to anything else keeps its frame from then on.
  NativeRow* row = c.native;
  if (c.proto || !row || row->selector < 0) {
    if (plan.tried) const_cast<Proto&>(p).frameless = kNoPlan;
    plan.tried = true;
    pushFrame(at, 0);
    return FramelessEnd::Framed;
  }
  // A patched statement start stops there.
  if (patched(p)) {
    pushFrame(at, 0);
    return FramelessEnd::Framed;
  }
  Value* R = stack_.data() + at.base;
  Value* args = R + plan.argAt;
  for (std::size_t j = 0; j < plan.args.size(); ++j) {
    const ForwardPlan::Arg& a = plan.args[j];
    switch (a.from) {
      case ForwardPlan::From::Param: args[j] = R[a.index]; break;
      case ForwardPlan::From::Global: args[j] = globals_[p.globals[a.index]]; break;
    }
  }
  // While the foreign function runs, the frame is owed: Halvec code it
  // runs, or a look at the frames, makes it (settleFrameless).
  Owed owed{at, plan.callPc + 1, false};
  struct Restore {
    Owed*& slot;
    Owed* outer;
    ~Restore() { slot = outer; }  // also when a C++ exception leaves the call
  } restore{owed_, owed_};
  owed_ = &owed;
  err = callInterface(*c.symbol, *row, at.base + plan.argAt);
  owed_ = restore.outer;
  if (owed.settled) return err ? FramelessEnd::Failed : FramelessEnd::Framed;
  if (err) {
    pushFrame(at, plan.callPc + 1);
    return FramelessEnd::Failed;
  }
  Value& result = stack_[at.base + plan.argAt + plan.args.size()];
  if (plan.coerceType >= 0) {
    const TypeSpec& t = p.types[static_cast<std::size_t>(plan.coerceType)];
    if (!fitsAsIs(result, t) && (err = coerce(result, t)) != 0) {
      pushFrame(at, plan.coercePc + 1);
      return FramelessEnd::Failed;
    }
  }
  if (plan.result) stack_[at.ret + p.nparams] = std::move(result);
  ++framelessCalls_;
  return FramelessEnd::Returned;
}

}  // namespace engine::vm
