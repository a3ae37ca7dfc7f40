// Native calls: the rows of INTERFACE subprograms and the typed accessors
// of a native call.

#include <array>
#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "engine/compile.h"
#include "engine/native.h"
#include "engine/vm.h"
#include "type_spec.h"

namespace engine::native {

ExternalType externalType(ArgType t) {
  switch (t) {
    case ArgType::Integer:
    case ArgType::Boolean: return ExternalType::Integer;
    case ArgType::Date: return ExternalType::Date;
    case ArgType::Number: return ExternalType::Number;
    case ArgType::Text: return ExternalType::Text;
    case ArgType::Code118: return ExternalType::Code118;
    case ArgType::Code102: return ExternalType::Code102;
    case ArgType::Code251: return ExternalType::Code251;
    case ArgType::Code23: return ExternalType::Code23;
  }
  return ExternalType::Text;
}

std::size_t NativeCall::parameterCount() const { return callee_.params.size(); }
bool NativeCall::isFunction() const { return callee_.kind == SymbolKind::Function; }

ArgMode NativeCall::mode(std::size_t i) const {
  if (i < callee_.params.size()) return static_cast<ArgMode>(callee_.params[i].mode);
  return ArgMode::Out;  // the result
}

// Every native call asks these for each argument it touches: the mode is
// tested as bits (In 1, Out 2, InOut 3) where it stands.
bool NativeCall::readable(std::size_t i) const {
  return i < callee_.params.size() && i < args_.size() &&
         (static_cast<unsigned>(callee_.params[i].mode) & static_cast<unsigned>(ArgMode::In)) != 0;
}

bool NativeCall::writable(std::size_t i) const {
  if (i >= args_.size()) return false;
  if (i < callee_.params.size()) {
    return (static_cast<unsigned>(callee_.params[i].mode) & static_cast<unsigned>(ArgMode::Out)) != 0;
  }
  return i == callee_.params.size() && isFunction();
}

bool NativeCall::isNull(std::size_t i) const { return !readable(i) || args_[i].isNull(); }

bool NativeCall::getInteger(std::size_t i, std::int32_t& out) {
  if (isNull(i)) return false;
  return integerOf(args_[i], out);
}

bool NativeCall::integerOf(const vm::Value& v, std::int32_t& out) {
  if (v.kind == vm::VKind::Int && v.i >= INT32_MIN && v.i <= INT32_MAX) {
    out = static_cast<std::int32_t>(v.i);
    return true;
  }
  core::Number n;
  if (vm::toNumber(v, n) != 0) {
    raise(vm::kValueError);
    return false;
  }
  auto rounded = n.round();
  auto r = rounded.ok() ? rounded.value().toInt32() : core::Result<std::int32_t>(rounded.status());
  if (!r.ok()) {
    raise(vm::kValueError);
    return false;
  }
  out = r.value();
  return true;
}

bool NativeCall::getWhole(std::size_t i, std::int64_t& out) const {
  // The kind first: the mode is looked up only for an integer.
  if (i >= args_.size() || args_[i].kind != vm::VKind::Int || !readable(i)) return false;
  out = args_[i].i;
  return true;
}

bool NativeCall::booleanOf(const vm::Value& v, bool& out) {
  if (v.kind != vm::VKind::Bool) {
    raise(vm::kValueError);
    return false;
  }
  out = v.i != 0;
  return true;
}

bool NativeCall::numberOf(const vm::Value& v, core::Number& out) {
  if (vm::toNumber(v, out) != 0) {
    raise(vm::kValueError);
    return false;
  }
  return true;
}

bool NativeCall::getBoolean(std::size_t i, bool& out) {
  if (isNull(i)) return false;
  if (args_[i].kind != vm::VKind::Bool) {
    raise(vm::kValueError);
    return false;
  }
  out = args_[i].i != 0;
  return true;
}

bool NativeCall::getNumber(std::size_t i, core::Number& out) {
  if (isNull(i)) return false;
  if (vm::toNumber(args_[i], out) != 0) {
    raise(vm::kValueError);
    return false;
  }
  return true;
}

bool NativeCall::getFieldNumber(std::size_t i, std::size_t field, core::Number& out) {
  if (isNull(i) || args_[i].kind != vm::VKind::Record || !args_[i].comp()) return false;
  const std::vector<vm::Value>& fields = args_[i].comp()->fields;
  if (field >= fields.size() || fields[field].isNull()) return false;
  if (vm::toNumber(fields[field], out) != 0) {
    raise(vm::kValueError);
    return false;
  }
  return true;
}

bool NativeCall::resultFits(std::string_view text) const {
  if (!hasTarget_) return true;
  // The length check of an assignment to that variable; NOT NULL is the
  // assignment's own business.
  vm::TypeSpec room = target_;
  room.notNull = false;
  vm::Value v = vm::Value::text(text);
  return vm::coerce(v, room) == 0;
}

bool NativeCall::getText(std::size_t i, std::string& out) {
  if (isNull(i)) return false;
  if (args_[i].kind == vm::VKind::Str) {
    out = args_[i].str();
  } else {
    out = vm::toText(args_[i]);
  }
  return !out.empty();
}

bool NativeCall::getDate(std::size_t i, core::Date& out) {
  if (isNull(i)) return false;
  vm::Value v = args_[i];
  if (const int e = vm::toDateValue(v); e != 0) {
    raise(e);
    return false;
  }
  out = v.date;
  return true;
}

bool NativeCall::getHandle(std::size_t i, std::uintptr_t& out) {
  if (isNull(i)) return false;
  if (args_[i].kind != vm::VKind::Int) {
    raise(vm::kValueError);
    return false;
  }
  if (args_[i].i == 0) return false;
  out = static_cast<std::uintptr_t>(args_[i].i);
  return true;
}

int NativeCall::write(std::size_t i, vm::Value v) {
  if (!writable(i)) return 0;  // IN parameters are never written
  const Type* t = i < callee_.params.size() ? callee_.params[i].type : callee_.type;
  if (t && t->isScalar()) {
    if (const int e = vm::coerce(v, vm::specOf(t)); e != 0) {
      raise(e);
      return e;
    }
  }
  args_[i] = std::move(v);
  return 0;
}

int NativeCall::setNull(std::size_t i) { return write(i, vm::Value::null()); }
int NativeCall::setInteger(std::size_t i, std::int32_t v) { return setWhole(i, v); }
int NativeCall::setWhole(std::size_t i, std::int64_t v) {
  // In place when the declared type takes the whole number unchanged
  // (HVS_INTEGER within range, NUMBER keeping integers), else converted
  // and checked as any other value.
  if (!writable(i)) return 0;
  const Type* t = i < callee_.params.size() ? callee_.params[i].type : callee_.type;
  if (t && t->isScalar()) {
    if (!vm::wholeFitsAsIs(v, *t)) return write(i, vm::Value::integer(v));
  }
  args_[i].setInt(v);
  return 0;
}
int NativeCall::setRecordHandle(std::size_t i, std::size_t field, std::int64_t id) {
  if (!writable(i)) return 0;
  const Type* t = i < callee_.params.size() ? callee_.params[i].type : callee_.type;
  if (!t || t->kind != TypeKind::Record || field >= t->fields.size()) {
    raise(vm::kValueError);
    return vm::kValueError;
  }
  vm::Value r = vm::makeRecord(t->fields.size());
  vm::Value& f = r.comp()->fields[field];
  if (id != 0) f = vm::Value::integer(id);
  if (const Type* ft = t->fields[field].type; id != 0 && ft && ft->isScalar()) {
    if (const int e = vm::coerce(f, vm::specOf(ft)); e != 0) {
      raise(e);
      return e;
    }
  }
  args_[i] = std::move(r);
  return 0;
}

int NativeCall::setBoolean(std::size_t i, bool v) { return write(i, vm::Value::boolean(v)); }
int NativeCall::setNumber(std::size_t i, const core::Number& v) { return write(i, vm::Value::number(v)); }
int NativeCall::setText(std::size_t i, std::string_view v) { return write(i, vm::Value::text(v)); }
int NativeCall::setDate(std::size_t i, const core::Date& v) { return write(i, vm::Value::ofDate(v)); }
int NativeCall::setHandle(std::size_t i, std::uintptr_t v) {
  if (v == 0) return write(i, vm::Value::null());
  return write(i, vm::Value::integer(static_cast<std::int64_t>(v)));
}

void NativeCall::raise(int number) {
  if (raised_ == 0 && number > 0) raised_ = number;
}

void NativeCall::raiseWithText(int number, std::string_view text) {
  if (raised_ != 0 || number <= 0) return;
  raise(number, text);
  ownText_ = !text.empty();
}

void NativeCall::raise(int number, std::string_view reason) {
  if (raised_ != 0 || number <= 0) return;
  raised_ = number;
  reason_ = reason;
}

NativeCall DirectCall::call() const {
  return NativeCall(session, callee, std::span<vm::Value>(args, callee.params.size() + 1), context);
}

int DirectCall::fail(const NativeCall& call) { return session.nativeRaised(call); }

int DirectCall::setWholeChecked(std::size_t i, std::int64_t v) {
  // As NativeCall::setWhole: in place when the declared type takes the
  // whole number unchanged, else converted and checked.
  const Type* t = i < callee.params.size() ? callee.params[i].type : callee.type;
  if (t && t->isScalar() && !vm::wholeFitsAsIs(v, *t)) {
    vm::Value x = vm::Value::integer(v);
    if (const int e = vm::coerce(x, vm::specOf(t)); e != 0) return e;
    args[i] = std::move(x);
    return 0;
  }
  args[i].setInt(v);
  return 0;
}

bool DirectForm::takesWholeAsIs(const Symbol& callee) {
  const Type* t = callee.type;
  return callee.kind == SymbolKind::Function && t && t->kind == TypeKind::Number &&
         vm::wholeFitsAsIs(std::int64_t{0}, *t);
}

bool DirectForm::fits(const Symbol& callee) const {
  if (!fn || callee.params.size() != parameters || (callee.kind == SymbolKind::Function) != function) return false;
  for (const ParamInfo& p : callee.params) {
    if (p.mode != ParamMode::In) return false;
  }
  return true;
}

}  // namespace engine::native

namespace engine::vm {

int Session::nativeRaised(const native::NativeCall& call) {
  nativeReason_ = call.reason();
  nativeOwnText_ = call.ownText() && !nativeReason_.empty();
  return call.raised();
}

void Session::bindDirect(Callee& callee, const NativeRow& row) {
  callee.nativeDirectGeneration = nativeGeneration_;
  callee.nativeDirect = nullptr;
  callee.nativeDirectContext = nullptr;
  callee.nativeDirectWhole = false;
  if (row.selector >= 0 || !row.table || row.row >= row.table->size()) return;
  const native::DirectForm& form = (*row.table)[row.row].direct();
  if (!form.fits(*callee.symbol)) return;
  callee.nativeDirect = form.fn;
  callee.nativeDirectContext = form.context;
  callee.nativeDirectWhole = native::DirectForm::takesWholeAsIs(*callee.symbol);
}

void Session::registerNatives(std::string_view package, std::string_view, native::NativeTable table) {
  nativeTables_[std::string(package)] = std::make_shared<const native::NativeTable>(std::move(table));
  ++nativeGeneration_;
}

bool Session::nativeRowOf(const Symbol* subprogram, std::string& package, std::uint32_t& row) const {
  const auto it = nativeRows_.find(subprogram);
  // A foreign-call binding has no row (an image does not keep it).
  if (it == nativeRows_.end() || it->second.selector >= 0) return false;
  package = it->second.package;
  row = it->second.row;
  return true;
}

void Session::bindNativeRow(const Symbol* subprogram, std::string_view package, std::uint32_t row) {
  bindRow(subprogram, NativeRow{std::string(package), row, nullptr, 0});
}

namespace {

// The selector of a foreign-call binding: a whole number of 16 bits, else -1.
std::int32_t foreignSelector(std::string_view digits) {
  std::int32_t v = 0;
  if (digits.empty() || digits.size() > 5) return -1;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v <= 0xFFFF ? v : -1;
}

}  // namespace

// Numbers the INTERFACE pragmas of a package specification or body: rows
// count the specification's pragmas first, then the body's.
void Session::bindInterfaces(const CheckedUnit& unit) {
  if (unit.kind != kUnitPackageSpec && unit.kind != kUnitPackageBody) return;
  auto bind = [&](const CheckedUnit& u, std::uint32_t first, bool record) {
    std::uint32_t row = first;
    const Node* pkg = u.tree && u.tree->root ? u.tree->root->child(1) : nullptr;
    const Node* decls = pkg ? pkg->child(0) : nullptr;
    for (const Node* d = decls ? decls->first : nullptr; d; d = d->next) {
      if (d->kind != NodeKind::Pragma || d->op != static_cast<std::uint16_t>(PragmaKind::Interface)) continue;
      const Node* name = d->child(1);
      const Symbol* target = name ? u.symbolOf(name) : nullptr;
      // An integer in place of the native name selects the foreign-call
      // slot; such a pragma takes no row of the package's table.
      const Node* third = d->child(2);
      if (third && third->kind == NodeKind::NumberLit) {
        const std::int32_t selector = foreignSelector(third->text);
        if (record && target && target->isSubprogram() && selector >= 0) {
          bindRow(target, NativeRow{unit.name, 0, nullptr, 0, selector});
        }
        continue;
      }
      if (record && target && target->isSubprogram()) bindRow(target, NativeRow{unit.name, row, nullptr, 0});
      ++row;
    }
    return row;
  };
  if (unit.kind == kUnitPackageSpec) {
    bind(unit, 0, true);
  } else {
    const std::uint32_t first = unit.spec ? bind(*unit.spec, 0, false) : 0;
    bind(unit, first, true);
  }
}

void Session::bindRow(const Symbol* subprogram, NativeRow row) {
  NativeRow& slot = nativeRows_[subprogram];
  // Rebound in place: call sites keep pointing at the slot. Their direct
  // forms were bound for the old row: a new generation makes them bind again.
  if (nativeDepth_ > 0 && slot.table) retiredTables_.push_back(std::move(slot.table));
  slot = std::move(row);
  ++nativeGeneration_;
}

NativeRow* Session::nativeRowFor(Callee& callee) {
  if (!callee.native) {
    auto it = nativeRows_.find(callee.symbol);
    if (it == nativeRows_.end()) return nullptr;
    callee.native = &it->second;
  }
  NativeRow& row = *callee.native;
  if (row.generation != nativeGeneration_) {
    // A native call under way may be running a function of the table
    // replaced here: it stays alive until the outermost native call ends.
    if (nativeDepth_ > 0 && row.table) retiredTables_.push_back(std::move(row.table));
    auto table = nativeTables_.find(row.package);
    row.table = table == nativeTables_.end() ? nullptr : table->second;
    row.generation = nativeGeneration_;
  }
  return &row;
}

void Session::setForeignCall(ForeignCall slot) {
  // A slot replaced while it runs stays alive until the outermost native
  // call ends.
  if (nativeDepth_ > 0 && foreignCall_) retiredCalls_.push_back(std::move(foreignCall_));
  foreignCall_ = slot ? std::make_unique<ForeignCall>(std::move(slot)) : nullptr;
}

int Session::callInterface(const Symbol& callee, NativeRow& row, std::size_t at) {
  const native::NativeTable* table = row.table.get();
  const bool foreign = row.selector >= 0;
  if (foreign ? !foreignCall_ : (!table || row.row >= table->size() || !(*table)[row.row])) return 6501;
  // The arguments and the result slot are read and written where they
  // stand: Halvec code the native function runs works on stacks of its own
  // (Activation moves these aside, buffers in place), so this run's value
  // stack neither moves nor grows meanwhile.
  const std::size_t n = callee.params.size() + 1;
  // A function's result starts null: a native that returns without writing
  // it (or raises) must not hand back what the register held before.
  if (callee.kind == SymbolKind::Function) stack_[at + n - 1] = Value();
  native::NativeCall call(*this, callee, std::span<Value>(stack_.data() + at, n), nativeContext_);
  // The variable the caller assigns the result to, as the Call that brought
  // the run here names it (read here, off the run loop's path; a frameless
  // body's foreign call is no assignment of its own).
  if (!owed_ && !frames_.empty()) {
    const Frame& caller = frames_.back();
    const Proto* p = caller.proto;
    if (p && caller.pc > 0 && caller.pc <= p->code.size()) {
      const Instr* i = &p->code[caller.pc - 1];
      if (i->op == Opc::Trap && caller.pc <= p->shadow.size()) i = &p->shadow[caller.pc - 1];
      if (i->op == Opc::Call && i->c != 0 && i->c <= p->types.size()) call.setTarget(p->types[i->c - 1u]);
    }
  }
  nativeReason_.clear();
  nativeOwnText_ = false;
  int served = 0;
  ++nativeDepth_;
  if (foreign) {
    served = (*foreignCall_)(call, static_cast<std::uint16_t>(row.selector));
  } else {
    (*table)[row.row](call);
  }
  if (--nativeDepth_ == 0) {
    if (!retiredTables_.empty()) retiredTables_.clear();
    if (!retiredCalls_.empty()) retiredCalls_.clear();
  }
  if (served == 0 && call.raised() && !call.reason().empty()) {
    nativeReason_ = call.reason();
    nativeOwnText_ = call.ownText();
  }
  return served != 0 ? 6501 : call.raised();
}

}  // namespace engine::vm
