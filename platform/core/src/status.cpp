// Outcome codes of the core services and a small value-or-status holder.
#include "core/status.h"

namespace core {

// Turns status codes into fixed English text, and maps the date-related ones to error numbers and
// back to text. Several statuses share a number, so going from status to number and then to text
// can lose the exact cause. The texts are string literals, so callers may keep the pointers and
// must not free them.
const char* statusText(Status s) {
  switch (s) {
    case Status::Ok: return "ok";
    case Status::Overflow: return "numeric overflow";
    case Status::DivideByZero: return "division by zero";
    case Status::BadNumberText: return "invalid number";
    case Status::BadNumberBytes: return "malformed NUMBER bytes";
    case Status::NotInteger: return "not a whole number";
    case Status::OutOfRange: return "value out of range";
    case Status::NotFinite: return "not a finite number";
    case Status::BadArgument: return "invalid argument";
    case Status::BadNumberMask: return "invalid number format mask";
    case Status::BadDateMask: return "date format not recognized";
    case Status::DateMaskConflict: return "date format element repeated or in conflict";
    case Status::BadDateBytes: return "malformed DATE bytes";
    case Status::DateOutOfRange: return "date out of range";
    case Status::BadYear: return "year out of range";
    case Status::BadMonth: return "not a valid month";
    case Status::BadDay: return "day of month out of range";
    case Status::BadHour: return "hour out of range";
    case Status::BadMinute: return "minutes out of range";
    case Status::BadSecond: return "seconds out of range";
    case Status::BadDayOfYear: return "day of year out of range";
    case Status::BadJulianDay: return "julian day out of range";
    case Status::BadSecondsOfDay: return "seconds of day out of range";
    case Status::BadDayName: return "not a valid day of the week";
    case Status::BadMeridian: return "AM or PM expected";
    case Status::DateTextNotNumeric: return "a digit was expected";
    case Status::DateTextLiteralMismatch: return "text does not match the format";
    case Status::DateTextTooShort: return "text ends before the format";
    case Status::DateTextTooLong: return "format ends before the text";
    case Status::BadDateUnit: return "invalid date unit";
    case Status::NameTooLong: return "name too long";
    case Status::EmptyName: return "empty name";
  }
  // Reached only by a value that matches no case above. With no default label in the switch, a
  // compiler can warn when a new Status lacks its text.
  return "unknown status";
}

// Zero means the status has no date error number, so a new date status needs its own case here or
// it is taken for a non-date one.
int dateErrorNumber(Status s) {
  // The numbers of the date conversion errors, one per cause.
  switch (s) {
    case Status::BadDateMask: return 1821;
    case Status::BadDateUnit: return 1821;
    case Status::DateMaskConflict: return 1810;
    case Status::DateTextTooLong: return 1830;
    case Status::DateTextTooShort: return 1840;
    case Status::BadYear: return 1841;
    // Shares 1841 with BadYear, so dateErrorText(1841) answers "year out of range" for both.
    case Status::DateOutOfRange: return 1841;
    case Status::BadMonth: return 1843;
    case Status::BadDayName: return 1846;
    case Status::BadDay: return 1847;
    case Status::BadDayOfYear: return 1848;
    case Status::BadHour: return 1850;
    case Status::BadMinute: return 1851;
    case Status::BadSecond: return 1852;
    case Status::BadSecondsOfDay: return 1853;
    case Status::BadJulianDay: return 1854;
    case Status::BadMeridian: return 1855;
    case Status::DateTextNotNumeric: return 1858;
    case Status::DateTextLiteralMismatch: return 1861;
    // Malformed stored bytes share 1858 with DateTextNotNumeric, whose text is the one found for
    // that number.
    case Status::BadDateBytes: return 1858;
    default: return 0;
  }
}

// Searches the mapping of dateErrorNumber backwards, so the numbers are kept in one place only.
// BadDateUnit, DateOutOfRange and BadDateBytes are left out of the list because their numbers
// belong to other causes in it. A status with a new number must be added to the list too, or its
// number gets no text.
const char* dateErrorText(int number) {
  // Causes of text a user wrote first, so a shared number reads as those.
  static constexpr Status kCauses[] = {
      Status::BadDateMask,     Status::DateMaskConflict, Status::DateTextTooLong,
      Status::DateTextTooShort, Status::BadYear,         Status::BadMonth,
      Status::BadDayName,      Status::BadDay,           Status::BadDayOfYear,
      Status::BadHour,         Status::BadMinute,        Status::BadSecond,
      Status::BadSecondsOfDay, Status::BadJulianDay,     Status::BadMeridian,
      Status::DateTextNotNumeric, Status::DateTextLiteralMismatch};
  for (Status s : kCauses)
    if (dateErrorNumber(s) == number) return statusText(s);
  // An unknown number, and 0 as well, gives an empty string rather than null, since no listed
  // cause maps to 0.
  return "";
}

}  // namespace core
