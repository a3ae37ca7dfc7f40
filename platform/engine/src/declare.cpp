// Declarations: scopes, types, subprogram headings and bodies, packages,
// object types, triggers and pragmas.
#include <algorithm>

#include "analyzer.h"

namespace engine::sema {

namespace {

bool isSubprogramKind(SymbolKind k) { return k == SymbolKind::Procedure || k == SymbolKind::Function; }

bool isOperatorDesignator(std::string_view n) {
  static constexpr std::string_view kOps[] = {"+",  "-",  "*",  "/",  "**", "||", "=",  "<>",  "!=",  "~=",
                                              "^=", "<",  ">",  "<=", ">=", "AND", "OR", "NOT", "and", "or", "not"};
  for (std::string_view o : kOps) {
    if (n == o) return true;
  }
  return false;
}

ScalarConstraint constraintOf(const Type* t) {
  ScalarConstraint c;
  c.length = t->length;
  c.precision = t->precision;
  c.scale = t->scale;
  c.hasRange = t->hasRange;
  c.low = t->low;
  c.high = t->high;
  return c;
}

}  // namespace

Analyzer::Analyzer(CheckedUnit& unit, const CompileOptions& options, UnitResolver* resolver, Reporter& reporter,
                   std::vector<ConversionReport>& conversions)
    : unit_(unit), options_(options), resolver_(resolver), reporter_(reporter), conversions_(conversions) {
  standard_ = standardUnit();
}

Scope* Analyzer::openScope(ScopeKind kind, Symbol* owner, std::string_view label) {
  Scope& s = unit_.scopes.emplace_back();
  s.kind = kind;
  s.parent = scope_;
  s.owner = owner;
  s.label = label;
  scope_ = &s;
  return &s;
}

void Analyzer::closeScope() {
  if (scope_) scope_ = const_cast<Scope*>(scope_->parent);
}

Symbol* Analyzer::newSymbol(SymbolKind kind, std::string_view name, const Node* decl, const Type* type) {
  Symbol& s = unit_.symbols.emplace_back();
  s.kind = kind;
  s.name = name;
  s.decl = decl;
  s.type = type ? type : baseType(TypeKind::Any);
  s.unit = &unit_;
  return &s;
}

Symbol* Analyzer::declare(SymbolKind kind, std::string_view name, const Node* decl, const Type* type) {
  Symbol* s = newSymbol(kind, name, decl, type);
  if (name.empty()) return s;
  if (Symbol* old = scope_->find(name)) {
    if (isSubprogramKind(kind) && isSubprogramKind(old->kind)) {
      Symbol* tail = old;
      while (tail->nextOverload) tail = tail->nextOverload;
      tail->nextOverload = s;
      scope_->add(s, false);  // the head stays the name's entry
      return s;
    }
    if (decl) report(301, decl, std::string(name));
    return s;  // kept out of the scope: the first declaration stays in force
  }
  if (scope_->kind == ScopeKind::PackageSpec) s->flags |= kSymVisible;
  if (scope_->kind == ScopeKind::PackageSpec || scope_->kind == ScopeKind::PackageBody) s->flags |= kSymPackageLevel;
  scope_->add(s);
  return s;
}

// ---- types -------------------------------------------------------------------

const Type* Analyzer::rowType(const Node* nameNode, bool column) {
  // A table (tab%ROWTYPE, owner.tab%ROWTYPE) or a column (tab.col%TYPE) of the database.
  std::string_view owner, table, col;
  const Node* n = nameNode;
  if (column) {
    if (n->kind != NodeKind::Dot) return nullptr;
    col = n->text;
    n = n->first;
  }
  if (n->kind == NodeKind::Ident) {
    table = n->text;
  } else if (n->kind == NodeKind::Dot && n->first->kind == NodeKind::Ident) {
    table = n->text;
    owner = n->first->text;
  } else {
    return nullptr;
  }
  if (!options_.describer) return baseType(TypeKind::Any);
  std::vector<ColumnInfo> cols;
  if (!options_.describer->describe(owner, table, cols)) return nullptr;
  auto scalar = [&](const ColumnInfo& c) {
    ScalarConstraint sc;
    sc.length = c.length;
    sc.precision = c.precision;
    sc.scale = c.scale;
    return unit_.types.constrain(baseType(c.kind), sc);
  };
  if (column) {
    for (const ColumnInfo& c : cols) {
      if (c.name == col) return scalar(c);
    }
    return nullptr;
  }
  Type* rec = unit_.types.make(TypeKind::Record, nameNode->text);
  rec->rowType = true;
  for (const ColumnInfo& c : cols) {
    // Column names live as long as the unit: kept in the tree's arena.
    std::string_view name = const_cast<Tree&>(*unit_.tree).arena.keep(c.name);
    rec->fields.push_back(Field{name, scalar(c), false});
  }
  return rec;
}

const Type* Analyzer::resolveType(const Node* typeRef, bool formal, bool needLength) {
  const Type* any = baseType(TypeKind::Any);
  if (!typeRef || typeRef->kind != NodeKind::TypeRef) return any;
  const Node* nm = typeRef->child(0);
  const Node* cons = typeRef->child(1);
  const Type* t = nullptr;
  if (!nm || nm->isEmpty()) return any;
  if (nm->kind == NodeKind::Attr) {
    const Node* prefix = nm->first;
    if (nm->text == "ROWTYPE") {
      const Symbol* s = prefix->kind == NodeKind::Ident ? lookupAll(prefix->text, prefix->pos) : nullptr;
      if (s && s->kind == SymbolKind::Cursor) {
        unit_.facts.at(prefix).symbol = s;
        t = s->type;
      } else if (s && s->kind == SymbolKind::Type && s->type->kind == TypeKind::Record) {
        t = s->type;
      } else {
        t = rowType(prefix, false);
        if (!t) {
          report(300, prefix, namePath(prefix));
          return any;
        }
      }
    } else {
      // tab.col%TYPE when the head is no Halvec name.
      const Node* head = prefix;
      while (head->kind == NodeKind::Dot) head = head->first;
      if (prefix->kind == NodeKind::Dot && head->kind == NodeKind::Ident && !lookupAll(head->text, head->pos)) {
        t = rowType(prefix, true);
        if (!t) {
          report(300, prefix, namePath(prefix));
          return any;
        }
        return t;
      }
      ExprInfo p = nameRef(prefix, false);
      if (p.isValue() && p.type) {
        t = p.type;
        if (t->notNull && t->isScalar()) t = unit_.types.constrain(t->base, constraintOf(t));
      } else if (p.cat == ExprInfo::Cat::Error) {
        return any;
      } else {
        report(400, prefix, namePath(prefix) + " has no type to anchor to");
        return any;
      }
    }
  } else {
    // Version 1 took a table or column name as a type: r emp; v emp.ename;
    if (options_.version1 && options_.describer) {
      const Node* head = nm;
      while (head->kind == NodeKind::Dot) head = head->first;
      if (head->kind == NodeKind::Ident && !lookupAll(head->text, head->pos)) {
        const bool column = nm->kind == NodeKind::Dot;
        if (const Type* rt = rowType(nm, column)) {
          convert(column ? 15 : 16, endOf(nm), column ? nm->text : head->text);
          return rt;
        }
      }
    }
    Role role(*this, 20);
    ExprInfo p = nameRef(nm, false);
    if (p.cat == ExprInfo::Cat::TypeName) {
      t = p.type;
    } else if (p.cat == ExprInfo::Cat::Error) {
      return any;
    } else {
      report(400, nm, namePath(nm) + " is not a type");
      return any;
    }
  }
  if (!t) return any;
  if (t->kind == TypeKind::Lob && !options_.storedUnit) report(413, nm, std::string(t->name));
  if (typeRef->has(kFlagRef)) {
    Type* r = unit_.types.make(TypeKind::Ref, "REF");
    r->element = t;
    return r;
  }
  if (cons && cons->kind == NodeKind::List) {
    std::vector<std::int64_t> v;
    bool star = false;
    bool ok = true;
    for (const Node* c = cons->first; c; c = c->next) {
      if (c->kind == NodeKind::Star) {
        star = v.empty();
        v.push_back(-1);
        continue;
      }
      ExprInfo e = value(c);
      std::int64_t n = 0;
      if (e.value.kind == Value::Kind::Number && e.value.number.isInteger() && e.value.number.toInt64().ok()) {
        n = *e.value.number.toInt64();
      } else {
        if (e.cat != ExprInfo::Cat::Error) report(405, c, "an integer literal is needed");
        ok = false;
      }
      v.push_back(n);
    }
    if (!ok || formal) return t;
    ScalarConstraint sc;
    const std::string_view tn = nm->kind == NodeKind::Ident ? nm->text : std::string_view{};
    switch (t->kind) {
      case TypeKind::Number:
        if (tn == "FLOAT") {
          if (v.size() != 1 || v[0] < 1 || v[0] > 126) {
            report(405, cons, "FLOAT precision 1..126");
          } else {
            sc.precision = static_cast<std::int32_t>(static_cast<double>(v[0]) * 0.30103) + 1;
          }
        } else if (v.size() > 2 || (!star && (v[0] < 1 || v[0] > 38)) ||
                   (v.size() == 2 && (v[1] < -84 || v[1] > 127))) {
          report(405, cons, "precision 1..38, scale -84..127");
        } else {
          sc.precision = star ? -1 : static_cast<std::int32_t>(v[0]);
          sc.scale = v.size() == 2 ? static_cast<std::int32_t>(v[1]) : (star ? kNoScale : 0);
          if (v.size() == 1 && star) sc.scale = kNoScale;
        }
        break;
      case TypeKind::Varchar:
      case TypeKind::Char:
      case TypeKind::Raw:
        if (v.size() != 1 || v[0] < 1 || v[0] > 32767) {
          report(405, cons, "length 1..32767");
        } else {
          sc.length = static_cast<std::int32_t>(v[0]);
        }
        break;
      default:
        report(405, cons, std::string(t->name) + " takes no constraint");
        break;
    }
    return unit_.types.constrain(t, sc);
  }
  if (!formal && needLength && !options_.version1 && nm->kind == NodeKind::Ident && t->length < 0 &&
      (t->kind == TypeKind::Varchar || t->kind == TypeKind::Raw)) {
    report(405, nm, std::string(nm->text) + " needs a length");
  }
  return t;
}

// ---- declarations -----------------------------------------------------------

void Analyzer::declList(const Node* list) {
  if (!list) return;
  for (const Node* d = list->first; d && !reporter_.stopped(); d = d->next) {
    if (d->kind == NodeKind::Pragma) {
      pragma(d, list);
    } else {
      declaration(d);
    }
  }
  checkMissingBodies(*scope_, {});
}

void Analyzer::checkMissingBodies(const Scope& scope, SourcePos where) {
  for (const Symbol* s : scope.symbols()) {
    if ((s->isSubprogram() || s->kind == SymbolKind::Cursor) && s->has(kSymForward) && !s->has(kSymHasBody) &&
        !specBodies_.contains(s)) {
      if (scope.kind == ScopeKind::PackageSpec && s->unit == &unit_) continue;  // the body supplies it later
      report(304, where.line ? where : s->decl->pos, std::string(s->name));
    }
  }
}

void Analyzer::declaration(const Node* d) {
  switch (d->kind) {
    case NodeKind::VarDecl: {
      const Type* t = resolveType(d->child(0), false);
      if (d->has(kFlagNotNull)) {
        ScalarConstraint c;
        c.notNull = true;
        t = unit_.types.constrain(t, c);
      }
      const Node* init = d->child(1);
      Value folded;
      if (init && !init->isEmpty()) {
        ExprInfo v = value(init);
        if (v.nullLit && t->notNull) {
          report(406, init);
        } else {
          assignable(v, t, init);
        }
        folded = v.value;
      }
      Symbol* s = declare(d->has(kFlagConstant) ? SymbolKind::Constant : SymbolKind::Variable, d->text, d, t);
      if (d->has(kFlagNotNull)) s->flags |= kSymNotNull;
      if (d->has(kFlagConstant) && folded.known() && t->isScalar()) s->value = folded;
      break;
    }
    case NodeKind::TypeDecl: {
      const Node* def = d->child(0);
      if (!def) break;
      Type* t = nullptr;
      if (def->kind == NodeKind::RecordDef) {
        t = unit_.types.make(TypeKind::Record, d->text);
        for (const Node* f = def->first; f; f = f->next) {
          if (f->kind != NodeKind::Field) continue;
          const Type* ft = resolveType(f->child(0), false);
          if (f->has(kFlagNotNull)) {
            ScalarConstraint c;
            c.notNull = true;
            ft = unit_.types.constrain(ft, c);
          }
          const Node* def2 = f->child(1);
          if (def2 && !def2->isEmpty()) {
            assignable(value(def2), ft, def2);
          } else if (f->has(kFlagNotNull)) {
            report(306, f, std::string(f->text));
          }
          if (t->field(f->text)) report(301, f, std::string(f->text));
          t->fields.push_back(Field{f->text, ft, def2 && !def2->isEmpty()});
        }
      } else if (def->kind == NodeKind::TableDef) {
        const Node* index = def->child(1);
        t = unit_.types.make(index && !index->isEmpty() ? TypeKind::IndexBy : TypeKind::Nested, d->text);
        t->element = resolveType(def->child(0), false);
        if (t->kind == TypeKind::IndexBy) {
          const Type* k = resolveType(index, false);
          Family kf = family(k);
          if (kf != Family::Numeric && kf != Family::Character && kf != Family::Any) {
            report(400, index, "index-by tables are keyed by HVS_INTEGER or VARCHAR2");
          }
          t->key = k;
        }
      } else if (def->kind == NodeKind::VarrayDef) {
        t = unit_.types.make(TypeKind::Varray, d->text);
        ExprInfo lim = value(def->child(0));
        if (lim.value.kind == Value::Kind::Number && lim.value.number.isInteger() &&
            lim.value.number.toInt64().ok() && *lim.value.number.toInt64() >= 1 &&
            *lim.value.number.toInt64() <= 32767) {
          t->limit = static_cast<std::int32_t>(*lim.value.number.toInt64());
        } else if (lim.cat != ExprInfo::Cat::Error) {
          report(405, def->child(0), "VARRAY limit 1..32767");
        }
        t->element = resolveType(def->child(1), false);
      }
      if (!t) break;
      Symbol* s = declare(SymbolKind::Type, d->text, d, t);
      t->decl = s;
      break;
    }
    case NodeKind::SubtypeDecl: {
      const Type* t = resolveType(d->child(0), false, false);  // a subtype may leave the length open
      if (d->has(kFlagNotNull)) {
        ScalarConstraint c;
        c.notNull = true;
        t = unit_.types.constrain(t, c);
      }
      declare(SymbolKind::Type, d->text, d, t);
      break;
    }
    case NodeKind::CursorDecl: {
      Symbol* s = newSymbol(SymbolKind::Cursor, d->text, d, nullptr);
      const Node* params = d->child(0);
      openScope(ScopeKind::Block, s);
      for (const Node* p = params ? params->first : nullptr; p; p = p->next) {
        const Type* pt = resolveType(p->child(0), true);
        const Node* def = p->child(1);
        if (def && !def->isEmpty()) assignable(value(def), pt, def);
        s->params.push_back(ParamInfo{p->text, pt, ParamMode::In, def && !def->isEmpty()});
        declare(SymbolKind::Parameter, p->text, p, pt);
      }
      const Node* ret = d->child(1);
      if (ret && !ret->isEmpty()) {
        s->type = resolveType(ret, true);
      }
      const Node* query = d->child(2);
      if (query && !query->isEmpty()) {
        sql(query);
        s->flags |= kSymHasBody;
      } else {
        s->flags |= kSymForward;
      }
      closeScope();
      // A cursor body in a package body completes the specification's cursor.
      if (scope_->kind == ScopeKind::PackageBody && unit_.spec && unit_.spec->visible) {
        const Symbol* specCursor = unit_.spec->visible->find(d->text);
        if (specCursor && specCursor->kind == SymbolKind::Cursor) {
          specBodies_[specCursor] = d;
          break;
        }
      }
      if (Symbol* old = scope_->find(d->text); old && old->kind == SymbolKind::Cursor && old->has(kSymForward) &&
                                                s->has(kSymHasBody)) {
        old->flags |= kSymHasBody;
        break;
      }
      Symbol* declared = declare(SymbolKind::Cursor, d->text, d, s->type);
      declared->params = s->params;
      declared->flags |= s->flags;
      break;
    }
    case NodeKind::ExceptionDecl:
      declare(SymbolKind::Exception, d->text, d, nullptr);
      break;
    case NodeKind::Subprogram: {
      Symbol* s = subprogramHeading(d, true);
      if (s && !d->has(kFlagSpec)) subprogramBody(s, d);
      break;
    }
    default:
      break;
  }
}

// ---- subprograms ------------------------------------------------------------

bool Analyzer::sameProfile(const Symbol* a, const Symbol* b) const {
  if (a->params.size() != b->params.size()) return false;
  for (std::size_t i = 0; i < a->params.size(); ++i) {
    const Type* x = a->params[i].type;
    const Type* y = b->params[i].type;
    Family fx = family(x);
    Family fy = family(y);
    if (fx == Family::Any || fy == Family::Any) continue;
    if (fx != fy) return false;
    if (fx == Family::Composite && !sameBase(x, y)) return false;
  }
  return true;
}

bool Analyzer::sameHeading(const Symbol* a, const Symbol* b) const {
  if (a->kind != b->kind || a->params.size() != b->params.size()) return false;
  for (std::size_t i = 0; i < a->params.size(); ++i) {
    const ParamInfo& x = a->params[i];
    const ParamInfo& y = b->params[i];
    if (x.name != y.name || x.mode != y.mode || x.hasDefault != y.hasDefault) return false;
    if (family(x.type) != Family::Any && family(y.type) != Family::Any && !sameBase(x.type, y.type)) return false;
  }
  if (a->kind == SymbolKind::Function && family(a->type) != Family::Any && family(b->type) != Family::Any &&
      !sameBase(a->type, b->type)) {
    return false;
  }
  return true;
}

Symbol* Analyzer::subprogramHeading(const Node* sp, bool declareIt) {
  const bool function = sp->op == static_cast<std::uint16_t>(SubprogramKind::Function);
  Symbol* s = newSymbol(function ? SymbolKind::Function : SymbolKind::Procedure, sp->text, sp, nullptr);
  if (sp->has(kFlagMember)) s->flags |= kSymMember;
  if (sp->has(kFlagStatic)) s->flags |= kSymStatic;
  if (!options_.builtinPackage && isOperatorDesignator(sp->text)) {
    report(606, sp, std::string(sp->text));
  }
  const Node* params = sp->child(0);
  for (const Node* p = params ? params->first : nullptr; p; p = p->next) {
    if (p->kind != NodeKind::Param) continue;
    const Type* pt = resolveType(p->child(0), true);
    const Node* def = p->child(1);
    if (def && !def->isEmpty()) assignable(value(def), pt, def);
    for (const ParamInfo& q : s->params) {
      if (q.name == p->text) report(301, p, std::string(p->text));
    }
    s->params.push_back(ParamInfo{p->text, pt, static_cast<ParamMode>(p->op ? p->op : 1), def && !def->isEmpty()});
  }
  if (function) s->type = resolveType(sp->child(1), true);
  const bool isBody = !sp->has(kFlagSpec);
  if (!isBody) s->flags |= kSymForward;
  if (defaultRestrict_ && function) s->restrictRefs = defaultRestrict_;
  if (!declareIt || sp->text.empty()) return s;

  // A body completes a specification of the package or a forward declaration.
  if (isBody && scope_->kind == ScopeKind::PackageBody && unit_.spec && unit_.spec->visible) {
    for (const Symbol* o = unit_.spec->visible->find(sp->text); o; o = o->nextOverload) {
      if (!o->isSubprogram() || !sameProfile(o, s)) continue;
      if (!sameHeading(o, s)) report(305, sp, std::string(sp->text));
      specBodies_[o] = sp;
      s->restrictRefs = o->restrictRefs;
      s->flags |= kSymHasBody;
      s->type = o->type;
      const_cast<Symbol*>(o)->body = sp;  // only read back by this compile
      specOf_[s] = o;
      return s;                           // already visible through the specification
    }
  }
  if (Symbol* head = scope_->find(sp->text); head && head->isSubprogram()) {
    for (Symbol* o = head; o; o = o->nextOverload) {
      if (!sameProfile(o, s)) continue;
      if (isBody && o->has(kSymForward) && !o->has(kSymHasBody)) {
        if (!sameHeading(o, s)) report(305, sp, std::string(sp->text));
        o->flags |= kSymHasBody;
        o->body = sp;
        s->restrictRefs = o->restrictRefs;
        return o;
      }
      report(601, sp, std::string(sp->text));
      return s;
    }
  }
  Symbol* d = declare(s->kind, s->name, sp, s->type);
  d->params = std::move(s->params);
  d->flags |= s->flags;
  d->restrictRefs = s->restrictRefs;
  if (isBody) {
    d->flags |= kSymHasBody;
    d->body = sp;
  }
  return d;
}

void Analyzer::subprogramBody(Symbol* sym, const Node* sp) {
  if (sp->has(kFlagLanguage)) return;  // a native body
  openScope(ScopeKind::Subprogram, sym);
  const Node* params = sp->child(0);
  if (sym->has(kSymMember) && scope_->parent && scope_->parent->kind == ScopeKind::Object && scope_->parent->owner) {
    // IN for member functions, IN OUT for member procedures.
    Symbol* self = declare(SymbolKind::Parameter, "SELF", sp, scope_->parent->owner->type);
    self->params.push_back(ParamInfo{"SELF", self->type,
                                     sym->kind == SymbolKind::Function ? ParamMode::In : ParamMode::InOut, false});
  }
  std::size_t i = 0;
  for (const Node* p = params ? params->first : nullptr; p; p = p->next) {
    if (p->kind != NodeKind::Param) continue;
    const Type* pt = i < sym->params.size() ? sym->params[i].type : resolveType(p->child(0), true);
    Symbol* ps = declare(SymbolKind::Parameter, p->text, p, pt);
    ps->params.push_back(ParamInfo{p->text, pt, static_cast<ParamMode>(p->op ? p->op : 1), false});
    ++i;
  }
  BodyContext ctx;
  ctx.subprogram = sym;
  bodies_.push_back(ctx);
  const int savedLoops = loopDepth_;
  const int savedHandlers = handlerDepth_;
  loopDepth_ = 0;
  handlerDepth_ = 0;
  auto savedLabels = std::move(loopLabels_);
  loopLabels_.clear();
  body(sp->child(2), sp->child(3), sp->child(4));
  loopLabels_ = std::move(savedLabels);
  loopDepth_ = savedLoops;
  handlerDepth_ = savedHandlers;
  if (sym->kind == SymbolKind::Function) {
    const Node* stmts = sp->child(3);
    const Node* hl = sp->child(4);
    bool ends = canEnd(stmts);
    for (const Node* h = hl ? hl->first : nullptr; h && !ends; h = h->next) ends = canEnd(h->child(1));
    if (ends && stmts) {
      SourcePos at = hl ? hl->pos : stmts->pos;
      if (options_.version1) {
        conversions_.push_back(ConversionReport{9, at.line, at.column, at.offset, {}});
      } else {
        report(801, at, std::string(sym->name));
      }
    }
  }
  purityOf_[sym] = bodies_.back().purity;
  if (auto it = specOf_.find(sym); it != specOf_.end()) purityOf_[it->second] = bodies_.back().purity;
  bodies_.pop_back();
  closeScope();
}

void Analyzer::body(const Node* decls, const Node* stmts, const Node* hl) {
  declList(decls);
  if (stmts) stmtList(stmts);
  if (hl && !hl->isEmpty()) handlers(hl);
  gotoCheck(stmts, hl);
}

// ---- pragmas ------------------------------------------------------------------

void Analyzer::pragma(const Node* p, const Node* /*declList*/) {
  const auto kind = static_cast<PragmaKind>(p->op);
  const Node* a0 = p->child(0);
  const Node* a1 = p->child(1);
  switch (kind) {
    case PragmaKind::ExceptionInit: {
      Symbol* e = a0 && a0->kind == NodeKind::Ident ? scope_->find(a0->text) : nullptr;
      if (!e || e->kind != SymbolKind::Exception) {
        report(701, a0 ? a0 : p, a0 ? namePath(a0) + " is no exception of this declarative part" : std::string());
        break;
      }
      unit_.facts.at(a0).symbol = e;
      ExprInfo n = a1 ? value(a1) : ExprInfo{};
      std::int64_t v = 0;
      if (n.value.kind == Value::Kind::Number && n.value.number.isInteger() && n.value.number.toInt64().ok()) {
        v = *n.value.number.toInt64();
      }
      if (v == 100) {
        e->exceptionNumber = 1403;
      } else if (v <= -1 && v >= -999999) {
        e->exceptionNumber = static_cast<int>(-v);
      } else {
        report(701, a1 ? a1 : p, "number out of range");
      }
      break;
    }
    case PragmaKind::Interface: {
      Symbol* target = nullptr;
      if (a1 && a1->kind == NodeKind::Ident) {
        for (Symbol* o = scope_->find(a1->text); o; o = o->nextOverload) {
          if (o->isSubprogram() && !o->has(kSymInterface) && !o->has(kSymHasBody)) target = o;
        }
        if (!target && scope_->kind == ScopeKind::PackageBody && unit_.spec && unit_.spec->visible) {
          for (const Symbol* o = unit_.spec->visible->find(a1->text); o; o = o->nextOverload) {
            if (o->isSubprogram() && !specBodies_.contains(o)) {
              specBodies_[o] = p;
              target = const_cast<Symbol*>(o);
              break;
            }
          }
          if (target) break;
        }
      }
      if (!target) {
        report(702, a1 ? a1 : p, a1 ? namePath(a1) : std::string());
        break;
      }
      target->flags |= kSymInterface | kSymHasBody;
      break;
    }
    case PragmaKind::RestrictReferences: {
      std::uint8_t bits = 0;
      for (const Node* k = a1; k; k = k->next) {
        std::string_view w = k->kind == NodeKind::Ident ? k->text : std::string_view{};
        if (w == "RNDS") bits |= kRnds;
        else if (w == "WNDS") bits |= kWnds;
        else if (w == "RNPS") bits |= kRnps;
        else if (w == "WNPS") bits |= kWnps;
        else report(400, k, "RNDS, WNDS, RNPS or WNPS expected");
      }
      if (a0 && a0->kind == NodeKind::Ident && a0->text == "DEFAULT") {
        defaultRestrict_ = bits;
        break;
      }
      Symbol* target = nullptr;
      if (a0 && a0->kind == NodeKind::Ident) {
        for (Symbol* o = scope_->find(a0->text); o; o = o->nextOverload) {
          if (o->isSubprogram()) target = o;
        }
      }
      if (!target) {
        report(300, a0 ? a0 : p, a0 ? namePath(a0) : std::string());
        break;
      }
      target->restrictRefs = bits;
      break;
    }
    default:
      break;
  }
}

// ---- units -----------------------------------------------------------------------

void Analyzer::packageSpec(const Node* pkg) {
  Symbol* s = newSymbol(SymbolKind::Package, pkg->text, pkg, nullptr);
  unit_.unitSymbol = s;
  Scope* sc = openScope(ScopeKind::PackageSpec, s);
  s->members = sc;
  unit_.visible = sc;
  bodies_.push_back(BodyContext{});
  declList(pkg->child(0));
  bodies_.pop_back();
  closeScope();
}

void Analyzer::packageBody(const Node* pkg) {
  const CheckedUnit* spec = otherUnit({}, pkg->text);
  if (spec && spec->kind == kUnitPackageSpec) {
    for (const auto& u : unit_.used) {
      if (u.get() == spec) unit_.spec = u;
    }
  } else {
    report(300, pkg, "package specification " + std::string(pkg->text));
  }
  Symbol* s = newSymbol(SymbolKind::Package, pkg->text, pkg, nullptr);
  unit_.unitSymbol = s;
  scope_ = nullptr;
  if (unit_.spec) scope_ = const_cast<Scope*>(unit_.spec->visible);
  Scope* sc = openScope(ScopeKind::PackageBody, s);
  s->members = unit_.spec ? unit_.spec->visible : sc;
  bodies_.push_back(BodyContext{});
  declList(pkg->child(0));
  if (unit_.spec) checkMissingBodies(*unit_.spec->visible, pkg->pos);
  const Node* stmts = pkg->child(1);
  if (stmts && stmts->first) stmtList(stmts);
  const Node* hl = pkg->child(2);
  if (hl && !hl->isEmpty()) handlers(hl);
  gotoCheck(stmts, hl);
  bodies_.pop_back();
  scope_ = nullptr;
}

void Analyzer::objectTypeSpec(const Node* ot) {
  Symbol* s = newSymbol(SymbolKind::ObjectType, ot->text, ot, nullptr);
  unit_.unitSymbol = s;
  const auto kind = static_cast<ObjectTypeKind>(ot->op);
  if (kind != ObjectTypeKind::Object) {
    Type* t = unit_.types.make(kind == ObjectTypeKind::TableOf ? TypeKind::Nested : TypeKind::Varray, ot->text);
    t->element = resolveType(ot->child(0), false);
    const Node* lim = ot->child(1);
    if (kind == ObjectTypeKind::VarrayOf && lim && !lim->isEmpty()) {
      ExprInfo v = value(lim);
      if (v.value.kind == Value::Kind::Number && v.value.number.toInt64().ok()) {
        t->limit = static_cast<std::int32_t>(*v.value.number.toInt64());
      }
    }
    t->decl = s;
    s->type = t;
    s->kind = SymbolKind::Type;
    return;
  }
  Type* t = unit_.types.make(TypeKind::Object, ot->text);
  t->decl = s;
  s->type = t;
  Scope* sc = openScope(ScopeKind::Object, s);
  s->members = sc;
  unit_.visible = sc;
  int maps = 0;
  for (const Node* m = ot->first; m; m = m->next) {
    if (m->kind == NodeKind::Field) {
      const Type* ft = resolveType(m->child(0), false);
      if (t->field(m->text)) report(301, m, std::string(m->text));
      t->fields.push_back(Field{m->text, ft, false});
      declare(SymbolKind::Variable, m->text, m, ft)->flags |= kSymAttribute;  // SELF.attribute in methods
    } else if (m->kind == NodeKind::Subprogram) {
      Symbol* ms = subprogramHeading(m, true);
      if (m->has(kFlagMap) || m->has(kFlagOrder)) {
        if (++maps > 1) report(601, m, "one MAP or ORDER method per type");
        if (ms->type->kind != TypeKind::Number && ms->type->kind != TypeKind::Integer &&
            ms->type->kind != TypeKind::Any) {
          report(400, m, "MAP and ORDER methods return INTEGER");
        }
      }
    } else if (m->kind == NodeKind::Pragma) {
      pragma(m, nullptr);
    }
  }
  closeScope();
}

void Analyzer::typeBody(const Node* tb) {
  const CheckedUnit* spec = otherUnit({}, tb->text);
  const Symbol* type = spec ? spec->unitSymbol : nullptr;
  if (!type || type->kind != SymbolKind::ObjectType) {
    report(300, tb, "object type " + std::string(tb->text));
    return;
  }
  for (const auto& u : unit_.used) {
    if (u.get() == spec) unit_.spec = u;
  }
  unit_.unitSymbol = newSymbol(SymbolKind::ObjectType, tb->text, tb, type->type);
  scope_ = const_cast<Scope*>(type->members);
  Scope* sc = openScope(ScopeKind::Object, const_cast<Symbol*>(type));
  (void)sc;
  const Node* decls = tb->child(0);
  for (const Node* d = decls ? decls->first : nullptr; d; d = d->next) {
    if (d->kind != NodeKind::Subprogram) {
      declaration(d);
      continue;
    }
    Symbol* s = subprogramHeading(d, false);
    const Symbol* match = nullptr;
    for (const Symbol* o = type->members->find(d->text); o; o = o->nextOverload) {
      if (o->isSubprogram() && sameProfile(o, s)) match = o;
    }
    if (!match) {
      report(304, d, std::string(d->text) + " is not a method of " + std::string(tb->text));
    } else {
      if (!sameHeading(match, s)) report(305, d, std::string(d->text));
      specBodies_[match] = d;
      s->flags |= match->flags & (kSymMember | kSymStatic);
    }
    if (!d->has(kFlagSpec)) subprogramBody(s, d);
  }
  for (const Symbol* m : type->members->symbols()) {
    if (m->isSubprogram() && !specBodies_.contains(m) && !m->has(kSymInterface)) {
      report(304, tb, std::string(m->name));
    }
  }
  scope_ = nullptr;
}

void Analyzer::trigger(const Node* trg) {
  Symbol* s = newSymbol(SymbolKind::Procedure, trg->text, trg, nullptr);
  unit_.unitSymbol = s;
  openScope(ScopeKind::Block, s);
  // Correlation names and the event predicates.
  std::string_view oldName = "OLD";
  std::string_view newName = "NEW";
  const Node* ref = trg->child(2);
  if (ref && ref->kind == NodeKind::Referencing) {
    if (const Node* o = ref->child(0); o && !o->isEmpty()) oldName = o->text;
    if (const Node* w = ref->child(1); w && !w->isEmpty()) newName = w->text;
  }
  const Type* row = trg->child(1) ? rowType(trg->child(1), false) : nullptr;
  if (!row) row = baseType(TypeKind::Any);
  declare(SymbolKind::LoopRecord, oldName, nullptr, row);
  declare(SymbolKind::LoopRecord, newName, nullptr, row);
  for (std::string_view pred : {"INSERTING", "UPDATING", "DELETING"}) {
    Symbol* f = declare(SymbolKind::Function, pred, nullptr, baseType(TypeKind::Boolean));
    f->flags |= kSymHasBody | kSymBuiltin;
    if (pred == "UPDATING") f->params.push_back(ParamInfo{"COL", baseType(TypeKind::Varchar), ParamMode::In, true});
  }
  const Node* when = trg->child(3);
  if (when && !when->isEmpty()) condition(when);
  const Node* block = trg->child(4);
  if (block && block->kind == NodeKind::Block) {
    bodies_.push_back(BodyContext{});
    openScope(ScopeKind::Block, nullptr, block->text);
    body(block->child(0), block->child(1), block->child(2));
    closeScope();
    bodies_.pop_back();
  }
  closeScope();
}

void Analyzer::run(const Node* unitNode) {
  const Node* n = unitNode ? unitNode->child(1) : nullptr;
  if (!n) return;
  unit_.kind = unitNode->flags;
  unit_.name = std::string(unitNode->text);
  if (const Node* owner = unitNode->child(0); owner && owner->kind == NodeKind::Ident) {
    unit_.owner = std::string(owner->text);
  }
  switch (n->kind) {
    case NodeKind::Block:
      bodies_.push_back(BodyContext{});
      openScope(ScopeKind::Block, nullptr, n->text);
      body(n->child(0), n->child(1), n->child(2));
      closeScope();
      bodies_.pop_back();
      break;
    case NodeKind::Package:
      if (n->has(kFlagBody)) {
        packageBody(n);
      } else {
        packageSpec(n);
      }
      break;
    case NodeKind::Subprogram: {
      openScope(ScopeKind::Block, nullptr);
      unit_.visible = scope_;
      Symbol* s = subprogramHeading(n, true);
      unit_.unitSymbol = s;
      if (!n->has(kFlagSpec)) subprogramBody(s, n);
      scope_ = nullptr;
      break;
    }
    case NodeKind::ObjectType:
      objectTypeSpec(n);
      break;
    case NodeKind::TypeBody:
      typeBody(n);
      break;
    case NodeKind::Trigger:
      trigger(n);
      break;
    default:
      break;
  }
}

}  // namespace engine::sema
