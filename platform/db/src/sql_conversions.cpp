// TO_CHAR, TO_NUMBER and TO_DATE with masks (core::NumberFormat,
// core::DateFormat), and the values and checks of typed columns.
#include <cstdio>

#include "core/date_format.h"
#include "core/number_format.h"
#include "sql_function_args.h"
#include "sql_functions.h"

namespace db::detail {

namespace {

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
      if (!c) return resultError(ctx, "date format not recognized");
      holder = std::move(c.value());
      f = &holder;
    }
    return resultText(ctx, f->format(d));
  }
  core::Number num;
  if (!numberArg(v[0], num)) {
    if (n == 1 && isText) return resultText(ctx, textArg(v[0]));
    return resultError(ctx, "invalid number");
  }
  if (n == 1) return resultText(ctx, num.toText());
  auto f = core::NumberFormat::compile(textArg(v[1]));
  if (!f) return resultError(ctx, "invalid number format model");
  resultText(ctx, f.value().format(num));
}

void fnToNumber(sqlite3_context* ctx, int n, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  core::Number num;
  if (n == 1) {
    if (!numberArg(v[0], num)) return resultError(ctx, "invalid number");
    return resultNumber(ctx, num);
  }
  auto f = core::NumberFormat::compile(textArg(v[1]));
  if (!f) return resultError(ctx, "invalid number format model");
  auto r = f.value().parse(textArg(v[0]));
  if (!r) return resultError(ctx, "invalid number");
  resultNumber(ctx, r.value());
}

void fnToDate(sqlite3_context* ctx, int n, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  core::DateFormat holder;
  const core::DateFormat* f = sessionDateFormat(connOf(ctx), holder);
  if (n > 1) {
    auto c = core::DateFormat::compile(textArg(v[1]));
    if (!c) return resultError(ctx, "date format not recognized");
    holder = std::move(c.value());
    f = &holder;
  }
  auto d = f->parse(textArg(v[0]), core::Date::now());
  if (!d) return resultError(ctx, "a date does not match its format");
  resultText(ctx, dateText(d.value()));
}

// HV_NUMBER_OK(value, precision, scale): a number that fits NUMBER(p,s).
void fnNumberOk(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_int(ctx, 1);
  core::Number num;
  if (!numberArg(v[0], num)) return sqlite3_result_int(ctx, 0);
  if (isNullArg(v[1])) return sqlite3_result_int(ctx, 1);
  const int p = sqlite3_value_int(v[1]), s = isNullArg(v[2]) ? 0 : sqlite3_value_int(v[2]);
  sqlite3_result_int(ctx, num.constrain(p, s) ? 1 : 0);
}

// HV_NUMBER_VALUE(value, scale): a value for a NUMBER column, rounded to the
// scale (when there is one) and in canonical form; text that is no number
// stays as it is, for the column's check to refuse.
void fnNumberValue(sqlite3_context* ctx, int, sqlite3_value** v) {
  core::Number num;
  if (isNullArg(v[0]) || !numberArg(v[0], num)) return sqlite3_result_value(ctx, v[0]);
  if (!isNullArg(v[1])) {
    auto r = num.round(sqlite3_value_int(v[1]));
    if (!r) return sqlite3_result_value(ctx, v[0]);
    num = r.value();
  }
  resultText(ctx, num.toText());
}

// HV_CHAR_VALUE(value, n): a value for a CHAR(n) column, blank-padded to n
// characters; blanks beyond n are dropped (other surplus fails the length check).
void fnCharValue(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  std::string s = textArg(v[0]);
  auto chars = static_cast<long long>(charStarts(s).size());
  const long long n = sqlite3_value_int64(v[1]);
  while (chars > n && !s.empty() && s.back() == ' ') {
    s.pop_back();
    --chars;
  }
  if (chars < n) s.append(static_cast<std::size_t>(n - chars), ' ');
  resultText(ctx, s);
}

// HV_DATE_OK(value): a date in the stored form.
void fnDateOk(sqlite3_context* ctx, int, sqlite3_value** v) {
  core::Date d;
  sqlite3_result_int(ctx, isNullArg(v[0]) || (sqlite3_value_type(v[0]) == SQLITE_TEXT &&
                                              parseDateText(textArg(v[0]), d)));
}


// Numbers by value; texts that are no numbers after all numbers, by bytes.
int compareNumbers(void*, int la, const void* a, int lb, const void* b) {
  const std::string_view sa(static_cast<const char*>(a), static_cast<std::size_t>(la));
  const std::string_view sb(static_cast<const char*>(b), static_cast<std::size_t>(lb));
  auto na = core::Number::fromText(sa), nb = core::Number::fromText(sb);
  if (na && nb) return na.value().compare(nb.value());
  if (na.ok() != nb.ok()) return na ? -1 : 1;
  return sa.compare(sb) < 0 ? -1 : sa.compare(sb) > 0 ? 1 : 0;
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
