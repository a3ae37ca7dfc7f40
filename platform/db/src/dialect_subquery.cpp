// Subqueries the storage reads otherwise than the dialect:
//
// A scalar subquery gives one row or none; more rows are an error, where the
// storage would take the first. Each (SELECT expr ...) used as a value becomes
// (SELECT HV_ONE_ROW(HV_V) FROM (SELECT expr AS HV_V ...)); HV_ONE_ROW
// (sql_single_row.cpp) counts the rows and raises the error.
//
// A row of columns assigned a query, UPDATE ... SET (a, b) = (query), takes
// each column from HV_ONE_ROW over the query's item of its place, so the
// single-row error holds there too.
//
// x op ANY|SOME|ALL (query), which the storage lacks, becomes one aggregate
// over the query's rows with the comparison's three-valued result: ANY is
// true when some row compares true, false when none is left or all compare
// false, else NULL; ALL is false when some row compares false, true when
// all compare true (or there is none), else NULL.
#include <vector>

#include "dialect_rewrite.h"

namespace db::detail {

using common::Tok;

bool isComparison(Tok t) {
  return t == Tok::Eq || t == Tok::Ne || t == Tok::NeBang || t == Tok::NeCaret || t == Tok::NeTilde ||
         t == Tok::Lt || t == Tok::Le || t == Tok::Gt || t == Tok::Ge;
}

namespace {

SqlToken bare(Tok tok, std::string text) {
  SqlToken k = madeToken(tok, std::move(text));
  k.gap.clear();
  return k;
}

// Where a value is expected: after an operator, in a select list, a CASE, a
// call's arguments (a comma of a FROM list introduces a table).
bool valuePlace(const SqlTokens& t, std::size_t open, bool inFrom) {
  if (open == 0) return false;
  const SqlToken& p = t[open - 1];
  if (isComparison(p.tok) || p.tok == Tok::Plus || p.tok == Tok::Minus || p.tok == Tok::Asterisk ||
      p.tok == Tok::Slash || p.tok == Tok::Concat)
    return true;
  if (isAnyWord(p, {"SELECT", "DISTINCT", "THEN", "ELSE", "WHEN", "CASE", "LIKE", "BETWEEN"})) return true;
  if (p.tok == Tok::Comma) return !inFrom;
  if (p.tok == Tok::LParen) return open >= 2 && isCallName(t[open - 2]);
  return false;
}

// The end of the select list of the query whose SELECT is at `select`.
std::size_t selectListEnd(const SqlTokens& t, std::size_t select, std::size_t close) {
  int depth = 0;
  for (std::size_t j = select + 1; j < close; ++j) {
    if (t[j].tok == Tok::LParen) ++depth;
    else if (t[j].tok == Tok::RParen) --depth;
    else if (depth == 0 && isAnyWord(t[j], {"FROM", "UNION", "INTERSECT", "EXCEPT", "MINUS", "WHERE",
                                            "GROUP", "ORDER", "HAVING"}))
      return j;
  }
  return close;
}

// Names the one column of the query in (open, close) HV_V, in place of an
// alias of its own; returns the new index of `close`.
// The start of the alias that ends the item [a, end), or `end` when none.
}  // namespace

std::size_t aliasStart(const SqlTokens& t, std::size_t a, std::size_t end) {
  if (end < a + 2 || !isName(t[end - 1])) return end;
  const SqlToken& before = t[end - 2];
  if (isWord(before, "AS")) return end - 2;
  // A bare alias: a name, or a word SQL does not reserve, after an operand.
  const SqlToken& last = t[end - 1];
  const bool aliasWord = last.tok == Tok::Identifier || last.tok == Tok::QuotedName ||
                         (common::isWord(last.tok) && (common::tokCode(last.tok) & 0x80000000u) == 0);
  if (aliasWord &&
      (before.tok == Tok::RParen || before.tok == Tok::Identifier || before.tok == Tok::QuotedName ||
       before.tok == Tok::StringLit || common::isNumberLiteral(before.tok)))
    return end - 1;
  return end;
}

namespace {

// Names the one column of the query in (open, close) HV_V, in place of an
// alias of its own; returns the new index of `close`.
std::size_t nameColumn(SqlTokens& t, std::size_t open, std::size_t close) {
  const std::size_t select = open + 1;
  std::size_t end = selectListEnd(t, select, close);
  if (end >= select + 3) {
    const std::size_t alias = aliasStart(t, select + 1, end);
    t.erase(t.begin() + static_cast<std::ptrdiff_t>(alias), t.begin() + static_cast<std::ptrdiff_t>(end));
    close -= end - alias;
    end = alias;
  }
  t.insert(t.begin() + static_cast<std::ptrdiff_t>(end), {madeToken(Tok::KwAs, "AS"), madeToken(Tok::Identifier, "HV_V")});
  return close + 2;
}

// (query) at [open, close] as (SELECT <value> FROM (query AS HV_V)).
void aggregateOver(SqlTokens& t, std::size_t open, std::size_t close, const SqlTokens& value) {
  close = nameColumn(t, open, close);
  t.insert(t.begin() + static_cast<std::ptrdiff_t>(close), bare(Tok::RParen, ")"));
  SqlTokens head{bare(Tok::KwSelect, "SELECT")};
  head.insert(head.end(), value.begin(), value.end());
  head.push_back(madeToken(Tok::KwFrom, "FROM"));
  head.push_back(madeToken(Tok::LParen, "("));
  t.insert(t.begin() + static_cast<std::ptrdiff_t>(open + 1), head.begin(), head.end());
}

// Tokens of a text of SQL made here; `x` and `op` stand for the operand and
// the comparison.
SqlTokens build(std::initializer_list<std::string_view> words, const SqlTokens& x, const SqlToken& op) {
  SqlTokens out;
  for (std::string_view w : words) {
    if (w == "x") {
      out.push_back(madeToken(Tok::LParen, "("));
      out.insert(out.end(), x.begin(), x.end());
      out.push_back(madeToken(Tok::RParen, ")"));
    } else if (w == "op") {
      SqlToken k = op;
      k.gap = " ";
      out.push_back(k);
    } else {
      const Tok tok = w == "(" ? Tok::LParen : w == ")" ? Tok::RParen
                      : (w[0] >= '0' && w[0] <= '9') ? Tok::IntegerLit : Tok::Identifier;
      out.push_back(madeToken(tok, std::string(w)));
    }
  }
  return out;
}

// Whether the subquery opening at `open` is compared with or assigned to a
// row: (a, b) = (SELECT ...).
bool rowOperand(const SqlTokens& t, std::size_t open) {
  if (open < 3 || t[open - 1].tok != Tok::Eq || t[open - 2].tok != Tok::RParen) return false;
  int depth = 0;
  bool comma = false;
  for (std::size_t k = open - 2; k-- > 0;) {
    if (t[k].tok == Tok::RParen) ++depth;
    else if (t[k].tok == Tok::LParen && depth-- == 0) return comma && (k == 0 || !isCallName(t[k - 1]));
    else if (depth == 0 && t[k].tok == Tok::Comma) comma = true;
  }
  return false;
}

}  // namespace

std::size_t aggregateRow(SqlTokens& t, std::size_t open, const std::vector<std::pair<std::string, std::string>>& conv) {
  std::size_t close = closingParen(t, open, t.size());
  const std::size_t select = open + 1;
  if (close >= t.size() || !isWord(t[select], "SELECT")) return close;
  std::size_t first = select + 1;
  if (first < close && isAnyWord(t[first], {"DISTINCT", "UNIQUE", "ALL"})) ++first;
  const std::size_t end = selectListEnd(t, select, close);
  std::vector<std::pair<std::size_t, std::size_t>> items;
  int depth = 0;
  std::size_t start = first;
  for (std::size_t k = first; k <= end; ++k) {
    if (k == end || (depth == 0 && t[k].tok == Tok::Comma)) {
      items.emplace_back(start, k);
      start = k + 1;
    } else if (t[k].tok == Tok::LParen) {
      ++depth;
    } else if (t[k].tok == Tok::RParen) {
      --depth;
    }
  }
  // From the last item back, so the earlier positions stay valid.
  for (std::size_t n = items.size(); n-- > 0;) {
    const auto [a, b] = items[n];
    const std::size_t alias = aliasStart(t, a, b);
    t.erase(t.begin() + static_cast<std::ptrdiff_t>(alias), t.begin() + static_cast<std::ptrdiff_t>(b));
    close -= b - alias;
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(alias),
             {madeToken(Tok::KwAs, "AS"), madeToken(Tok::Identifier, "HV_V" + std::to_string(n + 1))});
    close += 2;
  }
  SqlTokens head{bare(Tok::KwSelect, "SELECT")};
  for (std::size_t n = 0; n < items.size(); ++n) {
    std::string value = "HV_ONE_ROW(HV_V" + std::to_string(n + 1) + ")";
    if (n < conv.size() && !conv[n].first.empty())
      value = conv[n].first + "(" + value + (conv[n].second.empty() ? "" : ", " + conv[n].second) + ")";
    if (n) head.push_back(bare(Tok::Comma, ","));
    head.push_back(madeToken(Tok::Identifier, value));
  }
  head.push_back(madeToken(Tok::KwFrom, "FROM"));
  head.push_back(madeToken(Tok::LParen, "("));
  t.insert(t.begin() + static_cast<std::ptrdiff_t>(close), bare(Tok::RParen, ")"));
  t.insert(t.begin() + static_cast<std::ptrdiff_t>(open + 1), head.begin(), head.end());
  return close + 1 + head.size();
}

Status rewriteQuantified(SqlTokens& t) {
  for (std::size_t i = 1; i + 2 < t.size(); ++i) {
    if (!isAnyWord(t[i], {"ANY", "SOME", "ALL"}) || !isComparison(t[i - 1].tok) || t[i + 1].tok != Tok::LParen ||
        !isWord(t[i + 2], "SELECT"))
      continue;
    const std::size_t opAt = i - 1, open = i + 1, close = closingParen(t, open, t.size());
    const auto first = primaryBefore(t, opAt);
    if (!first || close == t.size()) return fail(err::kInvalidStatement, "ANY and ALL compare a value with a subquery");
    SqlTokens x(t.begin() + static_cast<std::ptrdiff_t>(*first), t.begin() + static_cast<std::ptrdiff_t>(opAt));
    x[0].gap.clear();
    const SqlToken op = t[opAt];
    const bool all = isWord(t[i], "ALL");
    // TOTAL counts the rows that compare true (or false) and is 0 over none.
    const SqlTokens value =
        all ? build({"CASE", "WHEN", "TOTAL", "(", "CASE", "WHEN", "NOT", "(", "x", "op", "HV_V", ")", "THEN", "1",
                     "END", ")", ">", "0", "THEN", "0", "WHEN", "TOTAL", "(", "CASE", "WHEN", "x", "op", "HV_V",
                     "THEN", "1", "END", ")", "=", "COUNT", "(", "*", ")", "THEN", "1", "END"},
                    x, op)
            : build({"CASE", "WHEN", "TOTAL", "(", "CASE", "WHEN", "x", "op", "HV_V", "THEN", "1", "END", ")", ">",
                     "0", "THEN", "1", "WHEN", "TOTAL", "(", "CASE", "WHEN", "NOT", "(", "x", "op", "HV_V", ")",
                     "THEN", "1", "END", ")", "=", "COUNT", "(", "*", ")", "THEN", "0", "END"},
                    x, op);
    aggregateOver(t, open, close, value);
    // The subquery now stands for the comparison: drop x, op and the quantifier.
    t[open].gap = t[*first].gap;
    t.erase(t.begin() + static_cast<std::ptrdiff_t>(*first), t.begin() + static_cast<std::ptrdiff_t>(open));
    i = *first;
  }
  return {};
}

Status rewriteScalarSubqueries(SqlTokens& t) {
  // Whether each open parenthesis level is in a FROM list.
  std::vector<bool> inFrom{false};
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].tok == Tok::LParen) {
      if (i + 1 < t.size() && isWord(t[i + 1], "SELECT") && valuePlace(t, i, inFrom.back()) && !rowOperand(t, i)) {
        const std::size_t close = closingParen(t, i, t.size());
        if (close == t.size()) return fail(err::kInvalidStatement, "a subquery lacks its ')'");
        aggregateOver(t, i, close,
                      {madeToken(Tok::Identifier, "HV_ONE_ROW"), bare(Tok::LParen, "("),
                       bare(Tok::Identifier, "HV_V"), bare(Tok::RParen, ")")});
      }
      inFrom.push_back(false);
    } else if (t[i].tok == Tok::RParen) {
      if (inFrom.size() > 1) inFrom.pop_back();
    } else if (isWord(t[i], "FROM")) {
      inFrom.back() = true;
    } else if (isAnyWord(t[i], {"WHERE", "GROUP", "HAVING", "ORDER", "UNION", "INTERSECT", "EXCEPT", "MINUS",
                                "SELECT", "SET", "VALUES"})) {
      inFrom.back() = false;
    }
  }
  return {};
}

}  // namespace db::detail
