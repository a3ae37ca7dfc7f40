// Column types of CREATE TABLE: the dialect's types with their checks.
#include <algorithm>
#include <cctype>
#include <string>

#include "declared_type.h"
#include "dialect_rewrite.h"
#include "object_values.h"
#include "sql_arithmetic.h"
#include "sql_functions.h"

namespace db::detail {

using common::Tok;

namespace {

bool isAny(const SqlToken& t, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (isWord(t, w)) return true;
  return false;
}

// The numbers of a "(p[, s])" at i, if there is one; returns the index after it.
std::size_t sizeSpec(const SqlTokens& t, std::size_t i, std::string& p, std::string& s) {
  auto none = [&] {
    p.clear();
    s.clear();
    return i;
  };
  if (i >= t.size() || t[i].tok != Tok::LParen) return none();
  std::size_t j = i + 1;
  // NUMBER(*, s): the largest precision.
  if (j < t.size() && (t[j].tok == Tok::IntegerLit || t[j].tok == Tok::Asterisk))
    p = t[j++].tok == Tok::Asterisk ? "38" : t[j - 1].text;
  if (j + 1 < t.size() && t[j].tok == Tok::Comma) {
    const bool negative = t[j + 1].tok == Tok::Minus;
    const std::size_t k = j + (negative ? 2 : 1);
    if (k >= t.size() || t[k].tok != Tok::IntegerLit) return none();  // a whole number
    s = (negative ? "-" : "") + t[k].text;
    j = k + 1;
  }
  if (j < t.size() && isAny(t[j], {"BYTE", "CHAR"})) ++j;
  if (j >= t.size() || t[j].tok != Tok::RParen) return none();
  return j + 1;
}

}  // namespace

std::string rawCheck(std::string_view column) {
  return "CONSTRAINT hv_raw CHECK (HV_RAW_OK(" + std::string(column) + "))";
}

namespace {

// DEFAULT 'hex' of a RAW column as the RAW it stands for, in the marked
// form: the stored default then passes the column's check, as an inserted
// 'hex' does. Text that is no hexadecimal is left for the check to refuse.
void rawDefault(SqlTokens& t, std::size_t i) {
  int depth = 0;
  for (; i + 1 < t.size(); ++i) {
    if (t[i].tok == Tok::LParen) ++depth;
    else if (t[i].tok == Tok::RParen && depth-- == 0) return;
    else if (t[i].tok == Tok::Comma && depth == 0) return;
    if (depth != 0 || !isWord(t[i], "DEFAULT") || t[i + 1].tok != Tok::StringLit) continue;
    const std::string& quoted = t[i + 1].text;
    if (quoted.size() < 3 || quoted.front() != '\'' || quoted.back() != '\'') return;
    const std::string hex = quoted.substr(1, quoted.size() - 2);
    if (!std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) return;
    t[i + 1].text = "X'FF00" + std::string(hex.size() % 2 ? "0" : "") + hex + "'";
    return;
  }
}

// The words that end a column's DEFAULT expression: its other constraints.
bool endsDefault(const SqlToken& k) {
  return isAny(k, {"CONSTRAINT", "NOT", "NULL", "PRIMARY", "UNIQUE", "CHECK", "REFERENCES", "COLLATE", "ENABLE",
                   "DISABLE"});
}

// A column's DEFAULT in the element from `i` on. Text for a DATE column is
// read as the date it writes now, in the session's date format, so a bad
// one is refused here rather than at every insert; any other expression
// than a literal goes in parentheses (the storage takes functions there
// only) with the dialect's arithmetic, evaluated at each insert.
Status columnDefault(Connection& c, SqlTokens& t, std::size_t i, bool date) {
  int depth = 0;
  for (; i + 1 < t.size(); ++i) {
    if (t[i].tok == Tok::LParen) ++depth;
    else if (t[i].tok == Tok::RParen && depth-- == 0) return {};
    else if (t[i].tok == Tok::Comma && depth == 0) return {};
    if (depth == 0 && isWord(t[i], "DEFAULT")) break;
  }
  if (i + 1 >= t.size()) return {};
  const std::size_t a = i + 1;
  std::size_t b = a + 1;
  int cases = isWord(t[a], "CASE") ? 1 : 0;
  depth = t[a].tok == Tok::LParen ? 1 : 0;
  for (; b < t.size(); ++b) {
    const SqlToken& k = t[b];
    if (k.tok == Tok::LParen) ++depth;
    else if (k.tok == Tok::RParen && depth-- == 0) break;
    else if (depth == 0 && isWord(k, "CASE")) ++cases;
    else if (depth == 0 && isWord(k, "END") && cases > 0) --cases;
    else if (depth == 0 && cases == 0 && (k.tok == Tok::Comma || endsDefault(k))) break;
  }
  if (b == a + 1 && t[a].tok == Tok::StringLit && date && !t[a].text.starts_with("X'")) {
    std::string stored;
    const std::string& quoted = t[a].text;
    if (Status st = sessionDateValue(c, quoted.substr(1, quoted.size() - 2), stored); !st)
      return Status{st.number, st.text + " (the DEFAULT of a DATE column, read in the session's date format)"};
    t[a].text = quoteString(stored);
    return {};
  }
  // A signed number goes in parentheses too: the storage takes its sign
  // only before a number of its own, not before the NUMBER form.
  if (b == a + 1 && (t[a].tok == Tok::StringLit || t[a].tok == Tok::KwNull || common::isNumberLiteral(t[a].tok)))
    return {};
  SqlTokens expr;
  expr.push_back(madeToken(Tok::LParen, "("));
  expr.insert(expr.end(), t.begin() + static_cast<std::ptrdiff_t>(a), t.begin() + static_cast<std::ptrdiff_t>(b));
  expr[1].gap.clear();
  SqlToken close = madeToken(Tok::RParen, ")");
  close.gap.clear();
  expr.push_back(close);
  if (Status st = rewriteArithmetic(expr); !st) return st;
  t.erase(t.begin() + static_cast<std::ptrdiff_t>(a), t.begin() + static_cast<std::ptrdiff_t>(b));
  t.insert(t.begin() + static_cast<std::ptrdiff_t>(a), expr.begin(), expr.end());
  return {};
}

// The elements of a "( element, ... )" whose '(' is at i: each column's type.
Status rewriteColumnTypesIn(Connection& c, SqlTokens& t, std::size_t i) {
  ++i;
  while (i < t.size()) {
    // One element: a column (name type ...) or a table constraint.
    const std::size_t start = i;
    const bool column = isName(t[i]) && !isAny(t[i], {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK",
                                                      "FOREIGN"});
    if (column && i + 1 < t.size() && isName(t[i + 1])) {
      const std::string col = quoteName(nameOf(t[start]));
      const std::size_t typeAt = i + 1;
      const std::string type = asciiUpper(t[typeAt].text);
      std::string p, s;
      std::size_t after = sizeSpec(t, typeAt + 1, p, s);
      SqlTokens with;
      auto add = [&](Tok tok, std::string text) { with.push_back(madeToken(tok, std::move(text))); };
      // Integer types are NUMBER(38): every number column holds the one
      // NUMBER form, so its values compare with all others exactly.
      if (type == "INTEGER" || type == "INT" || type == "SMALLINT") {
        p = "38";
        s = "0";
      }
      if (type == "NUMBER" || type == "DECIMAL" || type == "NUMERIC" || type == "INTEGER" ||
          type == "INT" || type == "SMALLINT") {
        // The byte form, with no conversion by the storage (BLOB affinity).
        add(Tok::Identifier, "NUMBER");
        add(Tok::Identifier, "BLOB");
        // NUMBER(p) is NUMBER(p,0).
        with.back().text += p.empty() ? "" : "(" + p + "," + (s.empty() ? "0" : s) + ")";
        add(Tok::Identifier, "CONSTRAINT hv_number CHECK (HV_NUMBER_OK(" + col +
                                 ", NULL, NULL)) CONSTRAINT hv_precision CHECK (HV_NUMBER_OK(" +
                                 col + ", " + (p.empty() ? "NULL" : p) + ", " +
                                 (s.empty() ? (p.empty() ? "NULL" : "0") : s) + "))");
      } else if (type == "VARCHAR2" || type == "VARCHAR" || type == "CHAR" || type == "NCHAR" ||
                 type == "NVARCHAR2") {
        if (!p.empty()) {
          add(Tok::Identifier, type + "(" + p + ")");
          add(Tok::Identifier, "CONSTRAINT hv_length CHECK (length(CAST(" + col + " AS BLOB)) <= " + p + ")");
        }
        // CHAR values are blank-padded; they compare without trailing blanks.
        if (type == "CHAR" || type == "NCHAR") {
          if (with.empty()) add(Tok::Identifier, type);
          add(Tok::Identifier, "COLLATE RTRIM");
        }
      } else if (type == "RAW") {
        // RAW values in their marked form (raw_form.h); the length is of the bytes.
        rawDefault(t, after);
        add(Tok::Identifier, "RAW BLOB" + (p.empty() ? std::string() : "(" + p + ")"));
        add(Tok::Identifier, rawCheck(col));
        if (!p.empty())
          add(Tok::Identifier, "CONSTRAINT hv_length CHECK (HV_RAW_LENGTH(" + col + ") <= " + p + ")");
      } else if (type == "LONG") {
        // LONG or LONG RAW: text or bytes of any length.
        const bool raw = after < t.size() && isWord(t[after], "RAW");
        if (raw) rawDefault(t, after + 1);
        add(Tok::Identifier, raw ? "LONG RAW BLOB" : "LONG TEXT");
        if (raw) add(Tok::Identifier, rawCheck(col));
        if (raw) ++after;
      } else if (type == "DATE") {
        add(Tok::Identifier, "DATE TEXT CONSTRAINT hv_date CHECK (HV_DATE_OK(" + col + "))");
      } else if (type == "ROWID") {
        add(Tok::Identifier, "ROWID TEXT");
      } else if (type == "REF") {
        return Status{902, "REF columns are not supported"};
      } else {
        // [owner .] type: a user type, held in its stored form (object_values.h).
        std::string owner, name = nameOf(t[typeAt]);
        std::size_t end = typeAt + 1;
        const bool qualified = end + 1 < t.size() && t[end].tok == Tok::Period && isName(t[end + 1]);
        if (qualified) {
          owner = name;
          name = nameOf(t[end + 1]);
          end += 2;
        }
        TypeRef ref;
        bool found = false;
        if (Status st = findColumnType(c, qualified ? &owner : nullptr, name, ref, found); !st) return st;
        if (found) {
          after = end;
          add(Tok::Identifier, objectColumnType(ref.owner, ref.name));
          add(Tok::Identifier, objectCheck(col, ref));
        } else if (qualified) {
          return Status{902, "type " + owner + "." + name + " does not exist"};
        }
      }
      if (!with.empty()) {
        t.erase(t.begin() + static_cast<std::ptrdiff_t>(typeAt),
                t.begin() + static_cast<std::ptrdiff_t>(after));
        t.insert(t.begin() + static_cast<std::ptrdiff_t>(typeAt), with.begin(), with.end());
        i = typeAt + with.size();
      }
      if (Status st = columnDefault(c, t, i, type == "DATE"); !st) return st;
    }
    // To the next element.
    int depth = 0;
    for (; i < t.size(); ++i) {
      if (t[i].tok == Tok::LParen) ++depth;
      else if (t[i].tok == Tok::RParen && depth-- == 0) return {};
      else if (t[i].tok == Tok::Comma && depth == 0) break;
    }
    ++i;
  }
  return {};
}

// The elements of a "( element, ... )" whose '(' is at open: names for
// unnamed checks (before the type checks join them), the types, then keys.
Status rewriteColumnList(Connection& c, SqlTokens& t, std::size_t open) {
  nameUnnamedChecks(c, t, open);
  if (Status st = rewriteColumnTypesIn(c, t, open); !st) return st;
  keyColumnsNotNull(t, open);
  return {};
}

}  // namespace

Status rewriteColumnTypes(Connection& c, SqlTokens& t) {
  // CREATE TABLE "OWNER.NAME" ( element, ... )
  std::size_t i = 0;
  while (i < t.size() && t[i].stored.empty()) ++i;
  ++i;
  if (i >= t.size() || t[i].tok != Tok::LParen) return {};  // CREATE TABLE ... AS SELECT
  return rewriteColumnList(c, t, i);
}

Status rewriteAddColumn(Connection& c, SqlTokens& t) {
  // ALTER TABLE "OWNER.NAME" ADD ( column type ... ) or ADD column type ...
  constexpr std::size_t at = 4;
  if (t.size() <= at) return fail(err::kInvalidStatement, "ALTER TABLE name ADD (column type)");
  if (t[at].tok != Tok::LParen) {
    t.insert(t.begin() + at, madeToken(Tok::LParen, "("));
    t.push_back(madeToken(Tok::RParen, ")"));
  }
  int depth = 0;
  for (std::size_t i = at; i < t.size(); ++i) {
    if (t[i].tok == Tok::LParen) ++depth;
    else if (t[i].tok == Tok::RParen && --depth == 0 && i + 1 != t.size())
      return fail(err::kInvalidStatement, "ALTER TABLE name ADD (column type)");
    else if (t[i].tok == Tok::Comma && depth == 1)
      return fail(err::kInvalidStatement, "one column at a time in ALTER TABLE ... ADD");
  }
  if (depth != 0 || t.size() < at + 4)
    return fail(err::kInvalidStatement, "ALTER TABLE name ADD (column type)");
  if (Status st = rewriteColumnList(c, t, at); !st) return st;
  // The storage adds one column without parentheses.
  t.pop_back();
  t[at] = madeToken(Tok::Identifier, "COLUMN");
  t[at + 1].gap = " ";
  return {};
}

}  // namespace db::detail
