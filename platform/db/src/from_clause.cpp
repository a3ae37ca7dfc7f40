// The FROM clause of a query read by its grammar: items, joins, parentheses and subqueries.
#include "from_clause.h"

#include <algorithm>

namespace db::detail {

using common::Tok;

namespace {

// Words that end a FROM list at its own level.
bool endsList(const SqlToken& k) {
  return k.tok == Tok::RParen || k.tok == Tok::Semicolon ||
         isAnyWord(k, {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTERSECT", "MINUS", "EXCEPT",
                       "CONNECT", "START", "FOR", "LIMIT", "OFFSET", "FETCH", "WINDOW", "RETURNING",
                       "INTO", "SET", "VALUES", "SELECT", "WITH"});
}

class Parser {
 public:
  Parser(const SqlTokens& t, std::size_t to) : t_(t), to_(to) {}

  FromList list(std::size_t i) {
    FromList out;
    for (;;) {
      ++out.commaItems;
      i = joined(i, out);
      if (i < to_ && t_[i].tok == Tok::Comma) {
        ++i;
        continue;
      }
      break;
    }
    out.end = i;
    return out;
  }

 private:
  // Whether the tokens at i start a join: [NATURAL] [INNER | CROSS | LEFT |
  // RIGHT | FULL [OUTER]] JOIN. LEFT( and RIGHT( are calls.
  bool joinAt(std::size_t i) const {
    if (i >= to_) return false;
    if (isAnyWord(t_[i], {"LEFT", "RIGHT"}) && i + 1 < to_ && t_[i + 1].tok == Tok::LParen) return false;
    return isAnyWord(t_[i], {"NATURAL", "INNER", "CROSS", "LEFT", "RIGHT", "FULL", "JOIN"});
  }
  bool delimiter(std::size_t i) const {
    return i >= to_ || t_[i].tok == Tok::Comma || endsList(t_[i]) || joinAt(i);
  }
  bool aliasAt(std::size_t i) const {
    return i < to_ && isName(t_[i]) && !delimiter(i) && !isAnyWord(t_[i], {"ON", "USING", "AS"});
  }

  // An item and the items joined to it, each added to `out`.
  std::size_t joined(std::size_t i, FromList& out) {
    i = primary(i, out);
    while (joinAt(i)) {
      out.joins = true;
      while (i < to_ && !isWord(t_[i], "JOIN")) ++i;
      i = primary(i + 1, out);
      if (i < to_ && isWord(t_[i], "ON")) {
        // The condition runs to the next join, comma or clause of this level.
        int depth = 0;
        for (++i; i < to_; ++i) {
          if (t_[i].tok == Tok::LParen) ++depth;
          else if (t_[i].tok == Tok::RParen && depth-- == 0) break;
          if (depth == 0 && delimiter(i)) break;
        }
      } else if (i < to_ && isWord(t_[i], "USING") && i + 1 < to_ && t_[i + 1].tok == Tok::LParen) {
        i = closingParen(t_, i + 1, to_) + 1;
      }
    }
    return i;
  }

  // A table, a subquery or a parenthesised join, with its alias.
  std::size_t primary(std::size_t i, FromList& out) {
    FromItem item;
    item.begin = item.at = i;
    if (i < to_ && t_[i].tok == Tok::LParen) {
      const std::size_t close = closingParen(t_, i, to_);
      std::size_t first = i;
      while (first < close && t_[first].tok == Tok::LParen) ++first;
      if (first < close && isAnyWord(t_[first], {"SELECT", "WITH"})) {
        item.kind = FromItem::Kind::Subquery;
      } else {
        FromList inside = list(i + 1);
        if (inside.end == close) {
          item.kind = FromItem::Kind::Group;
          item.inner = std::move(inside.items);
        }
      }
      i = close < to_ ? close + 1 : to_;
    } else if (i < to_ && isName(t_[i]) && !delimiter(i) && !(i + 1 < to_ && t_[i + 1].tok == Tok::LParen)) {
      item.kind = FromItem::Kind::Table;
      ++i;
      if (i + 1 < to_ && t_[i].tok == Tok::Period && isName(t_[i + 1])) i += 2;
    } else {
      // Another form (a table function and the like): to the next delimiter.
      int depth = 0;
      for (; i < to_; ++i) {
        if (t_[i].tok == Tok::LParen) ++depth;
        else if (t_[i].tok == Tok::RParen && depth-- == 0) break;
        if (depth == 0 && delimiter(i)) break;
      }
    }
    if (i < to_ && isWord(t_[i], "AS")) ++i;
    if (aliasAt(i)) ++i;
    item.end = i;
    out.items.push_back(std::move(item));
    return i;
  }

  const SqlTokens& t_;
  std::size_t to_;
};

void collect(const std::vector<FromItem>& items, std::vector<std::size_t>& out) {
  for (const FromItem& it : items) {
    if (it.kind == FromItem::Kind::Table) out.push_back(it.at);
    else if (it.kind == FromItem::Kind::Group) collect(it.inner, out);
  }
}

}  // namespace

FromList parseFromList(const SqlTokens& t, std::size_t from, std::size_t to) {
  return Parser(t, std::min(to, t.size())).list(from);
}

std::vector<std::size_t> fromTables(const FromList& list) {
  std::vector<std::size_t> out;
  collect(list.items, out);
  return out;
}

}  // namespace db::detail
