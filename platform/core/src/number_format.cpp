// Number masks: compiling, writing numbers (TO_CHAR) and reading them
// (TO_NUMBER).
#include "core/number_format.h"

#include "number_internal.h"

namespace core {

namespace {

// Turns a textual mask into counts, flags and a list of integer positions, then uses them to lay
// out a number as text or to read text back. compile must come first: it rejects bad masks, and
// the other methods rely on the combinations it lets through without checking again. format sends
// hexadecimal and EEEE masks to their own writers and lays out the rest itself, returning a row of
// # when the value does not fit. parse strips sign and currency, rewrites the rest as plain number
// text and hands that to Number::fromText.
char upperOf(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// word must be in upper case, since only s is folded. pos must not exceed s.size(), or the
// unsigned subtraction wraps.
bool startsWithNoCase(std::string_view s, size_t pos, std::string_view word) {
  if (s.size() - pos < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (upperOf(s[pos + i]) != word[i]) return false;
  return true;
}

Number pow10Number(int k) { return *Number::fromParts(false, 1, k); }

}  // namespace

// One pass from left to right. digitsSeen decides whether S or L counts as leading or trailing and
// bars FM and B once digits have begun; digitsDone closes the digit part, after which only sign
// and currency elements pass. Rules that need the whole mask are checked after the loop.
Result<NumberFormat> NumberFormat::compile(std::string_view m) {
  NumberFormat f;
  bool digitsSeen = false, digitsDone = false;
  int hexZeros = 0;
  size_t i = 0;
  while (i < m.size()) {
    char c = upperOf(m[i]);
    if (digitsDone && c != 'S' && c != 'M' && c != 'P' && c != 'L')
      return Status::BadNumberMask;  // only a trailing sign or currency may follow
    if (startsWithNoCase(m, i, "FM")) {
      if (f.fm_ || digitsSeen) return Status::BadNumberMask;
      f.fm_ = true;
      i += 2;
    } else if (startsWithNoCase(m, i, "MI") || startsWithNoCase(m, i, "PR")) {
      if (!digitsSeen || f.sign_ != Sign::Default) return Status::BadNumberMask;
      f.sign_ = c == 'M' ? Sign::Minus : Sign::Brackets;
      digitsDone = true;
      i += 2;
    } else if (startsWithNoCase(m, i, "EEEE")) {
      if (!digitsSeen || f.eeee_ || f.hasV_) return Status::BadNumberMask;
      for (const auto& p : f.intPos_)
        if (p.group) return Status::BadNumberMask;
      f.eeee_ = true;
      digitsDone = true;
      i += 4;
    } else if (c == 'S') {
      if (f.sign_ != Sign::Default) return Status::BadNumberMask;
      f.sign_ = digitsSeen ? Sign::Trailing : Sign::Leading;
      if (digitsSeen) digitsDone = true;
      ++i;
    } else if (c == 'L') {
      if (f.currency_ != Currency::None || f.dollar_) return Status::BadNumberMask;
      f.currency_ = digitsSeen ? Currency::Trailing : Currency::Leading;
      if (digitsSeen) digitsDone = true;
      ++i;
    } else if (c == '$') {
      if (f.dollar_ || f.currency_ != Currency::None) return Status::BadNumberMask;
      f.dollar_ = true;
      ++i;
    } else if (c == 'B') {
      if (f.blankZero_ || digitsSeen) return Status::BadNumberMask;
      f.blankZero_ = true;
      ++i;
    } else if (c == 'X') {
      // With mixed case, the last X of the mask decides the case of the output digits.
      f.hexLower_ = m[i] == 'x';
      ++f.hexDigits_;
      digitsSeen = true;
      ++i;
    } else if (c == '9' || c == '0') {
      digitsSeen = true;
      if (f.hexDigits_ > 0) return Status::BadNumberMask;
      // Counts zeros only while every integer position so far is a 0, so hexZeros equals
      // intDigits_ exactly when no 9 came up. That is how "00XX" passes the hexadecimal check
      // below and "09XX" fails it.
      if (c == '0' && f.hexDigits_ == 0 && f.intDigits_ == hexZeros) ++hexZeros;
      if (f.hasDecimal_) {
        // Remembers the last 0 of the fraction: under FM, format keeps fraction digits up to this
        // position even when they are zeros.
        if (c == '0') f.lastFracZero_ = f.fracDigits_;
        ++f.fracDigits_;
      } else {
        if (f.hasV_) ++f.vDigits_;
        // From the first 0 onward, empty integer positions print as 0 and not as blanks, even
        // where the mask has a 9.
        if (c == '0' && f.firstZero_ < 0) f.firstZero_ = f.intDigits_;
        f.intPos_.push_back({false, false});
        ++f.intDigits_;
      }
      ++i;
    } else if (c == ',' || c == 'G') {
      if (!digitsSeen || f.hasDecimal_ || f.hasV_ || f.hexDigits_) return Status::BadNumberMask;
      f.intPos_.push_back({true, c == 'G'});
      ++i;
    } else if (c == '.' || c == 'D') {
      if (f.hasDecimal_ || f.hasV_ || f.hexDigits_) return Status::BadNumberMask;
      f.hasDecimal_ = true;
      f.decimalNls_ = c == 'D';
      digitsSeen = true;
      ++i;
    } else if (c == 'V') {
      if (f.hasV_ || f.hasDecimal_) return Status::BadNumberMask;
      f.hasV_ = true;
      ++i;
    } else {
      return Status::BadNumberMask;
    }
  }
  if (f.hexDigits_ > 0) {
    // Hexadecimal masks take only X, leading zeros and FM.
    if (f.hasDecimal_ || f.hasV_ || f.eeee_ || f.dollar_ || f.blankZero_ ||
        f.currency_ != Currency::None || f.sign_ != Sign::Default ||
        f.intDigits_ != hexZeros)
      return Status::BadNumberMask;
    // Leading zeros are digit positions too, so "00XX" holds four hexadecimal digits.
    f.hexDigits_ += hexZeros;
    return f;
  }
  if (f.intDigits_ == 0 && f.fracDigits_ == 0) return Status::BadNumberMask;
  // A group separator needs a digit position after it, so "999," and "9,.9" are refused.
  if (!f.intPos_.empty() && f.intPos_.back().group) return Status::BadNumberMask;
  return f;
}

// Counts the full width before any FM trimming, with one place for the sign or two for brackets.
// "$999.99" takes 1 + 1 + 3 + 1 + 2 = 8. format uses it for the length of its # row and of a
// blanked zero.
int NumberFormat::width(const NumberSymbols& sym) const {
  if (hexDigits_ > 0) return hexDigits_ + 1;
  int w = sign_ == Sign::Brackets ? 2 : 1;
  if (dollar_) ++w;
  if (currency_ != Currency::None) w += static_cast<int>(sym.currency.size());
  w += static_cast<int>(intPos_.size()) + (hasDecimal_ ? 1 : 0) + fracDigits_;
  if (eeee_) w += 4;
  return w;
}

// Rounds to an integer first; a negative value, or one with too many digits, gives the # row. 255
// prints as " 00FF" under "0XXX" and as "   FF" under "XXXX".
std::string NumberFormat::formatHex(const Number& v) const {
  std::string hashes(static_cast<size_t>(hexDigits_ + 1), '#');
  Result<Number> r = v.round(0);
  if (!r || r->isNegative()) return hashes;
  Decimal d = r->toDecimal();
  // At most 38 decimal digits keeps x below 10^38, so the multiplications below cannot overflow
  // 128 bits.
  if (d.exponent + static_cast<int>(d.digits.size()) > 38) return hashes;
  u128 x = 0;
  for (char c : d.digits) x = x * 10 + static_cast<unsigned>(c - '0');
  for (int e = 0; e < d.exponent; ++e) x *= 10;
  std::string h;
  const char* digits = hexLower_ ? "0123456789abcdef" : "0123456789ABCDEF";
  do {
    h.insert(h.begin(), digits[static_cast<unsigned>(x & 15)]);
    x >>= 4;
  } while (x != 0);
  if (static_cast<int>(h.size()) > hexDigits_) return hashes;
  int zeros = intDigits_;  // leading 0 positions of the mask
  int pad = hexDigits_ - static_cast<int>(h.size());
  std::string out;
  out.append(static_cast<size_t>(pad), zeros > 0 ? '0' : ' ');
  out += h;
  // FM removes blanks only; zeros that come from a leading 0 in the mask stay.
  if (fm_) {
    size_t b = out.find_first_not_of(' ');
    return out.substr(b);
  }
  return " " + out;
}

std::string NumberFormat::formatScientific(const Number& v) const {
  const int sig = 1 + fracDigits_;
  std::string mant;
  int exp10 = 0;
  if (!v.isZero()) {
    Decimal d = v.toDecimal();
    int msd = d.exponent + static_cast<int>(d.digits.size()) - 1;
    // Turns a count of significant digits into decimal places. For 1234 under "9.9EEEE", sig = 2
    // and msd = 3, so it rounds at -2 places to 1200 and prints 1.2E+03.
    Result<Number> r = v.round(sig - 1 - msd);
    if (!r) return std::string(static_cast<size_t>(width()), '#');
    d = r->toDecimal();
    // Rounding can carry into a new leading digit, so the exponent is taken again: 9.96 with two
    // digits becomes 10 and prints as 1.0E+01.
    msd = d.exponent + static_cast<int>(d.digits.size()) - 1;
    mant = d.digits;
    exp10 = msd;
  }
  // Supplies the trailing zeros that toDecimal leaves out, and all the digits when the value is
  // zero and mant is still empty.
  mant.resize(static_cast<size_t>(sig), '0');
  std::string body(static_cast<size_t>(intDigits_ > 1 ? intDigits_ - 1 : 0), ' ');
  size_t lead = body.size();
  body += mant[0];
  if (hasDecimal_) body += '.';
  body += mant.substr(1);
  body += exp10 < 0 ? "E-" : "E+";
  int ax = exp10 < 0 ? -exp10 : exp10;
  if (ax < 10) body += '0';
  body += std::to_string(ax);
  bool neg = v.isNegative();
  std::string signText = neg ? "-" : (sign_ == Sign::Leading ? "+" : " ");
  std::string out = body.substr(0, lead) + (sign_ == Sign::Trailing ? "" : signText) + body.substr(lead);
  if (sign_ == Sign::Trailing) out += neg ? "-" : "+";
  if (fm_) {
    size_t b = out.find_first_not_of(' ');
    out = out.substr(b);
  }
  return out;
}

std::string NumberFormat::format(const Number& value, const NumberSymbols& sym) const {
  if (hexDigits_ > 0) return formatHex(value);
  const std::string hashes(static_cast<size_t>(width(sym)), '#');
  Number v = value;
  // Digits after V shift the value left before rounding: 1.23 under "99V9" becomes 12.3 and prints
  // as 12.
  if (vDigits_ > 0) {
    Result<Number> s = v.mul(pow10Number(vDigits_));
    if (!s) return hashes;
    v = *s;
  }
  if (eeee_) return formatScientific(v);
  Result<Number> r = v.round(fracDigits_);
  if (!r) return hashes;
  // The sign comes from the rounded value, so -0.4 under "9" prints as a plain 0 without a minus.
  const bool neg = r->isNegative();
  if (blankZero_ && r->isZero()) return fm_ ? std::string() : std::string(hashes.size(), ' ');

  // Integer and fraction digits of the rounded value.
  Decimal d = r->toDecimal();
  std::string ip, fp;
  if (!r->isZero()) {
    int n = static_cast<int>(d.digits.size());
    // point may lie past the digits or before them. 1200 is "12" with point 4, so zeros are
    // appended; 123.45 splits at 3; 0.05 is "5" with point -1, so one zero goes in front and the
    // fraction is "05".
    int point = n + d.exponent;  // digits before the decimal point
    if (point > 0) {
      ip = point >= n ? d.digits + std::string(static_cast<size_t>(point - n), '0')
                      : d.digits.substr(0, static_cast<size_t>(point));
    }
    std::string frac = point >= n ? std::string()
                       : point >= 0 ? d.digits.substr(static_cast<size_t>(point))
                                    : std::string(static_cast<size_t>(-point), '0') + d.digits;
    fp = frac;
  }
  // The value is already rounded to fracDigits_ places, so this only adds zeros and never cuts a
  // digit.
  fp.resize(static_cast<size_t>(fracDigits_), '0');
  if (static_cast<int>(ip.size()) > intDigits_) return hashes;

  if (fm_) {  // trailing zeros of 9 positions go
    size_t keep = static_cast<size_t>(lastFracZero_ + 1);
    while (fp.size() > keep && fp.back() == '0') fp.pop_back();
  }
  // A zero integer part shows as one 0 when nothing else would show.
  bool showZero = ip.empty() && firstZero_ < 0 && (fp.empty() || !hasDecimal_);
  std::string body;
  int digitIndex = 0;
  bool printed = false;
  // Right-aligns the integer digits: 12 under "9,999" starts at digit position 2 of 4. digitIndex
  // skips separators, so it counts digit positions only.
  const int firstDigit = intDigits_ - static_cast<int>(ip.size());
  for (const IntPos& p : intPos_) {
    if (p.group) {
      // A separator before the first printed digit becomes a blank, which keeps the width without
      // showing a stray comma.
      body += printed ? (p.nlsChar ? sym.group : ',') : ' ';
      continue;
    }
    char ch = ' ';
    if (digitIndex >= firstDigit) ch = ip[static_cast<size_t>(digitIndex - firstDigit)];
    else if (firstZero_ >= 0 && digitIndex >= firstZero_) ch = '0';
    else if (showZero && digitIndex == intDigits_ - 1) ch = '0';
    if (ch != ' ') printed = true;
    body += ch;
    ++digitIndex;
  }
  if (hasDecimal_) body += decimalNls_ ? sym.decimal : '.';
  body += fp;

  std::string prefix;
  switch (sign_) {
    case Sign::Default: prefix = neg ? "-" : " "; break;
    case Sign::Leading: prefix = neg ? "-" : "+"; break;
    case Sign::Brackets: prefix = neg ? "<" : " "; break;
    default: break;
  }
  if (dollar_) prefix += '$';
  if (currency_ == Currency::Leading) prefix += sym.currency;
  // The prefix goes directly before the first visible character, after the blanks, so -5 under
  // "$999" comes out as "  -$5".
  size_t lead = body.find_first_not_of(' ');
  if (lead == std::string::npos) lead = body.size();
  std::string out = body.substr(0, lead) + prefix + body.substr(lead);
  switch (sign_) {
    case Sign::Trailing: out += neg ? '-' : '+'; break;
    case Sign::Minus: out += neg ? '-' : ' '; break;
    case Sign::Brackets: out += neg ? '>' : ' '; break;
    default: break;
  }
  if (currency_ == Currency::Trailing) out += sym.currency;
  if (fm_) {
    size_t b = out.find_first_not_of(' ');
    size_t e = out.find_last_not_of(' ');
    out = b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
  }
  return out;
}

// Surrounding spaces are dropped, then the sign, then the currency; what remains has to be
// consumed completely. Fewer digits than the mask allows are accepted, more are not.
Result<Number> NumberFormat::parse(std::string_view text, const NumberSymbols& sym) const {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return Status::BadNumberText;
  size_t e = text.find_last_not_of(' ');
  std::string_view t = text.substr(b, e - b + 1);

  if (hexDigits_ > 0) {
    if (t.size() > static_cast<size_t>(hexDigits_)) return Status::BadNumberText;
    u128 x = 0;
    for (char c : t) {
      char u = upperOf(c);
      int dgt = isDigit(u) ? u - '0' : (u >= 'A' && u <= 'F') ? u - 'A' + 10 : -1;
      if (dgt < 0) return Status::BadNumberText;
      x = x * 16 + static_cast<unsigned>(dgt);
    }
    return Number::fromParts(false, x, 0);
  }

  bool neg = false;
  auto take = [&](std::string_view s) {
    if (t.substr(0, s.size()) == s) {
      t.remove_prefix(s.size());
      return true;
    }
    return false;
  };
  auto takeBack = [&](std::string_view s) {
    // The size test must come first, because the subtraction would wrap for text shorter than s.
    if (t.size() >= s.size() && t.substr(t.size() - s.size()) == s) {
      t.remove_suffix(s.size());
      return true;
    }
    return false;
  };
  switch (sign_) {
    case Sign::Brackets:
      if (take("<")) {
        if (!takeBack(">")) return Status::BadNumberText;
        neg = true;
      }
      break;
    case Sign::Minus: neg = takeBack("-"); break;
    // S masks demand an explicit sign, + included. MI, PR and plain masks take an unsigned number
    // as positive.
    case Sign::Trailing:
      if (takeBack("-")) neg = true;
      else if (!takeBack("+")) return Status::BadNumberText;
      break;
    case Sign::Leading:
      if (take("-")) neg = true;
      else if (!take("+")) return Status::BadNumberText;
      break;
    case Sign::Default:
      if (take("-")) neg = true;
      else take("+");
      break;
  }
  if (dollar_ && !take("$")) return Status::BadNumberText;
  if (currency_ == Currency::Leading && !take(sym.currency)) return Status::BadNumberText;
  if (currency_ == Currency::Trailing && !takeBack(sym.currency)) return Status::BadNumberText;
  if (sign_ == Sign::Default && !neg && take("-")) neg = true;  // "$-5"

  std::string clean;
  if (neg) clean += '-';
  size_t i = 0;
  int intCount = 0, fracCount = 0;
  bool anyDigit = false, comma = false, nlsGroup = false;
  for (const auto& p : intPos_) {
    // Only the separator kinds present in the mask are accepted in the text.
    comma |= p.group && !p.nlsChar;
    nlsGroup |= p.group && p.nlsChar;
  }
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (isDigit(c)) {
      clean += c;
      ++intCount;
      anyDigit = true;
    } else if (intCount > 0 && ((comma && c == ',') || (nlsGroup && c == sym.group))) {
      // A separator must stand between two digits and is left out of clean. Its place is not
      // compared with the mask, so "1,23" reads as 123 under "9,999".
      if (i + 1 >= t.size() || !isDigit(t[i + 1])) return Status::BadNumberText;
    } else {
      break;
    }
  }
  if (i < t.size() && hasDecimal_ && t[i] == (decimalNls_ ? sym.decimal : '.')) {
    // clean gets a plain '.' whatever symbol the text used, as that is the only point fromText
    // reads.
    clean += '.';
    for (++i; i < t.size() && isDigit(t[i]); ++i) {
      clean += t[i];
      ++fracCount;
      anyDigit = true;
    }
  }
  // Refuses text without a digit, such as a lone point, and checks the two sides of the point
  // separately against the mask.
  if (!anyDigit || intCount > intDigits_ || fracCount > fracDigits_) return Status::BadNumberText;
  if (eeee_) {
    // Under EEEE the exponent is mandatory and needs at least one digit; its sign is optional.
    if (i >= t.size() || upperOf(t[i]) != 'E') return Status::BadNumberText;
    clean += 'E';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) clean += t[i++];
    size_t start = i;
    for (; i < t.size() && isDigit(t[i]); ++i) clean += t[i];
    if (i == start) return Status::BadNumberText;
  }
  if (i != t.size()) return Status::BadNumberText;
  Result<Number> n = Number::fromText(clean);
  if (!n || vDigits_ == 0) return n;
  // Undoes the shift that format applies for V: "123" under "99V9" reads as 12.3.
  return n->div(pow10Number(vDigits_));
}

}  // namespace core
