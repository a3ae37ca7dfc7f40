// HAVING without GROUP BY: the query's rows form one group, as when its
// select list holds an aggregate. The storage refuses HAVING on a query with
// no aggregate in its select list, so the first select item x becomes
// HV_KEEP(x, COUNT(*)): the same value, and the query one group.
#include "dialect_rewrite.h"

namespace db::detail {

using common::Tok;

namespace {

bool endsLevel(const SqlToken& k) { return isAnyWord(k, {"UNION", "INTERSECT", "MINUS", "EXCEPT"}); }

}  // namespace

Status rewriteLoneHaving(SqlTokens& t) {
  bool any = false;
  for (const SqlToken& k : t) any = any || isWord(k, "HAVING");
  if (!any) return {};
  // From the last SELECT back, so the positions of earlier ones stay valid.
  for (std::size_t s = t.size(); s-- > 0;) {
    if (!isWord(t[s], "SELECT")) continue;
    std::size_t first = s + 1;
    if (first < t.size() && isAnyWord(t[first], {"DISTINCT", "UNIQUE", "ALL"})) ++first;
    std::size_t itemEnd = 0;
    bool group = false, having = false;
    int depth = 0;
    for (std::size_t i = first; i < t.size(); ++i) {
      if (t[i].tok == Tok::LParen) ++depth;
      else if (t[i].tok == Tok::RParen && depth-- == 0) break;
      if (depth != 0) continue;
      if (endsLevel(t[i])) break;
      if (!itemEnd && (t[i].tok == Tok::Comma || isWord(t[i], "FROM"))) itemEnd = i;
      group = group || isWord(t[i], "GROUP");
      having = having || isWord(t[i], "HAVING");
    }
    if (!having || group || itemEnd <= first || t[itemEnd - 1].tok == Tok::Asterisk) continue;
    const std::size_t end = aliasStart(t, first, itemEnd);
    auto made = [](Tok tok, const char* text) {
      SqlToken k = madeToken(tok, text);
      k.gap.clear();
      return k;
    };
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(end),
             {made(Tok::Comma, ","), madeToken(Tok::Identifier, "COUNT"), made(Tok::LParen, "("),
              made(Tok::Asterisk, "*"), made(Tok::RParen, ")"), made(Tok::RParen, ")")});
    SqlToken name = madeToken(Tok::Identifier, "HV_KEEP");
    name.gap = t[first].gap;
    t[first].gap.clear();
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(first), {name, made(Tok::LParen, "(")});
  }
  return {};
}

}  // namespace db::detail
