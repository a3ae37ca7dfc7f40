// The short reader of NUMBER byte forms against the general one: on every
// form it takes, the same number in the same parts; forms it leaves are
// left whole (out untouched), and no bytes that are no NUMBER get through.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/number.h"
#include "platform/db/src/short_number.h"

namespace {

// Checks one byte string; true when the short reader took it.
bool agrees(const std::vector<unsigned char>& bytes) {
  const std::span<const unsigned char> b(bytes.data(), bytes.size());
  core::Number mark = core::Number::fromInt64(-77);
  core::Number got = mark;
  const bool took = db::detail::readShortNumber(b, got);
  const auto want = core::Number::fromBytes(b);
  if (!took) {
    EXPECT_TRUE(got.compare(mark) == 0 && got.toText() == mark.toText());
    return false;
  }
  EXPECT_TRUE(want.ok()) << "taken, but no NUMBER";
  if (!want.ok()) return true;
  std::int64_t c1 = 0, c2 = 0;
  int e1 = 0, e2 = 0;
  EXPECT_TRUE(got.smallParts(c1, e1) && want.value().smallParts(c2, e2));
  EXPECT_EQ(c1, c2);
  EXPECT_EQ(e1, e2);
  EXPECT_EQ(got.toText(), want.value().toText());
  const core::NumberBytes back = got.toBytes();
  EXPECT_EQ(std::vector<unsigned char>(back.data.begin(), back.data.begin() + back.size), bytes);
  return true;
}

TEST(ShortNumber, AgreesWithTheGeneralReader) {
  // Edges by hand: zero, one pair, trailing ten, both signs, the exponent's
  // ends, a leading or trailing zero pair, a missing terminator, too long.
  const std::vector<std::vector<unsigned char>> edges = {
      {0x80},       {0xC1, 0x02},       {0xC1, 0x0B},        {0x3E, 0x64, 102},  {0xC2, 0x02, 0x0B},
      {0xFF, 0x02}, {0x00, 0x64, 102},  {0xC1, 0x01, 0x02},  {0xC1, 0x02, 0x01}, {0x3E, 0x64},
      {0x80, 0x02}, {0xC1, 0x65},       {0x3E, 0x65, 0x02, 102},
      {0xC5, 2, 3, 4, 5, 6, 7, 8, 9, 10},  {0xC5, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
  for (const auto& e : edges) agrees(e);
  // Every number of a wide random spread, through its own byte form.
  std::mt19937_64 rng(54);
  int taken = 0;
  for (int i = 0; i < 100000; ++i) {
    const std::int64_t digits = static_cast<std::int64_t>(rng() % 1000000000000000000ULL) >> (rng() % 60);
    core::Number x;
    if (!core::Number::fromSmallParts(rng() % 2 ? digits : -digits, static_cast<int>(rng() % 240) - 130, x)) continue;
    const core::NumberBytes b = x.toBytes();
    taken += agrees(std::vector<unsigned char>(b.data.begin(), b.data.begin() + b.size));
  }
  EXPECT_GT(taken, 50000);
  // Random short byte strings, NUMBERs or not.
  for (int i = 0; i < 200000; ++i) {
    std::vector<unsigned char> bytes(1 + rng() % 12);
    for (auto& byte : bytes) byte = static_cast<unsigned char>(rng() % 4 ? 1 + rng() % 102 : rng());
    if (rng() % 2) bytes[0] = static_cast<unsigned char>(rng() % 2 ? 0xC1 + rng() % 8 : 0x3E - rng() % 8);
    agrees(bytes);
  }
}

}  // namespace
