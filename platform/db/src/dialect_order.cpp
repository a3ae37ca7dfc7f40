// NULL sorts above every value: last ascending, first descending. The
// storage sorts it below, so each sort key of an ORDER BY (of a query, a
// subquery or a window) without its own NULLS FIRST/LAST gets the dialect's.
// A key NVL keeps from NULL (NVL of a literal) needs no such rule.
#include <algorithm>

#include "dialect_rewrite.h"

namespace db::detail {

using common::Tok;

namespace {

// Words that end an ORDER BY's list of keys (at the list's own depth).
bool endsKeys(const SqlToken& k) {
  for (std::string_view w : {"LIMIT", "OFFSET", "FOR", "ROWS", "RANGE", "GROUPS", "FETCH", "UNION",
                             "INTERSECT", "EXCEPT", "MINUS"})
    if (isWord(k, w)) return true;
  return k.tok == Tok::Semicolon;
}

// Whether the key t[from, to) can never be NULL: NVL (already the storage's
// ifnull) of anything and a literal that is not NULL. Such a key needs no
// rule for NULLs, which would only slow every comparison of the sort.
bool neverNull(const SqlTokens& t, std::size_t from, std::size_t to) {
  if (to > from && isAnyWord(t[to - 1], {"ASC", "DESC"})) --to;
  if (to < from + 6 || !isWord(t[from], "IFNULL") || t[from + 1].tok != Tok::LParen ||
      closingParen(t, from + 1, to) != to - 1)
    return false;
  // A literal of the dialect: a number's byte form X'..' or a text; the
  // empty text is NULL.
  const SqlToken& last = t[to - 2];
  return t[to - 3].tok == Tok::Comma && last.tok == Tok::StringLit && last.text != "''" && last.text != "X''";
}

}  // namespace

Status rewriteNullOrder(SqlTokens& t) {
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (!(isWord(t[i], "ORDER") && isWord(t[i + 1], "BY"))) continue;
    std::size_t j = i + 2, key = j;
    int depth = 0;
    bool descending = false, explicitNulls = false, done = false;
    while (!done) {
      const bool atEnd = j >= t.size() || (depth == 0 && (t[j].tok == Tok::RParen || endsKeys(t[j])));
      if (atEnd || (depth == 0 && t[j].tok == Tok::Comma)) {
        // The key ends before j.
        if (!explicitNulls && !neverNull(t, key, std::min(j, t.size()))) {
          SqlToken nulls = madeToken(Tok::Identifier, "NULLS");
          SqlToken where = madeToken(Tok::Identifier, descending ? "FIRST" : "LAST");
          t.insert(t.begin() + static_cast<std::ptrdiff_t>(j), {nulls, where});
          j += 2;
        }
        descending = explicitNulls = false;
        done = atEnd;
        key = ++j;
        continue;
      }
      if (t[j].tok == Tok::LParen) ++depth;
      else if (t[j].tok == Tok::RParen) --depth;
      else if (depth == 0 && isWord(t[j], "DESC")) descending = true;
      else if (depth == 0 && isWord(t[j], "NULLS")) explicitNulls = true;
      ++j;
    }
  }
  return {};
}

}  // namespace db::detail
