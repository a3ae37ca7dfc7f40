// The console of hosts without windows.
#include "common/console.h"

#include "common/codes.h"
#include "common/env.h"

namespace common {

// Writes text and questions to one stream and reads answers from another, flushing every write so
// that a question is visible before the read blocks.
void Console::print(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
}

std::optional<std::string> Console::ask(Env& env, std::string_view question) {
  print(question);
  std::string answer;
  int c;
  bool any = false;
  while ((c = std::getc(in_)) != EOF) {
    // Set before the newline test, so an empty line is an empty answer and not the end of input.
    any = true;
    if (c == '\n') break;
    answer.push_back(static_cast<char>(c));
  }
  if (!any) {
    env.errors().push(codes::kConsoleEnd);
    return std::nullopt;
  }
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return answer;
}

}  // namespace common
