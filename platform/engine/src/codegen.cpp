// Code generation: walks a checked unit's tree and emits register bytecode
// into the session, one Proto per anonymous block, subprogram body and
// package initialisation. Locals live in registers of their body's frame;
// variables of enclosing bodies are reached through the static link and
// package variables through session-wide global slots.
// This file: units, bodies, handlers, declarations and their initial
// values, and the entry; the other concerns in codegen_*.cpp.
#include "codegen_impl.h"
#include "run_forms.h"

namespace engine::vm {

namespace codegen {

// Adds a new entry at each call, even for a type already listed. The index holds only within the
// current Proto.
std::uint32_t Gen::typeIndex(const Type* t) {
  p_->types.push_back(specOf(t));
  return static_cast<std::uint32_t>(p_->types.size() - 1);
}

// HVS_INTEGER arithmetic is checked at each operation: + - * and unary -
// of HVS_INTEGER operands give an HVS_INTEGER, and / of two of them must
// stay in its range too (only -2147483648 / -1 leaves it).
bool Gen::integerArithmetic(const Node* e) const {
  if (e->kind != NodeKind::Binary && e->kind != NodeKind::Unary) return false;
  const Op op = static_cast<Op>(e->op);
  if (op == Op::Add || op == Op::Sub || op == Op::Mul || op == Op::Neg) return kindOf(e) == TypeKind::Integer;
  // A quotient is not itself typed HVS_INTEGER, so for division the operands decide and not the
  // result.
  return op == Op::Div && kindOf(e->child(0)) == TypeKind::Integer && kindOf(e->child(1)) == TypeKind::Integer;
}

// Emits the range check for the result of e, already computed in r. For 2147483647 + 1 the Coerce
// works on r itself. For 7 / 2 it works on a copy, so r keeps 3.5. Nodes that are no integer
// arithmetic emit nothing.
void Gen::checkInteger(const Node* e, std::uint16_t r) {
  if (!integerArithmetic(e)) return;
  const Type* intType = baseType(TypeKind::Integer);
  if (static_cast<Op>(e->op) != Op::Div) {
    emit(Opc::Coerce, r, typeIndex(intType));
  } else {
    // The quotient stays a NUMBER: a copy is checked, the result is not rounded.
    const std::uint16_t t = reg();
    emit(Opc::Move, t, r);
    emit(Opc::Coerce, t, typeIndex(intType));
  }
}

// Puts a copy of src, fitted to the named field's type, into a new register v and returns the
// field's index. The copy matters because Coerce changes its register in place, and src must keep
// its value. When there is no such field it returns -1, emits nothing and leaves v unset.
int Gen::fieldValue(const Type* bt, std::string_view name, std::uint16_t src, std::uint16_t& v) {
  const int fi = fieldIndex(bt, name);
  if (fi < 0) return -1;
  const Type* ft = bt->fields[static_cast<std::size_t>(fi)].type;
  v = reg();
  emit(Opc::Move, v, src);
  if (needsCoerce(ft, nullptr)) emit(Opc::Coerce, v, typeIndex(ft));
  return fi;
}

// Tells whether storing a value of type source into target needs a Coerce. A null source means the
// type is unknown and counts as family Any. A plain NUMBER takes a numeric value unchecked but
// needs the Coerce for a character one; NUMBER(5,2) needs it even from a NUMBER. Targets that are
// not scalar get none.
bool Gen::needsCoerce(const Type* target, const Type* source) const {
  if (!target || !target->isScalar()) return false;
  // Stands before the switch because even a BOOLEAN, otherwise never coerced, must be checked for
  // NULL.
  if (target->notNull) return true;
  const Family sf = source ? family(source) : Family::Any;
  switch (target->kind) {
    case TypeKind::Number:
      if (target->precision > 0 || target->scale != kNoScale) return true;
      return sf != Family::Numeric && sf != Family::Null;
    case TypeKind::Boolean:
      return false;
    default:
      return true;
  }
}

// A variable, constant, parameter or loop index of an HVS_INTEGER type read
// as it is, or integer arithmetic over them: every store into it was checked
// already, so an unranged HVS_INTEGER target needs no second check.
bool Gen::alreadyFits(const Type* target, const Node* src) const {
  // A range or NOT NULL on the target is a constraint the source's own checks did not cover, so
  // such targets keep their check.
  if (!target || target->kind != TypeKind::Integer || target->hasRange || target->notNull) return false;
  // +, -, * and unary - of HVS_INTEGERs were checked as they were computed.
  if (src && integerArithmetic(src) && static_cast<Op>(src->op) != Op::Div) return true;
  if (!src || src->kind != NodeKind::Ident) return false;
  const Symbol* s = symbolOf(src);
  if (!s || !s->type || s->type->kind != TypeKind::Integer) return false;
  return s->kind == SymbolKind::Variable || s->kind == SymbolKind::Constant || s->kind == SymbolKind::Parameter ||
         s->kind == SymbolKind::LoopIndex;
}

// Each exception has one entry per Proto, however many handlers name it. A null symbol gets an
// entry too, with number 0 and an empty name.
std::uint32_t Gen::exceptionIndex(const Symbol* e) {
  for (std::size_t i = 0; i < p_->exceptions.size(); ++i) {
    if (p_->exceptions[i].symbol == e) return static_cast<std::uint32_t>(i);
  }
  ExceptionRef r;
  r.symbol = e;
  r.number = e ? e->exceptionNumber : 0;
  r.name = e ? std::string(e->name) : std::string();
  p_->exceptions.push_back(std::move(r));
  return static_cast<std::uint32_t>(p_->exceptions.size() - 1);
}

// Only an anonymous block yields a Proto to return. Packages, subprograms and types are registered
// in the session and give null even on success, so callers must judge by error and not by the
// result.
const Proto* Gen::unit(std::string& error) {
  const Node* root = u_->tree->root;
  const Node* n = root->child(1);
  const Proto* main = nullptr;
  if (!n) {
    error = "empty unit";
    return nullptr;
  }
  switch (n->kind) {
    case NodeKind::Block: {
      Proto* p = begin("", nullptr);
      line_ = n->pos.line;
      body(n->child(0), n->child(1), n->child(2));
      atClosingEnd(n);
      emit(Opc::Return);
      main = p;
      break;
    }
    case NodeKind::Subprogram:
      if (!n->has(kFlagSpec)) subprogram(n);
      break;
    case NodeKind::Package: {
      // Set before anything is generated: subprogram names get their package prefix and package
      // variables their global slots through pkg_.
      pkg_ = static_cast<std::int32_t>(s_.packageId(u_->name));
      Proto* p = begin(u_->name, nullptr);
      p->initOf = pkg_;
      line_ = n->pos.line;
      PackageState& st = s_.package(static_cast<std::uint32_t>(pkg_));
      if (n->has(kFlagBody)) {
        body(n->child(0), n->child(1), n->child(2));
        st.bodyInit = p;
      } else {
        decls(n->child(0));
        st.specInit = p;
        // A specification generated anew drops the old body's initialisation; the body sets it
        // again when it is generated.
        st.bodyInit = nullptr;
      }
      emit(Opc::Return);
      st.state = PackageState::State::Fresh;
      break;
    }
    case NodeKind::ObjectType:
      break;  // attributes and method headings: nothing runs
    case NodeKind::TypeBody:
      typeBody(n);
      break;
    default:
      error = "units of this kind do not run yet";
      return nullptr;
  }
  if (!error_.empty()) {
    error = error_;
    return nullptr;
  }
  // Reached only when no part of the unit failed, so a unit with errors never gets its run forms.
  for (Proto* q : made_) setRunForms(*q);
  return main;
}

// Generates one body into a Proto of its own. Gen has a single current Proto, register counter,
// loop list, depth and label list, so those of the enclosing body are put aside first and restored
// at the end. A new piece of per-body state has to join both steps.
void Gen::subprogram(const Node* sp) {
  const Symbol* sym = declared(sp);
  // The subprogram that is the unit itself has no declared symbol and takes the unit's.
  if (!sym) sym = u_->unitSymbol;
  if (sp->has(kFlagLanguage)) {
    fail(sp, "LANGUAGE bodies do not run yet");
    return;
  }
  Saved saved{p_, next_, loops_, depth_};
  std::vector<LabelCtx> savedLabels = std::move(labelCtx_);
  // A moved-from vector has no guaranteed content, so it is cleared explicitly. The new body
  // starts without the enclosing body's labels, as jumps are places within one Proto's code.
  labelCtx_.clear();
  std::string name(sp->text);
  if (pkg_ >= 0) name = u_->name + "." + name;
  // Only a real enclosing body becomes the parent for the static link. A package initialisation,
  // whose initOf is 0 or more, does not: its variables are reached through global slots.
  Proto* p = begin(name, saved.p && saved.p->initOf < 0 ? saved.p : nullptr);
  s_.bindBody(sp, p);
  line_ = sp->pos.line;
  p->function = sp->op == static_cast<std::uint16_t>(SubprogramKind::Function);
  std::uint16_t i = 0;
  // Parameters take their registers before any local, in heading order. One without a symbol still
  // uses up its register and mode, so that positions keep matching the arguments.
  for (const Node* prm = sp->child(0)->first; prm; prm = prm->next, ++i) {
    const Symbol* ps = declared(prm);
    const std::uint16_t r = reg();
    if (ps) {
      locals_[ps] = {p, r};
      varFrom(ps, r);
    }
    p->modes.push_back(static_cast<std::uint8_t>(prm->op));
  }
  p->nparams = i;
  const Type* ret = sym ? sym->type : nullptr;
  retType_.push_back(p->function ? ret : nullptr);
  // The locals stay in view through the stop at the closing END.
  body(sp->child(2), sp->child(3), sp->child(4), false);
  retType_.pop_back();
  atClosingEnd(sp);
  // Control gets here only when the statements run out without a RETURN: the normal end of a
  // procedure, but an error in a function.
  emit(p->function ? Opc::NoReturn : Opc::Return);
  closeVars(0);
  p_ = saved.p;
  next_ = saved.next;
  loops_ = std::move(saved.loops);
  depth_ = saved.depth;
  labelCtx_ = std::move(savedLabels);
}

// Emits declarations, statements and then the handlers. The normal path jumps over the handlers,
// while an exception enters them through the table entry that handlers() adds.
void Gen::body(const Node* d, const Node* st, const Node* hl, bool closeLocals) {
  const std::size_t firstVar = p_->vars.size();
  decls(d);
  const std::uint32_t depth = depth_;
  // Taken after the declarations, so an exception raised while initialising a local is not caught
  // by this body's own handlers but goes outwards. The end is taken before the handlers, which
  // keeps their own exceptions out of the region as well.
  const std::uint32_t start = here();
  stmts(st);
  const std::uint32_t end = here();
  if (hl && hl->first) {
    const std::uint32_t skip = emit(Opc::Jmp);
    handlers(hl, start, end, depth);
    patch(skip, here());
  }
  if (closeLocals) closeVars(firstVar);
}

// Lays out each handler as its Match tests, a jump to the next handler, the statements, EndHandler
// and a jump past the whole list. WHEN A OR B gives two Match instructions, both later pointed at
// the same statements.
void Gen::handlers(const Node* hl, std::uint32_t start, std::uint32_t end, std::uint32_t depth) {
  HandlerEntry entry{start, end, here(), depth};
  std::vector<std::uint32_t> done;
  for (const Node* h = hl->first; h; h = h->next) {
    if (h->kind != NodeKind::Handler) continue;
    line_ = h->pos.line;
    std::vector<std::uint32_t> toBody;
    bool others = false;
    for (const Node* n = h->child(0)->first; n; n = n->next) {
      if (n->kind == NodeKind::Others) {
        others = true;
        continue;
      }
      const Symbol* e = symbolOf(n);
      toBody.push_back(emit(Opc::Match, 0, exceptionIndex(e), 0));
    }
    std::uint32_t skip = 0;
    // OTHERS needs no test: when no Match of this handler hits, control simply runs on into its
    // statements.
    if (!others) skip = emit(Opc::Jmp);
    // The target is stored in the 16-bit operand c, so the limit is tested before the cast would
    // cut off higher bits.
    if (here() > 0xffff) tooLarge("places in its code to jump to");
    for (std::uint32_t at : toBody) p_->code[at].c = static_cast<std::uint16_t>(here());
    // The handler's statements count as one level deeper, and a block nested in them records that
    // depth in its own table entry.
    ++depth_;
    stmts(h->child(1));
    --depth_;
    emit(Opc::EndHandler);
    done.push_back(emit(Opc::Jmp));
    if (!others) patch(skip, here());
    // Nothing after OTHERS could be reached, so no code is made for it.
    if (others) break;
  }
  emit(Opc::Reraise, 1);  // matched by no handler: it goes on from where it was raised
  for (std::uint32_t at : done) patch(at, here());
  // Inner regions were added first, so the list stays innermost first.
  p_->handlers.push_back(entry);
}

// Works in source order, so an initial value can use what was declared before it. A null list is
// allowed and emits nothing.
void Gen::decls(const Node* list) {
  if (!list) return;
  for (const Node* d = list->first; d; d = d->next) {
    line_ = d->pos.line;
    switch (d->kind) {
      case NodeKind::VarDecl: {
        markStop();
        const Symbol* sym = declared(d);
        if (!sym) {
          fail(d, "declaration without symbol");
          return;
        }
        const Node* init = d->child(1);
        if (sym->type && (sym->type->kind == TypeKind::Record || sym->type->isCollection() ||
                          sym->type->kind == TypeKind::Object)) {
          const std::uint16_t mark = next_;
          const bool global = sym->has(kSymPackageLevel);
          const std::uint16_t r = global ? reg() : reg();
          if (init && !init->isEmpty()) {
            expr(init, r);
          } else if (!initial(sym->type, d, r)) {
            // initial() has already reported why it cannot build the value.
            return;
          }
          if (global) {
            // A package variable lives in its global slot. The register only carried the value
            // there and is given back, whereas a local keeps its register.
            p_->globals.push_back(s_.globalSlot(sym, static_cast<std::uint32_t>(pkg_)));
            emit(Opc::SetG, r, static_cast<std::uint32_t>(p_->globals.size() - 1));
            next_ = mark;
          } else {
            locals_[sym] = {p_, r};
            varFrom(sym, r);
          }
          break;
        }
        if (sym->type && !sym->type->isScalar() && sym->type->kind != TypeKind::Any) {
          fail(d, "variables of type " + sym->type->describe() + " do not run yet");
          return;
        }
        if (sym->has(kSymPackageLevel)) {
          const std::uint32_t slot = s_.globalSlot(sym, static_cast<std::uint32_t>(pkg_));
          const std::uint16_t mark = next_;
          const std::uint16_t t = reg();
          if (init && !init->isEmpty()) {
            resultInto(init, sym->type);
            expr(init, t);
            // Cleared at once, so that what was set up for this initial value cannot reach a later
            // call.
            intoCall_ = nullptr;
          } else {
            emit(Opc::LoadNull, t);
          }
          if (needsCoerce(sym->type, init && !init->isEmpty() ? u_->typeOf(init) : nullptr) || sym->type->notNull) {
            emit(Opc::Coerce, t, typeIndex(sym->type));
          }
          p_->globals.push_back(slot);
          emit(Opc::SetG, t, static_cast<std::uint32_t>(p_->globals.size() - 1));
          next_ = mark;
        } else {
          const std::uint16_t r = reg();
          if (init && !init->isEmpty()) {
            const std::uint16_t mark = next_;
            // The value is computed and checked in a temporary, so r receives it only after the
            // Coerce has passed. Setting next_ back then frees the temporary and whatever
            // registers the expression used.
            const std::uint16_t t = reg();
            resultInto(init, sym->type);
            expr(init, t);
            intoCall_ = nullptr;
            if (needsCoerce(sym->type, u_->typeOf(init))) emit(Opc::Coerce, t, typeIndex(sym->type));
            emit(Opc::Move, r, t);
            next_ = mark;
          } else {
            emit(Opc::LoadNull, r);
            // A NOT NULL variable without an initial value is not refused here: the Coerce meets
            // the NULL when the code runs.
            if (sym->type && sym->type->notNull) emit(Opc::Coerce, r, typeIndex(sym->type));
          }
          locals_[sym] = {p_, r};
          varFrom(sym, r);
        }
        break;
      }
      case NodeKind::Subprogram:
        // A forward declaration emits nothing; the code comes with the body further down the list.
        if (!d->has(kFlagSpec)) subprogram(d);
        break;
      case NodeKind::TypeDecl:
      case NodeKind::SubtypeDecl:
      case NodeKind::ExceptionDecl:
      case NodeKind::Pragma:
        break;
      case NodeKind::CursorDecl:
        cursorDecl(d);
        break;
      default:
        fail(d, "declaration does not run yet");
        break;
    }
  }
}

// Emits the starting value of a composite variable into dst, with record fields set to their
// defaults. The result is false when that cannot be done, and fail() has then been called, so
// callers just stop.
bool Gen::initial(const Type* t, const Node* at, std::uint16_t dst) {
  if (t->kind == TypeKind::IndexBy) {
    emit(Opc::NewTable, dst, t->key && family(t->key) == Family::Character ? 1 : 0);
    return true;
  }
  if (t->kind == TypeKind::Nested || t->kind == TypeKind::Varray) {
    emit(Opc::LoadNull, dst);  // not constructed
    return true;
  }
  if (t->kind == TypeKind::Object) {
    emit(Opc::LoadNull, dst);  // NULL until constructed
    return true;
  }
  // Field defaults, checked in the unit that declares the record type.
  const Node* def = t->decl && t->decl->decl ? t->decl->decl->child(0) : nullptr;
  const CheckedUnit* defUnit = t->decl && t->decl->unit ? t->decl->unit : u_;
  std::vector<const Node*> defaults(t->fields.size(), nullptr);
  std::size_t k = 0;
  // Field nodes are paired with t->fields by position, skipping other nodes, so both must keep the
  // same order. An absent default stays null in the list.
  for (const Node* f = def && def->kind == NodeKind::RecordDef ? def->first : nullptr; f; f = f->next) {
    if (f->kind != NodeKind::Field || k >= defaults.size()) continue;
    const Node* e = f->child(1);
    defaults[k++] = e && !e->isEmpty() ? e : nullptr;
  }
  for (std::size_t i = 0; i < t->fields.size(); ++i) {
    const Field& f = t->fields[i];
    // Refuses a field without a type, one marked as having a default whose expression was not
    // found, and a NOT NULL field with no default. The check covers the whole record before any
    // code for it is emitted.
    if (!f.type || (f.hasDefault && !defaults[i]) || (f.type->notNull && !defaults[i])) {
      fail(at, "record fields without their default do not run");
      return false;
    }
  }
  emit(Opc::NewRecord, dst, static_cast<std::uint32_t>(t->fields.size()));
  for (std::size_t i = 0; i < t->fields.size(); ++i) {
    const Type* ft = t->fields[i].type;
    const std::uint16_t mark = next_;
    const std::uint16_t v = reg();
    if (defaults[i]) {
      const CheckedUnit* saved = u_;
      // The default's nodes belong to the unit that declares the record, and their types are
      // looked up through u_. It is switched for this one expression and put back before the rest
      // goes on.
      u_ = defUnit;
      expr(defaults[i], v);
      const Type* dt = u_->typeOf(defaults[i]);
      u_ = saved;
      if (needsCoerce(ft, dt)) emit(Opc::Coerce, v, typeIndex(ft));
    } else if (ft->kind == TypeKind::Record || ft->kind == TypeKind::IndexBy) {
      if (!initial(ft, at, v)) return false;
    } else {
      // Other fields without a default stay as NewRecord made them, so the register just taken is
      // given back unused.
      next_ = mark;
      continue;
    }
    emit(Opc::SetField, dst, static_cast<std::uint32_t>(i), v);
    next_ = mark;
  }
  return true;
}

// The empty value of a type: a record of empty fields, an empty index-by
// table, else NULL (what OUT parameters start as and EXTEND appends).
void Gen::blank(const Type* t, std::uint16_t dst) {
  if (t && t->kind == TypeKind::IndexBy) {
    emit(Opc::NewTable, dst, t->key && family(t->key) == Family::Character ? 1 : 0);
    return;
  }
  // Nested tables, varrays, objects, scalars and an unknown type all start as NULL. Unlike
  // initial(), this takes no account of field defaults or NOT NULL.
  if (!t || t->kind != TypeKind::Record) {
    emit(Opc::LoadNull, dst);
    return;
  }
  emit(Opc::NewRecord, dst, static_cast<std::uint32_t>(t->fields.size()));
  for (std::size_t i = 0; i < t->fields.size(); ++i) {
    // Only fields with an empty value of their own need code. For a record of a NUMBER and an
    // index-by table, NewRecord makes two fields and a single SetField, at index 1, stores the
    // empty table.
    if (!hasBlank(t->fields[i].type)) continue;
    const std::uint16_t mark = next_;
    const std::uint16_t v = reg();
    blank(t->fields[i].type, v);
    emit(Opc::SetField, dst, static_cast<std::uint32_t>(i), v);
    next_ = mark;
  }
}

}  // namespace codegen

using codegen::Gen;

// A null result is no failure by itself, since only anonymous blocks return a Proto; error tells
// the two apart.
const Proto* generate(Session& session, const CheckedUnit& unit, std::string& error) {
  Gen g(session, unit);
  return g.unit(error);
}

// Generates the whole unit just to learn whether it exceeds a size limit. The scratch session
// takes all the output and is dropped afterwards, so the caller's sessions are not touched. Other
// errors are ignored here.
std::optional<CodeLimit> codeLimit(const CheckedUnit& unit) {
  Session scratch;
  Gen g(scratch, unit);
  std::string error;
  try {
    g.unit(error);
  } catch (...) {
    return std::nullopt;  // loading reports what stopped the code
  }
  // A line of 0 means that no limit was hit.
  if (!g.tooLargeLine()) return std::nullopt;
  return CodeLimit{g.tooLargeLine(), g.tooLargeWhy()};
}

// The run-time constraints of a scalar type (a default spec for others).
TypeSpec specOf(const Type* t) {
  TypeSpec s;
  // The default spec carries none of the type's constraints, so callers need not test for null or
  // composite types first.
  if (!t || !t->isScalar()) return s;
  s.kind = static_cast<std::uint8_t>(t->kind);
  s.notNull = t->notNull;
  s.hasRange = t->hasRange;
  s.length = t->length;
  s.precision = t->precision;
  s.scale = t->scale;
  s.low = t->low;
  s.high = t->high;
  return s;
}

}  // namespace engine::vm
