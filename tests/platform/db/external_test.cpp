// Values in caller buffers by external datatype, without a database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "db/external.h"

namespace {

using db::Bytes;
using db::Value;
using U8 = std::vector<unsigned char>;

U8 bytesOf(std::string_view s) { return U8(s.begin(), s.end()); }
// Lays out a 16-bit count followed by the characters, with no NUL after them, so "abc" takes five
// bytes. The cast keeps the low 16 bits of the size, so the text must stay at or below 65535
// characters.
U8 prefixed16(std::string_view s) {
  U8 out(2 + s.size());
  const auto n = static_cast<std::uint16_t>(s.size());
  std::memcpy(out.data(), &n, 2);
  std::copy(s.begin(), s.end(), out.begin() + 2);
  return out;
}
// A NUMBER as a query gives it back: exact, never a double or a text.
Value num(std::string_view text) { return core::Number::fromText(text).value(); }
// Gives the value's bytes in the host's own order, as a program's integer variable would hold
// them, so the expected buffers need no byte order written out.
template <class T>
U8 native(T v) {
  U8 out(sizeof v);
  std::memcpy(out.data(), &v, sizeof v);
  return out;
}

// One round trip: `stored` is written out as external datatype `type`, then `bytes` are read back
// as that same type.
struct Case {
  const char* what;
  Value stored;      // as a query gives it
  int columnType;
  int type;
  std::size_t room;
  // Must not be longer than `room`, because the check walks this many bytes of the buffer. What
  // lies beyond them is not compared.
  U8 bytes;          // what lands in the buffer (the first `bytes.size()` bytes)
  // The length the write reports, which can differ from `bytes.size()`: "abc" with a NUL fills
  // four bytes but reports 3, and with a 16-bit count fills five but reports 3, while the
  // length-prefixed 12.5 fills four and reports 4.
  std::uint16_t length;
  // Need not equal `stored`: the text "42" comes back from a four-byte integer as the integer 42,
  // and "ab" comes back from a five-byte fixed char with its three blanks.
  Value readBack;    // what reading those bytes gives
};

TEST(ExternalTypes, EachTypeBothWays) {
  const std::vector<Case> cases = {
      {"varchar", std::string("abc"), 1, 1, 10, bytesOf("abc"), 3, std::string("abc")},
      {"long", std::string("long text"), 8, 8, 20, bytesOf("long text"), 9, std::string("long text")},
      {"nul-terminated", std::string("abc"), 1, 5, 8, U8{'a', 'b', 'c', 0}, 3, std::string("abc")},
      {"16-bit length", std::string("abc"), 1, 9, 8, prefixed16("abc"), 3, std::string("abc")},
      {"fixed char", std::string("ab"), 96, 96, 5, bytesOf("ab   "), 5, std::string("ab   ")},
      {"number 12.5", std::string("12.5"), 2, 2, 22, U8{0xC1, 0x0D, 0x33}, 3, num("12.5")},
      {"number -12.5", std::string("-12.5"), 2, 2, 22, U8{0x3E, 0x59, 0x33, 0x66}, 4, num("-12.5")},
      {"number zero", std::int64_t{0}, 2, 2, 22, U8{0x80}, 1, num("0")},
      {"number 100", std::int64_t{100}, 2, 2, 22, U8{0xC2, 0x02}, 2, num("100")},
      {"length-prefixed", std::string("12.5"), 2, 6, 22, U8{3, 0xC1, 0x0D, 0x33}, 4, num("12.5")},
      {"integer 4", std::string("42"), 2, 3, 4, native<std::int32_t>(42), 4, std::int64_t{42}},
      {"integer 2", std::int64_t{-300}, 2, 3, 2, native<std::int16_t>(-300), 2, std::int64_t{-300}},
      {"integer 8", std::string("-9000000000"), 2, 3, 8, native<std::int64_t>(-9000000000), 8,
       std::int64_t{-9000000000}},
      {"date", std::string("2024-02-29 13:45:07"), 12, 12, 7, U8{120, 124, 2, 29, 14, 46, 8}, 7,
       std::string("2024-02-29 13:45:07")},
      {"raw", Bytes{0x00, 0xFF, 0x10}, 23, 23, 10, U8{0x00, 0xFF, 0x10}, 3, Bytes{0x00, 0xFF, 0x10}},
      {"number as text", std::string("-.5"), 2, 1, 10, bytesOf("-.5"), 3, std::string("-.5")},
      {"raw as text", Bytes{0x0A, 0xFF}, 23, 1, 10, bytesOf("0AFF"), 4, std::string("0AFF")},
      {"text as raw", std::string("0aff"), 1, 23, 10, U8{0x0A, 0xFF}, 2, Bytes{0x0A, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The filler differs from zero, so the NUL after "abc" has to be written by the call and
    // cannot simply be found there already.
    U8 buf(c.room, 0xEE);
    db::WriteOutcome o = db::writeExternal(c.stored, c.columnType, c.type, buf);
    ASSERT_TRUE(o.error.ok()) << o.error.render();
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.indicator, 0);
    EXPECT_EQ(o.length, c.length);
    EXPECT_EQ(U8(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(c.bytes.size())), c.bytes);
    Value back;
    // Reads the expected bytes, not `buf`, so the span ends where the value ends and the filler is
    // not taken for data. The null indicator pointer means that no indicator accompanies the
    // value.
    ASSERT_TRUE(db::readExternal(c.bytes, c.type, nullptr, back).ok());
    EXPECT_EQ(back, c.readBack);
  }
}

TEST(ExternalTypes, IntegerTakesTheWholePartAndRefusesOverflow) {
  U8 buf(4);
  // The fraction is dropped toward zero: -7.9 gives -7, where rounding down would give -8.
  db::WriteOutcome o = db::writeExternal(std::string("-7.9"), 2, 3, buf);
  ASSERT_TRUE(o.error.ok());
  EXPECT_EQ(buf, native<std::int32_t>(-7));
  // The room sets the integer's width. Four bytes end at 2147483647, so 3000000000 is refused,
  // though an eight-byte buffer would have space for it.
  o = db::writeExternal(std::string("3000000000"), 2, 3, buf);
  EXPECT_EQ(o.error.number, db::err::kIntegerOverflow);
  // No native integer is three bytes wide, so even the value 1 is refused, as a conversion error
  // and not as an overflow.
  U8 odd(3);
  EXPECT_EQ(db::writeExternal(std::int64_t{1}, 2, 3, odd).error.number, db::err::kBadConversion);
}

TEST(ExternalTypes, NullAndCutValuesSayWhatHappened) {
  struct Cut {
    const char* what;
    int type;
    std::size_t room;
    U8 bytes;
    // For a cut value this is the full length before the cut, 6 for "abcdef"; 0 says that the
    // value arrived whole.
    std::int16_t indicator;
    std::uint16_t length, code;
  };
  // The room includes the terminator or the count: four bytes hold three characters and a NUL, or
  // a two-byte count and two characters. Each row fills its buffer completely, since the whole
  // buffer is compared.
  const std::vector<Cut> cuts = {
      {"varchar", 1, 4, bytesOf("abcd"), 6, 4, 1406},
      {"nul-terminated keeps its NUL", 5, 4, U8{'a', 'b', 'c', 0}, 6, 3, 1406},
      {"16-bit length counts what fits", 9, 4, prefixed16("ab"), 6, 2, 1406},
      {"fixed char", 96, 3, bytesOf("abc"), 6, 3, 1406},
      {"exact fit is no cut", 1, 6, bytesOf("abcdef"), 0, 6, 0},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.what);
    U8 buf(c.room);
    db::WriteOutcome o = db::writeExternal(std::string("abcdef"), 1, c.type, buf);
    // A cut is reported through `code` and `indicator`; `error` stays clear, so a caller that
    // looks at `error` alone would miss it.
    ASSERT_TRUE(o.error.ok());
    EXPECT_EQ(buf, c.bytes);
    EXPECT_EQ(o.indicator, c.indicator);
    EXPECT_EQ(o.length, c.length);
    EXPECT_EQ(o.code, c.code);
  }
  // A number or date is never cut: nothing is written.
  U8 small(2, 0xEE);
  // This number needs four bytes, as the round-trip table shows, and finds two. The indicator
  // gives the four it needed, and the filler must survive.
  db::WriteOutcome o = db::writeExternal(std::string("-12.5"), 2, 2, small);
  EXPECT_EQ(o.code, db::err::kTruncated);
  EXPECT_EQ(o.indicator, 4);
  EXPECT_EQ(small, U8(2, 0xEE));
  // One byte short of the seven that a date takes.
  U8 six(6, 0xEE);
  o = db::writeExternal(std::string("2024-01-01 00:00:00"), 12, 12, six);
  EXPECT_EQ(o.code, db::err::kTruncated);
  EXPECT_EQ(six, U8(6, 0xEE));
  // NULL, whatever the type.
  for (int t : {1, 2, 3, 5, 6, 9, 12, 23, 96}) {
    // A NULL is told by indicator and code alone, so the buffer keeps its filler for each of these
    // types.
    U8 buf(8, 0xEE);
    o = db::writeExternal(db::Null{}, 1, t, buf);
    EXPECT_EQ(o.indicator, -1) << t;
    EXPECT_EQ(o.code, db::err::kFetchedNull) << t;
    EXPECT_EQ(buf, U8(8, 0xEE)) << t;
  }
}

TEST(ExternalTypes, BadInputIsRefusedWithItsNumber) {
  struct Bad {
    const char* what;
    U8 bytes;
    int type;
    int number;
  };
  // In the length-prefix row the count claims far more than the one byte that follows it,
  // whichever byte order the host uses.
  const std::vector<Bad> bad = {
      {"malformed NUMBER", U8{0xC1, 0x00}, 2, db::err::kInvalidNumber},
      {"empty NUMBER", U8{}, 2, db::err::kInvalidNumber},
      {"length prefix past the buffer", U8{9, 0, 'a'}, 9, db::err::kBadConversion},
      {"month 13", U8{120, 124, 13, 1, 1, 1, 1}, 12, db::err::kBadDate},
      {"short DATE", U8{120, 124, 1}, 12, db::err::kBadDate},
      {"year before 1", U8{100, 100, 1, 1, 1, 1, 1}, 12, db::err::kBadDate},
      {"three-byte integer", U8{1, 2, 3}, 3, db::err::kBadConversion},
      {"cursor kind", U8{1}, db::type::kCursor, db::err::kBadConversion},
      {"object kind", U8{1}, db::type::kObject, db::err::kBadConversion},
      {"engine record", U8{1}, db::type::kEngineRecord, db::err::kBadConversion},
  };
  for (const Bad& b : bad) {
    Value v;
    EXPECT_EQ(db::readExternal(b.bytes, b.type, nullptr, v).number, b.number) << b.what;
  }
  // Eight bytes are room enough for the date and for the raw bytes, so these refusals come from
  // the text itself and not from a lack of space.
  U8 buf(8);
  EXPECT_EQ(db::writeExternal(std::string("abc"), 1, 2, buf).error.number, db::err::kInvalidNumber);
  EXPECT_EQ(db::writeExternal(std::string("XYZ"), 1, 23, buf).error.number, db::err::kInvalidHex);
  EXPECT_EQ(db::writeExternal(std::string("not a date"), 1, 12, buf).error.number,
            db::err::kBadDate);
}

TEST(ExternalTypes, IndicatorAndEmptyTextGiveNull) {
  const U8 text = bytesOf("abc");
  const std::int16_t nullInd = -1, present = 0;
  Value v;
  // The indicator outweighs the data: -1 gives NULL although the bytes spell "abc", and 0 lets the
  // same bytes through.
  ASSERT_TRUE(db::readExternal(text, 1, &nullInd, v).ok());
  EXPECT_TRUE(db::isNull(v));
  ASSERT_TRUE(db::readExternal(text, 1, &present, v).ok());
  EXPECT_EQ(v, Value(std::string("abc")));
  // `v` still holds "abc" from the read before, so the call itself has to store the NULL.
  ASSERT_TRUE(db::readExternal(U8{}, 1, nullptr, v).ok());
  EXPECT_TRUE(db::isNull(v));
  // A NUL-terminated text ends at its NUL even when the length says more.
  ASSERT_TRUE(db::readExternal(U8{'x', 0, 'y'}, 5, nullptr, v).ok());
  EXPECT_EQ(v, Value(std::string("x")));
}

}  // namespace

namespace {

// A kept value stands for exactly what a byte define of the same room would
// hold: the same indicator, code and error, and the same value read back.
TEST(ExternalTypes, KeptValuesMatchTheBytesTheyStandFor) {
  struct Kept {
    const char* what;
    Value fetched;
    int type;
    std::size_t room;
  };
  // Thirty-four digits before the point and four after it, 38 in all, too many for a 64-bit
  // integer or an exact double.
  const std::string longNumber = "-1234567890123456789012345678901234.5678";
  const std::vector<Kept> cases = {
      {"null text", db::Null{}, 1, 5},
      {"null number", db::Null{}, 2, 22},
      {"text that fits", std::string("ABCDE"), 1, 5},
      {"text cut to the room", std::string("ABCDEFGH"), 1, 5},
      {"integer as text", std::int64_t{-42}, 1, 10},
      {"number as text, cut", num("12.5"), 1, 2},
      {"double as text", 0.25, 1, 10},
      {"integer", std::int64_t{-7}, 2, 22},
      {"large integer", std::int64_t{9'000'000'000'000'000'000}, 2, 22},
      {"decimal", num("-123.456"), 2, 22},
      {"38 digits", num(longNumber), 2, 22},
      {"double as number", 0.25, 2, 22},
      {"numeric text", std::string("17.5"), 2, 22},
      {"number cut away whole", num(longNumber), 2, 3},
      {"small number in a small room", num("5"), 2, 3},
      {"text that is no number", std::string("abc"), 2, 22},
      {"raw as number", Bytes{0x01, 0x02}, 2, 22},
  };
  for (const Kept& c : cases) {
    SCOPED_TRACE(c.what);
    U8 buf(c.room, 0);
    const db::WriteOutcome w = db::writeExternal(c.fetched, c.type, c.type, buf);
    // A marker that no row produces, so a slot left alone can be told from one that was written.
    Value kept = std::string("earlier");
    const db::WriteOutcome k = db::keepExternal(c.fetched, c.type, c.room, kept);
    ASSERT_EQ(k.error.number, w.error.number);
    if (!w.error.ok()) {
      EXPECT_EQ(kept, Value(std::string("earlier")));  // an error leaves the slot alone
      continue;
    }
    EXPECT_EQ(k.indicator, w.indicator);
    EXPECT_EQ(k.code, w.code);
    // A number that does not fit has no shorter form to keep, so the slot becomes NULL while
    // indicator and code still report the cut. Cut text goes on to the comparison below with the
    // part that fits.
    if (w.indicator == -1 || (w.code == db::err::kTruncated && c.type == 2)) {
      EXPECT_TRUE(db::isNull(kept));
      continue;
    }
    const U8 bytes(buf.begin(), buf.begin() + w.length);
    if (c.type == 1) {
      EXPECT_EQ(kept, Value(std::string(bytes.begin(), bytes.end())));
      continue;
    }
    const auto fromBytes = core::Number::fromBytes(bytes);
    ASSERT_TRUE(fromBytes.ok());
    // A kept number may be held as a Number or as a 64-bit integer. Both are brought to a Number
    // and compared as text, so either form passes if the value is the same.
    const core::Number* n = std::get_if<core::Number>(&kept);
    const std::int64_t* i = std::get_if<std::int64_t>(&kept);
    ASSERT_TRUE(n || i);
    EXPECT_EQ((n ? *n : core::Number::fromInt64(*i)).toText(), fromBytes.value().toText());
  }
  // Only text and numbers are kept as values.
  Value out;
  // Seven bytes would hold this date, so the refusal is about the datatype and not the room.
  EXPECT_EQ(db::keepExternal(std::string("2024-01-01 00:00:00"), 12, 7, out).error.number,
            db::err::kBadConversion);
}

}  // namespace
