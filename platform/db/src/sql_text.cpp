// SQL text as tokens of the language's one scanner (common::Lexer), each with the layout.
#include "sql_text.h"

#include "common/lexer.h"
#include "nls/nls.h"

namespace db::detail {

using common::Tok;

Status scanSql(std::string_view text, SqlTokens& out) {
  out.clear();
  common::ScanOptions opt;
  opt.comments = false;
  common::Lexer lex(text, opt);
  std::size_t last = 0;
  for (common::Token t = lex.next(); t.tok != Tok::None; t = lex.next()) {
    out.push_back({t.tok, std::string(lex.text(t)), std::string(text.substr(last, t.offset - last)),
                   t.offset, {}});
    last = t.end();
  }
  if (lex.status() != 0) {
    const auto& e = lex.error();
    return fail(err::kInvalidStatement, std::string(common::lexErrorText(e.reason)) + " at line " +
                                            std::to_string(e.line) + ", column " +
                                            std::to_string(e.column));
  }
  return {};
}

SqlTokens leadingTokens(std::string_view text, std::size_t count) {
  common::ScanOptions opt;
  opt.comments = false;
  opt.openEnd = true;
  common::Lexer lex(text, opt);
  SqlTokens out;
  for (common::Token t = lex.next(); t.tok != Tok::None && !t.open && out.size() < count;
       t = lex.next())
    out.push_back({t.tok, std::string(lex.text(t)), {}, t.offset, {}});
  return out;
}

SqlToken madeToken(common::Tok tok, std::string text) {
  SqlToken t;
  t.tok = tok;
  t.text = std::move(text);
  t.gap = " ";
  return t;
}

bool hasContent(std::string_view text) {
  common::ScanOptions opt;
  opt.comments = false;
  opt.openEnd = true;
  common::Lexer lex(text, opt);
  return lex.next().tok != Tok::None || lex.status() != 0;
}

std::size_t closingParen(const SqlTokens& t, std::size_t open, std::size_t to) {
  int depth = 0;
  for (std::size_t j = open; j < to; ++j) {
    if (t[j].tok == Tok::LParen) ++depth;
    else if (t[j].tok == Tok::RParen && --depth == 0) return j;
  }
  return to;
}

bool sameWord(std::string_view text, std::string_view upperWord) {
  for (std::size_t i = 0; i < upperWord.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upperWord[i]) return false;
  }
  return true;
}

bool isName(const SqlToken& t) { return common::isNameLike(t.tok); }

bool isCallName(const SqlToken& t) {
  if (t.tok == common::Tok::Identifier || t.tok == common::Tok::QuotedName) return true;
  // Words reserved in SQL carry the code's top flag (common/token.h).
  return common::isWord(t.tok) && (common::tokCode(t.tok) & 0x80000000u) == 0 &&
         !isAnyWord(t, {"WHEN", "USING", "RETURN", "OVER"});
}


std::string nameOf(const SqlToken& t) {
  if (t.tok != Tok::QuotedName) return nls::toUpper(t.text);
  std::string out;
  for (std::size_t i = 1; i + 1 < t.text.size(); ++i) {
    out += t.text[i];
    if (t.text[i] == '"') ++i;
  }
  return out;
}

namespace {

std::string quoted(std::string_view text, char q) {
  std::string out(1, q);
  for (char c : text) {
    out += c;
    if (c == q) out += q;
  }
  out += q;
  return out;
}

}  // namespace

std::string quoteName(std::string_view name) { return quoted(name, '"'); }
std::string quoteString(std::string_view text) { return quoted(text, '\''); }

namespace {

bool wordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '#' || static_cast<unsigned char>(c) >= 0x80;
}

// Whether text ending in `last` followed at once by text starting with
// `next` would be scanned otherwise than the two tokens: one longer word or
// number, one string or quoted name, a comment ("--", "slash-star") or a
// longer operator.
bool wouldFuse(char last, char next) {
  if (wordChar(last) && wordChar(next)) return true;
  if (last == next && (last == '\'' || last == '"' || last == '-' || last == '|' || last == '<' ||
                       last == '>' || last == '='))
    return true;
  if ((last == '<' || last == '>' || last == '!') && next == '=') return true;
  if ((last == '<' && next == '>') || (last == '/' && next == '*') || (last == '-' && next == '>'))
    return true;
  return false;
}

// A number literal next to a period or a number: "1" ".5" reads as "1.5".
bool numberFuses(const SqlToken& before, const SqlToken& after) {
  const bool digitLast = !before.text.empty() && before.text.back() >= '0' && before.text.back() <= '9';
  const bool digitFirst = !after.text.empty() && after.text.front() >= '0' && after.text.front() <= '9';
  return (common::isNumberLiteral(before.tok) && (after.text.starts_with('.') || digitFirst)) ||
         (common::isNumberLiteral(after.tok) && (before.text.ends_with('.') || digitLast));
}

}  // namespace

// Every rewriting step writes through here: where a step left two tokens
// side by side that would read as another token, a blank keeps them apart.
std::string render(const SqlTokens& t, std::size_t from, std::size_t to, bool leadingGap) {
  std::string out;
  for (std::size_t i = from; i < to && i < t.size(); ++i) {
    if (i != from || leadingGap) out += t[i].gap;
    const std::string& text = t[i].text;
    if (!out.empty() && !text.empty() &&
        (wouldFuse(out.back(), text.front()) || (i > from && t[i].gap.empty() && numberFuses(t[i - 1], t[i]))))
      out += ' ';
    out += text;
  }
  return out;
}

}  // namespace db::detail
