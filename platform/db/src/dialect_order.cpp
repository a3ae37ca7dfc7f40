// NULL sorts above every value: last ascending, first descending. The
// storage sorts it below, so each sort key of an ORDER BY (of a query, a
// subquery or a window) without its own NULLS FIRST/LAST gets the dialect's.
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

}  // namespace

Status rewriteNullOrder(SqlTokens& t) {
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (!(isWord(t[i], "ORDER") && isWord(t[i + 1], "BY"))) continue;
    std::size_t j = i + 2;
    int depth = 0;
    bool descending = false, explicitNulls = false, done = false;
    while (!done) {
      const bool atEnd = j >= t.size() || (depth == 0 && (t[j].tok == Tok::RParen || endsKeys(t[j])));
      if (atEnd || (depth == 0 && t[j].tok == Tok::Comma)) {
        // The key ends before j.
        if (!explicitNulls) {
          SqlToken nulls = madeToken(Tok::Identifier, "NULLS");
          SqlToken where = madeToken(Tok::Identifier, descending ? "FIRST" : "LAST");
          t.insert(t.begin() + static_cast<std::ptrdiff_t>(j), {nulls, where});
          j += 2;
        }
        descending = explicitNulls = false;
        done = atEnd;
        ++j;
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
