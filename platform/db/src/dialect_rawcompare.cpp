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
//
// The other way round, a character column compared with a number (a number
// literal or a NUMBER column) is read as a number, so '10' > 6 holds and a
// text that is no number is the invalid-number error: the storage would
// otherwise order every number before every text. Compared with a bind, the
// column is read as a number only when the bound value is one (HV_TEXT_VS).
// Where the other operands mix numbers and texts or hold binds, each is
// compared by its own kind: an IN list becomes the comparisons it stands
// for joined by OR, BETWEEN its two bounds, a simple CASE the searched form.
#include <algorithm>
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

// The kind of a character column: it is the side converted, to a number,
// when compared with one.
const std::string kText = "TEXT";
bool characterType(const std::string& type) {
  return type == "VARCHAR2" || type == "VARCHAR" || type == "CHAR" || type == "NCHAR" || type == "NVARCHAR2" ||
         type == "CHARACTER";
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
                             : type == "DATE"                    ? "HV_DATE_VALUE"
                             : characterType(type)               ? kText
                                                                 : "";
      auto [it, fresh] = kinds.emplace(col.name, fn);
      if (!fresh && it->second != fn) it->second.clear();
    }
  std::erase_if(kinds, [](const auto& kv) { return kv.second.empty(); });
  return kinds;
}

// The kind of the column reference ending at `last`, or null.
const std::string* columnEndingAt(const SqlTokens& t, std::size_t last, const Kinds& kinds) {
  if (!isNameLike(t[last].tok)) return nullptr;
  const auto it = kinds.find(nameOf(t[last]));
  if (it == kinds.end()) return nullptr;
  // A name after an operator of a longer expression (a || col) is no operand of its own.
  std::size_t first = last;
  if (last >= 2 && t[last - 1].tok == Tok::Period) first = last - 2;
  if (first != 0 && continuesExpression(t, first - 1) && t[first - 1].tok != Tok::LParen) return nullptr;
  return &it->second;
}

// The kind of the column reference starting at `first`, or null.
const std::string* columnStartingAt(const SqlTokens& t, std::size_t first, const Kinds& kinds) {
  std::size_t last = first;
  if (first + 2 < t.size() && t[first + 1].tok == Tok::Period) last = first + 2;
  if (last >= t.size() || !isNameLike(t[last].tok) || continuesExpression(t, last + 1)) return nullptr;
  const auto it = kinds.find(nameOf(t[last]));
  return it == kinds.end() ? nullptr : &it->second;
}

// The converter a text compared with the column ending at `last` (or
// starting at `first`) needs, or null (a character column needs none).
const std::string* kindEndingAt(const SqlTokens& t, std::size_t last, const Kinds& kinds) {
  const std::string* k = columnEndingAt(t, last, kinds);
  return k && *k != kText ? k : nullptr;
}
const std::string* kindStartingAt(const SqlTokens& t, std::size_t first, const Kinds& kinds) {
  const std::string* k = columnStartingAt(t, first, kinds);
  return k && *k != kText ? k : nullptr;
}

// The end of the character column reference ending at `last`, as [first, last]:
// its first token, or npos when it is no character column.
std::size_t textColumnEndingAt(const SqlTokens& t, std::size_t last, const Kinds& kinds) {
  const std::string* k = columnEndingAt(t, last, kinds);
  if (!k || *k != kText) return std::string::npos;
  return last >= 2 && t[last - 1].tok == Tok::Period ? last - 2 : last;
}
// The end (one past) of the character column reference starting at `first`,
// or 0 when it is no character column.
std::size_t textColumnStartingAt(const SqlTokens& t, std::size_t first, const Kinds& kinds) {
  const std::string* k = columnStartingAt(t, first, kinds);
  if (!k || *k != kText) return 0;
  return first + 2 < t.size() && t[first + 1].tok == Tok::Period ? first + 3 : first + 1;
}

// One past a number literal (optionally signed) starting at `at`, or 0.
std::size_t numberLiteralAt(const SqlTokens& t, std::size_t at) {
  if (at < t.size() && (t[at].tok == Tok::Minus || t[at].tok == Tok::Plus)) ++at;
  return at < t.size() && common::isNumberLiteral(t[at].tok) ? at + 1 : 0;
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

// One past a single operand of an IN list starting at `at` (a text, a bind
// or a number literal, optionally signed), or 0.
std::size_t listOperandAt(const SqlTokens& t, std::size_t at) {
  if (at < t.size() && isTextOperand(t[at])) return at + 1;
  return numberLiteralAt(t, at);
}

// A token of our own, written without a blank before it.
SqlToken tight(Tok tok, const char* text) {
  SqlToken k = madeToken(tok, text);
  k.gap.clear();
  return k;
}

SqlTokens slice(const SqlTokens& t, std::size_t a, std::size_t b) {
  return {t.begin() + static_cast<std::ptrdiff_t>(a), t.begin() + static_cast<std::ptrdiff_t>(b)};
}

// HV_TEXT_VS(operand, bind): the operand read as a number when the bind holds one.
SqlTokens textVs(SqlTokens operand, const SqlToken& bind) {
  SqlTokens out{madeToken(Tok::Identifier, "HV_TEXT_VS"), tight(Tok::LParen, "(")};
  operand.front().gap.clear();
  out.insert(out.end(), operand.begin(), operand.end());
  SqlToken b = bind;
  b.gap = " ";
  out.insert(out.end(), {tight(Tok::Comma, ","), b, tight(Tok::RParen, ")")});
  return out;
}

SqlTokens call(const char* fn, SqlTokens args) {
  SqlTokens out{madeToken(Tok::Identifier, fn), tight(Tok::LParen, "(")};
  args.front().gap.clear();
  out.insert(out.end(), args.begin(), args.end());
  out.push_back(tight(Tok::RParen, ")"));
  return out;
}

// The character column `col` compared by `op` with a bind (on the left when
// `bindFirst`): (bounds AND HV_TEXT_VS(col, b) op HV_TEXT_VS(b, b)). The
// bounds hold whenever the comparison does; they let the storage look a
// text up in the column's index, and take every text for a number.
SqlTokens bindComparison(const SqlTokens& col, SqlToken op, const SqlToken& bind, bool bindFirst) {
  Tok seen = op.tok;  // the operator as the column sees it
  if (bindFirst) seen = seen == Tok::Lt ? Tok::Gt : seen == Tok::Gt ? Tok::Lt : seen == Tok::Le ? Tok::Ge
                                                    : seen == Tok::Ge ? Tok::Le : seen;
  const auto bound = [&](Tok cmp, const char* text, const char* fn) {
    SqlTokens out = col;
    out.push_back(madeToken(cmp, text));
    const SqlTokens value = call(fn, {bind});
    out.insert(out.end(), value.begin(), value.end());
    out.back().gap.clear();
    out.push_back(madeToken(Tok::KwAnd, "AND"));
    return out;
  };
  SqlTokens out{madeToken(Tok::LParen, "(")};
  if (seen == Tok::Eq || seen == Tok::Gt || seen == Tok::Ge) {
    const SqlTokens low = bound(Tok::Ge, ">=", "HV_TEXT_LOW");
    out.insert(out.end(), low.begin(), low.end());
  }
  if (seen == Tok::Eq || seen == Tok::Lt || seen == Tok::Le) {
    const SqlTokens high = bound(Tok::Le, "<=", "HV_TEXT_HIGH");
    out.insert(out.end(), high.begin(), high.end());
  }
  SqlTokens left = textVs(col, bind), right = textVs({bind}, bind);
  if (bindFirst) std::swap(left, right);
  out.insert(out.end(), left.begin(), left.end());
  op.gap = " ";
  out.push_back(op);
  out.insert(out.end(), right.begin(), right.end());
  out.push_back(tight(Tok::RParen, ")"));
  out[1].gap.clear();
  return out;
}

// The comparison of the character column `col` with one list item [a, b),
// by the item's kind: a number reads the column as a number, a bind as its
// bound value decides, a text compares texts.
SqlTokens itemComparison(const SqlTokens& t, const SqlTokens& col, std::size_t a, std::size_t b,
                         const SqlToken& op = madeToken(Tok::Eq, "=")) {
  SqlTokens out;
  SqlTokens item = slice(t, a, b);
  item.front().gap = " ";
  if (t[a].tok == Tok::Bind) {
    return bindComparison(col, op, t[a], false);
  } else if (t[a].tok == Tok::StringLit) {
    out = col;
  } else {
    out = {madeToken(Tok::Identifier, "HV_NUM"), tight(Tok::LParen, "(")};
    out.insert(out.end(), col.begin(), col.end());
    out[2].gap.clear();
    out.push_back(tight(Tok::RParen, ")"));
  }
  out.push_back(op);
  out.insert(out.end(), item.begin(), item.end());
  return out;
}

// Whether single operands [a, b) of a list, a range or WHEN values are of
// mixed kinds or hold a bind: then each is compared with a character
// column by its own kind.
bool comparedOneByOne(const SqlTokens& t, const std::vector<std::pair<std::size_t, std::size_t>>& items) {
  bool texts = false, numbers = false;
  for (const auto& [a, b] : items) {
    if (t[a].tok == Tok::Bind) return true;
    (t[a].tok == Tok::StringLit ? texts : numbers) = true;
  }
  return texts && numbers;
}

// Whether the = at `i` assigns a column of UPDATE ... SET (col = value,
// t.col = value) rather than compares: its column follows SET or a comma.
bool assignmentAt(const SqlTokens& t, std::size_t i, bool anySet) {
  if (!anySet || t[i].tok != Tok::Eq || i < 2) return false;
  const std::size_t first = i >= 4 && t[i - 2].tok == Tok::Period ? i - 3 : i - 1;
  return isWord(t[first - 1], "SET") || t[first - 1].tok == Tok::Comma;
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
  // text or number operand (or two names compared) and a comparison both
  // occur (not for INSERT ... VALUES).
  bool anyText = false, anyComparison = false;
  for (const SqlToken& k : t) {
    anyText = anyText || isTextOperand(k) || common::isNumberLiteral(k.tok);
    anyComparison = anyComparison || isComparison(k.tok) || isWord(k, "IN") || isWord(k, "BETWEEN") ||
                    isWord(k, "CASE");
  }
  // Two names compared (text_col = num_col) may need a conversion too.
  for (std::size_t i = 1; !anyText && i + 1 < t.size(); ++i)
    anyText = isComparison(t[i].tok) && isNameLike(t[i - 1].tok) && isNameLike(t[i + 1].tok);
  if (!anyText || !anyComparison) return {};
  const Kinds kinds = typedColumns(c, t);
  if (kinds.empty()) return {};
  // first -> [first, end) wrapped in a converter's call, or replaced by tokens
  struct Edit {
    std::size_t end;
    std::string fn;
    SqlTokens tokens;
  };
  std::map<std::size_t, Edit> wrapAt;
  const auto wrapOne = [&](std::size_t at, const std::string& fn) { wrapAt.emplace(at, Edit{at + 1, fn, {}}); };
  const auto replace = [&](std::size_t a, std::size_t b, SqlTokens with) { wrapAt.emplace(a, Edit{b, "", std::move(with)}); };
  const auto beforeNot = [&](std::size_t i) { return isWord(t[i - 1], "NOT") && i > 1 ? i - 2 : i - 1; };
  const bool anySet = std::any_of(t.begin(), t.end(), [](const SqlToken& k) { return isWord(k, "SET"); });
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    if (isComparison(t[i].tok) && !assignmentAt(t, i, anySet)) {
      // col op 'text'
      if (const auto* fn = kindEndingAt(t, i - 1, kinds); fn && isTextOperand(t[i + 1]) && !continuesExpression(t, i + 2))
        wrapOne(i + 1, *fn);
      // 'text' op col
      if (isTextOperand(t[i - 1]) && (i < 2 || !continuesExpression(t, i - 2) || t[i - 2].tok == Tok::LParen))
        if (const auto* fn = kindStartingAt(t, i + 1, kinds)) wrapOne(i - 1, *fn);
      // salary * 2 > '100': arithmetic over NUMBER columns is a NUMBER
      if (isTextOperand(t[i + 1]) && !continuesExpression(t, i + 2) && numberChainBefore(t, i, kinds))
        wrapOne(i + 1, "HV_NUM");
      // text_col op 5, text_col op num_col: the character column read as a number
      if (const std::size_t first = textColumnEndingAt(t, i - 1, kinds); first != std::string::npos) {
        const std::size_t end = numberLiteralAt(t, i + 1);
        const std::string* other = columnStartingAt(t, i + 1, kinds);
        if ((end && !continuesExpression(t, end)) || (other && *other == "HV_NUM"))
          wrapAt.emplace(first, Edit{i, "HV_NUM", {}});
      }
      // 5 op text_col, num_col op text_col
      if (const std::size_t end = textColumnStartingAt(t, i + 1, kinds)) {
        const std::string* other = columnEndingAt(t, i - 1, kinds);
        const bool literal = common::isNumberLiteral(t[i - 1].tok) &&
                             (i < 2 || !continuesExpression(t, i - 2) || t[i - 2].tok == Tok::LParen);
        if (literal || (other && *other == "HV_NUM")) wrapAt.emplace(i + 1, Edit{end, "HV_NUM", {}});
      }
      // text_col op :b, :b op text_col: as the bound value's kind says
      if (const std::size_t first = textColumnEndingAt(t, i - 1, kinds);
          first != std::string::npos && t[i + 1].tok == Tok::Bind && !continuesExpression(t, i + 2)) {
        replace(first, i + 2, bindComparison(slice(t, first, i), t[i], t[i + 1], false));
      }
      if (const std::size_t end = textColumnStartingAt(t, i + 1, kinds);
          end && t[i - 1].tok == Tok::Bind && (i < 2 || !continuesExpression(t, i - 2) || t[i - 2].tok == Tok::LParen)) {
        replace(i - 1, end, bindComparison(slice(t, i + 1, end), t[i], t[i - 1], true));
      }
      // col op (SELECT ...): the query's value converted as a text would be
      if (const auto* fn = kindEndingAt(t, i - 1, kinds))
        if (const std::size_t end = subqueryEnd(t, i + 1); end && !continuesExpression(t, end))
          wrapAt.emplace(i + 1, Edit{end, *fn, {}});
    } else if (isWord(t[i], "IN") && t[i + 1].tok == Tok::LParen) {
      // text_col [NOT] IN (5, 7, ...): the column read as a number when every item is a number
      if (const std::size_t first = textColumnEndingAt(t, beforeNot(i), kinds); first != std::string::npos) {
        bool numbers = true;
        std::size_t k = i + 2;
        for (;;) {
          const std::size_t end = numberLiteralAt(t, k);
          if (!end || end >= t.size() || (t[end].tok != Tok::Comma && t[end].tok != Tok::RParen)) {
            numbers = false;
            break;
          }
          if (t[end].tok == Tok::RParen) break;
          k = end + 1;
        }
        if (numbers) {
          wrapAt.emplace(first, Edit{beforeNot(i) + 1, "HV_NUM", {}});
          continue;
        }
        // Items of mixed kinds (20, '30', :b): each compared by its own, the
        // list the comparisons it stands for joined by OR (NOT IN: none holds).
        std::vector<std::pair<std::size_t, std::size_t>> items;
        bool plain = true, onlyTexts = true;
        for (std::size_t k = i + 2;;) {
          const std::size_t end = listOperandAt(t, k);
          if (!end || end >= t.size() || (t[end].tok != Tok::Comma && t[end].tok != Tok::RParen)) {
            plain = false;
            break;
          }
          items.emplace_back(k, end);
          onlyTexts = onlyTexts && t[k].tok == Tok::StringLit;
          if (t[end].tok == Tok::RParen) break;
          k = end + 1;
        }
        if (!plain || onlyTexts) continue;
        const bool negated = beforeNot(i) != i - 1;
        const SqlTokens col = slice(t, first, beforeNot(i) + 1);
        SqlTokens with;
        if (negated) with = {madeToken(Tok::LParen, "("), madeToken(Tok::KwNot, "NOT"), madeToken(Tok::LParen, "(")};
        else with = {madeToken(Tok::LParen, "(")};
        for (const auto& [a, b] : items) {
          if (a != items.front().first) with.push_back(madeToken(Tok::KwOr, "OR"));
          SqlTokens one = itemComparison(t, col, a, b);
          if (a == items.front().first) one.front().gap.clear();
          with.insert(with.end(), one.begin(), one.end());
        }
        with.push_back(tight(Tok::RParen, ")"));
        if (negated) with.push_back(tight(Tok::RParen, ")"));
        replace(first, items.back().second + 1, std::move(with));
        continue;
      }
      // col [NOT] IN ('a', :b, ...): each item standing alone
      const auto* fn = kindEndingAt(t, beforeNot(i), kinds);
      if (!fn) continue;
      // Only a plain list of single operands (signed numbers among them) is walked.
      for (std::size_t k = i + 2; k < t.size();) {
        const std::size_t end = listOperandAt(t, k);
        if (!end || end >= t.size() || (t[end].tok != Tok::Comma && t[end].tok != Tok::RParen)) break;
        if (isTextOperand(t[k])) wrapOne(k, *fn);
        if (t[end].tok != Tok::Comma) break;
        k = end + 1;
      }
    } else if (isWord(t[i], "BETWEEN")) {
      // text_col [NOT] BETWEEN 4 AND 8
      if (const std::size_t first = textColumnEndingAt(t, beforeNot(i), kinds); first != std::string::npos) {
        const std::size_t low = numberLiteralAt(t, i + 1);
        const std::size_t high = low && low < t.size() && isWord(t[low], "AND") ? numberLiteralAt(t, low + 1) : 0;
        if (high && !continuesExpression(t, high)) {
          wrapAt.emplace(first, Edit{beforeNot(i) + 1, "HV_NUM", {}});
          continue;
        }
        // Bounds of mixed kinds or binds: low <= col AND col <= high, each by its own kind.
        const std::size_t lowEnd = listOperandAt(t, i + 1);
        const std::size_t highEnd =
            lowEnd && lowEnd < t.size() && isWord(t[lowEnd], "AND") ? listOperandAt(t, lowEnd + 1) : 0;
        if (!highEnd || continuesExpression(t, highEnd) || !comparedOneByOne(t, {{i + 1, lowEnd}, {lowEnd + 1, highEnd}}))
          continue;
        const SqlTokens col = slice(t, first, beforeNot(i) + 1);
        SqlTokens with{madeToken(Tok::LParen, "(")};
        if (beforeNot(i) != i - 1) with.insert(with.end(), {madeToken(Tok::KwNot, "NOT"), madeToken(Tok::LParen, "(")});
        SqlTokens from = itemComparison(t, col, i + 1, lowEnd, madeToken(Tok::Ge, ">="));
        const SqlTokens to = itemComparison(t, col, lowEnd + 1, highEnd, madeToken(Tok::Le, "<="));
        from.front().gap.clear();
        with.insert(with.end(), from.begin(), from.end());
        with.push_back(madeToken(Tok::KwAnd, "AND"));
        with.insert(with.end(), to.begin(), to.end());
        with.push_back(tight(Tok::RParen, ")"));
        if (beforeNot(i) != i - 1) with.push_back(tight(Tok::RParen, ")"));
        replace(first, highEnd, std::move(with));
        continue;
      }
      // col [NOT] BETWEEN 'a' AND x, x AND 'b': each bound standing alone
      const auto* fn = kindEndingAt(t, beforeNot(i), kinds);
      if (!fn) continue;
      std::size_t andAt = i + 1;
      for (int depth = 0; andAt < t.size() && !(depth == 0 && isWord(t[andAt], "AND")); ++andAt)
        depth += t[andAt].tok == Tok::LParen ? 1 : t[andAt].tok == Tok::RParen ? -1 : 0;
      if (andAt + 1 >= t.size()) continue;
      if (andAt == i + 2 && isTextOperand(t[i + 1])) wrapOne(i + 1, *fn);
      if (isTextOperand(t[andAt + 1]) && !continuesExpression(t, andAt + 2)) wrapOne(andAt + 1, *fn);
    } else if (isWord(t[i], "CASE") && !isWord(t[i + 1], "WHEN")) {
      // CASE text_col WHEN 5 THEN ...: the selector read as a number when every WHEN value is a number
      if (const std::size_t end = textColumnStartingAt(t, i + 1, kinds); end && isWord(t[end], "WHEN")) {
        bool numbers = true, any = false;
        int depth = 0;
        for (std::size_t k = end; k < t.size(); ++k) {
          if (t[k].tok == Tok::LParen || isWord(t[k], "CASE")) ++depth;
          else if (t[k].tok == Tok::RParen || isWord(t[k], "END")) {
            if (depth-- == 0) break;
          } else if (depth == 0 && isWord(t[k], "WHEN")) {
            const std::size_t v = numberLiteralAt(t, k + 1);
            numbers = numbers && v && v < t.size() && isWord(t[v], "THEN");
            any = true;
          }
        }
        if (numbers && any) {
          wrapAt.emplace(i + 1, Edit{end, "HV_NUM", {}});
          continue;
        }
        // WHEN values of mixed kinds or binds: the searched form, each
        // value compared with the selector by its own kind.
        std::vector<std::pair<std::size_t, std::size_t>> values;
        bool plain = true;
        depth = 0;
        for (std::size_t k = end; plain && k < t.size(); ++k) {
          if (t[k].tok == Tok::LParen || isWord(t[k], "CASE")) ++depth;
          else if (t[k].tok == Tok::RParen || isWord(t[k], "END")) {
            if (depth-- == 0) break;
          } else if (depth == 0 && isWord(t[k], "WHEN")) {
            const std::size_t v = listOperandAt(t, k + 1);
            plain = v && v < t.size() && isWord(t[v], "THEN");
            if (plain) values.emplace_back(k + 1, v);
          }
        }
        if (!plain || values.empty() || !comparedOneByOne(t, values)) continue;
        const SqlTokens col = slice(t, i + 1, end);
        replace(i + 1, end, {});
        for (const auto& [a, b] : values) replace(a, b, itemComparison(t, col, a, b));
        continue;
      }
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
  // From the last back, so the earlier indices stay valid; an edit that
  // encloses later ones (a query compared with a column) ends further on by
  // what they added.
  std::vector<std::pair<std::size_t, std::ptrdiff_t>> done;  // first, tokens added
  for (auto it = wrapAt.rbegin(); it != wrapAt.rend(); ++it) {
    const std::size_t a = it->first;
    std::size_t b = it->second.end;
    for (const auto& [at, added] : done)
      if (at > a && at < it->second.end) b = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(b) + added);
    const std::size_t before = t.size();
    if (!it->second.fn.empty()) {
      wrap(t, a, b, it->second.fn, "");
    } else {
      SqlTokens with = std::move(it->second.tokens);
      if (!with.empty()) with.front().gap = t[a].gap;
      t.erase(t.begin() + static_cast<std::ptrdiff_t>(a), t.begin() + static_cast<std::ptrdiff_t>(b));
      t.insert(t.begin() + static_cast<std::ptrdiff_t>(a), with.begin(), with.end());
    }
    done.emplace_back(a, static_cast<std::ptrdiff_t>(t.size()) - static_cast<std::ptrdiff_t>(before));
  }
  return {};
}

}  // namespace db::detail
