// Lines of standard input for the terminal host when it is not reading through the line editor.
#include "input_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <unistd.h>

namespace halvec_host {

bool InputLines::fill() {
  if (ended_) return false;
  std::fflush(stdout);
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      return true;
    }
    // A signal (Ctrl-C raises only flags) does not end the input.
    if (n < 0 && errno == EINTR) continue;
    ended_ = true;
    return false;
  }
}

void InputLines::take(std::string& line, const char* from, const char* to) {
  const std::size_t room = limit_ - std::min(limit_, line.size());
  const auto n = static_cast<std::size_t>(to - from);
  line.append(from, std::min(n, room));
  if (n > room) tooLong_ = true;
}

void InputLines::unread(std::string line) {
  held_ = std::move(line);
  heldTooLong_ = tooLong_;
  --count_;
}

bool InputLines::read(std::string& line) {
  line.clear();
  tooLong_ = false;
  if (held_) {
    line.swap(*held_);
    held_.reset();
    tooLong_ = heldTooLong_;
    ++count_;
    return true;
  }
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const auto* feed = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    // Bytes handed out are cleared from the buffer: a line may hold a
    // password (.connect, a password asked for), and no copy of it stays.
    if (feed) {
      take(line, start, feed);
      std::memset(buffer_.data() + begin_, 0, static_cast<std::size_t>(feed - start) + 1);
      begin_ += static_cast<std::size_t>(feed - start) + 1;
      ++count_;
      return true;
    }
    // A line longer than the buffer is taken in pieces.
    take(line, start, buffer_.data() + end_);
    std::memset(buffer_.data() + begin_, 0, end_ - begin_);
    begin_ = end_ = 0;
    if (!fill()) {
      if (line.empty()) return false;
      ++count_;
      return true;
    }
  }
}

}  // namespace halvec_host
