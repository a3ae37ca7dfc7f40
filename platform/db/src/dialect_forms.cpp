// Standard forms the storage lacks, in its terms:
//   TRIM(LEADING|TRAILING|BOTH [c] FROM s), TRIM(c FROM s)  LTRIM/RTRIM/TRIM(s[, c])
//   EXTRACT(YEAR|MONTH|DAY FROM d)       the field as a number
//   DATE 'YYYY-MM-DD'                    TO_DATE('YYYY-MM-DD', 'YYYY-MM-DD')
//   (query) as an operand of UNION, INTERSECT, MINUS or EXCEPT
//                                        SELECT * FROM (query)
#include "dialect_rewrite.h"

namespace db::detail {

using common::Tok;

namespace {

bool isSetOperator(const SqlToken& k) { return isAnyWord(k, {"UNION", "INTERSECT", "MINUS", "EXCEPT"}); }

// The FROM at the top level of the parentheses [open, close], if any.
std::size_t innerFrom(const SqlTokens& t, std::size_t open, std::size_t close) {
  // Depth counts only parentheses opened after open, so the FROM of a subquery in TRIM((SELECT x
  // FROM t)) is passed over.
  int depth = 0;
  for (std::size_t j = open + 1; j < close; ++j) {
    if (t[j].tok == Tok::LParen) ++depth;
    else if (t[j].tok == Tok::RParen) --depth;
    else if (depth == 0 && isWord(t[j], "FROM")) return j;
  }
  // Both callers test for close to learn that there is no such FROM.
  return close;
}

// With its gap cleared, the token is written directly against the one before it.
SqlToken bare(Tok tok, std::string text) {
  SqlToken k = madeToken(tok, std::move(text));
  k.gap.clear();
  return k;
}

SqlTokens slice(const SqlTokens& t, std::size_t a, std::size_t b) {
  return SqlTokens(t.begin() + static_cast<std::ptrdiff_t>(a), t.begin() + static_cast<std::ptrdiff_t>(b));
}

void replace(SqlTokens& t, std::size_t a, std::size_t b, SqlTokens with) {
  // The first new token takes over the spacing of the first one replaced; it must be read before
  // the erase.
  if (!with.empty()) with[0].gap = t[a].gap;
  t.erase(t.begin() + static_cast<std::ptrdiff_t>(a), t.begin() + static_cast<std::ptrdiff_t>(b));
  t.insert(t.begin() + static_cast<std::ptrdiff_t>(a), with.begin(), with.end());
}

// TRIM( at i: the FROM form as LTRIM/RTRIM/TRIM(s[, c]).
Status trimForm(SqlTokens& t, std::size_t i) {
  const std::size_t open = i + 1, close = closingParen(t, open, t.size());
  const std::size_t from = innerFrom(t, open, close);
  // A plain TRIM(s) has no FROM of its own and stays as it is.
  if (close == t.size() || from == close) return {};
  std::size_t a = open + 1;
  std::string fn = "TRIM";
  if (isWord(t[a], "LEADING")) fn = "LTRIM";
  else if (isWord(t[a], "TRAILING")) fn = "RTRIM";
  // Past the keyword, a is at the characters to strip, or at FROM when none are given.
  if (isAnyWord(t[a], {"LEADING", "TRAILING", "BOTH"})) ++a;
  // Checked before value[0] is touched below, since an empty slice has no first token.
  if (from + 1 == close) return fail(err::kInvalidStatement, "TRIM needs a value after FROM");
  SqlTokens out{madeToken(Tok::Identifier, fn), bare(Tok::LParen, "(")};
  SqlTokens value = slice(t, from + 1, close);
  value[0].gap.clear();
  out.insert(out.end(), value.begin(), value.end());
  // The operands change places: TRIM(LEADING '0' FROM x) becomes LTRIM(x, '0'), while TRIM(BOTH
  // FROM x) has a equal to from and becomes TRIM(x).
  if (a < from) {
    out.push_back(bare(Tok::Comma, ","));
    SqlTokens chars = slice(t, a, from);
    out.insert(out.end(), chars.begin(), chars.end());
  }
  out.push_back(bare(Tok::RParen, ")"));
  replace(t, i, close + 1, std::move(out));
  return {};
}

// EXTRACT( at i: the field of a date as a number.
Status extractForm(SqlTokens& t, std::size_t i) {
  const std::size_t open = i + 1, close = closingParen(t, open, t.size());
  const std::size_t from = innerFrom(t, open, close);
  // The field must be exactly one token, so FROM has to be two places after the parenthesis.
  if (close == t.size() || from == close || from != open + 2 || from + 1 == close)
    return fail(err::kInvalidStatement, "EXTRACT takes (field FROM date)");
  const char* format = isWord(t[open + 1], "YEAR") ? "'%Y'"
                       : isWord(t[open + 1], "MONTH") ? "'%m'"
                       : isWord(t[open + 1], "DAY")   ? "'%d'"
                                                      : nullptr;
  if (!format) return fail(err::kInvalidStatement, "EXTRACT takes YEAR, MONTH or DAY");
  // STRFTIME gives text with leading zeros; the cast makes a number of it, so March comes out as 3
  // and not '03'.
  SqlTokens out{madeToken(Tok::Identifier, "CAST"), bare(Tok::LParen, "("),
                bare(Tok::Identifier, "STRFTIME"), bare(Tok::LParen, "("), bare(Tok::StringLit, format),
                bare(Tok::Comma, ",")};
  SqlTokens value = slice(t, from + 1, close);
  out.insert(out.end(), value.begin(), value.end());
  out.push_back(bare(Tok::RParen, ")"));
  out.push_back(madeToken(Tok::KwAs, "AS"));
  out.push_back(madeToken(Tok::Identifier, "INTEGER"));
  out.push_back(bare(Tok::RParen, ")"));
  replace(t, i, close + 1, std::move(out));
  return {};
}

// A parenthesised query next to a set operator (or the whole statement):
// the storage takes it as a table.
bool setOperand(const SqlTokens& t, std::size_t open, std::size_t close) {
  if (open + 1 >= t.size() || !isAnyWord(t[open + 1], {"SELECT", "WITH"}) || close == t.size()) return false;
  if (open == 0) return true;
  if (close + 1 < t.size() && isSetOperator(t[close + 1])) return true;
  const SqlToken& before = t[open - 1];
  // ALL counts only straight after a set operator, which leaves a comparison such as x > ALL
  // (SELECT ...) alone.
  return isSetOperator(before) || (isWord(before, "ALL") && open >= 2 && isSetOperator(t[open - 2]));
}

}  // namespace

// One pass from left to right. A form is replaced in place and the scan goes on with the token
// after its new first one, so forms nested in the moved operands, as in EXTRACT(YEAR FROM DATE
// '2020-01-02'), are met later in the same pass. An error ends the pass, with earlier replacements
// already made in t.
Status rewriteStandardForms(SqlTokens& t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    // A quoted or dotted name, such as pkg.TRIM(, is not taken for the standard form.
    const bool call = i + 1 < t.size() && t[i + 1].tok == Tok::LParen && t[i].tok != Tok::QuotedName &&
                      !(i > 0 && t[i - 1].tok == Tok::Period);
    Status st;
    if (call && isWord(t[i], "TRIM")) st = trimForm(t, i);
    else if (call && isWord(t[i], "EXTRACT")) st = extractForm(t, i);
    if (!st) return st;
    if (isWord(t[i], "DATE") && t[i].tok != Tok::QuotedName && i + 1 < t.size() &&
        t[i + 1].tok == Tok::StringLit && !(i > 0 && t[i - 1].tok == Tok::Period)) {
      // Built in full before replace, because it copies the literal's text from t[i + 1].
      SqlTokens out{madeToken(Tok::Identifier, "TO_DATE"), bare(Tok::LParen, "("), bare(Tok::StringLit, t[i + 1].text),
                    bare(Tok::Comma, ","), madeToken(Tok::StringLit, "'YYYY-MM-DD'"), bare(Tok::RParen, ")")};
      replace(t, i, i + 2, std::move(out));
    }
    if (t[i].tok == Tok::LParen && setOperand(t, i, closingParen(t, i, t.size()))) {
      SqlTokens head{madeToken(Tok::KwSelect, "SELECT"), madeToken(Tok::Asterisk, "*"),
                     madeToken(Tok::KwFrom, "FROM")};
      // The parenthesis hands its spacing to SELECT and gets one blank after FROM.
      head[0].gap = t[i].gap;
      t[i].gap = " ";
      t.insert(t.begin() + static_cast<std::ptrdiff_t>(i), head.begin(), head.end());
      // Moves i to the parenthesis, now three places on, so that the loop continues inside it.
      // Otherwise the first operand of (query) UNION ... would be met again, still followed by
      // UNION, and wrapped without end.
      i += 3;
    }
  }
  return {};
}

}  // namespace db::detail
