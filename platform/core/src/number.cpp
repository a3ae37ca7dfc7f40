// NUMBER arithmetic: exact on a 128-bit coefficient where the aligned
// operands fit, and on 256-bit intermediates otherwise; one rounding (half
// away from zero) to 38 significant digits per operation.
#include "number_internal.h"

namespace core {

namespace {

// Exponents for which any coefficient of up to 38 digits is in range.
constexpr int kSafeExpLow = Number::kMinExponent10;
constexpr int kSafeExpHigh = Number::kMaxExponent10 - 37;

// Rounds a coefficient below 2^128 with at most 39 digits to 38.
inline void round39(u128& c, int& exp) {
  if (c >= kCoefLimit) {
    u128 q = c / 10;
    unsigned r = static_cast<unsigned>(c - q * 10);
    c = q + (r >= 5);
    ++exp;
    if (c == kCoefLimit) {
      c = kPow10[37];
      ++exp;
    }
  }
}

int msdOf(u128 c, int exp) { return exp + digits128(c) - 1; }

}  // namespace

Result<Number> NumberOps::finish(bool neg, u128 c, int exp) {
  if (c == 0) return Number();
  if (exp < kSafeExpLow || exp > kSafeExpHigh) {
    int msd = msdOf(c, exp);
    if (msd > Number::kMaxExponent10) return Status::Overflow;
    if (msd < Number::kMinExponent10) return Number();
  }
  return raw(neg, c, exp);
}

Result<Number> NumberOps::finishWide(bool neg, U256 c, int exp) {
  int nd = digits256(c);
  if (nd > 38) {
    // Drop k digits (k <= 38: products have at most 76) in at most two
    // divisions; the first dropped digit decides the rounding.
    int k = nd - 38;
    int last = k > 19 ? 19 : k;
    if (k > last) c.divSmall(static_cast<uint64_t>(kPow10[k - last]));
    uint64_t rem = c.divSmall(static_cast<uint64_t>(kPow10[last]));
    unsigned r = static_cast<unsigned>(rem / static_cast<uint64_t>(kPow10[last - 1]));
    u128 q = c.low128() + (r >= 5);
    exp += k;
    if (q == kCoefLimit) {
      q = kPow10[37];
      ++exp;
    }
    return finish(neg, q, exp);
  }
  return finish(neg, c.low128(), exp);
}

Number Number::fromInt64(int64_t v) {
  uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  return NumberOps::raw(v < 0, m, 0);
}

Result<Number> Number::fromParts(bool negative, u128 c, int exponent) {
  if (c >= kCoefLimit) {
    U256 w = U256::from(c);
    return NumberOps::finishWide(negative, w, exponent);
  }
  return NumberOps::finish(negative, c, exponent);
}

int Number::digitCount() const { return digits128(coef()); }

bool Number::isInteger() const {
  if (exp_ >= 0 || isZero()) return true;
  u128 c = coef();
  int e = exp_;
  normalize(c, e);
  return e >= 0;
}

Number Number::negate() const {
  Number r = *this;
  if (!isZero()) r.neg_ = !neg_;
  return r;
}

Number Number::abs() const {
  Number r = *this;
  r.neg_ = false;
  return r;
}

namespace {

// Sum of two values given as parts; `bneg` already carries the sign of the
// second operand (flipped for subtraction).
Result<Number> addParts(bool aneg, u128 ca, int ea, bool bneg, u128 cb, int eb) {
  if (cb == 0) return NumberOps::finish(aneg, ca, ea);
  if (ca == 0) return NumberOps::finish(bneg, cb, eb);
  if (ea < eb) {
    std::swap(aneg, bneg);
    std::swap(ca, cb);
    std::swap(ea, eb);
  }
  // Now ea >= eb: scale a down to b's exponent when it stays below 10^38.
  int d = ea - eb;
  if (d == 0 || (d <= 38 && ca < kPow10[38 - d])) {
    u128 a = ca * kPow10[d];
    int e = eb;
    if (aneg == bneg) {
      u128 s = a + cb;  // < 2 × 10^38 < 2^128
      round39(s, e);
      return NumberOps::finish(aneg, s, e);
    }
    if (a >= cb) return NumberOps::finish(aneg, a - cb, e);
    return NumberOps::finish(bneg, cb - a, e);
  }
  // Wide case. Order by leading-digit position; a operand far below the
  // other's 38-digit window cannot change the rounded result.
  int ma = msdOf(ca, ea), mb = msdOf(cb, eb);
  if (ma < mb) {
    std::swap(aneg, bneg);
    std::swap(ca, cb);
    std::swap(ea, eb);
    std::swap(ma, mb);
  }
  if (mb <= ma - 40) return NumberOps::finish(aneg, ca, ea);
  // Digits of b below position p only matter as "something non-zero": keep
  // them as a single 1 one position lower.
  int p = ma - 41;
  if (eb < p) {
    int t = p - eb;
    u128 hiPart = cb / kPow10[t];
    bool sticky = hiPart * kPow10[t] != cb;
    cb = hiPart * 10 + (sticky ? 1 : 0);
    eb = p - 1;
  }
  int e = ea < eb ? ea : eb;
  U256 A = U256::from(ca), B = U256::from(cb);
  A.mulPow10(ea - e);
  B.mulPow10(eb - e);
  if (aneg == bneg) {
    A.add(B);
    return NumberOps::finishWide(aneg, A, e);
  }
  int c = A.cmp(B);
  if (c == 0) return Number();
  if (c > 0) {
    A.sub(B);
    return NumberOps::finishWide(aneg, A, e);
  }
  B.sub(A);
  return NumberOps::finishWide(bneg, B, e);
}

}  // namespace

Result<Number> Number::add(const Number& b) const {
  return addParts(neg_, coef(), exp_, b.neg_, b.coef(), b.exp_);
}

Result<Number> Number::sub(const Number& b) const {
  return addParts(neg_, coef(), exp_, !b.neg_, b.coef(), b.exp_);
}

Result<Number> Number::mul(const Number& b) const {
  bool n = neg_ != b.neg_;
  int e = exp_ + b.exp_;
  if ((hi_ | b.hi_) == 0) {
    u128 p = static_cast<u128>(lo_) * b.lo_;
    if (p == 0) return Number();
    round39(p, e);  // p < 2^128 has at most 39 digits
    return NumberOps::finish(n, p, e);
  }
  if (isZero() || b.isZero()) return Number();
  return NumberOps::finishWide(n, mul128(coef(), b.coef()), e);
}

Result<Number> Number::div(const Number& b) const {
  if (b.isZero()) return Status::DivideByZero;
  if (isZero()) return Number();
  bool n = neg_ != b.neg_;
  int e = exp_ - b.exp_;
  if ((hi_ | b.hi_) == 0) {
    // Long division in chunks of up to 19 digits until 38 digits are known,
    // then one more digit decides the rounding.
    uint64_t d = b.lo_;
    u128 q = lo_ / d;
    uint64_t r = lo_ % d;
    int nd = digits128(q);
    while (nd < 38 && r != 0) {
      int k = 38 - nd;
      if (k > 19) k = 19;
      u128 x = static_cast<u128>(r) * static_cast<uint64_t>(kPow10[k]);
      u128 chunk = x / d;
      r = static_cast<uint64_t>(x - chunk * d);
      q = q * kPow10[k] + chunk;
      e -= k;
      nd = digits128(q);
    }
    if (r != 0) {
      u128 x = static_cast<u128>(r) * 10;
      if (x / d >= 5) ++q;
      if (q == kCoefLimit) {
        q = kPow10[37];
        ++e;
      }
    }
    return NumberOps::finish(n, q, e);
  }
  u128 ca = coef(), cb = b.coef();
  int k = digits128(cb) + 39 - digits128(ca);  // quotient gets 39 or 40 digits
  U256 num = U256::from(ca);
  num.mulPow10(k);
  divmod256(num, cb);
  return NumberOps::finishWide(n, num, e - k);
}

Result<Number> Number::mod(const Number& b) const {
  if (b.isZero() || isZero()) return *this;
  u128 ca = coef(), cb = b.coef();
  int ea = exp_, eb = b.exp_;
  if (msdOf(ca, ea) < msdOf(cb, eb)) return *this;  // |a| < |b|
  u128 r;
  int e;
  if (ea >= eb) {
    e = eb;
    r = ca % cb;
    int d = ea - eb;
    while (d > 0 && r != 0) {
      int s = d > 19 ? 19 : d;
      U256 x = U256::from(r);
      x.mulSmall(static_cast<uint64_t>(kPow10[s]));
      r = divmod256(x, cb);
      d -= s;
    }
  } else {
    e = ea;
    U256 B = U256::from(cb);
    B.mulPow10(eb - ea);  // at most 37 places, see the leading-digit test above
    r = (B.fits128() && B.low128() <= ca) ? ca % B.low128() : ca;
  }
  return NumberOps::finish(r == 0 ? false : neg_, r, e);
}

Result<Number> Number::round(int places) const {
  if (isZero() || exp_ >= -places) return *this;
  u128 c = coef();
  long k = -static_cast<long>(places) - exp_;  // digits to drop, >= 1
  int nd = digits128(c);
  if (k > nd) return Number();
  u128 q = c / kPow10[k - 1];
  unsigned r = static_cast<unsigned>(q % 10);
  q = q / 10 + (r >= 5);
  return NumberOps::finish(neg_, q, exp_ + static_cast<int>(k));
}

Number Number::trunc(int places) const {
  if (isZero() || exp_ >= -places) return *this;
  long k = -static_cast<long>(places) - exp_;
  if (k > digits128(coef())) return Number();
  u128 q = coef() / kPow10[k];
  if (q == 0) return Number();
  return NumberOps::raw(neg_, q, exp_ + static_cast<int>(k));
}

Result<Number> Number::constrain(int precision, int scale) const {
  if (precision < 1 || precision > kMaxDigits) return Status::BadArgument;
  Result<Number> r = round(scale);
  if (!r || r->isZero()) return r;
  int msd = r->exp_ + r->digitCount() - 1;
  if (msd >= precision - scale) return Status::OutOfRange;
  return r;
}

Result<Number> Number::roundSignificant(int digits) const {
  if (digits < 1 || digits > kMaxDigits) return Status::BadArgument;
  if (isZero()) return *this;
  const int msd = exp_ + digitCount() - 1;
  return round(digits - 1 - msd);
}

Result<Number> Number::floor() const {
  Number t = trunc(0);
  if (neg_ && t.compare(*this) != 0) return t.sub(fromInt64(1));
  return t;
}

Result<Number> Number::ceil() const {
  Number t = trunc(0);
  if (!neg_ && !isZero() && t.compare(*this) != 0) return t.add(fromInt64(1));
  return t;
}

Result<Number> Number::power(int64_t n) const {
  if (n == 0) return fromInt64(1);
  if (n < 0) {
    if (isZero()) return Status::DivideByZero;
    // n == INT64_MIN cannot be negated; the result underflows or overflows anyway.
    Result<Number> p = power(n == INT64_MIN ? INT64_MAX : -n);
    if (!p) return p.status() == Status::Overflow ? Result<Number>(Number()) : p;
    return fromInt64(1).div(*p);
  }
  Number result = fromInt64(1), base = *this;
  uint64_t m = static_cast<uint64_t>(n);
  while (true) {
    if (m & 1) {
      Result<Number> r = result.mul(base);
      if (!r) return r;
      result = *r;
    }
    m >>= 1;
    if (m == 0) break;
    Result<Number> s = base.mul(base);
    if (!s) return s;
    base = *s;
  }
  return result;
}

Result<Number> Number::sqrt() const {
  if (neg_) return Status::BadArgument;
  if (isZero()) return Number();
  // Scale the coefficient to 75 or 76 digits with an even exponent; its
  // integer root then has 38 digits, and the remainder decides rounding.
  u128 c = coef();
  int e = exp_;
  int k = 75 - digits128(c);
  if ((e - k) % 2 != 0) ++k;
  U256 n = U256::from(c);
  n.mulPow10(k);
  e -= k;
  U256 res, bit;
  int top = (n.bitLength() - 1) & ~1;
  bit.setBit(top);
  while (!bit.isZero()) {
    U256 t = res;
    t.add(bit);
    if (n.cmp(t) >= 0) {
      n.sub(t);
      res.shr1();
      res.add(bit);
    } else {
      res.shr1();
    }
    bit.shr1();
    bit.shr1();
  }
  // Round half up: the root is at least res + 1/2 when n - res² > res.
  if (n.cmp(res) > 0) res.add(U256::from(1));
  return NumberOps::finishWide(false, res, e / 2);
}

int Number::compare(const Number& b) const {
  if (neg_ != b.neg_) {
    if (isZero() && b.isZero()) return 0;
    return neg_ ? -1 : 1;
  }
  int sgn = neg_ ? -1 : 1;
  if (isZero() || b.isZero()) {
    if (isZero() && b.isZero()) return 0;
    return isZero() ? -1 : 1;  // both non-negative here
  }
  u128 ca = coef(), cb = b.coef();
  int ea = exp_, eb = b.exp_;
  if (ea != eb) {
    int ma = msdOf(ca, ea), mb = msdOf(cb, eb);
    if (ma != mb) return ma < mb ? -sgn : sgn;
    if (ea > eb) ca *= kPow10[ea - eb];
    else cb *= kPow10[eb - ea];
  }
  if (ca == cb) return 0;
  return ca < cb ? -sgn : sgn;
}

}  // namespace core
