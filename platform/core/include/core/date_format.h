// Date format masks as TO_CHAR and TO_DATE use them. A mask is compiled once
// into a small program of elements and then applied any number of times.
//
// Elements: YYYY YYY YY Y RRRR RR MM MON MONTH DD DDD D DY DAY HH HH12 HH24
// MI SS SSSSS AM PM A.M. P.M. J Q WW W, "quoted text", punctuation (any
// character other than a letter, a digit or a quote) copied, FM (fill mode,
// toggles) and FX (exact input, toggles). Names are English and follow the case of the mask ("MON" FEB,
// "Mon" Feb, "mon" feb); MONTH and DAY are padded to 9 characters unless FM
// is in force; FM also drops leading zeros of numeric elements.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/status.h"

namespace core {

class DateFormat {
 public:
  // The default mask of the session stand-in.
  static constexpr std::string_view kDefaultMask = "DD-MON-YY";

  // BadDateMask for an element the mask language does not have.
  static Result<DateFormat> compile(std::string_view mask);
  static const DateFormat& defaultFormat();

  // TO_CHAR(date, mask).
  std::string format(const Date& d) const;
  // TO_DATE(text, mask). Fields the mask does not give come from `reference`
  // (year and month; the day defaults to 1 and the time to midnight); YY
  // takes the reference's century and RR the 50-year window around it.
  Result<Date> parse(std::string_view text, const Date& reference) const;
  // The longest text format() can produce.
  size_t maxLength() const;

  enum class Kind : uint8_t {
    Literal, Year4, Year3, Year2, Year1, RYear4, RYear2, Month, MonthAbbr, MonthName,
    DayOfMonth, DayOfYear, DayOfWeek, DayAbbr, DayName, Hour12, Hour24, Minute, Second,
    SecondsOfDay, Meridian, MeridianDots, Julian, Quarter, WeekOfYear, WeekOfMonth,
    FillMode, Exact,
  };
  enum class Case : uint8_t { Upper, Capital, Lower };
  struct Element {
    Kind kind;
    Case letterCase = Case::Upper;
    bool quoted = false;  // literal came from "..."
    std::string text;     // literal text
  };

 private:
  std::vector<Element> elements_;
  Status inputStatus_ = Status::Ok;  // why the mask cannot read dates, if it cannot
};

}  // namespace core
