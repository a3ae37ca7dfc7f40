// The database DATE: a calendar date and time to the second, years -4712
// to 9999 (no year 0; negative years are BC), with its 7-byte form. The
// calendar is the Gregorian one throughout (also before its introduction).
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/number.h"
#include "core/status.h"

namespace core {

// Units of TRUNC and ROUND on dates.
enum class DateUnit : uint8_t {
  Year,         // YYYY YEAR YYY YY Y SYYYY SYEAR RRRR RR
  Quarter,      // Q
  Month,        // MONTH MON MM
  Week,         // WW: same day of the week as 1 January
  MonthWeek,    // W: same day of the week as the first of the month
  Day,          // DDD DD J
  WeekStart,    // DAY DY D: Sunday
  Hour,         // HH HH12 HH24
  Minute,       // MI
};

// Reads a unit name as TRUNC(d, 'fmt') and ROUND(d, 'fmt') take it
// (case-insensitive); BadDateUnit otherwise.
Result<DateUnit> parseDateUnit(std::string_view name);

class Date {
 public:
  static constexpr int kMinYear = -4712;
  static constexpr int kMaxYear = 9999;

  Date() = default;  // 0001-01-01 00:00:00

  // Calendar fields; BadYear/BadMonth/BadDay/BadHour/BadMinute/BadSecond.
  static Result<Date> make(int year, int month, int day, int hour = 0, int minute = 0,
                           int second = 0);
  // Julian day number (2451545 is 2000-01-01) and seconds since midnight.
  static Result<Date> fromJulianDay(int64_t jdn, int secondsOfDay = 0);
  // Exactly 7 bytes: century + 100, year of century + 100, month, day,
  // hour + 1, minute + 1, second + 1.
  static Result<Date> fromBytes(std::span<const uint8_t> bytes);
  // The system clock in local time, to the second.
  static Date now();

  std::array<uint8_t, 7> toBytes() const;

  int year() const { return year_; }
  int month() const { return month_; }
  int day() const { return day_; }
  int hour() const { return hour_; }
  int minute() const { return minute_; }
  int second() const { return second_; }
  int64_t julianDay() const;
  int secondsOfDay() const { return hour_ * 3600 + minute_ * 60 + second_; }
  int dayOfWeek() const;  // 1 Sunday .. 7 Saturday
  int dayOfYear() const;  // 1 .. 366

  static bool isLeapYear(int year);
  static int daysInMonth(int year, int month);

  // d + n: n days, fractions kept and the result rounded to the second.
  Result<Date> addDays(const Number& days) const;
  Result<Date> addSeconds(int64_t seconds) const;
  // this − other in days (fractions of a day exact to 38 digits).
  Number daysSince(const Date& other) const;
  // ADD_MONTHS: the last day of a month stays the last day; a day beyond the
  // target month's end becomes its last day.
  Result<Date> addMonths(int64_t months) const;
  Date lastDay() const;  // LAST_DAY, time kept
  // MONTHS_BETWEEN(this, other): whole when the days of month are equal or
  // both are last days, otherwise the remainder counts in 31-day months.
  Number monthsBetween(const Date& other) const;
  // NEXT_DAY: the first later date that falls on the weekday (1 Sunday .. 7).
  Result<Date> nextDay(int weekday) const;
  // The same with an English day name, full or three letters, any case.
  Result<Date> nextDay(std::string_view dayName) const;
  Result<Date> trunc(DateUnit unit = DateUnit::Day) const;
  Result<Date> round(DateUnit unit = DateUnit::Day) const;

  int compare(const Date& o) const;
  friend bool operator==(const Date& a, const Date& b) { return a.compare(b) == 0; }
  friend std::strong_ordering operator<=>(const Date& a, const Date& b) {
    return a.compare(b) <=> 0;
  }

 private:
  int64_t totalSeconds() const { return julianDay() * 86400 + secondsOfDay(); }
  static Result<Date> fromTotalSeconds(int64_t s);

  int16_t year_ = 1;
  uint8_t month_ = 1;
  uint8_t day_ = 1;
  uint8_t hour_ = 0;
  uint8_t minute_ = 0;
  uint8_t second_ = 0;
};

// English day and month names as the date masks use them (upper case).
// Weekday 1 is Sunday; month 1 is January. Out of range gives "".
std::string_view dayName(int weekday);
std::string_view monthName(int month);
// 1..7 for a full or three-letter day name in any case, 0 otherwise.
int parseDayName(std::string_view name);

}  // namespace core
