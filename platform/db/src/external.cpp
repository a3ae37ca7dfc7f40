// Values in caller buffers by external datatype: what a bind reads and what a define writes.
#include "db/external.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "core/date.h"
#include "core/number.h"
#include "raw_form.h"
#include "short_number.h"
#include "sql_functions.h"

namespace db {

namespace {


// Lengths are reported in 16 bits. A larger count saturates: 70000 bytes are reported as 65535,
// where a plain cast would wrap to 4464.
std::uint16_t clampU16(std::size_t n) {
  return static_cast<std::uint16_t>(std::min<std::size_t>(n, 65535));
}
// Saturates at 32767 because a negative indicator means null. Cast plainly, a full length of 40000
// would come out as -25536 and read as a null.
std::int16_t clampI16(std::size_t n) {
  return static_cast<std::int16_t>(std::min<std::size_t>(n, 32767));
}

// Accepts each numeric alternative and text; doubles and text may fail to convert. A null or a raw
// value matches no branch and ends in the final error. On failure `out` keeps what it held.
Status numberOf(const Value& v, core::Number& out) {
  if (auto n = std::get_if<core::Number>(&v)) {
    out = *n;
    return {};
  }
  if (auto i = std::get_if<std::int64_t>(&v)) {
    out = core::Number::fromInt64(*i);
    return {};
  }
  if (auto d = std::get_if<double>(&v)) {
    auto r = core::Number::fromDouble(*d);
    if (!r) return fail(err::kInvalidNumber);
    out = r.value();
    return {};
  }
  if (auto s = std::get_if<std::string>(&v)) {
    auto r = core::Number::fromText(*s);
    if (!r) return fail(err::kInvalidNumber);
    out = r.value();
    return {};
  }
  return fail(err::kInvalidNumber, "raw value where a number was expected");
}

// A bound NUMBER, exact.
Value numberValue(const core::Number& n) { return n; }

// Signed integers of 1, 2, 4 or 8 bytes in the machine's order.
bool integerSize(std::size_t n) { return n == 1 || n == 2 || n == 4 || n == 8; }

// The caller checks integerSize first: any size but 1, 2 or 4 takes the 8-byte branch and would
// read past a shorter span. memcpy is used since a caller's buffer need not be aligned. The sign
// is extended, so the single byte 0xFF reads as -1.
std::int64_t readInteger(std::span<const unsigned char> d) {
  switch (d.size()) {
    case 1: return static_cast<std::int8_t>(d[0]);
    case 2: { std::int16_t v; std::memcpy(&v, d.data(), 2); return v; }
    case 4: { std::int32_t v; std::memcpy(&v, d.data(), 4); return v; }
    default: { std::int64_t v; std::memcpy(&v, d.data(), 8); return v; }
  }
}

// Expects a size that passed integerSize. The range is checked before narrowing, so a value that
// does not fit returns false with the buffer untouched: 200 is refused for one byte, -128 is
// written.
bool writeInteger(std::int64_t v, std::span<unsigned char> d) {
  switch (d.size()) {
    case 1:
      if (v < -128 || v > 127) return false;
      d[0] = static_cast<unsigned char>(static_cast<std::int8_t>(v));
      return true;
    case 2: {
      if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
        return false;
      const auto x = static_cast<std::int16_t>(v);
      std::memcpy(d.data(), &x, 2);
      return true;
    }
    case 4: {
      if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return false;
      const auto x = static_cast<std::int32_t>(v);
      std::memcpy(d.data(), &x, 4);
      return true;
    }
    default: std::memcpy(d.data(), &v, 8); return true;
  }
}

}  // namespace

// The gate of readExternal and writeExternal. A type added here also needs a case in both, or it
// falls through to their closing kBadConversion.
bool supportedExternalType(int t) {
  switch (t) {
    case type::kVarchar2: case type::kNumber: case type::kInteger: case type::kString:
    case type::kVarNum: case type::kLong: case type::kVarchar: case type::kDate:
    case type::kRaw: case type::kChar:
      return true;
    default: return false;
  }
}

Status readExternal(std::span<const unsigned char> data, int t, const std::int16_t* indicator,
                    Value& out) {
  if (!supportedExternalType(t))
    return fail(err::kBadConversion, "external datatype " + std::to_string(t));
  // Null is the starting value, so a negative indicator, an empty text and an empty RAW all leave
  // it in place. An unsupported type returned earlier without touching `out`.
  out = Null{};
  if (indicator && *indicator < 0) return {};
  // An empty text is a null, as in Oracle. Trailing blanks are kept, also those of a kChar buffer.
  auto text = [&](std::span<const unsigned char> d) {
    std::string s(reinterpret_cast<const char*>(d.data()), d.size());
    if (!s.empty()) out = std::move(s);
    return Status{};
  };
  switch (t) {
    case type::kVarchar2: case type::kLong: case type::kChar:
      return text(data);
    // The text ends at the first zero byte; without one the whole buffer is taken.
    case type::kString: {
      auto end = std::find(data.begin(), data.end(), 0);
      return text(data.first(static_cast<std::size_t>(end - data.begin())));
    }
    // A two-byte length in machine order precedes the text. The size is tested first so that
    // `data.size() - 2` cannot wrap; a 10-byte buffer then allows a prefix of at most 8.
    case type::kVarchar: {
      if (data.size() < 2) return fail(err::kBadConversion, "length prefix missing");
      std::uint16_t n;
      std::memcpy(&n, data.data(), 2);
      if (n > data.size() - 2) return fail(err::kBadConversion, "length prefix beyond the buffer");
      return text(data.subspan(2, n));
    }
    case type::kNumber: case type::kVarNum: {
      auto r = t == type::kNumber ? core::Number::fromBytes(data)
                                  : core::Number::fromPrefixedBytes(data);
      if (!r) return fail(err::kInvalidNumber, "malformed NUMBER bytes");
      out = numberValue(r.value());
      return {};
    }
    case type::kInteger:
      if (!integerSize(data.size()))
        return fail(err::kBadConversion, "integer of " + std::to_string(data.size()) + " bytes");
      out = readInteger(data);
      return {};
    // Bytes after the seventh are ignored. The value is kept as text in the form of dateText,
    // which writeExternal reads back with parseDateText.
    case type::kDate: {
      if (data.size() < 7) return fail(err::kBadDate, "a DATE takes 7 bytes");
      auto r = core::Date::fromBytes(data.first(7));
      if (!r) return fail(err::kBadDate, core::statusText(r.status()));
      if (r.value().year() < 1) return fail(err::kBadDate, "years before 1 cannot be stored");
      out = detail::dateText(r.value());
      return {};
    }
    case type::kRaw:
      if (!data.empty()) out = Bytes(data.begin(), data.end());
      return {};
  }
  return fail(err::kBadConversion);
}

namespace {

// A value that does not fit its buffer: the indicator says its full length.
WriteOutcome tooSmall(std::size_t full) {
  // Returned before any byte of the buffer is written. The shortfall is told by code and
  // indicator, not by `error`.
  WriteOutcome o;
  o.indicator = clampI16(full);
  o.code = err::kTruncated;
  return o;
}

// As much of `full` bytes as `room` holds, noting a cut in `o`.
std::size_t cutTo(WriteOutcome& o, std::size_t full, std::size_t room) {
  // Counts bytes. With 12 bytes for a room of 10 it returns 10 and sets the indicator to 12; when
  // all fits, `o` stays as it was.
  if (full > room) {
    o.indicator = clampI16(full);
    o.code = err::kTruncated;
  }
  return std::min(full, room);
}

// The width of the integer is the size of the buffer, so a size other than 1, 2, 4 or 8 is an
// error rather than a truncation.
WriteOutcome writeIntegerOf(const core::Number& n, std::span<unsigned char> data) {
  WriteOutcome o;
  if (!integerSize(data.size())) {
    o.error = fail(err::kBadConversion, "integer of " + std::to_string(data.size()) + " bytes");
    return o;
  }
  // The fraction is dropped before the range is tested, so 127.9 still fits one byte as 127. A
  // number beyond 64 bits and one beyond the buffer's width give the same overflow error.
  auto i = n.trunc().toInt64();
  if (!i || !writeInteger(i.value(), data)) {
    o.error = fail(err::kIntegerOverflow);
    return o;
  }
  o.length = clampU16(data.size());
  return o;
}

// The bare or length-prefixed byte form `bare` into `data`.
WriteOutcome writeByteForm(std::span<const unsigned char> bare, bool prefixed, std::span<unsigned char> data) {
  // A number is written whole or not at all, since its leading bytes alone would be another
  // number. The prefix counts toward the size: a 3-byte form with prefix in a 3-byte buffer writes
  // nothing and reports 4.
  const std::size_t size = bare.size() + (prefixed ? 1 : 0);
  if (size > data.size()) return tooSmall(size);
  if (prefixed) data[0] = static_cast<unsigned char>(bare.size());
  std::memcpy(data.data() + (prefixed ? 1 : 0), bare.data(), bare.size());
  WriteOutcome o;
  o.length = static_cast<std::uint16_t>(size);
  return o;
}

// Integers go their own way because their form depends on the buffer's size; the other two differ
// only in the length byte.
WriteOutcome writeNumber(const core::Number& n, int t, std::span<unsigned char> data) {
  if (t == type::kInteger) return writeIntegerOf(n, data);
  const core::NumberBytes b = detail::numberBytes(n);
  return writeByteForm(b.bytes(), t == type::kVarNum, data);
}

}  // namespace

bool isTextType(int t) {
  return t == type::kVarchar2 || t == type::kLong || t == type::kChar || t == type::kString ||
         t == type::kVarchar;
}

// Unlike numbers, a text too long is written as far as it fits, with the full length in the
// indicator. `length` counts the text bytes written, except for kChar, where it is the whole
// buffer.
WriteOutcome writeText(std::string_view s, int t, std::span<unsigned char> data) {
  WriteOutcome o;
  switch (t) {
    case type::kString: {
      if (data.empty()) return tooSmall(s.size());
      // One byte is held back for the terminator: HELLO into 5 bytes becomes HELL and a zero, with
      // length 4 and indicator 5. The empty buffer is turned away first, as its size minus one
      // would wrap.
      const std::size_t n = cutTo(o, s.size(), data.size() - 1);
      std::memcpy(data.data(), s.data(), n);
      data[n] = 0;
      o.length = clampU16(n);
      return o;
    }
    case type::kVarchar: {
      if (data.size() < 2) return tooSmall(s.size());
      const std::size_t n = cutTo(o, s.size(), data.size() - 2);
      // The prefix holds the length after the cut, so a reader never looks past the text that was
      // copied.
      const std::uint16_t prefix = clampU16(n);
      std::memcpy(data.data(), &prefix, 2);
      std::memcpy(data.data() + 2, s.data(), n);
      o.length = prefix;
      return o;
    }
    case type::kChar: {
      const std::size_t n = cutTo(o, s.size(), data.size());
      std::memcpy(data.data(), s.data(), n);
      // Blanks fill the rest: AB in 5 bytes gets three of them, and the length is 5.
      std::fill(data.begin() + static_cast<std::ptrdiff_t>(n), data.end(), ' ');
      o.length = clampU16(data.size());
      return o;
    }
    default: {
      const std::size_t n = cutTo(o, s.size(), data.size());
      std::memcpy(data.data(), s.data(), n);
      o.length = clampU16(n);
      return o;
    }
  }
}

// Takes a number already in its byte form. Only kInteger decodes it; the other forms copy the
// bytes without checking them, so the caller must pass well-formed ones.
WriteOutcome writeNumberBytes(std::span<const unsigned char> canonical, int t, std::span<unsigned char> data) {
  if (t == type::kInteger) {
    const auto n = core::Number::fromBytes(canonical);
    if (!n) {
      WriteOutcome o;
      o.error = fail(err::kInvalidNumber);
      return o;
    }
    return writeIntegerOf(n.value(), data);
  }
  return writeByteForm(canonical, t == type::kVarNum, data);
}

WriteOutcome writeExternal(const Value& v, int columnType, int t, std::span<unsigned char> data) {
  WriteOutcome o;
  if (!supportedExternalType(t)) {
    o.error = fail(err::kBadConversion, "external datatype " + std::to_string(t));
    return o;
  }
  // Nulls are settled before any conversion, since numberOf would refuse them. The buffer is not
  // written; the indicator -1 is what readExternal takes as null on the way back.
  if (isNull(v)) {
    o.indicator = -1;
    o.code = err::kFetchedNull;
    return o;
  }
  auto cut = [&](std::size_t full, std::size_t room) {
    if (full > room) {
      o.indicator = clampI16(full);
      o.code = err::kTruncated;
    }
    return std::min(full, room);
  };
  auto tooSmall = [&](std::size_t full) {
    o.indicator = clampI16(full);
    o.code = err::kTruncated;
    return o;
  };
  if (isTextType(t)) return writeText(toText(v), t, data);
  switch (t) {
    case type::kNumber: case type::kVarNum: case type::kInteger: {
      core::Number n;
      if (Status st = numberOf(v, n); !st) {
        o.error = st;
        return o;
      }
      return writeNumber(n, t, data);
    }
    case type::kDate: {
      core::Date d;
      const auto* s = std::get_if<std::string>(&v);
      // Dates travel as text, so a number or a raw value is refused even for a date column.
      // `columnType` only chooses the wording of the error.
      if (!s || !detail::parseDateText(*s, d)) {
        o.error = fail(err::kBadDate, columnType == type::kDate ? "stored value" : "value is no date");
        return o;
      }
      // A date is not cut: a 6-byte buffer gets nothing and the indicator 7.
      if (data.size() < 7) return tooSmall(7);
      const auto b = d.toBytes();
      std::memcpy(data.data(), b.data(), 7);
      o.length = 7;
      return o;
    }
    case type::kRaw: {
      Bytes bytes;
      // Raw values are copied as they are; any other value is turned to text and read by hexBytes,
      // whose failure becomes the error.
      if (auto b = std::get_if<Bytes>(&v)) {
        bytes = *b;
      } else if (Status st = detail::hexBytes(toText(v), bytes); !st) {
        o.error = st;
        return o;
      }
      const std::size_t n = cut(bytes.size(), data.size());
      std::memcpy(data.data(), bytes.data(), n);
      o.length = clampU16(n);
      return o;
    }
  }
  o.error = fail(err::kBadConversion);
  return o;
}

// The counterpart of writeExternal for a define that keeps a Value instead of bytes. It takes
// kVarchar2 and kNumber only, though a null is accepted for any type. On an error `out` is left
// alone.
WriteOutcome keepExternal(Value v, int t, std::size_t room, Value& out) {
  WriteOutcome o;
  if (isNull(v)) {
    out = Null{};
    o.indicator = -1;
    o.code = err::kFetchedNull;
    return o;
  }
  if (t == type::kVarchar2) {
    std::string s = std::holds_alternative<std::string>(v) ? std::move(std::get<std::string>(v)) : toText(v);
    if (s.size() > room) {
      // The full size must be noted before resize discards it.
      o.indicator = clampI16(s.size());
      o.code = err::kTruncated;
      s.resize(room);
    }
    o.length = clampU16(s.size());
    out = std::move(s);
    return o;
  }
  if (t == type::kNumber) {
    // Integers and Numbers stay as they are; doubles and text become a Number, so `out` ends up
    // holding one of those two alternatives or Null.
    if (!std::holds_alternative<std::int64_t>(v) && !std::holds_alternative<core::Number>(v)) {
      core::Number n;
      if (Status st = numberOf(v, n); !st) {
        o.error = st;
        return o;
      }
      v = n;
    }
    // Every Number's byte form fits 22 bytes; a smaller room cuts as a byte
    // define would, keeping nothing.
    if (room < static_cast<std::size_t>(core::Number::kMaxBytes)) {
      // This conversion cannot fail, as `v` is an integer or a Number by now. A 3-byte form with
      // room for 2 gives Null and the indicator 3.
      core::Number n;
      numberOf(v, n);
      if (const core::NumberBytes b = n.toBytes(); b.size > room) {
        out = Null{};
        o.indicator = clampI16(b.size);
        o.code = err::kTruncated;
        return o;
      }
    }
    out = std::move(v);
    return o;
  }
  o.error = fail(err::kBadConversion, "external datatype " + std::to_string(t) + " kept as a value");
  return o;
}

}  // namespace db
