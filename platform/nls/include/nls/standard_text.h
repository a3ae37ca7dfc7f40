// The character functions of STANDARD, shared by the engine and the
// database's SQL so both give the same results. Positions and lengths are in
// characters; case follows all of Unicode. Empty results are the caller's
// NULL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nls {

// LENGTH: the number of characters.
std::int64_t length(std::string_view text);
// SUBSTR: at most `count` characters (all the rest when it is absent) from
// character `position`, where 0 is 1 and a negative one counts from the end;
// empty when the position lies outside the text or count < 1.
std::string_view substr(std::string_view text, std::int64_t position, std::optional<std::int64_t> count);
// INSTR: the character position of the occurrence-th `sub` at or after
// `position`, or, for a negative position, at or before that many characters
// from the end searching backwards; 0 when there is none, when position is 0
// or occurrence < 1.
std::int64_t instr(std::string_view text, std::string_view sub, std::int64_t position, std::int64_t occurrence);
// LPAD / RPAD: the text cut or padded to `length` characters with `fill`
// repeated (an empty fill pads nothing); empty when length < 1.
std::string pad(std::string_view text, std::int64_t length, std::string_view fill, bool left);
// LTRIM / RTRIM: the characters of `set` taken off the one end.
std::string trim(std::string_view text, std::string_view set, bool left);
// REPLACE: every `from` replaced by `with`; an empty `from` changes nothing.
std::string replace(std::string_view text, std::string_view from, std::string_view with);
// TRANSLATE: each character of `from` becomes the one at the same place in
// `to`, or is removed when `to` is shorter.
std::string translate(std::string_view text, std::string_view from, std::string_view to);
// INITCAP: the first letter of each word upper case, the others lower case;
// words are runs of letters and digits.
std::string initcap(std::string_view text);
// CHR: the character of a code point, in UTF-8; nothing for a code that is
// no character (negative, a surrogate half, past U+10FFFF).
std::optional<std::string> chr(std::int64_t code);
// ASCII: the code point of the first character (0 for an empty text; the
// byte itself when the text starts with a malformed byte).
std::int64_t ascii(std::string_view text);
// HEXTORAW: upper-case hexadecimal, a leading zero added to an odd count;
// nothing when a character is no hexadecimal digit.
std::optional<std::string> hexToRaw(std::string_view text);

}  // namespace nls
