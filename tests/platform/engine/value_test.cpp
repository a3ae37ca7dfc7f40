// Value copies across kinds, and NUMBER arithmetic on 64-bit coefficients
// checked against the exact decimal arithmetic it stands in for.
#include <gtest/gtest.h>

#include <random>

#include "engine/value.h"

namespace engine::vm {
namespace {

TEST(ValueCopies, ChangingKindLeavesNoTextOrCompositeBehind) {
  Value t = makeTable(false);
  Value s = Value::text("some text long enough to live on the heap");
  Value v = s;
  EXPECT_EQ(v.str(), s.str());
  v = Value::integer(4);
  EXPECT_EQ(v.kind, VKind::Int);
  EXPECT_TRUE(v.str().empty());
  v = t;
  EXPECT_EQ(t.holders(), 2);
  v = Value::boolean(true);
  EXPECT_EQ(t.holders(), 1);
  EXPECT_FALSE(v.comp());
  v = s;
  v = v;  // self-assignment keeps the value
  EXPECT_EQ(toText(v), s.str());
  Value moved = std::move(v);
  EXPECT_EQ(moved.str(), s.str());
  v = Value::number(core::Number::fromText("1.5").value());
  EXPECT_EQ(toText(v), "1.5");
  EXPECT_TRUE(v.str().empty());
  v.setInt(7);
  EXPECT_EQ(toText(v), "7");
  // An Int's scale is 0 whatever the value held before: a fraction, a
  // NUMBER of more than 64 bits, a date.
  for (Value before : {Value::number(core::Number::fromText("-2.75").value()),
                       Value::number(core::Number::fromText("123456789012345678901234.5").value()),
                       Value::ofDate(core::Date::now())}) {
    before.setInt(3);
    EXPECT_EQ(before.scale(), 0) << toText(before);
    Value sum;
    ASSERT_EQ(add(before, Value::number(core::Number::fromText(".5").value()), sum), 0);
    EXPECT_EQ(toText(sum), "3.5");
  }
}

// Copies of a record share its parts until one is written: the writer gets
// its own copy once, the others keep what they had, and a text field changed
// in place in the copy leaves the original's text alone.
TEST(ValueCopies, RecordsAreSharedUntilWritten) {
  Value r = makeRecord(2);
  writable(r).fields[0] = Value::text("first");
  Value copy = r;
  EXPECT_EQ(r.holders(), 2u);
  EXPECT_EQ(copy.comp(), r.comp());
  const std::uint64_t before = compositeCopies();
  Value& field = writable(copy).fields[0];
  EXPECT_EQ(compositeCopies() - before, 1u);
  EXPECT_NE(copy.comp(), r.comp());
  EXPECT_EQ(r.holders(), 1u);
  EXPECT_EQ(field.holders(), 2u);  // the text itself is still shared
  concat(field, Value::text(" changed"), field);
  writable(copy).fields[1] = Value::integer(5);
  EXPECT_EQ(compositeCopies() - before, 1u);  // written in place from then on
  EXPECT_EQ(r.comp()->fields[0].str(), "first");
  EXPECT_TRUE(r.comp()->fields[1].isNull());
  EXPECT_EQ(copy.comp()->fields[0].str(), "first changed");
  // A record assigned its own field lets go of itself only after the copy.
  Value nested = makeRecord(1);
  writable(nested).fields[0] = r;
  r = Value();
  nested = nested.comp()->fields[0];
  EXPECT_EQ(nested.comp()->fields[0].str(), "first");
}

// A NUMBER from coefficient and exponent.
Value decimal(std::int64_t c, int e) {
  auto n = core::Number::fromParts(c < 0, c < 0 ? 0 - static_cast<unsigned __int128>(c) : c, e);
  return Value::number(n.value());
}

TEST(ValueArithmetic, SmallCoefficientsMatchExactDecimals) {
  std::mt19937_64 rng(11);
  const std::int64_t edges[] = {0, 1, -1, 7, 125, 99999, INT64_MAX, INT64_MIN + 1, INT64_MAX / 10, 3037000499LL};
  auto operand = [&]() {
    const std::int64_t c = rng() % 3 == 0 ? edges[rng() % std::size(edges)]
                                           : static_cast<std::int64_t>(rng() % 2000001) - 1000000;
    const int e = rng() % 5 == 0 ? static_cast<int>(rng() % 260) - 130 : static_cast<int>(rng() % 21) - 10;
    return rng() % 4 == 0 ? Value::integer(c) : decimal(c, e);
  };
  for (int i = 0; i < 20000; ++i) {
    const Value a = operand();
    const Value b = operand();
    core::Number x, y;
    ASSERT_EQ(toNumber(a, x), 0);
    ASSERT_EQ(toNumber(b, y), 0);
    struct Op {
      int (*engine)(const Value&, const Value&, Value&);
      core::Result<core::Number> exact;
    } ops[] = {{add, x.add(y)}, {sub, x.sub(y)}, {mul, x.mul(y)}};
    int order = 2;
    ASSERT_EQ(compare(a, b, false, order), 0);
    EXPECT_EQ(order, x.compare(y)) << toText(a) << " " << toText(b);
    for (auto& op : ops) {
      Value out = Value::text("previous");
      const int err = op.engine(a, b, out);
      ASSERT_EQ(err == 0, op.exact.ok()) << toText(a) << " " << toText(b);
      if (err) continue;
      const Value want = Value::number(op.exact.value());
      // Whole results are Int; a fraction may be a Dec or a Num.
      EXPECT_EQ(out.kind == VKind::Int, want.kind == VKind::Int) << toText(a) << " " << toText(b);
      if (out.kind == VKind::Dec) {  // a Dec is never whole, its scale 1 to 18
        ASSERT_TRUE(out.scale() >= 1 && out.scale() <= kMaxDecScale) << toText(out);
        std::int64_t unit = 1;
        for (int k = 0; k < out.scale(); ++k) unit *= 10;
        EXPECT_NE(out.i % unit, 0) << toText(out);
      }
      EXPECT_EQ(toText(out), toText(want)) << toText(a) << " " << toText(b);
      EXPECT_TRUE(out.str().empty());
    }
  }
}

// Results that are whole come back as Int, also when a fractional operand
// makes them (divisible by a power of two but not of five, and the other
// way round, negative, at the 18-digit end); fractions whose digits fit 64
// bits with at most 18 after the point are Dec, the rest NUMBER.
TEST(ValueArithmetic, WholeResultsOfFractionsAreInts) {
  const Value big = Value::integer(1000000000000000000LL);
  struct Case {
    int (*op)(const Value&, const Value&, Value&);
    Value a, b;
    const char* text;
    VKind kind;
  } cases[] = {
      {mul, Value::integer(4), decimal(125, -2), "5", VKind::Int},
      {mul, Value::integer(3), decimal(125, -2), "3.75", VKind::Dec},
      {mul, Value::integer(-8), decimal(125, -3), "-1", VKind::Int},
      {mul, Value::integer(8), decimal(25, -2), "2", VKind::Int},
      {mul, Value::integer(1024), decimal(1, -2), "10.24", VKind::Dec},
      {mul, Value::integer(625), decimal(16, -4), "1", VKind::Int},
      {mul, Value::integer(625), decimal(8, -4), ".5", VKind::Dec},
      {mul, big, decimal(-7, -18), "-7", VKind::Int},
      {mul, big, decimal(7, -19), ".7", VKind::Num},
      {add, decimal(5, -1), decimal(5, -1), "1", VKind::Int},
      {add, decimal(-15, -1), decimal(-25, -1), "-4", VKind::Int},
      {add, decimal(-15, -1), Value::integer(1), "-.5", VKind::Dec},
      {sub, decimal(1, -18), decimal(1, -18), "0", VKind::Int},
      {sub, decimal(INT64_MIN + 1, -18), decimal(1, -18), "-9.223372036854775808", VKind::Dec},
      {add, decimal(INT64_MAX, -3), decimal(1, -3), "9223372036854775.808", VKind::Num},
  };
  for (const Case& c : cases) {
    Value out = Value::text("previous");
    ASSERT_EQ(c.op(c.a, c.b, out), 0) << c.text;
    EXPECT_EQ(toText(out), c.text);
    EXPECT_EQ(out.kind, c.kind) << c.text;
  }
}

}  // namespace
}  // namespace engine::vm
