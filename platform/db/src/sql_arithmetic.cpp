// Exact arithmetic of the dialect: + - * / and unary minus (HV_ADD, HV_SUB,
// HV_MUL, HV_DIV, HV_NEG) and the aggregates SUM and AVG (HV_SUM, HV_AVG)
// in core::Number, 38 digits, whatever way the operands are stored. A DATE
// plus or minus a number of days is a DATE; a DATE minus a DATE is days.
#include "sql_arithmetic.h"

#include <new>
#include <type_traits>

#include "sql_function_args.h"
#include "sql_functions.h"

namespace db::detail {

namespace {

void numberError(sqlite3_context* ctx, core::Status s) { resultFailure(ctx, numberFailure(s)); }

// Dates reach these functions as TEXT in the stored form that parseDateText accepts, so a value of
// another storage class is turned down before any parsing.
bool dateArg(sqlite3_value* v, core::Date& out) {
  return sqlite3_value_type(v) == SQLITE_TEXT && parseDateText(textArg(v), out);
}

// On false the error is already set on ctx, so a caller has only to return without setting a
// result of its own.
bool numbers(sqlite3_context* ctx, sqlite3_value** v, core::Number& a, core::Number& b) {
  if (!numberArg(v[0], a) || !numberArg(v[1], b)) {
    numberError(ctx, core::Status::BadNumberText);
    return false;
  }
  return true;
}

void result(sqlite3_context* ctx, const core::Result<core::Number>& r) {
  if (!r) return numberError(ctx, r.status());
  resultNumber(ctx, r.value());
}

// NULL on either side wins before any operand is read, so NULL plus text that is no number is NULL
// and not an error.
void fnAdd(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0]) || isNullArg(v[1])) return sqlite3_result_null(ctx);
  core::Date d;
  core::Number a, b;
  // Addition takes the date on either side: v[1 - k] is the other operand, so for 5 + date the
  // second pass finds the date at k = 1 and reads the 5 from v[0].
  for (int k = 0; k < 2; ++k)
    if (dateArg(v[k], d)) {
      if (!numberArg(v[1 - k], a)) return numberError(ctx, core::Status::BadNumberText);
      auto r = d.addDays(a);
      // Whatever status addDays fails with, the caller sees Overflow, which numberFailure turns
      // into 6502.
      if (!r) return numberError(ctx, core::Status::Overflow);
      return resultText(ctx, dateText(r.value()));
    }
  if (numbers(ctx, v, a, b)) result(ctx, a.add(b));
}

void fnSub(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0]) || isNullArg(v[1])) return sqlite3_result_null(ctx);
  core::Date d, e;
  core::Number a, b;
  // Only a date on the left starts date arithmetic; otherwise both operands go to numbers().
  if (dateArg(v[0], d)) {
    if (dateArg(v[1], e)) return resultNumber(ctx, d.daysSince(e));
    if (!numberArg(v[1], b)) return numberError(ctx, core::Status::BadNumberText);
    auto r = d.addDays(b.negate());
    if (!r) return numberError(ctx, core::Status::Overflow);
    return resultText(ctx, dateText(r.value()));
  }
  if (numbers(ctx, v, a, b)) result(ctx, a.sub(b));
}

void fnMul(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0]) || isNullArg(v[1])) return sqlite3_result_null(ctx);
  core::Number a, b;
  if (numbers(ctx, v, a, b)) result(ctx, a.mul(b));
}

void fnDiv(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0]) || isNullArg(v[1])) return sqlite3_result_null(ctx);
  core::Number a, b;
  if (numbers(ctx, v, a, b)) result(ctx, a.div(b));
}

void fnNeg(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return sqlite3_result_null(ctx);
  core::Number a;
  if (!numberArg(v[0], a)) return numberError(ctx, core::Status::BadNumberText);
  resultNumber(ctx, a.negate());
}

// The running state of SUM and AVG, kept in the storage's aggregate memory
// (zeroed at first use, so `started` tells when to construct it).
struct Sum {
  bool started;
  // Once set it stays set: later rows are skipped and finish() reports the status kept beside it.
  bool failed;
  core::Status status;
  // Rows now in total, NULLs left out; this is the divisor of AVG.
  long long count;
  core::Number total;
};
// SQLite frees the aggregate memory itself and runs no destructor, so Sum must not need one.
static_assert(std::is_trivially_destructible_v<Sum>);

// With create false the size passed is 0, so SQLite allocates nothing and gives null when no step
// has made the state. That is how finish() recognises a group without values.
Sum* sumOf(sqlite3_context* ctx, bool create) {
  auto* s = static_cast<Sum*>(sqlite3_aggregate_context(ctx, create ? sizeof(Sum) : 0));
  if (s && !s->started) {
    if (!create) return nullptr;
    new (s) Sum{true, false, core::Status::Ok, 0, core::Number::fromInt64(0)};
  }
  return s;
}

void sumStep(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (isNullArg(v[0])) return;
  Sum* s = sumOf(ctx, true);
  // A null pointer after asking for a nonzero size means that the allocation failed.
  if (!s) return sqlite3_result_error_nomem(ctx);
  if (s->failed) return;
  core::Number n;
  if (!numberArg(v[0], n)) {
    s->failed = true;
    s->status = core::Status::BadNumberText;
    return;
  }
  auto r = s->total.add(n);
  if (!r) {
    s->failed = true;
    s->status = r.status();
    return;
  }
  // Total and count change together and only after the addition succeeded, so they describe the
  // same rows.
  s->total = r.value();
  ++s->count;
}

// A row leaving a window's frame (SUM and AVG ... OVER).
void sumInverse(sqlite3_context* ctx, int, sqlite3_value** v) {
  // sumStep skipped NULLs, so they must be skipped here too, or count would drop below the rows
  // really held.
  if (isNullArg(v[0])) return;
  Sum* s = sumOf(ctx, false);
  core::Number n;
  if (!s || s->failed || !numberArg(v[0], n)) return;
  auto r = s->total.sub(n);
  if (!r) {
    s->failed = true;
    s->status = r.status();
    return;
  }
  s->total = r.value();
  --s->count;
}

// Serves as both the final and the current window value, so it reads the state without changing
// it: more steps and inverses may follow.
void finish(sqlite3_context* ctx, bool average) {
  const Sum* s = sumOf(ctx, false);
  if (!s) return sqlite3_result_null(ctx);  // no rows, or only NULLs
  const Sum& done = *s;
  if (done.failed) return numberError(ctx, done.status);
  // The state exists but each row added has since left the window's frame; the answer is NULL, and
  // AVG does not divide by zero.
  if (done.count == 0) return sqlite3_result_null(ctx);
  if (!average) return resultNumber(ctx, done.total);
  // For the values 1, NULL and 2 the total is 3 and the count 2, giving 1.5.
  result(ctx, done.total.div(core::Number::fromInt64(done.count)));
}

void sumFinal(sqlite3_context* ctx) { finish(ctx, false); }
void avgFinal(sqlite3_context* ctx) { finish(ctx, true); }

}  // namespace

// Statuses without a number of their own, Overflow among them, fall through to 6502 with the
// status text appended.
Status numberFailure(core::Status s) {
  if (s == core::Status::DivideByZero) return Status{1476, "divisor is equal to zero"};
  if (s == core::Status::BadNumberText) return Status{1722, "invalid number"};
  if (s == core::Status::BadArgument) return Status{1428, "argument is out of range"};
  return Status{6502, std::string("numeric or value error: ") + core::statusText(s)};
}

// SQLite keeps &c as the functions' user data and gets no destructor callback for it, so c must
// stay at its address while they may use it.
void registerArithmetic(Connection& c) {
  const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | SQLITE_DETERMINISTIC;
  struct Fn {
    const char* name;
    int args;
    void (*f)(sqlite3_context*, int, sqlite3_value**);
  };
  for (const Fn& f : {Fn{"HV_ADD", 2, fnAdd}, Fn{"HV_SUB", 2, fnSub}, Fn{"HV_MUL", 2, fnMul},
                      Fn{"HV_DIV", 2, fnDiv}, Fn{"HV_NEG", 1, fnNeg}})
    sqlite3_create_function_v2(c.db(), f.name, f.args, flags, &c, f.f, nullptr, nullptr, nullptr);
  // Window functions too: the current value is the final one so far.
  sqlite3_create_window_function(c.db(), "HV_SUM", 1, flags, &c, sumStep, sumFinal, sumFinal, sumInverse,
                                 nullptr);
  sqlite3_create_window_function(c.db(), "HV_AVG", 1, flags, &c, sumStep, avgFinal, avgFinal, sumInverse,
                                 nullptr);
  registerChains(c);
}

}  // namespace db::detail
