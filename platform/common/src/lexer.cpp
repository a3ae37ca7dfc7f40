// The Halvec token scanner. One pass over the bytes; ASCII is classified by a
// table, other characters are decoded and classed by the national-language
// services. Nothing is allocated per token.
#include "common/lexer.h"

#include <algorithm>
#include <array>
#include <limits>

#include "nls/nls.h"

namespace common {
namespace {

// Cuts a text into tokens on demand. Each call of next() may step over blanks, then has scan()
// pick a helper by the first byte; the helper finds the token's end, sets pos_ and moves line_ and
// column_ over the token. A failure is kept in error_, and from then on scan() gives only
// Tok::None, the same token as at the end of the text, so error_ tells the two apart. With
// openEnd, a string or block comment cut off by the end becomes an open token and carry_ records
// its kind; options_.carry lets a scan begin inside such a construct.
enum : std::uint8_t {
  kIdentStart = 1,  // letter
  kIdentPart = 2,   // letter, digit, _ $ #
  kDigit = 4,
  kBlank = 8,  // white space other than LF
  kJavaIdentStart = 16,
  kJavaIdentPart = 32,
};

// Letters, digits and underscore share bits across dialects, but '#' is a name character only
// outside Java, and '_' and '$' start a name only in Java.
constexpr std::array<std::uint8_t, 256> makeClasses() {
  std::array<std::uint8_t, 256> c{};
  // Lower case lies 32 above upper case in ASCII: 'A' is 65 and 'a' is 97.
  for (int i = 'A'; i <= 'Z'; ++i) c[i] = c[i + 32] = kIdentStart | kIdentPart | kJavaIdentStart | kJavaIdentPart;
  for (int i = '0'; i <= '9'; ++i) c[i] = kIdentPart | kDigit | kJavaIdentPart;
  c['_'] = kIdentPart | kJavaIdentStart | kJavaIdentPart;
  c['$'] = kIdentPart | kJavaIdentStart | kJavaIdentPart;
  c['#'] = kIdentPart;
  // LF is left out because passing it must also move the line count.
  for (unsigned char b : {' ', '\t', '\r', '\f', '\v'}) c[b] = kBlank;
  return c;
}
constexpr std::array<std::uint8_t, 256> kClass = makeClasses();

bool has(unsigned char b, std::uint8_t cls) { return (kClass[b] & cls) != 0; }

// Decodes one well-formed UTF-8 character at p; returns its byte length, or 0
// when the bytes there are malformed or cut off by the end of the text.
std::size_t decodeUtf8(std::string_view s, std::size_t p, char32_t& cp) {
  // The caller must make sure that p is inside s; an empty rest is not checked for.
  auto b0 = static_cast<unsigned char>(s[p]);
  std::size_t len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Since p is below s.size(), the subtraction cannot wrap.
  if (s.size() - p < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    auto b = static_cast<unsigned char>(s[p + i]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, values beyond Unicode and surrogates. C0 80, for example, decodes to
  // 0, below the minimum of 0x80 for two bytes.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

// Only text is folded, and only its ASCII letters, so upper must already be in upper case for a
// match.
bool equalUpper(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != upper[i]) return false;
  }
  return true;
}

std::string_view lexErrorText(LexError e) {
  switch (e) {
    case LexError::None: return "no error";
    case LexError::BadCharacter: return "character not allowed here";
    case LexError::MalformedText: return "malformed character";
    case LexError::UnterminatedString: return "string literal open at end of text";
    case LexError::UnterminatedName: return "quoted name not closed on its line";
    case LexError::EmptyName: return "quoted name is empty";
    case LexError::UnterminatedComment: return "block comment open at end of text";
    case LexError::BadHostVariable: return "host variable name expected after ':'";
    case LexError::BadAttribute: return "attribute name expected after '%'";
    case LexError::TextTooLong: return "text too long to scan";
  }
  return "unknown error";
}

Lexer::Lexer(std::string_view text, ScanOptions options) : text_(text), options_(options) {
  // Tokens hold offsets and lengths in 32 bits, so a longer text could not be addressed. The error
  // set here makes the first scan() stop at once.
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    error_ = {LexError::TextTooLong, 0, 1, 1};
    return;
  }
  pos_ = std::min(options.from, text.size());
  // The skipped prefix is still walked, so that lines and columns count from the start of the
  // whole text and not from options.from.
  advanceOver(0, pos_);
}

Token Lexer::next() {
  // White space nobody asked for is stepped over here, without a token for
  // each run of it (most of a source's tokens would be blanks).
  const bool skipBlanks = !options_.blanks && options_.dialect != ScanDialect::Java;
  for (;;) {
    // When an open construct is being continued, leading blanks belong to it and must stay in its
    // token. After a failure the position must not move.
    if (skipBlanks && options_.carry == ScanCarry::None && error_.reason == LexError::None) {
      const std::size_t n = text_.size();
      std::size_t p = pos_;
      for (; p < n; ++p) {
        const auto b = static_cast<unsigned char>(text_[p]);
        if (b == '\n') {
          ++line_;
          column_ = 1;
        } else if (has(b, kBlank)) {
          ++column_;
        } else {
          break;
        }
      }
      // The run may end at a blank outside ASCII; that one goes through scan() and is dropped
      // below.
      pos_ = p;
    }
    Token t = scan();
    // Tested before the filters, since this is what ends the loop, both at the end of the text and
    // on an error.
    if (t.tok == Tok::None) return t;
    if (isComment(t.tok) && !options_.comments) continue;
    if ((t.tok == Tok::Blank || t.tok == Tok::Newline) && !options_.blanks) continue;
    return t;
  }
}

// Columns count characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are passed over, so a
// two-byte letter moves the column by one.
void Lexer::advanceOver(std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    auto b = static_cast<unsigned char>(text_[i]);
    if (b == '\n') {
      ++line_;
      column_ = 1;
    } else if ((b & 0xC0) != 0x80) {
      ++column_;
    }
  }
}

// Token from start to pos_. Line and column move over its text.
Token Lexer::make(Tok tok, std::size_t start, std::uint32_t line, std::uint32_t column) {
  // The caller has set pos_ to the token's end but left line_ and column_ at its start; moving
  // them earlier would count the token twice.
  advanceOver(start, pos_);
  return Token{tok, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(pos_ - start),
               line, column, false, false};
}

// Leaves pos_ where it was and reports the token's start as line and column, even when the fault
// shows only at the end of the text.
Token Lexer::fail(LexError reason, std::size_t at) {
  error_ = {reason, static_cast<std::uint32_t>(at), tokLine_, tokColumn_};
  return Token{Tok::None, static_cast<std::uint32_t>(at), 0, tokLine_, tokColumn_, false, false};
}

Token Lexer::scan() {
  const std::size_t n = text_.size();
  if (error_.reason != LexError::None || pos_ >= n)
    return Token{Tok::None, static_cast<std::uint32_t>(std::min(pos_, n)), 0, line_, column_, false, false};
  // Kept apart from line_ and column_, which the helpers move before the token is built.
  tokLine_ = line_;
  tokColumn_ = column_;
  const std::size_t s = pos_;

  if (options_.carry != ScanCarry::None) {  // the first token continues the open construct
    ScanCarry c = options_.carry;
    // Cleared first, so that only one token is read as a continuation.
    options_.carry = ScanCarry::None;
    // There is no opening quote to step over, so the body starts at the token's own start. With
    // the text b' x the token is b' and has length 2.
    if (c == ScanCarry::String) return string(s, s);
    return blockComment(s, s, c == ScanCarry::Hint ? Tok::Hint : Tok::BlockComment);
  }
  // Comes after the carry test, so a block comment in Java text can be continued too.
  if (options_.dialect == ScanDialect::Java) return javaToken(s);

  const auto c = static_cast<unsigned char>(text_[s]);
  // NUL stands for the end of the text; it matches none of the second characters tested below and
  // is no digit.
  const char c1 = s + 1 < n ? text_[s + 1] : '\0';
  // Adds the byte length to the column, so it is right only for ASCII tokens without a line feed.
  auto simple = [&](Tok tok, std::size_t len) {
    pos_ = s + len;
    column_ += static_cast<std::uint32_t>(len);
    return Token{tok, static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(len), tokLine_, tokColumn_,
                 false, false};
  };
  if (has(c, kIdentStart)) return word(s, 1);
  if (has(c, kDigit)) return number(s);
  if (has(c, kBlank)) {
    std::size_t p = s + 1;
    while (p < n && has(static_cast<unsigned char>(text_[p]), kBlank)) ++p;
    return simple(Tok::Blank, p - s);
  }
  switch (c) {
    case '\n':
      // The token keeps the line and column of the LF itself, while the scanner already stands on
      // the next line.
      pos_ = s + 1;
      ++line_;
      column_ = 1;
      return Token{Tok::Newline, static_cast<std::uint32_t>(s), 1, tokLine_, tokColumn_, false, false};
    case '\'': return string(s, s + 1);
    case '"': return quotedName(s);
    case ':':
      if (c1 == '=') return simple(Tok::Assign, 2);
      return host(s);
    case '%': return attribute(s);
    case '.':
      // Two dots are tried before a fraction and the single dot; a dot directly before a digit, as
      // in .5, starts a number.
      if (c1 == '.') return simple(Tok::DotDot, 2);
      if (has(static_cast<unsigned char>(c1), kDigit)) return number(s);
      return simple(Tok::Period, 1);
    case '-':
      if (c1 == '-') {
        // The plus sign must follow the two dashes directly; with a blank between, it is a plain
        // comment.
        Tok tok = s + 2 < n && text_[s + 2] == '+' ? Tok::LineHint : Tok::LineComment;
        std::size_t e = text_.find('\n', s + 2);
        // The LF stays outside the comment and is read next as a token of its own.
        pos_ = e == std::string_view::npos ? n : e;
        return make(tok, s, tokLine_, tokColumn_);
      }
      return simple(Tok::Minus, 1);
    case '/':
      if (c1 == '*') {
        bool hint = s + 2 < n && text_[s + 2] == '+';
        return blockComment(s, s + 2, hint ? Tok::Hint : Tok::BlockComment);
      }
      return simple(Tok::Slash, 1);
    case '=': return c1 == '>' ? simple(Tok::Arrow, 2) : simple(Tok::Eq, 1);
    case '<':
      if (c1 == '<') return simple(Tok::LabelStart, 2);
      if (c1 == '=') return simple(Tok::Le, 2);
      if (c1 == '>') return simple(Tok::Ne, 2);
      return simple(Tok::Lt, 1);
    case '>':
      if (c1 == '>') return simple(Tok::LabelEnd, 2);
      if (c1 == '=') return simple(Tok::Ge, 2);
      return simple(Tok::Gt, 1);
    case '*': return c1 == '*' ? simple(Tok::Power, 2) : simple(Tok::Asterisk, 1);
    case '|':
      if (c1 == '|') return simple(Tok::Concat, 2);
      // A lone '|' has no meaning here and ends as a bad character, like a lone '!', '~' or '^'.
      break;
    case '!':
      if (c1 == '=') return simple(Tok::NeBang, 2);
      break;
    case '~':
      if (c1 == '=') return simple(Tok::NeTilde, 2);
      break;
    case '^':
      if (c1 == '=') return simple(Tok::NeCaret, 2);
      break;
    case '(': return simple(Tok::LParen, 1);
    case ')': return simple(Tok::RParen, 1);
    case ',': return simple(Tok::Comma, 1);
    case ';': return simple(Tok::Semicolon, 1);
    case '+': return simple(Tok::Plus, 1);
    case '@': return simple(Tok::At, 1);
    case '{': return simple(Tok::LBrace, 1);
    case '}': return simple(Tok::RBrace, 1);
    default:
      if (c >= 0x80) return nonAscii(s);
      break;
  }
  return fail(LexError::BadCharacter, s);
}

// End of the identifier characters from p; ascii is cleared when a
// character outside ASCII was taken.
std::size_t Lexer::identEnd(std::size_t p, bool& ascii) const {
  const std::size_t n = text_.size();
  const std::uint8_t part = options_.dialect == ScanDialect::Java ? kJavaIdentPart : kIdentPart;
  while (p < n) {
    auto b = static_cast<unsigned char>(text_[p]);
    if (b < 0x80) {
      if (!has(b, part)) break;
      ++p;
      continue;
    }
    char32_t cp;
    std::size_t len = decodeUtf8(text_, p, cp);
    // Malformed bytes end the identifier without an error; the next scan starts on them and
    // reports it.
    if (len == 0 || !nls::isAlnum(cp)) break;
    ascii = false;
    p += len;
  }
  return p;
}

// A word or identifier whose first character takes firstLen bytes.
Token Lexer::word(std::size_t start, std::size_t firstLen) {
  // A first character of one byte is ASCII; nonAscii() passes a length of two or more.
  bool ascii = firstLen == 1;
  pos_ = identEnd(start + firstLen, ascii);
  // Only words wholly in ASCII are looked up as keywords, in Java text as well; whatever the
  // lookup does not know is an identifier.
  Tok tok = ascii ? lookupWord(text_.substr(start, pos_ - start)) : Tok::None;
  if (tok == Tok::None) tok = Tok::Identifier;
  if (ascii) {
    // Bytes and characters are the same count here, so the second walk that make() does is saved.
    auto len = static_cast<std::uint32_t>(pos_ - start);
    column_ += len;
    return Token{tok, static_cast<std::uint32_t>(start), len, tokLine_, tokColumn_, false, false};
  }
  return make(tok, start, tokLine_, tokColumn_);
}

// Expects a digit at start, or a dot with a digit after it. No sign is taken: -5 is Minus and then
// 5.
Token Lexer::number(std::size_t start) {
  const std::size_t n = text_.size();
  auto digit = [&](std::size_t p) { return p < n && has(static_cast<unsigned char>(text_[p]), kDigit); };
  std::size_t p = start;
  Tok tok = Tok::IntegerLit;
  while (digit(p)) ++p;
  // A dot followed by another dot is left alone, so 1..10 gives 1, DotDot and 10. A single dot is
  // taken even with no digit after it: 1. is a DecimalLit.
  if (p < n && text_[p] == '.' && !(p + 1 < n && text_[p + 1] == '.')) {
    tok = Tok::DecimalLit;
    ++p;
    while (digit(p)) ++p;
  }
  if (p < n && (text_[p] == 'e' || text_[p] == 'E')) {
    // Looks ahead with q and moves p only once a digit is seen. 1.5e-3 is one ExpLit of six bytes,
    // while 1em gives 1 and then the word em.
    std::size_t q = p + 1;
    if (q < n && (text_[q] == '+' || text_[q] == '-')) ++q;
    if (digit(q)) {
      tok = Tok::ExpLit;
      p = q;
      while (digit(p)) ++p;
    }
  }
  pos_ = p;
  column_ += static_cast<std::uint32_t>(p - start);
  return Token{tok, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(p - start), tokLine_,
               tokColumn_, false, false};
}

// A string literal whose body starts at bodyStart ('' is one quote).
Token Lexer::string(std::size_t start, std::size_t bodyStart) {
  const std::size_t n = text_.size();
  std::size_t p = bodyStart;
  for (;;) {
    std::size_t q = text_.find('\'', p);
    if (q == std::string_view::npos) break;
    // In 'it''s' the quotes at 3 and 4 are a pair, the search resumes at 5 and the quote at 6
    // closes: seven bytes. A line feed does not end the literal.
    if (q + 1 < n && text_[q + 1] == '\'') {
      p = q + 2;
      continue;
    }
    pos_ = q + 1;
    return make(Tok::StringLit, start, tokLine_, tokColumn_);
  }
  // Without openEnd the error points at the literal's start, not at the end of the text where the
  // search gave up.
  if (!options_.openEnd) return fail(LexError::UnterminatedString, start);
  pos_ = n;
  carry_ = ScanCarry::String;
  Token t = make(Tok::StringLit, start, tokLine_, tokColumn_);
  t.open = true;
  return t;
}

Token Lexer::blockComment(std::size_t start, std::size_t bodyStart, Tok tok) {
  std::size_t e = text_.find("*/", bodyStart);
  if (e != std::string_view::npos) {
    pos_ = e + 2;
    return make(tok, start, tokLine_, tokColumn_);
  }
  if (!options_.openEnd) return fail(LexError::UnterminatedComment, start);
  pos_ = text_.size();
  // Keeps hint and comment apart, so that a continued piece can get the same token kind.
  carry_ = tok == Tok::Hint ? ScanCarry::Hint : ScanCarry::BlockComment;
  Token t = make(tok, start, tokLine_, tokColumn_);
  t.open = true;
  return t;
}

// End of the quoted name whose opening quote is at q, or 0 with the reason.
std::size_t Lexer::quotedEnd(std::size_t q, LexError& err) const {
  const std::size_t n = text_.size();
  std::size_t p = q + 1;
  while (p < n && text_[p] != '\n') {
    if (text_[p] != '"') {
      ++p;
    } else if (p + 1 < n && text_[p + 1] == '"') {  // a doubled quote stands for one
      p += 2;
    } else if (p == q + 1) {
      err = LexError::EmptyName;
      return 0;
    } else {
      return p + 1;
    }
  }
  err = LexError::UnterminatedName;
  return 0;
}

Token Lexer::quotedName(std::size_t start) {
  LexError err = LexError::None;
  std::size_t e = quotedEnd(start, err);
  if (e == 0) return fail(err, start);
  pos_ = e;
  // The token's text keeps its outer quotes and any doubled ones inside.
  Token t = make(Tok::QuotedName, start, tokLine_, tokColumn_);
  t.quoted = true;
  return t;
}

// :name, :"Name" or :digits, one token.
Token Lexer::host(std::size_t start) {
  const std::size_t n = text_.size();
  std::size_t p = start + 1;
  if (p >= n) return fail(LexError::BadHostVariable, start);
  auto b = static_cast<unsigned char>(text_[p]);
  if (b == '"') {
    LexError err = LexError::None;
    std::size_t e = quotedEnd(p, err);
    if (e == 0) return fail(err, start);
    pos_ = e;
    Token t = make(Tok::Bind, start, tokLine_, tokColumn_);
    t.quoted = true;
    return t;
  }
  // A bind that starts with a digit takes digits only: :12ab gives the bind :12 and then the word
  // ab.
  if (has(b, kDigit)) {
    while (p < n && has(static_cast<unsigned char>(text_[p]), kDigit)) ++p;
  } else {
    char32_t cp = b;
    std::size_t len = b < 0x80 ? 1 : decodeUtf8(text_, p, cp);
    // The first character must be a letter; '_', '$' and '#' may only follow.
    bool letter = b < 0x80 ? has(b, kIdentStart) : (len != 0 && nls::isAlpha(cp));
    if (!letter) return fail(LexError::BadHostVariable, start);
    // identEnd() wants the flag, but its value is not used: binds are never looked up as keywords.
    bool ascii = true;
    p = identEnd(p + len, ascii);
  }
  pos_ = p;
  return make(Tok::Bind, start, tokLine_, tokColumn_);
}

Token Lexer::attribute(std::size_t start) {
  const std::size_t n = text_.size();
  std::size_t p = start + 1;
  if (p >= n || !has(static_cast<unsigned char>(text_[p]), kIdentStart))
    return fail(LexError::BadAttribute, start);
  bool ascii = true;
  p = identEnd(p + 1, ascii);
  std::string_view name = text_.substr(start + 1, p - start - 1);
  // The whole name must match, in any ASCII case: %RowType is AttRowtype, while %TYPES is an
  // ordinary Attribute.
  Tok tok = equalUpper(name, "TYPE") ? Tok::AttType : equalUpper(name, "ROWTYPE") ? Tok::AttRowtype : Tok::Attribute;
  pos_ = p;
  return make(tok, start, tokLine_, tokColumn_);
}

Token Lexer::nonAscii(std::size_t start) {
  char32_t cp;
  std::size_t len = decodeUtf8(text_, start, cp);
  if (len == 0) return fail(LexError::MalformedText, start);
  // Only a letter may start a word here, whereas identEnd() also lets non-ASCII digits continue
  // one.
  if (nls::isAlpha(cp)) return word(start, len);
  // Java text accepts any other well-formed character as Tok::Other; in the other dialect it is an
  // error unless it is white space.
  if (options_.dialect == ScanDialect::Java) {
    pos_ = start + len;
    return make(nls::isSpace(cp) ? Tok::Blank : Tok::Other, start, tokLine_, tokColumn_);
  }
  if (nls::isSpace(cp)) {
    pos_ = start + len;
    return make(Tok::Blank, start, tokLine_, tokColumn_);
  }
  return fail(LexError::BadCharacter, start);
}

Token Lexer::javaToken(std::size_t s) {
  const std::size_t n = text_.size();
  const auto c = static_cast<unsigned char>(text_[s]);
  const char c1 = s + 1 < n ? text_[s + 1] : '\0';
  auto one = [&](Tok tok) {
    pos_ = s + 1;
    ++column_;
    return Token{tok, static_cast<std::uint32_t>(s), 1, tokLine_, tokColumn_, false, false};
  };
  if (has(c, kJavaIdentStart)) return word(s, 1);
  if (has(c, kDigit) || (c == '.' && has(static_cast<unsigned char>(c1), kDigit))) {
    std::size_t p = s;
    Tok tok = Tok::IntegerLit;
    // Letters are taken along with digits, so 0x1FL is one IntegerLit. A dot is taken only before
    // a digit: 1.5f is one DecimalLit.
    while (p < n) {
      auto b = static_cast<unsigned char>(text_[p]);
      if (has(b, kJavaIdentPart)) {
        ++p;
      } else if (b == '.' && p + 1 < n && has(static_cast<unsigned char>(text_[p + 1]), kDigit)) {
        tok = Tok::DecimalLit;
        ++p;
      } else {
        break;
      }
    }
    pos_ = p;
    return make(tok, s, tokLine_, tokColumn_);
  }
  // Line feeds are part of the blank run, so Java text yields no Newline tokens.
  if (has(c, kBlank) || c == '\n') {
    std::size_t p = s + 1;
    while (p < n && (has(static_cast<unsigned char>(text_[p]), kBlank) || text_[p] == '\n')) ++p;
    pos_ = p;
    return make(Tok::Blank, s, tokLine_, tokColumn_);
  }
  switch (c) {
    case '"':
    case '\'': {
      // A backslash takes the next byte with it, so an escaped quote does not close the literal.
      // That step of two can carry p past n, which is why the test below is >=.
      std::size_t p = s + 1;
      while (p < n && text_[p] != static_cast<char>(c) && text_[p] != '\n') p += text_[p] == '\\' ? 2 : 1;
      if (p >= n || text_[p] == '\n') return fail(LexError::UnterminatedString, s);
      pos_ = p + 1;
      return make(Tok::StringLit, s, tokLine_, tokColumn_);
    }
    case '/':
      if (c1 == '/') {
        std::size_t e = text_.find('\n', s + 2);
        pos_ = e == std::string_view::npos ? n : e;
        return make(Tok::LineComment, s, tokLine_, tokColumn_);
      }
      // A plus sign after the opening mark has no meaning in Java, so the kind is never Hint.
      if (c1 == '*') return blockComment(s, s + 2, Tok::BlockComment);
      return one(Tok::Slash);
    case '(': return one(Tok::LParen);
    case ')': return one(Tok::RParen);
    case '{': return one(Tok::LBrace);
    case '}': return one(Tok::RBrace);
    case '[': return one(Tok::LBracket);
    case ']': return one(Tok::RBracket);
    case ';': return one(Tok::Semicolon);
    case ',': return one(Tok::Comma);
    case '.': return one(Tok::Period);
    // Java operators are not joined: == comes out as two Eq tokens.
    case '=': return one(Tok::Eq);
    case '<': return one(Tok::Lt);
    case '>': return one(Tok::Gt);
    case '+': return one(Tok::Plus);
    case '-': return one(Tok::Minus);
    case '*': return one(Tok::Asterisk);
    default: break;
  }
  if (c >= 0x80) return nonAscii(s);
  // Takes the remaining printable ASCII, such as '&' or '#'; control characters and DEL fall
  // through to the error.
  if (c > 0x20 && c < 0x7F) return one(Tok::Other);
  return fail(LexError::BadCharacter, s);
}

}  // namespace common
