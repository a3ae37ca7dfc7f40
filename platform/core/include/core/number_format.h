// Number format masks as TO_CHAR and TO_NUMBER use them. A mask is compiled
// once and applied many times.
//
// Elements: 9 (digit, leading zeros blank), 0 (digit, zeros kept from here
// on), . and D (decimal point), , and G (group separator), $ (dollar), L
// (local currency), S (leading or trailing sign), MI (trailing minus), PR
// (negative in angle brackets), EEEE (scientific), B (blank for zero), V
// (multiply by 10 per following digit), FM (no padding, no trailing zeros
// from 9 positions), X (hexadecimal digit, with 0 and FM only).
// Without S, MI or PR one leading position is kept for the sign; a value too
// wide for its mask prints as '#' over the whole width.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/number.h"
#include "core/status.h"

namespace core {

// The characters D, G and L stand for.
struct NumberSymbols {
  char decimal = '.';
  char group = ',';
  std::string currency = "$";
};

class NumberFormat {
 public:
  // BadNumberMask when the mask is not well formed.
  static Result<NumberFormat> compile(std::string_view mask);

  // TO_CHAR(number, mask).
  std::string format(const Number& v, const NumberSymbols& sym = {}) const;
  // TO_NUMBER(text, mask): BadNumberText when the text does not match.
  Result<Number> parse(std::string_view text, const NumberSymbols& sym = {}) const;
  // The width of the unpadded output (the count of '#' on overflow).
  int width(const NumberSymbols& sym = {}) const;

 private:
  enum class Sign : uint8_t { Default, Leading, Trailing, Minus, Brackets };
  enum class Currency : uint8_t { None, Leading, Trailing };
  struct IntPos {
    bool group;    // a group separator, else a digit position
    bool nlsChar;  // G rather than ','
  };

  std::string formatHex(const Number& v) const;
  std::string formatScientific(const Number& v) const;

  std::vector<IntPos> intPos_;  // integer digit and group positions, left to right
  int intDigits_ = 0;
  int firstZero_ = -1;       // index among integer digit positions of the leftmost '0'
  bool hasDecimal_ = false;
  bool decimalNls_ = false;  // D rather than '.'
  int fracDigits_ = 0;
  int lastFracZero_ = -1;    // FM keeps fraction digits up to here
  int vDigits_ = 0;
  bool hasV_ = false;
  bool eeee_ = false;
  bool fm_ = false;
  bool blankZero_ = false;
  bool dollar_ = false;
  Currency currency_ = Currency::None;
  Sign sign_ = Sign::Default;
  int hexDigits_ = 0;  // > 0 for an X mask
  bool hexLower_ = false;
};

}  // namespace core
