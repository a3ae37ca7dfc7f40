// NUMBER's transcendental functions, real powers and REMAINDER. The
// transcendental ones are computed in long double from the argument's text
// and rounded to 18 significant digits, which that precision carries.
#include "core/number_math.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace core {

namespace {

// Each function checks its domain on the exact Number, works in long double through toLong, and
// returns through fromLong, which turns NaN, too large and too small results into a status or
// zero. Whole-number powers that fit 64 bits and remainders skip that route and stay in Number
// arithmetic.
long double toLong(const Number& x) { return std::strtold(x.toText().c_str(), nullptr); }

Result<Number> fromLong(long double v) {
  if (std::isnan(v)) return Status::BadArgument;
  if (std::isinf(v) || std::fabs(v) >= 1e126L) return Status::Overflow;
  if (std::fabs(v) < 1e-130L) return Number();
  char buf[64];
  // One digit before the point and 17 after it make the 18 significant digits.
  std::snprintf(buf, sizeof buf, "%.17Le", v);
  return Number::fromText(buf);
}

}  // namespace

Result<Number> numberFn(NumberFn f, const Number& x) {
  const long double d = toLong(x);
  switch (f) {
    case NumberFn::Ln:
      if (x.sign() <= 0) return Status::BadArgument;
      return fromLong(std::log(d));
    case NumberFn::Exp:
      // e^291 is about 10^126.4, already past fromLong's limit of 10^126; results just under this
      // cutoff are still checked there.
      if (d > 291.0L) return Status::Overflow;
      return fromLong(std::exp(d));
    case NumberFn::Sin: return fromLong(std::sin(d));
    case NumberFn::Cos: return fromLong(std::cos(d));
    case NumberFn::Tan: return fromLong(std::tan(d));
    case NumberFn::Asin:
    case NumberFn::Acos:
      // Compared as a Number, because an argument a hair above 1 could round to exactly 1 in long
      // double and slip through.
      if (x.abs().compare(Number::fromInt64(1)) > 0) return Status::BadArgument;
      return fromLong(f == NumberFn::Asin ? std::asin(d) : std::acos(d));
    case NumberFn::Atan: return fromLong(std::atan(d));
    case NumberFn::Sinh:
    case NumberFn::Cosh:
      if (std::fabs(d) > 292.0L) return Status::Overflow;
      return fromLong(f == NumberFn::Sinh ? std::sinh(d) : std::cosh(d));
    case NumberFn::Tanh: return fromLong(std::tanh(d));
  }
  return Status::BadArgument;
}

Result<Number> logOf(const Number& base, const Number& x) {
  if (base.sign() <= 0 || x.sign() <= 0 || base == Number::fromInt64(1)) return Status::BadArgument;
  return fromLong(std::log(toLong(x)) / std::log(toLong(base)));
}

Result<Number> atan2Of(const Number& y, const Number& x) {
  if (y.sign() == 0 && x.sign() == 0) return Status::BadArgument;
  return fromLong(std::atan2(toLong(y), toLong(x)));
}

Result<Number> powerOf(const Number& x, const Number& y) {
  const Number one = Number::fromInt64(1);
  if (x.sign() == 0) return y.sign() < 0 ? Result<Number>(Status::DivideByZero) : Result<Number>(y.sign() ? x : one);
  if (y.isInteger()) {
    if (auto e = y.toInt64()) return x.power(e.value());
    // A whole exponent beyond 64 bits: only 1 and -1 stay inside the range.
    if (x.abs() == one) {
      // An odd exponent keeps -1, an even one gives 1.
      auto parity = y.mod(Number::fromInt64(2));
      return x.sign() < 0 && parity && parity.value().sign() != 0 ? x : one;
    }
    // For example, 2 to the 10^30 becomes infinite and reports Overflow, while 0.5 to the same
    // exponent falls to zero.
    return fromLong(std::pow(toLong(x.abs()), toLong(y)));
  }
  if (x.sign() < 0) return Status::BadArgument;
  return fromLong(std::pow(toLong(x), toLong(y)));
}

Result<Number> remainderOf(const Number& x, const Number& y) {
  if (y.sign() == 0) return Status::DivideByZero;
  auto q = x.div(y);
  if (!q) return q;
  // The quotient goes to the nearest whole number, so the result can be negative: 11 and 4 give
  // 2.75, then 3, and 11 - 12 = -1.
  auto n = q.value().round(0);
  if (!n) return n;
  // At a tie the even neighbour: round went away from zero.
  auto frac = q.value().sub(q.value().trunc());
  if (frac && frac.value().abs() == Number::fromText("0.5").value()) {
    // For 5 and 2 the quotient 2.5 rounds to 3, which is odd, so it steps back towards zero to 2
    // and the remainder is 1. For 7 and 2, 3.5 rounds to 4, which stays, giving -1.
    auto half = n.value().mod(Number::fromInt64(2));
    if (half && half.value().sign() != 0)
      n = n.value().sub(Number::fromInt64(n.value().sign()));
  }
  auto p = y.mul(n.value());
  if (!p) return p;
  return x.sub(p.value());
}

}  // namespace core
