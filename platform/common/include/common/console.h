// The console of hosts without windows: texts go to an output stream and
// answers are read as lines from an input stream (stdout and stdin unless
// the host gives others).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace common {

class Env;

class Console {
 public:
  Console() = default;
  Console(std::FILE* in, std::FILE* out) : in_(in), out_(out) {}

  // Writes the text as it is (no line end added) and flushes.
  void print(std::string_view text);
  // Prints the question, then reads one answer line of any length (its line
  // end and a carriage return before it removed). At the end of the input
  // pushes cmnsv 13 and gives nothing.
  std::optional<std::string> ask(Env& env, std::string_view question);

 private:
  std::FILE* in_ = stdin;
  std::FILE* out_ = stdout;
};

}  // namespace common
