// Rewrites that need the clauses of one query level: ROWNUM and the
// outer-join mark (+).
#include <algorithm>
#include <optional>

#include "dialect_names.h"
#include "dialect_rewrite.h"

namespace db::detail {

using common::Tok;

namespace {

using Range = std::pair<std::size_t, std::size_t>;  // [first, last)

bool isAny(const SqlToken& t, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (isWord(t, w)) return true;
  return false;
}

// The clauses of the query level that starts at a SELECT token.
struct Level {
  // end is one past the level's last token: the index of the closing parenthesis, of the set
  // operator that starts the next branch, or t.size().
  std::size_t select = 0, end = 0;
  // Zero means the clause is absent. A SELECT always comes before it, so no real clause can have
  // that index.
  std::size_t from = 0, fromEnd = 0;    // the FROM list (after the word)
  std::size_t where = 0, whereEnd = 0;  // the WHERE word .. end of its condition
  std::optional<std::size_t> order;
  std::vector<Range> conjuncts;         // top-level AND parts of the condition
};

// One forward pass at parenthesis depth 0, so the clauses of subqueries and the ORDER BY inside an
// OVER (...) are passed over. For SELECT a FROM t WHERE x BETWEEN 1 AND 5 AND y = 2, counted from
// 0, it gives from 3, fromEnd 4, where 4, whereEnd 14 and the conjuncts [5, 10) and [11, 14).
Level levelAt(const SqlTokens& t, std::size_t select) {
  Level l;
  l.select = select;
  int depth = 0;
  std::size_t i = select + 1;
  auto clauseEnd = [&](std::size_t k) {
    return isAny(t[k], {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTERSECT", "MINUS",
                        "EXCEPT", "CONNECT", "START", "LIMIT", "FOR"});
  };
  for (; i < t.size(); ++i) {
    // A closing parenthesis met at depth 0 was opened before the SELECT, so it ends this subquery.
    if (t[i].tok == Tok::LParen) ++depth;
    else if (t[i].tok == Tok::RParen && depth-- == 0) break;
    if (depth != 0) continue;
    // Each branch of a set operation is a level of its own; an ORDER BY after the last branch is
    // not seen from the earlier ones.
    if (isAny(t[i], {"UNION", "INTERSECT", "MINUS", "EXCEPT"})) break;
    if (isWord(t[i], "FROM") && l.from == 0) {
      l.from = i + 1;
      std::size_t j = i + 1;
      int d = 0;
      for (; j < t.size(); ++j) {
        if (t[j].tok == Tok::LParen) ++d;
        else if (t[j].tok == Tok::RParen && d-- == 0) break;
        if (d == 0 && clauseEnd(j)) break;
      }
      l.fromEnd = j;
    }
    if (isWord(t[i], "WHERE")) {
      l.where = i;
      std::size_t j = i + 1, start = i + 1;
      int d = 0;
      bool between = false;
      for (; j < t.size(); ++j) {
        if (t[j].tok == Tok::LParen) ++d;
        else if (t[j].tok == Tok::RParen && d-- == 0) break;
        if (d != 0) continue;
        if (isAny(t[j], {"GROUP", "ORDER", "HAVING", "UNION", "INTERSECT", "MINUS", "EXCEPT",
                         "CONNECT", "START", "LIMIT", "FOR"}))
          break;
        if (isWord(t[j], "BETWEEN")) between = true;
        else if (isWord(t[j], "AND")) {
          // The first AND after BETWEEN joins its two bounds and does not split the condition.
          if (between) {
            between = false;
          } else {
            l.conjuncts.push_back({start, j});
            start = j + 1;
          }
        }
      }
      // The last part has no AND after it, so it is added here. A level with a WHERE therefore has
      // at least one conjunct.
      l.conjuncts.push_back({start, j});
      l.whereEnd = j;
    }
    if (isWord(t[i], "ORDER")) l.order = i;
  }
  l.end = i;
  return l;
}

// The SELECT of the level holding token at. A "(" left open before it is a
// call's or a group's (a subquery's SELECT would come first): the level goes
// on outside it.
std::optional<std::size_t> selectOf(const SqlTokens& t, std::size_t at) {
  // Walking backwards, a closing parenthesis opens a group to skip. From the mark in WHERE a =
  // NVL(b(+), 0), the "(" of NVL leaves depth at 0 and the search goes on to the outer SELECT.
  int depth = 0;
  for (std::size_t i = at; i-- > 0;) {
    if (t[i].tok == Tok::RParen) ++depth;
    else if (t[i].tok == Tok::LParen) depth = std::max(depth - 1, 0);
    else if (depth == 0 && isWord(t[i], "SELECT")) return i;
  }
  return std::nullopt;
}

SqlTokens slice(const SqlTokens& t, Range r) {
  return SqlTokens(t.begin() + static_cast<std::ptrdiff_t>(r.first),
                   t.begin() + static_cast<std::ptrdiff_t>(r.second));
}

// Takes its part by value, so the blank put before the first token does not change the caller's
// tokens.
void append(SqlTokens& out, SqlTokens part) {
  if (!part.empty() && part.front().gap.empty()) part.front().gap = " ";
  out.insert(out.end(), part.begin(), part.end());
}

// Replaces the WHERE clause of the level by the conjuncts kept.
SqlTokens whereOf(const SqlTokens& t, const Level& l, const std::vector<Range>& kept) {
  SqlTokens out;
  // With no condition left the word WHERE has to go too, so the result is empty.
  if (kept.empty()) return out;
  out.push_back(t[l.where]);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (k) out.push_back(madeToken(Tok::KwAnd, "AND"));
    append(out, slice(t, kept[k]));
  }
  return out;
}

// The tokens in with must not lie in t itself, since erasing moves them. Indexes from r.first on
// are stale afterwards if the length changes, so callers edit from the back to the front.
void replace(SqlTokens& t, Range r, const SqlTokens& with) {
  t.erase(t.begin() + static_cast<std::ptrdiff_t>(r.first),
          t.begin() + static_cast<std::ptrdiff_t>(r.second));
  t.insert(t.begin() + static_cast<std::ptrdiff_t>(r.first), with.begin(), with.end());
}

}  // namespace

Status rewriteRownum(SqlTokens& t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!(t[i].tok == Tok::Identifier && isWord(t[i], "ROWNUM"))) continue;
    const auto sel = selectOf(t, i);
    if (!sel) return fail(err::kInvalidStatement, "ROWNUM outside a query");
    const Level l = levelAt(t, *sel);
    // The replacement stays inside one token's text, so no index moves and the scan can simply go
    // on.
    if (l.where == 0 || i < l.where || i >= l.whereEnd) {
      // In the select list or an ordering: the row's number.
      t[i].text = "HV_NUM(ROW_NUMBER() OVER ())";
      continue;
    }
    // A WHERE condition ROWNUM <= n, ROWNUM < n or ROWNUM = 1 limits the rows.
    auto c = std::find_if(l.conjuncts.begin(), l.conjuncts.end(),
                          [&](const Range& r) { return r.first == i; });
    // The condition must be exactly three tokens, which also keeps the reads at i + 1 and i + 2
    // inside it. ROWNUM <= 5 + 5, 10 >= ROWNUM and ROWNUM BETWEEN 1 AND 5 are refused here.
    if (c == l.conjuncts.end() || c->second != i + 3)
      return fail(err::kInvalidStatement, "ROWNUM is understood as ROWNUM <= n or ROWNUM < n");
    const SqlToken& op = t[i + 1];
    const SqlToken& bound = t[i + 2];
    const bool numeric = bound.tok == Tok::IntegerLit || bound.tok == Tok::Bind;
    if (!numeric || !(op.tok == Tok::Le || op.tok == Tok::Lt ||
                      (op.tok == Tok::Eq && bound.text == "1")))
      return fail(err::kInvalidStatement, "ROWNUM is understood as ROWNUM <= n or ROWNUM < n");
    // ROWNUM counts rows before they are sorted while LIMIT cuts after sorting, so the two would
    // pick different rows.
    if (l.order)
      return fail(err::kInvalidStatement,
                  "ROWNUM with ORDER BY in one query: limit an inner query instead");
    // The storage's LIMIT takes its own integer: HV_INT(n) or HV_INT(n - 1).
    SqlTokens limit{madeToken(Tok::Identifier, "LIMIT"), madeToken(Tok::Identifier, "HV_INT"),
                    madeToken(Tok::LParen, "(")};
    limit.back().gap.clear();
    limit.push_back(bound);
    limit.back().gap.clear();
    // ROWNUM < 11 lets ten rows through and becomes HV_INT(11 - 1). The subtraction is left to the
    // storage because a bind has no value yet.
    if (op.tok == Tok::Lt) {
      limit.push_back(madeToken(Tok::Minus, "-"));
      limit.push_back(madeToken(Tok::IntegerLit, "1"));
    }
    limit.push_back(madeToken(Tok::RParen, ")"));
    limit.back().gap.clear();
    std::vector<Range> kept;
    for (const Range& r : l.conjuncts)
      if (r.first != i) kept.push_back(r);
    // Limit first at the level's end, then the condition (it comes earlier).
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(l.end), limit.begin(), limit.end());
    // WHERE ROWNUM < 11 AND b = 2 ends as WHERE b = 2 LIMIT HV_INT(11 - 1). The ranges in kept
    // still hold, as the insertion was at or after whereEnd.
    replace(t, {l.where, l.whereEnd}, whereOf(t, l, kept));
    // The edits moved the tokens after the SELECT, so the level is scanned again from there. Each
    // round takes one ROWNUM out, so this ends.
    i = l.select;
  }
  return {};
}

// The first mark found converts its whole level at once. FROM emp e, dept d WHERE e.deptno =
// d.deptno(+) AND e.sal > 1000 becomes FROM emp e LEFT JOIN dept d ON (e.deptno = d.deptno) WHERE
// e.sal > 1000.
Status rewriteOuterJoins(Connection& c, SqlTokens& t) {
  auto isMark = [&](std::size_t k) {
    return k + 2 < t.size() && t[k].tok == Tok::LParen && t[k + 1].tok == Tok::Plus &&
           t[k + 2].tok == Tok::RParen;
  };
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!isMark(i)) continue;
    const auto sel = selectOf(t, i);
    if (!sel) return fail(err::kInvalidStatement, "(+) outside a query");
    const Level l = levelAt(t, *sel);
    if (l.where == 0 || i < l.where || i >= l.whereEnd || l.from == 0)
      return fail(err::kInvalidStatement, "(+) belongs in a WHERE condition");
    // The FROM items, each with the name it is known by.
    struct Item {
      Range r;
      std::string key, stored;
      std::vector<Range> on;
    };
    std::vector<Item> items;
    {
      std::size_t start = l.from;
      int d = 0;
      // k runs up to fromEnd itself, which closes the last item as a comma would. That token may
      // not exist, hence the bounds tests before t[k] is read.
      for (std::size_t k = l.from; k <= l.fromEnd; ++k) {
        if (k < l.fromEnd && t[k].tok == Tok::LParen) ++d;
        if (k < l.fromEnd && t[k].tok == Tok::RParen) --d;
        if (k == l.fromEnd || (d == 0 && t[k].tok == Tok::Comma)) {
          Item it{{start, k}, {}, {}, {}};
          if (k > start) {
            // The last token is the alias if there is one, else the table's name: E for EMP E,
            // DEPT for SCOTT.DEPT.
            it.key = nameOf(t[k - 1]);
            it.stored = t[start].stored;
          }
          items.push_back(std::move(it));
          start = k + 1;
        }
      }
    }
    std::vector<Range> kept;
    for (const Range& r : l.conjuncts) {
      Item* outer = nullptr;
      for (std::size_t k = r.first; k < r.second; ++k) {
        if (!isMark(k)) continue;
        if (k == r.first || !isName(t[k - 1]))
          return fail(err::kInvalidStatement, "(+) follows a column");
        Item* owner = nullptr;
        // In d.deptno(+) the qualifier is three tokens before the mark. A column without one is
        // looked up among the columns of the stored tables.
        if (k >= r.first + 3 && t[k - 2].tok == Tok::Period) {
          const std::string q = nameOf(t[k - 3]);
          for (auto& it : items)
            if (it.key == q) owner = &it;
        } else {
          const std::string col = nameOf(t[k - 1]);
          for (auto& it : items) {
            const auto cols = it.stored.empty() ? std::vector<std::string>{}
                                                : columnsOf(c, it.stored);
            if (std::find(cols.begin(), cols.end(), col) != cols.end()) owner = &it;
          }
        }
        // One condition can outer-join one table, so a.x(+) = b.y(+) is refused.
        if (!owner || (outer && outer != owner))
          return fail(err::kInvalidStatement, "the table of a (+) column is not clear");
        outer = owner;
      }
      // A condition without a mark stays in WHERE even if it names an outer-joined table; there it
      // filters after the join and can drop the rows filled with nulls.
      if (outer) outer->on.push_back(r);
      else kept.push_back(r);
    }
    // FROM inner items, then LEFT JOIN each outer item ON its conditions
    // (without the marks).
    SqlTokens from;
    bool first = true;
    for (const auto& it : items)
      if (it.on.empty()) {
        if (!first) from.push_back(madeToken(Tok::Comma, ","));
        append(from, slice(t, it.r));
        first = false;
      }
    for (const auto& it : items) {
      if (it.on.empty()) continue;
      // first is still true when no item was left unmarked, and a LEFT JOIN needs a table on its
      // left.
      if (first) return fail(err::kInvalidStatement, "every table of the query is outer-joined");
      from.push_back(madeToken(Tok::Identifier, "LEFT"));
      from.push_back(madeToken(Tok::Identifier, "JOIN"));
      append(from, slice(t, it.r));
      from.push_back(madeToken(Tok::KwOn, "ON"));
      for (std::size_t n = 0; n < it.on.size(); ++n) {
        if (n) from.push_back(madeToken(Tok::KwAnd, "AND"));
        from.push_back(madeToken(Tok::LParen, "("));
        SqlTokens cond = slice(t, it.on[n]);
        // After an erase k stays, because the next token has moved into its place. cond is a copy,
        // so the ranges into t remain valid.
        for (std::size_t k = 0; k + 2 < cond.size();) {
          if (cond[k].tok == Tok::LParen && cond[k + 1].tok == Tok::Plus &&
              cond[k + 2].tok == Tok::RParen)
            cond.erase(cond.begin() + static_cast<std::ptrdiff_t>(k),
                       cond.begin() + static_cast<std::ptrdiff_t>(k + 3));
          else
            ++k;
        }
        append(from, cond);
        from.push_back(madeToken(Tok::RParen, ")"));
      }
    }
    SqlTokens where = whereOf(t, l, kept);
    // The WHERE clause comes after the FROM list: replace it first.
    replace(t, {l.where, l.whereEnd}, where);
    replace(t, {l.from, l.fromEnd}, from);
    i = l.select;
  }
  return {};
}

}  // namespace db::detail
