// Exact NUMBER arithmetic on operands whose coefficients fit in 64 bits
// (Int, Dec, or a Num of at most 18 digits), small enough for the run loop
// to do without the general decimal code; anything else answers false and
// takes the general path.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "engine/value.h"

namespace engine::vm::small {

// An operand as 64-bit coefficient and decimal exponent (Int: exponent 0).
[[gnu::always_inline]] inline bool parts(const Value& v, std::int64_t& c, int& e) {
  if (v.kind == VKind::Int) {
    c = v.i;
    e = 0;
    return true;
  }
  if (v.kind == VKind::Dec) {
    c = v.i;
    e = -v.scale();
    return true;
  }
  return v.kind == VKind::Num && v.num.smallParts(c, e);
}

// 10^k for 0 <= k <= 18.
inline std::int64_t pow10(int k) {
  static constexpr std::int64_t t[19] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                                         1000000000, 10000000000, 100000000000, 1000000000000,
                                         10000000000000, 100000000000000, 1000000000000000,
                                         10000000000000000, 100000000000000000, 1000000000000000000};
  return t[k];
}

// Divisibility by 5^k without dividing: for odd d, v is a multiple of d
// exactly when v × d⁻¹ (mod 2^64) is at most (2^64 − 1) / d, and that
// product is then v / d.
struct Pow5 {
  std::uint64_t inverse;
  std::uint64_t limit;
};
constexpr std::array<Pow5, 19> makePow5() {
  std::array<Pow5, 19> t{};
  std::uint64_t d = 1;
  for (std::size_t k = 0; k < t.size(); ++k) {
    std::uint64_t x = d;  // Newton's iteration doubles the correct low bits: 3, 6, 12, 24, 48, 96
    for (int i = 0; i < 5; ++i) x *= 2 - d * x;
    t[k] = {x, ~std::uint64_t{0} / d};
    d *= 5;
  }
  return t;
}
// 2^k − 1: the bits a multiple of 2^k has clear.
constexpr std::array<std::uint64_t, 19> makeLowBits() {
  std::array<std::uint64_t, 19> t{};
  for (std::size_t k = 0; k < t.size(); ++k) t[k] = (std::uint64_t{1} << k) - 1;
  return t;
}
// Both internal to each file that uses them, so they are read at a fixed
// offset from the code rather than through the global offset table.
static constexpr std::array<Pow5, 19> kPow5 = makePow5();
static constexpr std::array<std::uint64_t, 19> kLowBits = makeLowBits();

// c / 10^k into q when that is exact (1 <= k <= 18).
[[gnu::always_inline]] inline bool exactQuotient(std::int64_t c, int k, std::int64_t& q) {
  // A multiple of 10^k is one of 2^k: its low k bits are zero, whatever
  // its sign.
  if ((static_cast<std::uint64_t>(c) & kLowBits[static_cast<std::size_t>(k)]) != 0) return false;
  const Pow5& f = kPow5[static_cast<std::size_t>(k)];
  const std::uint64_t u = c < 0 ? 0 - static_cast<std::uint64_t>(c) : static_cast<std::uint64_t>(c);
  const std::uint64_t m = (u >> k) * f.inverse;
  if (m > f.limit) return false;
  q = c < 0 ? -static_cast<std::int64_t>(m) : static_cast<std::int64_t>(m);
  return true;
}

// Stores c × 10^-s (0 <= s <= 18): an Int when whole, else a Dec. The test
// for a whole value looks at the low bits first, so most fractions cost a
// mask and a branch.
[[gnu::always_inline]] inline void storeScaled(std::int64_t c, int s, Value& out) {
  std::int64_t q;
  if (s == 0) {
    out.setInt(c);
  } else if (exactQuotient(c, s, q)) {
    out.setInt(q);
  } else {
    out.setDec(c, s);
  }
}

// Stores c × 10^e: an Int when whole, a Dec when it fits one, else a Num.
// False when the result needs the general path (a positive exponent, or one
// out of range).
[[gnu::always_inline]] inline bool store(std::int64_t c, int e, Value& out) {
  if (e == 0 || c == 0) {
    out.setInt(c);
    return true;
  }
  if (e > 0 || e < core::Number::kSmallExpLow) return false;
  if (e >= -kMaxDecScale) {
    storeScaled(c, -e, out);
    return true;
  }
  if (out.kind != VKind::Num) {
    out.setNull();
    out.kind = VKind::Num;
  }
  core::Number::fromSmallParts(c, e, out.num);
  return true;
}

// a + b (or a − b), exactly; false when an operand or the result does not fit.
[[gnu::always_inline]] inline bool add(const Value& a, const Value& b, bool subtract, Value& out) {
  std::int64_t x, y;
  int ex, ey;
  if (!parts(a, x, ex) || !parts(b, y, ey)) return false;
  if (subtract) {
    if (y == INT64_MIN) return false;
    y = -y;
  }
  // Both to the smaller exponent.
  if (ex != ey) {
    if (ex < ey) {
      std::swap(x, y);
      std::swap(ex, ey);
    }
    const int d = ex - ey;
    if (d > 18 || __builtin_mul_overflow(x, pow10(d), &x)) return false;
    ex = ey;
  }
  std::int64_t r;
  if (__builtin_add_overflow(x, y, &r)) return false;
  return store(r, ex, out);
}

[[gnu::always_inline]] inline bool mul(const Value& a, const Value& b, Value& out) {
  std::int64_t x, y, r;
  int ex, ey;
  if (!parts(a, x, ex) || !parts(b, y, ey)) return false;
  if (__builtin_mul_overflow(x, y, &r)) return false;
  return store(r, ex + ey, out);
}

// Int and Dec operands: the coefficient and the scale (an Int's is 0),
// without a branch on the kind.
[[gnu::always_inline]] inline bool scaled(VKind k) { return k == VKind::Dec || k == VKind::Int; }
// All three are Int or Dec: one mask test on their kinds' bits instead of
// six compares.
[[gnu::always_inline]] inline bool allScaled(VKind a, VKind b, VKind c) {
  constexpr unsigned kScaled = (1u << static_cast<unsigned>(VKind::Int)) | (1u << static_cast<unsigned>(VKind::Dec));
  const unsigned bits = (1u << static_cast<unsigned>(a)) | (1u << static_cast<unsigned>(b)) | (1u << static_cast<unsigned>(c));
  return (bits & ~kScaled) == 0;
}
[[gnu::always_inline]] inline int scaleOf(const Value& v) { return v.scale(); }

// a + y × 10^-sy for an Int or Dec a (0 <= sy <= 18); false when the
// exponents cannot be aligned or the sum overflows.
[[gnu::always_inline]] inline bool addParts(const Value& a, std::int64_t y, int sy, Value& out,
                                            bool subtract = false) {
  std::int64_t x = a.i;
  int sx = scaleOf(a);
  if (sx != sy) {
    if (sx < sy) {
      if (__builtin_mul_overflow(x, pow10(sy - sx), &x)) return false;
      sx = sy;
    } else if (__builtin_mul_overflow(y, pow10(sx - sy), &y)) {
      return false;
    }
  }
  std::int64_t r;
  if (subtract ? __builtin_sub_overflow(x, y, &r) : __builtin_add_overflow(x, y, &r)) return false;
  storeScaled(r, sx, out);
  return true;
}

// a + b (or a − b) for Int and Dec operands (the caller has checked the
// kinds); false when the exponents cannot be aligned or the sum overflows.
[[gnu::always_inline]] inline bool addScaled(const Value& a, const Value& b, bool subtract, Value& out) {
  return addParts(a, b.i, scaleOf(b), out, subtract);
}

// a × b for Int and Dec operands; false on overflow or more than 18 digits
// after the point.
[[gnu::always_inline]] inline bool mulScaled(const Value& a, const Value& b, Value& out) {
  std::int64_t r;
  const int s = scaleOf(a) + scaleOf(b);
  if (__builtin_mul_overflow(a.i, b.i, &r) || s > kMaxDecScale) return false;
  storeScaled(r, s, out);
  return true;
}

// The ordering of a and b (Int and Dec operands) in c; false when aligning
// them overflows.
[[gnu::always_inline]] inline bool compareScaled(const Value& a, const Value& b, int& c) {
  std::int64_t x = a.i, y = b.i;
  const int sx = scaleOf(a), sy = scaleOf(b);
  if (sx < sy ? __builtin_mul_overflow(x, pow10(sy - sx), &x)
              : sx > sy && __builtin_mul_overflow(y, pow10(sx - sy), &y)) {
    return false;
  }
  c = (x > y) - (x < y);
  return true;
}

// Int and Dec operands, out of line: the run loop calls these once its Int
// paths did not apply, so their code cannot reshape those paths (registers
// the compiler would otherwise keep for them).
[[gnu::noinline]] inline bool addCold(const Value& a, const Value& b, bool subtract, Value& out) {
  return scaled(a.kind) && scaled(b.kind) && addScaled(a, b, subtract, out);
}
[[gnu::noinline]] inline bool mulCold(const Value& a, const Value& b, Value& out) {
  return scaled(a.kind) && scaled(b.kind) && mulScaled(a, b, out);
}

}  // namespace engine::vm::small
