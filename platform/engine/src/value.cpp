// Run-time value operations: conversions, arithmetic with a 64-bit fast
// path, comparison, LIKE and assignment constraints.
#include "engine/value.h"

#include <atomic>

#include "core/date_format.h"
#include "core/number_math.h"
#include "engine/types.h"
#include "nls/standard_text.h"
#include "small_number.h"
#include "stdlib_extra.h"

namespace engine::vm {

namespace {

// Only a division by zero keeps its own error number; every other failed status, an overflow for
// instance, is raised as kValueError.
int statusError(core::Status s) {
  return s == core::Status::DivideByZero ? kZeroDivide : kValueError;
}

// Stores a decimal result, or returns the error it maps to.
int store(const core::Result<core::Number>& r, Value& out) {
  // A failed operation leaves its output as it was: an assignment writes
  // straight into its variable, which keeps its value when it raises.
  if (!r.ok()) return statusError(r.status());
  // Value::number picks the storage form afresh, so a decimal result that comes out whole is held
  // as Int again and the next operation can take the 64-bit path.
  out = Value::number(r.value());
  return 0;
}

// The 64-bit fast path's result.
inline int storeInt(std::int64_t r, Value& out) {
  out.setInt(r);
  return 0;
}

// NULL in either operand gives NULL.
inline bool nullOperand(const Value& a, const Value& b, Value& out) {
  // Both kinds are read before out is written, so out may be one of the operands. A true return is
  // a finished result, not an error: callers then return 0.
  if (!a.isNull() && !b.isNull()) return false;
  out.setNull();
  return true;
}

// Both operands as decimal numbers; the first that does not convert gives
// the error.
int toNumbers(const Value& a, const Value& b, core::Number& x, core::Number& y) {
  if (int e = toNumber(a, x)) return e;
  return toNumber(b, y);
}

}  // namespace

const std::string& Value::noText() {
  static const std::string none;
  return none;
}

// Drops one reference. fetch_sub gives the count before the decrement, so 1 means this was the
// last holder. The kind decides which type is deleted, so it must still match the pointer when
// this runs.
void Value::release() noexcept {
  if (!heap || heap->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (kind == VKind::Str) {
    delete tx;
  } else {
    delete cp;
  }
}

void Value::assignHeavy(const Value& o) {
  // Count o's part before letting go of ours: ours may hold o (a record
  // assigned one of its own fields).
  if (heavy(o.kind) && o.heap) o.heap->refs.fetch_add(1, std::memory_order_relaxed);
  // old takes over our reference without counting and drops it when the scope ends, after o's
  // words have been copied. Self-assignment therefore balances: the count goes from 1 to 2 and
  // back to 1.
  Value old;
  old.copyWords(*this);
  copyWords(o);
}

void Value::moveHeavy(Value& o) noexcept {
  // Without this test a self-move would mark the value NULL below and old would then drop its
  // part.
  if (this == &o) return;
  Value old;
  old.copyWords(*this);
  copyWords(o);
  // The reference has moved rather than been shared, so o must forget it or it would be dropped
  // twice. Light kinds stay readable in o after a move.
  if (heavy(o.kind)) o.kind = VKind::Null;
}

void Value::unshareText() {
  // The copy is finished before the value is touched, so a failed allocation leaves it as it was.
  // The kind is not set here and has to be Str already.
  auto own = std::make_unique<TextBox>();
  if (tx) own->s = tx->s;
  Value old;
  old.copyWords(*this);
  tx = own.release();
}

void Value::setText(std::string_view s) {
  if (s.empty()) {
    // Empty text is NULL throughout: no setter here makes a Str value with no characters.
    setNull();
  } else if (kind == VKind::Str && tx && tx->refs.load(std::memory_order_acquire) == 1) {
    // A sole owner reuses its string and the capacity it has. A shared box must not be written,
    // since its other holders would see the change; they keep it and this value gets a new one.
    tx->s.assign(s);
  } else {
    setText(std::string(s));
  }
}

void Value::setText(std::string&& s) {
  if (s.empty()) {
    setNull();
    return;
  }
  auto box = std::make_unique<TextBox>();
  box->s = std::move(s);
  setNull();
  kind = VKind::Str;
  tx = box.release();
  raw[1] = 0;
  raw[2] = 0;
}

// Chooses the most compact form: Int for a whole number that fits 64 bits, Dec for a fraction
// whose digits fit and whose scale is at most kMaxDecScale, otherwise Num. So 12.5 becomes Dec
// with 125 and scale 1, while 10^30 is whole but too large for Int and stays Num.
Value Value::number(const core::Number& n) {
  Value x;
  if (n.isInteger()) {
    auto r = n.toInt64();
    if (r.ok()) {
      x.kind = VKind::Int;
      x.i = r.value();
      return x;
    }
  }
  std::int64_t c;
  int e;
  if (n.smallParts(c, e) && e < 0 && e >= -kMaxDecScale) {
    x.setDec(c, -e);  // not whole, so never a multiple of 10^-e
    return x;
  }
  x.kind = VKind::Num;
  x.num = n;
  return x;
}

Value Value::text(std::string_view s) {
  Value x;
  if (!s.empty()) {
    x.tx = new TextBox;
    // Set once the box exists and before the text is copied, so that if the copy throws, the
    // value's destructor frees the box.
    x.kind = VKind::Str;
    x.tx->s.assign(s);
  }
  return x;
}

Value makeRecord(std::size_t n) {
  Value v;
  v.cp = new Composite;
  v.kind = VKind::Record;
  v.cp->fields.resize(n);
  return v;
}

Value makeTable(bool textKeys) {
  Value v;
  v.cp = new Composite;
  v.kind = VKind::Table;
  v.cp->textKeys = textKeys;
  return v;
}

namespace {
std::atomic<std::uint64_t> copies{0};
}  // namespace

// Copy on write: a shared composite is replaced in v by a copy of its own, so other holders do not
// see the change. Write through the returned reference, not through one taken earlier, which may
// still point at the shared composite.
Composite& writable(Value& v) {
  if (v.compShared()) {
    Value copy;
    copy.cp = new Composite(*v.cp);
    copy.kind = v.kind;
    v = std::move(copy);
    copies.fetch_add(1, std::memory_order_relaxed);
  }
  return *v.cp;
}

std::uint64_t compositeCopies() { return copies.load(std::memory_order_relaxed); }

namespace {
// Null stands for the default format. The format is not owned: it must outlive the DateFormatScope
// that set it.
thread_local const core::DateFormat* threadDateFormat = nullptr;
}  // namespace

const core::DateFormat& dateFormat() {
  return threadDateFormat ? *threadDateFormat : core::DateFormat::defaultFormat();
}

// Remembers the format in force before, and the destructor puts it back, so scopes nest as long as
// they end in reverse order on the thread that opened them.
DateFormatScope::DateFormatScope(const core::DateFormat& format) : outer_(threadDateFormat) {
  threadDateFormat = &format;
}

DateFormatScope::~DateFormatScope() { threadDateFormat = outer_; }

std::string toText(const Value& v) {
  switch (v.kind) {
    case VKind::Null: return {};
    case VKind::Int: return std::to_string(v.i);
    case VKind::Num: return v.num.toText();
    case VKind::Dec: {
      core::Number n;
      // Cannot fail for a Dec, so the code is ignored. Going through Number gives a fraction the
      // same text whether it is held as Dec or Num.
      toNumber(v, n);
      return n.toText();
    }
    case VKind::Str: return v.str();
    case VKind::Date: return dateFormat().format(v.date);
    case VKind::Bool: return v.i ? "TRUE" : "FALSE";
    case VKind::Record:
    case VKind::Table: return {};
  }
  return {};
}

// Writes out only on success. NULL is an error here, like dates and booleans, so callers that give
// NULL a meaning test for it first.
int toNumber(const Value& v, core::Number& out) {
  switch (v.kind) {
    case VKind::Int: out = core::Number::fromInt64(v.i); return 0;
    case VKind::Num: out = v.num; return 0;
    // A Dec is its integer times 10 to the power of minus its scale: 125 with scale 2 is 1.25.
    case VKind::Dec: core::Number::fromSmallParts(v.i, -v.scale(), out); return 0;
    case VKind::Str: {
      std::string_view t = v.str();
      while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
      while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
      auto r = core::Number::fromText(t);
      if (!r.ok()) return kValueError;
      out = r.value();
      return 0;
    }
    default: return kValueError;
  }
}

int toNumberValue(Value& v) {
  // NULL passes as success, so the caller can still be holding NULL after a return of 0.
  if (v.isNumber() || v.kind == VKind::Null) return 0;
  core::Number n;
  if (int e = toNumber(v, n)) return e;
  v = Value::number(n);
  return 0;
}

int toDateValue(Value& v) {
  if (v.kind == VKind::Date || v.kind == VKind::Null) return 0;
  if (v.kind != VKind::Str) return kValueError;
  // The text is read in the thread's current format, so the same text can convert differently
  // inside another DateFormatScope.
  auto r = dateFormat().parse(v.str(), core::Date::now());
  if (!r.ok()) return kValueError;
  v = Value::ofDate(r.value());
  return 0;
}

int toTextValue(Value& v) {
  if (v.kind == VKind::Str || v.kind == VKind::Null) return 0;
  // Booleans are refused here although toText can write them; concat calls toText directly and so
  // does accept them.
  if (v.kind == VKind::Bool) return kValueError;
  v = Value::text(toText(v));
  return 0;
}

int add(const Value& a, const Value& b, Value& out) {
  if (a.kind == VKind::Int && b.kind == VKind::Int) {
    std::int64_t r;
    // An overflow is no error: the sum falls through to the wider paths, so 9223372036854775807 +
    // 1 is worked out in decimal.
    if (!__builtin_add_overflow(a.i, b.i, &r)) return storeInt(r, out);
  }
  if (small::scaled(a.kind) && small::scaled(b.kind) && small::addScaled(a, b, false, out)) return 0;
  if (small::add(a, b, false, out)) return 0;
  if (nullOperand(a, b, out)) return 0;
  if (a.kind == VKind::Date || b.kind == VKind::Date) {
    // The date may stand on either side; the other operand is a number of days and may be text
    // such as '3'. Two dates cannot be added.
    const Value& d = a.kind == VKind::Date ? a : b;
    const Value& n = a.kind == VKind::Date ? b : a;
    core::Number days;
    if (n.kind == VKind::Date || toNumber(n, days)) return kValueError;
    auto r = d.date.addDays(days);
    if (!r.ok()) return kValueError;
    out = Value::ofDate(r.value());
    return 0;
  }
  // The operands are copied into x and y before out is written, so out may be one of them, as when
  // mulAddSlow adds a product to its accumulator.
  core::Number x, y;
  if (int e = toNumbers(a, b, x, y)) return e;
  return store(x.add(y), out);
}

int sub(const Value& a, const Value& b, Value& out) {
  if (a.kind == VKind::Int && b.kind == VKind::Int) {
    std::int64_t r;
    if (!__builtin_sub_overflow(a.i, b.i, &r)) return storeInt(r, out);
  }
  if (small::scaled(a.kind) && small::scaled(b.kind) && small::addScaled(a, b, true, out)) return 0;
  if (small::add(a, b, true, out)) return 0;
  if (nullOperand(a, b, out)) return 0;
  // Only a date on the left is handled here: date minus date gives days, date minus number gives a
  // date. A number minus a date goes on to toNumbers, which rejects the date.
  if (a.kind == VKind::Date) {
    if (b.kind == VKind::Date) {
      out = Value::number(a.date.daysSince(b.date));
      return 0;
    }
    core::Number days;
    if (toNumber(b, days)) return kValueError;
    auto r = a.date.addDays(days.negate());
    if (!r.ok()) return kValueError;
    out = Value::ofDate(r.value());
    return 0;
  }
  core::Number x, y;
  if (int e = toNumbers(a, b, x, y)) return e;
  return store(x.sub(y), out);
}

int mul(const Value& a, const Value& b, Value& out) {
  if (a.kind == VKind::Int && b.kind == VKind::Int) {
    std::int64_t r;
    if (!__builtin_mul_overflow(a.i, b.i, &r)) return storeInt(r, out);
  }
  if (small::scaled(a.kind) && small::scaled(b.kind) && small::mulScaled(a, b, out)) return 0;
  if (small::mul(a, b, out)) return 0;
  if (nullOperand(a, b, out)) return 0;
  core::Number x, y;
  if (int e = toNumbers(a, b, x, y)) return e;
  return store(x.mul(y), out);
}

int div(const Value& a, const Value& b, Value& out) {
  // Tested before the divisor, so NULL divided by zero is NULL and not an error.
  if (nullOperand(a, b, out)) return 0;
  // Only exact quotients stay whole: 6 / 3 gives 2 here, 7 / 2 goes on to decimal. Zero must be
  // ruled out before the remainder is taken, and -1 because INT64_MIN / -1 overflows, which is
  // undefined even for the remainder.
  if (a.kind == VKind::Int && b.kind == VKind::Int && b.i != 0 && b.i != -1 && a.i % b.i == 0) {
    return storeInt(a.i / b.i, out);
  }
  core::Number x, y;
  if (int e = toNumbers(a, b, x, y)) return e;
  // Catches a zero divisor in every form, including the text '0'.
  if (y.isZero()) return kZeroDivide;
  return store(x.div(y), out);
}

int power(const Value& a, const Value& b, Value& out) {
  if (nullOperand(a, b, out)) return 0;
  core::Number x, y;
  if (int e = toNumbers(a, b, x, y)) return e;
  return store(core::powerOf(x, y), out);
}

int negate(const Value& a, Value& out) {
  // INT64_MIN has no positive counterpart in 64 bits, so it is negated as a decimal below.
  if (a.kind == VKind::Int && a.i != INT64_MIN) return storeInt(-a.i, out);
  if (a.kind == VKind::Dec && a.i != INT64_MIN) {
    out.setDec(-a.i, a.scale());
    return 0;
  }
  if (a.isNull()) {
    out.setNull();
    return 0;
  }
  core::Number x;
  if (int e = toNumber(a, x)) return e;
  out = Value::number(x.negate());
  return 0;
}

// NULL counts as empty text: 'a' || NULL is 'a', and NULL || NULL is NULL again through setText.
// The length is not limited here; the run loop tests it afterwards.
void concat(const Value& a, const Value& b, Value& out) {
  // Appending to the left operand itself grows its string in place, so a loop of appends does not
  // copy the whole text each time.
  if (&out == &a && a.kind == VKind::Str) {
    if (b.kind == VKind::Str) {
      out.ownText().append(b.str());
    } else if (!b.isNull()) {
      out.ownText().append(toText(b));
    }
    return;
  }
  // The result is built apart before out is written, so out may be b.
  std::string s = toText(a);
  s.append(b.kind == VKind::Str ? b.str() : toText(b));
  out.setText(std::move(s));
}

namespace {

int compareText(std::string_view x, std::string_view y, bool padded) {
  if (padded) {
    while (!x.empty() && x.back() == ' ') x.remove_suffix(1);
    while (!y.empty() && y.back() == ' ') y.remove_suffix(1);
  }
  // Compares byte by byte, a prefix coming first: 'ab' is below 'abc'. With padded set, 'ab  '
  // equals 'ab' because trailing spaces are already gone.
  const int c = x.compare(y);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// Returns 0 or an error number, with the ordering in cmp. NULL has no ordering, so operands that
// can be NULL must be settled beforehand, as the run loop does with its registers.
int compare(const Value& a, const Value& b, bool padded, int& cmp) {
  if (a.kind == VKind::Int && b.kind == VKind::Int) {
    cmp = a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
    return 0;
  }
  if (small::scaled(a.kind) && small::scaled(b.kind) && small::compareScaled(a, b, cmp)) return 0;
  // Two texts compare as text, so '10' is below '9'; text against a number is converted further
  // down, where '10' is above 9.
  if (a.kind == VKind::Str && b.kind == VKind::Str) {
    cmp = compareText(a.str(), b.str(), padded);
    return 0;
  }
  if (a.kind == VKind::Bool && b.kind == VKind::Bool) {
    cmp = a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
    return 0;
  }
  if (a.kind == VKind::Date || b.kind == VKind::Date) {
    // toDateValue converts in place, so it works on copies and the operands keep their kind.
    Value x = a, y = b;
    if (int e = toDateValue(x)) return e;
    if (int e = toDateValue(y)) return e;
    cmp = x.date.compare(y.date);
    return 0;
  }
  core::Number x, y;
  if (int e = toNumbers(a, b, x, y)) return e;
  cmp = x.compare(y);
  return 0;
}

bool like(std::string_view s, std::string_view p, char escape) {
  // Iterative match with backtracking to the last %.
  std::size_t si = 0, pi = 0, starP = std::string_view::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size()) {
      char c = p[pi];
      // The character after the escape matches only itself, even if it is % or _. An escape that
      // ends the pattern has nothing to quote and is treated as an ordinary character. An escape
      // of 0 means there is none.
      if (escape && c == escape && pi + 1 < p.size()) {
        if (s[si] == p[pi + 1]) {
          si++;
          pi += 2;
          continue;
        }
      } else if (c == '%') {
        starP = pi++;
        starS = si;
        continue;
      } else if (c == '_' || c == s[si]) {
        si++;
        pi++;
        continue;
      }
    }
    // With no % before this point, nothing can absorb the mismatch.
    if (starP == std::string_view::npos) return false;
    // Lets the last % take one more character and tries the rest again. For 'abab' against '%ab',
    // the first 'ab' uses up the pattern too early; the % then takes 'a', then 'ab', and the final
    // 'ab' matches. Earlier % need no retry, as the last one can absorb whatever they could.
    pi = starP + 1;
    si = ++starS;
  }
  while (pi < p.size() && p[pi] == '%') pi++;
  return pi == p.size();
}

// Converts v in place to fit the declared type. On an error v may already hold the converted
// value, so a caller that needs the old one must keep it.
int coerce(Value& v, const TypeSpec& t) {
  if (v.isNull()) return t.notNull ? kValueError : 0;
  switch (static_cast<TypeKind>(t.kind)) {
    case TypeKind::Number: {
      if (int e = toNumberValue(v)) return e;
      if (t.scale != kNoScale || t.precision > 0) {
        // Without a precision, a scale of zero or more cannot change a whole number. A negative
        // scale can, rounding 1234 to 1200 at -2, and so takes the long way.
        if (v.kind == VKind::Int && (t.scale == kNoScale || t.scale >= 0) && t.precision <= 0) return 0;
        core::Number n;
        toNumber(v, n);
        // A precision without a scale is a floating subtype's (FLOAT(b), REAL):
        // significant digits wherever the point is.
        auto r = t.scale == kNoScale ? n.roundSignificant(t.precision)
                                     : n.constrain(t.precision > 0 ? t.precision : 38, t.scale);
        if (!r.ok()) return kValueError;
        v = Value::number(r.value());
      }
      return 0;
    }
    case TypeKind::Integer: {
      if (int e = toNumberValue(v)) return e;
      if (v.kind != VKind::Int) {
        core::Number n;
        toNumber(v, n);
        auto r = n.round(0);
        if (!r.ok()) return kValueError;
        v = Value::number(r.value());
        // A rounded number is still not an Int only if it exceeds 64 bits; the range tests below
        // read v.i and need this settled first.
        if (v.kind != VKind::Int) return kValueError;
      }
      if (v.i < INT32_MIN || v.i > INT32_MAX) return kValueError;
      // The range applies to the rounded value: with a high bound of 9, 9.6 becomes 10 and fails.
      if (t.hasRange && (v.i < t.low || v.i > t.high)) return kValueError;
      return 0;
    }
    case TypeKind::Varchar:
    case TypeKind::Long:
    case TypeKind::Char: {
      if (int e = toTextValue(v)) return e;
      // A record or table converts to empty text, which is NULL, so the NOT NULL rule is tested
      // again.
      if (v.isNull()) return t.notNull ? kValueError : 0;
      if (t.length >= 0 && static_cast<std::int64_t>(v.str().size()) > t.length) {
        if (static_cast<TypeKind>(t.kind) != TypeKind::Char) return kValueError;
        // A CHAR may lose trailing spaces but no other character: 'ab   ' at length 3 has keep 2
        // and is cut to 'ab '. For all-blank text the search gives npos, and adding 1 wraps it to
        // 0.
        std::size_t keep = v.str().find_last_not_of(' ') + 1;
        if (keep > static_cast<std::size_t>(t.length)) return kValueError;
        v.ownText().resize(static_cast<std::size_t>(t.length));
      }
      if (static_cast<TypeKind>(t.kind) == TypeKind::Char) {
        // A CHAR without a length is padded to one character; a longer text passes, since the
        // length test above is skipped.
        const std::size_t n = t.length >= 0 ? static_cast<std::size_t>(t.length) : 1;
        if (v.str().size() < n) v.ownText().append(n - v.str().size(), ' ');
      }
      return 0;
    }
    case TypeKind::Date: return toDateValue(v);
    case TypeKind::Boolean: return v.kind == VKind::Bool ? 0 : kValueError;
    case TypeKind::Raw:
    case TypeKind::LongRaw: {
      // Held as hexadecimal text; the length counts bytes.
      if (int e = toTextValue(v)) return e;
      auto hex = nls::hexToRaw(v.str());
      if (!hex) return kValueError;
      v.setText(std::move(*hex));
      // Two digits make a byte, so 'FF01' counts as 2 against the limit.
      if (t.length >= 0 && static_cast<std::int64_t>(v.str().size() / 2) > t.length) return kValueError;
      return 0;
    }
    default: return 0;
  }
}

}  // namespace engine::vm
