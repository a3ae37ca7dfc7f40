/*
 * Converts numbers to text and back through compiled masks and compares the results with tables.
 * Two helpers compile a mask, then format or parse with it, and turn failures into fixed strings
 * so that a table can list them beside good results. The last test feeds formatted text back into
 * the same compiled mask and expects the same value.
 */
#include <gtest/gtest.h>

#include "core/number_format.h"

using core::Number;
using core::NumberFormat;
using core::NumberSymbols;
using core::Status;

namespace {

// The value must be valid number text, since the parse result is dereferenced unchecked; a mask
// that does not compile gives "bad mask".
std::string toChar(const char* value, std::string_view mask, const NumberSymbols& sym = {}) {
  auto f = NumberFormat::compile(mask);
  if (!f) return "bad mask";
  return f->format(*Number::fromText(value), sym);
}

// Two different strings keep a refused mask apart from text that does not fit a good mask.
std::string toNumber(std::string_view text, std::string_view mask, const NumberSymbols& sym = {}) {
  auto f = NumberFormat::compile(mask);
  if (!f) return "bad mask";
  auto n = f->parse(text, sym);
  return n ? n->toText() : "bad text";
}

// Decimal sign first, then group separator, then currency, as " EUR1.234,50" below shows.
const NumberSymbols kEuro{',', '.', "EUR"};

}  // namespace

TEST(NumberFormatOut, Masks) {
  struct Case {
    const char* value;
    const char* mask;
    const char* out;
  } cases[] = {
      {"1234.5", "9,999.99", " 1,234.50"},
      {"-1234.5", "9,999.99", "-1,234.50"},
      {"34.5", "9,999.99", "    34.50"},
      {"12345", "9,999", "######"},
      {"9.995", "9.99", "#####"},
      {"1E+30", "999", "####"},
      {".5", "9.99", "  .50"},
      {".5", "0.99", " 0.50"},
      {"0", "999", "   0"},
      {"5", "009", " 005"},
      {"-5", "999", "  -5"},
      {"5", "$999", "   $5"},
      {"-5", "$999", "  -$5"},
      {"-5", "S999", "  -5"},
      {"5", "S999", "  +5"},
      {"5", "999S", "  5+"},
      {"-5", "999MI", "  5-"},
      {"5", "999MI", "  5 "},
      {"-5", "999PR", "  <5>"},
      {"5", "999PR", "   5 "},
      {"1.5", "FM999.99", "1.5"},
      {"1", "FM9.99", "1."},
      {"1.5", "FM9.90", "1.50"},
      {"-5", "FM999MI", "5-"},
      {"0", "B999", "    "},
      {"7", "B999", "   7"},
      {"1.234", "99V99", "  123"},
      {"12345.678", "9.99EEEE", " 1.23E+04"},
      {"-.00012", "9.9EEEE", "-1.2E-04"},
      {"0", "9.99EEEE", " 0.00E+00"},
      {"9.999", "9.99EEEE", " 1.00E+01"},
      {"1E+100", "9EEEE", " 1E+100"},
      {"255", "XX", " FF"},
      {"255", "xxxx", "   ff"},
      {"255", "0XXX", " 00FF"},
      {"255", "FMXXXX", "FF"},
      {"256", "XX", "###"},
      {"-1", "XX", "###"},
      {"254.5", "XX", " FF"},
  };
  // Widths include a place for the sign, so 34.5 under 9,999.99 fills nine characters. Rounding
  // comes before the fit check: 9.995 under 9.99 becomes 10.00, which needs two whole digits, so
  // all five places turn to '#'.
  for (const auto& c : cases) EXPECT_EQ(toChar(c.value, c.mask), c.out) << c.value << " / " << c.mask;
  EXPECT_EQ(toChar("1234.5", "L9G999D99", kEuro), " EUR1.234,50");
  EXPECT_EQ(toChar("1234.5", "FM9G999D99L", kEuro), "1.234,5EUR");
  // One place for the sign, one for the dollar and eight for 9,999.99 make 10.
  EXPECT_EQ(NumberFormat::compile("$9,999.99")->width(), 10);
}

TEST(NumberFormatOut, BadMasks) {
  for (const char* m : {"", "9.9.9", "99V9.9", "9S9", "S999S", "999MIPR", "9,999EEEE", ",999",
                        "99,", "Z99", "XX9", "$XX", "9.9EEEE9", "FMFM9", "B9B"})
    EXPECT_EQ(NumberFormat::compile(m).status(), Status::BadNumberMask) << m;
}

TEST(NumberFormatIn, Masks) {
  struct Case {
    const char* text;
    const char* mask;
    const char* out;
  } cases[] = {
      {"1,234.50", "9,999.99", "1234.5"},
      {" -1,234.50 ", "9,999.99", "-1234.5"},
      {"1234", "9,999", "1234"},
      {"$5", "$999", "5"},
      {"-$5", "$999", "-5"},
      {"5", "$999", "bad text"},
      {"<5>", "999PR", "-5"},
      {"5", "999PR", "5"},
      {"5-", "999MI", "-5"},
      {"+5", "S999", "5"},
      {"5-", "999S", "-5"},
      {"5", "S999", "bad text"},
      {"12345", "9999", "bad text"},
      {"1.234", "9.99", "bad text"},
      {"1,,234", "9,999", "bad text"},
      {"1,234", "9999", "bad text"},
      {"abc", "999", "bad text"},
      {"", "999", "bad text"},
      {"1.23E+04", "9.99EEEE", "12300"},
      {"1.23", "9.99EEEE", "bad text"},
      {"FF", "XX", "255"},
      {"ff", "XXX", "255"},
      {"fg", "XX", "bad text"},
      {"123", "99V99", "1.23"},
  };
  // Group separators may be left out of the text but not added where the mask has none. V shifts
  // the point: 123 under 99V99 reads as 1.23.
  for (const auto& c : cases) EXPECT_EQ(toNumber(c.text, c.mask), c.out) << c.text << " / " << c.mask;
  EXPECT_EQ(toNumber("EUR1.234,50", "L9G999D99", kEuro), "1234.5");
}

TEST(NumberFormatIn, RoundTrips) {
  for (const char* mask : {"S9G999G999D9999", "FM999999.999", "09999.999MI", "9.999999EEEE"}) {
    auto f = NumberFormat::compile(mask);
    ASSERT_TRUE(f.ok()) << mask;
    // The masks have room for these values without rounding; -77.125 needs three decimals, or four
    // as -7.7125E+01.
    for (const char* v : {"1234.5", "-77.125", "0", "5"}) {
      Number n = *Number::fromText(v);
      auto back = f->parse(f->format(n));
      ASSERT_TRUE(back.ok()) << v << " / " << mask << " -> '" << f->format(n) << "'";
      EXPECT_EQ(back->compare(n), 0) << v << " / " << mask;
    }
  }
}
