// Argument access of the built-in packages' natives.
#include "packages/builtin/bltargs.h"

#include <algorithm>
#include <cstring>

#include "common/errors.h"

namespace builtin {

using engine::native::ArgMode;

// An index past the parameters is writable only when it is the result of a function; a parameter
// is writable unless its mode is IN. The setters ask here first, so a refused write never reaches
// call_.
bool Args::writable(std::size_t i) const {
  if (i >= call_.parameterCount()) return i == call_.resultIndex() && call_.isFunction();
  return call_.mode(i) != ArgMode::In;
}

bool Args::text(std::size_t i, std::string& out) {
  std::string s;
  // Reads into a local first, so that out keeps its old value when the argument is NULL or empty.
  if (!call_.getText(i, s) || s.empty()) return false;
  out = std::move(s);
  return true;
}

bool Args::handle(std::size_t i, HandleId& out) {
  // The whole-number read comes first and the decimal is tried only when it fails. A value of 0
  // answers false, the same as NULL.
  if (std::int64_t v = 0; call_.getWhole(i, v)) {
    out = v;
    return out != 0;
  }
  core::Number n;
  if (!call_.getNumber(i, n)) return false;
  auto v = n.toInt64();
  // The handle table refuses ids of 0 and below, so -1 finds nothing there.
  out = v.ok() ? v.value() : -1;
  return out != 0;
}

TextCopy Args::textInto(std::size_t i, std::span<char> buffer, bool lengthPrefix) {
  TextCopy r;
  if (buffer.empty()) return r;
  const std::size_t capacity = buffer.size() - 1;
  std::string s;
  if (!text(i, s)) {
    buffer[0] = '\0';
    return r;
  }
  r.null = false;
  const std::size_t prefix = lengthPrefix ? 2 : 0;
  const std::size_t want = s.size() + prefix;
  // Example: a 10-byte text with prefix into a 9-byte buffer has capacity 8 and want 12, so n is
  // 8: the prefix says 6, six text bytes follow, the terminator goes to index 8 and truncated is
  // set.
  const std::size_t n = std::min(want, capacity);
  r.truncated = want > capacity;
  if (prefix && n >= 2) {
    const std::size_t textLength = n - 2;
    buffer[0] = static_cast<char>(textLength & 0xff);
    buffer[1] = static_cast<char>((textLength >> 8) & 0xff);
  }
  if (n > prefix) std::memcpy(buffer.data() + prefix, s.data(), n - prefix);
  buffer[n] = '\0';
  r.length = n;
  return r;
}

common::MsgCode Args::numberInto(std::size_t i, std::span<std::uint8_t> buffer, bool bare, std::size_t& length,
                                 bool& null, common::ErrorStack& errors) {
  length = 0;
  core::Number n;
  null = !call_.getNumber(i, n);
  // NULL is no error: the answer is 0 with length 0, and the buffer is untouched.
  if (null) return 0;
  const core::NumberBytes b = bare ? n.toBytes() : n.toPrefixedBytes();
  const std::span<const std::uint8_t> bytes = b.bytes();
  // Unlike a text, a number is not cut, since part of its bytes would be another value.
  if (bytes.size() > buffer.size()) {
    errors.push(kNumberTooLong);
    return kNumberTooLong;
  }
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  length = bytes.size();
  return 0;
}

int Args::setNull(std::size_t i) { return writable(i) ? call_.setNull(i) : static_cast<int>(kTextNotWritable); }
int Args::setText(std::size_t i, std::string_view v) {
  return writable(i) ? call_.setText(i, v) : static_cast<int>(kTextNotWritable);
}
int Args::setInteger(std::size_t i, std::int32_t v) {
  return writable(i) ? call_.setInteger(i, v) : static_cast<int>(kIntegerNotWritable);
}
int Args::setBoolean(std::size_t i, bool v) {
  return writable(i) ? call_.setBoolean(i, v) : static_cast<int>(kBooleanNotWritable);
}
int Args::setNumber(std::size_t i, const core::Number& v) {
  return writable(i) ? call_.setNumber(i, v) : static_cast<int>(kNumberNotWritable);
}
int Args::setWhole(std::size_t i, std::int64_t v) {
  return writable(i) ? call_.setWhole(i, v) : static_cast<int>(kNumberNotWritable);
}
int Args::setDate(std::size_t i, const core::Date& v) {
  return writable(i) ? call_.setDate(i, v) : static_cast<int>(kDateNotWritable);
}
int Args::setHandle(std::size_t i, HandleId id) {
  if (!writable(i)) return static_cast<int>(kHandleNotWritable);
  // NULL stands for "no object", so that handle() answers false for it later.
  return id == 0 ? call_.setNull(i) : call_.setWhole(i, id);
}

}  // namespace builtin
