// The Halvec token scanner: UTF-8 text in, tokens out, one at a time and
// without allocating. Each token carries its code (common/token.h), its byte
// offset and length in the text and its line and column (1-based, columns
// count characters; only LF ends a line, CR and tab are one column each).
//
// Lexical rules (Halvec mode):
//   words and identifiers  letter {letter | digit | _ | $ | #}; words of the
//                          table are found case-insensitively, everything
//                          else is Identifier (no length limit here)
//   quoted names           "..." on one line, at least one character; ""
//                          inside stands for one quote (QuotedName)
//   numbers                42  3.5  .5  5.  1.2E-3 (IntegerLit, DecimalLit,
//                          ExpLit); 1..3 is 1 .. 3; an E not followed by a
//                          digit (after an optional sign) ends the number
//   strings                '...' with '' for a quote, may span lines
//   host variables         :name  :"Name"  :1 (Bind, one token)
//   attributes             %TYPE  %ROWTYPE (own codes), %other (Attribute)
//   comments               -- to the line end, /* ... */ not nested; --+ and
//                          /*+ ... */ are hints
//   delimiters             := => .. || ** <> != ~= ^= <= >= << >> and
//                          + - * / = < > ( ) , ; . @ { }
// Anything else outside strings, comments and quoted names - a stray !, ~,
// ^, |, :, %, a control character, malformed UTF-8, a non-letter outside
// ASCII - and an unclosed string, quoted name or comment make the text
// unscannable: status kCannotScan with the reason and position.
//
// Java mode (for Java source units) scans just enough to follow braces:
// // and /* */ comments, "..." and '...' literals with backslash escapes,
// identifiers, numbers, ( ) { } [ ] ; , . and one-character operators
// (Other for the unnamed ones); line ends are part of Blank tokens there.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/token.h"

namespace common {

// Status of a scan that met text it cannot scan.
inline constexpr int kCannotScan = 26;

enum class ScanDialect : std::uint8_t { Halvec, Java };

// A construct that the end of the text left open and the next piece of text
// continues (strings and block comments may span lines).
enum class ScanCarry : std::uint8_t { None, String, BlockComment, Hint };

enum class LexError : std::uint8_t {
  None,
  BadCharacter,         // a character the language does not allow here
  MalformedText,        // bytes that are not UTF-8
  UnterminatedString,   // ' ... without its closing quote
  UnterminatedName,     // " ... without its closing quote on the same line
  EmptyName,            // ""
  UnterminatedComment,  // /* ... without */
  BadHostVariable,      // : not followed by a name or a number
  BadAttribute,         // % not followed by a word
  TextTooLong,          // 4 GB or more: offsets would not fit
};
std::string_view lexErrorText(LexError e);

// Whether a word's text, read case-blind in ASCII, is the upper-case `upper`.
bool equalUpper(std::string_view text, std::string_view upper);

struct ScanOptions {
  ScanDialect dialect = ScanDialect::Halvec;
  bool comments = true;  // deliver the four comment kinds
  bool blanks = false;   // deliver Blank and Newline tokens
  // Start inside a construct left open by the previous piece of text.
  ScanCarry carry = ScanCarry::None;
  // An open string or comment at the end is delivered (Token::open) and
  // reported by Lexer::carry() instead of failing the scan.
  bool openEnd = false;
  // Byte offset where the scan starts; offsets, lines and columns still
  // count from the start of the text. Past the end: nothing is scanned.
  std::size_t from = 0;
};

struct Token {
  Tok tok = Tok::None;
  std::uint32_t offset = 0;  // bytes from the start of the text
  std::uint32_t length = 0;  // bytes
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  bool quoted = false;  // QuotedName, or a host variable written :"Name"
  bool open = false;    // a string or comment still open at the end (openEnd)
  std::uint32_t end() const { return offset + length; }
};

struct ScanError {
  LexError reason = LexError::None;
  std::uint32_t offset = 0;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

// A small value over the text it scans (which must outlive it): copy it to
// look ahead.
class Lexer {
 public:
  // Texts of 4 GB or more are refused (TextTooLong at offset 0).
  explicit Lexer(std::string_view text, ScanOptions options = {});

  // The next delivered token; Tok::None (at the end position) once the text
  // is used up or the scan has failed.
  Token next();

  int status() const { return error_.reason == LexError::None ? 0 : kCannotScan; }
  const ScanError& error() const { return error_; }
  ScanCarry carry() const { return carry_; }
  std::string_view text() const { return text_; }
  std::string_view text(const Token& t) const { return text_.substr(t.offset, t.length); }

 private:
  Token scan();
  Token make(Tok tok, std::size_t start, std::uint32_t line, std::uint32_t column);
  Token fail(LexError reason, std::size_t at);
  void advanceOver(std::size_t from, std::size_t to);  // line and column over a span
  std::size_t identEnd(std::size_t p, bool& ascii) const;
  Token word(std::size_t start, std::size_t firstLen);
  Token number(std::size_t start);
  Token string(std::size_t start, std::size_t bodyStart);
  Token blockComment(std::size_t start, std::size_t bodyStart, Tok tok);
  std::size_t quotedEnd(std::size_t q, LexError& err) const;
  Token quotedName(std::size_t start);
  Token host(std::size_t start);
  Token attribute(std::size_t start);
  Token nonAscii(std::size_t start);
  Token javaToken(std::size_t start);

  std::string_view text_;
  ScanOptions options_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
  std::uint32_t column_ = 1;
  ScanCarry carry_ = ScanCarry::None;
  ScanError error_;
  // Where the current token began, for make().
  std::uint32_t tokLine_ = 1;
  std::uint32_t tokColumn_ = 1;
};

}  // namespace common
