// DATE: calendar arithmetic on Julian day numbers, the 7-byte form, and the
// date functions of the language.
#include "core/date.h"

#include <ctime>

namespace core {

namespace {

// Sunday comes first to match Date::dayOfWeek, which counts 1 to 7 from Sunday.
constexpr std::string_view kDays[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                      "THURSDAY", "FRIDAY", "SATURDAY"};
constexpr std::string_view kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",
                                        "MAY",     "JUNE",     "JULY",      "AUGUST",
                                        "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

// Years without a year 0: -1 is 1 BC, which is year 0 of the arithmetic.
int astronomical(int year) { return year < 0 ? year + 1 : year; }
// Inverse of astronomical: 0 gives -1 and -1 gives -2, so year 0 never comes out.
int fromAstronomical(int64_t y) { return static_cast<int>(y <= 0 ? y - 1 : y); }

// Counts in years that start in March, which puts the leap day last: January and February belong
// to the year before (a = 1). The 4800 keeps yy positive, so plain division rounds down.
// 2000-01-01 has yy = 6799 and m = 10 and gives 2451545.
int64_t jdnOf(int year, int month, int day) {
  int64_t y = astronomical(year);
  int64_t a = (14 - month) / 12;
  int64_t yy = y + 4800 - a;
  int64_t m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

const int64_t kMinJdn = jdnOf(Date::kMinYear, 1, 1);
const int64_t kMaxJdn = jdnOf(Date::kMaxYear, 12, 31);

}  // namespace

std::string_view dayName(int weekday) {
  return weekday >= 1 && weekday <= 7 ? kDays[weekday - 1] : std::string_view();
}

std::string_view monthName(int month) {
  return month >= 1 && month <= 12 ? kMonths[month - 1] : std::string_view();
}

// Takes the full name or just its first three letters, in either case; "TUES" gives 0, which
// nextDay reports as BadDayName.
int parseDayName(std::string_view name) {
  for (int i = 0; i < 7; ++i)
    if (equalsIgnoreCase(name, kDays[i]) || equalsIgnoreCase(name, kDays[i].substr(0, 3)))
      return i + 1;
  return 0;
}

// Tests the year on the scale that has a year 0, so -1 and -5 are leap years.
bool Date::isLeapYear(int year) {
  int y = astronomical(year);
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int Date::daysInMonth(int year, int month) {
  static constexpr int kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && isLeapYear(year) ? 29 : kLen[month - 1];
}

// The first field out of range decides the status. Year and month are tested before the day
// because daysInMonth needs both valid.
Result<Date> Date::make(int year, int month, int day, int hour, int minute, int second) {
  if (year == 0 || year < kMinYear || year > kMaxYear) return Status::BadYear;
  if (month < 1 || month > 12) return Status::BadMonth;
  if (day < 1 || day > daysInMonth(year, month)) return Status::BadDay;
  if (hour < 0 || hour > 23) return Status::BadHour;
  if (minute < 0 || minute > 59) return Status::BadMinute;
  if (second < 0 || second > 59) return Status::BadSecond;
  Date d;
  d.year_ = static_cast<int16_t>(year);
  d.month_ = static_cast<uint8_t>(month);
  d.day_ = static_cast<uint8_t>(day);
  d.hour_ = static_cast<uint8_t>(hour);
  d.minute_ = static_cast<uint8_t>(minute);
  d.second_ = static_cast<uint8_t>(second);
  return d;
}

// Undoes jdnOf by taking off centuries (146097 days in four), then years (1461 days in four), then
// months counted from March; m / 10 is 1 for January and February and moves them into the next
// year.
Result<Date> Date::fromJulianDay(int64_t jdn, int sod) {
  if (jdn < kMinJdn || jdn > kMaxJdn) return Status::DateOutOfRange;
  if (sod < 0 || sod >= 86400) return Status::BadSecondsOfDay;
  int64_t a = jdn + 32044;
  int64_t b = (4 * a + 3) / 146097;
  int64_t c = a - 146097 * b / 4;
  int64_t d = (4 * c + 3) / 1461;
  int64_t e = c - 1461 * d / 4;
  int64_t m = (5 * e + 2) / 153;
  int day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  int month = static_cast<int>(m + 3 - 12 * (m / 10));
  int64_t y = 100 * b + d - 4800 + m / 10;
  return make(fromAstronomical(y), month, day, sod / 3600, sod / 60 % 60, sod % 60);
}

Result<Date> Date::fromTotalSeconds(int64_t s) {
  // Rounds down for negative s too, so the seconds left over stay within 0 to 86399: s = -1 gives
  // day -1 and second 86399.
  int64_t jdn = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
  return fromJulianDay(jdn, static_cast<int>(s - jdn * 86400));
}

Result<Date> Date::fromBytes(std::span<const uint8_t> b) {
  if (b.size() != 7) return Status::BadDateBytes;
  int c = b[0] - 100, y = b[1] - 100;
  // Both year bytes must agree in sign: -4712 is -47 and -12, stored as 53 and 88. Mixed signs
  // would be a second spelling of another year.
  if ((c < 0 && y > 0) || (c > 0 && y < 0) || y <= -100 || y >= 100)
    return Status::BadDateBytes;
  if (b[4] < 1 || b[5] < 1 || b[6] < 1) return Status::BadDateBytes;
  Result<Date> d = make(c * 100 + y, b[2], b[3], b[4] - 1, b[5] - 1, b[6] - 1);
  if (!d) return Status::BadDateBytes;
  return d;
}

// Division truncates toward zero, so both year bytes take the year's sign, as fromBytes expects;
// 1999 becomes 119 and 199.
std::array<uint8_t, 7> Date::toBytes() const {
  return {static_cast<uint8_t>(year_ / 100 + 100), static_cast<uint8_t>(year_ % 100 + 100),
          month_, day_, static_cast<uint8_t>(hour_ + 1), static_cast<uint8_t>(minute_ + 1),
          static_cast<uint8_t>(second_ + 1)};
}

Date Date::now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm_sec can be 60 in a leap second, which make would refuse.
  Result<Date> d = make(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                        tm.tm_sec > 59 ? 59 : tm.tm_sec);
  return d ? *d : Date();
}

int64_t Date::julianDay() const { return jdnOf(year_, month_, day_); }

// Julian day 0 was a Monday, hence the + 1 to make Sunday 1: day 2451545 gives 7, a Saturday.
int Date::dayOfWeek() const { return static_cast<int>((julianDay() + 1) % 7) + 1; }

int Date::dayOfYear() const { return static_cast<int>(julianDay() - jdnOf(year_, 1, 1)) + 1; }

Result<Date> Date::addSeconds(int64_t s) const {
  constexpr int64_t kSpan = int64_t{20000} * 366 * 86400;  // beyond any valid result
  // Tested before the sum, which could otherwise overflow.
  if (s > kSpan || s < -kSpan) return Status::DateOutOfRange;
  return fromTotalSeconds(totalSeconds() + s);
}

// Works in whole seconds, so 0.5 is 43200. Rounding matters for a fraction such as a third of a
// day, whose product can fall just short of 28800.
Result<Date> Date::addDays(const Number& days) const {
  Result<Number> secs = days.mul(Number::fromInt64(86400));
  if (!secs) return Status::DateOutOfRange;
  Result<Number> whole = secs->round(0);
  if (!whole) return Status::DateOutOfRange;
  Result<int64_t> s = whole->toInt64();
  if (!s) return Status::DateOutOfRange;
  return addSeconds(*s);
}

Number Date::daysSince(const Date& o) const {
  Number secs = Number::fromInt64(totalSeconds() - o.totalSeconds());
  return *secs.div(Number::fromInt64(86400));  // cannot fail: bounded, non-zero divisor
}

Result<Date> Date::addMonths(int64_t months) const {
  if (months > 240000 || months < -240000) return Status::DateOutOfRange;
  // Months counted from January of year 0, so the step from -1 to 1 needs no special case:
  // December of -1 is 11, and 12 is January of 1.
  int64_t idx = int64_t{astronomical(year_)} * 12 + (month_ - 1) + months;
  int64_t ay = idx >= 0 ? idx / 12 : -((-idx + 11) / 12);
  int month = static_cast<int>(idx - ay * 12) + 1;
  int year = fromAstronomical(ay);
  if (year < kMinYear || year > kMaxYear) return Status::DateOutOfRange;
  int last = daysInMonth(year, month);
  // A last day stays a last day: 28 February 2023 plus one month is 31 March. A day the new month
  // lacks also becomes its last, so 30 January gives 28 or 29 February.
  int day = (day_ == daysInMonth(year_, month_) || day_ > last) ? last : day_;
  return make(year, month, day, hour_, minute_, second_);
}

Date Date::lastDay() const {
  Date d = *this;
  d.day_ = static_cast<uint8_t>(daysInMonth(year_, month_));
  return d;
}

// Whole when the days of the month agree or both are month ends, whatever the times of day.
// Otherwise the rest counts in months of 31 days: 15 March less 14 February at the same time is 32
// / 31.
Number Date::monthsBetween(const Date& o) const {
  int64_t months = (int64_t{astronomical(year_)} - astronomical(o.year_)) * 12 + month_ - o.month_;
  bool bothLast = day_ == daysInMonth(year_, month_) && o.day_ == daysInMonth(o.year_, o.month_);
  if (day_ == o.day_ || bothLast) return Number::fromInt64(months);
  int64_t secs = ((months * 31 + day_ - o.day_) * 86400) + secondsOfDay() - o.secondsOfDay();
  return *Number::fromInt64(secs).div(Number::fromInt64(31 * 86400));
}

// Strictly later, with the time of day kept: asking for the weekday it already is gives the date a
// week on.
Result<Date> Date::nextDay(int weekday) const {
  if (weekday < 1 || weekday > 7) return Status::BadDayName;
  int delta = (weekday - dayOfWeek() + 7) % 7;
  return addSeconds(int64_t{delta == 0 ? 7 : delta} * 86400);
}

Result<Date> Date::nextDay(std::string_view name) const { return nextDay(parseDayName(name)); }

// Compares whole names, so the order of the table has no effect. D, DY and DAY mean the week's
// start, but DD, DDD and J the day.
Result<DateUnit> parseDateUnit(std::string_view n) {
  struct Entry {
    std::string_view name;
    DateUnit unit;
  };
  static constexpr Entry kUnits[] = {
      {"YYYY", DateUnit::Year},  {"YEAR", DateUnit::Year},       {"YYY", DateUnit::Year},
      {"YY", DateUnit::Year},    {"Y", DateUnit::Year},          {"SYYYY", DateUnit::Year},
      {"SYEAR", DateUnit::Year}, {"RRRR", DateUnit::Year},       {"RR", DateUnit::Year},
      {"Q", DateUnit::Quarter},  {"MONTH", DateUnit::Month},     {"MON", DateUnit::Month},
      {"MM", DateUnit::Month},   {"WW", DateUnit::Week},         {"W", DateUnit::MonthWeek},
      {"DDD", DateUnit::Day},    {"DD", DateUnit::Day},          {"J", DateUnit::Day},
      {"DAY", DateUnit::WeekStart}, {"DY", DateUnit::WeekStart}, {"D", DateUnit::WeekStart},
      {"HH", DateUnit::Hour},    {"HH12", DateUnit::Hour},       {"HH24", DateUnit::Hour},
      {"MI", DateUnit::Minute},
  };
  for (const auto& e : kUnits)
    if (equalsIgnoreCase(n, e.name)) return e.unit;
  return Status::BadDateUnit;
}

Result<Date> Date::trunc(DateUnit unit) const {
  int64_t jdn = julianDay();
  switch (unit) {
    case DateUnit::Year: return make(year_, 1, 1);
    case DateUnit::Quarter: return make(year_, (month_ - 1) / 3 * 3 + 1, 1);
    case DateUnit::Month: return make(year_, month_, 1);
    // Weeks run in sevens from 1 January here, and from the 1st of the month in the next case,
    // whatever the weekday: day 10 of the year goes back to day 8.
    case DateUnit::Week: return fromJulianDay(jdn - (dayOfYear() - 1) % 7);
    case DateUnit::MonthWeek: return fromJulianDay(jdn - (day_ - 1) % 7);
    case DateUnit::Day: return fromJulianDay(jdn);
    case DateUnit::WeekStart: return fromJulianDay(jdn - (dayOfWeek() - 1));
    case DateUnit::Hour: return make(year_, month_, day_, hour_);
    case DateUnit::Minute: return make(year_, month_, day_, hour_, minute_);
  }
  return Status::BadDateUnit;
}

// Truncates, decides whether the date is far enough into the period, then steps from the truncated
// start to the next one. That step can leave the calendar, as for the year late in 9999, and gives
// DateOutOfRange.
Result<Date> Date::round(DateUnit unit) const {
  Result<Date> t = trunc(unit);
  if (!t) return t;
  bool up = false;
  int64_t sinceStart = totalSeconds() - t->totalSeconds();  // seconds into the period
  switch (unit) {
    case DateUnit::Year: up = month_ >= 7; break;
    case DateUnit::Quarter: {
      int inQuarter = (month_ - 1) % 3;
      // The turn comes on the 16th of the quarter's second month, so 16 May goes up to 1 July.
      up = inQuarter == 2 || (inQuarter == 1 && day_ >= 16);
      break;
    }
    case DateUnit::Month: up = day_ >= 16; break;
    case DateUnit::Week:
    case DateUnit::MonthWeek:
    case DateUnit::WeekStart: up = sinceStart * 2 >= 7 * 86400; break;
    case DateUnit::Day: up = sinceStart >= 43200; break;
    case DateUnit::Hour: up = minute_ >= 30; break;
    case DateUnit::Minute: up = second_ >= 30; break;
  }
  if (!up) return t;
  switch (unit) {
    // The start is the 1st of a month, so the month-end rule of addMonths cannot apply.
    case DateUnit::Year: return t->addMonths(12);
    case DateUnit::Quarter: return t->addMonths(3);
    case DateUnit::Month: return t->addMonths(1);
    case DateUnit::Week:
    case DateUnit::MonthWeek:
    case DateUnit::WeekStart: return t->addSeconds(7 * 86400);
    case DateUnit::Day: return t->addSeconds(86400);
    case DateUnit::Hour: return t->addSeconds(3600);
    case DateUnit::Minute: return t->addSeconds(60);
  }
  return t;
}

int Date::compare(const Date& o) const {
  int64_t a = totalSeconds(), b = o.totalSeconds();
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace core
