// Outcome codes of the core services and a small value-or-status holder.
// Core never throws: every operation that can fail returns one of these.
#pragma once

#include <cstdint>
#include <utility>

namespace core {

enum class Status : uint8_t {
  Ok = 0,
  // Numbers
  Overflow,        // magnitude at or beyond 1E126 (or beyond a target's range)
  DivideByZero,
  BadNumberText,   // text is not a number (or does not match its mask)
  BadNumberBytes,  // malformed byte form
  NotInteger,      // a whole number was required
  OutOfRange,      // does not fit the requested integer type
  NotFinite,       // NaN or infinity given as a double
  BadArgument,
  // Format masks
  BadNumberMask,
  BadDateMask,           // unknown element in a date mask
  DateMaskConflict,      // an element given twice, or two that say the same thing
  // Dates
  BadDateBytes,          // malformed 7-byte form
  DateOutOfRange,        // outside -4712-01-01 .. 9999-12-31 23:59:59
  BadYear,
  BadMonth,
  BadDay,                // day of month outside its month
  BadHour,
  BadMinute,
  BadSecond,
  BadDayOfYear,
  BadJulianDay,
  BadSecondsOfDay,
  BadDayName,
  BadMeridian,           // AM/PM text expected
  DateTextNotNumeric,    // a digit was expected
  DateTextLiteralMismatch,
  DateTextTooShort,      // text ends before the mask
  DateTextTooLong,       // mask ends before the text
  BadDateUnit,           // unknown unit for TRUNC/ROUND
  // File names
  NameTooLong,
  EmptyName,
};

// Short English name of a status ("overflow", "bad date mask"...).
const char* statusText(Status s);

// The run-time error number a date conversion status raises (1800-1899),
// 0 for statuses that are not date conversion errors.
int dateErrorNumber(Status s);

// The date service's text of a date conversion error number ("not a valid
// month" for 1843); where two causes share a number, the one text written by
// hand gives. Empty for other numbers.
const char* dateErrorText(int number);

// A value or the status that prevented it. The value is default-constructed
// when the status is not Ok.
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Status status) : status_(status) {}     // NOLINT
  bool ok() const { return status_ == Status::Ok; }
  explicit operator bool() const { return ok(); }
  Status status() const { return status_; }
  const T& value() const& { return value_; }
  T& value() & { return value_; }
  T&& value() && { return std::move(value_); }
  const T& operator*() const& { return value_; }
  const T* operator->() const { return &value_; }

 private:
  T value_{};
  Status status_ = Status::Ok;
};

}  // namespace core
