/*
 * Checks the Date type: its seven-byte form, calendar rules, day and month arithmetic, truncation
 * and rounding, and the clock. Most cases build a date with a helper, apply one operation and
 * compare the result as text, where a failed operation reads "status ...". Many cases sit on the
 * edges of the calendar: years run from -4712 to 9999, and there is no year 0, so -1 is followed
 * directly by 1.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/date.h"

using core::Date;
using core::DateUnit;
using core::Number;
using core::Status;

namespace {

// Pass only real dates: the check reports the fields of a bad one, but the result is dereferenced
// either way.
Date D(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0) {
  auto r = Date::make(y, m, d, hh, mi, ss);
  EXPECT_TRUE(r.ok()) << y << "-" << m << "-" << d;
  return *r;
}

// Accepts a plain Date as well, through conversion to Result. Years are neither padded nor
// stripped of their sign, so the last day before year 1 reads "-1-12-31".
std::string iso(const core::Result<Date>& r) {
  if (!r) return std::string("status ") + core::statusText(r.status());
  char buf[40];
  std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d", r->year(), r->month(), r->day(),
                r->hour(), r->minute(), r->second());
  return buf;
}

// The text must be a valid number, as the result is dereferenced directly.
Number N(const char* t) { return *Number::fromText(t); }

}  // namespace

TEST(DateBytes, RoundTripsAndLayout) {
  // Century and year of century are each stored plus 100, month and day as they are, and hour,
  // minute and second plus 1. So 2024 gives 120, 124, and -4712 gives -47 + 100 = 53 and -12 + 100
  // = 88.
  struct Case {
    Date d;
    std::array<uint8_t, 7> bytes;
  } cases[] = {
      {D(2024, 2, 29, 13, 5, 9), {120, 124, 2, 29, 14, 6, 10}},
      {D(1, 1, 1), {100, 101, 1, 1, 1, 1, 1}},
      {D(-1, 12, 31, 23, 59, 59), {100, 99, 12, 31, 24, 60, 60}},
      {D(-4712, 1, 1), {53, 88, 1, 1, 1, 1, 1}},
      {D(9999, 12, 31, 23, 59, 59), {199, 199, 12, 31, 24, 60, 60}},
      {D(-100, 3, 1), {99, 100, 3, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.d.toBytes(), c.bytes) << iso(c.d);
    auto back = Date::fromBytes(c.bytes);
    ASSERT_TRUE(back.ok()) << iso(c.d);
    EXPECT_EQ(*back, c.d);
  }
}

TEST(DateBytes, RejectsMalformed) {
  // Century and year must agree in sign: 99 means -1 and 150 means +50, so that row is refused.
  // The last two rows lie just past either end of the year range.
  std::array<uint8_t, 7> bad[] = {
      {120, 123, 2, 29, 1, 1, 1},   // 2023 is not a leap year
      {120, 124, 13, 1, 1, 1, 1},   // month 13
      {120, 124, 0, 1, 1, 1, 1},    // month 0
      {120, 124, 4, 31, 1, 1, 1},   // 31 April
      {120, 124, 1, 1, 25, 1, 1},   // hour 24
      {120, 124, 1, 1, 0, 1, 1},    // hour byte 0
      {120, 124, 1, 1, 1, 61, 1},   // minute 60
      {120, 124, 1, 1, 1, 1, 61},   // second 60
      {100, 100, 1, 1, 1, 1, 1},    // year 0
      {99, 150, 1, 1, 1, 1, 1},     // century and year of opposite signs
      {53, 87, 12, 31, 1, 1, 1},    // -4713
      {200, 100, 1, 1, 1, 1, 1},    // 10000
  };
  for (const auto& b : bad) EXPECT_EQ(Date::fromBytes(b).status(), Status::BadDateBytes);
  // The length is checked too: these six bytes are valid as far as they go.
  std::array<uint8_t, 6> shortForm{120, 124, 1, 1, 1, 1};
  EXPECT_EQ(Date::fromBytes(shortForm).status(), Status::BadDateBytes);
}

TEST(DateCalendar, FieldsAndLeapYears) {
  EXPECT_TRUE(Date::isLeapYear(2000));
  EXPECT_FALSE(Date::isLeapYear(1900));
  EXPECT_TRUE(Date::isLeapYear(2024));
  EXPECT_TRUE(Date::isLeapYear(-1));  // 1 BC is year 0 of the arithmetic
  // -2 is year -1 of the arithmetic, which 4 does not divide.
  EXPECT_FALSE(Date::isLeapYear(-2));
  EXPECT_EQ(Date::make(1900, 2, 29).status(), Status::BadDay);
  EXPECT_EQ(Date::make(0, 1, 1).status(), Status::BadYear);
  EXPECT_EQ(Date::make(10000, 1, 1).status(), Status::BadYear);
  EXPECT_EQ(Date::make(2020, 1, 1, 24).status(), Status::BadHour);
  EXPECT_EQ(D(2000, 1, 1).julianDay(), 2451545);
  EXPECT_EQ(D(2000, 1, 1).dayOfWeek(), 7);  // Saturday
  EXPECT_EQ(D(2024, 12, 31).dayOfYear(), 366);
  // The second argument is the second of the day: 3661 is one hour, one minute and one second.
  EXPECT_EQ(iso(Date::fromJulianDay(2451545, 3661)), "2000-01-01 01:01:01");
  EXPECT_EQ(iso(Date::fromJulianDay(D(1, 1, 1).julianDay() - 1)), "-1-12-31 00:00:00");
  // One day before the first valid date is an error, not a clamped value.
  EXPECT_EQ(Date::fromJulianDay(D(-4712, 1, 1).julianDay() - 1).status(), Status::DateOutOfRange);
}

TEST(DateArithmetic, DaysAndDifferences) {
  Date d = D(2024, 2, 28, 12);
  EXPECT_EQ(iso(d.addDays(N("1"))), "2024-02-29 12:00:00");
  // One day leads to noon on the leap day, and the half day on to midnight of 1 March.
  EXPECT_EQ(iso(d.addDays(N("1.5"))), "2024-03-01 00:00:00");
  EXPECT_EQ(iso(d.addDays(N("-.25"))), "2024-02-28 06:00:00");
  EXPECT_EQ(iso(d.addDays(N(".000005"))), "2024-02-28 12:00:00");  // 0.43 s rounds away
  EXPECT_EQ(iso(d.addDays(N(".00000579"))), "2024-02-28 12:00:01");  // 0.50 s rounds up
  EXPECT_EQ(iso(D(9999, 12, 31).addDays(N("1"))), "status date out of range");
  EXPECT_EQ(iso(D(1, 1, 1).addDays(N("-1"))), "-1-12-31 00:00:00");
  EXPECT_EQ(D(2024, 3, 1).daysSince(D(2024, 2, 28, 12)).toText(), "1.5");
  // Eight hours are a third of a day, so the quotient does not end and has to be limited to the
  // digits a Number holds.
  EXPECT_EQ(D(2024, 1, 1).daysSince(D(2024, 1, 1, 8)).toText(),
            "-.33333333333333333333333333333333333333");
}

TEST(DateArithmetic, MonthFunctions) {
  // 31 January has no counterpart in February, so the day drops to the last one of that month.
  EXPECT_EQ(iso(D(2024, 1, 31).addMonths(1)), "2024-02-29 00:00:00");
  EXPECT_EQ(iso(D(2023, 2, 28, 10).addMonths(1)), "2023-03-31 10:00:00");  // last day stays last
  EXPECT_EQ(iso(D(2024, 3, 15).addMonths(-15)), "2022-12-15 00:00:00");
  // Three months back from March of year 1 must step over the missing year 0 to December of -1.
  EXPECT_EQ(iso(D(1, 3, 1).addMonths(-3)), "-1-12-01 00:00:00");
  EXPECT_EQ(iso(D(9999, 12, 1).addMonths(1)), "status date out of range");
  EXPECT_EQ(iso(D(2023, 2, 10, 7).lastDay()), "2023-02-28 07:00:00");
  // Both dates are the last day of their month, which counts as a whole month although 31 and 29
  // differ.
  EXPECT_EQ(D(2024, 3, 31).monthsBetween(D(2024, 2, 29)).toText(), "1");
  EXPECT_EQ(D(2024, 3, 15).monthsBetween(D(2024, 1, 15)).toText(), "2");
  // Days that do not make a whole month count as 31sts: one day is 1/31.
  EXPECT_EQ(D(2024, 3, 16).monthsBetween(D(2024, 3, 15)).toText(),
            ".032258064516129032258064516129032258065");
  EXPECT_EQ(D(2024, 1, 15).monthsBetween(D(2024, 3, 15)).toText(), "-2");
}

TEST(DateArithmetic, NextDayTruncRound) {
  Date d = D(2024, 5, 15, 14, 31, 40);  // a Wednesday
  EXPECT_EQ(iso(d.nextDay("friday")), "2024-05-17 14:31:40");
  // The date is itself a Wednesday, so the answer is a full week later: nextDay never returns its
  // own day.
  EXPECT_EQ(iso(d.nextDay("WED")), "2024-05-22 14:31:40");
  EXPECT_EQ(d.nextDay("someday").status(), Status::BadDayName);
  // WW weeks start on the weekday of 1 January, a Monday in 2024, W weeks on that of the first of
  // the month, and DAY weeks on Sunday. That decides the rounding: the date is about 2.6 days past
  // Monday, so WW rounds down, but 3.6 days past Sunday, so DAY rounds up.
  struct Case {
    const char* unit;
    const char* trunc;
    const char* round;
  } cases[] = {
      {"YYYY", "2024-01-01 00:00:00", "2024-01-01 00:00:00"},
      {"Q", "2024-04-01 00:00:00", "2024-04-01 00:00:00"},
      {"MM", "2024-05-01 00:00:00", "2024-05-01 00:00:00"},
      {"WW", "2024-05-13 00:00:00", "2024-05-13 00:00:00"},
      {"W", "2024-05-15 00:00:00", "2024-05-15 00:00:00"},
      {"DD", "2024-05-15 00:00:00", "2024-05-16 00:00:00"},
      {"DAY", "2024-05-12 00:00:00", "2024-05-19 00:00:00"},
      {"HH24", "2024-05-15 14:00:00", "2024-05-15 15:00:00"},
      {"MI", "2024-05-15 14:31:00", "2024-05-15 14:32:00"},
  };
  for (const auto& c : cases) {
    auto u = core::parseDateUnit(c.unit);
    ASSERT_TRUE(u.ok()) << c.unit;
    EXPECT_EQ(iso(d.trunc(*u)), c.trunc) << c.unit;
    EXPECT_EQ(iso(d.round(*u)), c.round) << c.unit;
  }
  // The halfway points round up: 1 July for a year, the 16th for a month, and the 16th of the
  // middle month for a quarter.
  EXPECT_EQ(iso(D(2024, 7, 1).round(DateUnit::Year)), "2025-01-01 00:00:00");
  EXPECT_EQ(iso(D(2024, 5, 16).round(DateUnit::Month)), "2024-06-01 00:00:00");
  EXPECT_EQ(iso(D(2024, 5, 16).round(DateUnit::Quarter)), "2024-07-01 00:00:00");
  // Noon on 4 January is exactly 3.5 days into the week that began on the 1st, and the tie goes
  // up.
  EXPECT_EQ(iso(D(2024, 1, 4, 12).round(DateUnit::Week)), "2024-01-08 00:00:00");
  // Rounding up would need year 10000, so it fails.
  EXPECT_EQ(iso(D(9999, 12, 31).round(DateUnit::Year)), "status date out of range");
  EXPECT_EQ(core::parseDateUnit("XX").status(), Status::BadDateUnit);
}

TEST(DateClock, NowIsCurrent) {
  Date a = Date::now();
  EXPECT_GE(a.year(), 2024);
  // Allows .0001 day, about 8.6 seconds, between the two clock readings.
  EXPECT_LE(Date::now().daysSince(a).compare(N(".0001")), 0);
}
