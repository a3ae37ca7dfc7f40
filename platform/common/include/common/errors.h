// The error stack: coded errors with copied argument texts, collected in
// nested frames. Every push, read and pop acts on the innermost frame.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"

namespace common {

struct ErrorEntry {
  MsgCode code = 0;
  std::vector<std::string> args;
};

class ErrorStack {
 public:
  ErrorStack();

  // Adds an entry to the innermost frame; the texts are copied.
  void push(MsgCode code, std::initializer_list<std::string_view> args = {});
  void pushv(MsgCode code, std::span<const std::string_view> args);
  void pushv(MsgCode code, std::span<const std::string> args);

  // Newest code of the innermost frame, 0 when it is empty.
  MsgCode last() const;
  int count() const;
  // 0 is the oldest entry, count()-1 the newest; -1 also names the newest.
  // Out of range gives nullptr.
  const ErrorEntry* entry(int index) const;
  void pop();    // drops the newest entry, if any
  void clear();  // empties the innermost frame

  // Nested frames: entries pushed inside go away with the frame.
  void pushFrame();
  void popFrame();  // the outermost frame is never removed
  int depth() const { return static_cast<int>(frames_.size()); }

 private:
  std::vector<std::vector<ErrorEntry>> frames_;
};

// Opens a nested frame for a try-and-discard attempt, closes it on scope exit.
class ErrorFrame {
 public:
  explicit ErrorFrame(ErrorStack& stack) : stack_(stack) { stack_.pushFrame(); }
  ~ErrorFrame() { stack_.popFrame(); }
  ErrorFrame(const ErrorFrame&) = delete;
  ErrorFrame& operator=(const ErrorFrame&) = delete;

 private:
  ErrorStack& stack_;
};

// Short and full renderings of an entry that need no message file:
// "QZPCX-00021" and "QZPCX-00021: arg1, arg2". Used when no text can be found.
std::string errorBrief(const ErrorEntry& entry);
std::string errorText(const ErrorEntry& entry);

}  // namespace common
