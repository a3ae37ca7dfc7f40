// The short reader and writer of NUMBER byte forms against the general ones:
// on every form the reader takes, the same number in the same parts; forms
// it leaves are left whole (out untouched), and no bytes that are no NUMBER
// get through. The writer gives byte for byte what the general one gives.
#include <gtest/gtest.h>

#include <algorithm>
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

// Checks one number against the general writer; true when the short writer took it.
bool writesAlike(const core::Number& n) {
  core::NumberBytes got;
  got.data.fill(0xEE);
  got.size = 7;
  const core::NumberBytes untouched = got;
  const bool took = db::detail::writeShortNumber(n, got);
  const core::NumberBytes want = n.toBytes();
  if (!took) {
    EXPECT_TRUE(got.data == untouched.data && got.size == untouched.size) << n.toText();
    return false;
  }
  EXPECT_EQ(std::vector<unsigned char>(got.data.begin(), got.data.begin() + got.size),
            std::vector<unsigned char>(want.data.begin(), want.data.begin() + want.size))
      << n.toText();
  const core::NumberBytes both = db::detail::numberBytes(n);
  EXPECT_TRUE(both.size == want.size && std::equal(want.data.begin(), want.data.begin() + want.size, both.data.begin()));
  return true;
}

core::Number parts(std::int64_t coefficient, int exponent) {
  core::Number n;
  EXPECT_TRUE(core::Number::fromSmallParts(coefficient, exponent, n));
  return n;
}

TEST(ShortNumber, WritesWhatTheGeneralWriterWrites) {
  // Edges: zero (also with an exponent), one digit at odd and even
  // positions, trailing zeros kept in the coefficient, 18 and 19 digits,
  // the exponent's ends, both signs; and results of arithmetic, whose
  // coefficients carry trailing zeros.
  struct Case {
    std::int64_t coefficient;
    int exponent;
    bool shortForm;
  };
  const Case cases[] = {
      {0, 0, true},
      {0, 17, true},
      {1, 0, true},
      {1, 1, true},
      {1, -1, true},
      {-1, -1, true},
      {10, 0, true},
      {1000, -3, true},
      {-123456789, -7, true},
      {999999999999999999, 0, true},
      {-999999999999999999, -129, true},
      {100000000000000000, 3, true},
      {1000000000000000000, 0, false},
      {INT64_MAX, 0, false},
      {-INT64_MAX, -5, false},
      {5, core::Number::kSmallExpLow, true},
      {-5, core::Number::kSmallExpLow, true},
      {123456789012345678, core::Number::kSmallExpHigh, true},
      {-7, core::Number::kSmallExpHigh, true},
  };
  for (const Case& c : cases) EXPECT_EQ(writesAlike(parts(c.coefficient, c.exponent)), c.shortForm) << c.coefficient;
  const auto sum = core::Number::fromInt64(15).add(parts(5, -1));  // 15.5 from 150 × 10^-1 and the like
  ASSERT_TRUE(sum.ok());
  EXPECT_TRUE(writesAlike(sum.value()));
  const auto product = parts(25, -1).mul(parts(40, 0));  // 100.0, coefficient 1000
  ASSERT_TRUE(product.ok());
  EXPECT_TRUE(writesAlike(product.value()));
  EXPECT_FALSE(writesAlike(core::Number::fromText("12345678901234567890123").value()));

  std::mt19937_64 rng(5454);
  int taken = 0;
  for (int i = 0; i < 200000; ++i) {
    std::int64_t digits = static_cast<std::int64_t>(rng() >> 1) >> (rng() % 63);
    if (rng() % 4 == 0) digits = digits / 1000 * 1000;  // trailing zeros in the coefficient
    core::Number x;
    if (!core::Number::fromSmallParts(rng() % 2 ? digits : -digits, static_cast<int>(rng() % 260) - 135, x)) continue;
    taken += writesAlike(x);
  }
  EXPECT_GT(taken, 100000);
}

}  // namespace
