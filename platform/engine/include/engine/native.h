// Native subprograms of built-in packages. A package specification binds a
// subprogram to a row of its native table with
//   PRAGMA INTERFACE (C, name, native_name);
// rows counted over the package's INTERFACE pragmas in order, specification
// first, then body. The engine calls the row with a NativeCall: the native
// code reads IN and IN OUT arguments and writes OUT and IN OUT arguments and
// the function result through typed accessors, and reports failure by
// raising an exception number into the calling unit.
//
// Native code also runs entry points of loaded units with an argument set of
// plain buffers (EntryArgument), reading OUT values back after the run.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/date.h"
#include "core/number.h"
#include "engine/native_fn.h"
#include "engine/value.h"

namespace engine {
struct Symbol;
}  // namespace engine

namespace engine::vm {
class Session;
}  // namespace engine::vm

namespace engine::native {

// Parameter modes as the accessors see them; the result is written as Out.
enum class ArgMode : std::uint8_t { In = 1, Out = 2, InOut = 3 };

class RecordView;

// The engine's record of one native call. Arguments are addressed in
// declaration order; a function's result is the element after the last
// parameter (index resultIndex()).
class NativeCall {
 public:
  NativeCall(vm::Session& session, const Symbol& callee, std::span<vm::Value> args, std::uintptr_t context)
      : session_(session), callee_(callee), args_(args), context_(context) {}

  vm::Session& session() const { return session_; }
  // The word the session's owner gave with Session::setNativeContext.
  std::uintptr_t context() const { return context_; }
  const Symbol& callee() const { return callee_; }
  std::size_t parameterCount() const;
  std::size_t resultIndex() const { return parameterCount(); }
  bool isFunction() const;
  ArgMode mode(std::size_t i) const;

  // The variable the caller assigns a function's result to, when the call
  // is the whole right side of an assignment or an initial value (the
  // engine sets it before the native runs): a native whose result must fit
  // the caller's variable asks resultFits before writing text there.
  void setTarget(const vm::TypeSpec& t) {
    target_ = t;
    hasTarget_ = true;
  }
  // Whether the text fits that variable; true when the call site names none.
  bool resultFits(std::string_view text) const;
  // That variable's type; null when the call site names none.
  const vm::TypeSpec* target() const { return hasTarget_ ? &target_ : nullptr; }

  // Gets: false when the argument is NULL (always for OUT parameters and
  // the result, which are not read); `out` is left alone then. A value that
  // does not convert to the asked kind raises its conversion error (6502,
  // date errors 18nn) into the caller and reads as NULL.
  bool isNull(std::size_t i) const;
  bool getInteger(std::size_t i, std::int32_t& out);
  bool getBoolean(std::size_t i, bool& out);
  bool getNumber(std::size_t i, core::Number& out);
  bool getText(std::size_t i, std::string& out);
  bool getDate(std::size_t i, core::Date& out);
  bool getHandle(std::size_t i, std::uintptr_t& out);
  // The integer fast path: an argument the machine holds as a whole number
  // of 64 bits is read without a decimal conversion. False, raising
  // nothing, for NULL and for any other value (a decimal, a text ...),
  // which the caller reads through getNumber as before.
  bool getWhole(std::size_t i, std::int64_t& out) const;
  // A NUMBER field of a record argument (fields counted from 0 in
  // declaration order), read as getNumber reads an argument: false when
  // the argument is no record, has no such field, or the field is NULL.
  bool getFieldNumber(std::size_t i, std::size_t field, core::Number& out);

  // A record argument read in place (IN and IN OUT only; see RecordView).
  RecordView record(std::size_t i);

  // Sets write OUT and IN OUT parameters and the result, converted to the
  // declared type: 0, or the exception number raised into the caller when
  // the value does not fit. A set of an IN parameter writes nothing and
  // answers 0. Empty text and a zero handle are NULL.
  int setNull(std::size_t i);
  int setInteger(std::size_t i, std::int32_t v);
  int setBoolean(std::size_t i, bool v);
  int setNumber(std::size_t i, const core::Number& v);
  int setText(std::size_t i, std::string_view v);
  int setDate(std::size_t i, const core::Date& v);
  int setHandle(std::size_t i, std::uintptr_t v);
  // A whole number of 64 bits: what setNumber of the same value writes,
  // without making the decimal first.
  int setWhole(std::size_t i, std::int64_t v);
  // A record result or OUT record holding a handle: a new record of the
  // declared record type, every field NULL but field `field`, which takes
  // the id (converted to the field's type; 0 is NULL, as for setHandle).
  // Any other declared type: 6502.
  int setRecordHandle(std::size_t i, std::size_t field, std::int64_t id);

  // Raises exception `number` (positive; a package exception declared with
  // EXCEPTION_INIT(e, -number) catches it) in the calling unit once the
  // native function returns. The first raise wins.
  void raise(int number);
  // The same with a reason the exception's message carries after its
  // number's own text (SQLERRM shows it).
  void raise(int number, std::string_view reason);
  // The same with the exception's whole text given ("HVS-nnnnn: text"), in
  // place of the number's own: an error that comes from elsewhere (the
  // database) with its own words.
  void raiseWithText(int number, std::string_view text);
  int raised() const { return raised_; }
  const std::string& reason() const { return reason_; }
  bool ownText() const { return ownText_; }

 private:
  bool readable(std::size_t i) const;
  friend class RecordView;
  bool integerOf(const vm::Value& v, std::int32_t& out);
  bool numberOf(const vm::Value& v, core::Number& out);
  bool booleanOf(const vm::Value& v, bool& out);
  bool writable(std::size_t i) const;
  int write(std::size_t i, vm::Value v);

  vm::Session& session_;
  const Symbol& callee_;
  std::span<vm::Value> args_;
  std::uintptr_t context_ = 0;
  vm::TypeSpec target_;
  bool hasTarget_ = false;
  int raised_ = 0;
  std::string reason_;
  bool ownText_ = false;
};

// The fields of a record argument by position (declaration order), read
// where they stand: no copy of the record. A NULL record, an OUT argument
// and an argument that is no record have only NULL fields. The getters
// convert and raise as NativeCall's do.
class RecordView {
 public:
  RecordView(NativeCall& call, const vm::Value* record)
      : call_(&call), fields_(record && record->kind == vm::VKind::Record && record->comp() ? &record->comp()->fields : nullptr) {}

  // A record inside this one.
  RecordView record(std::size_t k) const { return RecordView(*call_, at(k)); }
  bool isNull(std::size_t k) const { return scalar(k) == nullptr; }
  // A whole number of 64 bits as the machine holds it; false, raising
  // nothing, for NULL and for any other value (read those with getNumber).
  bool getWhole(std::size_t k, std::int64_t& out) const {
    const vm::Value* v = at(k);
    if (!v || v->kind != vm::VKind::Int) return false;
    out = v->i;
    return true;
  }
  bool getInteger(std::size_t k, std::int32_t& out) const {
    const vm::Value* v = scalar(k);
    return v && call_->integerOf(*v, out);
  }
  bool getBoolean(std::size_t k, bool& out) const {
    const vm::Value* v = scalar(k);
    return v && call_->booleanOf(*v, out);
  }
  bool getNumber(std::size_t k, core::Number& out) const {
    const vm::Value* v = scalar(k);
    return v && call_->numberOf(*v, out);
  }

 private:
  const vm::Value* at(std::size_t k) const {
    return fields_ && k < fields_->size() ? &(*fields_)[k] : nullptr;
  }
  const vm::Value* scalar(std::size_t k) const {
    const vm::Value* v = at(k);
    return v && !v->isNull() && v->kind != vm::VKind::Record && v->kind != vm::VKind::Table ? v : nullptr;
  }

  NativeCall* call_;
  const std::vector<vm::Value>* fields_;
};

inline RecordView NativeCall::record(std::size_t i) { return RecordView(*this, readable(i) ? &args_[i] : nullptr); }

// A call of a row's direct form: the arguments where the caller's
// registers hold them (the parameters in order, then a function's result
// slot), with no per-call record. The form reads what it needs itself and
// declines (kDecline) whatever it does not take as it stands.
struct DirectCall {
  vm::Session& session;
  const Symbol& callee;
  vm::Value* args;
  std::uintptr_t context;  // the word NativeCall::context gives
  // The function's result takes any whole number of 64 bits as it is (an
  // unconstrained NUMBER): setWhole then stores it without a check.
  bool wholeAsIs = false;

  // The first `n` fields of record argument i; null when the argument is
  // no record (a NULL one included) or has fewer fields.
  const vm::Value* fields(std::size_t i, std::size_t n) const { return fieldsOf(&args[i], n); }
  // The same for a record held in such a field (null: none).
  static const vm::Value* fieldsOf(const vm::Value* record, std::size_t n) {
    if (!record || record->kind != vm::VKind::Record || !record->comp()) return nullptr;
    const std::vector<vm::Value>& f = record->comp()->fields;
    return f.size() >= n ? f.data() : nullptr;
  }
  // The result (index i, after the parameters) as NativeCall::setWhole
  // writes it.
  int setWhole(std::size_t i, std::int64_t v) {
    if (wholeAsIs) {
      args[i].setInt(v);
      return 0;
    }
    return setWholeChecked(i, v);
  }
  // The generic record of this call, for the rare case (a failure, a
  // result written through its setters).
  NativeCall call() const;
  // What a direct form answers for an exception raised through `call` (one
  // made by call()): its number, its reason kept for the message.
  int fail(const NativeCall& call);

 private:
  int setWholeChecked(std::size_t i, std::int64_t v);
};

// What a direct form is bound to: a subprogram of `parameters` IN
// parameters, a function or a procedure as `function` says. Any other
// subprogram bound to the row is served by the generic entry.
struct DirectForm {
  DirectFn fn = nullptr;
  const void* context = nullptr;
  std::uint8_t parameters = 0;
  bool function = false;
  bool fits(const Symbol& callee) const;
  // Whether the callee's result takes any whole number unchanged (see
  // DirectCall::wholeAsIs).
  static bool takesWholeAsIs(const Symbol& callee);
};

// One row of a native table: the generic entry (any callable taking a
// NativeCall&), and for a few hot rows a direct form besides.
class NativeEntry {
 public:
  using Body = std::function<void(NativeCall&)>;
  NativeEntry() = default;
  template <class F>
    requires(std::is_constructible_v<Body, F> && !std::is_same_v<std::remove_cvref_t<F>, NativeEntry>)
  NativeEntry(F&& body) : body_(std::forward<F>(body)) {}  // NOLINT: rows are written as lambdas
  NativeEntry(Body body, DirectForm direct) : body_(std::move(body)), direct_(direct) {}

  void operator()(NativeCall& call) const { body_(call); }
  explicit operator bool() const { return static_cast<bool>(body_); }
  const DirectForm& direct() const { return direct_; }

 private:
  Body body_;
  DirectForm direct_;
};
using NativeTable = std::vector<NativeEntry>;

// The external type of an entry argument's buffer.
enum class ExternalType : std::uint8_t {
  Text = 1,      // text bytes (VARCHAR2)
  Integer = 3,   // 32-bit signed little-endian (HVS_INTEGER; BOOLEAN 1 = TRUE)
  Number = 6,    // NUMBER byte form, one length byte first (22-byte buffers)
  Date = 12,     // 7-byte DATE form
  Code23 = 23,   // the codes below are carried, not converted
  Code102 = 102,
  Code118 = 118,
  Code251 = 251,
};

// The datatypes of argument rows (0 .. 8) and their external codes.
enum class ArgType : std::uint8_t { Integer, Boolean, Date, Number, Text, Code118, Code102, Code251, Code23 };
ExternalType externalType(ArgType t);

// One argument of an entry run: the caller's buffer holds the IN value
// (`length` bytes) and receives the OUT value (`length` set after the run).
struct EntryArgument {
  ExternalType type = ExternalType::Text;
  std::span<std::uint8_t> buffer;
  std::uint32_t length = 0;
  bool null = false;
  std::uint32_t extra = 0;  // the caller's word, kept
};

}  // namespace engine::native
