// The native part of STANDARD that runs outside SQL so far: character,
// numeric, conversion and error functions over run-time values.
#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "core/date_format.h"
#include "core/number_format.h"
#include "engine/collection_budget.h"
#include "engine/vm.h"
#include "nls/nls.h"
#include "nls/standard_text.h"
#include "stdlib_extra.h"

namespace engine::vm {

namespace {

using Fn = int (*)(std::span<Value> a, std::size_t n);

// True when argument i was not passed or is null. The count is tested first, so a slot past the
// passed arguments is never read. Callers that find argument 0 missing still write null into a[0],
// so the span needs at least one slot even when n is 0.
bool missing(std::span<Value> a, std::size_t n, std::size_t i) { return i >= n || a[i].isNull(); }

// Returns 0 when v converts and otherwise the error number, which callers hand straight back as
// their own result.
int num(const Value& v, core::Number& out) { return toNumber(v, out); }

// Drops the fraction before converting, so 2.9 becomes 2. A number that doesn't fit 64 bits gives
// kValueError, and out is written only on success, which lets callers preset a default.
int intArg(const Value& v, std::int64_t& out) {
  core::Number n;
  if (int e = num(v, n)) return e;
  auto r = n.trunc().toInt64();
  if (!r.ok()) return kValueError;
  out = r.value();
  return 0;
}

// Shows the convention the functions here share: the result replaces a[0], and the return value is
// 0 or an error number. The comma expression sets the null result and returns 0 in one statement,
// so a null argument is a normal outcome and not an error.
int fLength(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0)) return a[0].setNull(), 0;
  if (int e = toTextValue(a[0])) return e;
  a[0] = Value::integer(nls::length(a[0].str()));
  return 0;
}

// A null in any passed argument makes the result null, but an omitted length does not. In that
// case len stays empty, which nls::substr can tell apart from a length of 0.
int fSubstr(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0) || missing(a, n, 1) || (n > 2 && a[2].isNull())) return a[0].setNull(), 0;
  if (int e = toTextValue(a[0])) return e;
  std::int64_t pos = 0;
  std::optional<std::int64_t> len;
  if (int e = intArg(a[1], pos)) return e;
  if (n > 2) {
    std::int64_t k = 0;
    if (int e = intArg(a[2], k)) return e;
    len = k;
  }
  a[0] = Value::text(nls::substr(a[0].str(), pos, len));
  return 0;
}

// The start position and the occurrence both default to 1, so a two-argument call looks for the
// first match from the first character.
int fInstr(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0) || missing(a, n, 1)) return a[0].setNull(), 0;
  toTextValue(a[0]);
  toTextValue(a[1]);
  std::int64_t pos = 1, occ = 1;
  if (n > 2 && (a[2].isNull() || intArg(a[2], pos))) return a[0].setNull(), 0;
  if (n > 3 && (a[3].isNull() || intArg(a[3], occ))) return a[0].setNull(), 0;
  a[0] = Value::integer(nls::instr(a[0].str(), a[1].str(), pos, occ));
  return 0;
}

int fCase(std::span<Value> a, std::size_t n, bool upper) {
  if (missing(a, n, 0)) return a[0].setNull(), 0;
  if (int e = toTextValue(a[0])) return e;
  a[0] = Value::text(upper ? nls::toUpper(a[0].str()) : nls::toLower(a[0].str()));
  return 0;
}
int fUpper(std::span<Value> a, std::size_t n) { return fCase(a, n, true); }
int fLower(std::span<Value> a, std::size_t n) { return fCase(a, n, false); }

// Neither value is converted, so the result keeps the type of whichever argument is chosen. If
// both are null the result stays null.
int fNvl(std::span<Value> a, std::size_t n) {
  if (a[0].isNull() && n > 1) a[0] = a[1];
  return 0;
}

int fAbs(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0)) return a[0].setNull(), 0;
  core::Number x;
  if (int e = num(a[0], x)) return e;
  a[0] = Value::number(x.abs());
  return 0;
}

// Both operands are converted into locals before a[0] is overwritten, and a remainder that can't
// be computed comes back as kValueError.
int fMod(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0) || missing(a, n, 1)) return a[0].setNull(), 0;
  core::Number x, y;
  if (int e = num(a[0], x)) return e;
  if (int e = num(a[1], y)) return e;
  auto r = x.mod(y);
  if (!r.ok()) return kValueError;
  a[0] = Value::number(r.value());
  return 0;
}

// The run-time error a failed date conversion raises (1800-1899).
int dateError(core::Status s) {
  // A zero from dateErrorNumber means the status has no date error of its own, so the general
  // value error stands in and a failure is never reported as 0.
  const int n = core::dateErrorNumber(s);
  return n != 0 ? n : kValueError;
}

// The kind of a[0] decides what the second argument means: a unit name for a date, a count of
// decimal places for anything else. Text is never tried as a date here; it goes down the numeric
// path and must convert to a number.
int roundTrunc(std::span<Value> a, std::size_t n, bool round) {
  if (missing(a, n, 0) || (n > 1 && a[1].isNull())) return a[0].setNull(), 0;
  if (a[0].kind == VKind::Date) {
    // Without a second argument a date is rounded or cut to the day.
    core::DateUnit unit = core::DateUnit::Day;
    if (n > 1) {
      toTextValue(a[1]);
      auto u = core::parseDateUnit(a[1].str());
      if (!u.ok()) return dateError(u.status());
      unit = u.value();
    }
    auto r = round ? a[0].date.round(unit) : a[0].date.trunc(unit);
    if (!r.ok()) return kValueError;
    a[0] = Value::ofDate(r.value());
    return 0;
  }
  core::Number x;
  if (int e = num(a[0], x)) return e;
  std::int64_t places = 0;
  if (n > 1) {
    if (int e = intArg(a[1], places)) return e;
  }
  // Clamping comes before the casts to int below, so a huge count such as 5000000000 becomes 200
  // and can't wrap to an unrelated value.
  if (places > 200) places = 200;
  if (places < -200) places = -200;
  // Rounding returns a result that can fail and has to be checked, while truncation yields a
  // number directly.
  if (round) {
    auto r = x.round(static_cast<int>(places));
    if (!r.ok()) return kValueError;
    a[0] = Value::number(r.value());
  } else {
    a[0] = Value::number(x.trunc(static_cast<int>(places)));
  }
  return 0;
}
int fRound(std::span<Value> a, std::size_t n) { return roundTrunc(a, n, true); }
int fTrunc(std::span<Value> a, std::size_t n) { return roundTrunc(a, n, false); }

// A null mask is treated like an omitted one: both fall through to the plain conversion at the
// end. With a mask, a date uses a date format, and every other kind is converted to a number
// first, so text that isn't numeric fails there.
int fToChar(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0)) return a[0].setNull(), 0;
  if (n > 1 && !a[1].isNull()) {
    toTextValue(a[1]);
    if (a[0].kind != VKind::Date) {
      core::Number x;
      if (int e = num(a[0], x)) return e;
      auto f = core::NumberFormat::compile(a[1].str());
      if (!f.ok()) return kValueError;
      a[0] = Value::text(f.value().format(x));
      return 0;
    }
    auto f = core::DateFormat::compile(a[1].str());
    if (!f.ok()) return dateError(f.status());
    a[0] = Value::text(f.value().format(a[0].date));
    return 0;
  }
  return toTextValue(a[0]);
}

int fToNumber(std::span<Value> a, std::size_t n) { return standard_fns::toNumberMasked(a, n); }

int fToDate(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0)) return a[0].setNull(), 0;
  if (int e = toTextValue(a[0])) return e;
  const core::DateFormat* fmt = &dateFormat();
  // Declared outside the if block because fmt may point into it until parse is done. Moving it
  // inside would leave fmt dangling.
  core::Result<core::DateFormat> compiled = dateFormat();
  if (n > 1 && !a[1].isNull()) {
    toTextValue(a[1]);
    compiled = core::DateFormat::compile(a[1].str());
    if (!compiled.ok()) return dateError(compiled.status());
    fmt = &compiled.value();
  }
  auto d = fmt->parse(a[0].str(), core::Date::now());
  if (!d.ok()) return dateError(d.status());
  a[0] = Value::ofDate(d.value());
  return 0;
}

// Success is signalled by a negative return, unlike the other functions defined here: for -20500
// the call returns -20500 with the message in a[0]. A bad number gives kValueError instead, and
// then a[0] has not been replaced by the message.
int fRaiseApplicationError(std::span<Value> a, std::size_t n) {
  std::int64_t num = 0;
  if (missing(a, n, 0) || intArg(a[0], num) || num < -29999 || num > -20000) return kValueError;
  std::string text = n > 1 ? toText(a[1]) : std::string();
  if (text.size() > 2048) text.resize(2048);
  a[0] = Value::text(text);
  return static_cast<int>(num);  // negative: an application error with its text in a[0]
}

// The length is checked before any padding is built: 40000 gives kValueError, while 0 or a
// negative length gives null. An omitted fill means a single space, but an explicit null fill
// makes the whole result null.
int fPad(std::span<Value> a, std::size_t n, bool left) {
  if (missing(a, n, 0) || missing(a, n, 1) || (n > 2 && a[2].isNull())) return a[0].setNull(), 0;
  if (int e = toTextValue(a[0])) return e;
  std::int64_t len = 0;
  if (int e = intArg(a[1], len)) return e;
  if (len > 32767) return kValueError;
  if (len < 1) return a[0].setNull(), 0;
  std::string fill = " ";
  if (n > 2) {
    toTextValue(a[2]);
    fill = a[2].str();
  }
  a[0] = Value::text(nls::pad(a[0].str(), len, fill, left));
  return 0;
}
int fLpad(std::span<Value> a, std::size_t n) { return fPad(a, n, true); }
int fRpad(std::span<Value> a, std::size_t n) { return fPad(a, n, false); }

// An omitted set means trimming spaces, while a null set makes the result null. The flag left
// picks the end that is trimmed.
int fTrim(std::span<Value> a, std::size_t n, bool left) {
  if (missing(a, n, 0) || (n > 1 && a[1].isNull())) return a[0].setNull(), 0;
  if (int e = toTextValue(a[0])) return e;
  std::string set = " ";
  if (n > 1) {
    toTextValue(a[1]);
    set = a[1].str();
  }
  a[0] = Value::text(nls::trim(a[0].str(), set, left));
  return 0;
}
int fLtrim(std::span<Value> a, std::size_t n) { return fTrim(a, n, true); }
int fRtrim(std::span<Value> a, std::size_t n) { return fTrim(a, n, false); }

int fReplace(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0)) return a[0].setNull(), 0;
  if (int e = toTextValue(a[0])) return e;
  // With no search text the first argument is returned unchanged, though already converted to
  // text.
  if (missing(a, n, 1)) return 0;
  toTextValue(a[1]);
  // An omitted replacement becomes an empty string, so the matches are removed.
  std::string with = n > 2 ? toText(a[2]) : std::string();
  std::string out = nls::replace(a[0].str(), a[1].str(), with);
  if (out.size() > 32767) return kValueError;  // longer than any character value
  a[0] = Value::text(out);
  return 0;
}

int fInitcap(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0)) return a[0].setNull(), 0;
  if (int e = toTextValue(a[0])) return e;
  a[0] = Value::text(nls::initcap(a[0].str()));
  return 0;
}

// A code for which nls::chr yields no character is reported as kValueError, not as null.
int fChr(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0)) return a[0].setNull(), 0;
  std::int64_t c = 0;
  if (int e = intArg(a[0], c)) return e;
  auto ch = nls::chr(c);
  if (!ch) return kValueError;
  a[0] = Value::text(*ch);
  return 0;
}

int fAscii(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0)) return a[0].setNull(), 0;
  if (int e = toTextValue(a[0])) return e;
  a[0] = Value::integer(nls::ascii(a[0].str()));
  return 0;
}

// Shared body of four functions, selected by which: 0 ceiling, 1 floor, 2 sign, and anything else
// square root. The numbers must agree with the wrappers below.
int numeric1(std::span<Value> a, std::size_t n, int which) {
  if (missing(a, n, 0)) return a[0].setNull(), 0;
  core::Number x;
  if (int e = num(a[0], x)) return e;
  core::Result<core::Number> r = x;
  switch (which) {
    case 0: r = x.ceil(); break;
    case 1: r = x.floor(); break;
    case 2: r = core::Number::fromInt64(x.sign()); break;
    default:
      // Negative input is turned away before the root is attempted, so -4 gives kValueError.
      if (x.isNegative()) return kValueError;
      r = x.sqrt();
      break;
  }
  if (!r.ok()) return kValueError;
  a[0] = Value::number(r.value());
  return 0;
}
int fCeil(std::span<Value> a, std::size_t n) { return numeric1(a, n, 0); }
int fFloor(std::span<Value> a, std::size_t n) { return numeric1(a, n, 1); }
int fSign(std::span<Value> a, std::size_t n) { return numeric1(a, n, 2); }
int fSqrt(std::span<Value> a, std::size_t n) { return numeric1(a, n, 3); }

int fPower(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0) || missing(a, n, 1)) return a[0].setNull(), 0;
  // a[0] is both the base and the destination, so power must be done reading its operands before
  // it writes the result.
  return power(a[0], a[1], a[0]);
}

// Keeps the index of the best value so far and replaces it only when compare yields exactly want,
// 1 for greatest and -1 for least. For GREATEST(3, 7, 7) best moves to index 1, and the equal
// third value leaves it there. The winner is copied as it is, without conversion.
int extreme(std::span<Value> a, std::size_t n, int want) {
  // Nulls are looked for in a separate pass, so one in the last position gives null before any
  // comparison can raise an error.
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i].isNull()) return a[0].setNull(), 0;
  }
  std::size_t best = 0;
  for (std::size_t i = 1; i < n; ++i) {
    int c = 0;
    if (int e = compare(a[i], a[best], false, c)) return e;
    if (c == want) best = i;
  }
  if (best != 0) a[0] = a[best];
  return 0;
}
int fGreatest(std::span<Value> a, std::size_t n) { return extreme(a, n, 1); }
int fLeast(std::span<Value> a, std::size_t n) { return extreme(a, n, -1); }

// Takes no arguments but still writes a[0], so the caller has to supply a slot for the result.
int fSysdate(std::span<Value> a, std::size_t) {
  a[0] = Value::ofDate(core::Date::now());
  return 0;
}

int fUser(std::span<Value> a, std::size_t) {
  a[0].setNull();  // no connection in this engine session
  return 0;
}

// With a single argument the second operand is null. The length is tested after joining: 32767
// passes and 32768 gives kValueError.
int fConcat(std::span<Value> a, std::size_t n) {
  concat(a[0], n > 1 ? a[1] : Value::null(), a[0]);
  return a[0].kind == VKind::Str && a[0].str().size() > 32767 ? kValueError : 0;
}

// The month count goes through intArg, so a fraction is dropped and 1.9 adds one month.
int fAddMonths(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0) || missing(a, n, 1)) return a[0].setNull(), 0;
  if (int e = toDateValue(a[0])) return e;
  std::int64_t m = 0;
  if (int e = intArg(a[1], m)) return e;
  auto r = a[0].date.addMonths(m);
  if (!r.ok()) return kValueError;
  a[0] = Value::ofDate(r.value());
  return 0;
}

int fLastDay(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0)) return a[0].setNull(), 0;
  if (int e = toDateValue(a[0])) return e;
  a[0] = Value::ofDate(a[0].date.lastDay());
  return 0;
}

int fMonthsBetween(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0) || missing(a, n, 1)) return a[0].setNull(), 0;
  if (int e = toDateValue(a[0])) return e;
  if (int e = toDateValue(a[1])) return e;
  a[0] = Value::number(a[0].date.monthsBetween(a[1].date));
  return 0;
}

// Pairs a name with the function that runs it. Wrappers give variants such as LPAD and RPAD this
// common signature.
struct Entry {
  std::string_view name;
  Fn fn;
};

// The position in this table is the id that builtinId hands out and callBuiltin takes, so LENGTH
// is 0 and SUBSTR is 1. Moving entries changes the ids. The array size must be raised with each
// addition, or the extra entry won't compile.
constexpr std::array<Entry, 63> kTable{{
    {"LENGTH", fLength},
    {"SUBSTR", fSubstr},
    {"INSTR", fInstr},
    {"UPPER", fUpper},
    {"LOWER", fLower},
    {"NVL", fNvl},
    {"ABS", fAbs},
    {"MOD", fMod},
    {"ROUND", fRound},
    {"TRUNC", fTrunc},
    {"TO_CHAR", fToChar},
    {"TO_NUMBER", fToNumber},
    {"TO_DATE", fToDate},
    {"RAISE_APPLICATION_ERROR", fRaiseApplicationError},
    {"LPAD", fLpad},
    {"RPAD", fRpad},
    {"LTRIM", fLtrim},
    {"RTRIM", fRtrim},
    {"REPLACE", fReplace},
    {"INITCAP", fInitcap},
    {"CHR", fChr},
    {"ASCII", fAscii},
    {"CEIL", fCeil},
    {"FLOOR", fFloor},
    {"SIGN", fSign},
    {"SQRT", fSqrt},
    {"POWER", fPower},
    {"GREATEST", fGreatest},
    {"LEAST", fLeast},
    {"SYSDATE", fSysdate},
    {"USER", fUser},
    {"CONCAT", fConcat},
    {"ADD_MONTHS", fAddMonths},
    {"LAST_DAY", fLastDay},
    {"MONTHS_BETWEEN", fMonthsBetween},
    {"TRANSLATE", standard_fns::translate},
    {"EXP", standard_fns::exp},
    {"LN", standard_fns::ln},
    {"LOG", standard_fns::log},
    {"SIN", standard_fns::sin},
    {"COS", standard_fns::cos},
    {"TAN", standard_fns::tan},
    {"NEXT_DAY", standard_fns::nextDay},
    {"HEXTORAW", standard_fns::hexToRaw},
    {"RAWTOHEX", standard_fns::rawToHex},
    {"CHARTOROWID", standard_fns::charToRowid},
    {"ROWIDTOCHAR", standard_fns::rowidToChar},
    {"=", standard_fns::opEq},
    {"<>", standard_fns::opNe},
    {"<", standard_fns::opLt},
    {"<=", standard_fns::opLe},
    {">", standard_fns::opGt},
    {">=", standard_fns::opGe},
    {"LIKE", standard_fns::opLike},
    {"NOT", standard_fns::opNot},
    {"AND", standard_fns::opAnd},
    {"OR", standard_fns::opOr},
    {"+", standard_fns::opAdd},
    {"-", standard_fns::opSub},
    {"*", standard_fns::opMul},
    {"/", standard_fns::opDiv},
    {"**", standard_fns::opPow},
    {"||", standard_fns::opConcat},
}};

}  // namespace

// The match is exact and case-sensitive, so names must arrive in upper case as the table has them.
// An unknown name gives -1, which callBuiltin rejects.
int builtinId(std::string_view name) {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    if (kTable[i].name == name && kTable[i].fn) return static_cast<int>(i);
  }
  return -1;
}

namespace {

// Separate from the amount, so that a budget that has run out still counts as limited instead of
// looking like no limit.
std::atomic<bool> textBudgeted{false};
// What is left to spend, shared by all threads of the process. It may drop below zero.
std::atomic<std::int64_t> textBudget{0};

// Takes the call's text arguments from a bounded host's budget; false when
// it has fewer characters left.
bool chargeText(std::span<Value> args, std::size_t count) {
  // Only text arguments count, measured before the function converts anything, so numbers and
  // dates cost nothing.
  std::int64_t n = 0;
  for (std::size_t i = 0; i < count && i < args.size(); ++i)
    if (args[i].kind == VKind::Str) n += static_cast<std::int64_t>(args[i].str().size());
  // fetch_sub returns the value before subtracting. With 10 left, a call costing 4 passes and
  // leaves 6; one costing 8 is then refused but still subtracted, leaving -2. After that every
  // call with non-empty text fails until a new budget is set, while calls without text still pass.
  return n == 0 || textBudget.fetch_sub(n, std::memory_order_relaxed) >= n;
}

}  // namespace

// Replaces whatever was left instead of adding to it. Zero or a negative amount switches the limit
// off.
void setTextWorkBudget(std::int64_t characters) {
  textBudget.store(characters, std::memory_order_relaxed);
  textBudgeted.store(characters > 0, std::memory_order_relaxed);
}

// Returns 0 on success with the result in args[0], a negative number for an application error
// whose text is in args[0], or another error number. The id is checked for range before it is used
// as an index. The budget is charged before the function runs, so a refused call leaves the
// arguments untouched, and a call that later fails is not refunded.
int callBuiltin(int id, std::span<Value> args, std::size_t count) {
  if (id < 0 || static_cast<std::size_t>(id) >= kTable.size() || !kTable[static_cast<std::size_t>(id)].fn) return 6501;
  if (textBudgeted.load(std::memory_order_relaxed) && !chargeText(args, count)) return 6500;
  return kTable[static_cast<std::size_t>(id)].fn(args, count);
}

}  // namespace engine::vm
