// Native functions of STANDARD beyond the common character and numeric set:
// TRANSLATE, the transcendental functions, NEXT_DAY, RAW and ROWID
// conversions and TO_NUMBER with a format mask.
#include "stdlib_extra.h"

#include <string>

#include "core/number_format.h"
#include "core/number_math.h"
#include "nls/standard_text.h"

namespace engine::vm::standard_fns {

namespace {

// Carries out native functions over a span of registers: the arguments arrive in a, the result
// replaces a[0], and the int returned is 0 or an exception number. A typical call tests for
// missing arguments, converts the registers in place, passes them to a core or nls helper and
// stores what comes back. The functions with a common shape share real1, comparison or logical. An
// argument is missing when its index reaches n or its value is NULL; the index is tested first, so
// registers past the count are not read. The span needs one register even when n is 0, because a
// NULL result is written there.
bool missing(std::span<Value> a, std::size_t n, std::size_t i) { return i >= n || a[i].isNull(); }

// f over the NUMBER argument (core/number_math.h); an argument outside the
// function's domain or a result beyond NUMBER's range is VALUE_ERROR.
int real1(std::span<Value> a, std::size_t n, core::NumberFn f) {
  // The comma expression clears the result register and then yields 0, so a NULL argument gives a
  // NULL result and raises nothing. The same idiom opens the other functions that use missing().
  if (missing(a, n, 0)) return a[0].setNull(), 0;
  core::Number x;
  if (int e = toNumber(a[0], x)) return e;
  auto r = core::numberFn(f, x);
  if (!r.ok()) return kValueError;
  a[0] = Value::number(r.value());
  return 0;
}

}  // namespace

int translate(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0) || missing(a, n, 1) || missing(a, n, 2)) return a[0].setNull(), 0;
  // All three arguments must be text before str() is read. The first failed conversion ends the
  // call with its own exception number, leaving the earlier registers already converted.
  for (std::size_t i = 0; i < 3; ++i) {
    if (int e = toTextValue(a[i])) return e;
  }
  a[0] = Value::text(nls::translate(a[0].str(), a[1].str(), a[2].str()));
  return 0;
}

int exp(std::span<Value> a, std::size_t n) { return real1(a, n, core::NumberFn::Exp); }
int ln(std::span<Value> a, std::size_t n) { return real1(a, n, core::NumberFn::Ln); }
int sin(std::span<Value> a, std::size_t n) { return real1(a, n, core::NumberFn::Sin); }
int cos(std::span<Value> a, std::size_t n) { return real1(a, n, core::NumberFn::Cos); }
int tan(std::span<Value> a, std::size_t n) { return real1(a, n, core::NumberFn::Tan); }

// The base comes first: LOG(10, 100) reaches logOf with b = 10 and x = 100. Both operands are
// converted before a[0] is overwritten, since it holds the base until then.
int log(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0) || missing(a, n, 1)) return a[0].setNull(), 0;
  core::Number b, x;
  if (int e = toNumber(a[0], b)) return e;
  if (int e = toNumber(a[1], x)) return e;
  auto r = core::logOf(b, x);
  if (!r.ok()) return kValueError;
  a[0] = Value::number(r.value());
  return 0;
}

int nextDay(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0) || missing(a, n, 1)) return a[0].setNull(), 0;
  if (int e = toDateValue(a[0])) return e;
  // The day name is converted after the date, so when both arguments are bad the exception raised
  // is the date's.
  if (int e = toTextValue(a[1])) return e;
  auto r = a[0].date.nextDay(a[1].str());
  if (!r.ok()) return 1846;  // not a day of the week
  a[0] = Value::ofDate(r.value());
  return 0;
}

int hexToRaw(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0)) return a[0].setNull(), 0;
  if (int e = toTextValue(a[0])) return e;
  auto hex = nls::hexToRaw(a[0].str());
  if (!hex) return kValueError;
  a[0] = Value::text(*hex);
  return 0;
}

int rawToHex(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0)) return a[0].setNull(), 0;
  return toTextValue(a[0]);
}

// ROWIDs travel in their text form.
int charToRowid(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0)) return a[0].setNull(), 0;
  return toTextValue(a[0]);
}
int rowidToChar(std::span<Value> a, std::size_t n) { return charToRowid(a, n); }

int toNumberMasked(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0)) return a[0].setNull(), 0;
  // A mask that is absent or NULL means the plain conversion, not a NULL result, which is why only
  // a[0] goes through missing(). With a mask, one that does not compile and a text that does not
  // fit it both end in kValueError.
  if (n < 2 || a[1].isNull()) return toNumberValue(a[0]);
  if (int e = toTextValue(a[0])) return e;
  if (int e = toTextValue(a[1])) return e;
  auto f = core::NumberFormat::compile(a[1].str());
  if (!f.ok()) return kValueError;
  auto r = f.value().parse(a[0].str());
  if (!r.ok()) return kValueError;
  a[0] = Value::number(r.value());
  return 0;
}

namespace {

// a[0] cmp a[1] by `test` over the three-way result; NULL in, NULL out.
template <class Test>
int comparison(std::span<Value> a, std::size_t n, Test test) {
  if (missing(a, n, 0) || missing(a, n, 1)) return a[0].setNull(), 0;
  int c = 0;
  // The sign of c carries the order, and the caller's lambda turns it into the answer: with c
  // below 0, opLt, opLe and opNe give TRUE while opEq, opGt and opGe give FALSE.
  if (int e = compare(a[0], a[1], false, c)) return e;
  a[0] = Value::boolean(test(c));
  return 0;
}

// AND / OR with the dominant value winning over NULL.
int logical(std::span<Value> a, std::size_t n, bool isAnd) {
  const Value y = n > 1 ? a[1] : Value::null();
  // The dominant value is 0 for AND and 1 for OR. FALSE AND NULL meets dom = 0 and is FALSE, while
  // TRUE AND NULL falls to the NULL branch. With neither operand dominant nor NULL the result is
  // the opposite of dom, so TRUE AND TRUE is TRUE and FALSE OR FALSE is FALSE.
  const std::int64_t dom = isAnd ? 0 : 1;
  if ((a[0].kind == VKind::Bool && a[0].i == dom) || (y.kind == VKind::Bool && y.i == dom)) {
    a[0] = Value::boolean(dom != 0);
  } else if (a[0].isNull() || y.isNull()) {
    a[0].setNull();
  } else {
    a[0] = Value::boolean(dom == 0);
  }
  return 0;
}

}  // namespace

int opEq(std::span<Value> a, std::size_t n) { return comparison(a, n, [](int c) { return c == 0; }); }
int opNe(std::span<Value> a, std::size_t n) { return comparison(a, n, [](int c) { return c != 0; }); }
int opLt(std::span<Value> a, std::size_t n) { return comparison(a, n, [](int c) { return c < 0; }); }
int opLe(std::span<Value> a, std::size_t n) { return comparison(a, n, [](int c) { return c <= 0; }); }
int opGt(std::span<Value> a, std::size_t n) { return comparison(a, n, [](int c) { return c > 0; }); }
int opGe(std::span<Value> a, std::size_t n) { return comparison(a, n, [](int c) { return c >= 0; }); }

int opLike(std::span<Value> a, std::size_t n) {
  if (missing(a, n, 0) || missing(a, n, 1)) return a[0].setNull(), 0;
  if (int e = toTextValue(a[0])) return e;
  if (int e = toTextValue(a[1])) return e;
  a[0] = Value::boolean(like(a[0].str(), a[1].str(), 0));
  return 0;
}

int opNot(std::span<Value> a, std::size_t n) {
  // Only a Bool can be negated; a value of another kind gives NULL, not an exception.
  if (missing(a, n, 0) || a[0].kind != VKind::Bool) return a[0].setNull(), 0;
  a[0] = Value::boolean(a[0].i == 0);
  return 0;
}
int opAnd(std::span<Value> a, std::size_t n) { return logical(a, n, true); }
int opOr(std::span<Value> a, std::size_t n) { return logical(a, n, false); }

// A lone operand is paired with NULL, and a[0] serves as both left operand and destination. opMul,
// opDiv, opPow and opConcat follow the same pattern.
int opAdd(std::span<Value> a, std::size_t n) { return add(a[0], n > 1 ? a[1] : Value::null(), a[0]); }
int opSub(std::span<Value> a, std::size_t n) {
  // One argument means unary minus, so unlike its neighbours this operator does not fill in a NULL
  // right operand.
  if (n == 1) return negate(a[0], a[0]);
  return sub(a[0], a[1], a[0]);
}
int opMul(std::span<Value> a, std::size_t n) { return mul(a[0], n > 1 ? a[1] : Value::null(), a[0]); }
int opDiv(std::span<Value> a, std::size_t n) { return div(a[0], n > 1 ? a[1] : Value::null(), a[0]); }
int opPow(std::span<Value> a, std::size_t n) { return power(a[0], n > 1 ? a[1] : Value::null(), a[0]); }
int opConcat(std::span<Value> a, std::size_t n) {
  concat(a[0], n > 1 ? a[1] : Value::null(), a[0]);
  return 0;
}

}  // namespace engine::vm::standard_fns
