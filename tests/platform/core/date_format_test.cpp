/*
 * Checks date masks in both directions: a mask is compiled into a format, which then writes dates
 * as text or parses text into dates. Two helpers turn a failure into a "status ..." string, so
 * good and bad outcomes fit the same table column. Parsing takes a reference date that fills what
 * the mask leaves out: year and month come from it, while a missing day becomes 1 and a missing
 * time midnight. The tests pass fixed reference dates, so the expected results do not depend on
 * the day they run.
 */
#include <gtest/gtest.h>

#include "core/date_format.h"

using core::Date;
using core::DateFormat;
using core::Status;

namespace {

// Dereferences the result directly, so the arguments must form a real date.
Date D(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0) {
  return *Date::make(y, m, d, hh, mi, ss);
}

// A mask that does not compile comes back as status text, so it shows up in the comparison instead
// of being dereferenced.
std::string toChar(const Date& d, std::string_view mask) {
  auto f = DateFormat::compile(mask);
  if (!f) return std::string("status ") + core::statusText(f.status());
  return f->format(d);
}

// Compiling and parsing can each fail, and both give the same "status ..." form. A parsed date is
// written with one full mask whatever mask read it, so the fields filled in by default are checked
// too.
std::string toDate(std::string_view text, std::string_view mask, const Date& ref) {
  auto f = DateFormat::compile(mask);
  if (!f) return std::string("status ") + core::statusText(f.status());
  auto r = f->parse(text, ref);
  if (!r) return std::string("status ") + core::statusText(r.status());
  return DateFormat::compile("YYYY-MM-DD HH24:MI:SS")->format(*r);
}

}  // namespace

TEST(DateFormatOut, Elements) {
  // The numeric rows follow from this date: DDD is 31 + 5 = 36, WW is (36 - 1) / 7 + 1 = 6, W is
  // (5 - 1) / 7 + 1 = 1, D counts from Sunday as 1, and SSSSS is 15 * 3600 + 7 * 60 + 9 = 54429.
  Date d = D(2024, 2, 5, 15, 7, 9);  // a Monday
  // Full month and day names are padded to nine characters, hence the blank after FEBRUARY and the
  // four blanks between "Monday" and "mon"; FM removes the padding. The letter case of a name
  // element in the mask sets the case of the output.
  struct Case {
    const char* mask;
    const char* out;
  } cases[] = {
      {"DD-MON-YY", "05-FEB-24"},
      {"YYYY-MM-DD HH24:MI:SS", "2024-02-05 15:07:09"},
      {"Mon mon MON", "Feb feb FEB"},
      {"MONTH\"|\"", "FEBRUARY |"},
      {"fmMonth DD, YYYY", "February 5, 2024"},
      {"Day dy", "Monday    mon"},
      {"FMDAY", "MONDAY"},
      {"HH:MI AM", "03:07 PM"},
      {"hh12 a.m.", "03 p.m."},
      {"DDD D Q WW W", "036 2 1 06 1"},
      {"SSSSS J", "54429 2460346"},
      {"\"Quarter\" Q, \"of\" YYYY", "Quarter 1, of 2024"},
      {"FMDD/FMMM", "5/02"},  // FM toggles
      {"YYY Y RR RRRR", "024 4 24 2024"},
  };
  for (const auto& c : cases) EXPECT_EQ(toChar(d, c.mask), c.out) << c.mask;
  // Midnight is hour 12 on the 12-hour clock, and SSSSS keeps its five digits with leading zeros.
  EXPECT_EQ(toChar(D(2024, 1, 1, 0, 0, 5), "HH12 AM SSSSS"), "12 AM 00005");
  // YYYY writes a negative year without its sign.
  EXPECT_EQ(toChar(D(-44, 3, 15), "YYYY"), "0044");
  EXPECT_EQ(DateFormat::defaultFormat().format(D(1999, 12, 31)), "31-DEC-99");
  // DD-MON-YY needs 2 + 1 + 3 + 1 + 2 = 9 characters.
  EXPECT_EQ(DateFormat::defaultFormat().maxLength(), 9u);
  // This is an upper bound, so fm does not lower it: the longest month name has 9 letters, plus a
  // blank and 2 digits.
  EXPECT_EQ(DateFormat::compile("fmMonth DD").value().maxLength(), 12u);
}

TEST(DateFormatOut, BadMasks) {
  // Letters that form no element, an unclosed quote and a stray digit are refused at compile time,
  // before there is a date to format.
  for (const char* m : {"YYYY-MM-DDT", "XX", "\"open", "HH24:MI9"})
    EXPECT_EQ(DateFormat::compile(m).status(), Status::BadDateMask) << m;
}

TEST(DateFormatIn, Parses) {
  Date ref = D(2026, 7, 20, 10, 30);
  // YY stays in the century of the reference date, so 99 gives 2099, while RR may pick a
  // neighbouring one: 99 gives 1999 and 49 gives 2049. Four digits under RR are taken as written.
  // Without FX, other punctuation, outer blanks and missing leading zeros are accepted. Day 060 of
  // 2024 is 31 + 29, the leap day.
  struct Case {
    const char* text;
    const char* mask;
    const char* out;
  } cases[] = {
      {"05-FEB-24", "DD-MON-YY", "2024-02-05 00:00:00"},
      {"05-february-24", "DD-MON-YY", "2024-02-05 00:00:00"},
      {"2024/02/05", "YYYY-MM-DD", "2024-02-05 00:00:00"},
      {" 2024-2-5 ", "YYYY-MM-DD", "2024-02-05 00:00:00"},
      {"03:07:09 pm", "HH:MI:SS AM", "2026-07-01 15:07:09"},
      {"12:00 AM", "HH12:MI AM", "2026-07-01 00:00:00"},
      {"99", "YY", "2099-07-01 00:00:00"},
      {"99", "RR", "1999-07-01 00:00:00"},
      {"49", "RR", "2049-07-01 00:00:00"},
      {"1987", "RR", "1987-07-01 00:00:00"},
      {"060 2024", "DDD YYYY", "2024-02-29 00:00:00"},
      {"2451545", "J", "2000-01-01 00:00:00"},
      {"2024 54429", "YYYY SSSSS", "2024-07-01 15:07:09"},
      {"Monday 05 Feb 2024", "DAY DD MON YYYY", "2024-02-05 00:00:00"},
      {"AD 5", "\"AD\" DD", "2026-07-05 00:00:00"},
      {"2024-02-05", "FXYYYY-MM-DD", "2024-02-05 00:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(toDate(c.text, c.mask, ref), c.out) << c.text << " / " << c.mask;
}

TEST(DateFormatIn, Errors) {
  Date ref = D(2026, 7, 20);
  // Some rows have a fault in the text, others in the mask's combination of elements, such as J
  // with DD or a 24-hour clock with AM. Under FX the month in "2024-1-01" must have two digits, so
  // the dash is met where a digit is due.
  struct Case {
    const char* text;
    const char* mask;
    Status status;
  } cases[] = {
      {"30-FEB-24", "DD-MON-YY", Status::BadDay},
      {"05-FOO-24", "DD-MON-YY", Status::BadMonth},
      {"2024-13-01", "YYYY-MM-DD", Status::BadMonth},
      {"2024-01-01 25", "YYYY-MM-DD HH24", Status::BadHour},
      {"13 PM", "HH AM", Status::BadHour},
      {"10 XM", "HH AM", Status::BadMeridian},
      {"2024-01-01 10:60", "YYYY-MM-DD HH24:MI", Status::BadMinute},
      {"2024-01-01", "YYYY-MM-DD HH24", Status::DateTextTooShort},
      {"2024-01-01 10", "YYYY-MM-DD", Status::DateTextTooLong},
      {"2024-AB-01", "YYYY-MM-DD", Status::DateTextNotNumeric},
      {"2024-1-01", "FXYYYY-MM-DD", Status::DateTextNotNumeric},
      {"T 5", "\"AD\" DD", Status::DateTextLiteralMismatch},
      {"367 2024", "DDD YYYY", Status::BadDayOfYear},
      {"0000", "YYYY", Status::BadYear},
      {"2024 2024", "YYYY RRRR", Status::DateMaskConflict},
      {"1 2", "J DD", Status::DateMaskConflict},
      {"10 10", "HH24 AM", Status::DateMaskConflict},
      {"1", "Q", Status::BadDateMask},
  };
  for (const auto& c : cases) {
    auto f = DateFormat::compile(c.mask);
    // These masks do compile, even "Q" and the conflicting ones, because they are valid for
    // writing. The refusal has to come from parse.
    ASSERT_TRUE(f.ok()) << c.mask;
    EXPECT_EQ(f->parse(c.text, ref).status(), c.status) << c.text << " / " << c.mask;
  }
  EXPECT_GE(core::dateErrorNumber(Status::BadDay), 1800);
  EXPECT_LE(core::dateErrorNumber(Status::BadDay), 1899);
  // A status that is not a date cause maps to 0.
  EXPECT_EQ(core::dateErrorNumber(Status::Overflow), 0);
}

TEST(DateFormatIn, RoundTripsThroughDefaultAndFullMasks) {
  auto full = *DateFormat::compile("YYYY-MM-DD HH24:MI:SS");
  for (Date d : {D(1, 1, 1), D(1999, 12, 31, 23, 59, 59), D(2024, 2, 29, 12), D(9999, 12, 31)}) {
    // The full mask supplies all the fields, so nothing of the reference date may appear in the
    // result.
    auto back = full.parse(full.format(d), D(2000, 1, 1));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, d);
  }
  // The default mask keeps only two digits of the year. The trip back works because the reference
  // year 2030 lies close to 2031 and the date has no time of day to lose.
  Date d = D(2031, 10, 9);
  EXPECT_EQ(*DateFormat::defaultFormat().parse(DateFormat::defaultFormat().format(d), D(2030, 1, 1)), d);
}

// Every element of the mask language, written and read: one row each, with
// the case rules of the name elements and FM/FX.
TEST(DateFormatElements, WriteAndReadEachElement) {
  const Date d = D(2024, 2, 5, 15, 7, 9);  // a Monday, day 36 of its year
  const Date ref = D(2026, 7, 20, 10, 30);
  // Weekday elements are checked but do not move the date: reading "Monday" gives 1 July 2026, a
  // Wednesday. Names are read in short or full form and in either case. Without AM or PM, hour 12
  // is noon, while "12 AM" is midnight. Q and WW can be written but not read.
  struct Case {
    const char* mask;
    const char* written;  // TO_CHAR(d, mask)
    const char* read;     // text TO_DATE reads with the mask
    const char* result;   // what it gives
  } cases[] = {
      {"YYYY", "2024", "2024", "2024-07-01 00:00:00"},
      {"YY", "24", "24", "2024-07-01 00:00:00"},
      {"RR", "24", "75", "1975-07-01 00:00:00"},
      {"MM", "02", "2", "2026-02-01 00:00:00"},
      {"MON", "FEB", "feb", "2026-02-01 00:00:00"},
      {"Mon", "Feb", "FEB", "2026-02-01 00:00:00"},
      {"mon", "feb", "February", "2026-02-01 00:00:00"},
      {"MONTH", "FEBRUARY ", "february", "2026-02-01 00:00:00"},
      {"Month", "February ", "Feb", "2026-02-01 00:00:00"},
      {"month", "february ", "FEBRUARY", "2026-02-01 00:00:00"},
      {"DD", "05", "5", "2026-07-05 00:00:00"},
      {"DDD YYYY", "036 2024", "36 2024", "2024-02-05 00:00:00"},
      {"D", "2", "2", "2026-07-01 00:00:00"},
      {"DY", "MON", "mon", "2026-07-01 00:00:00"},
      {"Dy", "Mon", "Monday", "2026-07-01 00:00:00"},
      {"dy", "mon", "MON", "2026-07-01 00:00:00"},
      {"DAY", "MONDAY   ", "monday", "2026-07-01 00:00:00"},
      {"Day", "Monday   ", "Mon", "2026-07-01 00:00:00"},
      {"day", "monday   ", "MONDAY", "2026-07-01 00:00:00"},
      {"HH", "03", "3", "2026-07-01 03:00:00"},
      {"HH12", "03", "12", "2026-07-01 12:00:00"},
      {"HH24", "15", "15", "2026-07-01 15:00:00"},
      {"MI", "07", "7", "2026-07-01 00:07:00"},
      {"SS", "09", "9", "2026-07-01 00:00:09"},
      {"SSSSS", "54429", "54429", "2026-07-01 15:07:09"},
      {"HH AM", "03 PM", "3 pm", "2026-07-01 15:00:00"},
      {"HH Am", "03 Pm", "12 AM", "2026-07-01 00:00:00"},
      {"HH pm", "03 pm", "11 Am", "2026-07-01 11:00:00"},
      {"J", "2460346", "2460346", "2024-02-05 00:00:00"},
      {"Q", "1", "1", "status date format not recognized"},
      {"WW", "06", "06", "status date format not recognized"},
      {"\"Day\" DD", "Day 05", "Day 05", "2026-07-05 00:00:00"},
      {"YYYYMMDD_HH24MI", "20240205_1507", "20240205_1507", "2024-02-05 15:07:00"},
      {"(DD)[MM]", "(05)[02]", "(05)[02]", "2026-02-05 00:00:00"},
      {"DD.MM;YYYY", "05.02;2024", "05/02/2024", "2024-02-05 00:00:00"},
      // FM drops padding and leading zeros, and toggles.
      {"FMMonth DD", "February 5", "February 5", "2026-02-05 00:00:00"},
      {"FMDDD FMDDD", "36 036", "36 2024", "status date format element repeated or in conflict"},
      {"fmDay", "Monday", "Monday", "2026-07-01 00:00:00"},
      // FX reads exactly: full widths, the mask's own punctuation and blanks.
      {"FXDD-MM-YYYY", "05-02-2024", "05-02-2024", "2024-02-05 00:00:00"},
      {"FXFMDD-MM-YYYY", "5-2-2024", "5-2-2024", "2024-02-05 00:00:00"},
  };
  // The two directions are checked apart, since the text read often differs from the text written:
  // RR writes 24 here but reads 75, to reach the previous century.
  for (const auto& c : cases) {
    EXPECT_EQ(toChar(d, c.mask), c.written) << c.mask;
    EXPECT_EQ(toDate(c.read, c.mask, ref), c.result) << c.read << " / " << c.mask;
  }
  // FX demands full widths and the mask's own punctuation, so "5-" fails for DD and a slash fails
  // for a dash. The range rows lie outside 1 to 7 for D, 1 to 12 for HH12, and past 86399, the
  // last second of a day.
  struct Bad {
    const char* text;
    const char* mask;
    Status status;
  } bad[] = {
      {"5-02-2024", "FXDD-MM-YYYY", Status::DateTextNotNumeric},
      {"05/02/2024", "FXDD-MM-YYYY", Status::DateTextLiteralMismatch},
      {"05  02", "FXDD MM", Status::DateTextNotNumeric},  // the second blank stands where MM starts
      {"8", "D", Status::BadDayName},
      {"Funday", "DAY", Status::BadDayName},
      {"13", "HH12", Status::BadHour},
      {"99999", "SSSSS", Status::BadSecondsOfDay},
  };
  for (const auto& b : bad) {
    // The compiled mask is used without a check, so a row added here needs a mask that compiles.
    EXPECT_EQ(DateFormat::compile(b.mask)->parse(b.text, ref).status(), b.status) << b.text << " / " << b.mask;
  }
}

TEST(DateFormatElements, ErrorNumbersFollowTheCause) {
  // These numbers are written out because they are what callers see; a renumbered status must fail
  // here.
  struct Case {
    Status status;
    int number;
  } cases[] = {
      {Status::BadDateMask, 1821}, {Status::BadMonth, 1843}, {Status::BadDay, 1847},
      {Status::DateTextNotNumeric, 1858}, {Status::DateTextLiteralMismatch, 1861},
  };
  for (const auto& c : cases) EXPECT_EQ(core::dateErrorNumber(c.status), c.number) << core::statusText(c.status);
  // Back from the number to the text a user reads: a shared number gives the
  // cause in written text (1858: a digit expected, not bytes malformed).
  EXPECT_STREQ(core::dateErrorText(1843), "not a valid month");
  EXPECT_STREQ(core::dateErrorText(1847), "day of month out of range");
  EXPECT_STREQ(core::dateErrorText(1858), "a digit was expected");
  EXPECT_STREQ(core::dateErrorText(1841), "year out of range");
  EXPECT_STREQ(core::dateErrorText(6502), "");
  EXPECT_STREQ(core::dateErrorText(1800), "");
}
