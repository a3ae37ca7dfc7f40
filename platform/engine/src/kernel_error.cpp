// The kernel error: how the engine and its kernel services raise an error that is not a return code.
#include "engine/kernel_error.h"

#include <cstdio>
#include <utility>

namespace engine {

std::string kernelMessageText(const KernelMessage& m) {
  char head[32];
  std::snprintf(head, sizeof head, "KRN-%05d: ", m.number < 0 ? -m.number : m.number);
  return head + m.text;
}

KernelError::KernelError(std::vector<KernelMessage> messages) : messages_(std::move(messages)) {
  if (messages_.empty()) messages_.push_back({0, "unspecified kernel error"});
  what_ = kernelMessageText(messages_.back());
}

KernelError::KernelError(int number, std::string_view text)
    : KernelError(std::vector<KernelMessage>{{number, std::string(text)}}) {}

void raiseKernelError(int number, std::string_view text) { throw KernelError(number, text); }

}  // namespace engine
