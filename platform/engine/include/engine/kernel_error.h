// The kernel error: how the engine and its kernel services raise an error
// that is not a return code. It carries the kernel's error stack at the
// moment of raising (numbered messages, newest last) and unwinds to the
// innermost protected call that accepts it.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct KernelMessage {
  int number = 0;
  std::string text;  // the message text without its number
};

class KernelError : public std::exception {
 public:
  explicit KernelError(std::vector<KernelMessage> messages);
  KernelError(int number, std::string_view text);

  // Newest last.
  const std::vector<KernelMessage>& messages() const { return messages_; }
  int number() const { return messages_.empty() ? 0 : messages_.back().number; }
  // "KRN-nnnnn: text" of the newest message.
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::vector<KernelMessage> messages_;
  std::string what_;
};

// "KRN-nnnnn: text", the way a kernel message is shown.
std::string kernelMessageText(const KernelMessage& m);

// Raises one kernel error.
[[noreturn]] void raiseKernelError(int number, std::string_view text);

// Internal kernel error: a protected frame was found out of order.
inline constexpr int kKernelFrameOrder = 17099;

}  // namespace engine
