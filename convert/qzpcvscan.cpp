// Source construct scanners: the extent of the construct that starts at a conversion item's position.
#include "convert/qzpcvscan.h"

#include <algorithm>
#include <utility>

#include "common/token_scan.h"
#include "nls/nls.h"

namespace qz {

using common::Tok;
using common::Verdict;

namespace {

// Bytes of the character at `at`, as nls::Cursor steps over it (a malformed
// byte is one character); ASCII is taken without decoding: these walks run
// over every item's line, and nearly all source text is ASCII.
std::size_t charSize(std::string_view text, std::size_t at) {
  if (static_cast<unsigned char>(text[at]) < 0x80) return 1;
  return nls::Cursor(text.substr(at)).currentSize();
}

}  // namespace

std::size_t qzpcvbyteof(std::string_view text, std::size_t charOffset) {
  std::size_t b = 0;
  for (; charOffset > 0 && b < text.size(); --charOffset) b += charSize(text, b);
  return b;
}

std::size_t qzpcvchars(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t b = 0; b < text.size(); b += charSize(text, b)) ++n;
  return n;
}

std::optional<std::size_t> qzpcvoffset(std::string_view text, std::uint32_t line, std::uint32_t column) {
  if (line == 0 || column == 0) return std::nullopt;
  std::uint32_t l = 1, col = 1;
  std::size_t chars = 0, b = 0;
  while (l < line) {
    if (b >= text.size()) return std::nullopt;
    if (text[b] == '\n') ++l;
    b += charSize(text, b);
    ++chars;
  }
  while (col < column) {
    if (b >= text.size() || text[b] == '\n') return std::nullopt;
    b += charSize(text, b);
    ++chars;
    ++col;
  }
  return chars;
}

void qzpcvadvance(std::string_view text, std::uint32_t& line, std::uint32_t& column) {
  for (std::size_t b = 0; b < text.size(); b += charSize(text, b)) {
    if (text[b] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
}

void qzpcvlinecol(std::string_view text, std::size_t charOffset, std::uint32_t& line,
                  std::uint32_t& column) {
  line = 1;
  column = 1;
  qzpcvadvance(text.substr(0, qzpcvbyteof(text, charOffset)), line, column);
}

namespace {

// Runs a token procedure from a character offset and measures the span from
// there to the end of the last token taken. An unscannable text gives an
// empty span: the construct is treated as absent.
template <typename Proc>
qzpcvspan scanSpan(std::string_view text, std::size_t charOffset, Proc proc) {
  // The scan runs over the rest of the text only: a scanner started inside
  // a long text does not walk what lies before.
  const std::string_view rest = text.substr(qzpcvbyteof(text, charOffset));
  bool closed = false;
  common::TokenScan scan(rest, [&](std::uint32_t&, const common::Token& t) {
    if (common::isComment(t.tok)) return Verdict::Skip;
    const Verdict v = proc(t);
    closed = v == Verdict::Stop || v == Verdict::KeepStop;
    return v;
  });
  if (scan.status() != 0 || scan.count() == 0) return {};
  const std::size_t end = scan.info(scan.count() - 1)->end();
  return {qzpcvchars(rest.substr(0, end)), end, closed};
}

}  // namespace

std::size_t qzpcvtokenlen(std::string_view text, std::size_t charOffset) {
  const std::string_view rest = text.substr(qzpcvbyteof(text, charOffset));
  common::Lexer lexer(rest);
  const common::Token t = lexer.next();
  if (t.tok == Tok::None || t.offset != 0 || lexer.status() != 0) return 0;
  return qzpcvchars(rest.substr(0, t.length));
}

qzpcvspan qzpcvdfltexp(std::string_view text, std::size_t charOffset) {
  int depth = 0;
  return scanSpan(text, charOffset, [&](const common::Token& t) {
    if (depth == 0) {
      // The span starts at DEFAULT or ":=" itself: anything else there is
      // not a default, and removing from it would take the declaration along.
      if (t.tok != Tok::KwDefault && t.tok != Tok::Assign) return Verdict::Stop;
      depth = 1;
      return Verdict::KeepGo;
    }
    if (t.tok == Tok::LParen) {
      ++depth;
      return Verdict::KeepGo;
    }
    if (depth == 1) return t.tok == Tok::Comma || t.tok == Tok::RParen ? Verdict::Stop : Verdict::KeepGo;
    if (t.tok == Tok::RParen) --depth;
    return Verdict::KeepGo;
  });
}

qzpcvspan qzpcvconstraint(std::string_view text, std::size_t charOffset) {
  int depth = 0;
  return scanSpan(text, charOffset, [&](const common::Token& t) {
    if (t.tok == Tok::LParen) {
      ++depth;
      return Verdict::KeepGo;
    }
    if (depth == 0) return Verdict::Stop;
    if (t.tok == Tok::RParen && --depth == 0) return Verdict::KeepStop;
    return Verdict::KeepGo;
  });
}

namespace {

// The next token that is no comment: Tok::None at the text's end or where
// the text cannot be read (the lexer's status tells which).
common::Token nextToken(common::Lexer& lexer) {
  common::Token t = lexer.next();
  while (common::isComment(t.tok)) t = lexer.next();
  return t;
}

// A LENGTH that follows one of these is no call: x.LENGTH, or one being declared.
bool noCallAfter(Tok previous) {
  return previous == Tok::Period || previous == Tok::KwProcedure || previous == Tok::KwFunction;
}

// From a lexer that has just read the word LENGTH: "(" right after it
// through the ")" that closes it gives that ")". Otherwise none, with
// `after` the token read after the word when it is no "(".
std::optional<common::Token> closeCall(common::Lexer& lexer, common::Token& after) {
  after = nextToken(lexer);
  if (after.tok != Tok::LParen) return std::nullopt;
  after = {};
  int depth = 1;
  for (common::Token t = nextToken(lexer); t.tok != Tok::None; t = nextToken(lexer)) {
    if (t.tok == Tok::LParen) ++depth;
    if (t.tok == Tok::RParen && --depth == 0) return t;
  }
  return std::nullopt;
}

}  // namespace

qzpcvlengthcall qzpcvlengthexp(std::string_view text, std::size_t charOffset) {
  const std::size_t from = std::min(qzpcvbyteof(text, charOffset), text.size());
  const std::string_view rest = text.substr(from);
  qzpcvlengthcall r;
  std::size_t resumeByte = rest.size();
  common::Lexer lexer(rest);
  Tok previous = Tok::None;
  common::Token t = nextToken(lexer);
  while (t.tok != Tok::None && t.tok != Tok::KwLength) {
    previous = t.tok;
    t = nextToken(lexer);
  }
  if (t.tok == Tok::KwLength) {
    resumeByte = t.end();
    common::Token after;
    const std::optional<common::Token> close = noCallAfter(previous) ? std::nullopt : closeCall(lexer, after);
    if (close) {
      // The end of the text after the call's ")" also completes it.
      const std::string_view call = rest.substr(t.offset, close->end() - t.offset);
      r.found = true;
      r.byte = from + t.offset;
      r.offset = charOffset + qzpcvchars(rest.substr(0, t.offset));
      r.span = {qzpcvchars(call), call.size(), true};
      r.text = std::string(call);
      resumeByte = close->end();
    }
  }
  if (lexer.status() != 0 && !r.found) resumeByte = rest.size();
  r.next = charOffset + qzpcvchars(rest.substr(0, resumeByte));
  r.nextByte = from + resumeByte;
  return r;
}

std::vector<std::size_t> qzpcvlengthcalls(std::string_view text) {
  std::vector<std::size_t> calls;
  // The word is ASCII in any case: a text without it needs no scan at all.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  constexpr std::string_view kWord = "length";
  const auto word = std::search(text.begin(), text.end(), kWord.begin(), kWord.end(),
                                [&](char a, char b) { return lower(a) == b; });
  if (word == text.end()) return calls;
  for (std::size_t from = 0; from < text.size();) {
    common::Lexer lexer(text.substr(from));
    std::size_t resume = text.size();
    Tok previous = Tok::None;
    for (common::Token t = nextToken(lexer); t.tok != Tok::None;) {
      const Tok before = std::exchange(previous, t.tok);
      if (t.tok != Tok::KwLength || noCallAfter(before)) {
        t = nextToken(lexer);
        continue;
      }
      common::Token after;
      if (const std::optional<common::Token> close = closeCall(lexer, after)) {
        calls.push_back(from + t.offset);
        previous = Tok::RParen;
        t = nextToken(lexer);  // calls inside the call's parentheses are part of it
        continue;
      }
      if (after.tok != Tok::None) {
        t = after;  // the token after the word counts in its own right
        continue;
      }
      // No ")" closes it: at the text's end the search goes on after the
      // word (a call may lie inside), unreadable text ends it.
      if (lexer.status() != 0) return calls;
      resume = from + t.end();
      break;
    }
    if (resume <= from) break;
    from = resume;
  }
  return calls;
}

}  // namespace qz
