// TEXT_IO's formatting and line reading, apart from the natives so that
// tests and the fuzz target can check them directly.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace builtin {

// FPUTF: "%s" puts the next text (a NULL text puts nothing but uses its
// place; past the last text it puts nothing), backslash n a line feed,
// every other character itself.
std::string formatPutf(std::string_view format, std::span<const std::string> texts);

// Longest line GET_LINE returns.
inline constexpr std::size_t kMaxLine = 32512;
enum class LineStatus { Ok, EndOfFile, TooLong, ReadError };
// One line without its line feed (a carriage return is kept). The view is
// into this thread's line buffer: valid until the thread's next read.
LineStatus readLine(std::FILE* f, std::string_view& line);

}  // namespace builtin
