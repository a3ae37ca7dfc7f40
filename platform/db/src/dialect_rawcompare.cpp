// Text compared with a RAW or NUMBER column: the storage orders every blob
// after every text, so raw_col = 'C102' or num_col = '20' would never hold.
// The text side is converted to the column's type, as an assignment to the
// column converts it: read as hexadecimal for RAW, as a number for NUMBER
// (text that is no number is the invalid-number error). Only a column whose
// name has the one kind in every table of the statement that has it is
// taken, and only a literal or bind standing alone as the other operand is
// wrapped: in comparisons, IN lists, BETWEEN and the WHEN values of a simple
// CASE; also a text compared with arithmetic over NUMBER columns, and a
// scalar query compared with a column.
#include <map>
#include <set>

#include "dialect_rewrite.h"

namespace db::detail {

using common::Tok;

namespace {

bool isTextOperand(const SqlToken& k) { return k.tok == Tok::StringLit || k.tok == Tok::Bind; }

// Tokens that would make an operand part of a longer expression.
bool continuesExpression(const SqlTokens& t, std::size_t i) {
  if (i >= t.size()) return false;
  const Tok k = t[i].tok;
  return k == Tok::Concat || k == Tok::Plus || k == Tok::Minus || k == Tok::Asterisk || k == Tok::Slash ||
         k == Tok::LParen || k == Tok::Period;
}

// Column names of the statement's tables by the converter text compared
// with them needs: a name of one kind wherever it occurs.
using Kinds = std::map<std::string, std::string>;
Kinds typedColumns(Connection& c, const SqlTokens& t) {
  std::set<std::string> tables;
  for (const SqlToken& k : t)
    if (!k.stored.empty()) tables.insert(k.stored);
  Kinds kinds;  // name -> converter, empty when none or mixed
  for (const std::string& table : tables)
    for (const Column& col : tableColumns(c, table)) {
      const std::string& type = col.type.name;
      const std::string fn = type == "RAW" || type == "LONG RAW" ? "HV_RAW_VALUE"
                             : type == "NUMBER"                  ? "HV_NUM"
                                                                 : "";
      auto [it, fresh] = kinds.emplace(col.name, fn);
      if (!fresh && it->second != fn) it->second.clear();
    }
  std::erase_if(kinds, [](const auto& kv) { return kv.second.empty(); });
  return kinds;
}

// The converter of the column reference ending at `last`, or null.
const std::string* kindEndingAt(const SqlTokens& t, std::size_t last, const Kinds& kinds) {
  if (!isNameLike(t[last].tok)) return nullptr;
  const auto it = kinds.find(nameOf(t[last]));
  if (it == kinds.end()) return nullptr;
  // A name after an operator of a longer expression (a || col) is no operand of its own.
  std::size_t first = last;
  if (last >= 2 && t[last - 1].tok == Tok::Period) first = last - 2;
  if (first != 0 && continuesExpression(t, first - 1) && t[first - 1].tok != Tok::LParen) return nullptr;
  return &it->second;
}

// The converter of the column reference starting at `first`, or null.
const std::string* kindStartingAt(const SqlTokens& t, std::size_t first, const Kinds& kinds) {
  std::size_t last = first;
  if (first + 2 < t.size() && t[first + 1].tok == Tok::Period) last = first + 2;
  if (last >= t.size() || !isNameLike(t[last].tok) || continuesExpression(t, last + 1)) return nullptr;
  const auto it = kinds.find(nameOf(t[last]));
  return it == kinds.end() ? nullptr : &it->second;
}

bool arithmetic(const SqlToken& k) {
  return k.tok == Tok::Plus || k.tok == Tok::Minus || k.tok == Tok::Asterisk || k.tok == Tok::Slash;
}

// Whether the operand ending just before `end` is arithmetic over NUMBER
// columns and number literals alone (salary * 2, n + k): a NUMBER.
bool numberChainBefore(const SqlTokens& t, std::size_t end, const Kinds& kinds) {
  int operators = 0;
  for (std::size_t k = end;;) {
    const auto first = primaryBefore(t, k);
    if (!first) return false;
    const bool literal = *first + 1 == k && common::isNumberLiteral(t[*first].tok);
    const auto it = isNameLike(t[k - 1].tok) ? kinds.find(nameOf(t[k - 1])) : kinds.end();
    const bool column = it != kinds.end() && it->second == "HV_NUM" &&
                        (*first + 1 == k || (*first + 3 == k && t[*first + 1].tok == Tok::Period));
    if (!literal && !column) return false;
    if (*first == 0 || !arithmetic(t[*first - 1])) return operators > 0 && (*first == 0 || !continuesExpression(t, *first - 1) ||
                                   t[*first - 1].tok == Tok::LParen);
    ++operators;
    k = *first - 1;
  }
}

// The end of a parenthesised query opening at `open`, or 0.
std::size_t subqueryEnd(const SqlTokens& t, std::size_t open) {
  if (open + 1 >= t.size() || t[open].tok != Tok::LParen || !isWord(t[open + 1], "SELECT")) return 0;
  const std::size_t close = closingParen(t, open, t.size());
  return close < t.size() ? close + 1 : 0;
}

}  // namespace

Status rewriteTypedComparisons(Connection& c, SqlTokens& t) {
  // Every statement passes here: the table columns are read only when a
  // text operand and a comparison both occur (not for INSERT ... VALUES).
  bool anyText = false, anyComparison = false;
  for (const SqlToken& k : t) {
    anyText = anyText || isTextOperand(k);
    anyComparison = anyComparison || isComparison(k.tok) || isWord(k, "IN") || isWord(k, "BETWEEN") ||
                    isWord(k, "CASE");
  }
  if (!anyText || !anyComparison) return {};
  const Kinds kinds = typedColumns(c, t);
  if (kinds.empty()) return {};
  std::map<std::size_t, std::pair<std::size_t, std::string>> wrapAt;  // first -> (end, converter)
  const auto wrapOne = [&](std::size_t at, const std::string& fn) { wrapAt.emplace(at, std::pair{at + 1, fn}); };
  const auto beforeNot = [&](std::size_t i) { return isWord(t[i - 1], "NOT") && i > 1 ? i - 2 : i - 1; };
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    if (isComparison(t[i].tok)) {
      // col op 'text'
      if (const auto* fn = kindEndingAt(t, i - 1, kinds); fn && isTextOperand(t[i + 1]) && !continuesExpression(t, i + 2))
        wrapOne(i + 1, *fn);
      // 'text' op col
      if (isTextOperand(t[i - 1]) && (i < 2 || !continuesExpression(t, i - 2) || t[i - 2].tok == Tok::LParen))
        if (const auto* fn = kindStartingAt(t, i + 1, kinds)) wrapOne(i - 1, *fn);
      // salary * 2 > '100': arithmetic over NUMBER columns is a NUMBER
      if (isTextOperand(t[i + 1]) && !continuesExpression(t, i + 2) && numberChainBefore(t, i, kinds))
        wrapOne(i + 1, "HV_NUM");
      // col op (SELECT ...): the query's value converted as a text would be
      if (const auto* fn = kindEndingAt(t, i - 1, kinds))
        if (const std::size_t end = subqueryEnd(t, i + 1); end && !continuesExpression(t, end))
          wrapAt.emplace(i + 1, std::pair{end, *fn});
    } else if (isWord(t[i], "IN") && t[i + 1].tok == Tok::LParen) {
      // col [NOT] IN ('a', :b, ...): each item standing alone
      const auto* fn = kindEndingAt(t, beforeNot(i), kinds);
      if (!fn) continue;
      for (std::size_t k = i + 2; k < t.size(); k += 2) {
        if (isTextOperand(t[k]) && k + 1 < t.size() &&
            (t[k + 1].tok == Tok::Comma || t[k + 1].tok == Tok::RParen))
          wrapOne(k, *fn);
        // Only a plain list of single operands is walked.
        if (k + 1 >= t.size() || t[k + 1].tok != Tok::Comma) break;
      }
    } else if (isWord(t[i], "BETWEEN")) {
      const auto* fn = kindEndingAt(t, beforeNot(i), kinds);
      if (!fn) continue;
      if (i + 3 < t.size() && isTextOperand(t[i + 1]) && isWord(t[i + 2], "AND") && isTextOperand(t[i + 3]) &&
          !continuesExpression(t, i + 4)) {
        wrapOne(i + 1, *fn);
        wrapOne(i + 3, *fn);
      }
    } else if (isWord(t[i], "CASE") && !isWord(t[i + 1], "WHEN")) {
      // CASE col WHEN 'a' THEN ... WHEN :b THEN ... END
      const auto* fn = kindStartingAt(t, i + 1, kinds);
      if (!fn) continue;
      int depth = 0;
      for (std::size_t k = i + 1; k + 2 < t.size(); ++k) {
        if (t[k].tok == Tok::LParen || isWord(t[k], "CASE")) ++depth;
        else if (t[k].tok == Tok::RParen || isWord(t[k], "END")) {
          if (depth-- == 0) break;
        } else if (depth == 0 && isWord(t[k], "WHEN") && isTextOperand(t[k + 1]) && isWord(t[k + 2], "THEN")) {
          wrapOne(k + 1, *fn);
        }
      }
    }
  }
  // From the last back, so the earlier indices stay valid.
  for (auto it = wrapAt.rbegin(); it != wrapAt.rend(); ++it) wrap(t, it->first, it->second.first, it->second.second, "");
  return {};
}

}  // namespace db::detail
