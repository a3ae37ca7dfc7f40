// Lines of standard input for the terminal host when it is not reading
// through the line editor. The host buffers the interpreter's output; it is
// written out only when the next line would have to be waited for, so a
// script piped in costs one write per buffer, while a program feeding lines
// one at a time still sees each answer before it sends the next line.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace halvec_host {

class InputLines {
 public:
  // Lines longer than `limit` bytes are read to their end and cut there.
  InputLines(int fd, std::size_t limit) : fd_(fd), limit_(limit) {}
  InputLines(const InputLines&) = delete;
  InputLines& operator=(const InputLines&) = delete;

  // The next line without its line feed; false at the end of the input or
  // on a read error (a last line without a line feed is still a line). A
  // line longer than the limit keeps only its first bytes (see tooLong), so
  // a line that never ends takes no more memory than that.
  bool read(std::string& line);
  // Gives back the line read last: the next read returns it again (a line
  // read for a question that turned out to be no answer).
  void unread(std::string line);
  // Whether the line read last was longer than the limit.
  bool tooLong() const { return tooLong_; }
  // Whether bytes of a further line are already read.
  bool buffered() const { return held_ || begin_ < end_; }
  // How many lines have been read so far (the number of the last one).
  std::size_t count() const { return count_; }

 private:
  bool fill();  // flushes standard output, then waits for more bytes
  // Appends [from, to) to the line up to the limit; what is past it is dropped.
  void take(std::string& line, const char* from, const char* to);

  int fd_;
  std::size_t limit_;
  bool tooLong_ = false;
  std::array<char, 1 << 16> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  std::size_t count_ = 0;
  std::optional<std::string> held_;  // a line given back, read next
  bool heldTooLong_ = false;
};

}  // namespace halvec_host
