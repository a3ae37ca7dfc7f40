// Constant folding where the result is exact: NUMBER arithmetic through
// core::Number, concatenation, comparisons and three-valued logic. Anything
// that would raise at run time (division by zero, overflow) is left unfolded.
#include "analyzer.h"

namespace engine::sema {

namespace {

Value boolean(bool b) {
  Value v;
  v.kind = Value::Kind::Boolean;
  v.boolean = b;
  return v;
}

Value null() {
  Value v;
  v.kind = Value::Kind::Null;
  return v;
}

Value number(const core::Number& n) {
  Value v;
  v.kind = Value::Kind::Number;
  v.number = n;
  return v;
}

// -1, 0, 1 for two values of one kind; 2 when they cannot be compared here.
int compare(const Value& a, const Value& b) {
  if (a.kind == Value::Kind::Number && b.kind == Value::Kind::Number) return a.number.compare(b.number);
  if (a.kind == Value::Kind::Text && b.kind == Value::Kind::Text) {
    // Reduced to -1, 0 or 1 because std::string::compare promises just a sign; a raw 2 would be
    // mistaken for the "cannot be compared" answer.
    int c = a.text.compare(b.text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return 2;
}

}  // namespace

// Turns a literal node into its constant. A number that cannot be read stays unknown, and an empty
// string becomes NULL, the same rule that concatenation applies to its result.
Value Analyzer::literal(const Node* n) {
  Value v;
  switch (n->kind) {
    case NodeKind::NumberLit: {
      auto r = core::Number::fromText(n->text);
      if (r.ok()) v = number(*r);
      break;
    }
    case NodeKind::StringLit:
      v.text = stringValue(n);
      v.kind = v.text.empty() ? Value::Kind::Null : Value::Kind::Text;
      break;
    case NodeKind::BoolLit:
      v = boolean(n->op != 0);
      break;
    case NodeKind::NullLit:
      v = null();
      break;
    default:
      break;
  }
  return v;
}

// Unknown stays unknown and NULL stays NULL. An operand of the wrong kind, such as text under a
// minus sign, is not converted here but left unfolded.
Value Analyzer::foldUnary(Op op, const Value& a) {
  if (!a.known()) return {};
  if (op == Op::Not) {
    if (a.kind == Value::Kind::Null) return null();
    return a.kind == Value::Kind::Boolean ? boolean(!a.boolean) : Value{};
  }
  if (a.kind == Value::Kind::Null) return null();
  if (a.kind != Value::Kind::Number) return {};
  return op == Op::Neg ? number(a.number.negate()) : a;
}

Value Analyzer::foldBinary(Op op, const Value& a, const Value& b) {
  // Three-valued logic decides some results with one operand unknown.
  if (op == Op::And || op == Op::Or) {
    const bool decider = op == Op::Or;  // TRUE decides OR, FALSE decides AND
    // Must come before the test for unknown operands: FALSE AND x is FALSE and x OR TRUE is TRUE
    // whatever x is. NULL AND TRUE is not decided here and becomes NULL below.
    if ((a.kind == Value::Kind::Boolean && a.boolean == decider) ||
        (b.kind == Value::Kind::Boolean && b.boolean == decider)) {
      return boolean(decider);
    }
    if (!a.known() || !b.known()) return {};
    if (a.kind == Value::Kind::Null || b.kind == Value::Kind::Null) return null();
    if (a.kind != Value::Kind::Boolean || b.kind != Value::Kind::Boolean) return {};
    return boolean(decider ? (a.boolean || b.boolean) : (a.boolean && b.boolean));
  }
  if (!a.known() || !b.known()) return {};
  if (op == Op::Concat) {
    // NULL is the empty string here.
    auto text = [](const Value& v) -> std::string {
      if (v.kind == Value::Kind::Text) return v.text;
      if (v.kind == Value::Kind::Number) return v.number.toText();
      return {};
    };
    // BOOLEAN has no text form here. For the rest, 'a' || NULL gives 'a', and NULL || NULL gives
    // an empty text that becomes NULL again.
    if (a.kind == Value::Kind::Boolean || b.kind == Value::Kind::Boolean) return {};
    Value v;
    v.text = text(a) + text(b);
    v.kind = v.text.empty() ? Value::Kind::Null : Value::Kind::Text;
    return v;
  }
  // Placed after concatenation, which is the one operator past AND and OR that does not turn a
  // NULL operand into a NULL result.
  if (a.kind == Value::Kind::Null || b.kind == Value::Kind::Null) return null();
  switch (op) {
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Gt:
    case Op::Le:
    case Op::Ge: {
      int c = compare(a, b);
      // Operands of different kinds, or two BOOLEAN values, stay unfolded instead of being
      // converted here.
      if (c == 2) return {};
      switch (op) {
        case Op::Eq: return boolean(c == 0);
        case Op::Ne: return boolean(c != 0);
        case Op::Lt: return boolean(c < 0);
        case Op::Gt: return boolean(c > 0);
        case Op::Le: return boolean(c <= 0);
        default: return boolean(c >= 0);
      }
    }
    default:
      break;
  }
  if (a.kind != Value::Kind::Number || b.kind != Value::Kind::Number) return {};
  core::Result<core::Number> r = core::Status::Ok;
  switch (op) {
    case Op::Add: r = a.number.add(b.number); break;
    case Op::Sub: r = a.number.sub(b.number); break;
    case Op::Mul: r = a.number.mul(b.number); break;
    case Op::Div:
      if (b.number.isZero()) return {};
      r = a.number.div(b.number);
      break;
    case Op::Power: {
      auto e = b.number.toInt64();
      // An exponent that does not convert to a 64-bit integer is left unfolded, and so is zero
      // raised to a negative power, which would divide by zero.
      if (!e.ok() || (a.number.isZero() && *e < 0)) return {};
      r = a.number.power(*e);
      break;
    }
    default:
      return {};
  }
  if (!r.ok()) return {};
  return number(*r);
}

}  // namespace engine::sema
