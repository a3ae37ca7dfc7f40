// Text compared with a RAW column: the storage orders every blob after every
// text, so raw_col = 'C102' would never hold. The text side is read as
// hexadecimal, as an assignment to the column reads it. Only a column whose
// name is RAW in every table of the statement that has it is taken as RAW,
// and only a literal or bind standing alone as the other operand is wrapped.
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

// RAW column names of the statement's tables: RAW wherever the name occurs.
std::set<std::string> rawColumns(Connection& c, const SqlTokens& t) {
  std::set<std::string> tables;
  for (const SqlToken& k : t)
    if (!k.stored.empty()) tables.insert(k.stored);
  std::map<std::string, bool> raw;  // name -> RAW in every table having it
  for (const std::string& table : tables)
    for (const Column& col : tableColumns(c, table)) {
      const bool isRaw = col.type.name == "RAW" || col.type.name == "LONG RAW";
      auto [it, fresh] = raw.emplace(col.name, isRaw);
      if (!fresh) it->second = it->second && isRaw;
    }
  std::set<std::string> out;
  for (const auto& [name, isRaw] : raw)
    if (isRaw) out.insert(name);
  return out;
}

// A column reference [qualifier .] name ending at `last`, not a call.
bool rawColumnEndingAt(const SqlTokens& t, std::size_t last, const std::set<std::string>& raw) {
  if (!isNameLike(t[last].tok) || !raw.count(nameOf(t[last]))) return false;
  // A name after an operator of a longer expression (a || col) is no operand of its own.
  std::size_t first = last;
  if (last >= 2 && t[last - 1].tok == Tok::Period) first = last - 2;
  return first == 0 || !continuesExpression(t, first - 1) || t[first - 1].tok == Tok::LParen;
}

// A column reference [qualifier .] name starting at `first`, not a call.
bool rawColumnStartingAt(const SqlTokens& t, std::size_t first, const std::set<std::string>& raw) {
  std::size_t last = first;
  if (first + 2 < t.size() && t[first + 1].tok == Tok::Period) last = first + 2;
  if (last >= t.size() || !isNameLike(t[last].tok) || !raw.count(nameOf(t[last]))) return false;
  return !continuesExpression(t, last + 1);
}

}  // namespace

Status rewriteRawComparisons(Connection& c, SqlTokens& t) {
  // Every statement passes here: the table columns are read only when a
  // text operand and a comparison both occur (not for INSERT ... VALUES).
  bool anyText = false, anyComparison = false;
  for (const SqlToken& k : t) {
    anyText = anyText || isTextOperand(k);
    anyComparison = anyComparison || isComparison(k.tok) || isWord(k, "IN") || isWord(k, "BETWEEN");
  }
  if (!anyText || !anyComparison) return {};
  const std::set<std::string> raw = rawColumns(c, t);
  if (raw.empty()) return {};
  std::set<std::size_t> wrapAt;
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    if (isComparison(t[i].tok)) {
      // col op 'text'
      if (rawColumnEndingAt(t, i - 1, raw) && isTextOperand(t[i + 1]) && !continuesExpression(t, i + 2))
        wrapAt.insert(i + 1);
      // 'text' op col
      if (isTextOperand(t[i - 1]) && (i < 2 || !continuesExpression(t, i - 2) || t[i - 2].tok == Tok::LParen) &&
          rawColumnStartingAt(t, i + 1, raw))
        wrapAt.insert(i - 1);
    } else if (isWord(t[i], "IN") && t[i + 1].tok == Tok::LParen) {
      // col [NOT] IN ('a', :b, ...): each item standing alone
      std::size_t colEnd = i - 1;
      if (isWord(t[colEnd], "NOT") && colEnd > 0) --colEnd;
      if (!rawColumnEndingAt(t, colEnd, raw)) continue;
      for (std::size_t k = i + 2; k < t.size(); k += 2) {
        if (isTextOperand(t[k]) && k + 1 < t.size() &&
            (t[k + 1].tok == Tok::Comma || t[k + 1].tok == Tok::RParen))
          wrapAt.insert(k);
        // Only a plain list of single operands is walked.
        if (k + 1 >= t.size() || t[k + 1].tok != Tok::Comma) break;
      }
    } else if (isWord(t[i], "BETWEEN")) {
      std::size_t colEnd = i - 1;
      if (isWord(t[colEnd], "NOT") && colEnd > 0) --colEnd;
      if (!rawColumnEndingAt(t, colEnd, raw)) continue;
      if (i + 3 < t.size() && isTextOperand(t[i + 1]) && isWord(t[i + 2], "AND") && isTextOperand(t[i + 3]) &&
          !continuesExpression(t, i + 4)) {
        wrapAt.insert(i + 1);
        wrapAt.insert(i + 3);
      }
    }
  }
  // From the last back, so the earlier indices stay valid.
  for (auto it = wrapAt.rbegin(); it != wrapAt.rend(); ++it) wrap(t, *it, *it + 1, "HV_RAW_VALUE", "");
  return {};
}

}  // namespace db::detail
