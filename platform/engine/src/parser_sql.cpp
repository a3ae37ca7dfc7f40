// Halvec parser: embedded SQL statements, kept as normalised text with the
// Halvec names they reference.
#include "parser_impl.h"

namespace engine::parsing {

// ---- embedded SQL --------------------------------------------------------------

namespace {
enum class Clause : std::uint8_t { Plain, Tables, Columns };

// Words of SQL the scanner reads as plain names that follow an operand and
// open a parenthesis (SUM(x) OVER (...), t2 PIVOT (...)).
bool sqlWordBeforeParen(std::string_view w) {
  static constexpr std::string_view kWords[] = {"OVER",     "KEEP",  "PIVOT",  "UNPIVOT", "LATERAL",
                                                "SAMPLE",   "PARTITION", "WITHIN", "MULTISET", "FILTER",
                                                "MATCH_RECOGNIZE", "MODEL"};
  for (std::string_view k : kWords) {
    if (k.size() != w.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < k.size() && same; ++i) {
      char c = w[i];
      same = (c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) == k[i];
    }
    if (same) return true;
  }
  return false;
}
}  // namespace


void Parser::sqlToken(const Token& t) {
  std::string_view s = text(t);
  if (!sql_.empty()) sql_ += ' ';
  if (t.tok == Tok::Identifier || common::isWord(t.tok) || t.tok == Tok::Attribute || t.tok == Tok::AttType ||
      t.tok == Tok::AttRowtype || common::isNumberLiteral(t.tok)) {
    for (char c : s) sql_ += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  } else {
    sql_ += s;
  }
}

void Parser::sqlRef(Node* refs, Node* ref) {
  refs->append(ref);
  ++sqlRefs_;
  if (!sql_.empty()) sql_ += ' ';
  sql_ += ':';
  sql_ += std::to_string(sqlRefs_);
}

// The Halvec expression a name(...) written in SQL stands for when it is an
// element or a call of the program (t(i), t(i).f, m(i)(j)), parsed on its
// own from its first token; null unless it parses cleanly. `end` is the
// offset of the token after it.
Node* Parser::sqlGroupExpr(const Token& start, std::uint32_t& end) {
  ParseResult scratch;
  Parser sub(tree_, options_, scratch);
  sub.scanOptions_ = scanOptions_;
  sub.scanOptions_.from = start.offset;
  sub.lexer_ = common::Lexer(src_, sub.scanOptions_);
  sub.depth_ = depth_;
  Node* n = sub.parseNameExpr();
  if (!n || n->isEmpty() || n->kind == NodeKind::Ident || !scratch.diagnostics.empty()) return nullptr;
  end = sub.tok().offset;
  return n;
}

// Scans an embedded SQL statement up to its ";" (or the ")" closing a query in
// parentheses), normalising its text and collecting its references.
Node* Parser::parseSql(SqlKind kind, bool inParens) {
  const Token& start = tok();
  Node* sql = mk(NodeKind::Sql, start);
  sql->op = static_cast<std::uint16_t>(kind);
  Node* into = nullptr;
  Node* refs = mk(NodeKind::List, start);
  sql_.clear();
  sqlRefs_ = 0;
  const bool names = kind == SqlKind::SelectInto || kind == SqlKind::Insert || kind == SqlKind::Update ||
                     kind == SqlKind::Delete || kind == SqlKind::Query;
  std::vector<Clause> clause{Clause::Plain};
  bool afterOperand = false;  // a name right after an operand is an alias
  Tok prev = Tok::None;
  int depth = 0;
  int caseDepth = 0;  // CASE ... END inside the SQL text
  bool firstToken = true;
  // Open groups: name(...) refs whose text is being scanned.
  struct Group {
    Node* node;
    std::uint32_t end;      // offset of the token after it
    std::size_t textMark;   // where its text starts in sql_
    std::size_t refsMark;   // refs counted before the ones inside it
  };
  std::vector<Group> groups;
  auto closeGroups = [&](std::uint32_t at) {
    while (!groups.empty() && at >= groups.back().end) {
      Group g = groups.back();
      groups.pop_back();
      std::string_view inner = std::string_view(sql_).substr(g.textMark);
      if (!inner.empty() && inner.front() == ' ') inner.remove_prefix(1);
      g.node->text = a_.keep(inner);
      g.node->op = static_cast<std::uint16_t>(sqlRefs_ - g.refsMark);
      sql_.resize(g.textMark);
    }
  };
  while (!atEnd()) {
    closeGroups(tok().offset);
    const Token& t = tok();
    Tok k = t.tok;
    if (k == Tok::Semicolon) {
      if (depth > 0) syntaxError("\")\"");
      break;
    }
    if (inParens && k == Tok::RParen && depth == 0) break;
    if (k == Tok::Assign) {
      syntaxError("\";\"");  // SQL has no ":=": a missing ";" ran into the next statement
      break;
    }
    if (k == Tok::KwCase) ++caseDepth;
    if (k == Tok::KwEnd && caseDepth > 0) {
      --caseDepth;
    } else if (!firstToken && depth == 0 && isBlockWord(k) && k != Tok::KwWhen && k != Tok::KwElse) {
      syntaxError("\";\"");  // a missing ";" ran into the next block word
      break;
    }
    firstToken = false;
    Clause& cl = clause.back();
    switch (k) {
      case Tok::LParen: {
        Clause inner = Clause::Plain;
        if (cl == Clause::Tables && kind == SqlKind::Insert && at(1) != Tok::KwSelect) inner = Clause::Columns;
        sqlToken(advance());
        ++depth;
        clause.push_back(inner);
        afterOperand = false;
        prev = k;
        continue;
      }
      case Tok::RParen:
        sqlToken(advance());
        --depth;
        if (clause.size() > 1) clause.pop_back();
        afterOperand = true;
        prev = k;
        continue;
      case Tok::KwInto:
        if (kind == SqlKind::SelectInto && depth == 0 && !into) {
          into = mk(NodeKind::List, advance());
          do into->append(parseNameExpr());
          while (accept(Tok::Comma));
          afterOperand = false;
          prev = Tok::KwInto;
          continue;
        }
        if (kind == SqlKind::Query && depth == 0) report(150, t, "a cursor query has no INTO");
        cl = Clause::Tables;
        break;
      case Tok::KwFrom:
      case Tok::KwUpdate:
      case Tok::KwTable:
        cl = Clause::Tables;
        break;
      case Tok::KwDelete:
        cl = Clause::Tables;
        break;
      case Tok::KwWhere:
      case Tok::KwGroup:
      case Tok::KwOrder:
      case Tok::KwHaving:
      case Tok::KwUnion:
      case Tok::KwIntersect:
      case Tok::KwMinus:
      case Tok::KwSet:
      case Tok::KwValues:
      case Tok::KwOn:
      case Tok::KwSelect:
        cl = Clause::Plain;
        break;
      case Tok::KwCurrent:
        if (at(1) == Tok::KwOf && names && isNameToken(2)) {
          sqlToken(advance());
          sqlToken(advance());
          Node* c = parseNameExpr();
          sql->flags |= kFlagCurrentOf;
          sqlRef(refs, c);
          afterOperand = true;
          prev = Tok::Identifier;
          continue;
        }
        break;
      case Tok::Bind: {
        Node* h = parseNameExpr();
        sqlRef(refs, h);
        afterOperand = true;
        prev = Tok::Bind;
        continue;
      }
      default:
        break;
    }
    // Words SQL does not reserve (TYPE, CLOSE, COMMIT...) name items in DML
    // as elsewhere; ESCAPE and CURRENT keep their roles there.
    const bool sqlName = names && (common::tokCode(k) & 0x80000000u) == 0 && k != Tok::KwEscape &&
                         k != Tok::KwCurrent;
    bool nameStart = k == Tok::Identifier || k == Tok::QuotedName ||
                     (common::isWord(k) && !common::isReservedWord(k) && (!isSqlKeyword(k) || sqlName));
    if (nameStart) {
      // A name path; a function name before "(" and names in table lists,
      // column lists and aliases stay text, every other one is a reference.
      std::size_t q = 1;  // tokens of the name path
      while (q + 2 < kRing && at(q) == Tok::Period &&
             (at(q + 1) == Tok::Identifier || at(q + 1) == Tok::QuotedName || common::isWord(at(q + 1))))
        q += 2;
      // A function name before "(", or a table before ".*".
      bool call = at(q) == Tok::LParen || (at(q) == Tok::Period && at(q + 1) == Tok::Asterisk);
      bool alias = afterOperand || prev == Tok::KwAs;
      if (call && afterOperand && prev != Tok::KwAs && depth == 0 && k == Tok::Identifier &&
          !sqlWordBeforeParen(text(t))) {
        // SQL puts no call right after an operand: a missing ";" ran into a
        // call statement of the program.
        syntaxError("\";\"");
        break;
      }
      if (names && !alias && cl == Clause::Plain && at(q) == Tok::LParen && sqlRefs_ < 0xffff) {
        // name(...): possibly an element or call of the program; its text
        // is scanned as SQL too, and analysis picks one of the two.
        std::uint32_t end = 0;
        if (Node* e = sqlGroupExpr(t, end)) {
          Node* g = mk(NodeKind::SqlGroup, t);
          g->flags |= kFlagMaybeColumn;
          g->append(e);
          sqlRef(refs, g);
          groups.push_back(Group{g, end, sql_.size(), sqlRefs_});
        }
      }
      if (!names || call || alias || cl != Clause::Plain) {
        bool afterPeriod = false;
        for (std::size_t i = 0; i < q; ++i) {
          Token ti = advance();
          if (ti.tok == Tok::Period) {
            sql_ += '.';
          } else if (afterPeriod) {
            for (char c : text(ti)) {
              sql_ += (ti.tok != Tok::QuotedName && c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            }
          } else {
            sqlToken(ti);
          }
          afterPeriod = ti.tok == Tok::Period;
        }
        afterOperand = !call;
        prev = Tok::Identifier;
        continue;
      }
      Node* n = ident(advance());
      for (std::size_t i = 1; i < q; i += 2) {
        advance();  // .
        Node* d = mk(NodeKind::Dot, n->pos);
        selector(d, advance());
        d->append(n);
        n = d;
      }
      n->flags |= kFlagMaybeColumn;
      sqlRef(refs, n);
      afterOperand = true;
      prev = Tok::Identifier;
      continue;
    }
    sqlToken(advance());
    afterOperand = common::isNumberLiteral(k) || k == Tok::StringLit;
    prev = k;
  }
  closeGroups(UINT32_MAX);
  if (kind == SqlKind::SelectInto && !into) report(500, start);
  sql->text = a_.keep(sql_);
  sql->append(into ? into : a_.node(NodeKind::Empty, sql->pos));
  sql->append(refs);
  return finish(sql);
}

}  // namespace engine::parsing
