// Statements: assignments, conditions, loops and their indexes, EXIT and
// GOTO targets, RETURN, RAISE and handlers, cursors, embedded SQL, and the
// flow facts behind warnings 800 and 801.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "analyzer.h"

namespace engine::sema {

namespace {

// Checks the statements of a body by recursing from stmtList into statement and back, opening
// scopes for loops, blocks and handlers on the way. Expressions, names and types go to other
// Analyzer methods; what is decided here is how they must fit the statement. Embedded SQL passes
// through sql, which sorts its names into values to bind and names left to the database, using
// table columns cached in described_. Loop labels, loop depth and handler depth are shared state
// that has to be restored on the way out. gotoCheck and canEnd are separate walks over the same
// tree, for jump targets and for control reaching the end; endsFlow tells both stmtList and canEnd
// which statements never pass control on.
bool endsFlow(const Node* s) {
  switch (s->kind) {
    case NodeKind::Return:
    case NodeKind::Raise:
    case NodeKind::Goto:
      return true;
    case NodeKind::Exit:
      return !s->first || s->first->isEmpty();
    default:
      return false;
  }
}

// Whether an EXIT occurs anywhere in the subtree, conditional or not, and whichever loop it
// leaves. Nested subprograms are not entered, because an EXIT in there belongs to loops of its own
// body. canEnd asks this about a basic loop.
bool containsExit(const Node* n) {
  if (n->kind == NodeKind::Exit) return true;
  if (n->kind == NodeKind::Subprogram) return false;
  for (const Node* k = n->first; k; k = k->next) {
    if (containsExit(k)) return true;
  }
  return false;
}

}  // namespace

// Checks one list in order and warns 800 at the first statement after one that ends the flow. A
// label makes the flow reachable again, but warned stays set, so a list draws at most one such
// warning: in RETURN; x; y; only x is reported.
void Analyzer::stmtList(const Node* list) {
  if (!list) return;
  bool ended = false;
  bool warned = false;
  std::string_view label;
  for (const Node* s = list->first; s && !reporter_.stopped(); s = s->next) {
    if (s->kind == NodeKind::Label) {
      label = s->text;
      ended = false;  // a label can be reached by GOTO
      continue;
    }
    if (ended && !warned) {
      report(800, s);
      warned = true;
    }
    // The label is handed over through pendingLabel_ and dropped right after the call, so it names
    // only the statement that directly follows it. Loops and blocks must read it before their own
    // statement lists run, as those overwrite it.
    pendingLabel_ = label;
    statement(s);
    label = {};
    if (endsFlow(s)) ended = true;
  }
}

void Analyzer::statement(const Node* s) {
  // When the guard refuses, the statement and whatever is nested in it go unchecked.
  Deeper deeper(*this, s);
  if (!deeper.ok) return;
  switch (s->kind) {
    case NodeKind::Assign: {
      const Node* tgt = s->child(0);
      const Node* val = s->child(1);
      if (!tgt) break;
      target(tgt, false);
      if (!val) break;
      ExprInfo v = value(val);
      // The type is read only after target() has looked at the left side. A target left without a
      // type skips the assignability check, though its right side has still been checked by
      // value().
      const Type* t = unit_.typeOf(tgt);
      if (t) assignable(v, t, val);
      break;
    }
    case NodeKind::If:
      for (const Node* arm = s->first; arm; arm = arm->next) {
        if (arm->kind == NodeKind::Arm) {
          condition(arm->child(0));
          stmtList(arm->child(1));
        } else if (arm->kind == NodeKind::Else) {
          stmtList(arm->first);
        }
      }
      break;
    case NodeKind::Case: {
      // The first child is the selector, or an empty node, and the arms are its siblings. In a
      // searched CASE the arms hold conditions; otherwise each arm's value is compared with the
      // selector's.
      const Node* sel = s->first;
      ExprInfo sv;
      if (sel && !sel->isEmpty()) sv = value(sel);
      for (const Node* arm = sel ? sel->next : nullptr; arm; arm = arm->next) {
        if (arm->kind == NodeKind::Arm) {
          if (s->has(kFlagSearched)) {
            condition(arm->child(0));
          } else {
            ExprInfo w = value(arm->child(0));
            // A negative cost means there is no conversion. The pair is rejected only if neither
            // side converts to the other, and an operand already in error draws no second report.
            if (sv.type && w.cat != ExprInfo::Cat::Error && sv.cat != ExprInfo::Cat::Error &&
                conversionCost(w.type, sv.type) < 0 && conversionCost(sv.type, w.type) < 0) {
              report(401, arm->child(0), w.type->describe() + " and " + sv.type->describe() + " cannot be compared");
            }
          }
          stmtList(arm->child(1));
        } else if (arm->kind == NodeKind::Else) {
          stmtList(arm->first);
        }
      }
      break;
    }
    case NodeKind::Loop: {
      const auto kind = static_cast<LoopKind>(s->op);
      // An unlabelled loop pushes an empty label too, which keeps this stack in step with
      // loopDepth_ and lets the pop below be unconditional.
      loopLabels_.push_back(pendingLabel_);
      ++loopDepth_;
      const Node* stmts = s->last;
      switch (kind) {
        case LoopKind::Basic:
          stmtList(stmts);
          break;
        case LoopKind::While:
          condition(s->child(0));
          stmtList(stmts);
          break;
        case LoopKind::ForRange: {
          // The bounds are checked before the loop's scope opens, so in FOR i IN 1 .. i the upper
          // bound means an outer i and not the index being declared.
          for (const Node* b : {s->child(0), s->child(1)}) {
            ExprInfo v = value(b);
            if (v.cat != ExprInfo::Cat::Error && conversionCost(v.type, baseType(TypeKind::Integer)) < 0) {
              report(401, b, v.type->describe() + " to HVS_INTEGER");
            }
          }
          openScope(ScopeKind::Loop, nullptr, pendingLabel_);
          declare(SymbolKind::LoopIndex, s->text, s, baseType(TypeKind::Integer));
          stmtList(stmts);
          closeScope();
          break;
        }
        case LoopKind::ForCursor: {
          const Node* c = s->child(0);
          // A cursor named without arguments still goes through call() with an empty list, so its
          // parameters are checked as in a call. If the type is unknown the record is declared as
          // Any, which lets the loop body be checked all the same.
          ExprInfo ci = c->kind == NodeKind::Call ? callOrIndex(c, false) : nameRef(c, true);
          if (ci.cat != ExprInfo::Cat::Cursor && ci.cat != ExprInfo::Cat::Error) {
            report(400, c, namePath(c) + " is not a cursor");
          } else if (ci.sym && ci.sym->kind == SymbolKind::Cursor && c->kind != NodeKind::Call) {
            std::vector<const Node*> none;
            call(ci.sym, c, none, false);  // defaults for its parameters
          }
          touch(kRnds, c->pos);
          openScope(ScopeKind::Loop, nullptr, pendingLabel_);
          declare(SymbolKind::LoopRecord, s->text, s, ci.type ? ci.type : baseType(TypeKind::Any));
          stmtList(stmts);
          closeScope();
          break;
        }
        case LoopKind::ForQuery: {
          // The query is checked, and its row type worked out, before the scope opens; the loop
          // record is therefore not visible inside its own query.
          sql(s->child(0));
          const Type* row = queryRow(s->child(0), "<query row>");
          openScope(ScopeKind::Loop, nullptr, pendingLabel_);
          declare(SymbolKind::LoopRecord, s->text, s, row);
          stmtList(stmts);
          closeScope();
          break;
        }
      }
      --loopDepth_;
      loopLabels_.pop_back();
      break;
    }
    case NodeKind::Exit:
      // The label is looked up among the loops of the current body only, since subprogramBody sets
      // the outer labels aside. With no loop around the EXIT, this test is skipped and no 502 is
      // reported.
      if (!s->text.empty() && loopDepth_ > 0 &&
          std::find(loopLabels_.begin(), loopLabels_.end(), s->text) == loopLabels_.end()) {
        report(502, s, "no enclosing loop is labelled " + std::string(s->text));
      }
      if (s->first && !s->first->isEmpty()) condition(s->first);
      break;
    case NodeKind::Raise:
      if (s->first && !s->first->isEmpty()) {
        Role role(*this, 21);
        ExprInfo e = nameRef(s->first, true);
        if (e.cat != ExprInfo::Cat::Exception && e.cat != ExprInfo::Cat::Error) {
          report(400, s->first, namePath(s->first) + " is not an exception");
        }
      }
      break;
    case NodeKind::Return: {
      const Symbol* sub = nullptr;
      // Takes the innermost body and stops at once; the loop form merely copes with an empty
      // stack. If there is no enclosing function, the returned expression is checked by itself and
      // compared with no type.
      for (auto it = bodies_.rbegin(); it != bodies_.rend(); ++it) {
        sub = it->subprogram;
        break;
      }
      if (s->first && !s->first->isEmpty()) {
        ExprInfo v = value(s->first);
        if (sub && sub->kind == SymbolKind::Function) assignable(v, sub->type, s->first);
      }
      break;
    }
    case NodeKind::CallStmt: {
      const Node* c = s->first;
      if (!c) break;
      if (c->kind == NodeKind::Call) {
        callOrIndex(c, true);
      } else {
        // The inner block confines the role to the name lookup, so it is gone before call() or
        // collectionMethod() runs. A bare name can be a subprogram with a symbol or a collection
        // method; any other name that is not already in error is reported as 308.
        ExprInfo f;
        {
          Role role(*this, 18);
          f = nameRef(c, true);
        }
        if (f.cat == ExprInfo::Cat::Subprogram && f.sym) {
          std::vector<const Node*> none;
          call(f.sym, c, none, true);
        } else if (f.cat == ExprInfo::Cat::Subprogram && !f.method.empty()) {
          collectionMethod(f, c, {}, true);
        } else if (f.cat != ExprInfo::Cat::Error) {
          report(308, c, namePath(c));
        }
      }
      break;
    }
    case NodeKind::Open:
    case NodeKind::Close:
    case NodeKind::Fetch: {
      const Node* c = s->child(0);
      if (!c) break;
      Role role(*this, 24);
      ExprInfo ci = c->kind == NodeKind::Call ? callOrIndex(c, false) : nameRef(c, true);
      // OPEN of a cursor without arguments is treated as a call with none, which checks its
      // parameters. CLOSE and FETCH pass no arguments, so they skip this.
      if (s->kind == NodeKind::Open && c->kind != NodeKind::Call && ci.sym && ci.sym->kind == SymbolKind::Cursor) {
        std::vector<const Node*> none;
        call(ci.sym, c, none, false);
      }
      if (const Node* args = s->child(1); s->kind == NodeKind::Open && args && args->kind == NodeKind::Call) {
        callOrIndex(args, false);
      }
      if (ci.cat != ExprInfo::Cat::Cursor && ci.cat != ExprInfo::Cat::Error) {
        report(400, c, namePath(c) + " is not a cursor");
      }
      if (s->kind == NodeKind::Open) touch(kRnds, s->pos);
      if (s->kind == NodeKind::Fetch) {
        const Node* targets = s->child(1);
        std::vector<const Node*> ts;
        for (const Node* t = targets ? targets->first : nullptr; t; t = t->next) {
          target(t, false);
          ts.push_back(t);
        }
        const Type* row = ci.type;
        // Targets are matched only when the row's fields are known. One record target takes the
        // row as a whole; otherwise the count must agree, so a row of three fields fetched into
        // two targets is a 501, and equal counts are compared by position. The ExprInfo objects
        // built here carry just a type, enough for assignable() to work without an expression.
        if (row && row->kind == TypeKind::Record && !row->fields.empty() && ci.cat == ExprInfo::Cat::Cursor) {
          if (ts.size() == 1 && unit_.typeOf(ts[0]) && unit_.typeOf(ts[0])->kind == TypeKind::Record) {
            ExprInfo r;
            r.type = row;
            assignable(r, unit_.typeOf(ts[0]), ts[0]);
          } else if (ts.size() != row->fields.size()) {
            report(501, ts.empty() ? targets : ts.front());
          } else {
            for (std::size_t i = 0; i < ts.size(); ++i) {
              ExprInfo r;
              r.type = row->fields[i].type;
              if (const Type* tt = unit_.typeOf(ts[i])) assignable(r, tt, ts[i]);
            }
          }
        }
      }
      break;
    }
    case NodeKind::Sql:
      sql(s);
      break;
    case NodeKind::Block: {
      // A label in the block node itself wins over the pending one. Declarations, statements and
      // handlers share this scope, so the handlers can see the block's variables.
      openScope(ScopeKind::Block, nullptr, s->text.empty() ? pendingLabel_ : s->text);
      declList(s->child(0));
      stmtList(s->child(1));
      if (const Node* hl = s->child(2); hl && !hl->isEmpty()) handlers(hl);
      closeScope();
      break;
    }
    default:
      break;
  }
}

// Checks each handler's exception names, then its statements in a scope of their own. OTHERS names
// no exception and needs no lookup. handlerDepth_ is raised only around the statements, not while
// the names are resolved.
void Analyzer::handlers(const Node* list) {
  for (const Node* h = list->first; h; h = h->next) {
    if (h->kind != NodeKind::Handler) continue;
    const Node* names = h->child(0);
    for (const Node* n = names ? names->first : nullptr; n; n = n->next) {
      if (n->kind == NodeKind::Others) continue;
      Role role(*this, 21);
      ExprInfo e = nameRef(n, true);
      if (e.cat != ExprInfo::Cat::Exception && e.cat != ExprInfo::Cat::Error) {
        report(400, n, namePath(n) + " is not an exception");
      }
    }
    ++handlerDepth_;
    openScope(ScopeKind::Handler, nullptr);
    stmtList(h->child(1));
    closeScope();
    --handlerDepth_;
  }
}

// Describes a table once and keeps the answer. A failed description is stored as an empty column
// list, so the describer is not asked again and the table simply has no known columns. The name
// splits at its first dot: HR.EMP is described as owner HR and table EMP, a plain EMP with an
// empty owner. options_.describer must be set; callers test it first.
const std::vector<ColumnInfo>& Analyzer::tableColumns(const std::string& t) {
  auto it = described_.find(t);
  if (it == described_.end()) {
    std::vector<ColumnInfo> cols;
    const std::size_t dot = t.find('.');
    const bool ok = dot == std::string::npos ? options_.describer->describe({}, t, cols)
                                             : options_.describer->describe(std::string_view(t).substr(0, dot),
                                                                            std::string_view(t).substr(dot + 1), cols);
    if (!ok) cols.clear();
    it = described_.emplace(t, std::move(cols)).first;
  }
  return it->second;
}

// The comparison is exact, and a table that could not be described matches nothing, so a name it
// might contain can still be taken for a variable.
bool Analyzer::isColumn(const std::vector<std::string>& tables, std::string_view name) {
  for (const std::string& t : tables) {
    for (const ColumnInfo& c : tableColumns(t)) {
      if (c.name == name) return true;
    }
  }
  return false;
}

// Whether a name written in SQL (a name path, or an element or call
// written name(...)) is a Halvec value, bound into the statement, rather
// than SQL's own: a column of a table in scope, a table or its alias, an SQL
// function, or a stored function the database calls. Inside SQL a column
// beats a variable of the same name.
bool Analyzer::sqlNameIsValue(const Node* v, const std::vector<std::string>& correlations,
                              const std::vector<std::string>& tables) {
  // Walks down the left side to the leading identifier. For a.b.c, a Dot over a Dot, only the
  // inner node has an identifier as its first child, so member ends up on the selector b and head
  // on a.
  const Node* head = v;
  const Node* member = nullptr;  // the selector right after the head
  while (head->kind == NodeKind::Dot || head->kind == NodeKind::Call) {
    if (head->kind == NodeKind::Dot && head->first->kind == NodeKind::Ident) member = head;
    head = head->first;
  }
  if (head->kind != NodeKind::Ident) return false;
  // alias.column and table.column of the statement's own tables.
  if (v != head && std::find(correlations.begin(), correlations.end(), head->text) != correlations.end())
    return false;
  const Symbol* hs = lookup(head->text);
  if (!hs) {
    // A name of STANDARD counts only if it is marked procedural; other names found there are
    // dropped and stay SQL text.
    hs = findStandard(head->text);
    if (hs && !hs->has(kSymProcedural)) hs = nullptr;
  }
  // pkg.variable of a package of another unit.
  if (!hs && member) hs = lookupAll(head->text, head->pos);
  if (!hs) return false;
  if (hs->kind == SymbolKind::Package) {
    // A package's variable or constant is a value; its functions stay SQL
    // text, for the database to call as stored functions.
    const Symbol* m = member ? packageMember(hs, member->text) : nullptr;
    return m && (m->kind == SymbolKind::Variable || m->kind == SymbolKind::Constant);
  }
  // Variables, constants, parameters and loop names are values, and so is a function of this unit
  // written without parentheses. Types, cursors and other symbols without the procedural flag are
  // left to SQL.
  const bool isValue = hs->kind == SymbolKind::Variable || hs->kind == SymbolKind::Constant ||
                       hs->kind == SymbolKind::Parameter || hs->kind == SymbolKind::LoopIndex ||
                       hs->kind == SymbolKind::LoopRecord || hs->has(kSymProcedural) ||
                       (hs->kind == SymbolKind::Function && hs->unit == &unit_);
  // name(...) of a subprogram stays SQL: SQL calls no client subprogram.
  if (!isValue || (hs->isSubprogram() && v->kind == NodeKind::Call)) return false;
  // A plain name that is a column of a table in scope is the column.
  if (v == head && options_.describer && hs->kind != SymbolKind::Function && isColumn(tables, head->text))
    return false;
  return true;
}

// SQL finds no subprogram of the program, but a function the package
// declares in its specification is a stored function SQL can call: named
// without the package inside the package's body, it is sent qualified, so
// it means in SQL what it means in the body around it.
std::string Analyzer::sqlCallQualifier(const Node* ref) const {
  if (ref->kind != NodeKind::SqlGroup || !(unit_.kind & kUnitPackageBody) || !unit_.spec) return {};
  const Node* v = sqlValueOf(ref);
  if (v->kind != NodeKind::Call || !v->first || v->first->kind != NodeKind::Ident) return {};
  const Symbol* hs = lookup(v->first->text);
  bool visible = false;
  // Goes through the whole overload chain, since one overload declared in the specification is
  // enough for the database to know the name. Functions private to the body get no qualifier.
  for (const Symbol* o = hs; o && hs->kind == SymbolKind::Function; o = o->nextOverload)
    visible = visible || (o->kind == SymbolKind::Function && o->has(kSymVisible) && o->unit == unit_.spec.get());
  if (!visible) return {};
  auto quoted = [](std::string_view n) {
    std::string out = "\"";
    out += n;
    return out + "\".";
  };
  const CheckedUnit& spec = *unit_.spec;
  // Yields a prefix with its trailing dot: owner HR and package PAY give "HR"."PAY". and, without
  // an owner, just "PAY". is produced.
  return (spec.owner.empty() ? std::string() : quoted(spec.owner)) + quoted(spec.name);
}

// A member of a package: its specification's, or, for the package being
// compiled, its body's then its specification's.
const Symbol* Analyzer::packageMember(const Symbol* pkg, std::string_view name) const {
  // For the package being compiled, the search starts at the nearest package scope and goes
  // outward. Scopes of subprograms and blocks inside it are passed over, so a qualified name does
  // not pick up a local variable of the same name.
  if (pkg->unit == &unit_ || (unit_.spec && pkg->unit == unit_.spec.get())) {
    for (const Scope* s = scope_; s; s = s->parent) {
      if (s->kind != ScopeKind::PackageBody && s->kind != ScopeKind::PackageSpec) continue;
      for (const Scope* t = s; t; t = t->parent) {
        if (const Symbol* m = t->find(name)) return m;
      }
      break;
    }
  }
  return pkg->members ? pkg->members->find(name) : nullptr;
}

void Analyzer::sql(const Node* s) {
  const auto kind = static_cast<SqlKind>(s->op);
  // A stored unit depends on every table its SQL names, as on a %TYPE's:
  // describing each is what records it.
  if (options_.storedUnit && options_.describer) {
    // The result is discarded because the call itself is what counts.
    for (const std::string& t : sqlTables(s)) (void)tableColumns(t);
  }
  switch (kind) {
    case SqlKind::SelectInto:
    case SqlKind::Query:
      touch(kRnds, s->pos);
      break;
    default:
      touch(kWnds, s->pos);
      break;
  }
  const Node* into = s->child(0);
  const Node* refs = s->child(1);
  std::vector<std::vector<std::string>> scopes;  // per ref: the tables whose columns it sees
  bool scopesRead = false;
  std::vector<std::string> correlations;
  bool correlationsRead = false;
  std::size_t skip = 0;  // refs inside a group bound as a whole
  std::size_t index = 0;
  ++sqlDepth_;
  // index advances in the loop header so that references passed over by continue still count;
  // scopes[index] would otherwise belong to a different reference.
  for (const Node* r = refs ? refs->first : nullptr; r; r = r->next, ++index) {
    // A group bound as a whole is followed by the references inside it, and op says how many. With
    // op = 2 the next two are passed over, as their values are already part of the group's. A
    // group left as SQL never sets skip, so its inner references are looked at one by one.
    if (skip > 0) {
      --skip;
      continue;
    }
    if (!r->next && s->has(kFlagCurrentOf)) {
      // WHERE CURRENT OF c: the last reference names a cursor, not a value.
      ExprInfo c = nameRef(r, true);
      if (c.cat != ExprInfo::Cat::Cursor && c.cat != ExprInfo::Cat::Error) {
        report(400, r, namePath(r) + " is not a cursor");
      }
      continue;
    }
    if (r->kind == NodeKind::Host) {
      // A host reference is always bound. The entry fetched with facts.at must exist by then, so
      // the name has to be resolved first.
      nameRef(r, false);
      unit_.binds.push_back(r);
      unit_.facts.at(r).bind = true;
      continue;
    }
    const Node* v = sqlValueOf(r);
    // Only references flagged as possible columns need the test; the rest are values outright.
    // Correlations and scopes are worked out at the first such reference and reused, which spares
    // statements that have none.
    if (r->has(kFlagMaybeColumn)) {
      if (!correlationsRead) {
        correlations = sqlCorrelations(s);
        correlationsRead = true;
      }
      if (!scopesRead) {
        scopes = sqlScopes(s);
        scopesRead = true;
      }
      const std::vector<std::string> none;
      if (!sqlNameIsValue(v, correlations, index < scopes.size() ? scopes[index] : none)) {
        if (std::string q = sqlCallQualifier(r); !q.empty()) unit_.sqlQualifiers[r] = std::move(q);
        continue;
      }
    }
    ExprInfo e = value(v);
    // An expression in error is not added to binds. The others are added in the order of the
    // references, and the fact is marked on the value node v, not on the reference r around it.
    if (e.cat != ExprInfo::Cat::Error) {
      unit_.binds.push_back(v);
      unit_.facts.at(v).bind = true;
    }
    if (r->kind == NodeKind::SqlGroup) skip = r->op;
  }
  --sqlDepth_;
  std::size_t targets = 0;
  const Node* firstTarget = nullptr;
  // INTO targets are handled after sqlDepth_ has been lowered, because they are variables of the
  // program and not names inside the SQL.
  for (const Node* t = into && !into->isEmpty() ? into->first : nullptr; t; t = t->next) {
    target(t, false);
    if (!firstTarget) firstTarget = t;
    ++targets;
  }
  // SELECT ... INTO: as many targets as selected items, or one record.
  if (kind == SqlKind::SelectInto && firstTarget) {
    const Type* t0 = unit_.typeOf(firstTarget);
    // A single target of Record, Object or Any type can take the whole row, so the count is not
    // compared. An item count of 0 also switches the comparison off.
    const bool record = targets == 1 && t0 && (t0->kind == TypeKind::Record || t0->kind == TypeKind::Any ||
                                               t0->kind == TypeKind::Object);
    const std::size_t items = selectItems(s->text);
    if (items && !record && items != targets) report(501, firstTarget);
  }
}

// The number of items of a SELECT list (0 when it holds * or cannot be told),
// read from the normalised text (tokens separated by one blank).
std::size_t Analyzer::selectItems(std::string_view text) {
  if (text.substr(0, 7) != "SELECT ") return 0;
  int depth = 0;
  bool quoted = false;
  std::size_t items = 1;
  // Starts at the blank after SELECT, so the keyword tests can match with their leading blank. In
  // SELECT A , F ( B , C ) FROM T the first comma makes two items, the one at depth 1 is ignored,
  // and FROM ends the scan with 2.
  for (std::size_t i = 6; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      quoted = !quoted;  // '' inside a literal toggles twice
    } else if (quoted) {
      continue;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (depth == 0) {
      if (c == ',') ++items;
      // A multiplication outside parentheses gives 0 as well, so that list goes uncounted. The
      // star of COUNT ( * ) sits at depth 1 and does no harm.
      if (c == '*') return 0;
      if (text.compare(i, 6, " FROM ") == 0 || text.compare(i, 6, " INTO ") == 0) return items;
    }
  }
  return 0;
}

// GOTO may jump within its statement list or out to an enclosing one of the
// same body, never into IF, LOOP or block, nor from a handler into its block.
void Analyzer::gotoCheck(const Node* stmts, const Node* hl) {
  std::vector<std::string_view> visible;
  struct Walker {
    Analyzer& a;
    std::vector<std::string_view>& visible;
    void list(const Node* l) {
      if (!l) return;
      // The labels of the whole list are pushed before its statements are visited, so a GOTO can
      // jump forward as well as back. Cutting the vector back to mark hides them again from
      // sibling and outer lists.
      const std::size_t mark = visible.size();
      for (const Node* s = l->first; s; s = s->next) {
        if (s->kind == NodeKind::Label) visible.push_back(s->text);
      }
      for (const Node* s = l->first; s; s = s->next) stmt(s);
      visible.resize(mark);
    }
    void stmt(const Node* s) {
      switch (s->kind) {
        case NodeKind::Goto:
          if (std::find(visible.begin(), visible.end(), s->text) == visible.end()) {
            a.report(307, s, std::string(s->text));
          }
          break;
        case NodeKind::If:
        case NodeKind::Case:
          for (const Node* arm = s->first; arm; arm = arm->next) {
            if (arm->kind == NodeKind::Arm) list(arm->child(1));
            if (arm->kind == NodeKind::Else) list(arm->first);
          }
          break;
        case NodeKind::Loop:
          list(s->last);
          break;
        case NodeKind::Block: {
          // The block's labels are gone once its list returns, so a handler sees those of
          // enclosing lists but none from the block it serves.
          list(s->child(1));
          const Node* hl = s->child(2);
          for (const Node* h = hl ? hl->first : nullptr; h; h = h->next) {
            if (h->kind == NodeKind::Handler) list(h->child(1));
          }
          break;
        }
        default:
          break;
      }
    }
  } w{*this, visible};
  w.list(stmts);
  // A body's handlers cannot jump back into the body.
  for (const Node* h = hl && !hl->isEmpty() ? hl->first : nullptr; h; h = h->next) {
    if (h->kind == NodeKind::Handler) w.list(h->child(1));
  }
}

// Whether control may run off the end of a list, which subprogramBody uses to find functions that
// can finish without RETURN. A missing or empty list can.
bool Analyzer::canEnd(const Node* list) const {
  if (!list) return true;
  const Node* last = nullptr;
  for (const Node* s = list->first; s; s = s->next) {
    if (s->kind == NodeKind::Label) {
      last = nullptr;  // reachable again from a GOTO
      continue;
    }
    last = s;
    if (endsFlow(s)) break;
  }
  if (!last) return true;
  switch (last->kind) {
    case NodeKind::Return:
    case NodeKind::Raise:
    case NodeKind::Goto:
      return false;
    case NodeKind::If:
    case NodeKind::Case: {
      bool hasElse = false;
      for (const Node* arm = last->first; arm; arm = arm->next) {
        // One arm that can run to its end is enough. When none can, an IF without ELSE may still
        // be skipped entirely and so passes control on.
        if (arm->kind == NodeKind::Arm && canEnd(arm->child(1))) return true;
        if (arm->kind == NodeKind::Else) {
          hasElse = true;
          if (canEnd(arm->first)) return true;
        }
      }
      // A CASE statement without ELSE raises when nothing matches.
      return last->kind == NodeKind::If && !hasElse;
    }
    case NodeKind::Loop:
      // WHILE and FOR loops can finish on their own; a basic loop can only be left through an EXIT
      // somewhere inside it.
      return static_cast<LoopKind>(last->op) != LoopKind::Basic || containsExit(last->last);
    case NodeKind::Block: {
      // A block passes control on if its statements do or if any one of its handlers does, because
      // an exception may lead there instead.
      if (canEnd(last->child(1))) return true;
      const Node* hl = last->child(2);
      for (const Node* h = hl ? hl->first : nullptr; h; h = h->next) {
        if (h->kind == NodeKind::Handler && canEnd(h->child(1))) return true;
      }
      return false;
    }
    default:
      return true;
  }
}

}  // namespace engine::sema
