/*
 * Pins down the decimal number type by tables of literals: its byte form, its canonical text,
 * arithmetic, rounding, and conversion to and from integers and doubles. Literals are parsed into
 * numbers, one operation is applied, and the result is mostly compared as text, with failures
 * spelled as a status. The byte tests also rely on random buffers and on a sorted list, to check
 * that decoding accepts canonical forms and that byte order matches numeric order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/number.h"

using core::Number;
using core::Result;
using core::Status;

namespace {

// For literals that must parse; a refused one is named in the failure message.
Number N(std::string_view t) {
  auto r = Number::fromText(t);
  EXPECT_TRUE(r.ok()) << t;
  return *r;
}

// Reads two hex digits and skips one separator, so "C1 02" gives two bytes and an empty string
// gives an empty buffer.
std::vector<uint8_t> hex(std::string_view h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 3)
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}

// One string for value or failure lets the tables list "status ..." as an expected result.
std::string text(const Result<Number>& r) {
  return r ? r->toText() : std::string("status ") + core::statusText(r.status());
}

const std::string k38Nines(38, '9');

}  // namespace

// Digits are stored in base 100. For 123.45 the pairs 1, 23 and 45 are stored plus one as 02 18
// 2E, after an exponent byte of C1 plus one. For a negative value the exponent byte is inverted,
// each pair is stored as 101 minus the digit (64 4E 38), and 66 ends the value.
TEST(NumberBytes, KnownForms) {
  struct Case {
    const char* value;
    const char* bytes;
  } cases[] = {
      {"0", "80"},
      {"1", "C1 02"},
      {"-1", "3E 64 66"},
      {"10", "C1 0B"},
      {"100", "C2 02"},
      {".5", "C0 33"},
      {".001", "BF 0B"},
      {"-.001", "40 5B 66"},
      {"123.45", "C2 02 18 2E"},
      {"-123.45", "3D 64 4E 38 66"},
      {"1E-130", "80 02"},
      {"-1E-130", "7F 64 66"},
  };
  for (const auto& c : cases) {
    Number n = N(c.value);
    auto b = n.toBytes();
    EXPECT_EQ(std::vector<uint8_t>(b.bytes().begin(), b.bytes().end()), hex(c.bytes)) << c.value;
    // Decoding starts from the table's bytes, not from the encoder's output, so an error shared by
    // both directions would still show.
    auto back = Number::fromBytes(hex(c.bytes));
    ASSERT_TRUE(back.ok()) << c.value;
    EXPECT_EQ(back->toText(), c.value);
  }
}

TEST(NumberBytes, RoundTripsAndPrefixedForm) {
  const char* values[] = {
      "12345678901234567890123456789012345678", "-12345678901234567890123456789012345678",
      "1.2345678901234567890123456789012345678", ".00000000012345678901234567890123456789",
      "9.9999999999999999999999999999999999999E+125", "-9.9999999999999999999999999999999999999E+125",
      "1E+125", "-1.5E-130", "42", "-42.42", "9.2345678901234567890123456789012345678",
      "-9.2345678901234567890123456789012345670",
  };
  for (const char* v : values) {
    Number n = N(v);
    auto b = n.toBytes();
    EXPECT_LE(b.size, Number::kMaxBytes) << v;
    auto back = Number::fromBytes(b.bytes());
    ASSERT_TRUE(back.ok()) << v;
    // Compared with n's own text because a literal may not be canonical: the last one ends in a
    // zero that the text form drops.
    EXPECT_EQ(back->toText(), n.toText());
    auto p = n.toPrefixedBytes();
    // The prefixed form puts the length of the value in front of the same bytes.
    EXPECT_EQ(p.data[0], b.size);
    std::vector<uint8_t> padded(p.bytes().begin(), p.bytes().end());
    // 23 is the length byte plus the longest value of 22 bytes. The decoder must stop at the
    // stated length and ignore the rest.
    padded.resize(23, 0xEE);  // a full buffer with junk after the value
    auto back2 = Number::fromPrefixedBytes(padded);
    ASSERT_TRUE(back2.ok()) << v;
    EXPECT_EQ(back2->compare(n), 0);
  }
  // The largest value needs 1 + 19 digit bytes; a negative 38-digit value
  // with odd alignment needs all 22 bytes.
  EXPECT_EQ(N("-1.2345678901234567890123456789012345678").toBytes().size, 22);
}

TEST(NumberBytes, RejectsMalformed) {
  std::vector<std::vector<uint8_t>> bad = {
      {},
      hex("81"),                    // single byte other than zero
      hex("7F"),
      hex("C1 00"),                 // digit byte below 1
      hex("C1 65"),                 // digit byte above 100
      hex("C1 01"),                 // leading zero digit
      hex("C1 02 01"),              // trailing zero digit
      hex("3E 64"),                 // negative without terminator
      hex("3E 66"),                 // negative without digits
      hex("3E 64 67"),              // wrong terminator
      hex("3E 65 66"),              // negative leading zero digit
      hex("3E 64 02 66"),           // negative digit out of range (99 stored as 2 is ok: 101-2)
  };
  // The last entry of the list is a valid form, since 101 - 2 is digit 99, so it is replaced
  // before the loop expects a refusal.
  bad.back() = hex("3E 64 01 66");  // stored 1 would be digit 100
  // One byte over the limit of 22, with digit bytes that are valid in themselves.
  std::vector<uint8_t> tooLong(23, 0x02);
  tooLong[0] = 0xC1;
  bad.push_back(tooLong);
  // 21 bytes fit the length limit, so this must be refused for having more than 38 digits.
  std::vector<uint8_t> fortyDigits(21, 100);  // 20 pairs of 99: 40 digits
  fortyDigits[0] = 0xC1;
  bad.push_back(fortyDigits);
  for (size_t i = 0; i < bad.size(); ++i)
    EXPECT_EQ(Number::fromBytes(bad[i]).status(), Status::BadNumberBytes) << "case " << i;
  // The prefix promises three bytes and two follow; the next case states a length of zero.
  EXPECT_EQ(Number::fromPrefixedBytes(hex("03 C1 02")).status(), Status::BadNumberBytes);
  EXPECT_EQ(Number::fromPrefixedBytes(hex("00")).status(), Status::BadNumberBytes);
}

// isBytes says yes exactly where fromBytes does, and the bytes it takes are
// the number's own byte form: a define may copy them unconverted.
TEST(NumberBytes, AcceptedFormsAreCanonical) {
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  // A shift and xor generator that updates seed by reference. A fixed nonzero start gives the same
  // buffers on each run, and zero would stay zero forever.
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  int accepted = 0;
  for (int round = 0; round < 200000; ++round) {
    std::vector<uint8_t> b(1 + next() % 22);
    // Exponent bytes near both signs' ranges, digit bytes mostly in range.
    b[0] = static_cast<uint8_t>(next() % 2 ? 0x80 + next() % 128 : next() % 128);
    for (size_t i = 1; i < b.size(); ++i) b[i] = static_cast<uint8_t>(next() % 8 ? 1 + next() % 100 : next() % 256);
    // First bytes below 0x80 belong to negative values, which need the 102 terminator. Three in
    // four get it, so that enough are accepted while refusals are still tried. In a one-byte
    // buffer this overwrites the first byte itself.
    if (b[0] < 0x80 && next() % 4) b.back() = 102;
    const auto n = Number::fromBytes(b);
    ASSERT_EQ(Number::isBytes(b), n.ok()) << "round " << round;
    if (!n) continue;
    ++accepted;
    const auto back = n->toBytes();
    // Encoding the decoded value must give back the input exactly; two accepted spellings of one
    // number would fail here.
    ASSERT_EQ(std::vector<uint8_t>(back.bytes().begin(), back.bytes().end()), b) << "round " << round;
  }
  // Guards against a run in which nearly all buffers are refused and the comparison above proves
  // little.
  EXPECT_GT(accepted, 10000);
  EXPECT_TRUE(Number::isBytes(hex("80")));
  // In order: 1E-130, -1E-130, 9.9E+125 and -9.9E+125.
  for (const char* edge : {"80 02", "7F 64 66", "FF 64", "00 02 66"})  // both ends of the range
    EXPECT_EQ(Number::isBytes(hex(edge)), Number::fromBytes(hex(edge)).ok()) << edge;
  // 0xFF then 0x00 or 0x01 starts no NUMBER: the database marks RAW and
  // object values so, and reads a value as a NUMBER before looking for them.
  for (const char* marked : {"FF 00", "FF 01", "FF 00 02", "FF 01 02 03"})
    EXPECT_FALSE(Number::isBytes(hex(marked))) << marked;
}

// The list must stay in strictly ascending order, because the index of a value is the expected
// result. 1 (C1 02) sorts before 1.01 (C1 02 02) as its prefix. For negative values the terminator
// 102 is above any digit byte, so the shorter of two values with equal leading digits sorts
// higher, as its value requires.
TEST(NumberBytes, ByteOrderIsValueOrder) {
  std::vector<Number> v;
  for (const char* t : {"-9.99E+125", "-1E+100", "-123.45", "-123.4", "-1", "-.5", "-.001",
                        "-1E-130", "0", "1E-130", ".001", ".0010001", ".5", "1", "1.01", "10",
                        "99", "100", "123.4", "123.45", "1E+100", "9.99E+125"})
    v.push_back(N(t));
  for (size_t i = 0; i < v.size(); ++i)
    for (size_t j = 0; j < v.size(); ++j) {
      auto a = v[i].toBytes(), b = v[j].toBytes();
      bool less = std::lexicographical_compare(a.bytes().begin(), a.bytes().end(),
                                               b.bytes().begin(), b.bytes().end());
      // Equal indexes are compared too: a value must not sort before itself.
      EXPECT_EQ(less, i < j) << v[i].toText() << " vs " << v[j].toText();
      EXPECT_EQ(v[i].compare(v[j]), i < j ? -1 : (i == j ? 0 : 1));
    }
}

TEST(NumberText, CanonicalForms) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"0.50", ".5"},
      {"-0.5", "-.5"},
      {"+12.00", "12"},
      {" 7 ", "7"},
      {"0000.000", "0"},
      {"-0", "0"},
      {"1e3", "1000"},
      {"1.5E+10", "15000000000"},
      {"1E+39", "1000000000000000000000000000000000000000"},
      {"1E+40", "1E+40"},
      {"-1E+39", "-1E+39"},
      {"1E-39", ".000000000000000000000000000000000000001"},
      {"1.23E-45", "1.23E-45"},
      {"1234567890123456789012345678901234567890", "1234567890123456789012345678901234567900"},
      {"1.234567890123456789012345678901234567850", "1.2345678901234567890123456789012345679"},
      {"99999999999999999999999999999999999999.5", "100000000000000000000000000000000000000"},
      {"9.99999999999999999999999999999999999999E+125", "status numeric overflow"},
      {"1E+126", "status numeric overflow"},
      {"1E-131", "0"},
      {"", "status invalid number"},
      {" ", "status invalid number"},
      {".", "status invalid number"},
      {"+", "status invalid number"},
      {"1.2.3", "status invalid number"},
      {"abc", "status invalid number"},
      {"1e", "status invalid number"},
      {"1e+", "status invalid number"},
      {"--1", "status invalid number"},
      {"1 2", "status invalid number"},
  };
  // Plain digits are used here up to 40 characters, sign and point included: 1E+39 is written out
  // in 40, while -1E+39 would need 41 and keeps its exponent. Rounding to 38 digits precedes the
  // range check, so 39 nines at E+125 round up to 1E+126 and overflow.
  for (const auto& c : cases) EXPECT_EQ(text(Number::fromText(c.in)), c.out) << c.in;
}

// Results are exact up to 38 digits and then rounded half away from zero, so 1 - 1E-40 returns to
// 1 while 1 - 1E-38 keeps its 38 nines. A remainder takes the sign of the dividend, and a zero
// divisor returns the dividend instead of failing.
TEST(NumberArithmetic, ExactAndRounded) {
  struct Case {
    const char* a;
    char op;
    const char* b;
    const char* result;
  } cases[] = {
      {".1", '+', ".2", ".3"},
      {"1", '/', "3", ".33333333333333333333333333333333333333"},
      {"2", '/', "3", ".66666666666666666666666666666666666667"},
      {"-2", '/', "3", "-.66666666666666666666666666666666666667"},
      {"-7.5", '/', ".3", "-25"},
      {"123456789.123456789", '/', "987.654321", "124999.99898593749887517578126406030273"},
      {"12345678901234567890123456789012345678", '/', "98765432109876543210987654321098765432",
       ".12499999886093750001423828124982202148"},
      {"98765432109876543210987654321098765432", '/', "12345678901234567890123456789012345678",
       "8.0000000729000006633900060368490549359"},
      {"1E-100", '/', "3E+30", "0"},
      {"5", '/', "0", "status division by zero"},
      {"123456789012345678", '*', "987654321098765432", "121932631137021794322511812221002896"},
      {"12345678901234567890123456789012345678", '*', "98765432109876543210987654321098765432",
       "1.2193263113702179522618503273386678859E+75"},
      {"-1.5", '*', "2", "-3"},
      {"1E+125", '*', "10", "status numeric overflow"},
      {"1E-130", '*', "1E-130", "0"},
      {"99999999999999999999999999999999999999", '+', "1", "100000000000000000000000000000000000000"},
      {"12345678901234567890123456789012345678", '+', ".5", "12345678901234567890123456789012345679"},
      {"-12345678901234567890123456789012345678", '-', ".5", "-12345678901234567890123456789012345679"},
      {"1E+37", '-', "9999999999999999999999999999999999999.9", ".1"},
      {"1", '+', "1E-40", "1"},
      {"1", '-', "1E-40", "1"},
      {"1", '-', "1E-38", ".99999999999999999999999999999999999999"},
      {"1", '-', ".99999999999999999999999999999999999999", ".00000000000000000000000000000000000001"},
      {"1E-100", '-', ".99999999999999999999999999999999999999E-100", "0"},  // underflow
      {"1E+100", '+', "1E-100", "1E+100"},
      {"1E+100", '-', "1E+100", "0"},
      {"5.5", '-', "7", "-1.5"},
      {"9.9999999999999999999999999999999999999E+125", '+', "1E+88", "status numeric overflow"},
      {"11", '%', "4", "3"},
      {"-11", '%', "4", "-3"},
      {"11", '%', "-4", "3"},
      {"5.5", '%', "2", "1.5"},
      {"1E+100", '%', "7", "4"},
      {".001", '%', ".0003", ".0001"},
      {"3", '%', "0", "3"},
      {"1.5", '%', "1E+10", "1.5"},
      {"12", '%', "4", "0"},
  };
  for (const auto& c : cases) {
    Number a = N(c.a), b = N(c.b);
    // '%' has no test of its own: any operator other than the first four falls through to mod.
    Result<Number> r = c.op == '+'   ? a.add(b)
                       : c.op == '-' ? a.sub(b)
                       : c.op == '*' ? a.mul(b)
                       : c.op == '/' ? a.div(b)
                                     : a.mod(b);
    EXPECT_EQ(text(r), c.result) << c.a << ' ' << c.op << ' ' << c.b;
  }
}

TEST(NumberArithmetic, RoundingFunctions) {
  struct Case {
    const char* v;
    int places;
    const char* round;
    const char* trunc;
  } cases[] = {
      {"1.5", 0, "2", "1"},         {"-1.5", 0, "-2", "-1"},
      {"2.45", 1, "2.5", "2.4"},    {"1234.5", -2, "1200", "1200"},
      {"1250", -2, "1300", "1200"}, {"-1250", -2, "-1300", "-1200"},
      {".04", -1, "0", "0"},        {"5", -1, "10", "0"},
      {"4.9", -1, "0", "0"},        {"-1.99", 0, "-2", "-1"},
      {"123.456", 5, "123.456", "123.456"},
      {"9.9999999999999999999999999999999999999E+125", -125, "status numeric overflow", "9E+125"},
  };
  // Negative places round left of the point: 1250 at -2 becomes 1300, or 1200 when truncated.
  // Truncation moves toward zero and so cannot pass the upper limit, whereas rounding 9.99...E+125
  // at -125 would give 1E+126.
  for (const auto& c : cases) {
    EXPECT_EQ(text(N(c.v).round(c.places)), c.round) << c.v << " " << c.places;
    EXPECT_EQ(N(c.v).trunc(c.places).toText(), c.trunc) << c.v << " " << c.places;
  }
  // floor goes toward minus infinity and ceil toward plus infinity, so for negative values floor
  // is the one that increases the magnitude.
  EXPECT_EQ(text(N("-1.1").floor()), "-2");
  EXPECT_EQ(text(N("-1.1").ceil()), "-1");
  EXPECT_EQ(text(N("1.1").floor()), "1");
  EXPECT_EQ(text(N("1.1").ceil()), "2");
  EXPECT_EQ(text(N("-3").floor()), "-3");
  EXPECT_EQ(text(N(".3").ceil()), "1");
  // Zero has no sign: the result must not print as "-0".
  EXPECT_EQ(N("-.3").ceil()->toText(), "0");
}

TEST(NumberArithmetic, ConstrainToPrecisionAndScale) {
  struct Case {
    const char* v;
    int p, s;
    const char* out;
  } cases[] = {
      {"123.456", 5, 2, "123.46"},  {"999.995", 5, 2, "status value out of range"},
      {"-999.994", 5, 2, "-999.99"}, {"12345", 3, -2, "12300"},
      {"123456", 3, -2, "status value out of range"}, {".000123", 2, 5, ".00012"},
      {".00123", 2, 5, "status value out of range"},  {"0.4", 1, 0, "0"},
      {"5", 0, 0, "status invalid argument"},
  };
  // The value is rounded to s places first and must then fit in p digits. 999.995 with (5, 2)
  // becomes 1000.00, six digits, and is refused. With scale -2 the unit is a hundred: 12345 gives
  // 123 units, while 123456 gives 1235, too many for three digits.
  for (const auto& c : cases) EXPECT_EQ(text(N(c.v).constrain(c.p, c.s)), c.out) << c.v;
}

TEST(NumberArithmetic, PowerAndSqrt) {
  EXPECT_EQ(text(N("2").power(10)), "1024");
  EXPECT_EQ(text(N("2").power(-2)), ".25");
  EXPECT_EQ(text(N("-3").power(3)), "-27");
  EXPECT_EQ(text(N("7").power(0)), "1");
  EXPECT_EQ(text(N("0").power(-1)), "status division by zero");
  EXPECT_EQ(text(N("10").power(200)), "status numeric overflow");
  EXPECT_EQ(text(N("10").power(-200)), "0");
  EXPECT_EQ(text(N("2").sqrt()), "1.4142135623730950488016887242096980786");
  EXPECT_EQ(text(N("3").sqrt()), "1.7320508075688772935274463415058723669");
  EXPECT_EQ(text(N(".0004").sqrt()), ".02");
  // An odd exponent has to be made even before it is halved: 1E-129 is 10E-130, so the root is
  // that of 10 with E-65.
  EXPECT_EQ(text(N("1E-129").sqrt()), "3.1622776601683793319988935444327185337E-65");
  EXPECT_EQ(text(N("1E+124").sqrt()), "1E+62");
  EXPECT_EQ(text(N("-4").sqrt()), "status invalid argument");
}

TEST(NumberConvert, Integers) {
  // The magnitude of INT64_MIN does not fit in a positive int64_t, so a plain negation on the way
  // in or out would overflow.
  EXPECT_EQ(Number::fromInt64(INT64_MIN).toText(), "-9223372036854775808");
  EXPECT_EQ(*Number::fromInt64(INT64_MIN).toInt64(), INT64_MIN);
  EXPECT_EQ(*Number::fromInt64(INT64_MAX).toInt64(), INT64_MAX);
  EXPECT_EQ(*N("12.000").toInt64(), 12);
  EXPECT_EQ(*N("-1E+18").toInt64(), -1000000000000000000);
  // One above INT64_MAX, and on the next line one below INT64_MIN, so the limits are tested
  // exactly.
  EXPECT_EQ(N("9223372036854775808").toInt64().status(), Status::OutOfRange);
  EXPECT_EQ(N("-9223372036854775809").toInt64().status(), Status::OutOfRange);
  EXPECT_EQ(N("1E+19").toInt64().status(), Status::OutOfRange);
  // A fraction is refused instead of rounded, with a status distinct from the range error.
  EXPECT_EQ(N("1.5").toInt64().status(), Status::NotInteger);
  EXPECT_EQ(N("2147483648").toInt32().status(), Status::OutOfRange);
  EXPECT_EQ(*N("-2147483648").toInt32(), INT32_MIN);
  EXPECT_TRUE(N("1E+30").isInteger());
  EXPECT_FALSE(N("1.0000000001").isInteger());
}

TEST(NumberConvert, Doubles) {
  // The short decimal form of the double is taken, not its exact binary value, which continues
  // past .1 with further nonzero digits.
  EXPECT_EQ(text(Number::fromDouble(0.1)), ".1");
  EXPECT_EQ(text(Number::fromDouble(-2.5)), "-2.5");
  EXPECT_EQ(text(Number::fromDouble(1.0 / 3)), ".3333333333333333");
  EXPECT_EQ(text(Number::fromDouble(123456789012345680000.0)), "123456789012345680000");
  EXPECT_EQ(text(Number::fromDouble(1e300)), "status numeric overflow");
  EXPECT_EQ(text(Number::fromDouble(1e-300)), "0");
  EXPECT_EQ(Number::fromDouble(std::nan("")).status(), Status::NotFinite);
  EXPECT_EQ(Number::fromDouble(INFINITY).status(), Status::NotFinite);
  EXPECT_EQ(N(".1").toDouble(), 0.1);
  EXPECT_EQ(N("-12.75").toDouble(), -12.75);
  // The quotient has 38 threes, far more than a double holds, so it must land on the same double
  // as 1.0 / 3.
  EXPECT_EQ(N("1").div(N("3"))->toDouble(), 1.0 / 3);
  EXPECT_EQ(N("1E+125").toDouble(), 1e125);
  EXPECT_EQ(N("1.5E-130").toDouble(), 1.5e-130);
  EXPECT_EQ(N("12345678901234567890123456789012345678").toDouble(), 1.2345678901234568e37);
}
