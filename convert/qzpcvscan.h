// Source construct scanners: the extent of the construct that starts at a
// conversion item's position (one token, a default expression, a
// parenthesised constraint, a call of LENGTH), measured with the language's
// token scanner, and the conversion between character offsets, byte offsets
// and line/column positions. Offsets and lengths count characters (UTF-8);
// byte lengths are given where an edit needs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// A measured stretch of text: characters and bytes from the scan's start.
struct qzpcvspan {
  std::size_t chars = 0;
  std::size_t bytes = 0;
  // The scan ended at a token of its own choosing, not at the text's end: a
  // longer text (the lines after a window of them) gives the same span.
  bool closed = false;
};

// Byte offset of a character offset (the text's end when beyond it).
std::size_t qzpcvbyteof(std::string_view text, std::size_t charOffset);
// Number of characters in text (a malformed byte counts as one).
std::size_t qzpcvchars(std::string_view text);
// Character offset of a 1-based line and column; none when the line does
// not exist or the column lies beyond the line's end (its newline or the
// text's end is still a valid place: insertions go there).
std::optional<std::size_t> qzpcvoffset(std::string_view text, std::uint32_t line, std::uint32_t column);
// Moves a 1-based line and column over a text.
void qzpcvadvance(std::string_view text, std::uint32_t& line, std::uint32_t& column);
// 1-based line and column of a character offset; an offset beyond the end
// gives the end's position.
void qzpcvlinecol(std::string_view text, std::size_t charOffset, std::uint32_t& line,
                  std::uint32_t& column);

// Characters of the token that starts exactly at the offset; 0 when no
// token starts there (blank, end of text, unscannable text).
std::size_t qzpcvtokenlen(std::string_view text, std::size_t charOffset);
// From the offset, which must be at DEFAULT or ":=" (comments before it
// aside), through the default expression: up to, not including, the first
// comma or closing parenthesis outside the expression's own parentheses.
// Empty when no DEFAULT or ":=" is there.
qzpcvspan qzpcvdfltexp(std::string_view text, std::size_t charOffset);
// From the offset through the parenthesis that closes the first "(";
// empty when the next token is not "(".
qzpcvspan qzpcvconstraint(std::string_view text, std::size_t charOffset);

// The next call of LENGTH at or after the offset.
struct qzpcvlengthcall {
  bool found = false;
  std::size_t offset = 0;  // character offset of the word LENGTH
  qzpcvspan span;          // from LENGTH through the call's ")"
  std::string text;        // the call as written
  // Where a search for further calls goes on: after the call, or after a
  // LENGTH that is no call (qualified, declared, or without "(").
  std::size_t next = 0;
  std::size_t byte = 0;      // the same two places as byte offsets
  std::size_t nextByte = 0;
};
qzpcvlengthcall qzpcvlengthexp(std::string_view text, std::size_t charOffset);
// Byte offsets of every call of LENGTH in a text, in order: what searches
// with qzpcvlengthexp from the start find, each going on where the one
// before left off, in one pass of the token scanner.
std::vector<std::size_t> qzpcvlengthcalls(std::string_view text);

}  // namespace qz
