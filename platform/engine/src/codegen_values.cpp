// Code generation of records and collections: reads of fields, elements
// and table methods, and stores into variables, fields and elements.
#include "codegen_impl.h"

namespace engine::vm::codegen {

namespace {

bool methodOf(std::string_view name, std::size_t nargs, TableMethod& m) {
  if (nargs == 0) {
    if (name == "COUNT") m = TableMethod::Count;
    else if (name == "FIRST") m = TableMethod::First;
    else if (name == "LAST") m = TableMethod::Last;
    else if (name == "DELETE") m = TableMethod::Delete;
    else if (name == "EXTEND") m = TableMethod::Extend;
    else if (name == "TRIM") m = TableMethod::Trim;
    else if (name == "LIMIT") m = TableMethod::Limit;
    else return false;
    return true;
  }
  if (nargs == 2) {
    if (name == "DELETE") m = TableMethod::DeleteRange;
    else if (name == "EXTEND") m = TableMethod::ExtendCopy;
    else return false;
    return true;
  }
  if (nargs != 1) return false;
  if (name == "NEXT") m = TableMethod::Next;
  else if (name == "PRIOR") m = TableMethod::Prior;
  else if (name == "EXISTS") m = TableMethod::Exists;
  else if (name == "DELETE") m = TableMethod::DeleteOne;
  else if (name == "EXTEND") m = TableMethod::ExtendN;
  else if (name == "TRIM") m = TableMethod::TrimN;
  else return false;
  return true;
}

bool changesTable(TableMethod m) {
  return m == TableMethod::Delete || m == TableMethod::DeleteOne || m == TableMethod::DeleteRange ||
         m == TableMethod::Extend || m == TableMethod::ExtendN || m == TableMethod::ExtendCopy ||
         m == TableMethod::Trim || m == TableMethod::TrimN;
}

// The argument is a key of the table (else a count or an index).
bool takesKey(TableMethod m) {
  return m == TableMethod::Next || m == TableMethod::Prior || m == TableMethod::Exists ||
         m == TableMethod::DeleteOne || m == TableMethod::DeleteRange;
}

}  // namespace

// Reads of record fields, index-by elements and table methods; false when
// e is none of them.
bool Gen::composite(const Node* e, std::uint16_t dst) {
  const std::uint16_t mark = next_;
  if (e->kind == NodeKind::Dot) {
    const Type* pt = typeOfNode(e->first);
    if (!pt) return false;
    if (pt->kind == TypeKind::Object) {
      const int fi = fieldIndex(pt, e->text);
      if (fi < 0) {
        const Symbol* m = symbolOf(e);
        if (!m || !m->isSubprogram()) return false;
        call(m, e, {}, dst, true);  // a method without arguments
        return true;
      }
      const std::uint16_t r = operand(e->first);
      emit(Opc::GetAttr, dst, r, static_cast<std::uint32_t>(fi));
      release(r, mark, e->first);
      next_ = mark;
      return true;
    }
    if (pt->kind == TypeKind::Record) {
      const int fi = fieldIndex(pt, e->text);
      if (fi < 0) return false;
      const std::uint16_t r = operand(e->first);
      emit(Opc::GetField, dst, r, static_cast<std::uint32_t>(fi));
      release(r, mark, e->first);
      next_ = mark;
      return true;
    }
    TableMethod m;
    if (pt->isCollection() && methodOf(e->text, 0, m)) {
      const std::uint16_t r = changesTable(m) ? changedTable(e->first) : operand(e->first);
      emit(Opc::TabMethod, dst, r, static_cast<std::uint32_t>(m));
      if (changesTable(m)) {
        storeBack(e->first, r);
      } else {
        release(r, mark, e->first);
      }
      next_ = mark;
      return true;
    }
    return false;
  }
  if (e->kind != NodeKind::Call) return false;
  const Node* callee = e->first;
  if (construct(e, dst)) return true;
  // Constructors of nested tables and VARRAYs.
  if (const Symbol* ts = symbolOf(callee);
      ts && ts->kind == SymbolKind::Type && ts->type &&
      (ts->type->kind == TypeKind::Nested || ts->type->kind == TypeKind::Varray)) {
    const Type* tt = ts->type;
    const bool varray = tt->kind == TypeKind::Varray;
    if (varray && (tt->limit < 0 || tt->limit > 0xffff)) {
      fail(e, "VARRAY limit too large");
      return true;
    }
    const std::uint16_t t = reg();
    const std::uint16_t k = reg();
    const std::uint16_t v = reg();
    // Records and index-by tables appended by EXTEND start empty, not NULL.
    const bool filled = hasBlank(tt->element);
    if (filled) blank(tt->element, k);
    emit(Opc::NewTable, t, (varray ? 3 : 2) + (filled ? 2 : 0), varray ? static_cast<std::uint32_t>(tt->limit) : 0);
    std::int64_t n = 0;
    for (const Node* a = callee->next; a; a = a->next) ++n;
    emit(Opc::LoadK, k, constant(Value::integer(n)));
    emit(Opc::TabMethod, k, t, static_cast<std::uint32_t>(TableMethod::ExtendN));
    std::int64_t i = 0;
    for (const Node* a = callee->next; a; a = a->next) {
      expr(a, v);
      if (needsCoerce(tt->element, u_->typeOf(a))) emit(Opc::Coerce, v, typeIndex(tt->element));
      emit(Opc::LoadK, k, constant(Value::integer(++i)));
      emit(Opc::SetElem, t, k, v);
    }
    emit(Opc::Move, dst, t);
    next_ = mark;
    return true;
  }
  const Node* arg = callee->next;
  if (!arg) return false;
  TableMethod m;
  if (callee->kind == NodeKind::Dot && typeOfNode(callee->first) && typeOfNode(callee->first)->isCollection() &&
      methodOf(callee->text, arg->next ? (arg->next->next ? 3 : 2) : 1, m)) {
    // The arguments go first, in consecutive registers.
    const Type* tt = typeOfNode(callee->first);
    const Type* kt = tt->key ? tt->key : baseType(TypeKind::Integer);
    const std::uint16_t k = reg();
    if (arg->next) reg();
    std::uint16_t at = k;
    for (const Node* a = arg; a; a = a->next, ++at) {
      expr(a, at);
      emit(Opc::Coerce, at, typeIndex(takesKey(m) ? kt : baseType(TypeKind::Integer)));
    }
    const std::uint16_t t = changesTable(m) ? changedTable(callee->first) : operand(callee->first);
    emit(Opc::TabMethod, k, t, static_cast<std::uint32_t>(m));
    if (changesTable(m)) {
      storeBack(callee->first, t);
    } else {
      release(t, mark, callee->first);
    }
    emit(Opc::Move, dst, k);
    next_ = mark;
    return true;
  }
  if (arg->next) return false;
  // An element of a collection variable, field or attribute (t(i), r.f(i)),
  // not a method of one (t.EXISTS(i)). A function given its one argument is
  // a call, not a subscript of its result.
  const bool methodDot = callee->kind == NodeKind::Dot && typeOfNode(callee->first) &&
                         typeOfNode(callee->first)->isCollection();
  const Symbol* called = symbolOf(e);
  if (kindOf(callee) != TypeKind::Any && typeOfNode(callee)->isCollection() && !methodDot &&
      !(called && called->isSubprogram())) {
    const Type* tt = typeOfNode(callee);
    const std::uint16_t t = operand(callee);
    const Type* kt = tt->key ? tt->key : baseType(TypeKind::Integer);
    std::uint16_t k = 0;
    if (alreadyFits(kt, arg)) {
      k = operand(arg);
    } else {
      k = reg();
      expr(arg, k);
      emit(Opc::Coerce, k, typeIndex(kt));
    }
    emit(Opc::GetElem, dst, t, k);
    release(t, mark, callee);
    next_ = mark;
    return true;
  }
  return false;
}

// Writes of record fields and index-by elements of variables: in place in
// a local's register; a variable of an enclosing body or a package is moved
// out once its key and value are ready, changed and put back (no copy).
bool Gen::compositeStore(const Node* target, std::uint16_t src, const Type* srcType, const Node* srcNode) {
  const Node* base = target->first;
  const Type* bt = typeOfNode(base);
  const Symbol* sym = symbolOf(base);
  if (!bt || !sym || !(base->kind == NodeKind::Ident || (base->kind == NodeKind::Dot && packageMember(base)))) {
    return false;
  }
  auto loc = locals_.find(sym);
  const bool local = loc != locals_.end() && loc->second.owner == p_;
  const std::uint16_t mark = next_;
  const std::uint16_t r = local ? loc->second.reg : reg();
  auto fetch = [&] {
    if (!local && !take(sym, r)) expr(base, r);
  };
  if (target->kind == NodeKind::Dot && (bt->kind == TypeKind::Record || bt->kind == TypeKind::Object)) {
    std::uint16_t v = 0;
    const int fi = fieldValue(bt, target->text, src, v);
    if (fi < 0) {
      next_ = mark;
      return false;
    }
    fetch();
    emit(Opc::SetField, r, static_cast<std::uint32_t>(fi), v);
  } else if (target->kind == NodeKind::Call && bt->isCollection() && target->first->next &&
             !target->first->next->next) {
    const Node* key = target->first->next;
    const Type* kt = bt->key ? bt->key : baseType(TypeKind::Integer);
    std::uint16_t k = 0;
    if (alreadyFits(kt, key)) {
      k = operand(key);
    } else {
      k = reg();
      expr(key, k);
      emit(Opc::Coerce, k, typeIndex(kt));
    }
    std::uint16_t v = src;
    if (!checked(bt->element, srcType, srcNode)) {
      v = reg();
      emit(Opc::Move, v, src);
      emit(Opc::Coerce, v, typeIndex(bt->element));
    }
    fetch();
    emit(Opc::SetElem, r, k, v);
  } else {
    next_ = mark;
    return false;
  }
  if (!local) {
    store(sym, r);
    emit(Opc::LoadNull, r);  // a copy left in the frame would keep the old table alive
  }
  next_ = mark;
  return true;
}

// Moves a variable of an enclosing body or of a package into r to be
// changed in place (store() puts it back); false for anything else.
bool Gen::take(const Symbol* sym, std::uint16_t r) {
  if (sym->has(kSymAttribute)) return false;
  auto it = locals_.find(sym);
  if (it != locals_.end()) {
    if (it->second.owner == p_) return false;
    std::uint32_t hops = 0;
    for (const Proto* q = p_; q && q != it->second.owner; q = q->parent) ++hops;
    emit(Opc::TakeUp, r, hops, it->second.reg);
    return true;
  }
  if (!sym->has(kSymPackageLevel) || !s_.hasGlobal(sym)) return false;
  const std::uint32_t pkg = s_.packageId(sym->unit ? sym->unit->name : std::string());
  if (static_cast<std::int32_t>(pkg) != pkg_) {
    p_->packages.push_back(pkg);
    emit(Opc::EnsurePkg, 0, static_cast<std::uint32_t>(p_->packages.size() - 1));
  }
  p_->globals.push_back(s_.globalSlot(sym, pkg));
  emit(Opc::TakeG, r, static_cast<std::uint32_t>(p_->globals.size() - 1));
  return true;
}

// A temporary copy of a variable of an enclosing body or a package, read for
// one element, field or method, is dropped at once: left in the frame it
// would make the next change of that variable copy all of it.
void Gen::release(std::uint16_t r, std::uint16_t mark, const Node* base) {
  if (r < mark) return;
  const Node* root = base;
  while (root->kind == NodeKind::Call || (root->kind == NodeKind::Dot && !packageMember(root))) root = root->first;
  const Symbol* sym = symbolOf(root);
  if (!sym || (sym->kind != SymbolKind::Variable && sym->kind != SymbolKind::Parameter)) return;
  auto loc = locals_.find(sym);
  if (loc != locals_.end() && loc->second.owner == p_) return;
  emit(Opc::LoadNull, r);
}

// The register of a table a method changes: a local's own, else the
// variable moved out (storeBack puts it back), else a copy.
std::uint16_t Gen::changedTable(const Node* var) {
  if (var->kind == NodeKind::Ident || (var->kind == NodeKind::Dot && packageMember(var))) {
    const Symbol* sym = symbolOf(var);
    auto loc = sym ? locals_.find(sym) : locals_.end();
    if (sym && !(loc != locals_.end() && loc->second.owner == p_) && sym->type && sym->type->isCollection()) {
      const std::uint16_t r = reg();
      if (take(sym, r)) return r;
      expr(var, r);
      return r;
    }
  }
  return operand(var);
}

// After a method changed a table read into r, writes it back to its variable
// unless r is the variable's own register.
void Gen::storeBack(const Node* var, std::uint16_t r) {
  if (var->kind != NodeKind::Ident && !(var->kind == NodeKind::Dot && packageMember(var))) {
    if (lvalue(var) && !pathStore(var, r)) fail(var, "this collection cannot be changed in place");
    return;  // a field, attribute or element: written back along its path
  }
  const Symbol* sym = symbolOf(var);
  if (!sym) return;
  auto loc = locals_.find(sym);
  if (loc != locals_.end() && loc->second.owner == p_ && loc->second.reg == r) return;
  store(sym, r);
  // A table copy left in the frame would keep the old table alive; a cursor
  // handle stays in use (a cursor loop goes on fetching through it).
  if (sym->type && sym->type->isCollection()) emit(Opc::LoadNull, r);
}

// Parameter i of subprogram `sym` left out of a call: its default
// expression (checked in the unit that declares it) into r, else NULL.
void Gen::defaultArg(const Symbol* sym, const Node* heading, std::size_t i, std::uint16_t r) {
  const ParamInfo& p = sym->params[i];
  const Node* prm = heading && heading->child(0) ? heading->child(0)->child(i) : nullptr;
  const Node* def = prm ? prm->child(1) : nullptr;
  if (!def || def->isEmpty()) {
    emit(Opc::LoadNull, r);
    return;
  }
  const CheckedUnit* saved = u_;
  if (sym->unit) u_ = sym->unit;
  expr(def, r);
  u_ = saved;
  if (needsCoerce(p.type, nullptr)) emit(Opc::Coerce, r, typeIndex(p.type));
}

void Gen::store(const Symbol* sym, std::uint16_t src) {
  if (sym->has(kSymAttribute) && !selfs_.empty() && selfs_.back()) {
    attrStore(sym, src);
    return;
  }
  auto it = locals_.find(sym);
  if (it != locals_.end()) {
    if (it->second.owner == p_) {
      emit(Opc::Move, it->second.reg, src);
      return;
    }
    std::uint32_t hops = 0;
    for (const Proto* q = p_; q && q != it->second.owner; q = q->parent) ++hops;
    emit(Opc::SetUp, src, hops, it->second.reg);
    return;
  }
  if (sym->has(kSymPackageLevel) && s_.hasGlobal(sym)) {
    const std::uint32_t pkg = s_.packageId(sym->unit ? sym->unit->name : std::string());
    if (static_cast<std::int32_t>(pkg) != pkg_) {
      p_->packages.push_back(pkg);
      emit(Opc::EnsurePkg, 0, static_cast<std::uint32_t>(p_->packages.size() - 1));
    }
    p_->globals.push_back(s_.globalSlot(sym, pkg));
    emit(Opc::SetG, src, static_cast<std::uint32_t>(p_->globals.size() - 1));
    return;
  }
  fail(sym->decl, "assignment to " + std::string(sym->name) + " does not run yet");
}

// A value of srcType (from srcNode) meets the target type's constraints
// without a check at run time.
bool Gen::checked(const Type* target, const Type* srcType, const Node* srcNode) const {
  if (!needsCoerce(target, srcType)) return true;
  if (srcNode && alreadyFits(target, srcNode)) return true;
  // A parameter copied back into an argument of the very same type passed
  // its checks inside the callee (OUT parameters start NULL: not for NOT NULL).
  return srcType && srcType == target && !target->notNull && !srcNode;
}

void Gen::assign(const Node* target, std::uint16_t src, bool srcIsTemp, const Type* srcType,
                 const Node* srcNode) {
  if (target->kind == NodeKind::Host) {
    hostWrite(target, src);
    return;
  }
  if ((target->kind == NodeKind::Dot && !packageMember(target)) || target->kind == NodeKind::Call) {
    if (!compositeStore(target, src, srcType, srcNode) && !pathStore(target, src)) {
      fail(target, "this assignment target does not run yet");
    }
    return;
  }
  const Symbol* sym = symbolOf(target);
  if (!sym || (target->kind != NodeKind::Ident && target->kind != NodeKind::Dot)) {
    fail(target, "this assignment target does not run yet");
    return;
  }
  std::uint16_t r = src;
  if (sym->type && !checked(sym->type, srcType, srcNode)) {
    if (!srcIsTemp) {
      r = reg();
      emit(Opc::Move, r, src);
    }
    emit(Opc::Coerce, r, typeIndex(sym->type));
  }
  store(sym, r);
}

}  // namespace engine::vm::codegen
