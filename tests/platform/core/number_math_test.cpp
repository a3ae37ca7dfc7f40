// LN, EXP, LOG, the trigonometric functions, real powers and REMAINDER over
// NUMBER: values to 18 digits, and the statuses outside each domain.
#include <gtest/gtest.h>

#include "core/number_math.h"

using core::Number;
using core::NumberFn;
using core::Result;
using core::Status;

namespace {

// For literals known to be valid; the result is unwrapped without a status check.
Number N(std::string_view t) { return Number::fromText(t).value(); }

// Folds value and failure into one string, so that a single comparison covers both outcomes.
std::string text(const Result<Number>& r) {
  return r ? r->toText() : std::string("status ") + core::statusText(r.status());
}

// Builds the same string that text() gives for a failed result, which lets a table expect a
// status.
std::string bad(Status s) { return std::string("status ") + core::statusText(s); }

TEST(NumberMath, FunctionsOfOneArgument) {
  struct Case {
    NumberFn f;
    const char* x;
    std::string want;
  } cases[] = {
      {NumberFn::Ln, "10", "2.30258509299404568"},
      {NumberFn::Ln, "1", "0"},
      {NumberFn::Ln, "0", bad(Status::BadArgument)},
      {NumberFn::Ln, "-1", bad(Status::BadArgument)},
      {NumberFn::Exp, "1", "2.71828182845904524"},
      {NumberFn::Exp, "0", "1"},
      {NumberFn::Exp, "-400", "0"},  // below NUMBER's range
      {NumberFn::Exp, "300", bad(Status::Overflow)},
      {NumberFn::Sin, "0", "0"},
      {NumberFn::Asin, "1.0000001", bad(Status::BadArgument)},
      {NumberFn::Acos, "-1", "3.14159265358979324"},
      {NumberFn::Atan, "1", ".78539816339744831"},
      {NumberFn::Tanh, "100", "1"},
      {NumberFn::Cosh, "1000", bad(Status::Overflow)},
  };
  // The extremes follow from the range of NUMBER: exp(300) is about 1.9E+130, above the largest
  // value, so it overflows, while tanh(100) differs from 1 by far less than 18 digits can show.
  for (const Case& c : cases) EXPECT_EQ(text(core::numberFn(c.f, N(c.x))), c.want) << c.x;
}

TEST(NumberMath, PowerIsExactForWholeExponents) {
  EXPECT_EQ(text(core::powerOf(N("1.1"), N("3"))), "1.331");
  EXPECT_EQ(text(core::powerOf(N("-2"), N("3"))), "-8");
  EXPECT_EQ(text(core::powerOf(N("2"), N("-2"))), ".25");
  // A fractional exponent is accepted for a positive base, and a root that is whole still comes
  // out as plain 3.
  EXPECT_EQ(text(core::powerOf(N("9"), N("0.5"))), "3");
  EXPECT_EQ(text(core::powerOf(N("2"), N("0.5"))), "1.41421356237309505");
  // A negative base with a fractional exponent has no real result.
  EXPECT_EQ(text(core::powerOf(N("-8"), N("0.5"))), bad(Status::BadArgument));
  EXPECT_EQ(text(core::powerOf(N("0"), N("-1"))), bad(Status::DivideByZero));
  EXPECT_EQ(text(core::powerOf(N("0"), N("0"))), "1");
  // Whole exponents beyond 64 bits.
  EXPECT_EQ(text(core::powerOf(N("-1"), N("1E30"))), "1");
  // 1E30 + 1 has 31 digits, so the sum is exact and odd. The sign must therefore come from the
  // parity of the full exponent, not of a narrowed copy.
  EXPECT_EQ(text(core::powerOf(N("-1"), N("1E30").add(N("1")).value())), "-1");
  EXPECT_EQ(text(core::powerOf(N("0.5"), N("1E30"))), "0");
  EXPECT_EQ(text(core::powerOf(N("2"), N("1E30"))), bad(Status::Overflow));
}

TEST(NumberMath, LogAndAngle) {
  EXPECT_EQ(text(core::logOf(N("10"), N("1000"))), "3");
  // The base comes first; base 1 is refused because its logarithm, the divisor, is zero.
  EXPECT_EQ(text(core::logOf(N("1"), N("10"))), bad(Status::BadArgument));
  EXPECT_EQ(text(core::logOf(N("2"), N("0"))), bad(Status::BadArgument));
  EXPECT_EQ(text(core::atan2Of(N("1"), N("0"))), "1.57079632679489662");
  EXPECT_EQ(text(core::atan2Of(N("0"), N("0"))), bad(Status::BadArgument));
}

TEST(NumberMath, RemainderRoundsTheQuotientToEvenAtATie) {
  struct Case {
    const char *x, *y, *want;
  } cases[] = {
      {"11", "4", "-1"}, {"10", "4", "2"},  {"14", "4", "-2"}, {"-11", "4", "1"},
      {"-10", "4", "-2"}, {"7.5", "2", "-.5"}, {"5", "-3", "-1"}, {"0", "3", "0"},
  };
  // 11/4 is 2.75, which rounds to 3 and leaves 11 - 12 = -1. The ties go to the even quotient:
  // 10/4 = 2.5 takes 2 and leaves 2, while 14/4 = 3.5 takes 4 and leaves -2.
  for (const Case& c : cases) EXPECT_EQ(text(core::remainderOf(N(c.x), N(c.y))), c.want) << c.x << " " << c.y;
  EXPECT_EQ(text(core::remainderOf(N("1"), N("0"))), bad(Status::DivideByZero));
}

}  // namespace
