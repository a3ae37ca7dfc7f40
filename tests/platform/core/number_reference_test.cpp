// NUMBER arithmetic checked against a plain digit-string model on random
// operands: exact results by schoolbook methods, then one rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "core/number.h"

using core::Number;

namespace {

// Magnitudes as digit strings without leading zeros ("0" for zero).
std::string trim(std::string s) {
  // A string of zeros has no other digit to find and becomes "0", never an empty string.
  size_t p = s.find_first_not_of('0');
  return p == std::string::npos ? "0" : s.substr(p);
}

// Needs trimmed input: without leading zeros the longer string is the larger number, and at equal
// length character order is numeric order.
int cmpMag(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string addMag(const std::string& a, const std::string& b) {
  std::string r;
  int carry = 0;
  // The loop runs on while a carry is left, so 99 + 1 grows to 100.
  for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
    int s = carry + (i < a.size() ? a[a.size() - 1 - i] - '0' : 0) +
            (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    r += static_cast<char>('0' + s % 10);
    carry = s / 10;
  }
  std::reverse(r.begin(), r.end());
  return trim(r);
}

std::string subMag(const std::string& a, const std::string& b) {  // a >= b
  std::string r;
  int borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int s = (a[a.size() - 1 - i] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    borrow = s < 0;
    // s lies between -10 and 9, so adding 10 before the remainder gives the right digit even for 0
    // - 1 - 9.
    r += static_cast<char>('0' + (s + 10) % 10);
  }
  std::reverse(r.begin(), r.end());
  return trim(r);
}

std::string mulMag(const std::string& a, const std::string& b) {
  // Column sums are collected first and carried afterwards; a product never has more digits than
  // both factors together, so acc[0] ends as one digit.
  std::vector<int> acc(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) acc[i + j + 1] += (a[i] - '0') * (b[j] - '0');
  for (size_t k = acc.size() - 1; k > 0; --k) {
    acc[k - 1] += acc[k] / 10;
    acc[k] %= 10;
  }
  std::string r;
  for (int d : acc) r += static_cast<char>('0' + d);
  return trim(r);
}

// Quotient digits of a / b (integers), enough of them: a is pre-scaled.
std::string divMag(const std::string& a, const std::string& b) {
  // Long division, one dividend digit at a time. The remainder is below b before a digit is
  // brought down, so the inner loop runs at most nine times. b must not be "0", or that loop would
  // not end.
  std::string q, rem = "0";
  for (char c : a) {
    // Trimming matters because cmpMag compares lengths first: "05" would count as larger than "7".
    rem = trim(rem + c);
    int d = 0;
    while (cmpMag(rem, b) >= 0) {
      rem = subMag(rem, b);
      ++d;
    }
    q += static_cast<char>('0' + d);
  }
  return trim(q);
}

// The value is mag times ten to the power exp, negated when neg is set.
struct Ref {
  bool neg = false;
  std::string mag = "0";
  int exp = 0;
};

Ref fromNumber(const Number& n) {
  core::Decimal d = n.toDecimal();
  return {d.negative, d.digits, d.exponent};
}

// Rounds to 38 digits half away from zero and renders like the checks
// below compare: "sign digits e exponent", or "0", or "overflow".
std::string finish(Ref r) {
  // Zero is settled first, so neither the sign nor the exponent of a zero result matters.
  if (r.mag == "0") return "0";
  if (r.mag.size() > 38) {
    // The 39th digit alone decides rounding half away from zero, so a quotient cut off after it
    // still rounds correctly.
    bool up = r.mag[38] >= '5';
    r.exp += static_cast<int>(r.mag.size()) - 38;
    r.mag = r.mag.substr(0, 38);
    if (up) r.mag = addMag(r.mag, "1");
    // Rounding up 38 nines gives a 1 and 38 zeros, one digit too many; dropping a zero and raising
    // the exponent keeps the value.
    if (r.mag.size() > 38) {
      r.mag.pop_back();
      ++r.exp;
    }
  }
  // Removing trailing zeros gives equal values one spelling, which the string comparison with
  // render() needs.
  while (r.mag.size() > 1 && r.mag.back() == '0') {
    r.mag.pop_back();
    ++r.exp;
  }
  // Exponent of the leading digit: 99e124 gives 124 + 2 - 1 = 125, still in range.
  int msd = r.exp + static_cast<int>(r.mag.size()) - 1;
  if (msd > 125) return "overflow";
  if (msd < -130) return "0";
  return (r.neg ? "-" : "+") + r.mag + "e" + std::to_string(r.exp);
}

std::string render(const core::Result<Number>& n) {
  // Any failure reads as overflow here; division by zero cannot hide behind it because the
  // operands of the arithmetic test are nonzero.
  if (!n) return "overflow";
  if (n->isZero()) return "0";
  core::Decimal d = n->toDecimal();
  return (d.negative ? "-" : "+") + d.digits + "e" + std::to_string(d.exponent);
}

Ref refAdd(Ref a, Ref b) {
  // Padding both magnitudes with zeros down to the smaller exponent makes them whole numbers in
  // one unit, so the sum is exact. With unlike signs the smaller is taken from the larger, as
  // subMag requires.
  int e = std::min(a.exp, b.exp);
  a.mag = trim(a.mag + std::string(static_cast<size_t>(a.exp - e), '0'));
  b.mag = trim(b.mag + std::string(static_cast<size_t>(b.exp - e), '0'));
  Ref r;
  r.exp = e;
  if (a.neg == b.neg) {
    r.neg = a.neg;
    r.mag = addMag(a.mag, b.mag);
  } else if (cmpMag(a.mag, b.mag) >= 0) {
    r.neg = a.neg;
    r.mag = subMag(a.mag, b.mag);
  } else {
    r.neg = b.neg;
    r.mag = subMag(b.mag, a.mag);
  }
  return r;
}

Number randomNumber(std::mt19937_64& rng, int expLow, int expHigh) {
  std::uniform_int_distribution<int> len(1, 38), dig(0, 9), ex(expLow, expHigh), coin(0, 3);
  int n = len(rng);
  std::string s;
  // Runs of 9s and 0s reach the carry and cancellation corners more often.
  int style = coin(rng);
  // Style 0 gives all nines, style 1 one digit followed by zeros, and the other two random digits.
  for (int i = 0; i < n; ++i)
    s += static_cast<char>('0' + (style == 0 ? 9 : style == 1 && i > 0 ? 0 : dig(rng)));
  // A nonzero first digit keeps the chosen length and rules out zero as a digit string.
  if (s[0] == '0') s[0] = '1';
  std::string t = (coin(rng) == 0 ? "-" : "") + s + "E" + std::to_string(ex(rng));
  auto r = Number::fromText(t);
  // Text that overflows, such as 38 digits with E90, is replaced by 1.
  return r ? *r : Number::fromInt64(1);
}

}  // namespace

TEST(NumberReference, AddSubMulDivModAgreeWithDigitModel) {
  // The fixed seed repeats the same operands on each run, so a failure can be reproduced.
  std::mt19937_64 rng(20261214);
  for (int iter = 0; iter < 6000; ++iter) {
    // Near exponents for cancellation, far ones for the wide paths.
    int spread = iter % 3 == 0 ? 3 : (iter % 3 == 1 ? 45 : 90);
    Number a = randomNumber(rng, -spread, spread);
    Number b = randomNumber(rng, -spread, spread);
    Ref ra = fromNumber(a), rb = fromNumber(b);
    ASSERT_EQ(render(a.add(b)), finish(refAdd(ra, rb))) << a.toText() << " + " << b.toText();
    Ref nb = rb;
    nb.neg = !nb.neg;
    ASSERT_EQ(render(a.sub(b)), finish(refAdd(ra, nb))) << a.toText() << " - " << b.toText();
    Ref prod{ra.neg != rb.neg, mulMag(ra.mag, rb.mag), ra.exp + rb.exp};
    ASSERT_EQ(render(a.mul(b)), finish(prod)) << a.toText() << " * " << b.toText();
    // Division: scale the dividend so the quotient has at least 39 digits.
    int k = static_cast<int>(rb.mag.size()) + 40 - static_cast<int>(ra.mag.size());
    Ref quot{ra.neg != rb.neg, divMag(ra.mag + std::string(static_cast<size_t>(k), '0'), rb.mag),
             ra.exp - rb.exp - k};
    ASSERT_EQ(render(a.div(b)), finish(quot)) << a.toText() << " / " << b.toText();
    // Comparison agrees with the sign of the exact difference.
    Ref diff = refAdd(ra, nb);
    int expect = diff.mag == "0" ? 0 : (diff.neg ? -1 : 1);
    ASSERT_EQ(a.compare(b), expect) << a.toText() << " <=> " << b.toText();
    if (spread == 3) {  // exact remainder, small quotients only
      // In a common unit the whole-number quotient is the truncated one. For 5.5 mod 2 the
      // magnitudes are 55 and 20, the quotient 2 and the remainder 15, or 1.5. The dividend gives
      // the sign.
      Ref ma = ra, mb = rb;
      int e = std::min(ma.exp, mb.exp);
      std::string am = trim(ma.mag + std::string(static_cast<size_t>(ma.exp - e), '0'));
      std::string bm = trim(mb.mag + std::string(static_cast<size_t>(mb.exp - e), '0'));
      std::string q = divMag(am, bm);
      Ref rem{ma.neg, subMag(am, mulMag(q, bm)), e};
      ASSERT_EQ(render(a.mod(b)), finish(rem)) << a.toText() << " mod " << b.toText();
    }
  }
}

TEST(NumberReference, BytesAndTextRoundTripRandomValues) {
  std::mt19937_64 rng(7);
  for (int iter = 0; iter < 3000; ++iter) {
    // Exponents down to -160 also produce values that underflow to zero.
    Number a = randomNumber(rng, -160, 100);
    auto b = a.toBytes();
    auto back = Number::fromBytes(b.bytes());
    ASSERT_TRUE(back.ok()) << a.toText();
    ASSERT_EQ(back->compare(a), 0) << a.toText();
    auto t = Number::fromText(a.toText());
    ASSERT_TRUE(t.ok()) << a.toText();
    ASSERT_EQ(t->compare(a), 0) << a.toText();
    // Longest case: a sign, 38 digits, a point and "E-130" make 1 + 38 + 1 + 5 = 45.
    ASSERT_LE(a.toText().size(), 45u);
  }
}
