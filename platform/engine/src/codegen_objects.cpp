// Code generation of object types: type bodies, methods, attributes,
// constructors, member calls and object comparison.
#include "codegen_impl.h"

namespace engine::vm::codegen {

// ---- object types -----------------------------------------------------------
// An object is a record of its attributes; member methods take SELF as their
// first parameter (IN for functions, IN OUT for procedures, written back to
// the object the method was called on).

void Gen::typeBody(const Node* tb) {
  // A missing list leaves the loop with nothing to do. Declarations flagged as specification only
  // are passed over, since they have no statements to generate.
  const Node* list = tb->child(0);
  for (const Node* d = list ? list->first : nullptr; d; d = d->next) {
    if (d->kind == NodeKind::Subprogram && !d->has(kFlagSpec)) method(d);
  }
}

// SELF has no parameter node of its own, so its symbol is recognised by having the subprogram node
// itself as declaration. A null answer means the subprogram has no such symbol.
const Symbol* Gen::selfOf(const Node* sp) const {
  for (const Symbol& s : u_->symbols) {
    if (s.kind == SymbolKind::Parameter && s.decl == sp && s.name == "SELF") return &s;
  }
  return nullptr;
}

// Registers are taken in call order, SELF first and then the declared parameters, because
// memberCall lays out its arguments the same way. Changing one order without the other would hand
// methods the wrong values.
void Gen::method(const Node* sp) {
  const Symbol* sym = declared(sp);
  if (sp->has(kFlagLanguage)) {
    fail(sp, "LANGUAGE bodies do not run yet");
    return;
  }
  const bool member = sym && sym->has(kSymMember);
  Proto* p = begin(u_->name + "." + std::string(sp->text), nullptr);
  s_.bindBody(sp, p);
  line_ = sp->pos.line;
  p->function = sp->op == static_cast<std::uint16_t>(SubprogramKind::Function);
  std::uint16_t i = 0;
  const Symbol* self = member ? selfOf(sp) : nullptr;
  if (member) {
    // The register and mode of SELF are reserved even when no symbol was found, so the declared
    // parameters keep their positions.
    const std::uint16_t r = reg();
    if (self) locals_[self] = {p, r};
    p->modes.push_back(static_cast<std::uint8_t>(p->function ? ParamMode::In : ParamMode::InOut));
    ++i;
  }
  for (const Node* prm = sp->child(0)->first; prm; prm = prm->next, ++i) {
    const Symbol* ps = declared(prm);
    const std::uint16_t r = reg();
    if (ps) locals_[ps] = {p, r};
    p->modes.push_back(static_cast<std::uint8_t>(prm->op));
  }
  // The count includes SELF: a member procedure with two declared parameters ends with i = 3 and
  // three modes.
  p->nparams = i;
  // A null entry is pushed for a subprogram that is not a member, so that attribute reads and
  // calls without an object inside it are reported instead of using an outer SELF.
  selfs_.push_back(self);
  retType_.push_back(p->function && sym ? sym->type : nullptr);
  body(sp->child(2), sp->child(3), sp->child(4));
  retType_.pop_back();
  selfs_.pop_back();
  // Reached only when control runs off the end of the body: a procedure simply returns, while a
  // function has no value to answer.
  emit(p->function ? Opc::NoReturn : Opc::Return);
  p_ = nullptr;
}

// A variable's value into dst, wherever it lives.
void Gen::load(const Symbol* sym, std::uint16_t dst) {
  // Looks the symbol up among the variables that have a register. One owned by the current body is
  // moved directly, and the move is dropped when it is already in dst.
  auto it = locals_.find(sym);
  if (it == locals_.end()) {
    fail(sym->decl, "reference to " + std::string(sym->name) + " does not run yet");
    return;
  }
  if (it->second.owner == p_) {
    if (it->second.reg != dst) emit(Opc::Move, dst, it->second.reg);
    return;
  }
  // A variable of an enclosing body is reached by counting parents: owned by the direct parent it
  // gives hops = 1, by the grandparent hops = 2.
  std::uint32_t hops = 0;
  for (const Proto* q = p_; q && q != it->second.owner; q = q->parent) ++hops;
  emit(Opc::GetUp, dst, hops, it->second.reg);
}

// Reads an attribute named without an object, by fetching SELF through load, which also works in a
// subprogram nested inside the method. The temporary register is given back at the end.
void Gen::attrLoad(const Symbol* attr, std::uint16_t dst) {
  const Symbol* self = selfs_.empty() ? nullptr : selfs_.back();
  if (!self) {
    fail(attr->decl, "attribute " + std::string(attr->name) + " outside a member method");
    return;
  }
  const int fi = fieldIndex(self->type, attr->name);
  const std::uint16_t mark = next_;
  const std::uint16_t t = reg();
  load(self, t);
  emit(Opc::GetAttr, dst, t, static_cast<std::uint32_t>(fi < 0 ? 0 : fi));
  next_ = mark;
}

void Gen::attrStore(const Symbol* attr, std::uint16_t src) {
  const Symbol* self = selfs_.back();
  const int fi = fieldIndex(self->type, attr->name);
  if (fi < 0) {
    fail(attr->decl, "no attribute " + std::string(attr->name));
    return;
  }
  const std::uint16_t mark = next_;
  // When SELF belongs to this body its own register is changed in place. In a nested subprogram it
  // is loaded into a temporary, changed and stored back to the enclosing method's variable.
  auto it = locals_.find(self);
  const bool local = it != locals_.end() && it->second.owner == p_;
  const std::uint16_t t = local ? it->second.reg : reg();
  if (!local) load(self, t);
  emit(Opc::SetField, t, static_cast<std::uint32_t>(fi), src);
  if (!local) store(self, t);
  next_ = mark;
}

// The attribute constructor: type(a1, ..., an) in attribute order.
bool Gen::construct(const Node* e, std::uint16_t dst) {
  // Answers false, with nothing generated, when the call is not an attribute constructor, so the
  // caller can treat it as another kind of call.
  const Node* callee = e->first;
  const Symbol* ts = symbolOf(callee);
  if (!ts || (ts->kind != SymbolKind::ObjectType && ts->kind != SymbolKind::Type) || !isObject(ts->type)) return false;
  if (const Symbol* es = symbolOf(e); es && es->isSubprogram()) return false;  // a constructor of its own
  const Type* t = ts->type;
  const std::uint16_t mark = next_;
  // The object is built in a register of its own and moved to dst last. In p := T(p.x + 1, p.y),
  // the arguments can still read the old p even if dst is the register of p.
  const std::uint16_t o = reg();
  const std::uint16_t v = reg();
  emit(Opc::NewRecord, o, static_cast<std::uint32_t>(t->fields.size()));
  std::size_t i = 0;
  for (const Node* a = callee->next; a && i < t->fields.size(); a = a->next, ++i) {
    const Node* x = a->kind == NodeKind::NamedArg ? a->child(0) : a;
    expr(x, v);
    const Type* ft = t->fields[i].type;
    // Each value is converted to its attribute's type before it is stored; v is then reused for
    // the next argument.
    if (needsCoerce(ft, u_->typeOf(x))) emit(Opc::Coerce, v, typeIndex(ft));
    emit(Opc::SetField, o, static_cast<std::uint32_t>(i), v);
  }
  emit(Opc::Move, dst, o);
  next_ = mark;
  return true;
}

// A member method called as obj.m(args), obj.m, or m(args) / m inside
// another member method (on SELF).
void Gen::methodCall(const Symbol* m, const Node* at, const std::vector<const Node*>& args, std::uint16_t dst,
                     bool wantResult) {
  // The object stays null for a bare m or m(args), which makes memberCall use the current SELF.
  const Node* object = nullptr;
  if (at->kind == NodeKind::Call && at->first && at->first->kind == NodeKind::Dot) {
    object = at->first->first;
  } else if (at->kind == NodeKind::Dot) {
    object = at->first;
  }
  std::vector<MethodArg> actuals;
  actuals.reserve(args.size());
  // A register of -1 marks an argument whose value comes from its node.
  for (const Node* a : args) actuals.push_back({a, -1});
  memberCall(m, object, -1, actuals, dst, wantResult);
}

// Generates the call over one run of registers: SELF at base, the n arguments after it, the result
// at base + 1 + n. With n = 2 that is four registers, base to base + 3. The object comes from
// objectReg if that is not negative, else from the object expression, else from the current SELF.
void Gen::memberCall(const Symbol* m, const Node* object, std::int32_t objectReg, const std::vector<MethodArg>& args,
                     std::uint16_t dst, bool wantResult) {
  const std::size_t n = m->params.size();
  std::vector<const MethodArg*> actual(n, nullptr);
  std::size_t pos = 0;
  // Arguments are sorted into parameter order first: named ones by name, the others by a running
  // position. A slot left null takes the parameter's default later.
  for (const MethodArg& a : args) {
    if (a.node && a.node->kind == NodeKind::NamedArg) {
      for (std::size_t i = 0; i < n; ++i) {
        if (m->params[i].name == a.node->text) actual[i] = &a;
      }
    } else if (pos < n) {
      actual[pos++] = &a;
    }
  }
  const std::uint16_t mark = next_;
  const std::uint16_t base = next_;
  for (std::size_t i = 0; i <= n + 1; ++i) reg();
  // SELF: the object called on, never NULL.
  if (objectReg >= 0) {
    emit(Opc::Move, base, static_cast<std::uint32_t>(objectReg));
  } else if (object) {
    expr(object, base);
  } else if (!selfs_.empty() && selfs_.back()) {
    load(selfs_.back(), base);
  } else {
    fail(nullptr, "member method " + std::string(m->name) + " called without an object");
    return;
  }
  emit(Opc::ObjCheck, base);
  const Node* heading = m->decl;
  for (std::size_t i = 0; i < n; ++i) {
    const auto r = static_cast<std::uint16_t>(base + 1 + i);
    const ParamInfo& p = m->params[i];
    // An OUT parameter starts blank, and the actual's old value is not evaluated. The actual is
    // only written after the call.
    if (p.mode == ParamMode::Out) {
      blank(p.type, r);
      continue;
    }
    if (actual[i]) {
      // A value already in a register is passed as it is, without conversion; objectCompare uses
      // this for the second object.
      if (actual[i]->reg >= 0) {
        emit(Opc::Move, r, static_cast<std::uint32_t>(actual[i]->reg));
        continue;
      }
      const Node* x = actual[i]->node->kind == NodeKind::NamedArg ? actual[i]->node->child(0) : actual[i]->node;
      expr(x, r);
      if (needsCoerce(p.type, u_->typeOf(x))) emit(Opc::Coerce, r, typeIndex(p.type));
      continue;
    }
    defaultArg(m, heading, i, r);
  }
  Callee c;
  c.symbol = m;
  c.unitName = m->unit ? m->unit->name : std::string();
  p_->callees.push_back(std::move(c));
  emit(Opc::Call, base, static_cast<std::uint32_t>(p_->callees.size() - 1));
  // OUT and IN OUT values go back to their actuals after the call. Arguments given as registers
  // have no node to assign to and are skipped.
  for (std::size_t i = 0; i < n; ++i) {
    if (m->params[i].mode != ParamMode::In && actual[i] && actual[i]->node) {
      const Node* x = actual[i]->node->kind == NodeKind::NamedArg ? actual[i]->node->child(0) : actual[i]->node;
      assign(x, static_cast<std::uint16_t>(base + 1 + i), true);
    }
  }
  // A member procedure may have changed SELF: back into the object.
  if (m->kind == SymbolKind::Procedure && objectReg < 0) {
    if (!object && !selfs_.empty() && selfs_.back()) {
      store(selfs_.back(), base);
    } else if (object && lvalue(object)) {
      assign(object, base, true);
    }
  }
  // The result is copied out before its register is released by resetting next_.
  if (wantResult && m->kind == SymbolKind::Function) emit(Opc::Move, dst, static_cast<std::uint16_t>(base + 1 + n));
  next_ = mark;
}

// A name path that can be assigned: a variable, a field or attribute of
// one, an element of one.
bool Gen::lvalue(const Node* n) const {
  switch (n->kind) {
    case NodeKind::Ident:
    case NodeKind::Dot: {
      // A field is assignable exactly when its prefix is, so a.b.c is decided by a. A package
      // member is a variable itself and is looked up as a whole.
      if (n->kind == NodeKind::Dot && !packageMember(n)) return lvalue(n->first);
      const Symbol* s = symbolOf(n);
      if (!s) return false;
      if (s->kind == SymbolKind::Parameter) return s->params.empty() || s->params[0].mode != ParamMode::In;
      return s->kind == SymbolKind::Variable || s->kind == SymbolKind::LoopRecord;
    }
    case NodeKind::Call: {
      // Subscripts and function calls share one node kind; only a prefix of collection type makes
      // this an element.
      const Type* t = typeOfNode(n->first);
      return t && t->isCollection() && lvalue(n->first);
    }
    default:
      return false;
  }
}

// Writes through a path of fields, attributes and elements: the container
// is read, changed and written back, level by level.
bool Gen::pathStore(const Node* target, std::uint16_t src) {
  // The recursion ends here, at a whole variable. For a.b(3).c := v, when no step can be done in
  // place, a.b(3) is read and its c set, then that element is stored into a.b, and then a.b into
  // a.
  if (target->kind == NodeKind::Ident || (target->kind == NodeKind::Dot && packageMember(target))) {
    assign(target, src, false);
    return error_.empty();
  }
  // The last step onto a variable: in place (see compositeStore).
  if (compositeStore(target, src)) return error_.empty();
  const Node* base = target->first;
  const Type* bt = typeOfNode(base);
  if (!bt || !lvalue(base)) return false;
  const std::uint16_t mark = next_;
  // A local variable of this body is changed in its own register (no copy
  // of the container); anything else is read, changed and written back.
  bool direct = false;
  std::uint16_t t = 0;
  // An attribute named on its own lives inside SELF and has no register, so it is left to the read
  // and write back route.
  if (const Symbol* bs = base->kind == NodeKind::Ident ? symbolOf(base) : nullptr; bs && !bs->has(kSymAttribute)) {
    auto loc = locals_.find(bs);
    if (loc != locals_.end() && loc->second.owner == p_) {
      t = loc->second.reg;
      direct = true;
    }
  }
  if (!direct) {
    t = reg();
    const Type* ct = base->kind == NodeKind::Call ? typeOfNode(base->first) : nullptr;
    if (ct && ct->kind == TypeKind::IndexBy && target->kind == NodeKind::Dot && base->first->next &&
        !base->first->next->next) {
      // t(k).f := v makes element k when the index-by table lacks it.
      const std::uint16_t inner = next_;
      const std::uint16_t c = operand(base->first);
      const std::uint16_t k = reg();
      const std::uint16_t e = reg();
      expr(base->first->next, k);
      emit(Opc::Coerce, k, typeIndex(ct->key ? ct->key : baseType(TypeKind::Integer)));
      // TabMethod takes the key in e and leaves its answer there, so the key is copied first; k is
      // still needed by GetElem.
      emit(Opc::Move, e, k);
      emit(Opc::TabMethod, e, c, static_cast<std::uint32_t>(TableMethod::Exists));
      const std::uint32_t fresh = emit(Opc::JmpIfNot, e);
      emit(Opc::GetElem, t, c, k);
      const std::uint32_t done = emit(Opc::Jmp);
      patch(fresh, here());
      // The new element exists only in t at this point. It enters the table when the recursive
      // call below writes t back.
      if (!initial(bt, target, t)) return false;
      patch(done, here());
      release(c, inner, base->first);
      // Frees the container, key and test registers but keeps t, which was reserved before them.
      next_ = inner;
    } else {
      expr(base, t);
    }
  }
  if (target->kind == NodeKind::Dot && (bt->kind == TypeKind::Record || bt->kind == TypeKind::Object)) {
    std::uint16_t v = 0;
    const int fi = fieldValue(bt, target->text, src, v);
    if (fi < 0) {
      next_ = mark;
      return false;
    }
    emit(Opc::SetField, t, static_cast<std::uint32_t>(fi), v);
  } else if (target->kind == NodeKind::Call && bt->isCollection() && target->first->next &&
             !target->first->next->next) {
    const std::uint16_t k = reg();
    expr(target->first->next, k);
    emit(Opc::Coerce, k, typeIndex(bt->key ? bt->key : baseType(TypeKind::Integer)));
    // The conversion works on a copy, so the caller's src register keeps its value.
    const std::uint16_t v = reg();
    emit(Opc::Move, v, src);
    if (needsCoerce(bt->element, nullptr)) emit(Opc::Coerce, v, typeIndex(bt->element));
    emit(Opc::SetElem, t, k, v);
  } else {
    next_ = mark;
    return false;
  }
  // A container changed in its own register is finished; any other must still be stored into its
  // own container.
  const bool ok = direct || pathStore(base, t);
  next_ = mark;
  return ok;
}

// Comparison of objects: through the MAP method (both values mapped), the
// ORDER method (a.order(b) against 0), else attribute by attribute (= and
// <> only). A NULL object makes the comparison NULL.
bool Gen::objectCompare(Op op, const Node* l, const Node* r, std::uint16_t dst) {
  // Either side may supply the type, so a comparison still counts as one of objects when only the
  // right operand has an object type. The answer true means the comparison was dealt with here,
  // even if only by reporting an error.
  const Type* t = typeOfNode(l);
  if (!isObject(t)) t = typeOfNode(r);
  if (!isObject(t)) return false;
  const Symbol* mapM = nullptr;
  const Symbol* orderM = nullptr;
  if (t->decl && t->decl->members) {
    for (const Symbol* m : t->decl->members->symbols()) {
      if (!m->isSubprogram() || !m->decl) continue;
      if (m->decl->has(kFlagMap)) mapM = m;
      if (m->decl->has(kFlagOrder)) orderM = m;
    }
  }
  const std::uint16_t mark = next_;
  const std::uint16_t a = reg();
  const std::uint16_t b = reg();
  expr(l, a);
  expr(r, b);
  if (!mapM && !orderM) {
    if (op != Op::Eq && op != Op::Ne) {
      fail(l, "objects without MAP or ORDER method have no order");
      next_ = mark;
      return true;
    }
    emit(Opc::ObjEq, dst, a, b);
    if (op == Op::Ne) emit(Opc::Not, dst, dst);
    next_ = mark;
    return true;
  }
  const std::uint16_t x = reg();
  const std::uint16_t y = reg();
  // The NULL test must come before the method calls, because memberCall checks its object and a
  // NULL one would not pass. If either side is NULL, dst is set to NULL and the calls are jumped
  // over.
  emit(Opc::IsNull, x, a);
  emit(Opc::IsNull, y, b);
  emit(Opc::Or, x, x, y);
  const std::uint32_t toCompare = emit(Opc::JmpIfNot, x);
  emit(Opc::LoadNull, dst);
  const std::uint32_t done = emit(Opc::Jmp);
  patch(toCompare, here());
  if (mapM) {
    // Passing the objects as registers means the operands are evaluated once and nothing is
    // written back to them. MAP is preferred when a type has both methods.
    memberCall(mapM, nullptr, a, {}, x, true);
    memberCall(mapM, nullptr, b, {}, y, true);
  } else {
    memberCall(orderM, nullptr, a, {MethodArg{nullptr, b}}, x, true);
    emit(Opc::LoadK, y, constant(Value::integer(0)));
  }
  // The operator is applied to the two mapped values, or to the ORDER result and 0. If a.order(b)
  // gives -1, then a < b becomes -1 < 0, which is true, and a >= b is false.
  Opc o = Opc::Eq;
  switch (op) {
    case Op::Eq: o = Opc::Eq; break;
    case Op::Ne: o = Opc::Ne; break;
    case Op::Lt: o = Opc::Lt; break;
    case Op::Le: o = Opc::Le; break;
    case Op::Gt: o = Opc::Gt; break;
    default: o = Opc::Ge; break;
  }
  emit(o, dst, x, y);
  patch(done, here());
  next_ = mark;
  return true;
}

}  // namespace engine::vm::codegen
