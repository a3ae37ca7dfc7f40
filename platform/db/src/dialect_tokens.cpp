// Token-local forms of the dialect.
#include <algorithm>

#include "dialect_names.h"
#include "dialect_rewrite.h"
#include "nls/nls.h"

namespace db::detail {

using common::Tok;

namespace {

// The dialect's functions, registered under HV_<name> (sql_functions.h) so
// the storage's own functions of the same name keep their meaning for the
// catalog's SQL.
constexpr std::string_view kFunctions[] = {
    "NVL",     "DECODE",  "SUBSTR",  "INSTR",      "LENGTH",    "TO_CHAR",  "TO_NUMBER",
    "TO_DATE", "ABS",     "CEIL",    "FLOOR",      "MOD",       "ROUND",    "TRUNC",
    "SIGN",    "SQRT",    "POWER",   "UPPER",      "LOWER",     "INITCAP",  "LPAD",
    "RPAD",    "LTRIM",   "RTRIM",   "REPLACE",    "TRANSLATE", "ASCII",    "CHR",
    "CONCAT",  "GREATEST", "LEAST",  "ADD_MONTHS", "LAST_DAY",  "MONTHS_BETWEEN",
    "NEXT_DAY", "HEXTORAW", "RAWTOHEX", "LN",  "EXP",      "LOG",       "SIN",      "COS",
    "TAN",     "ASIN",    "ACOS",    "ATAN",       "ATAN2",     "SINH",     "COSH",     "TANH",
    "REMAINDER", "CHARTOROWID", "ROWIDTOCHAR"};

bool isFunctionName(std::string_view upper) {
  return std::find(std::begin(kFunctions), std::end(kFunctions), upper) != std::end(kFunctions);
}

// The fewest arguments of the functions the storage takes any number of
// arguments for; the others are registered by their counts, so the storage
// refuses a wrong count when it compiles the call.
int fewestArguments(std::string_view upper) {
  if (upper == "GREATEST" || upper == "LEAST") return 1;
  if (upper == "DECODE") return 3;
  return 0;
}

// The number of arguments of the call whose "(" is at `open`.
std::size_t argumentCount(const SqlTokens& t, std::size_t open) {
  const std::size_t close = closingParen(t, open, t.size());
  if (close == open + 1) return 0;
  std::size_t n = 1;
  int depth = 0;
  for (std::size_t j = open + 1; j < close; ++j) {
    if (t[j].tok == Tok::LParen) ++depth;
    else if (t[j].tok == Tok::RParen) --depth;
    else if (t[j].tok == Tok::Comma && depth == 0) ++n;
  }
  return n;
}

}  // namespace

std::string bindName(std::string_view written) {
  SqlToken name;
  name.tok = written.size() > 1 && written[1] == '"' ? Tok::QuotedName : Tok::Identifier;
  name.text = std::string(written.substr(1));
  return nameOf(name);
}

Status rewriteTokens(Connection& c, SqlTokens& t, Translation& out) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    SqlToken& k = t[i];
    if (!k.stored.empty()) continue;
    const bool afterDot = i > 0 && t[i - 1].tok == Tok::Period;
    const bool call = i + 1 < t.size() && t[i + 1].tok == Tok::LParen;
    const bool beforeDot = i + 1 < t.size() && t[i + 1].tok == Tok::Period;
    if (k.tok == Tok::Bind) {
      out.binds.push_back(bindName(k.text));
      k.text = "?" + std::to_string(out.binds.size());
    } else if (k.tok == Tok::NeCaret || k.tok == Tok::NeTilde) {
      k.text = "<>";  // ^= and ~= are the dialect's other spellings of <>
    } else if (k.tok == Tok::Identifier && isWord(k, "X") && i + 1 < t.size() &&
               t[i + 1].tok == Tok::StringLit && t[i + 1].gap.empty()) {
      // X'0102': a RAW literal, in the marked form SQL holds RAW values in (raw_form.h).
      const std::string& quoted = t[i + 1].text;
      k.tok = Tok::StringLit;
      k.text = "X'FF00" + quoted.substr(1);
      t.erase(t.begin() + static_cast<std::ptrdiff_t>(i + 1));
    } else if (k.tok == Tok::StringLit && k.text == "''") {
      k.tok = Tok::KwNull;
      k.text = "NULL";
    } else if ((isWord(k, "NEXTVAL") || isWord(k, "CURRVAL")) && afterDot && i >= 2 &&
               isName(t[i - 2])) {
      // [owner .] sequence . NEXTVAL
      std::size_t first = i - 2;
      std::string owner, name = nameOf(t[i - 2]);
      const bool qualified = first >= 2 && t[first - 1].tok == Tok::Period && isName(t[first - 2]);
      if (qualified) {
        owner = nameOf(t[first - 2]);
        first -= 2;
      }
      const std::string stored = resolveObject(c, qualified ? &owner : nullptr, name);
      const bool next = isWord(k, "NEXTVAL");
      if (next) out.writes = true;
      SqlToken made = t[first];
      made.tok = Tok::Identifier;
      made.text = std::string(next ? "HV_NEXTVAL(" : "HV_CURRVAL(") + quoteString(stored) + ")";
      t.erase(t.begin() + static_cast<std::ptrdiff_t>(first),
              t.begin() + static_cast<std::ptrdiff_t>(i + 1));
      t.insert(t.begin() + static_cast<std::ptrdiff_t>(first), made);
      i = first;
    } else if (k.tok == Tok::Identifier && !afterDot && !beforeDot && !call &&
               (isWord(k, "USER") || isWord(k, "SYSDATE"))) {
      k.text = isWord(k, "USER") ? "HV_USER()" : "HV_SYSDATE()";
    } else if (isWord(k, "UNIQUE") && i > 0 && isWord(t[i - 1], "SELECT")) {
      k.text = "DISTINCT";
    } else if (isWord(k, "MINUS")) {
      k.text = "EXCEPT";
    } else if (isName(k) && k.tok != Tok::QuotedName && call && !afterDot && isWord(k, "NVL")) {
      // The storage's own ifnull means the same and is evaluated inline, with
      // no function call per row.
      k.text = "ifnull";
    } else if (isName(k) && k.tok != Tok::QuotedName && call && !afterDot &&
               isFunctionName(nls::toUpper(k.text))) {
      std::string upper = nls::toUpper(k.text);
      if (const int fewest = fewestArguments(upper);
          fewest > 0 && argumentCount(t, i + 1) < static_cast<std::size_t>(fewest))
        return fail(err::kArgumentCount, upper);
      k.text = "HV_" + upper;
    } else if (k.tok == Tok::Identifier || common::isWord(k.tok)) {
      // COUNT() is no count of rows: the storage's own would give one.
      if (call && !afterDot && isWord(k, "COUNT") && argumentCount(t, i + 1) == 0)
        return fail(err::kArgumentCount, "COUNT");
      k.text = nls::toUpper(k.text);
    }
  }
  return {};
}

}  // namespace db::detail
