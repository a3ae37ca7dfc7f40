// Lines of outside text read with a bound on their length, so that input
// whose line never ends cannot take all of the memory.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace common {

// The longest line the programs read from standard input or a script take
// (1 MiB): far beyond any statement written by hand or generated sensibly.
inline constexpr std::size_t kInputLineMax = std::size_t{1} << 20;

enum class LineRead {
  kLine,     // a line, without its line feed
  kTooLong,  // a line longer than the limit: read to its end, its first bytes kept
  kEnd,      // no further line
};

// Reads the next line of `in`. A line longer than `limit` bytes is read to
// its line feed (or the end of the input) while only its first `limit`
// bytes are kept, so memory stays flat however long it is. A last line
// without a line feed is still a line.
LineRead readLine(std::istream& in, std::string& line, std::size_t limit = kInputLineMax);

}  // namespace common
