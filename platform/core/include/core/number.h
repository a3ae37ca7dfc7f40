// The database NUMBER: an exact decimal of at most 38 significant digits,
// magnitude 1E-130 to below 1E126, with its byte form. No binary floating
// point is used in its arithmetic; every result is rounded half away from
// zero to 38 significant digits. Underflow gives zero; overflow and division
// by zero are reported, never turned into a value.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/status.h"

namespace core {

// The byte form of a NUMBER: exponent byte, 1..20 base-100 digits, and the
// terminator 102 for negative values; zero is the single byte 0x80. The
// length-prefixed variant puts the length in front.
struct NumberBytes {
  std::array<uint8_t, 23> data{};
  uint8_t size = 0;
  std::span<const uint8_t> bytes() const { return {data.data(), size}; }
};

// The value as sign, digit string and exponent: digits × 10^exponent, the
// digits without leading or trailing zeros ("0" with exponent 0 for zero).
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

class Number {
 public:
  static constexpr int kMaxDigits = 38;
  static constexpr int kMaxBytes = 22;         // bare byte form
  static constexpr int kMinExponent10 = -130;  // smallest leading-digit position
  static constexpr int kMaxExponent10 = 125;   // largest leading-digit position

  Number() = default;  // zero

  static Number fromInt64(int64_t v);
  static Number fromInt32(int32_t v) { return fromInt64(v); }
  // The shortest decimal that reads back as the same double (at most 17
  // significant digits), so 0.1 gives exactly 0.1. NaN and infinities are
  // refused; magnitudes beyond the range overflow, tiny ones become zero.
  static Result<Number> fromDouble(double v);
  // Plain or E notation, optional sign, surrounding blanks allowed; more than
  // 38 significant digits are rounded.
  static Result<Number> fromText(std::string_view text);
  // coefficient × 10^exponent; a coefficient beyond 38 digits is rounded.
  static Result<Number> fromParts(bool negative, unsigned __int128 coefficient, int exponent);
  // Bare byte form, exactly as many bytes as given; validated completely.
  static Result<Number> fromBytes(std::span<const uint8_t> bytes);
  // True when fromBytes takes the bytes. The form is canonical: such bytes
  // are exactly toBytes() of the number they hold, so a caller that wants
  // the byte form may keep them as they are.
  static bool isBytes(std::span<const uint8_t> bytes);
  // Length byte first; bytes after the counted ones are ignored.
  static Result<Number> fromPrefixedBytes(std::span<const uint8_t> bytes);

  // Whole values in range only (NotInteger / OutOfRange otherwise).
  Result<int64_t> toInt64() const;
  Result<int32_t> toInt32() const;
  // The double nearest to the value.
  double toDouble() const;
  // Canonical text: shortest exact decimal, no leading zero (".5", "-.5"),
  // no trailing zeros, E notation ("1.5E+125") only when longer than 40.
  std::string toText() const;
  NumberBytes toBytes() const;
  NumberBytes toPrefixedBytes() const;
  Decimal toDecimal() const;

  bool isZero() const { return lo_ == 0 && hi_ == 0; }
  bool isNegative() const { return neg_; }
  bool isInteger() const;
  int sign() const { return isZero() ? 0 : (neg_ ? -1 : 1); }

  Number negate() const;
  Number abs() const;
  Result<Number> add(const Number& b) const;
  Result<Number> sub(const Number& b) const;
  Result<Number> mul(const Number& b) const;
  Result<Number> div(const Number& b) const;
  // this − b × TRUNC(this / b), exact; the sign follows this; MOD(m, 0) = m.
  Result<Number> mod(const Number& b) const;
  // Half away from zero to `places` decimal places (negative: left of the point).
  Result<Number> round(int places = 0) const;
  Number trunc(int places = 0) const;
  // Assignment to NUMBER(precision, scale): rounded to `scale` places, then
  // OutOfRange when more than precision − scale integer digits remain.
  Result<Number> constrain(int precision, int scale) const;
  // Assignment to a floating-point subtype (FLOAT(b), REAL): rounded half
  // away from zero to `digits` significant digits, wherever the point is.
  Result<Number> roundSignificant(int digits) const;
  Result<Number> floor() const;
  Result<Number> ceil() const;
  // Integer power by repeated squaring, each step rounded to 38 digits.
  // 0 ** negative is DivideByZero.
  Result<Number> power(int64_t exponent) const;
  // Square root correctly rounded to 38 digits; negative values are refused.
  Result<Number> sqrt() const;

  int compare(const Number& b) const;  // -1, 0, 1
  friend bool operator==(const Number& a, const Number& b) { return a.compare(b) == 0; }
  friend std::strong_ordering operator<=>(const Number& a, const Number& b) {
    return a.compare(b) <=> 0;
  }

  // Number of significant digits of the stored coefficient (0 for zero).
  int digitCount() const;

  // Fast paths for callers doing 64-bit arithmetic: the value as
  // coefficient × 10^exponent when the coefficient fits in 63 bits, and back.
  bool smallParts(int64_t& coefficient, int& exponent) const {
    if (hi_ != 0 || lo_ > static_cast<uint64_t>(INT64_MAX)) return false;
    coefficient = neg_ ? -static_cast<int64_t>(lo_) : static_cast<int64_t>(lo_);
    exponent = exp_;
    return true;
  }
  // Exact; false (out untouched) when the exponent is outside
  // kSmallExpLow .. kSmallExpHigh, where every 63-bit coefficient is in range.
  static constexpr int kSmallExpLow = kMinExponent10;
  static constexpr int kSmallExpHigh = kMaxExponent10 - 18;
  static bool fromSmallParts(int64_t coefficient, int exponent, Number& out) {
    if (exponent < kSmallExpLow || exponent > kSmallExpHigh) return false;
    const bool zero = coefficient == 0;
    out.neg_ = coefficient < 0;
    out.lo_ = coefficient < 0 ? 0 - static_cast<uint64_t>(coefficient) : static_cast<uint64_t>(coefficient);
    out.hi_ = 0;
    out.exp_ = zero ? int16_t{0} : static_cast<int16_t>(exponent);
    return true;
  }

 private:
  using u128 = unsigned __int128;
  u128 coef() const { return (static_cast<u128>(hi_) << 64) | lo_; }
  void setCoef(u128 c) {
    lo_ = static_cast<uint64_t>(c);
    hi_ = static_cast<uint64_t>(c >> 64);
  }
  friend struct NumberOps;

  // value = (neg_ ? -1 : 1) × coefficient × 10^exp_; coefficient < 10^38,
  // not necessarily free of trailing zeros; zero has exp_ 0 and neg_ false.
  uint64_t lo_ = 0;
  uint64_t hi_ = 0;
  int16_t exp_ = 0;
  bool neg_ = false;
};

}  // namespace core
