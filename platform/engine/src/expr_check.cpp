// Expressions: operand types, implicit conversions, three-valued logic and
// the types of results; folding of literal operands.
#include <array>
#include <vector>

#include "analyzer.h"

namespace engine::sema {

namespace {

// Leaves the constant part of the result at its default; callers that know a literal or folded
// value set it afterwards.
ExprInfo valueInfo(const Type* t) {
  ExprInfo e;
  e.cat = ExprInfo::Cat::Value;
  e.type = t;
  return e;
}

// True for an unknown type and for the type of NULL. Callers use it to skip checks that such an
// operand cannot meaningfully fail.
bool isAny(const Type* t) { return family(t) == Family::Any || family(t) == Family::Null; }

}  // namespace

// Runs expr and insists that the result is a value. A non-value is reported once and turned into
// an Error of type Any, which lets enclosing checks recognise it and stay quiet. The type in the
// answer is not null, since expr fills it in.
ExprInfo Analyzer::value(const Node* e) {
  ExprInfo v = expr(e);
  if (!e) return v;
  if (v.isValue() || v.cat == ExprInfo::Cat::Error) return v;
  if (v.cat == ExprInfo::Cat::Subprogram && v.sym) {
    report(308, e, std::string(v.sym->name));
  } else {
    report(400, e, namePath(e) + " is not a value");
  }
  v.cat = ExprInfo::Cat::Error;
  v.type = baseType(TypeKind::Any);
  return v;
}

// A missing or empty condition passes without a report, and so does one whose type is unknown or
// NULL; other types must be BOOLEAN.
void Analyzer::condition(const Node* e) {
  if (!e || e->isEmpty()) return;
  ExprInfo v = value(e);
  if (v.cat != ExprInfo::Cat::Error && !isAny(v.type) && v.type->kind != TypeKind::Boolean) report(408, e);
}

// Answers whether a value may go into the type, reporting at the given node when it may not. An
// operand already in error, or a missing target type, counts as assignable so that one mistake
// gives one report. A negative conversion cost means no conversion exists.
bool Analyzer::assignable(const ExprInfo& from, const Type* to, const Node* at) {
  if (from.cat == ExprInfo::Cat::Error || !to) return true;
  // Tested before the conversion cost, so that a NULL literal going into a NOT NULL type gets its
  // own report instead of depending on type compatibility.
  if (from.nullLit && to->notNull) {
    report(406, at);
    return false;
  }
  if (conversionCost(from.type, to) >= 0) return true;
  if (from.type->isScalar() && to->isScalar()) {
    report(401, at, from.type->describe() + " to " + to->describe());
  } else {
    report(400, at, from.type->describe() + " into " + to->describe());
  }
  return false;
}

// Resolves a name that is about to be written. Variables pass, errors have been reported already,
// and a loop index or other category is refused. The forOut flag changes just the number of the
// general report.
void Analyzer::target(const Node* e, bool forOut) {
  if (!e) return;
  // The flag surrounds this single lookup and is cleared straight after it, so that later lookups
  // are not taken for writes.
  writing_ = true;
  ExprInfo t = nameRef(e, false);
  writing_ = false;
  unit_.facts.at(e).type = t.type;
  switch (t.cat) {
    case ExprInfo::Cat::Variable:
      if (t.sym && t.sym->has(kSymPackageLevel)) touch(kWnps, e->pos);
      return;
    case ExprInfo::Cat::Error:
      return;
    case ExprInfo::Cat::LoopIndex:
      report(505, e, namePath(e));
      return;
    default:
      report(forOut ? 603 : 403, e, namePath(e));
      return;
  }
}

namespace {

// An object type with a MAP or ORDER method.
bool ordered(const Type* t) {
  if (!t->decl || !t->decl->members) return false;
  for (const Symbol* m : t->decl->members->symbols()) {
    if (m->isSubprogram() && m->decl && (m->decl->has(kFlagMap) || m->decl->has(kFlagOrder))) return true;
  }
  return false;
}

}  // namespace

// Checks the operands of one operator, picks the result type and folds the constant. When either
// operand is in error the checks are skipped for both, but a result type is still chosen so that
// analysis can go on. The left operand's node is e->first and the right one's is its next sibling,
// which is where operand reports are placed.
ExprInfo Analyzer::binary(const Node* e, const ExprInfo& a, const ExprInfo& b) {
  const auto op = static_cast<Op>(e->op);
  ExprInfo r;
  const bool bad = a.cat == ExprInfo::Cat::Error || b.cat == ExprInfo::Cat::Error;
  const Family fa = family(a.type);
  const Family fb = family(b.type);
  switch (op) {
    case Op::And:
    case Op::Or:
      for (const ExprInfo* x : {&a, &b}) {
        if (!bad && !isAny(x->type) && x->type->kind != TypeKind::Boolean) {
          report(408, x == &a ? e->first : e->first->next);
        }
      }
      r = valueInfo(baseType(TypeKind::Boolean));
      break;
    case Op::Concat:
      for (const ExprInfo* x : {&a, &b}) {
        Family f = family(x->type);
        if (!bad && (f == Family::Boolean || f == Family::Composite || f == Family::Lob)) {
          report(401, x == &a ? e->first : e->first->next, x->type->describe() + " to VARCHAR2");
        }
      }
      r = valueInfo(baseType(TypeKind::Varchar));
      break;
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Gt:
    case Op::Le:
    case Op::Ge:
      // Conversion in one direction is enough: the operands are refused as incomparable only when
      // neither type converts to the other.
      if (!bad && conversionCost(a.type, b.type) < 0 && conversionCost(b.type, a.type) < 0) {
        report(401, e, a.type->describe() + " and " + b.type->describe() + " cannot be compared");
      } else if (!bad && (a.type->kind == TypeKind::Record || a.type->isCollection())) {
        report(400, e, "records and collections cannot be compared");
      } else if (!bad && op != Op::Eq && op != Op::Ne && a.type->kind == TypeKind::Object && !ordered(a.type)) {
        report(400, e, "objects without a MAP or ORDER method have no order");
      }
      r = valueInfo(baseType(TypeKind::Boolean));
      break;
    default: {  // arithmetic
      const Type* t = baseType(TypeKind::Number);
      if (fa == Family::Any || fb == Family::Any) {
        // An operand of unknown type (host variable, or reported already).
        if (fa == Family::Date || fb == Family::Date) t = baseType(TypeKind::Any);
      } else if (fa == Family::Date || fb == Family::Date) {
        // DATE ± NUMBER is a DATE; DATE - DATE is a NUMBER of days.
        if (fa == Family::Date && fb == Family::Date && op == Op::Sub) {
          t = baseType(TypeKind::Number);
        } else if ((op == Op::Add && (fa == Family::Date) != (fb == Family::Date)) ||
                   (op == Op::Sub && fa == Family::Date)) {
          t = baseType(TypeKind::Date);
          // The operand that is not the DATE must convert to NUMBER. NUMBER - DATE does not get
          // here: subtraction requires the DATE on the left, so it falls to the report below.
          const ExprInfo& n = fa == Family::Date ? b : a;
          if (!bad && conversionCost(n.type, baseType(TypeKind::Number)) < 0) {
            report(401, e, n.type->describe() + " to NUMBER");
            t = baseType(TypeKind::Any);
          }
        } else {
          if (!bad) report(401, e, "DATE operands of " + std::string(opName(op)));
          t = baseType(TypeKind::Any);  // reported once, not again by each enclosing operator
        }
      } else {
        for (const ExprInfo* x : {&a, &b}) {
          if (!bad && conversionCost(x->type, baseType(TypeKind::Number)) < 0) {
            report(401, x == &a ? e->first : e->first->next, x->type->describe() + " to NUMBER");
            t = baseType(TypeKind::Any);
          }
        }
        // Division and power are left out because whole operands can give a fraction: 7 / 2 is 3.5
        // and 2 ** -1 is 0.5.
        if (a.type->kind == TypeKind::Integer && b.type->kind == TypeKind::Integer && op != Op::Div &&
            op != Op::Power) {
          t = baseType(TypeKind::Integer);
        }
      }
      r = valueInfo(t);
      break;
    }
  }
  r.value = foldBinary(op, a.value, b.value);
  return r;
}

// What analysis learnt about an expression, kept with its node.
void Analyzer::keepFacts(const Node* e, const ExprInfo& r) {
  if (!r.isValue()) return;
  unit_.facts.at(e).type = r.type;
  const bool literal = e->kind == NodeKind::NumberLit || e->kind == NodeKind::StringLit ||
                       e->kind == NodeKind::BoolLit || e->kind == NodeKind::NullLit;
  if (r.value.known() && !literal) unit_.folded[e] = r.value;
}

// Dispatches on the node kind and answers with a type that is not null, even for errors, because
// callers dereference it unchecked. Apart from names, results are built here; value() adds the
// demand that the result be a value.
ExprInfo Analyzer::expr(const Node* e) {
  ExprInfo r;
  if (!e) {  // a part the parser could not read (reported there)
    r.cat = ExprInfo::Cat::Error;
    r.type = baseType(TypeKind::Any);
    return r;
  }
  // Held until the end of the call, so nested calls run while it exists. When it is not ok, the
  // children are not visited.
  Deeper deeper(*this, e);
  const bool operands = e->kind == NodeKind::Unary || e->kind == NodeKind::Binary || e->kind == NodeKind::IsNull ||
                        e->kind == NodeKind::Like || e->kind == NodeKind::Between || e->kind == NodeKind::In;
  if (!deeper.ok || reporter_.stopped() || (operands && !e->first)) {
    r.cat = ExprInfo::Cat::Error;
    r.type = baseType(TypeKind::Any);
    return r;
  }
  switch (e->kind) {
    case NodeKind::NumberLit:
      r = valueInfo(baseType(TypeKind::Number));
      r.value = literal(e);
      break;
    case NodeKind::StringLit:
      r = valueInfo(baseType(TypeKind::Varchar));
      r.value = literal(e);
      break;
    case NodeKind::BoolLit:
      r = valueInfo(baseType(TypeKind::Boolean));
      r.value = literal(e);
      break;
    case NodeKind::NullLit:
      r = valueInfo(baseType(TypeKind::Null));
      // Set for the literal itself. An operator whose result folds to NULL starts from a fresh
      // ExprInfo and does not carry the flag, so assignable treats the two differently.
      r.nullLit = true;
      r.value.kind = Value::Kind::Null;
      break;
    case NodeKind::Ident:
    case NodeKind::Dot:
    case NodeKind::Call:
    case NodeKind::Attr:
    case NodeKind::Host:
      r = nameRef(e, false);
      break;
    case NodeKind::Unary: {
      const auto op = static_cast<Op>(e->op);
      ExprInfo a = value(e->first);
      if (op == Op::Not) {
        if (!isAny(a.type) && a.type->kind != TypeKind::Boolean && a.cat != ExprInfo::Cat::Error) {
          report(408, e->first);
        }
        r = valueInfo(baseType(TypeKind::Boolean));
      } else {
        Family f = family(a.type);
        if (f != Family::Numeric && f != Family::Character && !isAny(a.type) && a.cat != ExprInfo::Cat::Error) {
          report(401, e->first, a.type->describe() + " to NUMBER");
        }
        // Takes the base of an integer type instead of the type itself, since a range that holds
        // for the operand need not hold once its sign changes.
        r = valueInfo(a.type->kind == TypeKind::Integer ? a.type->base : baseType(TypeKind::Number));
      }
      r.value = foldUnary(op, a.value);
      break;
    }
    case NodeKind::Binary: {
      // A left-deep chain (a || b || c ..., a + b + c ...) is walked in a loop,
      // so long chains cost no stack.
      std::size_t length = 1;
      // Counts the operators down the left side. A Binary child without operands is not counted;
      // it is handed to value() as the leftmost operand, where expr answers Error for it.
      for (const Node* n = e; n->first && n->first->kind == NodeKind::Binary && n->first->first; n = n->first) {
        ++length;
      }
      // Chains of up to 16 operators use this array; longer ones move to the vector.
      std::array<const Node*, 16> inPlace{};
      std::vector<const Node*> onHeap;
      const Node** spine = inPlace.data();
      if (length > inPlace.size()) {
        onHeap.resize(length);
        spine = onHeap.data();
      }
      spine[0] = e;
      for (std::size_t i = 1; i < length; ++i) spine[i] = spine[i - 1]->first;
      // For a + b + c, spine[0] is the outer operator and spine[1] is a + b. The walk starts with
      // a, combines it with b at spine[1], then combines that result with c at spine[0]. Right
      // operands still go through recursion.
      ExprInfo acc = value(spine[length - 1]->first);
      for (std::size_t i = length; i-- > 0;) {
        const Node* n = spine[i];
        ExprInfo rhs = value(n->first->next);
        acc = binary(n, acc, rhs);
        // Inner operators do not pass through expr, so their facts are stored here. The outermost
        // one is left to the call at the end of expr.
        if (n != e) keepFacts(n, acc);
      }
      r = acc;
      break;
    }
    case NodeKind::IsNull:
      // Evaluated for its reports alone: operands of every type may be tested for NULL.
      value(e->first);
      r = valueInfo(baseType(TypeKind::Boolean));
      break;
    case NodeKind::Like: {
      for (const Node* k = e->first; k; k = k->next) {
        if (k->isEmpty()) continue;
        ExprInfo v = value(k);
        if (v.cat != ExprInfo::Cat::Error && conversionCost(v.type, baseType(TypeKind::Varchar)) < 0) {
          report(401, k, v.type->describe() + " to VARCHAR2");
        }
      }
      r = valueInfo(baseType(TypeKind::Boolean));
      break;
    }
    case NodeKind::Between:
    case NodeKind::In: {
      ExprInfo x = value(e->first);
      // Each later operand is compared with the first one, not with its neighbours, and conversion
      // in either direction is enough.
      for (const Node* k = e->first->next; k; k = k->next) {
        ExprInfo v = value(k);
        if (x.cat != ExprInfo::Cat::Error && v.cat != ExprInfo::Cat::Error &&
            conversionCost(v.type, x.type) < 0 && conversionCost(x.type, v.type) < 0) {
          report(401, k, v.type->describe() + " and " + x.type->describe() + " cannot be compared");
        }
      }
      r = valueInfo(baseType(TypeKind::Boolean));
      break;
    }
    // Runs in two passes. The first checks selector and arms and takes the result type from the
    // base type of the first arm whose type is known and not NULL; the second checks the results
    // against it. With results NULL, 1 and 'x' the type comes from 1, and the NULL before it is
    // checked too. If no arm supplies a type, the result has the type of NULL.
    case NodeKind::CaseExpr: {
      const Node* sel = e->first;
      ExprInfo s;
      const bool searched = e->has(kFlagSearched);
      if (sel && !sel->isEmpty()) s = value(sel);
      const Type* t = nullptr;
      std::vector<std::pair<ExprInfo, const Node*>> results;
      for (const Node* arm = sel ? sel->next : nullptr; arm; arm = arm->next) {
        const Node* v = nullptr;
        if (arm->kind == NodeKind::Arm) {
          if (searched) {
            condition(arm->first);
          } else {
            ExprInfo w = value(arm->first);
            // The selector has no type when none was evaluated, and then there is nothing to
            // compare the arm with.
            if (s.type && w.cat != ExprInfo::Cat::Error && conversionCost(w.type, s.type) < 0 &&
                conversionCost(s.type, w.type) < 0) {
              report(401, arm->first, w.type->describe() + " and " + s.type->describe() + " cannot be compared");
            }
          }
          v = arm->child(1);
        } else if (arm->kind == NodeKind::Else) {
          v = arm->first;
        }
        if (!v) continue;
        ExprInfo x = value(v);
        if (!t && !isAny(x.type)) t = x.type->base;
        results.emplace_back(x, v);
      }
      if (t) {
        for (auto& [x, v] : results) assignable(x, t, v);
      }
      r = valueInfo(t ? t : baseType(TypeKind::Null));
      break;
    }
    default:
      r = valueInfo(baseType(TypeKind::Any));
      r.cat = ExprInfo::Cat::Error;
      break;
  }
  if (!r.type) r.type = baseType(TypeKind::Any);
  keepFacts(e, r);
  return r;
}

}  // namespace engine::sema
