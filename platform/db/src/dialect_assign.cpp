// Values assigned to typed columns by INSERT ... VALUES, INSERT ... SELECT
// and UPDATE ... SET:
// a NUMBER(p,s) value is rounded to its scale and stored in canonical form,
// a CHAR(n) value is padded with blanks to n bytes, hexadecimal text
// for a RAW column becomes its bytes, a NUMBER or RAW for a VARCHAR2 or LONG
// column becomes its text, text for a DATE column is read in the session's
// date format.
#include <optional>

#include "dialect_rewrite.h"
#include "nls/nls.h"

namespace db::detail {

using common::Tok;

std::vector<Column> tableColumns(Connection& c, const std::string& stored) {
  std::vector<Column> out;
  (void)c.run("SELECT name, type FROM pragma_table_info(?1)", {stored}, [&](sqlite3_stmt* s) {
    const Value decl = columnValue(s, 1);
    const auto* text = std::get_if<std::string>(&decl);
    out.push_back({asciiUpper(std::get<std::string>(columnValue(s, 0))),
                   parseDeclared(text ? *text : "")});
  });
  return out;
}

namespace {

// The function that converts a value for the column, with its second argument.
std::optional<std::pair<std::string, std::string>> converterOf(const Column& col) {
  auto number = [](const Value& v) {
    const auto* i = std::get_if<std::int64_t>(&v);
    return i ? std::to_string(*i) : std::string("NULL");
  };
  if (col.type.name == "NUMBER") return std::pair{std::string("HV_NUMBER_VALUE"), number(col.type.second)};
  // Hexadecimal text assigned to a RAW column is its bytes.
  if (col.type.name == "RAW" || col.type.name == "LONG RAW")
    return std::pair{std::string("HV_RAW_VALUE"), std::string()};
  if ((col.type.name == "CHAR" || col.type.name == "NCHAR") && !isNull(col.type.first))
    return std::pair{std::string("HV_CHAR_VALUE"), number(col.type.first)};
  // Text given to a DATE column is read in the session's date format.
  if (col.type.name == "DATE") return std::pair{std::string("HV_DATE_VALUE"), std::string()};
  // A NUMBER or RAW given to a character column is stored as its text.
  if (col.type.name == "VARCHAR2" || col.type.name == "VARCHAR" || col.type.name == "NVARCHAR2" ||
      col.type.name == "LONG")
    return std::pair{std::string("HV_TEXT_VALUE"), std::string()};
  return std::nullopt;
}

}  // namespace

std::size_t wrap(SqlTokens& t, std::size_t a, std::size_t b, const std::string& fn,
                 const std::string& arg) {
  SqlToken name = madeToken(Tok::Identifier, fn);
  name.gap = t[a].gap;
  t[a].gap.clear();
  SqlToken open = madeToken(Tok::LParen, "(");
  open.gap.clear();
  SqlTokens tail{madeToken(Tok::Comma, ","), madeToken(Tok::IntegerLit, arg),
                 madeToken(Tok::RParen, ")")};
  tail[0].gap.clear();
  tail[2].gap.clear();
  if (arg.empty()) tail.erase(tail.begin(), tail.begin() + 2);
  t.insert(t.begin() + static_cast<std::ptrdiff_t>(b), tail.begin(), tail.end());
  t.insert(t.begin() + static_cast<std::ptrdiff_t>(a), {name, open});
  return b + 2 + tail.size();
}

namespace {

// The expressions of a parenthesised list at `open`: [first, last) ranges.
std::vector<std::pair<std::size_t, std::size_t>> listItems(const SqlTokens& t, std::size_t open,
                                                           std::size_t& close) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  int depth = 0;
  std::size_t start = open + 1;
  for (std::size_t k = open; k < t.size(); ++k) {
    if (t[k].tok == Tok::LParen) ++depth;
    else if (t[k].tok == Tok::RParen && --depth == 0) {
      out.emplace_back(start, k);
      close = k;
      return out;
    } else if (depth == 1 && t[k].tok == Tok::Comma) {
      out.emplace_back(start, k);
      start = k + 1;
    }
  }
  close = t.size();
  return {};
}

// The number of items in the select list of a query's first branch, or
// nothing when it cannot be told from the text. `SELECT * FROM (query)`, the
// form a parenthesised first branch is given, counts the inner query's items.
std::optional<std::size_t> selectListSize(Connection& c, const SqlTokens& t, std::size_t from,
                                          std::size_t to) {
  // A query led by WITH has its own select after the named queries, at depth 0.
  const bool with = isWord(t[from], "WITH");
  int depth = 0;
  std::size_t k = from;
  for (; k < to; ++k) {
    if (t[k].tok == Tok::LParen) ++depth;
    else if (t[k].tok == Tok::RParen) --depth;
    else if (isWord(t[k], "SELECT") && (!with || depth == 0)) break;
  }
  if (k >= to) return std::nullopt;
  const int level = depth;
  ++k;
  if (k < to && isAnyWord(t[k], {"DISTINCT", "ALL"})) ++k;
  if (k + 2 < to && t[k].tok == Tok::Asterisk && isWord(t[k + 1], "FROM")) {
    if (t[k + 2].tok == Tok::LParen) return selectListSize(c, t, k + 3, closingParen(t, k + 2, to));
    // SELECT * FROM one stored table [alias] [WHERE ...]: the table's columns.
    std::size_t end = k + 3;
    if (end < to && isName(t[end]) && !isAnyWord(t[end], {"WHERE", "UNION", "INTERSECT", "EXCEPT", "ORDER"}))
      ++end;
    if (!t[k + 2].stored.empty() &&
        (end >= to || t[end].tok == Tok::RParen ||
         isAnyWord(t[end], {"WHERE", "UNION", "INTERSECT", "EXCEPT", "ORDER"})))
      return tableColumns(c, t[k + 2].stored).size();
  }
  std::size_t items = 1, itemStart = k;
  auto starItem = [&](std::size_t end) {
    return end > itemStart && t[end - 1].tok == Tok::Asterisk &&
           (end - 1 == itemStart || t[end - 2].tok == Tok::Period);
  };
  for (; k < to; ++k) {
    if (t[k].tok == Tok::LParen) ++depth;
    else if (t[k].tok == Tok::RParen) {
      if (--depth < level) break;
    } else if (depth == level && t[k].tok == Tok::Comma) {
      if (starItem(k)) return std::nullopt;
      ++items;
      itemStart = k + 1;
    } else if (depth == level && isAnyWord(t[k], {"FROM", "UNION", "INTERSECT", "EXCEPT"})) {
      break;
    }
  }
  if (starItem(k)) return std::nullopt;
  return items;
}

// The columns an INSERT assigns, in order (null for a name the table lacks:
// the storage refuses it), and the index of the token after the column list.
std::vector<const Column*> insertTargets(const SqlTokens& t, const std::vector<Column>& columns,
                                         std::size_t& after) {
  std::vector<const Column*> targets;
  after = 3;
  if (t[3].tok == Tok::LParen) {
    std::size_t close = 0;
    for (auto [a, b] : listItems(t, 3, close)) {
      const Column* found = nullptr;
      if (b == a + 1)
        for (const auto& col : columns)
          if (col.name == nameOf(t[a])) found = &col;
      targets.push_back(found);
    }
    after = close + 1;
  } else {
    for (const auto& col : columns) targets.push_back(&col);
  }
  return targets;
}

// Whether the statement is INSERT INTO table [(columns)] followed by VALUES
// (or by a query, when `values` is false).
bool insertOf(const SqlTokens& t, bool values) {
  if (t.size() < 5 || !isWord(t[0], "INSERT") || !isWord(t[1], "INTO") || t[2].stored.empty())
    return false;
  std::size_t i = 3;
  if (t[i].tok == Tok::LParen) i = closingParen(t, i, t.size()) + 1;
  return i < t.size() && isWord(t[i], "VALUES") == values;
}

void rewriteInsert(Connection& c, SqlTokens& t) {
  // INSERT INTO "OWNER.NAME" [(columns)] VALUES (...) [, (...)]
  const auto columns = tableColumns(c, t[2].stored);
  std::size_t i = 0;
  const auto targets = insertTargets(t, columns, i);
  ++i;
  while (i < t.size() && t[i].tok == Tok::LParen) {
    std::size_t close = 0;
    auto items = listItems(t, i, close);
    // From the last item back, so the earlier ranges stay valid.
    for (std::size_t n = items.size(); n-- > 0;) {
      if (n >= targets.size() || !targets[n]) continue;
      if (auto conv = converterOf(*targets[n]))
        wrap(t, items[n].first, items[n].second, conv->first, conv->second);
    }
    listItems(t, i, close);
    i = close + 1;
    if (i < t.size() && t[i].tok == Tok::Comma) ++i;
  }
}

void rewriteUpdate(Connection& c, SqlTokens& t) {
  // UPDATE "OWNER.NAME" [AS alias] SET column = expression | (column, ...) = (query), ...
  if (t.size() < 4 || t[1].stored.empty()) return;
  const auto columns = tableColumns(c, t[1].stored);
  std::size_t i = 2;
  while (i < t.size() && !isWord(t[i], "SET")) ++i;
  ++i;
  while (i + 2 < t.size()) {
    // (column, ...) = (query): each column through its converter
    if (t[i].tok == Tok::LParen) {
      std::size_t close = 0;
      std::vector<std::pair<std::string, std::string>> conv;
      for (auto [a, b] : listItems(t, i, close)) {
        conv.emplace_back();
        for (const auto& col : columns)
          if (b > a && col.name == nameOf(t[b - 1]))
            if (auto cv = converterOf(col)) conv.back() = *cv;
      }
      if (close + 2 >= t.size() || t[close + 1].tok != Tok::Eq || t[close + 2].tok != Tok::LParen) return;
      const std::size_t b = aggregateRow(t, close + 2, conv) + 1;
      if (b >= t.size() || t[b].tok != Tok::Comma) return;
      i = b + 1;
      continue;
    }
    // [alias .] column = expression
    std::size_t nameAt = i;
    if (t[i + 1].tok == Tok::Period) nameAt = i + 2;
    if (nameAt + 1 >= t.size() || t[nameAt + 1].tok != Tok::Eq) return;
    const std::string name = nameOf(t[nameAt]);
    std::size_t a = nameAt + 2, b = a;
    int depth = 0;
    for (; b < t.size(); ++b) {
      if (t[b].tok == Tok::LParen) ++depth;
      else if (t[b].tok == Tok::RParen) --depth;
      if (depth == 0 && (t[b].tok == Tok::Comma || isWord(t[b], "WHERE") ||
                         isWord(t[b], "RETURNING")))
        break;
    }
    if (a >= b) return;  // no expression: the storage refuses the statement
    for (const auto& col : columns)
      if (col.name == name)
        if (auto conv = converterOf(col)) b = wrap(t, a, b, conv->first, conv->second);
    if (b >= t.size() || t[b].tok != Tok::Comma) return;
    i = b + 1;
  }
}

}  // namespace

Status rewriteAssignments(Connection& c, SqlTokens& t) {
  if (insertOf(t, true)) rewriteInsert(c, t);
  else if (t.size() > 1 && isWord(t[0], "UPDATE")) rewriteUpdate(c, t);
  return {};
}

// INSERT ... [WITH ...] SELECT: the query's rows pass through the columns'
// converters as VALUES do, by naming its columns in a query of our own:
// WITH "HV$SRC"("C1", ...) AS (query) SELECT FN("C1", arg), ... FROM "HV$SRC".
// It runs after the other rewrites, which then see the user's query alone.
Status rewriteInsertQuery(Connection& c, SqlTokens& t) {
  if (!insertOf(t, false)) return {};
  const auto columns = tableColumns(c, t[2].stored);
  std::size_t from = 0;
  const auto targets = insertTargets(t, columns, from);
  const auto size = selectListSize(c, t, from, t.size());
  // A query whose width does not match is left for the storage to refuse.
  if (!size || *size != targets.size()) return {};
  bool converts = false;
  for (const Column* col : targets) converts = converts || (col && converterOf(*col));
  if (!converts) return {};
  std::string names, items;
  for (std::size_t n = 0; n < targets.size(); ++n) {
    const std::string name = quoteName("C" + std::to_string(n + 1));
    names += (n ? ", " : "") + name;
    std::string item = name;
    if (targets[n])
      if (auto conv = converterOf(*targets[n]))
        item = conv->first + "(" + name + (conv->second.empty() ? "" : ", " + conv->second) + ")";
    items += (n ? ", " : "") + item;
  }
  SqlToken head = madeToken(Tok::Identifier, "WITH \"HV$SRC\"(" + names + ") AS (");
  head.gap = t[from].gap;
  t[from].gap.clear();
  t.insert(t.begin() + static_cast<std::ptrdiff_t>(from), head);
  t.push_back(madeToken(Tok::Identifier, ") SELECT " + items + " FROM \"HV$SRC\""));
  t.back().gap.clear();
  return {};
}

}  // namespace db::detail
