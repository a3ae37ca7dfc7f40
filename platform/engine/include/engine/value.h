// Run-time values of the Halvec machine: NULL, whole numbers that fit in 64
// bits (NUMBER's fast path and HVS_INTEGER), fractions held as a scaled
// 64-bit integer, exact NUMBER, character text, DATE and BOOLEAN.
// Operations answer 0 or the exception number they raise.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/date.h"
#include "core/number.h"

namespace core {
class DateFormat;
}

namespace engine::vm {

// A NUMBER is an Int when whole and within 64 bits, a Dec when it is a
// fraction whose digits fit a 64-bit integer with at most 18 of them after
// the point, and a Num otherwise (every Num is read through toNumber, so a
// Num that could be a Dec is still right, only slower). Dec is last: image
// bytes carry the other kinds' numbers.
enum class VKind : std::uint8_t { Null, Int, Num, Str, Date, Bool, Record, Table, Dec };

// The largest scale of a Dec.
inline constexpr int kMaxDecScale = 18;

struct Value;

// What a value keeps on the heap (its text, or a record's or table's parts)
// is counted: copies of the value share it, and the last one frees it.
struct Counted {
  std::atomic<std::uint32_t> refs{1};
  Counted() = default;
  Counted(const Counted&) noexcept {}  // a copy starts with a count of its own
  Counted& operator=(const Counted&) noexcept { return *this; }
};

// The characters of a text value, shared between copies until one of them
// is changed in place (an append unshares first).
struct TextBox : Counted {
  std::string s;
};

// The parts of a record or index-by table, shared between copies until one
// of them is written (copy on write keeps assignment a value copy).
struct Composite;

// The kinds that hold a counted pointer: text, records and tables.
inline constexpr unsigned kHeavyKinds =
    1u << static_cast<unsigned>(VKind::Str) | 1u << static_cast<unsigned>(VKind::Record) |
    1u << static_cast<unsigned>(VKind::Table);
// The same as a byte per kind byte, so an assignment tests both sides with
// two loads and an OR (internal to each file, so it is read at a fixed
// offset from the code).
static constexpr std::array<std::uint8_t, 256> kHeavyByKind = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned k = 0; k < 32; ++k) t[k] = (kHeavyKinds >> k) & 1u;
  return t;
}();

// Four words: the kind, then the payload it selects. Text, records and tables
// are a counted pointer in the payload, so every copy is four stores plus,
// for those, one count.
struct Value {
  VKind kind = VKind::Null;
  // The payload the kind selects (one at a time).
  union {
    std::int64_t i;  // Int; Bool (0/1); Dec: the digits (i × 10^-scale)
    core::Number num;
    core::Date date;
    std::uint64_t raw[3];  // the payload as words, for copying
    TextBox* tx;           // Str: its text never empty (the empty text is NULL)
    Composite* cp;         // Record, Table
    // Either of those is null only in a value made field by field (as a
    // test makes a damaged constant); it then reads as empty.
    Counted* heap;         // either of those two
  };

  Value() noexcept : raw{} {}
  ~Value() {
    if (heavy(kind)) release();
  }
  Value(const Value& o) noexcept {
    copyWords(o);
    if (heavy(kind) && heap) heap->refs.fetch_add(1, std::memory_order_relaxed);
  }
  Value(Value&& o) noexcept {
    copyWords(o);
    if (heavy(kind)) o.kind = VKind::Null;
  }
  // Neither this value nor o holds a counted pointer. NULL and numbers
  // (the kinds below Str) settle it with one compare; the rest look up
  // both kinds.
  [[gnu::always_inline]] bool bothLight(const Value& o) const {
    const auto k = static_cast<std::uint8_t>(kind);
    const auto ok = static_cast<std::uint8_t>(o.kind);
    static_assert(VKind::Null < VKind::Str && VKind::Int < VKind::Str && VKind::Num < VKind::Str);
    return (k | ok) < static_cast<std::uint8_t>(VKind::Str) || (kHeavyByKind[k] | kHeavyByKind[ok]) == 0;
  }
  [[gnu::always_inline]] Value& operator=(const Value& o) {
    if (!bothLight(o)) [[unlikely]] {
      assignHeavy(o);
    } else {
      copyWords(o);
    }
    return *this;
  }
  [[gnu::always_inline]] Value& operator=(Value&& o) noexcept {
    if (!bothLight(o)) [[unlikely]] {
      moveHeavy(o);
    } else {
      copyWords(o);
    }
    return *this;
  }
  // Sets an Int or a BOOLEAN in place.
  [[gnu::always_inline]] void setInt(std::int64_t v) {
    if (kind != VKind::Int) [[unlikely]] becomeScalar(VKind::Int);
    i = v;
  }
  [[gnu::always_inline]] void setBool(bool b) {
    if (kind != VKind::Bool) [[unlikely]] becomeScalar(VKind::Bool);
    i = b ? 1 : 0;
  }

  // A Dec's scale: 1 .. kMaxDecScale digits after the point, the value
  // never whole (i is not a multiple of 10^scale). An Int's is 0, so
  // arithmetic on both reads it without looking at the kind: every Int is
  // made from a zeroed payload or by setInt, which zeroes it on a change of
  // kind.
  int scale() const { return static_cast<int>(raw[1]); }
  // Sets a Dec in place (the caller keeps the rule above).
  [[gnu::always_inline]] void setDec(std::int64_t digits, int scale) {
    if (kind != VKind::Dec) [[unlikely]] becomeScalar(VKind::Dec);
    i = digits;
    raw[1] = static_cast<std::uint64_t>(scale);
  }

  bool isNull() const { return kind == VKind::Null; }
  // Int, Dec or Num.
  bool isNumber() const { return kind == VKind::Int || kind == VKind::Dec || kind == VKind::Num; }
  static bool heavy(VKind k) { return (kHeavyKinds >> static_cast<unsigned>(k)) & 1u; }

  // The text of a Str; empty for every other kind.
  const std::string& str() const { return kind == VKind::Str && tx ? tx->s : noText(); }
  // The text of a Str for changing in place, unshared first. The caller
  // keeps it non-empty (or makes the value NULL).
  std::string& ownText() {
    if (!tx || tx->refs.load(std::memory_order_acquire) != 1) [[unlikely]] unshareText();
    return tx->s;
  }
  // Makes this the text s (NULL when empty), reusing an unshared buffer.
  void setText(std::string_view s);
  void setText(std::string&& s);

  // The parts of a Record or Table; null for every other kind.
  Composite* comp() const { return kind == VKind::Record || kind == VKind::Table ? cp : nullptr; }
  // A Record's or Table's parts are held by another value too.
  bool compShared() const;
  // How many values hold this one's text or parts (0 for the other kinds).
  std::uint32_t holders() const { return heavy(kind) && heap ? heap->refs.load(std::memory_order_acquire) : 0; }

  static Value null() { return {}; }
  static Value integer(std::int64_t v) {
    Value x;
    x.kind = VKind::Int;
    x.i = v;
    return x;
  }
  static Value number(const core::Number& n);  // Int when whole and in range, Dec when it fits one
  static Value text(std::string_view s);       // NULL when empty
  static Value boolean(bool b) {
    Value x;
    x.kind = VKind::Bool;
    x.i = b ? 1 : 0;
    return x;
  }
  static Value ofDate(const core::Date& d) {
    Value x;
    x.kind = VKind::Date;
    x.date = d;
    return x;
  }
  void setNull() {
    if (heavy(kind)) release();
    kind = VKind::Null;
  }

 private:
  static const std::string& noText();
  // The kind and the three payload words, all read before any is written,
  // so a self-assignment is harmless.
  [[gnu::always_inline]] void copyWords(const Value& o) {
    static_assert(sizeof(core::Number) == sizeof raw);
    const VKind k = o.kind;
    const std::uint64_t w0 = o.raw[0], w1 = o.raw[1], w2 = o.raw[2];
    kind = k;
    raw[0] = w0;
    raw[1] = w1;
    raw[2] = w2;
  }
  // Takes the scalar kind k, dropping any text or composite (out of line:
  // registers change between scalar kinds often, to or from text seldom).
  [[gnu::always_inline]] void becomeScalar(VKind k) {
    if (heavy(kind)) [[unlikely]] release();
    kind = k;
    raw[1] = 0;  // an Int's scale
  }
  // Drops this value's count on its heap part (the kind is left as it is).
  void release() noexcept;
  void assignHeavy(const Value& o);
  void moveHeavy(Value& o) noexcept;
  void unshareText();
};
static_assert(sizeof(Value) == 32);
static_assert(sizeof(core::Number) >= sizeof(core::Date) && sizeof(core::Number) >= sizeof(std::int64_t));
static_assert(std::is_trivially_copyable_v<core::Number> && std::is_trivially_copyable_v<core::Date>);

// The elements of a table with numeric keys, in key order. A run of
// consecutive keys (the common case: filled from 1 upwards) lives in a
// vector, packed as bare 64-bit integers while every element of the run is
// an Int; other keys in an ordered map. No key is in both.
class IntTable {
 public:
  std::size_t size() const { return run() + sparse_.size(); }
  bool empty() const { return size() == 0; }
  // Copies the element of k into out; false when there is none. Inline
  // into the run loop: the call would cost more than the read.
  [[gnu::always_inline]] bool get(std::int64_t k, Value& out) const {
    const std::uint64_t at = static_cast<std::uint64_t>(k) - static_cast<std::uint64_t>(base_);
    if (packed_) {
      if (at < ints_.size()) {
        out.setInt(ints_[at]);
        return true;
      }
    } else if (at < dense_.size()) {
      out = dense_[at];
      return true;
    }
    return getSparse(k, out);
  }
  // Inline into the run loop, so a store or append to a packed run is a
  // few instructions; anything else goes out of line to setSlow.
  [[gnu::always_inline]] void set(std::int64_t k, const Value& v) {
    const std::uint64_t at = static_cast<std::uint64_t>(k) - static_cast<std::uint64_t>(base_);
    if (packed_ && v.kind == VKind::Int && at <= ints_.size()) {
      if (at < ints_.size()) {
        ints_[at] = v.i;
        return;
      }
      // The next key of a packed run, with nothing beyond it to join.
      if (!ints_.empty() && sparse_.empty() && k != INT64_MAX) {
        ints_.push_back(v.i);
        return;
      }
      setSlow(k, v);
    } else if (!packed_ && at < dense_.size()) {
      dense_[at] = v;
    } else {
      setSlow(k, v);
    }
  }
  // The element of k for changing in place, made NULL when missing.
  Value& slot(std::int64_t k);
  bool contains(std::int64_t k) const;
  void erase(std::int64_t k);
  void eraseAbove(std::int64_t k);  // every key > k
  void clear();
  // Key order; false when there is no such key.
  bool first(std::int64_t& k) const;
  bool last(std::int64_t& k) const;
  bool next(std::int64_t k, std::int64_t& out) const;
  bool prior(std::int64_t k, std::int64_t& out) const;

 private:
  std::size_t run() const { return packed_ ? ints_.size() : dense_.size(); }
  bool getSparse(std::int64_t k, Value& out) const;
  void setSlow(std::int64_t k, const Value& v);
  void unpack();
  void absorb();  // keys of the map that continue the run join it
  std::int64_t base_ = 0;
  bool packed_ = true;
  std::vector<std::int64_t> ints_;  // the run while packed
  std::vector<Value> dense_;        // the run otherwise
  std::map<std::int64_t, Value> sparse_;
};

struct Composite : Counted {
  std::vector<Value> fields;           // record fields in declaration order
  IntTable ints;                       // index-by table with numeric keys
  std::map<std::string, Value> texts;  // index-by table with character keys
  bool textKeys = false;
  std::uint8_t mode = 0;     // 0 index-by table, 1 nested table, 2 VARRAY
  std::int64_t size = 0;     // nested table and VARRAY: elements made by EXTEND (deleted ones included)
  std::int64_t limit = -1;   // VARRAY
  Value fill;                // nested table and VARRAY: what EXTEND appends (a record's empty value)
  // How deep records and collections nest inside this one: a bound that
  // grows as nested values are stored and never shrinks (a copy keeps it).
  std::uint8_t depth = 0;
};

inline bool Value::compShared() const { return cp->refs.load(std::memory_order_acquire) != 1; }

// Deeper than any declared type nests: only a damaged image stores a record
// or collection into itself over and over, and each level would hold a copy.
inline constexpr int kMaxNesting = 64;
// The nesting v adds to what it is stored into (0 for a scalar).
inline int nestingOf(const Value& v) {
  const Composite* c = v.comp();
  return c ? c->depth + 1 : 0;
}

// A record of n NULL fields; an empty index-by table.
Value makeRecord(std::size_t n);
Value makeTable(bool textKeys);
// The composite of v for writing: unshared first.
Composite& writable(Value& v);
// How many composites writable() has copied in this process (a check that
// changes in place stay in place).
std::uint64_t compositeCopies();

// Exception numbers the value operations raise.
inline constexpr int kValueError = 6502;
inline constexpr int kZeroDivide = 1476;
inline constexpr int kInvalidNumber = 1722;

// The date format of implicit conversions on this thread: the default, or
// the one a DateFormatScope puts in place while code runs for a database
// session that set its own (client blocks keep the default).
const core::DateFormat& dateFormat();
class DateFormatScope {
 public:
  explicit DateFormatScope(const core::DateFormat& format);
  ~DateFormatScope();
  DateFormatScope(const DateFormatScope&) = delete;
  DateFormatScope& operator=(const DateFormatScope&) = delete;

 private:
  const core::DateFormat* outer_;
};

// The canonical text of a value (NUMBER canonical form, DATE in the
// thread's date format, TRUE/FALSE); empty for NULL.
std::string toText(const Value& v);
// Implicit conversions; 0 or the exception number.
int toNumber(const Value& v, core::Number& out);
int toNumberValue(Value& v);  // in place: Int or Num (NULL stays NULL)
int toDateValue(Value& v);
int toTextValue(Value& v);

// Arithmetic (NULL in, NULL out). `out` may alias an operand.
int add(const Value& a, const Value& b, Value& out);
int sub(const Value& a, const Value& b, Value& out);
int mul(const Value& a, const Value& b, Value& out);
int div(const Value& a, const Value& b, Value& out);
int power(const Value& a, const Value& b, Value& out);
int negate(const Value& a, Value& out);
// a || b into out; appends in place when out is a.
void concat(const Value& a, const Value& b, Value& out);

// Compares two non-NULL values: -1, 0, 1 in `cmp`; `padded` compares
// character values blank-padded. 0 or the exception number.
int compare(const Value& a, const Value& b, bool padded, int& cmp);

// LIKE with % and _ and an optional escape character (0: none).
bool like(std::string_view text, std::string_view pattern, char escape);

// A target type's constraints for assignment.
struct TypeSpec {
  std::uint8_t kind = 0;  // engine::TypeKind
  bool notNull = false;
  bool hasRange = false;
  std::int32_t length = -1;
  std::int32_t precision = -1;
  std::int32_t scale = -0x7fffffff - 1;
  std::int64_t low = 0;
  std::int64_t high = 0;
};

// Converts v in place to the type and checks its constraints: 0 or 6502.
int coerce(Value& v, const TypeSpec& t);

}  // namespace engine::vm
