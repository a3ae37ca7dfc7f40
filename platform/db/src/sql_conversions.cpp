// TO_CHAR, TO_NUMBER and TO_DATE with masks (core::NumberFormat,
// core::DateFormat), and the values and checks of typed columns.
#include <algorithm>
#include <cstdio>

#include "core/date_format.h"
#include "core/number_format.h"
#include "sql_function_args.h"
#include "sql_functions.h"

namespace db::detail {

namespace {

const Status kInvalidNumber{1722, "invalid number"};
const Status kBadNumberMask{6502, "numeric or value error: invalid number format model"};

// A date conversion failure with its number (1800-1899).
Status dateFailure(core::Status s) {
  const int n = core::dateErrorNumber(s);
  return Status{n ? n : 1821, std::string("date conversion: ") + core::statusText(s)};
}

const core::DateFormat* sessionDateFormat(Connection& c, core::DateFormat& holder) {
  auto it = c.state().settings.find("NLS_DATE_FORMAT");
  if (it != c.state().settings.end())
    if (auto f = core::DateFormat::compile(it->second)) {
      holder = std::move(f.value());
      return &holder;
    }
  return &core::DateFormat::defaultFormat();
}

}  // namespace

// TO_CHAR(date or number [, mask]).
void fnToChar(sqlite3_context* ctx, int n, sqlite3_value** v) {
  if (isNullArg(v[0]) || (n > 1 && isNullArg(v[1]))) return sqlite3_result_null(ctx);
  core::Date d;
  const bool isText = sqlite3_value_type(v[0]) == SQLITE_TEXT;
  if (isText && parseDateText(textArg(v[0]), d)) {
    core::DateFormat holder;
    const core::DateFormat* f = sessionDateFormat(connOf(ctx), holder);
    if (n > 1) {
      auto c = core::DateFormat::compile(textArg(v[1]));
      if (!c) return resultFailure(ctx, dateFailure(c.status()));
      holder = std::move(c.value());
      f = &holder;
    }
    return resultText(ctx, f->format(d));
  }
  core::Number num;
  if (!numberArg(v[0], num)) {
    if (n == 1 && isText) return resultText(ctx, textArg(v[0]));
    return resultFailure(ctx, kInvalidNumber);
  }
  if (n == 1) return resultText(ctx, num.toText());
  auto f = core::NumberFormat::compile(textArg(v[1]));
  if (!f) return resultFailure(ctx, kBadNumberMask);
  resultText(ctx, f.value().format(num));
}

void fnToNumber(sqlite3_context* ctx, int n, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  core::Number num;
  if (n == 1) {
    if (!numberArg(v[0], num)) return resultFailure(ctx, kInvalidNumber);
    return resultNumber(ctx, num);
  }
  auto f = core::NumberFormat::compile(textArg(v[1]));
  if (!f) return resultFailure(ctx, kBadNumberMask);
  auto r = f.value().parse(textArg(v[0]));
  if (!r) return resultFailure(ctx, kInvalidNumber);
  resultNumber(ctx, r.value());
}

void fnToDate(sqlite3_context* ctx, int n, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  core::DateFormat holder;
  const core::DateFormat* f = sessionDateFormat(connOf(ctx), holder);
  if (n > 1) {
    auto c = core::DateFormat::compile(textArg(v[1]));
    if (!c) return resultFailure(ctx, dateFailure(c.status()));
    holder = std::move(c.value());
    f = &holder;
  }
  auto d = f->parse(textArg(v[0]), core::Date::now());
  if (!d) return resultFailure(ctx, dateFailure(d.status()));
  resultText(ctx, dateText(d.value()));
}

// HV_NUMBER_OK(value, precision, scale): with no precision, NULL or a NUMBER
// in its byte form; with one, whether such a number fits NUMBER(p,s) (other
// values are the first check's to refuse).
void fnNumberOk(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_int(ctx, 1);
  core::Number num;
  const bool number = sqlite3_value_type(v[0]) == SQLITE_BLOB && numberArg(v[0], num);
  if (isNullArg(v[1]) || !number) return sqlite3_result_int(ctx, number || !isNullArg(v[1]) ? 1 : 0);
  core::Number p, s;
  if (!numberArg(v[1], p) || (!isNullArg(v[2]) && !numberArg(v[2], s))) return sqlite3_result_int(ctx, 0);
  auto pi = p.toInt32(), si = s.toInt32();
  sqlite3_result_int(ctx, pi && si && num.constrain(pi.value(), si.value()) ? 1 : 0);
}

// HV_NUMBER_VALUE(value, scale): a value for a NUMBER column, rounded to the
// scale (when there is one), in the byte form; text that is no number stays
// as it is, for the column's check to refuse.
void fnNumberValue(sqlite3_context* ctx, int, sqlite3_value** v) {
  core::Number num;
  if (isNullArg(v[0]) || !numberArg(v[0], num)) return sqlite3_result_value(ctx, v[0]);
  if (!isNullArg(v[1])) {
    core::Number scale;
    if (!numberArg(v[1], scale)) return sqlite3_result_value(ctx, v[0]);
    auto places = scale.toInt32();
    if (!places) return sqlite3_result_value(ctx, v[0]);
    auto r = num.round(places.value());
    if (!r) return sqlite3_result_value(ctx, v[0]);
    num = r.value();
  }
  resultNumber(ctx, num);
}

// HV_CHAR_VALUE(value, n): a value for a CHAR(n) column, blank-padded to n
// bytes, the unit of the column's length; blanks beyond n are dropped (other
// surplus fails the length check).
void fnCharValue(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  std::string s = textArg(v[0]);
  const auto n = static_cast<std::size_t>(std::max<std::int64_t>(intArg(v[1]), 0));
  while (s.size() > n && s.back() == ' ') s.pop_back();
  if (s.size() < n) s.append(n - s.size(), ' ');
  resultText(ctx, s);
}

// HV_TEXT_VALUE(value): a value for a character column: a NUMBER or RAW
// becomes its text (digits, hexadecimal), as the implicit conversion reads it,
// so the column compares and sorts as text.
void fnTextValue(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0]) || sqlite3_value_type(v[0]) == SQLITE_TEXT) return sqlite3_result_value(ctx, v[0]);
  resultText(ctx, textArg(v[0]));
}

// HV_DATE_VALUE(value): text meeting a DATE, as a column value or in a
// comparison, read in the session's date format. A value already in the
// stored form (a DATE column, SYSDATE, TO_DATE, a bound DATE) is kept; other
// kinds stay as they are, for the column's check to refuse. Text that is no
// date in the format is the date conversion error, never compared as text.
void fnDateValue(sqlite3_context* ctx, int, sqlite3_value** v) {
  core::Date d;
  if (sqlite3_value_type(v[0]) != SQLITE_TEXT || parseDateText(textArg(v[0]), d))
    return sqlite3_result_value(ctx, v[0]);
  std::string out;
  if (Status st = sessionDateValue(connOf(ctx), textArg(v[0]), out); !st) return resultFailure(ctx, st);
  resultText(ctx, out);
}

Status sessionDateValue(Connection& c, std::string_view text, std::string& out) {
  core::Date d;
  if (parseDateText(text, d)) {
    out = dateText(d);
    return {};
  }
  core::DateFormat holder;
  auto r = sessionDateFormat(c, holder)->parse(text, core::Date::now());
  if (!r) return dateFailure(r.status());
  out = dateText(r.value());
  return {};
}

// HV_DATE_OK(value): a date in the stored form.
void fnDateOk(sqlite3_context* ctx, int, sqlite3_value** v) {
  core::Date d;
  sqlite3_result_int(ctx, isNullArg(v[0]) || (sqlite3_value_type(v[0]) == SQLITE_TEXT &&
                                              parseDateText(textArg(v[0]), d)));
}


std::string dateText(const core::Date& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                d.hour(), d.minute(), d.second());
  return buf;
}

bool parseDateText(std::string_view text, core::Date& out) {
  int y, mo, d, h, mi, s;
  char tail;
  if (text.size() != 19) return false;
  const std::string t(text);
  if (std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
    return false;
  auto r = core::Date::make(y, mo, d, h, mi, s);
  if (!r) return false;
  out = r.value();
  return true;
}

}  // namespace db::detail
