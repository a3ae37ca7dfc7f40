// NUMBER conversions: integers, doubles, canonical text and the byte form.
#include <charconv>
#include <cmath>

#include "number_internal.h"

namespace core {

namespace {

// Decimal digits of c (no leading zeros; "0" for zero) into buf, returns length.
int coefDigits(u128 c, char* buf) {
  char tmp[40];
  int n = 0;
  // Each 128-bit division peels off 19 digits, the most whose every value fits a uint64_t, and the
  // remaining work is 64-bit. Digits land in tmp lowest first and are reversed at the end.
  while ((c >> 64) != 0) {
    u128 q = c / kPow10[19];
    uint64_t r = static_cast<uint64_t>(c - q * kPow10[19]);
    for (int i = 0; i < 19; ++i) {
      tmp[n++] = static_cast<char>('0' + r % 10);
      r /= 10;
    }
    c = q;
  }
  uint64_t x = static_cast<uint64_t>(c);
  do {
    tmp[n++] = static_cast<char>('0' + x % 10);
    x /= 10;
  } while (x != 0);
  while (n > 1 && tmp[n - 1] == '0') --n;  // only possible after a 19-digit chunk
  for (int i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
  return n;
}

bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

}  // namespace

// The value is digits × 10^exponent: 1200 comes out as "12" and 2. Zero returns early with the
// single digit "0".
Decimal Number::toDecimal() const {
  Decimal d;
  if (isZero()) {
    d.digits = "0";
    return d;
  }
  u128 c = coef();
  int e = exp_;
  normalize(c, e);
  char buf[40];
  int n = coefDigits(c, buf);
  d.negative = neg_;
  d.digits.assign(buf, n);
  d.exponent = e;
  return d;
}

// Places the point by comparing the exponent e with the digit count n: "12" with e = 2 gives 1200,
// "12345" with e = -2 gives 123.45, and "5" with e = -2 gives .05, with no 0 before the point.
std::string Number::toText() const {
  if (isZero()) return "0";
  Decimal d = toDecimal();
  const int n = static_cast<int>(d.digits.size());
  const int e = d.exponent;
  std::string out;
  if (d.negative) out += '-';
  if (e >= 0) {
    out += d.digits;
    out.append(static_cast<size_t>(e), '0');
  } else if (-e >= n) {
    out += '.';
    out.append(static_cast<size_t>(-e - n), '0');
    out += d.digits;
  } else {
    out.append(d.digits, 0, static_cast<size_t>(n + e));
    out += '.';
    out.append(d.digits, static_cast<size_t>(n + e));
  }
  // The limit counts sign and point too. 10^40 would take 41 characters, so it is written as
  // 1E+40.
  if (out.size() <= 40) return out;
  // Scientific form: one digit before the point.
  out.clear();
  if (d.negative) out += '-';
  out += d.digits[0];
  if (n > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  int x = e + n - 1;
  out += x < 0 ? "E-" : "E+";
  out += std::to_string(x < 0 ? -x : x);
  return out;
}

// Gathers up to 38 significant digits in c and tracks the scale apart, so the value is c × 10^(ex
// + droppedInt - fracKept). "0.00120" leaves c = 120 and fracKept = 5, hence 120 × 10^-5. Text
// left over after the number is an error.
Result<Number> Number::fromText(std::string_view t) {
  size_t i = 0, n = t.size();
  while (i < n && isBlank(t[i])) ++i;
  while (n > i && isBlank(t[n - 1])) --n;
  bool neg = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  u128 c = 0;
  int kept = 0, droppedInt = 0, fracKept = 0, firstDropped = -1;
  bool anyDigit = false, afterPoint = false;
  for (; i < n; ++i) {
    char ch = t[i];
    if (ch == '.') {
      if (afterPoint) return Status::BadNumberText;
      afterPoint = true;
      continue;
    }
    if (ch < '0' || ch > '9') break;
    anyDigit = true;
    int dg = ch - '0';
    if (c == 0 && dg == 0) {  // leading zero: only its position counts
      if (afterPoint) ++fracKept;
      continue;
    }
    if (kept < 38) {
      c = c * 10 + static_cast<unsigned>(dg);
      ++kept;
      if (afterPoint) ++fracKept;
    } else {
      // Only the first dropped digit matters, since it alone decides rounding half away from zero.
      // A dropped integer digit still raises the exponent by one; a dropped fraction digit changes
      // nothing.
      if (firstDropped < 0) firstDropped = dg;
      if (!afterPoint) ++droppedInt;
    }
  }
  if (!anyDigit) return Status::BadNumberText;
  long ex = 0;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) eneg = t[i++] == '-';
    size_t start = i;
    // ex stops growing once it reaches 100000, so a long run of exponent digits is consumed
    // without overflowing.
    for (; i < n && t[i] >= '0' && t[i] <= '9'; ++i)
      if (ex < 100000) ex = ex * 10 + (t[i] - '0');
    if (i == start) return Status::BadNumberText;
    if (eneg) ex = -ex;
  }
  if (i != n) return Status::BadNumberText;
  // Tested before the range checks, so "0e999" is zero and not an overflow.
  if (c == 0) return Number();
  long e = ex + droppedInt - fracKept;
  if (firstDropped >= 5) {
    ++c;
    // Rounding 38 nines up gives 10^38, one digit too many; 10^37 with the exponent raised by one
    // is the same value, and kept stays correct at 38.
    if (c == kCoefLimit) {
      c = kPow10[37];
      ++e;
    }
  }
  // e + kept - 1 is the exponent of the leading digit. It is checked while e is still a long,
  // before the narrowing cast below: too large is an error, too small becomes zero.
  if (e + kept - 1 > Number::kMaxExponent10) return Status::Overflow;
  if (e + kept - 1 < Number::kMinExponent10) return Number();
  return NumberOps::finish(neg, c, static_cast<int>(e));
}

Result<int64_t> Number::toInt64() const {
  if (isZero()) return int64_t{0};
  u128 c = coef();
  int e = exp_;
  normalize(c, e);
  if (e < 0) return Status::NotInteger;
  // With at most 19 digits in total, c × 10^e stays below 10^19, so the product cannot overflow
  // and kPow10 is indexed within 0 to 18.
  if (digits128(c) + e > 19) return Status::OutOfRange;
  u128 v = c * kPow10[e];
  // The negative side reaches one further, to 2^63. Negating in uint64_t lets that magnitude
  // become INT64_MIN without signed overflow.
  u128 limit = neg_ ? (u128{1} << 63) : (u128{1} << 63) - 1;
  if (v > limit) return Status::OutOfRange;
  return neg_ ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : static_cast<int64_t>(v);
}

Result<int32_t> Number::toInt32() const {
  Result<int64_t> v = toInt64();
  if (!v) return v.status();
  if (*v < INT32_MIN || *v > INT32_MAX) return Status::OutOfRange;
  return static_cast<int32_t>(*v);
}

double Number::toDouble() const {
  if (isZero()) return 0.0;
  u128 c = coef();
  int e = exp_;
  static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // Coefficients below 2^53 and powers of ten up to 10^22 are exact doubles, so the single
  // multiplication or division is the sole rounding. Other values go through text and from_chars.
  if (c < (u128{1} << 53) && e >= -22 && e <= 22) {
    double m = static_cast<double>(static_cast<uint64_t>(c));
    double v = e >= 0 ? m * kExact[e] : m / kExact[-e];  // one correctly rounded step
    return neg_ ? -v : v;
  }
  char buf[64];
  int n = coefDigits(c, buf);
  buf[n++] = 'e';
  auto r = std::to_chars(buf + n, buf + sizeof buf, e);
  double v = 0;
  std::from_chars(buf, r.ptr, v);
  return neg_ ? -v : v;
}

Result<Number> Number::fromDouble(double v) {
  if (!std::isfinite(v)) return Status::NotFinite;
  if (v == 0) return Number();
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);  // shortest
  return fromText(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

// Writes a base-100 exponent byte followed by one byte per digit pair. 123.45 has be = 1 and pairs
// 01 23 45, giving 0xC2, 2, 24, 46; -123.45 gives 0x3D, 100, 78, 56, 102.
NumberBytes Number::toBytes() const {
  NumberBytes out;
  if (isZero()) {
    out.data[0] = 0x80;
    out.size = 1;
    return out;
  }
  u128 c = coef();
  int e = exp_;
  normalize(c, e);
  char dg[42];
  int n = coefDigits(c, dg + 1);
  int msd = e + n - 1;
  int be = msd >= 0 ? msd / 2 : -((-msd + 1) / 2);  // floor(msd / 2)
  char* s = dg + 1;
  // Pairs must line up with the decimal point, so an even leading exponent needs a 0 in front; dg
  // keeps its first slot free for it. An odd count is then filled with a 0 at the end.
  if (msd == 2 * be) {  // leading digit is the low digit of its pair
    --s;
    *s = '0';
    ++n;
  }
  if (n % 2) s[n++] = '0';
  int pairs = n / 2;
  out.data[0] = static_cast<uint8_t>(neg_ ? 0x3E - be : 0xC1 + be);
  for (int i = 0; i < pairs; ++i) {
    int d = (s[2 * i] - '0') * 10 + (s[2 * i + 1] - '0');
    out.data[1 + i] = static_cast<uint8_t>(neg_ ? 101 - d : d + 1);
  }
  out.size = static_cast<uint8_t>(1 + pairs);
  // 102 exceeds every complemented pair byte (2 to 101), so in byte order -1 (0x3E, 100, 102)
  // sorts after -1.01 (0x3E, 100, 100, 102).
  if (neg_) out.data[out.size++] = 102;
  return out;
}

NumberBytes Number::toPrefixedBytes() const {
  NumberBytes bare = toBytes();
  NumberBytes out;
  out.data[0] = bare.size;
  for (int i = 0; i < bare.size; ++i) out.data[1 + i] = bare.data[i];
  out.size = static_cast<uint8_t>(bare.size + 1);
  return out;
}

namespace {

// The checks of the bare byte form, all but zero (the single byte 0x80), in
// one pass over the bytes; with Decode, also the value as sign, coefficient
// and exponent (up to 18 digits gathered in 64 bits, the common case).
template <bool Decode>
bool readBytes(std::span<const uint8_t> b, bool& neg, u128& coef, int& exp) {
  if (b.size() < 2 || b.size() > static_cast<size_t>(Number::kMaxBytes)) return false;
  neg = b[0] < 0x80;
  size_t end = b.size();
  if (neg) {
    if (b[end - 1] != 102) return false;
    --end;
  }
  const size_t pairs = end - 1;
  if (pairs == 0 || pairs > 20) return false;
  const int be = neg ? 0x3E - b[0] : b[0] - 0xC1;
  if (be < -65 || be > 62) return false;
  const int flip = neg ? 101 : -1;  // digit = flip - byte (negative) or byte + flip (positive)
  auto digitAt = [&](size_t i) { return neg ? flip - b[i] : b[i] + flip; };
  uint64_t low = 0;
  u128 c = 0;
  for (size_t i = 1; i < end; ++i) {
    const int d = digitAt(i);
    if (d < 0 || d > 99) return false;
    if constexpr (Decode) {
      if (i + 1 < end) {  // the last pair is added below
        // The first nine pairs, 18 digits, fit in low; the tenth moves the running value over to
        // the 128-bit c.
        if (i < 10) low = low * 100 + static_cast<unsigned>(d);
        else c = (i == 10 ? u128{low} : c) * 100 + static_cast<unsigned>(d);
      }
    }
  }
  const int first = digitAt(1), last = digitAt(end - 1);
  // A zero pair at either end would be padding, giving the same value a second encoding.
  if (first == 0 || last == 0) return false;
  // A last pair ending in 0 adds one digit: keeps a 38-digit coefficient below 10^38.
  const bool lastTen = last % 10 == 0;
  // Twenty pairs therefore pass only when the first is below 10 and the last ends in 0: 40 - 1 - 1
  // = 38.
  const int digits = 2 * static_cast<int>(pairs) - (first < 10) - lastTen;
  if (digits > 38) return false;
  if constexpr (Decode) {
    const unsigned tail = lastTen ? static_cast<unsigned>(last / 10) : static_cast<unsigned>(last);
    const unsigned scale = lastTen ? 10 : 100;
    if (pairs <= 9)  // at most 18 digits: all of it in 64 bits
      c = low * scale + tail;
    else
      c = (pairs <= 10 ? u128{low} : c) * scale + tail;
    coef = c;
    // Each pair after the first lowers the exponent by 2, and a dropped final 0 adds 1 back. 120
    // is stored as pairs 01 20 with be = 1, so c = 12 and exp = 2 × (1 - 1) + 1 = 1.
    exp = 2 * (be - static_cast<int>(pairs - 1)) + (lastTen ? 1 : 0);
  }
  return true;
}

}  // namespace

bool Number::isBytes(std::span<const uint8_t> b) {
  if (b.size() == 1) return b[0] == 0x80;
  bool neg = false;
  u128 c = 0;
  int e = 0;
  return readBytes<false>(b, neg, c, e);
}

Result<Number> Number::fromBytes(std::span<const uint8_t> b) {
  if (b.size() == 1 && b[0] == 0x80) return Number();
  bool neg = false;
  u128 c = 0;
  int e = 0;
  if (!readBytes<true>(b, neg, c, e)) return Status::BadNumberBytes;
  return NumberOps::finish(neg, c, e);
}

// The first byte gives the length of the bare form. The span may be longer than that, and bytes
// beyond the stated length are ignored.
Result<Number> Number::fromPrefixedBytes(std::span<const uint8_t> b) {
  if (b.empty() || b[0] == 0 || b[0] > kMaxBytes || b.size() < static_cast<size_t>(b[0]) + 1)
    return Status::BadNumberBytes;
  return fromBytes(b.subspan(1, b[0]));
}

}  // namespace core
