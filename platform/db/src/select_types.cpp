// Types of a query's computed select items. The storage declares no type for
// an expression (SUM(sal), MAX(hired), hired + 30, TO_DATE(...)), so they are
// told from the item as written: what the function or operator gives, and,
// where that follows an argument (MIN, MAX, NVL, ROUND, DECODE, ...), the
// argument's type, down to the declared types of the columns named.
#include "select_types.h"

#include "declared_type.h"
#include "from_clause.h"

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
    // A CASE counts as one operand: what its conditions compute is no part
    // of its value.
    bool concat = false, arith = false;
    int depth = 0;
    for (std::size_t i = a; i < b; ++i) {
      if (t_[i].tok == Tok::LParen || isWord(t_[i], "CASE")) ++depth;
      else if (t_[i].tok == Tok::RParen || isWord(t_[i], "END")) --depth;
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

  // The declared type of the expression [a, b) with its length: a column's
  // own, a text literal's length, else its type's widest; "NULL" for a bare
  // NULL (it takes any type), empty when it cannot be told.
  std::string declaredOf(std::size_t a, std::size_t b) {
    if (b == a + 1 && (isWord(t_[a], "NULL") || t_[a].text == "''")) return "NULL";
    if (b == a + 1 && t_[a].tok == Tok::StringLit) return "VARCHAR2(" + std::to_string(std::max<std::size_t>(t_[a].text.size() - 2, 1)) + ")";
    const bool bare = b == a + 1 && isName(t_[a]);
    const bool qualified = b == a + 3 && isName(t_[a]) && t_[a + 1].tok == Tok::Period && isName(t_[a + 2]);
    if (bare || qualified) {
      const std::string qualifier = qualified ? nameOf(t_[a]) : std::string();
      const std::string column = nameOf(t_[b - 1]);
      for (const Table& tb : tables_) {
        if (!qualifier.empty() && qualifier != tb.alias) continue;
        std::string decl;
        if (declaredColumn(tb, column, decl)) return decl;
      }
    }
    switch (typeOf(a, b)) {
      case type::kVarchar2: return "VARCHAR2(4000)";
      case type::kChar: return "CHAR(2000)";
      case type::kNumber: return "NUMBER";
      case type::kDate: return "DATE";
      case type::kRaw: return "RAW(2000)";
      default: return {};
    }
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

  // CAST ( x AS type ): the type written after the AS of its own level.
  int castType(std::size_t open, std::size_t close) {
    int depth = 0;
    for (std::size_t i = open + 1; i + 1 < close; ++i) {
      if (t_[i].tok == Tok::LParen) ++depth;
      else if (t_[i].tok == Tok::RParen) --depth;
      else if (depth == 0 && isWord(t_[i], "AS")) {
        const SqlToken& type = t_[i + 1];
        if (isWord(type, "DATE")) return type::kDate;
        if (isAnyWord(type, {"VARCHAR2", "VARCHAR", "NVARCHAR2"})) return type::kVarchar2;
        if (isAnyWord(type, {"CHAR", "NCHAR"})) return type::kChar;
        if (isAnyWord(type, {"NUMBER", "DECIMAL", "NUMERIC", "INTEGER", "INT", "SMALLINT", "FLOAT", "REAL", "DOUBLE",
                             "BINARY_FLOAT", "BINARY_DOUBLE"}))
          return type::kNumber;
        if (isWord(type, "RAW")) return type::kRaw;
        return 0;
      }
    }
    return 0;
  }

  // fn ( args ): `open` and `close` are its parentheses.
  int callType(std::size_t fn, std::size_t open, std::size_t close) {
    const SqlToken& f = t_[fn];
    auto args = split(t_, open + 1, close, [&](std::size_t i) { return t_[i].tok == Tok::Comma; });
    auto arg = [&](std::size_t n) { return n < args.size() ? typeOf(args[n].first, args[n].second) : 0; };
    if (isWord(f, "CAST")) return castType(open, close);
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

  // CASE ... WHEN ... THEN r ... [ELSE r] END: the common type of its
  // results (those that tell one: a NULL tells none); text where they
  // differ and one is text, else unknown.
  int caseType(std::size_t a, std::size_t b) {
    int common = 0;
    bool mixed = false, text = false;
    int depth = 0;
    for (std::size_t i = a + 1; i < b; ++i) {
      if (t_[i].tok == Tok::LParen || isWord(t_[i], "CASE")) ++depth;
      else if (t_[i].tok == Tok::RParen || isWord(t_[i], "END")) --depth;
      if (depth != 0 || !isAnyWord(t_[i], {"THEN", "ELSE"})) continue;
      std::size_t j = i + 1;
      int inner = 0;
      for (; j < b; ++j) {
        if (t_[j].tok == Tok::LParen || isWord(t_[j], "CASE")) ++inner;
        else if (t_[j].tok == Tok::RParen || (isWord(t_[j], "END") && inner > 0)) --inner;
        else if (inner == 0 && isAnyWord(t_[j], {"WHEN", "ELSE", "END"})) break;
      }
      const int type = typeOf(i + 1, j);
      if (type == type::kVarchar2 || type == type::kChar) text = true;
      if (type && common && type != common) mixed = true;
      if (!common) common = type;
      i = j - 1;
    }
    if (!mixed) return common;
    return text ? type::kVarchar2 : 0;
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
      if (!declaredColumn(tb, column, decl)) continue;
      const int type = decl.empty() ? 0 : externalTypeOf(decl);
      if (!agreed_ || !qualifier.empty()) return type;
      if (seen >= 0 && seen != type) return 0;
      seen = type;
    }
    return seen < 0 ? 0 : seen;
  }

  // The declared type of a column of the table, as the storage keeps it.
  bool declaredColumn(const Table& tb, const std::string& column, std::string& decl) {
    bool found = false;
    (void)c_.run("SELECT type FROM pragma_table_info(?1) WHERE name = ?2", {tb.stored, column},
                 [&](sqlite3_stmt* s) {
                   found = true;
                   const unsigned char* p = sqlite3_column_text(s, 0);
                   decl = p ? reinterpret_cast<const char*>(p) : "";
                 });
    return found;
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

namespace {

// One SELECT of a query: its select items (aliases cut off) and the tables
// of its own FROM list; the items stop at one standing for several columns.
struct Branch {
  std::vector<std::pair<std::size_t, std::size_t>> items;
  std::vector<Table> tables;
};

Branch branchAt(const SqlTokens& t, std::size_t select, std::size_t end) {
  Branch out;
  std::size_t i = select + 1;
  if (i < end && isAnyWord(t[i], {"DISTINCT", "UNIQUE", "ALL"})) ++i;
  const std::size_t first = i;
  int depth = 0;
  for (; i < end; ++i) {
    if (t[i].tok == Tok::LParen) ++depth;
    else if (t[i].tok == Tok::RParen) --depth;
    else if (depth == 0 && isWord(t[i], "FROM")) break;
  }
  const std::size_t from = i;
  // The tables of the query's own FROM list (resolved names), with the
  // names they are read under.
  if (from < end)
    for (std::size_t k : fromTables(parseFromList(t, from + 1, end)))
      if (!t[k].stored.empty()) out.tables.push_back(tableAt(t, k));
  for (auto [a, b] : split(t, first, from, [&](std::size_t k) { return t[k].tok == Tok::Comma; })) {
    if (b > a && t[b - 1].tok == Tok::Asterisk) break;  // several columns: the rest cannot be placed
    // The heading or alias at the end is no part of the expression.
    if (b >= a + 2 && isWord(t[b - 2], "AS")) b -= 2;
    else if (b >= a + 2 && (t[b - 1].tok == Tok::Identifier || t[b - 1].tok == Tok::QuotedName) &&
             (t[b - 2].tok == Tok::RParen || t[b - 2].tok == Tok::StringLit || isName(t[b - 2]) ||
              common::isNumberLiteral(t[b - 2].tok)))
      b -= 1;
    out.items.emplace_back(a, b);
  }
  return out;
}

// The SELECTs joined by set operators at the statement's top level: the
// index of each SELECT and the end of its branch. Empty when a branch is
// no plain SELECT (a parenthesised query).
std::vector<std::pair<std::size_t, std::size_t>> setBranches(const SqlTokens& t) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i <= t.size(); ++i) {
    if (i < t.size() && t[i].tok == Tok::LParen) ++depth;
    else if (i < t.size() && t[i].tok == Tok::RParen) --depth;
    if (i < t.size() && !(depth == 0 && isAnyWord(t[i], {"UNION", "INTERSECT", "MINUS", "EXCEPT"}))) continue;
    if (start >= t.size() || !isWord(t[start], "SELECT")) return {};
    out.emplace_back(start, i);
    start = i + 1;
    if (start < t.size() && isAnyWord(t[start], {"ALL", "DISTINCT"})) ++start;
  }
  return out;
}

bool textKind(int type) { return type == type::kVarchar2 || type == type::kChar; }

// The declared type of a set operation's column from its branches': text
// as long as the longest (CHAR only when every branch is), a NUMBER of the
// branches' one shape or else any, a DATE; empty when they cannot be told
// or are of different kinds.
std::string widest(const std::vector<std::string>& decls) {
  std::string first;
  int kind = 0;
  std::int64_t length = 0;
  bool allChar = true, sameText = true;
  for (const std::string& d : decls) {
    if (d == "NULL") continue;
    if (d.empty()) return {};
    const int type = externalTypeOf(d);
    if (kind && (textKind(kind) != textKind(type) || (!textKind(type) && kind != type))) return {};
    if (!kind) {
      kind = type;
      first = d;
    }
    sameText = sameText && d == first;
    const DeclaredType declared = parseDeclared(d);
    const auto* n = std::get_if<std::int64_t>(&declared.first);
    if (textKind(type)) length = std::max<std::int64_t>(length, n ? *n : 4000);
    allChar = allChar && type == type::kChar;
  }
  if (!kind || sameText) return first;
  if (textKind(kind)) return (allChar ? "CHAR(" : "VARCHAR2(") + std::to_string(length) + ")";
  return kind == type::kNumber ? "NUMBER" : first;
}

}  // namespace

std::vector<int> selectItemTypes(Connection& c, const SqlTokens& t) {
  if (t.empty() || !isWord(t[0], "SELECT")) return {};
  Branch branch = branchAt(t, 0, t.size());
  Typer typer(c, t, std::move(branch.tables));
  std::vector<int> out;
  for (auto [a, b] : branch.items) out.push_back(typer.typeOf(a, b));
  return out;
}

std::vector<std::string> setItemTypes(Connection& c, const SqlTokens& t) {
  if (t.empty() || !isWord(t[0], "SELECT")) return {};
  const auto branches = setBranches(t);
  if (branches.size() < 2) return {};
  // Per column, the declared type each branch gives it.
  std::vector<std::vector<std::string>> columns;
  for (std::size_t n = 0; n < branches.size(); ++n) {
    Branch branch = branchAt(t, branches[n].first, branches[n].second);
    Typer typer(c, t, std::move(branch.tables));
    if (n == 0) columns.resize(branch.items.size());
    if (branch.items.size() < columns.size()) columns.resize(branch.items.size());
    for (std::size_t k = 0; k < columns.size(); ++k)
      columns[k].push_back(typer.declaredOf(branch.items[k].first, branch.items[k].second));
  }
  std::vector<std::string> out;
  // Only where the storage's (the first branch's) would not do.
  for (const auto& decls : columns) {
    std::string w = widest(decls);
    out.push_back(w == decls[0] ? std::string() : std::move(w));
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
