// Units: package specifications and bodies, object types and their bodies,
// triggers, and the entry that picks the unit kind.
#include "analyzer.h"

namespace engine::sema {

// ---- units -----------------------------------------------------------------------

void Analyzer::packageSpec(const Node* pkg) {
  Symbol* s = newSymbol(SymbolKind::Package, pkg->text, pkg, nullptr);
  unit_.unitSymbol = s;
  Scope* sc = openScope(ScopeKind::PackageSpec, s);
  // The symbol's members and the unit's visible scope are one and the same, set before declList
  // fills it. A package body later reads its specification through visible.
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
    // otherUnit gives a plain pointer; the owning one is looked up in used, so that unit_.spec
    // shares ownership of the specification.
    for (const auto& u : unit_.used) {
      if (u.get() == spec) unit_.spec = u;
    }
  } else {
    // Analysis goes on without a specification, so the body's own errors are still found; the
    // later uses of unit_.spec test for this.
    report(300, pkg, "package specification " + std::string(pkg->text));
  }
  Symbol* s = newSymbol(SymbolKind::Package, pkg->text, pkg, nullptr);
  unit_.unitSymbol = s;
  scope_ = nullptr;
  // The specification's scope is made current before openScope, so that the body's scope is opened
  // inside it and sees its declarations. It belongs to another unit, hence the const_cast.
  if (unit_.spec) scope_ = const_cast<Scope*>(unit_.spec->visible);
  Scope* sc = openScope(ScopeKind::PackageBody, s);
  if (unit_.spec) {
    // One restricted member is enough, and the flag is not cleared again here. It must be set
    // before declList gets to the subprogram bodies.
    for (const Symbol* m : unit_.spec->visible->symbols()) restricted_ = restricted_ || m->restrictRefs != 0;
  }
  s->members = unit_.spec ? unit_.spec->visible : sc;
  bodies_.push_back(BodyContext{});
  declList(pkg->child(0));
  // Comes after declList, since only then is it known which headings of the specification received
  // a body.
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
    // A collection has no methods or scope. Changing the kind from ObjectType to Type also makes
    // typeBody refuse a body for it.
    s->kind = SymbolKind::Type;
    return;
  }
  Type* t = unit_.types.make(TypeKind::Object, ot->text);
  // The type and its symbol are linked before the members are read, so that a member can refer to
  // the type being declared.
  t->decl = s;
  s->type = t;
  Scope* sc = openScope(ScopeKind::Object, s);
  s->members = sc;
  unit_.visible = sc;
  int maps = 0;
  for (const Node* m = ot->first; m; m = m->next) {
    if (m->kind == NodeKind::Field) {
      const Type* ft = resolveType(m->child(0), false);
      // A repeated attribute is reported but still added; Type::field returns the first of that
      // name.
      if (t->field(m->text)) report(301, m, std::string(m->text));
      t->fields.push_back(Field{m->text, ft, false});
      declare(SymbolKind::Variable, m->text, m, ft)->flags |= kSymAttribute;  // SELF.attribute in methods
    } else if (m->kind == NodeKind::Subprogram) {
      Symbol* ms = subprogramHeading(m, true);
      if (m->has(kFlagMap) || m->has(kFlagOrder)) {
        // MAP and ORDER share one counter, so a type with one of each gets the error at the
        // second.
        if (++maps > 1) report(601, m, "one MAP or ORDER method per type");
        // NUMBER passes as well as HVS_INTEGER. Any passes too, because it stands for a return
        // type that has not been resolved.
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
  // Without an object type to compare with, the body is not analyzed at all, unlike a package
  // body.
  if (!type || type->kind != SymbolKind::ObjectType) {
    report(300, tb, "object type " + std::string(tb->text));
    return;
  }
  for (const auto& u : unit_.used) {
    if (u.get() == spec) unit_.spec = u;
  }
  unit_.unitSymbol = newSymbol(SymbolKind::ObjectType, tb->text, tb, type->type);
  for (const Symbol* m : type->members->symbols()) restricted_ = restricted_ || m->restrictRefs != 0;
  scope_ = const_cast<Scope*>(type->members);
  // The new scope lies inside the specification's members, and its owner is the specification's
  // type symbol, not the one just made for the body.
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
    // Overloads share a name, so the whole chain is compared by profile. If more than one fits,
    // the last is taken.
    for (const Symbol* o = type->members->find(d->text); o; o = o->nextOverload) {
      if (o->isSubprogram() && sameProfile(o, s)) match = o;
    }
    if (!match) {
      report(304, d, std::string(d->text) + " is not a method of " + std::string(tb->text));
    } else {
      // The profile picks the method; the full heading is compared afterwards. A difference is
      // reported, yet the body still counts as that method's.
      if (!sameHeading(match, s)) report(305, d, std::string(d->text));
      specBodies_[match] = d;
      // Taken from the specification's heading, and set before subprogramBody analyzes the
      // statements under this symbol.
      s->flags |= match->flags & (kSymMember | kSymStatic);
      if (!d->has(kFlagSpec)) const_cast<Symbol*>(match)->body = d;  // calls reach the body through the heading
    }
    // Also done for a subprogram without a match, so that errors inside it are reported too.
    if (!d->has(kFlagSpec)) subprogramBody(s, d);
  }
  // Runs once every body has been entered in specBodies_. Methods marked kSymInterface need no
  // body here.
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
  // An unknown table is not reported here; the row becomes Any, and so do the OLD and NEW records
  // made from it.
  const Type* row = trg->child(1) ? rowType(trg->child(1), false) : nullptr;
  if (!row) row = baseType(TypeKind::Any);
  declare(SymbolKind::LoopRecord, oldName, nullptr, row);
  declare(SymbolKind::LoopRecord, newName, nullptr, row);
  for (std::string_view pred : {"INSERTING", "UPDATING", "DELETING"}) {
    Symbol* f = declare(SymbolKind::Function, pred, nullptr, baseType(TypeKind::Boolean));
    // The predicates are marked as having a body because they have no source of their own.
    // UPDATING alone takes a parameter, a column name.
    f->flags |= kSymHasBody | kSymBuiltin;
    if (pred == "UPDATING") f->params.push_back(ParamInfo{"COL", baseType(TypeKind::Varchar), ParamMode::In, true});
  }
  const Node* when = trg->child(3);
  // The correlation names and predicates are declared by now, so the WHEN condition can use them
  // just as the block can.
  if (when && !when->isEmpty()) condition(when);
  const Node* block = trg->child(4);
  if (block && block->kind == NodeKind::Block) {
    bodies_.push_back(BodyContext{});
    // The block gets a scope inside the trigger's, so its own declarations are kept apart from
    // OLD, NEW and the predicates.
    openScope(ScopeKind::Block, nullptr, block->text);
    body(block->child(0), block->child(1), block->child(2));
    closeScope();
    bodies_.pop_back();
  }
  closeScope();
}

void Analyzer::run(const Node* unitNode) {
  // Child 1 is the unit and child 0 its optional owner. Without a unit, unit_ is left as it was.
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
      // The heading is declared in this scope, so visible must be taken before it is reset at the
      // end. A subprogram with only a heading stops there and has no body analyzed.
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
