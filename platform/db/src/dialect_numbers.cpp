// NUMBER values in a statement's expressions, all in the one byte form the
// tables hold: number literals become byte-form literals, CAST to a dialect
// type becomes its conversion, and the storage's own counting functions
// (COUNT, ROW_NUMBER, RANK, ...) are wrapped in HV_NUM. A literal stays as
// written where the storage wants a plain integer: an ORDER BY position, a
// window frame's bound and the offsets of LAG, LEAD, NTILE and NTH_VALUE.
#include <algorithm>
#include <string>

#include "core/number.h"
#include "dialect_rewrite.h"

namespace db::detail {

using common::Tok;

namespace {

std::size_t closingParen(const SqlTokens& t, std::size_t open) {
  int depth = 0;
  for (std::size_t j = open; j < t.size(); ++j) {
    if (t[j].tok == Tok::LParen) ++depth;
    else if (t[j].tok == Tok::RParen && --depth == 0) return j;
  }
  return t.size();
}

SqlToken made(Tok tok, std::string text, bool blank) {
  SqlToken k = madeToken(tok, std::move(text));
  if (!blank) k.gap.clear();
  return k;
}

// CAST(expr AS type): NUMBER types through HV_CAST_NUMBER(expr, p, s),
// floating types through HV_CAST_FLOAT(expr, digits, binary digits),
// character types through HV_CAST_CHAR(expr, n), DATE through HV_CAST_DATE,
// RAW through HV_CAST_RAW(expr, n).
void rewriteCasts(SqlTokens& t) {
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (!isWord(t[i], "CAST") || t[i + 1].tok != Tok::LParen) continue;
    const std::size_t close = closingParen(t, i + 1);
    if (close >= t.size()) return;
    std::size_t as = 0;
    int depth = 0;
    for (std::size_t j = i + 2; j < close; ++j) {
      if (t[j].tok == Tok::LParen) ++depth;
      else if (t[j].tok == Tok::RParen) --depth;
      else if (depth == 0 && isWord(t[j], "AS")) as = j;
    }
    if (!as || as + 1 >= close) continue;
    const SqlToken& type = t[as + 1];
    std::vector<std::string> sizes;
    for (std::size_t j = as + 2; j < close; ++j) {
      if (t[j].tok == Tok::IntegerLit) sizes.push_back(t[j].text);
      else if (t[j].tok == Tok::Minus && j + 1 < close) t[j + 1].text = "-" + t[j + 1].text;
      else if (t[j].tok == Tok::Asterisk) sizes.push_back("38");
    }
    std::string fn;
    std::vector<std::string> args;
    if (isAnyWord(type, {"NUMBER", "DECIMAL", "NUMERIC"})) {
      fn = "HV_CAST_NUMBER";
      args = {sizes.size() > 0 ? sizes[0] : "NULL", sizes.size() > 1 ? sizes[1] : (sizes.empty() ? "NULL" : "0")};
    } else if (isAnyWord(type, {"INTEGER", "INT", "SMALLINT"})) {
      fn = "HV_CAST_NUMBER";
      args = {"38", "0"};
    } else if (isAnyWord(type, {"VARCHAR2", "VARCHAR", "NVARCHAR2"})) {
      fn = "HV_CAST_CHAR";
      args = {sizes.empty() ? "NULL" : sizes[0], "0"};
    } else if (isAnyWord(type, {"CHAR", "NCHAR"})) {
      fn = "HV_CAST_CHAR";
      args = {sizes.empty() ? "1" : sizes[0], "1"};
    } else if (isAnyWord(type, {"FLOAT", "REAL", "DOUBLE"})) {
      // The dialect's floating NUMBERs: a binary precision in decimal digits.
      const int bits = isWord(type, "REAL") ? 63 : sizes.empty() ? 126 : std::stoi(sizes[0]);
      fn = "HV_CAST_FLOAT";
      args = {std::to_string(std::clamp((bits * 30103 + 99999) / 100000, 1, 38)), "0"};
    } else if (isAnyWord(type, {"BINARY_FLOAT", "BINARY_DOUBLE"})) {
      fn = "HV_CAST_FLOAT";
      args = {"0", isWord(type, "BINARY_FLOAT") ? "24" : "53"};
    } else if (isWord(type, "DATE")) {
      fn = "HV_CAST_DATE";
    } else if (isWord(type, "RAW")) {
      fn = "HV_CAST_RAW";
      args = {sizes.empty() ? "NULL" : sizes[0]};
    } else {
      continue;
    }
    SqlTokens tail;
    for (const std::string& a : args) {
      tail.push_back(made(Tok::Comma, ",", false));
      tail.push_back(made(a == "NULL" ? Tok::KwNull : Tok::IntegerLit, a, true));
    }
    t.erase(t.begin() + static_cast<std::ptrdiff_t>(as), t.begin() + static_cast<std::ptrdiff_t>(close));
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(as), tail.begin(), tail.end());
    t[i].tok = Tok::Identifier;
    t[i].text = fn;
  }
}

// Counting functions of the storage give its own integers: wrapped, with
// their OVER clause, in HV_NUM.
void wrapCounts(SqlTokens& t) {
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i].tok == Tok::Period || (i > 0 && t[i - 1].tok == Tok::Period)) continue;
    if (!isAnyWord(t[i], {"COUNT", "ROW_NUMBER", "RANK", "DENSE_RANK", "NTILE", "PERCENT_RANK",
                          "CUME_DIST"}) ||
        t[i + 1].tok != Tok::LParen)
      continue;
    std::size_t end = closingParen(t, i + 1);
    if (end >= t.size()) return;
    if (end + 1 < t.size() && isWord(t[end + 1], "OVER")) {
      if (end + 2 < t.size() && t[end + 2].tok == Tok::LParen) {
        end = closingParen(t, end + 2);
        if (end >= t.size()) return;
      } else if (end + 2 < t.size()) {
        end += 2;  // OVER window_name
      }
    }
    SqlToken fn = made(Tok::Identifier, "HV_NUM", true);
    fn.gap = t[i].gap;
    t[i].gap.clear();
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(end + 1), made(Tok::RParen, ")", false));
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(i), {fn, made(Tok::LParen, "(", false)});
    i += 2;  // past the call's name, now after HV_NUM(
  }
}

bool endsOperand(const SqlToken& k) {
  return k.tok == Tok::RParen || k.tok == Tok::StringLit || common::isNumberLiteral(k.tok) ||
         k.tok == Tok::Bind || k.tok == Tok::QuotedName || k.tok == Tok::Identifier ||
         isWord(k, "END") || isWord(k, "NULL");
}

// The words that tell, seen last at a literal's own level of parentheses,
// whether a list item there is an ORDER BY position.
bool clauseMark(const SqlToken& k) {
  return isAnyWord(k, {"BY", "SELECT", "FROM", "WHERE", "HAVING", "GROUP"});
}

constexpr std::size_t kNoMark = static_cast<std::size_t>(-1);

// Whether the literal at i must stay a plain integer for the storage.
// `mark` is the index of the last clause word at its level (kNoMark when none).
bool keepsInteger(const SqlTokens& t, std::size_t i, const std::vector<std::size_t>& opens,
                  std::size_t mark, bool tableDdl) {
  const std::size_t after = i + 1;
  if (after < t.size() && isAnyWord(t[after], {"PRECEDING", "FOLLOWING"})) return true;
  // ORDER BY 2: a position in the select list.
  const bool itemEnd = after >= t.size() || t[after].tok == Tok::Comma || t[after].tok == Tok::RParen ||
                       isAnyWord(t[after], {"ASC", "DESC", "NULLS", "LIMIT", "OFFSET"});
  if (itemEnd && i >= 2 &&
      ((isWord(t[i - 2], "ORDER") && isWord(t[i - 1], "BY")) ||
       (t[i - 1].tok == Tok::Comma && mark != kNoMark && isWord(t[mark], "BY") && mark > 0 &&
        isWord(t[mark - 1], "ORDER"))))
    return true;
  if (opens.empty()) return false;
  const std::size_t open = opens.back();
  if (open == 0) return false;
  const SqlToken& owner = t[open - 1];
  // Argument position inside the enclosing call, counted only for the calls
  // that ask (a long list of items would make it a square).
  if (isAnyWord(owner, {"LAG", "LEAD", "NTH_VALUE", "NTILE"})) {
    int arg = 0, depth = 0;
    for (std::size_t k = open + 1; k < i; ++k) {
      if (t[k].tok == Tok::LParen) ++depth;
      else if (t[k].tok == Tok::RParen) --depth;
      else if (depth == 0 && t[k].tok == Tok::Comma) ++arg;
    }
    if (isAnyWord(owner, {"LAG", "LEAD", "NTH_VALUE"}) && arg == 1) return true;
    if (isWord(owner, "NTILE") && arg == 0) return true;
  }
  // A column type's size in a table's definition: "name type (n [, m])".
  if (tableDdl && owner.tok == Tok::Identifier && open >= 2 && isName(t[open - 2])) {
    const std::size_t close = closingParen(t, open);
    bool sizes = close < t.size();
    for (std::size_t k = open + 1; sizes && k < close; ++k)
      sizes = t[k].tok == Tok::IntegerLit || t[k].tok == Tok::Comma || t[k].tok == Tok::Minus;
    if (sizes) return true;
  }
  return false;
}

std::string blobLiteral(const core::Number& n) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const core::NumberBytes b = n.toBytes();
  std::string out = "X'";
  for (int k = 0; k < b.size; ++k) {
    out += kHex[b.data[k] >> 4];
    out += kHex[b.data[k] & 15];
  }
  return out + "'";
}

}  // namespace

Status rewriteNumbers(SqlTokens& t, bool tableDdl) {
  rewriteCasts(t);
  wrapCounts(t);
  std::vector<std::size_t> opens;
  std::vector<std::size_t> marks{kNoMark};  // per level of parentheses, the outermost first
  std::vector<char> signs(t.size(), 0);     // signs taken into the literal after them
  bool anySign = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].tok == Tok::LParen) {
      opens.push_back(i);
      marks.push_back(kNoMark);
    } else if (t[i].tok == Tok::RParen && !opens.empty()) {
      opens.pop_back();
      marks.pop_back();
    } else if (clauseMark(t[i])) {
      marks.back() = i;
    }
    if (!common::isNumberLiteral(t[i].tok) || keepsInteger(t, i, opens, marks.back(), tableDdl)) continue;
    auto n = core::Number::fromText(t[i].text);
    if (n.status() == core::Status::BadNumberText) continue;  // a word made by an earlier step
    if (!n) return Status{1426, "numeric overflow: " + t[i].text};
    // A sign before a literal where no operand ends belongs to the literal.
    // The sign goes once the whole statement is done: taking it out here
    // would move every later token, for each signed literal of a list.
    if (i >= 1 && !signs[i - 1] && (t[i - 1].tok == Tok::Minus || t[i - 1].tok == Tok::Plus) &&
        (i < 2 || !endsOperand(t[i - 2]))) {
      if (t[i - 1].tok == Tok::Minus) n = n.value().negate();
      t[i].gap = t[i - 1].gap;
      signs[i - 1] = true;
      anySign = true;
    }
    t[i].tok = Tok::StringLit;  // no longer read as a number by later steps
    t[i].text = blobLiteral(n.value());
  }
  if (anySign) {
    std::size_t kept = 0;
    for (std::size_t k = 0; k < t.size(); ++k)
      if (!signs[k]) t[kept++] = std::move(t[k]);
    t.resize(kept);
  }
  return {};
}

}  // namespace db::detail
