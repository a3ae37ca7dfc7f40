// Shared text operations of the library, in the session character set (UTF-8,
// so the terminator is one zero byte). Failures push a code of module qzxst
// without arguments: 1 index not closed by "]", 2 index not a number of at
// least 1, 3 argument index beyond the count given, 4 output too small,
// 5 a "%" not followed by "s", "d" or "%", 6 the name scan could not start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

// Formats into buf (buf.size() bytes, terminator included) and always leaves a
// terminated, possibly cut, text there. Directives: %s and %d take the next
// text or integer (two independent running counts); %[n]s and %[n]d take
// argument n (from 1) without advancing the count; %% is one percent sign.
// Literal text may fill at most size - 2 bytes, an argument size - 1.
// Returns 0, or the code pushed.
common::MsgCode qzxstprintf(common::Env& env, std::span<char> buf, std::string_view format,
                            std::span<const std::string_view> texts,
                            std::span<const std::int32_t> ints);
// The same into a string, with the room of a buffer of `size` bytes.
common::MsgCode qzxstprintf(common::Env& env, std::string& out, std::size_t size,
                            std::string_view format, std::span<const std::string_view> texts,
                            std::span<const std::int32_t> ints);

// Decimal text of an integer, for a buffer of `size` bytes (12 hold every
// value). Too small: error 4 and an empty output.
common::MsgCode qzxstsb4(common::Env& env, std::string& out, std::size_t size, std::int32_t value);

// An output cursor over a caller's buffer, for texts built piece by piece.
struct qzxstcursor {
  std::span<char> buffer;
  std::size_t used = 0;
  std::string_view text() const { return {buffer.data(), used}; }
};
// Appends a text, keeping two bytes of the buffer for the caller's
// terminator. A text that does not fit is cut (at a character boundary) and
// error 4 is pushed. The cursor is not terminated.
common::MsgCode qzxstappend(common::Env& env, qzxstcursor& cursor, std::string_view text);

// 1 when the text holds a white-space character, else 0.
int qzxstfindspace(common::Env& env, std::string_view text);
// The text without its white-space characters.
void qzxststrpblnks(common::Env& env, std::string_view text, std::string& out);

// True when the text is a name that statements and paths may carry bare:
// exactly one ordinary identifier of the language, with no lower-case letter.
// Anything else (reserved or key words, quoted names, several tokens, blanks,
// an empty or absent text) is written in double quotes by the callers.
bool qzxstissql(common::Env& env, const char* text);
bool qzxstissql(common::Env& env, std::string_view text);
// The same where no environment is at hand (the test reads nothing of it).
bool qzxstissql(std::string_view text);

// Replaces the characters [start, end) of source by the replacement and puts
// the whole text in result. Positions count characters from 0; start == end
// only inserts. Positions past the end of the source are clamped to it.
// Returns 0.
common::MsgCode qzxstreplace(common::Env& env, std::string& result, std::string_view source,
                             std::size_t start, std::size_t end, std::string_view replacement);

// Kinds of qzxstldiff1.
enum : int {
  kLdiffSame = 0,      // no difference
  kLdiffRemoved = 1,   // line ia of A removed
  kLdiffReplaced = 2,  // line ia of A replaced by line ib of B
  kLdiffAdded = 3,     // line ib of B added
  kLdiffWhole = 4,     // one list empty at that point, the other one line in all
};
// Finds whether lists A and B, from indices i and j on, differ by at most one
// line removed, replaced or added, and where. Returns 0.
common::MsgCode qzxstldiff1(common::Env& env, std::span<const std::string> a,
                            std::span<const std::string> b, std::size_t i, std::size_t j,
                            int& kind, std::size_t& ia, std::size_t& ib);

}  // namespace qz
