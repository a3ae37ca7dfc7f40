// The byte form of a NUMBER of at most 18 digits read straight from and
// written straight out of its 64-bit parts: most stored numbers (amounts,
// counts, keys) are that short, and the general reader's and writer's
// 128-bit, digit-text paths cost more than the row's other work.
#pragma once

#include <cstdint>
#include <span>

#include "core/number.h"

namespace db::detail {

// True, with the number in `out`, when `b` is the complete byte form of a
// NUMBER of one to nine base-100 digits whose parts fit the 64-bit form;
// false (out untouched) otherwise, for every other form and for bytes that
// are no NUMBER at all: the caller then asks core::Number::fromBytes. The
// number is the one fromBytes gives for the same bytes.
inline bool readShortNumber(std::span<const unsigned char> b, core::Number& out) {
  if (b.size() < 2) return false;
  const bool neg = b[0] < 0x80;
  std::size_t end = b.size();
  if (neg) {
    if (b[end - 1] != 102) return false;
    --end;
  }
  const std::size_t pairs = end - 1;
  if (pairs == 0 || pairs > 9) return false;
  const int be = neg ? 0x3E - b[0] : b[0] - 0xC1;
  if (be < -65 || be > 62) return false;
  std::uint64_t c = 0;
  int d = 0;
  for (std::size_t i = 1; i < end; ++i) {
    d = neg ? 101 - b[i] : b[i] - 1;
    if (d < 0 || d > 99) return false;
    c = c * 100 + static_cast<unsigned>(d);
  }
  const int first = neg ? 101 - b[1] : b[1] - 1;
  if (first == 0 || d == 0) return false;  // no leading or trailing zero pair: not canonical
  int exponent = 2 * (be - static_cast<int>(pairs - 1));
  if (d % 10 == 0) {  // the last pair's trailing zero is no digit
    c /= 10;
    ++exponent;
  }
  return core::Number::fromSmallParts(neg ? -static_cast<std::int64_t>(c) : static_cast<std::int64_t>(c), exponent,
                                      out);
}

// True, with the byte form in `out`, when `n` has a coefficient below 10^18
// (of at most 18 digits): the bytes are exactly n.toBytes(); false (out
// untouched) otherwise. Zero is the single byte 0x80.
inline bool writeShortNumber(const core::Number& n, core::NumberBytes& out) {
  std::int64_t signedCoef = 0;
  int e = 0;
  if (!n.smallParts(signedCoef, e)) return false;
  const bool neg = signedCoef < 0;
  std::uint64_t c = neg ? 0 - static_cast<std::uint64_t>(signedCoef) : static_cast<std::uint64_t>(signedCoef);
  if (c >= 1000000000000000000ULL) return false;
  if (c == 0) {
    out.data[0] = 0x80;
    out.size = 1;
    return true;
  }
  while (c % 100 == 0) {
    c /= 100;
    e += 2;
  }
  if (c % 10 == 0) {
    c /= 10;
    ++e;
  }
  // Pairs cover the digit positions 2k+1 and 2k: a last digit at an odd
  // position is the high digit of its pair (c below 10^18, so c * 10 fits).
  if (e & 1) {
    c *= 10;
    --e;
  }
  std::uint8_t pairs[10];
  int count = 0;
  for (; c != 0; c /= 100) pairs[count++] = static_cast<std::uint8_t>(c % 100);
  const int be = e / 2 + count - 1;  // the leading pair's position
  out.data[0] = static_cast<std::uint8_t>(neg ? 0x3E - be : 0xC1 + be);
  for (int i = 0; i < count; ++i) {
    const std::uint8_t d = pairs[count - 1 - i];
    out.data[1 + i] = static_cast<std::uint8_t>(neg ? 101 - d : d + 1);
  }
  out.size = static_cast<std::uint8_t>(1 + count);
  if (neg) out.data[out.size++] = 102;
  return true;
}

// The byte form of `n`: the short writer when it takes n, else the general one.
inline core::NumberBytes numberBytes(const core::Number& n) {
  core::NumberBytes out;
  if (!writeShortNumber(n, out)) out = n.toBytes();
  return out;
}

}  // namespace db::detail
