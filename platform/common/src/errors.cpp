// The error stack: coded errors with copied argument texts, collected in nested frames.
#include "common/errors.h"

#include <cstdio>

#include "common/env.h"

namespace common {

// Collects coded errors in a stack of frames; pushes, queries and removals work on the innermost
// frame, so outer errors stay untouched until popFrame drops the frame above them. The constructor
// opens a base frame that popFrame refuses to remove, which lets the other methods use
// frames_.back() untested. Env's methods at the end write diagnostic lines and keep one data value
// per code.
ErrorStack::ErrorStack() { frames_.emplace_back(); }

void ErrorStack::push(MsgCode code, std::initializer_list<std::string_view> args) {
  pushv(code, std::span<const std::string_view>(args.begin(), args.size()));
}

// The argument texts are copied into the entry, so the caller's views need to last only for this
// call.
void ErrorStack::pushv(MsgCode code, std::span<const std::string_view> args) {
  ErrorEntry e{code, {}};
  e.args.reserve(args.size());
  for (auto a : args) e.args.emplace_back(a);
  frames_.back().push_back(std::move(e));
}

void ErrorStack::pushv(MsgCode code, std::span<const std::string> args) {
  frames_.back().push_back(ErrorEntry{code, {args.begin(), args.end()}});
}

MsgCode ErrorStack::last() const {
  const auto& f = frames_.back();
  return f.empty() ? 0 : f.back().code;
}

int ErrorStack::count() const { return static_cast<int>(frames_.back().size()); }

// Index -1 means the newest entry. The pointer leads into the frame itself, so use it before
// changing the stack.
const ErrorEntry* ErrorStack::entry(int index) const {
  const auto& f = frames_.back();
  if (index == -1) return f.empty() ? nullptr : &f.back();
  if (index < 0 || index >= static_cast<int>(f.size())) return nullptr;
  return &f[static_cast<std::size_t>(index)];
}

void ErrorStack::pop() {
  if (!frames_.back().empty()) frames_.back().pop_back();
}

void ErrorStack::clear() { frames_.back().clear(); }

void ErrorStack::pushFrame() { frames_.emplace_back(); }

void ErrorStack::popFrame() {
  if (frames_.size() > 1) frames_.pop_back();
}

std::string errorBrief(const ErrorEntry& entry) {
  auto d = decode(entry.code);
  char buf[32];
  // Subtracting 32 turns lower-case ASCII letters into capitals: module cmnre with number 1
  // becomes CMNRE-00001.
  std::snprintf(buf, sizeof buf, "%c%c%c%c%c-%05u", d.module[0] - 32, d.module[1] - 32,
                d.module[2] - 32, d.module[3] - 32, d.module[4] - 32, d.number);
  return buf;
}

std::string errorText(const ErrorEntry& entry) {
  std::string s = errorBrief(entry);
  for (std::size_t i = 0; i < entry.args.size(); ++i) {
    s += i == 0 ? ": " : ", ";
    s += entry.args[i];
  }
  return s;
}

void Env::diagLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), diag_);
  std::fputc('\n', diag_);
  std::fflush(diag_);
}

void Env::setErrorData(MsgCode code, std::any data) {
  // Storing an empty value removes the code, so errorData() gives null instead of a pointer to an
  // empty value.
  if (data.has_value())
    errorData_[code] = std::move(data);
  else
    errorData_.erase(code);
}

const std::any* Env::errorData(MsgCode code) const {
  auto it = errorData_.find(code);
  return it == errorData_.end() ? nullptr : &it->second;
}

}  // namespace common
