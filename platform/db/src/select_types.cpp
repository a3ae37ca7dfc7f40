// Types of a query's computed select items. The storage declares no type for
// an expression (SUM(sal), MAX(hired), hired + 30, TO_DATE(...)), so they are
// told from the item as written: what the function or operator gives, and,
// where that follows an argument (MIN, MAX, NVL, ROUND, DECODE, ...), the
// argument's type, down to the declared types of the columns named.
#include "select_types.h"

#include "declared_type.h"

namespace db::detail {

using common::Tok;

namespace {

// Splits [a, b) at depth-0 tokens for which `cut` holds.
template <typename Cut>
std::vector<std::pair<std::size_t, std::size_t>> split(const SqlTokens& t, std::size_t a, std::size_t b, Cut cut) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  int depth = 0;
  std::size_t start = a;
  for (std::size_t i = a; i < b; ++i) {
    if (t[i].tok == Tok::LParen) ++depth;
    else if (t[i].tok == Tok::RParen) --depth;
    else if (depth == 0 && cut(i)) {
      out.emplace_back(start, i);
      start = i + 1;
    }
  }
  out.emplace_back(start, b);
  return out;
}

struct Table {
  std::string stored;  // "OWNER.NAME"
  std::string alias;   // the name it is read under
};

class Typer {
 public:
  // `agreed`: an unqualified column has a type only when every table that
  // has it agrees (tables of several query levels are taken together).
  Typer(Connection& c, const SqlTokens& t, std::vector<Table> tables, bool agreed = false)
      : c_(c), t_(t), tables_(std::move(tables)), agreed_(agreed) {}

  // The external type of the expression [a, b), 0 when it cannot be told.
  int typeOf(std::size_t a, std::size_t b) {
    if (a >= b) return 0;
    // Concatenation gives text; arithmetic a number, or a date for
    // date ± number (date - date is a number of days).
    bool concat = false, arith = false;
    int depth = 0;
    for (std::size_t i = a; i < b; ++i) {
      if (t_[i].tok == Tok::LParen) ++depth;
      else if (t_[i].tok == Tok::RParen) --depth;
      else if (depth == 0 && t_[i].tok == Tok::Concat) concat = true;
      else if (depth == 0 && i > a && arithmetic(t_[i].tok) && !arithmetic(t_[i - 1].tok)) arith = true;
    }
    if (concat) return type::kVarchar2;
    if (arith) {
      auto terms = split(t_, a, b, [&](std::size_t i) {
        return (t_[i].tok == Tok::Plus || t_[i].tok == Tok::Minus) && i > a && !arithmetic(t_[i - 1].tok);
      });
      if (terms.size() == 1) return type::kNumber;  // only * and /
      int dates = 0;
      for (const auto& [x, y] : terms)
        if (typeOf(x, y) == type::kDate) ++dates;
      return dates == 1 ? type::kDate : type::kNumber;
    }
    if (t_[a].tok == Tok::Minus || t_[a].tok == Tok::Plus) return b - a > 1 ? type::kNumber : 0;
    if (t_[a].tok == Tok::LParen) {
      const std::size_t close = closingParen(t_, a, b);
      if (close + 1 == b && !(a + 1 < b && isWord(t_[a + 1], "SELECT"))) return typeOf(a + 1, close);
      return 0;
    }
    if (common::isNumberLiteral(t_[a].tok)) return type::kNumber;
    if (t_[a].tok == Tok::StringLit) return type::kVarchar2;
    if (t_[a].tok == Tok::Bind) return b == a + 1 ? bindType(t_[a]) : 0;
    if (isWord(t_[a], "CASE")) return caseType(a, b);
    if (!isName(t_[a])) return 0;
    // name [. name] [( args )]
    std::size_t end = a + 1;
    while (end + 1 < b && t_[end].tok == Tok::Period && isName(t_[end + 1])) end += 2;
    if (end < b && t_[end].tok == Tok::LParen) {
      if (end != a + 1 || closingParen(t_, end, b) + 1 != b) return 0;
      return callType(a, end, b - 1);
    }
    if (end != b) return 0;
    if (end == a + 1) {
      if (isWord(t_[a], "SYSDATE")) return type::kDate;
      if (isWord(t_[a], "ROWNUM")) return type::kNumber;
      if (isWord(t_[a], "USER")) return type::kVarchar2;
      return columnOrRowid({}, t_[a]);
    }
    if (end == a + 3) {
      if (isAnyWord(t_[a + 2], {"NEXTVAL", "CURRVAL"})) return type::kNumber;
      return columnOrRowid(nameOf(t_[a]), t_[a + 2]);
    }
    return 0;
  }

 private:
  // A placeholder's type as the statement's caller declared it (":d" is D).
  int bindType(const SqlToken& k) {
    if (k.text.size() < 2) return 0;
    SqlToken name;
    name.tok = k.text[1] == '"' ? Tok::QuotedName : Tok::Identifier;
    name.text = k.text.substr(1);
    return c_.declaredBindType(nameOf(name));
  }
  static bool arithmetic(Tok k) {
    return k == Tok::Plus || k == Tok::Minus || k == Tok::Asterisk || k == Tok::Slash;
  }

  // fn ( args ): `open` and `close` are its parentheses.
  int callType(std::size_t fn, std::size_t open, std::size_t close) {
    const SqlToken& f = t_[fn];
    auto args = split(t_, open + 1, close, [&](std::size_t i) { return t_[i].tok == Tok::Comma; });
    auto arg = [&](std::size_t n) { return n < args.size() ? typeOf(args[n].first, args[n].second) : 0; };
    if (isAnyWord(f, {"TO_DATE", "ADD_MONTHS", "LAST_DAY", "NEXT_DAY", "SYSDATE"})) return type::kDate;
    if (isAnyWord(f, {"COUNT", "SUM", "AVG", "ABS", "CEIL", "FLOOR", "MOD", "SIGN", "SQRT", "POWER", "EXP", "LN",
                  "LOG", "SIN", "COS", "TAN", "LENGTH", "INSTR", "TO_NUMBER", "MONTHS_BETWEEN", "ASCII",
                  "VARIANCE", "STDDEV"}))
      return type::kNumber;
    if (isAnyWord(f, {"ROUND", "TRUNC"})) return arg(0) == type::kDate ? type::kDate : type::kNumber;
    if (isAnyWord(f, {"MIN", "MAX", "GREATEST", "LEAST"})) {
      // MIN(DISTINCT x): the argument after the word.
      if (!args.empty() && args[0].second > args[0].first + 1 && isAnyWord(t_[args[0].first], {"DISTINCT", "ALL"}))
        return typeOf(args[0].first + 1, args[0].second);
      return arg(0);
    }
    if (isAnyWord(f, {"NVL", "COALESCE"})) {
      for (std::size_t n = 0; n < args.size(); ++n)
        if (const int type = arg(n)) return type;
      return 0;
    }
    if (isWord(f, "DECODE")) return arg(2);
    if (isWord(f, "HEXTORAW")) return type::kRaw;
    if (isWord(f, "CHARTOROWID")) return type::kRowid;
    if (isAnyWord(f, {"TO_CHAR", "UPPER", "LOWER", "INITCAP", "SUBSTR", "LPAD", "RPAD", "LTRIM", "RTRIM", "REPLACE",
                  "TRANSLATE", "CONCAT", "CHR", "RAWTOHEX", "ROWIDTOCHAR"}))
      return type::kVarchar2;
    return 0;
  }

  // CASE ... WHEN ... THEN r ... END: the type of the first result.
  int caseType(std::size_t a, std::size_t b) {
    int depth = 0;
    for (std::size_t i = a + 1; i < b; ++i) {
      if (t_[i].tok == Tok::LParen) ++depth;
      else if (t_[i].tok == Tok::RParen) --depth;
      else if (isWord(t_[i], "CASE")) ++depth;
      else if (isWord(t_[i], "END")) --depth;
      if (depth != 0 || !isWord(t_[i], "THEN")) continue;
      std::size_t j = i + 1;
      int inner = 0;
      for (; j < b; ++j) {
        if (t_[j].tok == Tok::LParen || isWord(t_[j], "CASE")) ++inner;
        else if (t_[j].tok == Tok::RParen || (isWord(t_[j], "END") && inner > 0)) --inner;
        else if (inner == 0 && isAnyWord(t_[j], {"WHEN", "ELSE", "END"})) break;
      }
      return typeOf(i + 1, j);
    }
    return 0;
  }

  // A column, else ROWID: the address of the row read.
  int columnOrRowid(const std::string& qualifier, const SqlToken& name) {
    const int declared = columnType(qualifier, nameOf(name));
    return declared == 0 && isWord(name, "ROWID") ? type::kRowid : declared;
  }

  // A column of the query's tables (of the one read under `qualifier`
  // when given).
  int columnType(const std::string& qualifier, const std::string& column) {
    int seen = -1;
    for (const Table& tb : tables_) {
      if (!qualifier.empty() && qualifier != tb.alias) continue;
      std::string decl;
      bool found = false;
      (void)c_.run("SELECT type FROM pragma_table_info(?1) WHERE name = ?2", {tb.stored, column},
                   [&](sqlite3_stmt* s) {
                     found = true;
                     const unsigned char* p = sqlite3_column_text(s, 0);
                     decl = p ? reinterpret_cast<const char*>(p) : "";
                   });
      if (!found) continue;
      const int type = decl.empty() ? 0 : externalTypeOf(decl);
      if (!agreed_ || !qualifier.empty()) return type;
      if (seen >= 0 && seen != type) return 0;
      seen = type;
    }
    return seen < 0 ? 0 : seen;
  }

  Connection& c_;
  const SqlTokens& t_;
  std::vector<Table> tables_;
  bool agreed_;
};

// A resolved table name at `k` and the name it is read under.
Table tableAt(const SqlTokens& t, std::size_t k) {
  Table tb{t[k].stored, t[k].stored.substr(t[k].stored.find('.') + 1)};
  std::size_t n = k + 1;
  if (n < t.size() && isWord(t[n], "AS")) ++n;
  if (n < t.size() && (t[n].tok == Tok::Identifier || t[n].tok == Tok::QuotedName)) tb.alias = nameOf(t[n]);
  return tb;
}

}  // namespace

std::vector<int> selectItemTypes(Connection& c, const SqlTokens& t) {
  if (t.empty() || !isWord(t[0], "SELECT")) return {};
  std::size_t i = 1;
  if (i < t.size() && isAnyWord(t[i], {"DISTINCT", "UNIQUE", "ALL"})) ++i;
  const std::size_t first = i;
  int depth = 0;
  for (; i < t.size(); ++i) {
    if (t[i].tok == Tok::LParen) ++depth;
    else if (t[i].tok == Tok::RParen) --depth;
    else if (depth == 0 && isWord(t[i], "FROM")) break;
  }
  const std::size_t from = i;
  // The tables of the query's own FROM list (resolved names), with the
  // names they are read under.
  std::vector<Table> tables;
  depth = 0;
  for (std::size_t k = from; k < t.size(); ++k) {
    if (t[k].tok == Tok::LParen) ++depth;
    else if (t[k].tok == Tok::RParen) --depth;
    if (depth != 0 || t[k].stored.empty()) continue;
    tables.push_back(tableAt(t, k));
  }
  Typer typer(c, t, std::move(tables));
  std::vector<int> out;
  for (auto [a, b] : split(t, first, from, [&](std::size_t k) { return t[k].tok == Tok::Comma; })) {
    if (b > a && t[b - 1].tok == Tok::Asterisk) break;  // several columns: the rest cannot be placed
    // The heading or alias at the end is no part of the expression.
    if (b >= a + 2 && isWord(t[b - 2], "AS")) b -= 2;
    else if (b >= a + 2 && (t[b - 1].tok == Tok::Identifier || t[b - 1].tok == Tok::QuotedName) &&
             (t[b - 2].tok == Tok::RParen || t[b - 2].tok == Tok::StringLit || isName(t[b - 2]) ||
              common::isNumberLiteral(t[b - 2].tok)))
      b -= 1;
    out.push_back(typer.typeOf(a, b));
  }
  return out;
}

std::function<int(std::size_t, std::size_t)> expressionTypes(Connection& c, const SqlTokens& t) {
  std::vector<Table> tables;
  for (std::size_t k = 0; k < t.size(); ++k)
    if (!t[k].stored.empty()) tables.push_back(tableAt(t, k));
  auto typer = std::make_shared<Typer>(c, t, std::move(tables), true);
  return [typer](std::size_t a, std::size_t b) { return typer->typeOf(a, b); };
}

}  // namespace db::detail
