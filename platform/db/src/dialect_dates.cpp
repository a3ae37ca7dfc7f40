// Dates meeting text in expressions: a DATE operand of || is joined as its
// text in the session's date format (what TO_CHAR(d) gives), and a text
// literal or bind compared with a DATE expression (SYSDATE, TRUNC(d),
// d + 1, a DATE column) is read as a date in that format (HV_DATE_VALUE), so
// dates are compared, never the stored text. The storage holds a date as
// text in a fixed form, so only the statement's own types can tell a date
// from a text; they are told from the tokens before the later rewrites.
// IN lists, BETWEEN and CASE of DATE columns are dialect_rawcompare.cpp's.
#include <map>

#include "dialect_rewrite.h"
#include "select_types.h"

namespace db::detail {

using common::Tok;

namespace {

bool arithmetic(Tok k) { return k == Tok::Plus || k == Tok::Minus || k == Tok::Asterisk || k == Tok::Slash; }

// The first token of the operand ending just before `end`: primaries joined
// by + - * / (which bind tighter than || and the comparisons).
std::optional<std::size_t> operandBefore(const SqlTokens& t, std::size_t end) {
  for (;;) {
    const auto first = primaryBefore(t, end);
    if (!first) return std::nullopt;
    if (*first >= 2 && arithmetic(t[*first - 1].tok) && primaryBefore(t, *first - 1)) {
      end = *first - 1;
      continue;
    }
    return first;
  }
}

// One past the operand starting at `from`, as operandBefore reads it.
std::optional<std::size_t> operandAfter(const SqlTokens& t, std::size_t from) {
  for (;;) {
    const auto last = primaryAfter(t, from);
    if (!last) return std::nullopt;
    if (*last + 1 < t.size() && arithmetic(t[*last].tok)) {
      from = *last + 1;
      continue;
    }
    return last;
  }
}

bool textOperand(const SqlToken& k) { return k.tok == Tok::StringLit || k.tok == Tok::Bind; }

// Whether the token at `i` would carry an operand on into a longer expression.
bool carriesOn(const SqlTokens& t, std::size_t i) {
  if (i >= t.size()) return false;
  const Tok k = t[i].tok;
  return k == Tok::Concat || arithmetic(k) || k == Tok::LParen || k == Tok::Period;
}

// Whether the = at `i` assigns a column of UPDATE ... SET rather than compares.
bool assignmentAt(const SqlTokens& t, std::size_t i) {
  if (!isWord(t[0], "UPDATE") || t[i].tok != Tok::Eq || i < 2) return false;
  const std::size_t first = i >= 4 && t[i - 2].tok == Tok::Period ? i - 3 : i - 1;
  return isWord(t[first - 1], "SET") || t[first - 1].tok == Tok::Comma;
}

}  // namespace

Status rewriteDateText(Connection& c, SqlTokens& t) {
  // A table's own definition keeps its checks as written: the conversion
  // depends on the session, which a check may not.
  if ((isWord(t[0], "CREATE") || isWord(t[0], "ALTER")) && t.size() > 1 && isWord(t[1], "TABLE")) return {};
  // The tables' columns are read only when a || or a comparison beside a text occurs.
  bool any = false;
  for (std::size_t i = 1; !any && i + 1 < t.size(); ++i)
    any = t[i].tok == Tok::Concat || (isComparison(t[i].tok) && (textOperand(t[i - 1]) || textOperand(t[i + 1])));
  if (!any) return {};
  const auto typeOf = expressionTypes(c, t);
  const auto isDate = [&](std::size_t a, std::size_t b) { return typeOf(a, b) == type::kDate; };
  std::map<std::size_t, std::pair<std::size_t, std::string>> edits;  // first -> (end, function)
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    if (t[i].tok == Tok::Concat) {
      if (const auto a = operandBefore(t, i); a && isDate(*a, i)) edits.emplace(*a, std::pair{i, "TO_CHAR"});
      if (const auto b = operandAfter(t, i + 1); b && isDate(i + 1, *b))
        edits.emplace(i + 1, std::pair{*b, "TO_CHAR"});
    } else if (isComparison(t[i].tok) && !assignmentAt(t, i)) {
      // date op 'text'
      if (textOperand(t[i + 1]) && !carriesOn(t, i + 2))
        if (const auto a = operandBefore(t, i); a && (*a == 0 || !carriesOn(t, *a - 1) || t[*a - 1].tok == Tok::LParen) &&
                                                isDate(*a, i))
          edits.emplace(i + 1, std::pair{i + 2, "HV_DATE_VALUE"});
      // 'text' op date
      if (textOperand(t[i - 1]) && (i < 2 || !carriesOn(t, i - 2) || t[i - 2].tok == Tok::LParen))
        if (const auto b = operandAfter(t, i + 1); b && !carriesOn(t, *b) && isDate(i + 1, *b))
          edits.emplace(i - 1, std::pair{i, "HV_DATE_VALUE"});
    }
  }
  // From the last back, so the earlier indices stay valid; an operand that
  // encloses later edits (TRUNC(CASE WHEN d > 'text' ...)) ends further on
  // by the tokens they added.
  std::vector<std::size_t> done;  // first token of each edit made
  for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
    auto [end, fn] = it->second;
    for (const std::size_t at : done)
      if (at > it->first && at < it->second.first) end += 3;  // a wrap adds "FN", "(" and ")"
    wrap(t, it->first, end, fn, "");
    done.push_back(it->first);
  }
  return {};
}

}  // namespace db::detail
