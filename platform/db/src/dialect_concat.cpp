// The concatenation operator: a || b becomes HV_CONCAT(a, b), where NULL
// counts as the empty text (the storage's || would give NULL). Operands are
// primaries: names, literals, binds, calls, parenthesised groups and whole
// CASE ... END expressions; it runs after arithmetic has become calls, so ||
// binds looser than + - * /.
#include <optional>

#include "dialect_rewrite.h"

namespace db::detail {

using common::Tok;

namespace {

// The CASE opening the END at `end` (CASE ... END nest), if any.
std::optional<std::size_t> caseOpening(const SqlTokens& t, std::size_t end) {
  int depth = 0;
  for (std::size_t j = end + 1; j-- > 0;) {
    if (t[j].tok == Tok::KwEnd) ++depth;
    else if (t[j].tok == Tok::KwCase && --depth == 0) return j;
  }
  return std::nullopt;
}

// Just past the END closing the CASE at `from`, if any.
std::optional<std::size_t> caseClosing(const SqlTokens& t, std::size_t from) {
  int depth = 0;
  for (std::size_t j = from; j < t.size(); ++j) {
    if (t[j].tok == Tok::KwCase) ++depth;
    else if (t[j].tok == Tok::KwEnd && --depth == 0) return j + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> primaryBefore(const SqlTokens& t, std::size_t end) {
  if (end == 0) return std::nullopt;
  std::size_t j = end - 1;
  if (t[j].tok == Tok::KwEnd) return caseOpening(t, j);
  if (t[j].tok == Tok::RParen) {
    int depth = 0;
    for (;; --j) {
      if (t[j].tok == Tok::RParen) ++depth;
      else if (t[j].tok == Tok::LParen && --depth == 0) break;
      if (j == 0) return std::nullopt;
    }
    if (j == 0 || !isCallName(t[j - 1])) return j;  // a parenthesised group
    --j;                                          // a call
  } else if (!(isName(t[j]) || t[j].tok == Tok::StringLit || common::isNumberLiteral(t[j].tok) ||
               t[j].tok == Tok::Bind)) {
    return std::nullopt;
  }
  while (j >= 2 && t[j - 1].tok == Tok::Period && isName(t[j - 2])) j -= 2;
  return j;
}

std::optional<std::size_t> primaryAfter(const SqlTokens& t, std::size_t from) {
  std::size_t j = from;
  if (j >= t.size()) return std::nullopt;
  if (t[j].tok == Tok::KwCase) return caseClosing(t, j);
  if (isName(t[j])) {
    ++j;
    while (j + 1 < t.size() && t[j].tok == Tok::Period && isName(t[j + 1])) j += 2;
    if (j >= t.size() || t[j].tok != Tok::LParen) return j;
  } else if (t[j].tok == Tok::StringLit || common::isNumberLiteral(t[j].tok) ||
             t[j].tok == Tok::Bind) {
    return j + 1;
  } else if (t[j].tok != Tok::LParen) {
    return std::nullopt;
  }
  int depth = 0;
  for (; j < t.size(); ++j) {
    if (t[j].tok == Tok::LParen) ++depth;
    else if (t[j].tok == Tok::RParen && --depth == 0) return j + 1;
  }
  return std::nullopt;
}

Status rewriteConcat(SqlTokens& t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].tok != Tok::Concat) continue;
    const auto first = primaryBefore(t, i);
    const auto last = primaryAfter(t, i + 1);
    if (!first || !last) return fail(err::kInvalidStatement, "|| joins two values");
    SqlTokens call;
    SqlToken name = madeToken(Tok::Identifier, "HV_CONCAT");
    name.gap = t[*first].gap;
    call.push_back(name);
    call.push_back(madeToken(Tok::LParen, "("));
    call.back().gap.clear();
    call.insert(call.end(), t.begin() + static_cast<std::ptrdiff_t>(*first),
                t.begin() + static_cast<std::ptrdiff_t>(i));
    call[2].gap.clear();
    call.push_back(madeToken(Tok::Comma, ","));
    call.back().gap.clear();
    call.insert(call.end(), t.begin() + static_cast<std::ptrdiff_t>(i + 1),
                t.begin() + static_cast<std::ptrdiff_t>(*last));
    SqlToken close = madeToken(Tok::RParen, ")");
    close.gap.clear();
    call.push_back(close);
    t.erase(t.begin() + static_cast<std::ptrdiff_t>(*first),
            t.begin() + static_cast<std::ptrdiff_t>(*last));
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(*first), call.begin(), call.end());
    i = *first;
  }
  return {};
}

}  // namespace db::detail
