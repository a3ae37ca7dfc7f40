// Lines of standard input for the terminal host when it is not reading
// through the line editor. The host buffers the interpreter's output; it is
// written out only when the next line would have to be waited for, so a
// script piped in costs one write per buffer, while a program feeding lines
// one at a time still sees each answer before it sends the next line.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace halvec_host {

class InputLines {
 public:
  explicit InputLines(int fd) : fd_(fd) {}
  InputLines(const InputLines&) = delete;
  InputLines& operator=(const InputLines&) = delete;

  // The next line without its line feed; false at the end of the input or
  // on a read error (a last line without a line feed is still a line).
  bool read(std::string& line);
  // Whether bytes of a further line are already read.
  bool buffered() const { return begin_ < end_; }
  // How many lines have been read so far (the number of the last one).
  std::size_t count() const { return count_; }

 private:
  bool fill();  // flushes standard output, then waits for more bytes

  int fd_;
  std::array<char, 1 << 16> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  std::size_t count_ = 0;
};

}  // namespace halvec_host
