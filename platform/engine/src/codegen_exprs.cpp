// Code generation of expressions: operands, CASE, comparisons, operators,
// built-in and user calls with their parameter modes.
#include "codegen_impl.h"

#include <algorithm>

namespace engine::vm::codegen {

// Returns a register to read, not to write: a local of the current body comes back as its own
// register with no code emitted, so writing to it would change the variable. Other values go into
// fresh temporaries that stay reserved on return, so callers save next_ beforehand and restore it
// once the consuming instruction is emitted.
std::uint16_t Gen::operand(const Node* e) {
  if (e->kind == NodeKind::Ident) {
    const Symbol* sym = symbolOf(e);
    auto it = sym ? locals_.find(sym) : locals_.end();
    // Register numbers count per body, so a variable of an enclosing body can't be named directly;
    // it falls through to expr, which fetches it with GetUp.
    if (it != locals_.end() && it->second.owner == p_) return it->second.reg;
  }
  if (e->kind == NodeKind::Call && error_.empty()) {
    // A call of a plain function: its result is read where the call leaves
    // it (after the arguments), without a move into a register of its own.
    const Symbol* sym = symbolOf(e->first);
    if (sym && sym == symbolOf(e) && sym->kind == SymbolKind::Function && !sym->has(kSymMember) &&
        !sym->has(kSymBuiltin)) {
      std::vector<const Node*> args;
      for (const Node* a = e->first->next; a; a = a->next) args.push_back(a);
      // call() takes its argument window from next_ as well, so this base equals the one it uses.
      // With two parameters the arguments sit at base and base + 1 and the result at base + 2.
      const std::uint16_t base = next_;
      call(sym, e, std::move(args), base, false);
      return static_cast<std::uint16_t>(base + sym->params.size());
    }
  }
  const std::uint16_t t = reg();
  expr(e, t);
  return t;
}

std::uint16_t Gen::caseSelector(const Node* c, bool searched) {
  if (searched) return 0;
  // The selector is copied even when it is a plain variable: it is evaluated once, and a WHEN
  // expression that changes the variable doesn't affect later arms.
  const std::uint16_t sel = reg();
  expr(c->child(0), sel);
  return sel;
}

// Temporaries taken here are left reserved, so the caller must reset next_ after each arm. For a
// searched CASE the returned register may be a variable's own, to be read only.
std::uint16_t Gen::caseTest(const Node* arm, bool searched, std::uint16_t sel) {
  if (searched) return operand(arm->child(0));
  const std::uint16_t c = reg();
  const std::uint16_t v = operand(arm->child(0));
  emit(isObject(typeOfNode(arm->child(0))) ? Opc::ObjEq : Opc::Eq, c, sel, v);
  return c;
}

// objectCompare gets the first try, and true from it means the comparison is already dealt with.
// Otherwise the operands live in temporaries above mark, released once the instruction is emitted;
// dst must have been reserved by the caller before that.
void Gen::compare(Op op, const Node* l, const Node* r, std::uint16_t dst) {
  if (objectCompare(op, l, r, dst)) return;
  auto charLike = [&](const Node* n) {
    const Type* t = u_->typeOf(n);
    return n->kind == NodeKind::StringLit || (t && t->kind == TypeKind::Char);
  };
  // Both sides must be CHAR or a string literal; a VARCHAR on either side selects the plain
  // opcodes.
  const bool padded = charLike(l) && charLike(r);
  const std::uint16_t mark = next_;
  const std::uint16_t a = operand(l);
  // Only a literal on the right takes this path; 2 < n loads both sides into registers. A literal
  // that doesn't parse falls through to operand, where expr reports it.
  if (r->kind == NodeKind::NumberLit) {  // n < 2: the literal straight from the constants
    auto n = core::Number::fromText(r->text);
    if (n.ok()) {
      static constexpr Opc kByOp[] = {Opc::EqK, Opc::NeK, Opc::LtK, Opc::LeK, Opc::GtK, Opc::GeK};
      // The positions must match the order of kByOp. Anything but the first five relations ends up
      // as Ge, here and in the switch below, so op has to be one of the six relations.
      const int at = op == Op::Eq ? 0 : op == Op::Ne ? 1 : op == Op::Lt ? 2 : op == Op::Le ? 3 : op == Op::Gt ? 4 : 5;
      emit(kByOp[at], dst, a, constant(Value::number(n.value())));
      next_ = mark;
      return;
    }
  }
  const std::uint16_t b = operand(r);
  Opc o = Opc::Eq;
  switch (op) {
    case Op::Eq: o = padded ? Opc::EqP : Opc::Eq; break;
    case Op::Ne: o = padded ? Opc::NeP : Opc::Ne; break;
    case Op::Lt: o = padded ? Opc::LtP : Opc::Lt; break;
    case Op::Le: o = padded ? Opc::LeP : Opc::Le; break;
    case Op::Gt: o = padded ? Opc::GtP : Opc::Gt; break;
    default: o = padded ? Opc::GeP : Opc::Ge; break;
  }
  emit(o, dst, a, b);
  next_ = mark;
}

// The jump is emitted with its b field at 0, and patch later writes the target there. That is why
// the literal form carries its constant in c.
std::uint32_t Gen::jumpUnless(const Node* cond) {
  if (cond->kind == NodeKind::Binary && cond->child(1)->kind == NodeKind::NumberLit) {
    const Op op = static_cast<Op>(cond->op);
    static constexpr Op kRelations[] = {Op::Eq, Op::Ne, Op::Lt, Op::Le, Op::Gt, Op::Ge};
    const auto rel = std::find(std::begin(kRelations), std::end(kRelations), op);
    auto n = core::Number::fromText(cond->child(1)->text);
    // Objects are kept off the short form because their comparison has to go through
    // objectCompare, which the general path reaches by way of compare.
    if (rel != std::end(kRelations) && n.ok() && !isObject(typeOfNode(cond->child(0)))) {
      const std::uint16_t mark = next_;
      const std::uint16_t a = operand(cond->child(0));
      // Relies on the six JmpUnless...K opcodes being consecutive and in the order of kRelations:
      // Op::Le is at position 3, giving JmpUnlessEqK + 3.
      const auto at = static_cast<unsigned>(Opc::JmpUnlessEqK) + static_cast<unsigned>(rel - std::begin(kRelations));
      const std::uint32_t j = emit(static_cast<Opc>(at), a, 0, constant(Value::number(n.value())));
      next_ = mark;
      return j;
    }
  }
  const std::uint16_t mark = next_;
  const std::uint32_t j = emit(Opc::JmpIfNot, operand(cond));
  next_ = mark;
  return j;
}

// Leaves the value in dst, which the caller has reserved. Cases leave with break rather than
// return, so that next_ is reset at the end and their temporaries are freed. dst may be the
// register of a variable that the expression itself reads, so several cases build the result in a
// temporary and move it last.
void Gen::expr(const Node* e, std::uint16_t dst) {
  const std::uint16_t mark = next_;
  switch (e->kind) {
    case NodeKind::NumberLit: {
      auto n = core::Number::fromText(e->text);
      if (!n.ok()) {
        fail(e, "bad number literal");
        break;
      }
      emit(Opc::LoadK, dst, constant(Value::number(n.value())));
      break;
    }
    case NodeKind::StringLit:
      emit(Opc::LoadK, dst, constant(Value::text(stringValue(e))));
      break;
    case NodeKind::BoolLit:
      emit(Opc::LoadBool, dst, e->op);
      break;
    case NodeKind::NullLit:
      emit(Opc::LoadNull, dst);
      break;
    case NodeKind::Ident:
    case NodeKind::Dot: {
      if (!packageMember(e)) {
        if (!composite(e, dst)) fail(e, "this selector does not run yet");
        break;
      }
      const Symbol* sym = symbolOf(e);
      if (!sym) {
        fail(e, "unresolved name " + namePath(e));
        break;
      }
      if (sym->has(kSymAttribute) && e->kind == NodeKind::Ident) {
        attrLoad(sym, dst);
        break;
      }
      // A function named without parentheses is a call with no actuals; parameters it has take
      // their defaults.
      if (sym->kind == SymbolKind::Function) {
        call(sym, e, {}, dst, true);
        break;
      }
      auto it = locals_.find(sym);
      if (it != locals_.end()) {
        if (it->second.owner == p_) {
          if (it->second.reg != dst) emit(Opc::Move, dst, it->second.reg);
        } else {
          std::uint32_t hops = 0;
          // Counts the bodies between here and the owner: a variable of the directly enclosing
          // body gives 1, one of the body around that gives 2.
          for (const Proto* q = p_; q && q != it->second.owner; q = q->parent) ++hops;
          emit(Opc::GetUp, dst, hops, it->second.reg);
        }
        break;
      }
      if (sym->kind == SymbolKind::Constant && sym->value.known() && !sym->has(kSymPackageLevel)) {
        fail(e, "constant not found");
        break;
      }
      if (sym->has(kSymPackageLevel)) {
        const std::uint32_t pkg = s_.packageId(sym->unit ? sym->unit->name : std::string());
        if (!s_.hasGlobal(sym)) {
          fail(e, "package variable " + std::string(sym->name) + " has no storage");
          break;
        }
        // A package other than the one being generated must be ensured before its variable is
        // read, so EnsurePkg precedes GetG. The instruction holds a position in this body's
        // packages list, not the package id itself.
        if (static_cast<std::int32_t>(pkg) != pkg_) {
          p_->packages.push_back(pkg);
          emit(Opc::EnsurePkg, 0, static_cast<std::uint32_t>(p_->packages.size() - 1));
        }
        // Each reference appends its slot and uses the position just filled: the third entry is
        // addressed as 2.
        p_->globals.push_back(s_.globalSlot(sym, pkg));
        emit(Opc::GetG, dst, static_cast<std::uint32_t>(p_->globals.size() - 1));
        break;
      }
      fail(e, "reference to " + namePath(e) + " does not run yet");
      break;
    }
    case NodeKind::Call: {
      if (composite(e, dst)) break;
      // composite may have failed while trying; stop here instead of treating the node as a
      // subprogram call.
      if (!error_.empty()) break;
      const Symbol* sym = symbolOf(e);
      // The symbol may be attached to the call node or only to the name being called.
      if (!sym) sym = symbolOf(e->first);
      if (!sym || !sym->isSubprogram()) {
        fail(e, "subscripts do not run yet");
        break;
      }
      std::vector<const Node*> args;
      for (const Node* a = e->first->next; a; a = a->next) args.push_back(a);
      call(sym, e, std::move(args), dst, true);
      break;
    }
    case NodeKind::Unary: {
      const std::uint16_t a = operand(e->child(0));
      switch (static_cast<Op>(e->op)) {
        case Op::Neg:
          emit(Opc::Neg, dst, a);
          checkInteger(e, dst);
          break;
        case Op::Not: emit(Opc::Not, dst, a); break;
        default:
          if (a != dst) emit(Opc::Move, dst, a);
          break;
      }
      break;
    }
    case NodeKind::Binary: {
      const Op op = static_cast<Op>(e->op);
      if (op == Op::And || op == Op::Or) {
        // The right operand runs only when the left leaves the result open.
        const std::uint16_t res = reg();
        expr(e->child(0), res);
        // AND skips on FALSE only, not on NULL, because NULL AND FALSE is still FALSE and the
        // right side has to be seen. When the jump is taken, res already holds the answer.
        const std::uint32_t skip = emit(op == Op::And ? Opc::JmpIfFalse : Opc::JmpIf, res);
        const std::uint16_t r = operand(e->child(1));
        emit(op == Op::And ? Opc::And : Opc::Or, res, res, r);
        // Both paths meet after the combining instruction, so the final Move serves the skipped
        // and the full evaluation alike.
        patch(skip, here());
        emit(Opc::Move, dst, res);
        break;
      }
      if (op == Op::Eq || op == Op::Ne || op == Op::Lt || op == Op::Le || op == Op::Gt || op == Op::Ge) {
        compare(op, e->child(0), e->child(1), dst);
        break;
      }
      const std::uint16_t a = operand(e->child(0));
      const Node* product = e->child(1);
      // a == dst holds when the left operand is the very variable being assigned. No range check
      // follows MulAdd, so integer sums and products are left to the separate instructions below.
      if (op == Op::Add && a == dst && product->kind == NodeKind::Binary &&
          static_cast<Op>(product->op) == Op::Mul && !integerArithmetic(e) && !integerArithmetic(product)) {
        // acc := acc + x * y accumulates in one step.
        const std::uint16_t x = operand(product->child(0));
        const std::uint16_t y = operand(product->child(1));
        emit(Opc::MulAdd, dst, x, y);
        break;
      }
      if ((op == Op::Add || op == Op::Sub) && e->child(1)->kind == NodeKind::NumberLit) {
        // x + 1, n - 2: the literal straight from the constants.
        auto n = core::Number::fromText(e->child(1)->text);
        if (n.ok()) {
          emit(op == Op::Add ? Opc::AddK : Opc::SubK, dst, a, constant(Value::number(n.value())));
          break;
        }
      }
      const std::uint16_t b = operand(e->child(1));
      Opc o = Opc::Add;
      switch (op) {
        case Op::Add: o = Opc::Add; break;
        case Op::Sub: o = Opc::Sub; break;
        case Op::Mul: o = Opc::Mul; break;
        case Op::Div: o = Opc::Div; break;
        case Op::Power: o = Opc::Pow; break;
        case Op::Concat: o = Opc::Concat; break;
        case Op::And: o = Opc::And; break;
        case Op::Or: o = Opc::Or; break;
        default: fail(e, "operator does not run yet"); break;
      }
      emit(o, dst, a, b);
      // Checks the finished result in dst, so it has to come after the operation.
      checkInteger(e, dst);
      break;
    }
    case NodeKind::IsNull: {
      const std::uint16_t a = operand(e->child(0));
      if (e->has(kFlagNot)) {
        const std::uint16_t t = reg();
        emit(Opc::IsNull, t, a);
        emit(Opc::Not, dst, t);
      } else {
        emit(Opc::IsNull, dst, a);
      }
      break;
    }
    case NodeKind::Like: {
      const std::uint16_t a = operand(e->child(0));
      const Node* esc = e->child(2);
      const std::uint16_t t = reg();
      // Both registers are reserved before either is filled, which keeps them adjacent. LikeE
      // names only the pattern's register, t; the escape sits in t + 1.
      const std::uint16_t t2 = reg();
      expr(e->child(1), t);
      if (esc && !esc->isEmpty()) expr(esc, t2);
      const std::uint16_t r = reg();
      emit(esc && !esc->isEmpty() ? Opc::LikeE : Opc::Like, r, a, t);
      emit(e->has(kFlagNot) ? Opc::Not : Opc::Move, dst, r);
      break;
    }
    case NodeKind::Between: {
      const std::uint16_t t1 = reg();
      const std::uint16_t t2 = reg();
      // x BETWEEN 1 AND 5 becomes x >= 1 AND x <= 5. Going through compare lets each bound choose
      // its own form: literal, padded or object.
      compare(Op::Ge, e->child(0), e->child(1), t1);
      compare(Op::Le, e->child(0), e->child(2), t2);
      emit(Opc::And, t1, t1, t2);
      emit(e->has(kFlagNot) ? Opc::Not : Opc::Move, dst, t1);
      break;
    }
    case NodeKind::In: {
      const std::uint16_t acc = reg();
      const std::uint16_t t = reg();
      // The fold starts at FALSE and ORs in one equality per item, without stopping early. Under
      // SQL's three-valued logic, 2 IN (1, NULL) gives FALSE OR FALSE OR NULL, which is NULL, and
      // NOT IN then gives NULL too.
      emit(Opc::LoadBool, acc, 0);
      for (const Node* item = e->first->next; item; item = item->next) {
        compare(Op::Eq, e->child(0), item, t);
        emit(Opc::Or, acc, acc, t);
      }
      emit(e->has(kFlagNot) ? Opc::Not : Opc::Move, dst, acc);
      break;
    }
    case NodeKind::CaseExpr: {
      const bool searched = e->has(kFlagSearched);
      // The arms write here rather than to dst, so a later test or arm can still read the variable
      // being assigned.
      const std::uint16_t res = reg();
      const std::uint16_t sel = caseSelector(e, searched);
      std::vector<std::uint32_t> ends;
      bool hasElse = false;
      for (const Node* arm = e->first->next; arm; arm = arm->next) {
        const std::uint16_t inner = next_;
        if (arm->kind == NodeKind::Arm) {
          // JmpIfNot jumps unless the test is TRUE, so a NULL test moves on to the next arm.
          const std::uint32_t j = emit(Opc::JmpIfNot, caseTest(arm, searched, sel));
          expr(arm->child(1), res);
          ends.push_back(emit(Opc::Jmp));
          // Patched after the Jmp was emitted, so a failed test lands on the next arm, on ELSE, or
          // on the LoadNull below.
          patch(j, here());
        } else {
          hasElse = true;
          expr(arm->child(0), res);
        }
        // The next arm reuses this arm's temporaries; res and sel lie below inner and survive.
        next_ = inner;
      }
      if (!hasElse) emit(Opc::LoadNull, res);
      // The end is known only now: with two WHEN arms and an ELSE, two jumps are pointed here.
      for (std::uint32_t j : ends) patch(j, here());
      emit(Opc::Move, dst, res);
      break;
    }
    case NodeKind::Host:
      hostRead(e, dst);
      break;
    case NodeKind::Attr:
      if (!cursorAttr(e, dst)) fail(e, "%" + std::string(e->text) + " does not run yet");
      break;
    default:
      fail(e, std::string(nodeKindName(e->kind)) + " expressions do not run yet");
      break;
  }
  next_ = mark;
}

// Remembers the node, and call() later compares its own node with it, so a call nested in the
// arguments doesn't match. Dot and Ident count because a function without arguments can be written
// that way; for a plain variable nothing matches. Targets without a length clear what was
// remembered before.
void Gen::resultInto(const Node* value, const Type* target) {
  const bool text = target && target->length >= 0 &&
                    (target->kind == TypeKind::Varchar || target->kind == TypeKind::Char ||
                     target->kind == TypeKind::Long);
  intoCall_ = text && value && (value->kind == NodeKind::Call || value->kind == NodeKind::Dot ||
                                value->kind == NodeKind::Ident) ? value : nullptr;
  intoType_ = intoCall_ ? target : nullptr;
}

// Members go to methodCall and built-ins to their own opcodes. Other subprograms get a window of
// consecutive registers, parameters first and the result after them; OUT and IN OUT values are
// copied back after the call. Without wantResult the result stays where the call left it.
void Gen::call(const Symbol* sym, const Node* at, std::vector<const Node*> args, std::uint16_t dst, bool wantResult) {
  if (!sym || !sym->isSubprogram()) {
    fail(at, "call of something that is not a subprogram");
    return;
  }
  if (sym->has(kSymMember)) {
    methodCall(sym, at, args, dst, wantResult);
    return;
  }
  if (sym->has(kSymBuiltin)) {
    if (sym->name == "SQLCODE") {
      emit(Opc::SqlCode, dst);
      return;
    }
    if (sym->name == "USER") {
      emit(Opc::UserName, dst);
      return;
    }
    if (sym->name == "SQLERRM") {
      if (args.empty()) {
        emit(Opc::SqlErrm, dst);
      } else {
        const std::uint16_t a = operand(args[0]);
        // The 1 tells this form, with an argument in a, from the plain one above.
        emit(Opc::SqlErrm, dst, a, 1);
      }
      return;
    }
    const int id = builtinId(sym->name);
    if (id < 0) {
      fail(at, "built-in " + std::string(sym->name) + " does not run yet");
      return;
    }
    const std::uint16_t base = next_;
    // The whole window is reserved before the first argument is evaluated, so temporaries of one
    // argument can't land on the register of another.
    for (std::size_t i = 0; i < args.size(); ++i) reg();
    // The result comes back in base, so a built-in without arguments still needs one register.
    if (args.empty()) reg();
    for (std::size_t i = 0; i < args.size(); ++i) {
      const Node* a = args[i]->kind == NodeKind::NamedArg ? args[i]->child(0) : args[i];
      expr(a, static_cast<std::uint16_t>(base + i));
    }
    emit(Opc::Builtin, base, static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(args.size()));
    if (wantResult && base != dst) emit(Opc::Move, dst, base);
    return;
  }
  // Actuals by position, then by name; missing ones take their defaults.
  const std::size_t n = sym->params.size();
  // For parameters a, b, c and the call f(1, c => 3) this becomes 1, null, 3; the null entry is
  // filled by defaultArg below.
  std::vector<const Node*> actual(n, nullptr);
  std::size_t pos = 0;
  for (const Node* a : args) {
    if (a->kind == NodeKind::NamedArg) {
      for (std::size_t i = 0; i < n; ++i) {
        if (sym->params[i].name == a->text) actual[i] = a->child(0);
      }
    } else if (pos < n) {
      actual[pos++] = a;
    }
  }
  const std::uint16_t base = next_;
  // One more than the parameters: base + n is for the result and is reserved for procedures as
  // well.
  for (std::size_t i = 0; i <= n; ++i) reg();
  const Node* heading = sym->decl;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint16_t r = static_cast<std::uint16_t>(base + i);
    const ParamInfo& p = sym->params[i];
    if (p.mode == ParamMode::Out) {
      // The actual of an OUT parameter is not read; the register only gets a starting value suited
      // to its type.
      blank(p.type, r);
      continue;
    }
    if (actual[i]) {
      expr(actual[i], r);
      // Coerce is left out when the actual's type or node already shows that the value fits the
      // parameter.
      if (!checked(p.type, typeOfNode(actual[i]), actual[i])) {
        emit(Opc::Coerce, r, typeIndex(p.type));
      }
      continue;
    }
    defaultArg(sym, heading, i, r);
  }
  Callee c;
  c.symbol = sym;
  c.unitName = sym->unit ? sym->unit->name : std::string();
  // Appended only after the arguments are compiled, since nested calls add entries of their own:
  // in a first call f(g(x)), g gets 0 and f gets 1.
  p_->callees.push_back(std::move(c));
  // Shifted by one so that 0 can mean no target: type index 0 is passed as 1.
  const std::uint32_t into = at && at == intoCall_ ? typeIndex(intoType_) + 1u : 0u;
  emit(Opc::Call, base, static_cast<std::uint32_t>(p_->callees.size() - 1), into);
  for (std::size_t i = 0; i < n; ++i) {
    // Copy-back runs in parameter order once the call has returned. Passing the parameter's type
    // lets assign skip checks the value has already met. A parameter filled from its default has
    // no actual to write to.
    if (sym->params[i].mode != ParamMode::In && actual[i]) {
      assign(actual[i], static_cast<std::uint16_t>(base + i), true, sym->params[i].type);
    }
  }
  // Comes after the copy-back, so in x := f(x) with an OUT parameter the function's result is what
  // x keeps.
  if (wantResult && sym->kind == SymbolKind::Function) emit(Opc::Move, dst, static_cast<std::uint16_t>(base + n));
}

}  // namespace engine::vm::codegen
