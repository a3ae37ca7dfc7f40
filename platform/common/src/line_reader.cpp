// Reads lines of outside text, keeping at most a bounded number of bytes of each.
#include "common/line_reader.h"

#include <streambuf>

namespace common {

LineRead readLine(std::istream& in, std::string& line, std::size_t limit) {
  line.clear();
  std::istream::sentry ok(in, true);
  if (!ok) return LineRead::kEnd;
  std::streambuf* sb = in.rdbuf();
  bool any = false;
  bool over = false;
  for (;;) {
    const int c = sb->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
      if (!any) return LineRead::kEnd;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (line.size() < limit)
      line.push_back(static_cast<char>(c));
    else
      over = true;
  }
  return over ? LineRead::kTooLong : LineRead::kLine;
}

}  // namespace common
