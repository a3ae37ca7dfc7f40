// Helpers shared by the NUMBER sources: powers of ten, digit counts, a small
// 256-bit unsigned integer for the wide cases, and access to Number's parts.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "core/number.h"

namespace core {

using u128 = unsigned __int128;

inline constexpr std::array<u128, 40> kPow10 = [] {
  std::array<u128, 40> t{};
  u128 v = 1;
  for (auto& x : t) {
    x = v;
    v *= 10;
  }
  return t;
}();
inline constexpr u128 kCoefLimit = kPow10[38];  // coefficients stay below this

inline int digits64(uint64_t x) {
  if (x == 0) return 0;
  int bits = 64 - std::countl_zero(x);
  int t = (bits * 1233) >> 12;
  return t - (x < static_cast<uint64_t>(kPow10[t])) + 1;
}

inline int digits128(u128 x) {
  uint64_t hi = static_cast<uint64_t>(x >> 64);
  if (hi == 0) return digits64(static_cast<uint64_t>(x));
  int bits = 128 - std::countl_zero(hi);
  int t = (bits * 1233) >> 12;
  return t - (x < kPow10[t]) + 1;
}

// Unsigned 256-bit integer, little-endian 64-bit words; only what the wide
// arithmetic paths need.
struct U256 {
  uint64_t w[4] = {0, 0, 0, 0};

  static constexpr U256 from(u128 v) {
    U256 r;
    r.w[0] = static_cast<uint64_t>(v);
    r.w[1] = static_cast<uint64_t>(v >> 64);
    return r;
  }
  bool fits128() const { return w[2] == 0 && w[3] == 0; }
  u128 low128() const { return (static_cast<u128>(w[1]) << 64) | w[0]; }
  bool isZero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
  constexpr int bitLength() const {
    for (int i = 3; i >= 0; --i)
      if (w[i]) return 64 * i + 64 - std::countl_zero(w[i]);
    return 0;
  }
  bool bit(int i) const { return (w[i >> 6] >> (i & 63)) & 1; }
  void setBit(int i) { w[i >> 6] |= uint64_t{1} << (i & 63); }

  constexpr void mulSmall(uint64_t m) {
    u128 carry = 0;
    for (auto& x : w) {
      u128 p = static_cast<u128>(x) * m + carry;
      x = static_cast<uint64_t>(p);
      carry = p >> 64;
    }
  }
  void mulPow10(int k) {
    while (k > 0) {
      int s = k > 19 ? 19 : k;
      mulSmall(static_cast<uint64_t>(kPow10[s]));
      k -= s;
    }
  }
  // Divides in place, returns the remainder.
  uint64_t divSmall(uint64_t d) {
    u128 rem = 0;
    int top = 3;
    while (top > 0 && w[top] == 0) --top;
    for (int i = top; i >= 0; --i) {
      u128 cur = (rem << 64) | w[i];
      w[i] = static_cast<uint64_t>(cur / d);
      rem = cur % d;
    }
    return static_cast<uint64_t>(rem);
  }
  void add(const U256& b) {
    u128 carry = 0;
    for (int i = 0; i < 4; ++i) {
      u128 s = static_cast<u128>(w[i]) + b.w[i] + carry;
      w[i] = static_cast<uint64_t>(s);
      carry = s >> 64;
    }
  }
  void sub(const U256& b) {  // requires *this >= b
    uint64_t borrow = 0;
    for (int i = 0; i < 4; ++i) {
      uint64_t x = w[i], y = b.w[i];
      uint64_t d = x - y - borrow;
      borrow = (x < y) || (x - y < borrow);
      w[i] = d;
    }
  }
  constexpr int cmp(const U256& b) const {
    for (int i = 3; i >= 0; --i)
      if (w[i] != b.w[i]) return w[i] < b.w[i] ? -1 : 1;
    return 0;
  }
  void shl1() {
    for (int i = 3; i > 0; --i) w[i] = (w[i] << 1) | (w[i - 1] >> 63);
    w[0] <<= 1;
  }
  void shr1() {
    for (int i = 0; i < 3; ++i) w[i] = (w[i] >> 1) | (w[i + 1] << 63);
    w[3] >>= 1;
  }
};

inline U256 mul128(u128 a, u128 b) {
  uint64_t a0 = static_cast<uint64_t>(a), a1 = static_cast<uint64_t>(a >> 64);
  uint64_t b0 = static_cast<uint64_t>(b), b1 = static_cast<uint64_t>(b >> 64);
  U256 r;
  u128 p00 = static_cast<u128>(a0) * b0;
  u128 p01 = static_cast<u128>(a0) * b1;
  u128 p10 = static_cast<u128>(a1) * b0;
  u128 p11 = static_cast<u128>(a1) * b1;
  r.w[0] = static_cast<uint64_t>(p00);
  u128 mid = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
  r.w[1] = static_cast<uint64_t>(mid);
  u128 high = (mid >> 64) + (p01 >> 64) + (p10 >> 64) + static_cast<uint64_t>(p11);
  r.w[2] = static_cast<uint64_t>(high);
  r.w[3] = static_cast<uint64_t>((high >> 64) + (p11 >> 64));
  return r;
}

inline constexpr int kPow10WideCount = 78;
inline constexpr std::array<U256, kPow10WideCount> kPow10Wide = [] {
  std::array<U256, kPow10WideCount> t{};
  U256 v = U256::from(1);
  for (auto& x : t) {
    x = v;
    v.mulSmall(10);
  }
  return t;
}();

// n := n / d, returns n mod d; d must be below 2^127 and not zero.
// Long division on 64-bit digits with a normalised divisor.
inline u128 divmod256(U256& n, u128 d) {
  uint64_t dHi = static_cast<uint64_t>(d >> 64);
  if (dHi == 0) return n.divSmall(static_cast<uint64_t>(d));
  int s = std::countl_zero(dHi);  // d < 2^127, so s >= 1
  u128 v = d << s;
  uint64_t v1 = static_cast<uint64_t>(v >> 64), v0 = static_cast<uint64_t>(v);
  uint64_t u[5];
  u[4] = n.w[3] >> (64 - s);
  for (int i = 3; i > 0; --i) u[i] = (n.w[i] << s) | (n.w[i - 1] >> (64 - s));
  u[0] = n.w[0] << s;
  U256 q;
  constexpr u128 kBase = static_cast<u128>(1) << 64;
  for (int j = 2; j >= 0; --j) {
    u128 num = (static_cast<u128>(u[j + 2]) << 64) | u[j + 1];
    u128 qhat = num / v1;
    u128 rhat = num - qhat * v1;
    while (qhat >= kBase || qhat * v0 > ((rhat << 64) | u[j])) {
      --qhat;
      rhat += v1;
      if (rhat >= kBase) break;
    }
    // u[j..j+2] -= qhat * (v1:v0)
    u128 p0 = qhat * v0;
    u128 p1 = qhat * v1 + (p0 >> 64);
    uint64_t t0 = static_cast<uint64_t>(p0), t1 = static_cast<uint64_t>(p1),
             t2 = static_cast<uint64_t>(p1 >> 64);
    uint64_t b0 = u[j] < t0;
    u[j] -= t0;
    uint64_t x1 = u[j + 1] - t1;
    uint64_t b1 = (u[j + 1] < t1) | (x1 < b0);
    u[j + 1] = x1 - b0;
    uint64_t x2 = u[j + 2] - t2;
    uint64_t b2 = (u[j + 2] < t2) | (x2 < b1);
    u[j + 2] = x2 - b1;
    if (b2) {  // qhat was one too large: add the divisor back
      --qhat;
      u128 a0 = static_cast<u128>(u[j]) + v0;
      u[j] = static_cast<uint64_t>(a0);
      u128 a1 = static_cast<u128>(u[j + 1]) + v1 + (a0 >> 64);
      u[j + 1] = static_cast<uint64_t>(a1);
      u[j + 2] += static_cast<uint64_t>(a1 >> 64);
    }
    q.w[j] = static_cast<uint64_t>(qhat);
  }
  n = q;
  u128 r = (static_cast<u128>(u[1]) << 64) | u[0];
  return r >> s | (static_cast<u128>(u[2]) << (128 - s));
}

inline int digits256(const U256& x) {
  if (x.fits128()) return digits128(x.low128());
  int t = (x.bitLength() * 1233) >> 12;  // at most 77
  return t - (x.cmp(kPow10Wide[t]) < 0) + 1;
}

// Private access to Number's parts for the sources of this layer.
struct NumberOps {
  static u128 coef(const Number& n) { return n.coef(); }
  static int exp(const Number& n) { return n.exp_; }
  static bool neg(const Number& n) { return n.neg_; }
  // Builds a value from a coefficient already below 10^38; checks the range.
  static Result<Number> finish(bool neg, u128 c, int exp);
  // Rounds a coefficient of up to 77 digits to 38, then finishes.
  static Result<Number> finishWide(bool neg, U256 c, int exp);
  static Number raw(bool neg, u128 c, int exp) {
    Number n;
    n.setCoef(c);
    n.exp_ = static_cast<int16_t>(exp);
    n.neg_ = neg;
    return n;
  }
};

// Strips trailing zeros: c and exp describe the same value afterwards.
inline void normalize(u128& c, int& exp) {
  if (c == 0) {
    exp = 0;
    return;
  }
  if ((c >> 64) == 0) {
    uint64_t x = static_cast<uint64_t>(c);
    while (x % 10 == 0) {
      x /= 10;
      ++exp;
    }
    c = x;
    return;
  }
  while (c % 10 == 0) {
    c /= 10;
    ++exp;
  }
}

}  // namespace core
