// Column headings: a select-list expression without alias is named by its
// text as written, unquoted names in upper case and blanks left out (the
// storage would name it by the rewritten text).
#include "dialect_rewrite.h"
#include "nls/nls.h"

namespace db::detail {

using common::Tok;

namespace {

bool isAny(const SqlToken& t, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (isWord(t, w)) return true;
  return false;
}

// A word that can name a select item without AS: any name but the words
// that carry on an expression or end a clause. Words the storage's grammar
// keeps for itself but standard SQL lets label a column (MODE, ROW) count as
// names here too.
bool isAliasWord(const SqlToken& t) {
  if (t.tok == Tok::Identifier || t.tok == Tok::QuotedName) return true;
  if (isWord(t, "END")) return false;
  return isCallName(t) || isAny(t, {"MODE", "ROW"});
}

bool isReserved(const SqlToken& t) {
  return common::isWord(t.tok) && (common::tokCode(t.tok) & 0x80000000u) != 0;
}

// Reserved words that label a select item without AS: those standard SQL
// takes as bare labels that neither carry on an expression (AND, IS, NULL,
// ...) nor start a clause or query here (FROM, MINUS, ...).
bool isBareLabelWord(const SqlToken& t) {
  return isAny(t, {"ALTER", "AUDIT", "COMMENT", "DELETE", "DROP", "EXCLUSIVE", "INDEX", "INSERT", "LOCK",
                   "MODE", "NOAUDIT", "NOWAIT", "PUBLIC", "RENAME", "RESOURCE", "REVOKE", "ROW", "SHARE",
                   "TABLE", "TRIGGER", "UPDATE", "VIEW"});
}

// Whether the token can end an operand (so a word after it is a label).
bool endsOperand(const SqlToken& t) {
  return t.tok == Tok::RParen || t.tok == Tok::StringLit || t.tok == Tok::Bind ||
         common::isNumberLiteral(t.tok) || isWord(t, "END") || isAliasWord(t);
}

// The label of the item [a, b) when it is a reserved word, quoted in upper
// case as an unquoted name reads, so the storage and the later steps see a
// name: any reserved word after AS but FROM and INTO (which end the list
// here), and the bare-label words after an operand.
void quoteReservedLabel(SqlTokens& t, std::size_t a, std::size_t b) {
  if (b - a < 2 || !isReserved(t[b - 1])) return;
  const SqlToken& before = t[b - 2];
  const bool afterAs = isWord(before, "AS") && b - a >= 3 && !isAny(t[b - 1], {"FROM", "INTO"});
  if (afterAs || (isBareLabelWord(t[b - 1]) && endsOperand(before)))
    t[b - 1] = madeToken(Tok::QuotedName, quoteName(nls::toUpper(t[b - 1].text)));
}

// Whether the item [a, b) needs a heading: not a plain column, not a star,
// not already named.
bool needsHeading(const SqlTokens& t, std::size_t a, std::size_t b) {
  if (b <= a) return false;
  const SqlToken& last = t[b - 1];
  if (last.tok == Tok::Asterisk) return false;
  // name, or qualifier . name: a column (except the words that are values).
  bool column = isName(t[a]);
  for (std::size_t k = a + 1; column && k < b; k += 2)
    column = t[k].tok == Tok::Period && k + 1 < b && isName(t[k + 1]);
  if (column) {
    if (b - a == 1) return isAny(t[a], {"USER", "SYSDATE", "ROWNUM", "ROWID"});
    return isAny(last, {"NEXTVAL", "CURRVAL"});
  }
  // An alias: a name after something that is not a dot or an operator.
  if (b - a >= 2 && isAliasWord(last)) {
    const SqlToken& before = t[b - 2];
    if (isWord(before, "AS") || before.tok == Tok::RParen || before.tok == Tok::StringLit ||
        isAliasWord(before) || isWord(before, "END") ||
        common::isNumberLiteral(before.tok) || before.tok == Tok::Bind)
      return false;
  }
  return true;
}

std::string headingOf(const SqlTokens& t, std::size_t a, std::size_t b) {
  std::string out;
  for (std::size_t k = a; k < b; ++k) {
    const SqlToken& x = t[k];
    out += (x.tok == Tok::Identifier || common::isWord(x.tok)) ? nls::toUpper(x.text) : x.text;
  }
  return out;
}

// A select item [a, b) that is a name or up to three dotted names keeps its
// written text on its first token: should it turn out to call a stored
// function (owner.package.function), the call is headed by it.
void noteBareName(SqlTokens& t, std::size_t a, std::size_t b) {
  if (b <= a || (b - a) % 2 == 0 || b - a > 5) return;
  for (std::size_t k = a; k < b; ++k)
    if ((k - a) % 2 == 0 ? !isName(t[k]) : t[k].tok != Tok::Period) return;
  t[a].itemHeading = headingOf(t, a, b);
}

}  // namespace

Status quoteReservedLabels(SqlTokens& t) {
  for (std::size_t s = 0; s < t.size(); ++s) {
    if (!isWord(t[s], "SELECT")) continue;
    std::size_t i = s + 1;
    if (i < t.size() && isAny(t[i], {"DISTINCT", "UNIQUE", "ALL"})) ++i;
    std::size_t start = i;
    int depth = 0;
    for (; i < t.size() && depth >= 0; ++i) {
      if (t[i].tok == Tok::LParen) ++depth;
      else if (t[i].tok == Tok::RParen) --depth;
      if (depth > 0) continue;
      const bool end = depth < 0 || isWord(t[i], "FROM") || isWord(t[i], "INTO");
      if (end || t[i].tok == Tok::Comma) {
        quoteReservedLabel(t, start, i);
        noteBareName(t, start, i);
        start = i + 1;
        if (end) break;
      }
    }
    if (i == t.size()) {
      quoteReservedLabel(t, start, i);
      noteBareName(t, start, i);
    }
  }
  return {};
}

Status addHeadings(SqlTokens& t) {
  if (t.empty()) return {};
  // A WITH query is headed by its main SELECT: the first one outside the
  // parentheses of its named subqueries.
  std::size_t select = 0;
  if (isWord(t[0], "WITH")) {
    int level = 0;
    for (select = 1; select < t.size(); ++select) {
      if (t[select].tok == Tok::LParen) ++level;
      else if (t[select].tok == Tok::RParen) --level;
      else if (level == 0 && isWord(t[select], "SELECT")) break;
    }
  }
  if (select >= t.size() || !isWord(t[select], "SELECT")) return {};
  std::size_t i = select + 1;
  if (i < t.size() && isAny(t[i], {"DISTINCT", "UNIQUE", "ALL"})) ++i;
  std::vector<std::pair<std::size_t, std::size_t>> items;
  std::size_t start = i;
  int depth = 0;
  for (; i < t.size(); ++i) {
    if (t[i].tok == Tok::LParen) ++depth;
    else if (t[i].tok == Tok::RParen) --depth;
    if (depth != 0) continue;
    if (t[i].tok == Tok::Comma || isWord(t[i], "FROM")) {
      items.emplace_back(start, i);
      start = i + 1;
      if (isWord(t[i], "FROM")) break;
    }
  }
  if (i == t.size()) items.emplace_back(start, i);
  // From the last item back, so earlier positions stay valid.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const auto [a, b] = *it;
    if (!needsHeading(t, a, b)) continue;
    const std::string heading = headingOf(t, a, b);
    SqlTokens alias{madeToken(Tok::KwAs, "AS"), madeToken(Tok::QuotedName, quoteName(heading))};
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(b), alias.begin(), alias.end());
  }
  return {};
}

}  // namespace db::detail
