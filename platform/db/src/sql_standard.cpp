// The functions of STANDARD that SQL statements use, over the same shared
// code as the engine (core::Number, core::Date, nls), with NUMBER results in
// their byte form; and HV_NUM, HV_INT and the CAST conversions the dialect
// writes (dialect_numbers.cpp).
#include <algorithm>
#include <charconv>
#include <compare>
#include <system_error>

#include "core/date.h"
#include "core/number_math.h"
#include "nls/nls.h"
#include "nls/standard_text.h"
#include "raw_form.h"
#include "sql_function_args.h"
#include "sql_functions.h"

namespace db::detail {

namespace {

using Fn = void (*)(sqlite3_context*, int, sqlite3_value**);

const Status kValueError{6502, "numeric or value error"};

bool anyNull(int n, sqlite3_value** v) {
  for (int i = 0; i < n; ++i)
    if (isNullArg(v[i])) return true;
  return false;
}

// Number arguments; false (after reporting 1722) when one is no number.
bool numbersOf(sqlite3_context* ctx, int n, sqlite3_value** v, core::Number* out) {
  for (int i = 0; i < n; ++i)
    if (!numberArg(v[i], out[i])) {
      resultFailure(ctx, numberFailure(core::Status::BadNumberText));
      return false;
    }
  return true;
}

bool intOf(sqlite3_context* ctx, sqlite3_value* v, std::int64_t& out) {
  core::Number n;
  if (!numbersOf(ctx, 1, &v, &n)) return false;
  auto i = n.trunc().toInt64();
  if (!i) {
    resultFailure(ctx, kValueError);
    return false;
  }
  out = i.value();
  return true;
}

void numberResult(sqlite3_context* ctx, const core::Result<core::Number>& r) {
  if (!r) return resultFailure(ctx, numberFailure(r.status()));
  resultNumber(ctx, r.value());
}

bool dateOf(sqlite3_value* v, core::Date& out) {
  return sqlite3_value_type(v) == SQLITE_TEXT && parseDateText(textArg(v), out);
}

void dateResult(sqlite3_context* ctx, const core::Result<core::Date>& r) {
  if (!r) return resultFailure(ctx, kValueError);
  resultText(ctx, dateText(r.value()));
}

// --- numbers -----------------------------------------------------------------

template <core::Result<core::Number> (*Op)(const core::Number&)>
void unary(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  core::Number x;
  if (numbersOf(ctx, 1, v, &x)) numberResult(ctx, Op(x));
}

core::Result<core::Number> absOf(const core::Number& x) { return x.abs(); }
core::Result<core::Number> ceilOf(const core::Number& x) { return x.ceil(); }
core::Result<core::Number> floorOf(const core::Number& x) { return x.floor(); }
core::Result<core::Number> signOf(const core::Number& x) { return core::Number::fromInt64(x.sign()); }
core::Result<core::Number> sqrtOf(const core::Number& x) { return x.sqrt(); }

core::Result<core::Number> modOf(const core::Number& x, const core::Number& y) { return x.mod(y); }

template <core::NumberFn F>
void fnMath(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  core::Number x;
  if (numbersOf(ctx, 1, v, &x)) numberResult(ctx, core::numberFn(F, x));
}

template <core::Result<core::Number> (*Op)(const core::Number&, const core::Number&)>
void binary(sqlite3_context* ctx, int n, sqlite3_value** v) {
  if (anyNull(n, v)) return sqlite3_result_null(ctx);
  core::Number x[2];
  if (numbersOf(ctx, 2, v, x)) numberResult(ctx, Op(x[0], x[1]));
}

// ROUND and TRUNC of a number (places, negative left of the point) or of a
// DATE (to a unit of a format: 'DD' when none is given).
void roundTrunc(sqlite3_context* ctx, int n, sqlite3_value** v, bool round) {
  if (anyNull(n, v)) return sqlite3_result_null(ctx);
  core::Date d;
  if (dateOf(v[0], d)) {
    core::DateUnit unit = core::DateUnit::Day;
    if (n > 1) {
      auto u = core::parseDateUnit(textArg(v[1]));
      if (!u) return resultFailure(ctx, Status{1821, "date format not recognized"});
      unit = u.value();
    }
    return dateResult(ctx, round ? d.round(unit) : d.trunc(unit));
  }
  core::Number x;
  if (!numbersOf(ctx, 1, v, &x)) return;
  std::int64_t places = 0;
  if (n > 1 && !intOf(ctx, v[1], places)) return;
  places = std::clamp<std::int64_t>(places, -200, 200);
  if (round) return numberResult(ctx, x.round(static_cast<int>(places)));
  resultNumber(ctx, x.trunc(static_cast<int>(places)));
}
void fnRound(sqlite3_context* ctx, int n, sqlite3_value** v) { roundTrunc(ctx, n, v, true); }
void fnTrunc(sqlite3_context* ctx, int n, sqlite3_value** v) { roundTrunc(ctx, n, v, false); }

// HV_NUM(x): any number the storage made itself (a count, a rank) or a
// text read as a number, in the byte form.
void fnNum(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  core::Number x;
  if (numbersOf(ctx, 1, v, &x)) resultNumber(ctx, x);
}

// Whether a bound value is a number (the byte form, or the storage's own).
bool numberBound(sqlite3_value* v) {
  const int type = sqlite3_value_type(v);
  core::Number x;
  return type == SQLITE_INTEGER || type == SQLITE_FLOAT ||
         (type == SQLITE_BLOB && !isRawValue(v) && numberArg(v, x));
}

// HV_TEXT_VS(x, b): a character value compared with a bind, whose type
// shows only when it is bound: read as a number when the bind holds a
// number (the invalid-number error when x is none), else x as it is.
void fnTextVs(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (!numberBound(v[1]) || isNullArg(v[0])) return sqlite3_result_value(ctx, v[0]);
  core::Number x;
  if (numbersOf(ctx, 1, v, &x)) resultNumber(ctx, x);
}

// HV_TEXT_LOW(b), HV_TEXT_HIGH(b): the bounds of the texts a character
// column compared with the bind can hold: the bound text itself, or every
// text when it is a number ('' is below every text, an empty blob above).
// The storage looks a column up in its index between them.
void fnTextLow(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (!numberBound(v[0])) return sqlite3_result_value(ctx, v[0]);
  sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
}
void fnTextHigh(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (!numberBound(v[0])) return sqlite3_result_value(ctx, v[0]);
  sqlite3_result_zeroblob(ctx, 0);
}

// HV_KEEP(x, aggregate): x; the aggregate makes a query with HAVING and
// no GROUP BY one group (dialect_having.cpp).
void fnKeep(sqlite3_context* ctx, int, sqlite3_value** v) { sqlite3_result_value(ctx, v[0]); }

// HV_DICT_VALUE(x): the catalog's integers as NUMBER values, others as they are.
void fnDictValue(sqlite3_context* ctx, int, sqlite3_value** v) {
  const int t = sqlite3_value_type(v[0]);
  if (t != SQLITE_INTEGER && t != SQLITE_FLOAT) return sqlite3_result_value(ctx, v[0]);
  fnNum(ctx, 1, v);
}

// HV_INT(x): a NUMBER as the storage's own integer (LIMIT takes nothing else).
void fnInt(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  std::int64_t i = 0;
  if (intOf(ctx, v[0], i)) sqlite3_result_int64(ctx, i);
}

// HV_CAST_NUMBER(x, precision, scale): rounded to the scale; more integer
// digits than the precision allows is 6502.
void fnCastNumber(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  core::Number x;
  if (!numbersOf(ctx, 1, v, &x)) return;
  if (isNullArg(v[1])) return resultNumber(ctx, x);
  std::int64_t p = 0, s = 0;
  if (!intOf(ctx, v[1], p) || (!isNullArg(v[2]) && !intOf(ctx, v[2], s))) return;
  if (p < 1 || p > 38 || s < -84 || s > 127)
    return resultFailure(ctx, Status{6502, "numeric or value error: bad precision or scale"});
  auto r = x.constrain(static_cast<int>(p), static_cast<int>(s));
  if (!r) return resultFailure(ctx, Status{6502, "numeric or value error: number precision too large"});
  resultNumber(ctx, r.value());
}

// HV_CAST_FLOAT(x, digits, bits): a floating value. With `bits` (24 or 53)
// the nearest binary float or double, written back in the fewest digits
// that read as it; else rounded to `digits` significant digits. Text that
// is no number is 1722, as for any number.
void fnCastFloat(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  core::Number x;
  std::int64_t digits = 0, bits = 0;
  if (!numbersOf(ctx, 1, v, &x) || !intOf(ctx, v[1], digits) || !intOf(ctx, v[2], bits)) return;
  if (bits == 0) return numberResult(ctx, x.roundSignificant(static_cast<int>(digits)));
  char text[64];
  const double d = x.toDouble();
  const auto r = bits == 24 ? std::to_chars(text, text + sizeof text, static_cast<float>(d))
                            : std::to_chars(text, text + sizeof text, d);
  const std::string_view written(text, static_cast<std::size_t>(r.ptr - text));
  if (r.ec != std::errc() || written.find_first_of("in") != std::string_view::npos)
    return resultFailure(ctx, numberFailure(core::Status::Overflow));
  numberResult(ctx, core::Number::fromText(written));
}

// HV_CAST_CHAR(x, length, pad): the value as characters, at most `length`
// bytes of them (6502 beyond), blank-padded to it for CHAR: VARCHAR2(n) and
// CHAR(n) count bytes, in SQL as in the engine.
void fnCastChar(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  std::string s = textArg(v[0]);
  if (isNullArg(v[1])) return resultText(ctx, s);
  std::int64_t length = 0, pad = 0;
  if (!intOf(ctx, v[1], length) || !intOf(ctx, v[2], pad)) return;
  const auto bytes = static_cast<std::int64_t>(s.size());
  if (bytes > length) return resultFailure(ctx, Status{6502, "numeric or value error: character string buffer too small"});
  if (pad) s.append(static_cast<std::size_t>(length - bytes), ' ');
  resultText(ctx, s);
}

// HV_CAST_DATE(x): a DATE as it is, a text through the session's format.
void fnCastDate(sqlite3_context* ctx, int n, sqlite3_value** v) {
  core::Date d;
  if (dateOf(v[0], d)) return resultText(ctx, dateText(d));
  fnToDate(ctx, n, v);
}

// --- characters ----------------------------------------------------------------

void fnUpper(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  resultText(ctx, nls::toUpper(textArg(v[0])));
}
void fnLower(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  resultText(ctx, nls::toLower(textArg(v[0])));
}
void fnInitcap(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  resultText(ctx, nls::initcap(textArg(v[0])));
}

void pad(sqlite3_context* ctx, int n, sqlite3_value** v, bool left) {
  if (anyNull(n, v)) return sqlite3_result_null(ctx);
  std::int64_t length = 0;
  if (!intOf(ctx, v[1], length)) return;
  if (length > 32767) return resultFailure(ctx, kValueError);
  resultText(ctx, nls::pad(textArg(v[0]), length, n > 2 ? textArg(v[2]) : " ", left));
}
void fnLpad(sqlite3_context* ctx, int n, sqlite3_value** v) { pad(ctx, n, v, true); }
void fnRpad(sqlite3_context* ctx, int n, sqlite3_value** v) { pad(ctx, n, v, false); }

void trim(sqlite3_context* ctx, int n, sqlite3_value** v, bool left) {
  if (anyNull(n, v)) return sqlite3_result_null(ctx);
  resultText(ctx, nls::trim(textArg(v[0]), n > 1 ? textArg(v[1]) : " ", left));
}
void fnLtrim(sqlite3_context* ctx, int n, sqlite3_value** v) { trim(ctx, n, v, true); }
void fnRtrim(sqlite3_context* ctx, int n, sqlite3_value** v) { trim(ctx, n, v, false); }

// REPLACE(s, x [, y]): a NULL x changes nothing, a NULL y removes x.
void fnReplace(sqlite3_context* ctx, int n, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  if (isNullArg(v[1])) return resultText(ctx, textArg(v[0]));
  resultText(ctx, nls::replace(textArg(v[0]), textArg(v[1]), n > 2 ? textArg(v[2]) : std::string()));
}

void fnTranslate(sqlite3_context* ctx, int n, sqlite3_value** v) {
  if (anyNull(n, v)) return sqlite3_result_null(ctx);
  resultText(ctx, nls::translate(textArg(v[0]), textArg(v[1]), textArg(v[2])));
}

void fnAscii(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  resultNumber(ctx, core::Number::fromInt64(nls::ascii(textArg(v[0]))));
}

void fnChr(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  std::int64_t code = 0;
  if (!intOf(ctx, v[0], code)) return;
  auto c = nls::chr(code);
  if (!c) return resultFailure(ctx, kValueError);
  resultText(ctx, *c);
}

// HEXTORAW(text): the RAW the hexadecimal text spells.
void fnHexToRaw(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  Bytes bytes;
  if (Status st = hexBytes(textArg(v[0]), bytes); !st) return resultFailure(ctx, st);
  if (bytes.empty()) return sqlite3_result_null(ctx);
  resultRaw(ctx, bytes);
}

// RAWTOHEX(raw): its bytes in hexadecimal; a text argument is read as
// hexadecimal first (the implicit conversion to RAW).
void fnRawToHex(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  if (sqlite3_value_type(v[0]) == SQLITE_BLOB) return resultText(ctx, textArg(v[0]));
  Bytes bytes;
  if (Status st = hexBytes(textArg(v[0]), bytes); !st) return resultFailure(ctx, st);
  resultText(ctx, toText(bytes));
}

// CHARTOROWID(text): the row address the text names, in its text form (the
// row's number); text that names none is refused with 1410.
void fnCharToRowid(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  const std::string text = textArg(v[0]);
  std::int64_t id = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, id);
  constexpr int kInvalidRowid = 1410;
  if (ec != std::errc{} || at != end) return resultFailure(ctx, Status{kInvalidRowid, "invalid ROWID: " + text});
  resultText(ctx, std::to_string(id));
}

// ROWIDTOCHAR(rowid): its text form.
void fnRowidToChar(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  resultText(ctx, textArg(v[0]));
}

// GREATEST / LEAST: compared as the first argument's kind (numbers by value,
// RAW byte by byte, dates and texts by their characters); NULL when any
// argument is NULL.
void extreme(sqlite3_context* ctx, int n, sqlite3_value** v, int want) {
  if (n == 0) return resultFailure(ctx, fail(err::kArgumentCount, want > 0 ? "GREATEST" : "LEAST"));
  if (anyNull(n, v)) return sqlite3_result_null(ctx);
  if (isRawValue(v[0])) {
    Bytes best, next;
    for (int i = 0; i < n; ++i) {
      if (Status st = rawOperand(v[i], i == 0 ? best : next); !st) return resultFailure(ctx, st);
      if (i == 0) continue;
      const auto order = std::lexicographical_compare_three_way(next.begin(), next.end(), best.begin(), best.end());
      if ((want > 0 && order > 0) || (want < 0 && order < 0)) best.swap(next);
    }
    return resultRaw(ctx, best);
  }
  core::Number first;
  const bool numeric = sqlite3_value_type(v[0]) != SQLITE_TEXT && numberArg(v[0], first);
  if (numeric) {
    std::vector<core::Number> xs(static_cast<std::size_t>(n));
    if (!numbersOf(ctx, n, v, xs.data())) return;
    std::size_t best = 0;
    for (std::size_t i = 1; i < xs.size(); ++i)
      if (xs[i].compare(xs[best]) == want) best = i;
    return resultNumber(ctx, xs[best]);
  }
  std::string best = textArg(v[0]);
  for (int i = 1; i < n; ++i) {
    std::string s = textArg(v[i]);
    if (nls::compare(s, best) == want) best = std::move(s);
  }
  resultText(ctx, best);
}
void fnGreatest(sqlite3_context* ctx, int n, sqlite3_value** v) { extreme(ctx, n, v, 1); }
void fnLeast(sqlite3_context* ctx, int n, sqlite3_value** v) { extreme(ctx, n, v, -1); }

// --- dates -----------------------------------------------------------------------

bool datesOf(sqlite3_context* ctx, int n, sqlite3_value** v, core::Date* out) {
  for (int i = 0; i < n; ++i)
    if (!dateOf(v[i], out[i])) {
      resultFailure(ctx, Status{1858, "a non-numeric character was found where a date was expected"});
      return false;
    }
  return true;
}

void fnAddMonths(sqlite3_context* ctx, int n, sqlite3_value** v) {
  if (anyNull(n, v)) return sqlite3_result_null(ctx);
  core::Date d;
  std::int64_t months = 0;
  if (datesOf(ctx, 1, v, &d) && intOf(ctx, v[1], months)) dateResult(ctx, d.addMonths(months));
}

void fnLastDay(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  core::Date d;
  if (datesOf(ctx, 1, v, &d)) resultText(ctx, dateText(d.lastDay()));
}

void fnMonthsBetween(sqlite3_context* ctx, int n, sqlite3_value** v) {
  if (anyNull(n, v)) return sqlite3_result_null(ctx);
  core::Date d[2];
  if (datesOf(ctx, 2, v, d)) resultNumber(ctx, d[0].monthsBetween(d[1]));
}

void fnNextDay(sqlite3_context* ctx, int n, sqlite3_value** v) {
  if (anyNull(n, v)) return sqlite3_result_null(ctx);
  core::Date d;
  if (!datesOf(ctx, 1, v, &d)) return;
  auto r = d.nextDay(textArg(v[1]));
  if (!r) return resultFailure(ctx, Status{1846, "not a valid day of the week"});
  resultText(ctx, dateText(r.value()));
}

}  // namespace

void registerStandardFunctions(Connection& c) {
  struct Entry {
    const char* name;
    int args;
    Fn f;
  };
  static constexpr Entry kFns[] = {
      {"HV_ABS", 1, unary<absOf>},       {"HV_CEIL", 1, unary<ceilOf>},
      {"HV_FLOOR", 1, unary<floorOf>},   {"HV_SIGN", 1, unary<signOf>},
      {"HV_SQRT", 1, unary<sqrtOf>},     {"HV_MOD", 2, binary<modOf>},
      {"HV_POWER", 2, binary<core::powerOf>}, {"HV_ROUND", 1, fnRound},
      {"HV_LOG", 2, binary<core::logOf>},     {"HV_ATAN2", 2, binary<core::atan2Of>},
      {"HV_REMAINDER", 2, binary<core::remainderOf>},
      {"HV_LN", 1, fnMath<core::NumberFn::Ln>},     {"HV_EXP", 1, fnMath<core::NumberFn::Exp>},
      {"HV_SIN", 1, fnMath<core::NumberFn::Sin>},   {"HV_COS", 1, fnMath<core::NumberFn::Cos>},
      {"HV_TAN", 1, fnMath<core::NumberFn::Tan>},   {"HV_ASIN", 1, fnMath<core::NumberFn::Asin>},
      {"HV_ACOS", 1, fnMath<core::NumberFn::Acos>}, {"HV_ATAN", 1, fnMath<core::NumberFn::Atan>},
      {"HV_SINH", 1, fnMath<core::NumberFn::Sinh>}, {"HV_COSH", 1, fnMath<core::NumberFn::Cosh>},
      {"HV_TANH", 1, fnMath<core::NumberFn::Tanh>},
      {"HV_ROUND", 2, fnRound},          {"HV_TRUNC", 1, fnTrunc},
      {"HV_TRUNC", 2, fnTrunc},          {"HV_NUM", 1, fnNum},
      {"HV_DICT_VALUE", 1, fnDictValue}, {"HV_KEEP", 2, fnKeep},
      {"HV_TEXT_VS", 2, fnTextVs},       {"HV_TEXT_LOW", 1, fnTextLow},
      {"HV_TEXT_HIGH", 1, fnTextHigh},
      {"HV_INT", 1, fnInt},              {"HV_CAST_NUMBER", 3, fnCastNumber},
      {"HV_CAST_FLOAT", 3, fnCastFloat},
      {"HV_CAST_CHAR", 3, fnCastChar},   {"HV_CAST_DATE", 1, fnCastDate},
      {"HV_UPPER", 1, fnUpper},          {"HV_LOWER", 1, fnLower},
      {"HV_INITCAP", 1, fnInitcap},      {"HV_LPAD", 2, fnLpad},
      {"HV_LPAD", 3, fnLpad},            {"HV_RPAD", 2, fnRpad},
      {"HV_RPAD", 3, fnRpad},            {"HV_LTRIM", 1, fnLtrim},
      {"HV_LTRIM", 2, fnLtrim},          {"HV_RTRIM", 1, fnRtrim},
      {"HV_RTRIM", 2, fnRtrim},          {"HV_REPLACE", 2, fnReplace},
      {"HV_REPLACE", 3, fnReplace},      {"HV_TRANSLATE", 3, fnTranslate},
      {"HV_ASCII", 1, fnAscii},          {"HV_CHR", 1, fnChr},
      {"HV_HEXTORAW", 1, fnHexToRaw},    {"HV_RAWTOHEX", 1, fnRawToHex},
      {"HV_CHARTOROWID", 1, fnCharToRowid}, {"HV_ROWIDTOCHAR", 1, fnRowidToChar},
      {"HV_GREATEST", -1, fnGreatest},   {"HV_LEAST", -1, fnLeast},
      {"HV_ADD_MONTHS", 2, fnAddMonths}, {"HV_LAST_DAY", 1, fnLastDay},
      {"HV_MONTHS_BETWEEN", 2, fnMonthsBetween}, {"HV_NEXT_DAY", 2, fnNextDay},
  };
  // Deterministic and innocuous: they read only their arguments (HV_CAST_DATE
  // reads the session's date format, which a statement cannot change).
  const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | SQLITE_DETERMINISTIC;
  for (const Entry& e : kFns)
    sqlite3_create_function_v2(c.db(), e.name, e.args, flags, &c, e.f, nullptr, nullptr, nullptr);
}

}  // namespace db::detail
