// Constraints of a table's column list: unnamed checks get a system-made name, key columns NOT NULL.
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dialect_rewrite.h"

namespace db::detail {

using common::Tok;

namespace {

// The elements [start, end) of the "( element, ... )" whose '(' is at open.
std::vector<std::pair<std::size_t, std::size_t>> elements(const SqlTokens& t, std::size_t open) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t start = open + 1;
  int depth = 0;
  for (std::size_t i = start; i < t.size(); ++i) {
    if (t[i].tok == Tok::LParen) {
      ++depth;
    } else if (t[i].tok == Tok::RParen && depth-- == 0) {
      out.emplace_back(start, i);
      break;
    } else if (t[i].tok == Tok::Comma && depth == 0) {
      out.emplace_back(start, i);
      start = i + 1;
    }
  }
  return out;
}

// The indexes of an element's tokens outside parentheses.
std::vector<std::size_t> topLevel(const SqlTokens& t, std::size_t start, std::size_t end) {
  std::vector<std::size_t> out;
  int depth = 0;
  for (std::size_t i = start; i < end; ++i) {
    if (t[i].tok == Tok::LParen) ++depth;
    else if (t[i].tok == Tok::RParen) --depth;
    else if (depth == 0) out.push_back(i);
  }
  return out;
}

bool isTableConstraint(const SqlToken& first) {
  return isAnyWord(first, {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"});
}

// The highest number of a system-made constraint name the schema holds.
long long lastSystemName(Connection& c) {
  long long last = 0;
  constexpr std::string_view kMark = "\"SYS_C";
  (void)c.run(R"(SELECT sql FROM sqlite_schema WHERE type = 'table' AND sql LIKE '%"SYS_C%')", {},
              [&](sqlite3_stmt* s) {
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                const std::string_view sql = p ? p : "";
                for (auto at = sql.find(kMark); at != sql.npos; at = sql.find(kMark, at + 1)) {
                  long long n = 0;
                  for (std::size_t k = at + kMark.size(); k < sql.size() && sql[k] >= '0' && sql[k] <= '9'; ++k)
                    n = n * 10 + (sql[k] - '0');
                  if (n > last) last = n;
                }
              });
  return last;
}

}  // namespace

// A CHECK written without CONSTRAINT name is named SYS_Cnnnnnnn. Unnamed,
// the storage would report it under the name of the check written before it
// in the column (a type check), and so under that check's error.
void nameUnnamedChecks(Connection& c, SqlTokens& t, std::size_t open) {
  std::vector<std::size_t> unnamed;  // in the order written
  for (const auto& [start, end] : elements(t, open))
    for (const std::size_t i : topLevel(t, start, end))
      if (isWord(t[i], "CHECK") && !(i >= start + 2 && isWord(t[i - 2], "CONSTRAINT"))) unnamed.push_back(i);
  if (unnamed.empty()) return;
  long long next = lastSystemName(c) + static_cast<long long>(unnamed.size());
  for (auto k = unnamed.rbegin(); k != unnamed.rend(); ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "\"SYS_C%07lld\"", next--);
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(*k),
             {madeToken(Tok::Identifier, "CONSTRAINT"), madeToken(Tok::QuotedName, name)});
  }
}

// A key column takes no NULL: PRIMARY KEY on a column, or a column a
// PRIMARY KEY (a, b) of the table names, is made NOT NULL as well, so the
// storage refuses a NULL with the NOT NULL error and the dictionary says N.
void keyColumnsNotNull(SqlTokens& t, std::size_t open) {
  auto list = elements(t, open);
  std::set<std::string> keyed;
  for (const auto& [start, end] : list) {
    if (start >= end || !isTableConstraint(t[start])) continue;
    for (std::size_t i = start; i + 2 < end; ++i)
      if (isWord(t[i], "PRIMARY") && isWord(t[i + 1], "KEY") && t[i + 2].tok == Tok::LParen)
        for (std::size_t k = i + 3; k < end && t[k].tok != Tok::RParen; ++k)
          if (isName(t[k]) && !isAnyWord(t[k], {"ASC", "DESC"})) keyed.insert(nameOf(t[k]));
  }
  for (auto e = list.rbegin(); e != list.rend(); ++e) {
    const auto [start, end] = *e;
    if (start >= end || isTableConstraint(t[start]) || !isName(t[start])) continue;
    bool key = keyed.count(nameOf(t[start])) > 0, notNull = false;
    const auto top = topLevel(t, start, end);
    for (std::size_t n = 0; n + 1 < top.size(); ++n) {
      if (isWord(t[top[n]], "PRIMARY") && isWord(t[top[n + 1]], "KEY")) key = true;
      if (isWord(t[top[n]], "NOT") && isWord(t[top[n + 1]], "NULL")) notNull = true;
    }
    if (key && !notNull)
      t.insert(t.begin() + static_cast<std::ptrdiff_t>(end),
               {madeToken(Tok::Identifier, "NOT"), madeToken(Tok::Identifier, "NULL")});
  }
}

}  // namespace db::detail
