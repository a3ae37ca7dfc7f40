// Argument access of the built-in packages' natives: reads IN and IN OUT
// arguments and writes OUT and IN OUT arguments and results of a native
// call, with the packages' rules on top of the engine's accessors:
// - an OUT argument (and the result) reads as NULL; an empty text is NULL;
// - a write to an IN parameter writes nothing and answers a code of its
//   own (never an older error's code, never 0);
// - a text copied into a caller's buffer is cut to the buffer and the cut
//   is reported; the copy is always terminated and its length given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/msgcode.h"
#include "core/date.h"
#include "core/number.h"
#include "engine/native.h"
#include "packages/builtin/blthandles.h"

namespace common { class ErrorStack; }

namespace builtin {

// A write to an IN parameter, per kind of value.
inline constexpr common::MsgCode kIntegerNotWritable = common::msgcode("qzpbi", 2);
inline constexpr common::MsgCode kBooleanNotWritable = common::msgcode("qzpbo", 2);
inline constexpr common::MsgCode kTextNotWritable = common::msgcode("qzpch", 2);
inline constexpr common::MsgCode kDateNotWritable = common::msgcode("qzpda", 2);
inline constexpr common::MsgCode kNumberNotWritable = common::msgcode("qzpnu", 3);
inline constexpr common::MsgCode kHandleNotWritable = common::msgcode("qzppt", 2);
// A NUMBER longer than the caller's buffer.
inline constexpr common::MsgCode kNumberTooLong = common::msgcode("qzpnu", 2);

// A text read into a caller's buffer.
struct TextCopy {
  bool null = true;
  std::size_t length = 0;  // bytes in the buffer (the length prefix included)
  bool truncated = false;  // the text did not fit
};

class Args {
 public:
  explicit Args(engine::native::NativeCall& call) : call_(call) {}

  engine::native::NativeCall& call() { return call_; }

  // Gets: false when the argument is NULL; `out` is left alone then.
  bool text(std::size_t i, std::string& out);
  bool integer(std::size_t i, std::int32_t& out) { return call_.getInteger(i, out); }
  bool boolean(std::size_t i, bool& out) { return call_.getBoolean(i, out); }
  bool number(std::size_t i, core::Number& out) { return call_.getNumber(i, out); }
  bool date(std::size_t i, core::Date& out) { return call_.getDate(i, out); }
  // A handle travels as a NUMBER; a value that is no whole number reads as
  // the id -1, which names no object.
  bool handle(std::size_t i, HandleId& out);

  // The text into `buffer`, which holds capacity + 1 bytes (the last for
  // the terminator). With `lengthPrefix` the copy starts with the text's
  // length as 16 bits (little-endian) and the prefix counts in the length.
  TextCopy textInto(std::size_t i, std::span<char> buffer, bool lengthPrefix = false);
  // The NUMBER's byte form into `buffer`: bare, or with its length byte
  // first. kNumberTooLong pushed and answered when it does not fit.
  common::MsgCode numberInto(std::size_t i, std::span<std::uint8_t> buffer, bool bare, std::size_t& length,
                             bool& null, common::ErrorStack& errors);

  // Sets: 0; the not-writable code of the kind for an IN parameter; or the
  // exception number raised into the caller when the value does not fit.
  int setNull(std::size_t i);
  int setText(std::size_t i, std::string_view v);
  int setInteger(std::size_t i, std::int32_t v);
  int setBoolean(std::size_t i, bool v);
  int setNumber(std::size_t i, const core::Number& v);
  // A whole NUMBER, written without making the decimal first.
  int setWhole(std::size_t i, std::int64_t v);
  int setDate(std::size_t i, const core::Date& v);
  // 0 writes NULL.
  int setHandle(std::size_t i, HandleId id);

  void raise(int number) { call_.raise(number); }

 private:
  bool writable(std::size_t i) const;

  engine::native::NativeCall& call_;
};

}  // namespace builtin
