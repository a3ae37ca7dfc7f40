// The byte form of a NUMBER of at most 18 digits read straight into its
// 64-bit parts: most stored numbers (amounts, counts, keys) are that short,
// and the general reader's 128-bit path costs more than the row's other work.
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

}  // namespace db::detail
