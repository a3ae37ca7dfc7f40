// Scopes, symbols and declarations (variables, constants, types, cursors,
// exceptions), with forward and specified bodies accounted for.
#include <algorithm>

#include "analyzer.h"

namespace engine::sema {

namespace {

bool isSubprogramKind(SymbolKind k) { return k == SymbolKind::Procedure || k == SymbolKind::Function; }

}  // namespace

Analyzer::Analyzer(CheckedUnit& unit, const CompileOptions& options, UnitResolver* resolver, Reporter& reporter,
                   std::vector<ConversionReport>& conversions)
    : unit_(unit), options_(options), resolver_(resolver), reporter_(reporter), conversions_(conversions) {}

// Makes a new scope current, with the previous one as its parent. Each call needs a matching
// closeScope; the scope itself stays in the unit after that.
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

// Creates a symbol without entering it in a scope, so lookup does not find it yet. A missing type
// becomes Any, so type is not null.
Symbol* Analyzer::newSymbol(SymbolKind kind, std::string_view name, const Node* decl, const Type* type) {
  Symbol& s = unit_.symbols.emplace_back();
  s.kind = kind;
  s.name = name;
  s.decl = decl;
  s.type = type ? type : baseType(TypeKind::Any);
  s.unit = &unit_;
  return &s;
}

// Always returns a symbol, even for a name already taken, so callers can go on filling it in
// without a test. Only subprograms may share a name within a scope.
Symbol* Analyzer::declare(SymbolKind kind, std::string_view name, const Node* decl, const Type* type) {
  Symbol* s = newSymbol(kind, name, decl, type);
  if (name.empty()) return s;
  if (Symbol* old = scope_->find(name)) {
    if (isSubprogramKind(kind) && isSubprogramKind(old->kind)) {
      // Appending at the tail keeps the overloads in the order of their declaration.
      Symbol* tail = old;
      while (tail->nextOverload) tail = tail->nextOverload;
      tail->nextOverload = s;
      scope_->add(s, false);  // the head stays the name's entry
      return s;
    }
    // Without a node there is no position to report, and the clash passes silently.
    if (decl) report(301, decl, std::string(name));
    return s;  // kept out of the scope: the first declaration stays in force
  }
  if (options_.version1 && decl && gainedByStandard(name)) {
    convert(10, wordAfter(unit_.tree->source, decl->pos, name), name);  // a declaration may start with a keyword
  }
  // A name in a specification gets both flags, one in a package body only kSymPackageLevel.
  if (scope_->kind == ScopeKind::PackageSpec) s->flags |= kSymVisible;
  if (scope_->kind == ScopeKind::PackageSpec || scope_->kind == ScopeKind::PackageBody) s->flags |= kSymPackageLevel;
  scope_->add(s);
  return s;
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
  // Must wait for the end of the list, as a later declaration may supply the body of an earlier
  // one. The empty position makes each report point at the declaration itself.
  checkMissingBodies(*scope_, {});
}

// A subprogram or cursor is missing its body when it is forward, has not been marked as having
// one, and is not among the specification's items completed by this package body.
void Analyzer::checkMissingBodies(const Scope& scope, SourcePos where) {
  for (const Symbol* s : scope.symbols()) {
    if ((s->isSubprogram() || s->kind == SymbolKind::Cursor) && s->has(kSymForward) && !s->has(kSymHasBody) &&
        !specBodies_.contains(s)) {
      // Holds only while the specification itself is compiled. When the body is compiled the
      // symbols belong to another unit, and a missing body is reported.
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
        // The constraint goes into the type before the initial value is looked at, so that the
        // checks below see NOT NULL.
        t = unit_.types.constrain(t, c);
      }
      const Node* init = d->child(1);
      Value folded;
      if (init && !init->isEmpty()) {
        ExprInfo v = value(init);
        // A literal NULL gets its own error in place of the assignability check.
        if (v.nullLit && t->notNull) {
          report(406, init);
        } else {
          assignable(v, t, init);
        }
        folded = v.value;
      }
      // Declared only after type and initial value are analysed, so in "x NUMBER := x" the second
      // x cannot mean the variable being declared.
      Symbol* s = declare(d->has(kFlagConstant) ? SymbolKind::Constant : SymbolKind::Variable, d->text, d, t);
      if (d->has(kFlagNotNull)) s->flags |= kSymNotNull;
      // Only a scalar constant whose initial value could be folded carries a value; a variable may
      // change, so its folded value is dropped.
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
            // A default is checked against the field's type with NOT NULL included; a NOT NULL
            // field without a default is error 306.
            assignable(value(def2), ft, def2);
          } else if (f->has(kFlagNotNull)) {
            report(306, f, std::string(f->text));
          }
          // Asked before the field is appended, else it would find itself.
          if (t->field(f->text)) report(301, f, std::string(f->text));
          t->fields.push_back(Field{f->text, ft, def2 && !def2->isEmpty()});
        }
      } else if (def->kind == NodeKind::TableDef) {
        const Node* index = def->child(1);
        // The index clause alone decides the kind: with one the table is index-by, without one it
        // is nested.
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
        // The limit must be a known whole number from 1 to 32767: 32767 is taken, while 0, 32768
        // and 2.5 are reported. ok() has to be tested before the result is read, and the range
        // makes the cast to 32 bits lossless. An expression already marked as an error is not
        // reported here again.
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
      // A definition of another kind declares nothing.
      if (!t) break;
      Symbol* s = declare(SymbolKind::Type, d->text, d, t);
      // Links the type back to its symbol, which exists only now.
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
      // Made outside any scope, because it must own the parameter scope before it is known whether
      // the cursor is new or completes an earlier one.
      Symbol* s = newSymbol(SymbolKind::Cursor, d->text, d, nullptr);
      const Node* params = d->child(0);
      openScope(ScopeKind::Block, s);
      for (const Node* p = params ? params->first : nullptr; p; p = p->next) {
        const Type* pt = resolveType(p->child(0), true);
        const Node* def = p->child(1);
        if (def && !def->isEmpty()) assignable(value(def), pt, def);
        s->params.push_back(ParamInfo{p->text, pt, ParamMode::In, def && !def->isEmpty()});
        // Entered in the inner scope, so later defaults and the query can use the parameter while
        // the enclosing scope does not see it.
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
        // Without RETURN the row is the query's select list.
        if (!ret || ret->isEmpty()) s->type = queryRow(query, d->text);
      } else {
        // A cursor without a query is forward, and checkMissingBodies later looks for its body.
        s->flags |= kSymForward;
      }
      // Closed before the lookups below, which concern the enclosing scope.
      closeScope();
      // A cursor body in a package body completes the specification's cursor.
      if (scope_->kind == ScopeKind::PackageBody && unit_.spec && unit_.spec->visible) {
        const Symbol* specCursor = unit_.spec->visible->find(d->text);
        if (specCursor && specCursor->kind == SymbolKind::Cursor) {
          // Noted for checkMissingBodies; no second symbol enters the body's scope.
          specBodies_[specCursor] = d;
          break;
        }
      }
      if (Symbol* old = scope_->find(d->text); old && old->kind == SymbolKind::Cursor && old->has(kSymForward) &&
                                                s->has(kSymHasBody)) {
        // Completes the forward cursor of the same scope. Going on to declare would report the
        // name as a duplicate.
        old->flags |= kSymHasBody;
        break;
      }
      // This is a second symbol, so parameters and flags are copied over from s. The flags are
      // added, not assigned, to keep those declare has set.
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
      // A heading alone has no body to analyse, nor has one for which no symbol came back.
      if (s && !d->has(kFlagSpec)) subprogramBody(s, d);
      break;
    }
    default:
      break;
  }
}

}  // namespace engine::sema
