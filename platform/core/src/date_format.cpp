// Date masks: compiling a mask into elements, writing dates with it and
// reading dates from text with it.
#include "core/date_format.h"

#include <cstdio>

namespace core {

namespace {

using Kind = DateFormat::Kind;
using Case = DateFormat::Case;

// compile takes the first entry that matches at the current place, so the order of the table below
// is part of its meaning: with D ahead of DDD, "DDD" would become three weekday numbers.
struct Token {
  std::string_view name;
  Kind kind;
};

// Longest names first where one is a prefix of another.
constexpr Token kTokens[] = {
    {"MONTH", Kind::MonthName},  {"MON", Kind::MonthAbbr},     {"MM", Kind::Month},
    {"MI", Kind::Minute},        {"DDD", Kind::DayOfYear},     {"DAY", Kind::DayName},
    {"DD", Kind::DayOfMonth},    {"DY", Kind::DayAbbr},        {"D", Kind::DayOfWeek},
    {"YYYY", Kind::Year4},       {"YYY", Kind::Year3},         {"YY", Kind::Year2},
    {"Y", Kind::Year1},          {"RRRR", Kind::RYear4},       {"RR", Kind::RYear2},
    {"HH24", Kind::Hour24},      {"HH12", Kind::Hour12},       {"HH", Kind::Hour12},
    {"SSSSS", Kind::SecondsOfDay}, {"SS", Kind::Second},       {"A.M.", Kind::MeridianDots},
    {"P.M.", Kind::MeridianDots}, {"AM", Kind::Meridian},      {"PM", Kind::Meridian},
    {"J", Kind::Julian},         {"Q", Kind::Quarter},         {"WW", Kind::WeekOfYear},
    {"W", Kind::WeekOfMonth},    {"FM", Kind::FillMode},       {"FX", Kind::Exact},
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Any character that is neither a letter, a digit nor a quote is copied as it
// stands ("YYYYMMDD_HH24MI", "(DD)").
bool isPunct(char c) { return !isLetter(c) && !isDigit(c) && c != '"'; }

// Needs pos <= text.size(), as the subtraction is unsigned and would wrap.
bool startsWithNoCase(std::string_view text, size_t pos, std::string_view word) {
  if (text.size() - pos < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (upper(text[pos + i]) != upper(word[i])) return false;
  return true;
}

std::string cased(std::string_view name, Case c) {
  std::string s(name);
  for (size_t i = 0; i < s.size(); ++i) {
    if (c == Case::Lower || (c == Case::Capital && i > 0)) s[i] = lower(s[i]);
  }
  return s;
}

// Pads with zeros up to width, or not at all under FM. A value wider than width is written in
// full.
std::string number(long v, int width, bool fm) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*ld", fm ? 1 : width, v);
  return buf;
}

// Zero padding in format and the bound in maxLength rest on these widths, as do the digits parse
// takes for YYYY to Y. Nine is the length of SEPTEMBER and WEDNESDAY.
int widthOf(Kind k) {
  switch (k) {
    case Kind::Year4: case Kind::RYear4: return 4;
    case Kind::Year3: case Kind::DayOfYear: case Kind::MonthAbbr: case Kind::DayAbbr: return 3;
    case Kind::Year2: case Kind::RYear2: case Kind::Month: case Kind::DayOfMonth:
    case Kind::Hour12: case Kind::Hour24: case Kind::Minute: case Kind::Second:
    case Kind::Meridian: case Kind::WeekOfYear: return 2;
    case Kind::Year1: case Kind::DayOfWeek: case Kind::Quarter: case Kind::WeekOfMonth: return 1;
    case Kind::SecondsOfDay: return 5;
    case Kind::MeridianDots: return 4;
    case Kind::Julian: return 7;
    case Kind::MonthName: case Kind::DayName: return 9;
    default: return 0;
  }
}

// Why a compiled mask cannot read dates: repeated or overlapping fields.
Status inputCheck(const std::vector<DateFormat::Element>& els) {
  // Counts parts of a date rather than single elements, so MM and MON together make two months.
  int year = 0, month = 0, day = 0, doy = 0, jul = 0, h12 = 0, h24 = 0, mi = 0, ss = 0,
      sssss = 0, mer = 0, dow = 0;
  for (const auto& e : els) {
    switch (e.kind) {
      case Kind::Year4: case Kind::Year3: case Kind::Year2: case Kind::Year1:
      case Kind::RYear4: case Kind::RYear2: ++year; break;
      case Kind::Month: case Kind::MonthAbbr: case Kind::MonthName: ++month; break;
      case Kind::DayOfMonth: ++day; break;
      case Kind::DayOfYear: ++doy; break;
      case Kind::Julian: ++jul; break;
      case Kind::Hour12: ++h12; break;
      case Kind::Hour24: ++h24; break;
      case Kind::Minute: ++mi; break;
      case Kind::Second: ++ss; break;
      case Kind::SecondsOfDay: ++sssss; break;
      case Kind::Meridian: case Kind::MeridianDots: ++mer; break;
      case Kind::DayOfWeek: case Kind::DayAbbr: case Kind::DayName: ++dow; break;
      // These can be written but do not determine a date, so one of them is enough to refuse
      // reading.
      case Kind::Quarter: case Kind::WeekOfYear: case Kind::WeekOfMonth: return Status::BadDateMask;
      default: break;
    }
  }
  // The two hour forms share a sum, so HH24 beside HH12 conflicts.
  for (int n : {year, month, day, doy, jul, h12 + h24, mi, ss, sssss, mer, dow})
    if (n > 1) return Status::DateMaskConflict;
  if (jul && (year || month || day || doy)) return Status::DateMaskConflict;
  // A day of the year still needs the year, but settles month and day.
  if (doy && (month || day)) return Status::DateMaskConflict;
  if (sssss && (h12 || h24 || mi || ss)) return Status::DateMaskConflict;
  if (h24 && mer) return Status::DateMaskConflict;
  return Status::Ok;
}

}  // namespace

// Tries quoted text, then the names in kTokens, then a single punctuation character at each place;
// other letters and digits are BadDateMask. A mask that cannot read dates still compiles, because
// format can use it.
Result<DateFormat> DateFormat::compile(std::string_view mask) {
  DateFormat f;
  size_t i = 0;
  while (i < mask.size()) {
    char c = mask[i];
    if (c == '"') {
      size_t end = mask.find('"', i + 1);
      if (end == std::string_view::npos) return Status::BadDateMask;
      // The quoted mark makes parse demand this text, punctuation included, with only letter case
      // left free.
      f.elements_.push_back({Kind::Literal, Case::Upper, true, std::string(mask.substr(i + 1, end - i - 1))});
      i = end + 1;
      continue;
    }
    bool matched = false;
    for (const auto& t : kTokens) {
      if (!startsWithNoCase(mask, i, t.name)) continue;
      Case cs = Case::Upper;
      // The first two letters of the mask name set the case: "month" is Lower, "Month" Capital,
      // "MONTH" Upper. The second is looked at only for names longer than one character, which
      // keeps i + 1 inside the mask.
      if (isLetter(c) && lower(c) == c) cs = Case::Lower;
      else if (t.name.size() > 1 && isLetter(mask[i + 1]) && lower(mask[i + 1]) == mask[i + 1])
        cs = Case::Capital;
      f.elements_.push_back({t.kind, cs, false, {}});
      i += t.name.size();
      matched = true;
      break;
    }
    if (matched) continue;
    if (!isPunct(c)) return Status::BadDateMask;
    f.elements_.push_back({Kind::Literal, Case::Upper, false, std::string(1, c)});
    ++i;
  }
  // Kept for parse, which returns it before it reads anything.
  f.inputStatus_ = inputCheck(f.elements_);
  return f;
}

const DateFormat& DateFormat::defaultFormat() {
  // Compiled on the first call and shared from then on; kDefaultMask has to be a mask that compile
  // accepts.
  static const DateFormat f = *compile(kDefaultMask);
  return f;
}

// An upper bound: FM can make the text shorter.
size_t DateFormat::maxLength() const {
  size_t n = 0;
  for (const auto& e : elements_) n += e.kind == Kind::Literal ? e.text.size() : widthOf(e.kind);
  return n;
}

std::string DateFormat::format(const Date& d) const {
  std::string out;
  bool fm = false;
  // The sign is dropped, so year -44 is written as 0044.
  const long y = d.year() < 0 ? -d.year() : d.year();
  for (const auto& e : elements_) {
    int w = widthOf(e.kind);
    switch (e.kind) {
      case Kind::Literal: out += e.text; break;
      // Each FM turns padding off or back on for the elements after it.
      case Kind::FillMode: fm = !fm; break;
      case Kind::Exact: break;
      case Kind::Year4: case Kind::RYear4: out += number(y, w, fm); break;
      case Kind::Year3: out += number(y % 1000, w, fm); break;
      case Kind::Year2: case Kind::RYear2: out += number(y % 100, w, fm); break;
      case Kind::Year1: out += number(y % 10, w, fm); break;
      case Kind::Month: out += number(d.month(), w, fm); break;
      case Kind::MonthAbbr: out += cased(monthName(d.month()).substr(0, 3), e.letterCase); break;
      case Kind::MonthName: {
        std::string s = cased(monthName(d.month()), e.letterCase);
        if (!fm) s.resize(9, ' ');
        out += s;
        break;
      }
      case Kind::DayOfMonth: out += number(d.day(), w, fm); break;
      case Kind::DayOfYear: out += number(d.dayOfYear(), w, fm); break;
      case Kind::DayOfWeek: out += number(d.dayOfWeek(), w, fm); break;
      case Kind::DayAbbr: out += cased(dayName(d.dayOfWeek()).substr(0, 3), e.letterCase); break;
      case Kind::DayName: {
        std::string s = cased(dayName(d.dayOfWeek()), e.letterCase);
        if (!fm) s.resize(9, ' ');
        out += s;
        break;
      }
      // Midnight and noon are both written as 12, and 13 as 1.
      case Kind::Hour12: out += number(d.hour() % 12 == 0 ? 12 : d.hour() % 12, w, fm); break;
      case Kind::Hour24: out += number(d.hour(), w, fm); break;
      case Kind::Minute: out += number(d.minute(), w, fm); break;
      case Kind::Second: out += number(d.second(), w, fm); break;
      case Kind::SecondsOfDay: out += number(d.secondsOfDay(), w, fm); break;
      case Kind::Meridian: out += cased(d.hour() < 12 ? "AM" : "PM", e.letterCase); break;
      case Kind::MeridianDots: out += cased(d.hour() < 12 ? "A.M." : "P.M.", e.letterCase); break;
      case Kind::Julian: out += number(static_cast<long>(d.julianDay()), w, fm); break;
      case Kind::Quarter: out += number((d.month() - 1) / 3 + 1, w, fm); break;
      // Week 1 is days 1 to 7 whatever the weekday, so day 8 starts week 2; Date::trunc divides
      // the year the same way.
      case Kind::WeekOfYear: out += number((d.dayOfYear() - 1) / 7 + 1, w, fm); break;
      case Kind::WeekOfMonth: out += number((d.day() - 1) / 7 + 1, w, fm); break;
    }
  }
  return out;
}

// Works in two steps: the loop reads the text into plain fields, then the checks after it combine
// them. Combining waits because elements may come in any order, such as AM before the hour. Fields
// the mask lacks keep their start values: year and month from ref, day 1, time 00:00:00.
Result<Date> DateFormat::parse(std::string_view text, const Date& ref) const {
  if (inputStatus_ != Status::Ok) return inputStatus_;
  const size_t n = text.size();
  size_t pos = 0;
  bool fx = false, fm = false;
  int year = ref.year(), month = ref.month(), day = 1, hour = 0, minute = 0, second = 0;
  // -1 means not read, since 0 can come from the text: SSSSS is 0 at midnight.
  int doy = -1, sssss = -1, pm = -1;
  long jdn = -1;
  bool hour12 = false;

  auto skipBlanks = [&] {
    if (!fx)
      while (pos < n && text[pos] == ' ') ++pos;
  };
  // Reads 1..width digits (exactly width under FX without FM).
  auto digits = [&](int width, long& v, int& count) -> Status {
    skipBlanks();
    if (pos >= n) return Status::DateTextTooShort;
    v = 0;
    count = 0;
    // Stopping at width splits text without separators: YYYYMMDD takes 1997, 02 and 03 from
    // "19970203".
    while (pos < n && count < width && isDigit(text[pos])) {
      v = v * 10 + (text[pos++] - '0');
      ++count;
    }
    if (count == 0) return Status::DateTextNotNumeric;
    if (fx && !fm && count < width) return Status::DateTextNotNumeric;
    return Status::Ok;
  };
  // Tries full names before three-letter ones, so "MARCH" is consumed whole and leaves no "CH"
  // behind. MON and MONTH both accept either form, and the caller's status comes back when none
  // fits.
  auto name = [&](auto nameOf, int count, Status bad, int& which) -> Status {
    skipBlanks();
    if (pos >= n) return Status::DateTextTooShort;
    for (int full = 1; full >= 0; --full)
      for (int i = 1; i <= count; ++i) {
        std::string_view nm = nameOf(i);
        if (!full) nm = nm.substr(0, 3);
        if (startsWithNoCase(text, pos, nm)) {
          pos += nm.size();
          which = i;
          return Status::Ok;
        }
      }
    return bad;
  };

  for (const auto& e : elements_) {
    long v = 0;
    int cnt = 0;
    Status st = Status::Ok;
    switch (e.kind) {
      case Kind::FillMode: fm = !fm; break;
      case Kind::Exact: fx = !fx; break;
      case Kind::Literal:
        for (char c : e.text) {
          // The text may also lack the punctuation: "19970203" reads under YYYY-MM-DD, as nothing
          // is consumed before a letter or digit.
          if (!e.quoted && isPunct(c) && !fx) {
            // Any one punctuation character of the text stands for the mask's.
            if (pos < n && !isLetter(text[pos]) && !isDigit(text[pos])) ++pos;
            continue;
          }
          if (pos >= n) return Status::DateTextTooShort;
          // Quoted text, and punctuation under FX, must be present; letters match in either case.
          if (upper(text[pos]) != upper(c)) return Status::DateTextLiteralMismatch;
          ++pos;
        }
        break;
      case Kind::Year4:
      case Kind::Year3:
      case Kind::Year2:
      case Kind::Year1: {
        int w = widthOf(e.kind);
        st = digits(w, v, cnt);
        if (st != Status::Ok) break;
        long scale = w == 4 ? 10000 : w == 3 ? 1000 : w == 2 ? 100 : 10;
        // Fewer than four places take the rest from ref: with ref in 1997, YY reads "05" as 1905.
        // YYYY is taken as written, so "97" is the year 97.
        year = static_cast<int>(w == 4 ? v : ref.year() - ref.year() % scale + v);
        break;
      }
      case Kind::RYear4:
      case Kind::RYear2: {
        st = digits(4, v, cnt);
        if (st != Status::Ok) break;
        if (cnt > 2) {
          year = static_cast<int>(v);
        } else {
          int refYy = ref.year() % 100, century = ref.year() - refYy;
          // Picks the century by halves: from 2024 "97" is 1997, and from 1997 "05" is 2005.
          if (refYy < 50 && v >= 50) century -= 100;
          else if (refYy >= 50 && v < 50) century += 100;
          year = static_cast<int>(century + v);
        }
        break;
      }
      case Kind::Month: st = digits(2, v, cnt); month = static_cast<int>(v); break;
      case Kind::MonthAbbr:
      case Kind::MonthName: st = name(monthName, 12, Status::BadMonth, month); break;
      case Kind::DayOfMonth: st = digits(2, v, cnt); day = static_cast<int>(v); break;
      case Kind::DayOfYear: st = digits(3, v, cnt); doy = static_cast<int>(v); break;
      case Kind::DayOfWeek:
        st = digits(1, v, cnt);
        if (st == Status::Ok && (v < 1 || v > 7)) st = Status::BadDayName;
        break;
      case Kind::DayAbbr:
      case Kind::DayName: {
        int w = 0;
        // The text must hold a weekday name, but w goes no further: the date comes from the other
        // elements.
        st = name(dayName, 7, Status::BadDayName, w);
        break;
      }
      case Kind::Hour12: st = digits(2, v, cnt); hour = static_cast<int>(v); hour12 = true; break;
      case Kind::Hour24: st = digits(2, v, cnt); hour = static_cast<int>(v); break;
      case Kind::Minute: st = digits(2, v, cnt); minute = static_cast<int>(v); break;
      case Kind::Second: st = digits(2, v, cnt); second = static_cast<int>(v); break;
      case Kind::SecondsOfDay: st = digits(5, v, cnt); sssss = static_cast<int>(v); break;
      case Kind::Julian: st = digits(7, v, cnt); jdn = v; break;
      case Kind::Meridian:
      case Kind::MeridianDots: {
        skipBlanks();
        if (pos >= n) return Status::DateTextTooShort;
        // Either spelling is taken, whichever one the mask has. inputCheck lets only one such
        // element through, so pm < 0 after this loop means nothing matched here.
        for (std::string_view m : {"A.M.", "P.M.", "AM", "PM"})
          if (startsWithNoCase(text, pos, m)) {
            pm = upper(m[0]) == 'P';
            pos += m.size();
            break;
          }
        if (pm < 0) st = Status::BadMeridian;
        break;
      }
      default: return Status::BadDateMask;  // excluded by inputCheck
    }
    if (st != Status::Ok) return st;
  }
  skipBlanks();
  if (pos < n) return Status::DateTextTooLong;

  // Runs before the year check, which then sees the year of the Julian day instead of ref's.
  if (jdn >= 0) {
    Result<Date> d = Date::fromJulianDay(jdn);
    if (!d) return Status::BadJulianDay;
    year = d->year();
    month = d->month();
    day = d->day();
  }
  // Tested ahead of the day of the year, whose upper limit depends on it; a text such as "0000"
  // ends here.
  if (year == 0 || year < Date::kMinYear || year > Date::kMaxYear) return Status::BadYear;
  if (doy >= 0) {
    if (doy < 1 || doy > (Date::isLeapYear(year) ? 366 : 365)) return Status::BadDayOfYear;
    Result<Date> jan1 = Date::make(year, 1, 1);
    if (!jan1) return jan1.status();
    // Day 60 is 59 days after 1 January: 29 February in a leap year, otherwise 1 March.
    Result<Date> d = jan1->addSeconds(int64_t{doy - 1} * 86400);
    if (!d) return Status::BadDayOfYear;
    month = d->month();
    day = d->day();
  }
  if (hour12) {
    // Checked before the conversion, as hour % 12 would turn 13 into a valid 1. With a meridian,
    // 12 AM becomes 0 and 12 PM stays 12.
    if (hour < 1 || hour > 12) return Status::BadHour;
    // Without AM/PM the hour is taken as written: "12" is noon.
    if (pm >= 0) hour = hour % 12 + (pm == 1 ? 12 : 0);
  }
  if (sssss >= 0) {
    // Five digits can reach 99999, while the last second of a day, 23:59:59, is 86399.
    if (sssss > 86399) return Status::BadSecondsOfDay;
    hour = sssss / 3600;
    minute = sssss / 60 % 60;
    second = sssss % 60;
  }
  // The remaining ranges are tested here, so month 13 or 30 February gets its status from make.
  return Date::make(year, month, day, hour, minute, second);
}

}  // namespace core
