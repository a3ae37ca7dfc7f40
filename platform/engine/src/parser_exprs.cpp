// Halvec parser: expressions, by precedence from OR down to primaries,
// names with their selectors, calls and arguments.
#include "parser_impl.h"

namespace engine::parsing {

// ---- expressions -----------------------------------------------------------------

template <Node* (Parser::*Next)()>
Node* Parser::wordChain(Tok word, Op op) {
  // Folds to the left: a OR b OR c becomes (a OR b) OR c. The guard gives back the counted links
  // on return.
  Node* l = (this->*Next)();
  ChainGuard chain(*this);
  while (is(word)) {
    chain.link();
    advance();
    l = binary(op, l, (this->*Next)());
  }
  return l;
}

Node* Parser::parseExpr() {
  // Parentheses, call arguments and IN lists come back through here, so nested source is counted
  // at this point.
  DepthGuard g(*this);
  return wordChain<&Parser::parseAnd>(Tok::KwOr, Op::Or);
}

Node* Parser::parseAnd() { return wordChain<&Parser::parseNot>(Tok::KwAnd, Op::And); }

Node* Parser::parseNot() {
  if (is(Tok::KwNot)) {
    // A run of NOTs recurses here without passing parseExpr(), so it needs a guard of its own. The
    // operand is a whole comparison: NOT a = b means NOT (a = b).
    DepthGuard g(*this);
    Node* n = mk(NodeKind::Unary, advance());
    n->op = static_cast<std::uint16_t>(Op::Not);
    n->append(parseNot());
    return n;
  }
  return parseComparison();
}

Node* Parser::parseComparison() {
  Node* l = parseAdditive();
  ChainGuard chain(*this);
  for (;;) {
    // Counted once per round, including the last one that finds no operator; the guard's
    // destructor takes back the same number.
    chain.link();
    Op op = Op::None;
    switch (at()) {
      case Tok::Eq: op = Op::Eq; break;
      case Tok::Ne:
      case Tok::NeBang:
      case Tok::NeCaret:
      case Tok::NeTilde: op = Op::Ne; break;
      case Tok::Lt: op = Op::Lt; break;
      case Tok::Gt: op = Op::Gt; break;
      case Tok::Le: op = Op::Le; break;
      case Tok::Ge: op = Op::Ge; break;
      default: break;
    }
    if (op != Op::None) {
      Token opTok = advance();
      Node* r = parseAdditive();
      // Looks at the operand nodes, and parentheses leave no node, so x = (NULL) is reported just
      // like x = NULL.
      if (l->kind == NodeKind::NullLit || r->kind == NodeKind::NullLit) report(804, opTok);
      l = binary(op, l, r);
      continue;
    }
    if (is(Tok::KwIs)) {
      // Looks ahead before consuming, so an IS without NULL or NOT NULL stays in place for the
      // caller.
      if (!(at(1) == Tok::KwNull || (at(1) == Tok::KwNot && at(2) == Tok::KwNull))) return l;  // "IS" of a heading
      advance();
      Node* n = mk(NodeKind::IsNull, l->pos);
      if (accept(Tok::KwNot)) n->flags |= kFlagNot;
      advance();
      n->append(l);
      l = n;
      continue;
    }
    bool neg = false;
    // NOT is consumed only together with the operator it negates; otherwise it is left for the
    // caller.
    if (is(Tok::KwNot) && (at(1) == Tok::KwLike || at(1) == Tok::KwBetween || at(1) == Tok::KwIn)) {
      advance();
      neg = true;
    }
    if (accept(Tok::KwLike)) {
      Node* n = mk(NodeKind::Like, l->pos);
      n->append(l);
      n->append(parseAdditive());
      if (accept(Tok::KwEscape)) {
        n->append(parseAdditive());
      } else {
        // Keeps three children: value, pattern, and escape or an empty node.
        n->append(empty());
      }
      if (neg) n->flags |= kFlagNot;
      l = n;
    } else if (accept(Tok::KwBetween)) {
      Node* n = mk(NodeKind::Between, l->pos);
      n->append(l);
      // The bounds are parsed below the level of AND, so the first AND belongs to BETWEEN: x
      // BETWEEN 1 AND 2 AND y becomes (x BETWEEN 1 AND 2) AND y.
      n->append(parseAdditive());
      expect(Tok::KwAnd, "AND");
      n->append(parseAdditive());
      if (neg) n->flags |= kFlagNot;
      l = n;
    } else if (accept(Tok::KwIn)) {
      Node* n = mk(NodeKind::In, l->pos);
      n->append(l);
      expect(Tok::LParen, "\"(\"");
      // The tested value is already the first child; the list's expressions follow it.
      do n->append(parseExpr());
      while (accept(Tok::Comma));
      expect(Tok::RParen, "\")\"");
      if (neg) n->flags |= kFlagNot;
      l = finish(n);
    } else {
      return l;
    }
  }
}

Node* Parser::parseAdditive() {
  Node* l = parseMultiplicative();
  ChainGuard chain(*this);
  for (;;) {
    chain.link();
    // Concatenation shares the level of plus and minus, so a || b + c groups as (a || b) + c.
    Op op = is(Tok::Plus) ? Op::Add : is(Tok::Minus) ? Op::Sub : is(Tok::Concat) ? Op::Concat : Op::None;
    if (op == Op::None) return l;
    advance();
    l = binary(op, l, parseMultiplicative());
  }
}

Node* Parser::parseMultiplicative() {
  Node* l = parseUnary();
  ChainGuard chain(*this);
  for (;;) {
    chain.link();
    Op op = is(Tok::Asterisk) ? Op::Mul : is(Tok::Slash) ? Op::Div : Op::None;
    if (op == Op::None) return l;
    advance();
    l = binary(op, l, parseUnary());
  }
}

// A sign binds tighter than * and looser than **: -a * b is (-a) * b, but -a ** 2 is -(a ** 2).
Node* Parser::parseUnary() {
  if (is(Tok::Minus) || is(Tok::Plus)) {
    DepthGuard g(*this);
    Node* n = mk(NodeKind::Unary, tok());
    n->op = static_cast<std::uint16_t>(is(Tok::Minus) ? Op::Neg : Op::Plus);
    advance();
    n->append(parseUnary());
    return n;
  }
  return parsePower();
}

Node* Parser::parsePower() {
  Node* l = parsePrimary();
  ChainGuard chain(*this);
  while (is(Tok::Power)) {
    chain.link();
    advance();
    // A signed exponent goes through parseUnary(), which takes in any further powers: 2 ** -3 ** 2
    // is 2 ** (-(3 ** 2)), while 2 ** 3 ** 2 is (2 ** 3) ** 2.
    l = binary(Op::Power, l, (is(Tok::Minus) || is(Tok::Plus)) ? parseUnary() : parsePrimary());
  }
  return l;
}

namespace {

// A numeric literal outside 1E-130 .. 1E126 in magnitude (or malformed) is refused.
bool numberInRange(std::string_view s) {
  std::size_t i = 0;
  // Counts integer digits from the first nonzero one, so 007 counts 1. The sum with the exponent
  // may reach 126: 1E125 gives 1 + 125 and passes, 1E126 gives 127 and is refused.
  int intDigits = 0;
  bool leading = true;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (s[i] != '0') leading = false;
    if (!leading) ++intDigits;
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  }
  long exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i >= s.size()) return false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // Stops adding digits once the value reaches 100000, which keeps it below a million and
      // prevents overflow however long the exponent is.
      if (exp < 100000) exp = exp * 10 + (s[i] - '0');
      ++i;
    }
    if (neg) exp = -exp;
  }
  if (i != s.size()) return false;
  // Overflow only: tiny values round to zero.
  return intDigits + exp <= 126;
}

}  // namespace

Node* Parser::parsePrimary() {
  DepthGuard g(*this);
  const Token& t = tok();
  switch (t.tok) {
    case Tok::IntegerLit:
    case Tok::DecimalLit:
    case Tok::ExpLit: {
      Node* n = mk(NodeKind::NumberLit, advance());
      n->text = text(t);
      // The node is returned even when the number is refused, so the expression around it keeps
      // its shape.
      if (!numberInRange(n->text)) report(104, t);
      return n;
    }
    case Tok::StringLit: {
      Node* n = mk(NodeKind::StringLit, advance());
      n->text = text(t);
      return n;
    }
    case Tok::KwTrue:
    case Tok::KwFalse: {
      Node* n = mk(NodeKind::BoolLit, advance());
      n->op = t.tok == Tok::KwTrue ? 1 : 0;
      n->text = t.tok == Tok::KwTrue ? "TRUE" : "FALSE";
      return n;
    }
    case Tok::KwNull:
      return mk(NodeKind::NullLit, advance());
    case Tok::LParen: {
      advance();
      // Parentheses only group; the inner node is returned as it is.
      Node* e = parseExpr();
      expect(Tok::RParen, "\")\"");
      return e;
    }
    case Tok::KwCase:
      return parseCase(true);
    default:
      break;
  }
  // Words reserved only since version 2 are names in older programs: 8 in
  // tolerance mode, 153 otherwise (rather than "expression expected").
  bool oldName = t.tok == Tok::KwSubtype || t.tok == Tok::KwIntersect || t.tok == Tok::KwMinus || t.tok == Tok::KwWith;
  if (isNameToken() || is(Tok::Bind) || oldName) return parseNameExpr();
  syntaxError("an expression");
  // An empty node rather than null, because callers such as binary() read the operand's position.
  // The offending token is not consumed.
  return a_.node(NodeKind::Empty, posOf(t));
}

// name | :host, followed by selectors, arguments and attributes.
Node* Parser::parseNameExpr() {
  const Token& t = tok();
  Node* n = nullptr;
  if (t.tok == Tok::Bind) {
    n = mk(NodeKind::Host, advance());
    // Drops the colon. For a quoted host name the surrounding quotes go too: :"Ab" leaves "Ab"
    // with its quotes, then the two characters between them.
    std::string_view s = text(t).substr(1);
    if (t.quoted) {
      n->flags |= kFlagQuoted;
      n->text = s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string_view{};
    } else {
      // A copy of the token without the colon, marked as an identifier, lets nameText() treat the
      // host name like any other.
      Token inner = t;
      inner.tok = Tok::Identifier;
      inner.offset += 1;
      inner.length -= 1;
      n->text = nameText(inner);
    }
  } else if (isNameToken()) {
    n = ident(advance());
  } else if (common::isWord(t.tok) && !isBlockWord(t.tok) && t.tok != Tok::Semicolon) {
    reservedName(t);
    n = ident(advance());
  } else {
    syntaxError("a name");
    return a_.node(NodeKind::Empty, posOf(t));
  }
  return parsePostfix(n);
}

// Wraps the name once per suffix, the last one outermost: a.b(1).c is a Dot over a Call over a Dot
// over a. Each wrapper keeps the position where the name starts.
Node* Parser::parsePostfix(Node* n) {
  ChainGuard chain(*this);
  for (;;) {
    chain.link();
    if (is(Tok::Period) && (isNameToken(1) || common::isWord(at(1)))) {
      advance();
      Node* d = mk(NodeKind::Dot, n->pos);
      selector(d, advance());
      d->append(n);
      n = d;
    } else if (is(Tok::LParen)) {
      DepthGuard g(*this);
      Node* c = mk(NodeKind::Call, n->pos);
      // The called name must be appended before parseArgs() adds the arguments behind it.
      c->append(n);
      parseArgs(c);
      n = finish(c);
    } else if (is(Tok::AttType) || is(Tok::AttRowtype) || is(Tok::Attribute)) {
      const Token& t = advance();
      Node* a = mk(NodeKind::Attr, n->pos);
      // Cuts off the leading percent sign, so that name%TYPE gets the text TYPE.
      Token inner = t;
      inner.tok = Tok::Identifier;
      inner.offset += 1;
      inner.length -= 1;
      a->text = nameText(inner);
      a->append(n);
      n = a;
    } else {
      return n;
    }
  }
}

void Parser::parseArgs(Node* call) {
  advance();  // (
  // f() yields a Call whose only child is the name, unlike a bare f, which gets no Call node.
  if (accept(Tok::RParen)) return;
  do {
    // Needs the arrow as the second token to tell a named argument from an expression that merely
    // starts with a name. Either kind is accepted at any place in the list.
    if (isNameToken() && at(1) == Tok::Arrow) {
      Node* na = mk(NodeKind::NamedArg, tok());
      na->text = nameText(advance());
      advance();
      na->append(parseExpr());
      call->append(na);
    } else {
      call->append(parseExpr());
    }
  } while (accept(Tok::Comma));
  expect(Tok::RParen, "\")\"");
}

}  // namespace engine::parsing
