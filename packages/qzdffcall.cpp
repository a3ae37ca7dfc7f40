// The foreign-call slot: a registered function's call from Halvec code.
// Each argument is converted to its registered C type, the function is
// called through its prepared interface, the result is converted back and
// the by-reference arguments are written back.
#include <array>
#include <cstring>
#include <vector>

#include "packages/builtin/bltargs.h"
#include "packages/builtin/bltsession.h"
#include "packages/qzdff.h"

namespace qz {

using builtin::Args;
using engine::native::NativeCall;

namespace {

// The selector the generated packages bind their internal subprograms to.
constexpr std::uint16_t kForeignSelector = 0x2C01;

constexpr std::size_t kMaxParams = kFfiParamBytes;  // one byte each at least

// One argument's storage: the value passed, or the cell a pointer points at.
union Cell {
  std::int8_t c;
  std::int16_t s;
  std::int32_t i;
  std::int64_t l;
  float f;
  double d;
  void* p;
};

struct CallFrame {
  // Left uninitialised: only the first n entries of a call are used.
  std::array<Cell, kMaxParams> value;  // by value, or the address of `cell`
  std::array<Cell, kMaxParams> cell;   // what a by-reference argument points at
  std::array<void*, kMaxParams> args;
  std::vector<std::vector<char>> texts;  // C_CHAR_PTR buffers, by parameter
};

void fail(NativeCall& call, common::MsgCode code = 0, std::initializer_list<std::string_view> args = {}) {
  if (code) builtin::PackageSession::of(call).errors().push(code, args);
  call.raise(kFfiError);
}

bool readInteger(NativeCall& call, std::size_t i, std::int64_t& out) {
  out = 0;  // NULL passes 0
  if (call.getWhole(i, out)) return true;
  if (call.isNull(i)) return true;
  core::Number n;
  if (!call.getNumber(i, n)) return !call.raised();
  auto v = n.toInt64();
  if (!v.ok()) {
    call.raise(6502);
    return false;
  }
  out = *v;
  return true;
}

bool readReal(NativeCall& call, std::size_t i, double& out) {
  core::Number n;
  if (!call.getNumber(i, n)) {
    if (!call.raised()) fail(call, kFfiNullNumber);
    return false;
  }
  out = n.toDouble();
  return true;
}

int writeReal(NativeCall& call, std::size_t i, double v) {
  auto n = core::Number::fromDouble(v);
  if (!n.ok()) return call.setNull(i);
  return call.setNumber(i, *n);
}


// Puts parameter k (argument element i) into the frame.
bool marshal(NativeCall& call, const FfiParam& p, std::size_t k, std::size_t i, CallFrame& f, std::size_t textMin) {
  Cell& v = f.value[k];
  Cell& c = f.cell[k];
  std::int64_t n = 0;
  double d = 0;
  f.args[k] = &v;
  switch (p.c) {
    case kCChar: {
      std::string t;
      Args(call).text(i, t);
      v.c = t.empty() ? 0 : static_cast<std::int8_t>(t[0]);
      return !call.raised();
    }
    case kCShort: if (!readInteger(call, i, n)) return false; v.s = static_cast<std::int16_t>(n); return true;
    case kCInt: if (!readInteger(call, i, n)) return false; v.i = static_cast<std::int32_t>(n); return true;
    case kCLong: if (!readInteger(call, i, n)) return false; v.l = n; return true;
    case kCFloat: if (!readReal(call, i, d)) return false; v.f = static_cast<float>(d); return true;
    case kCDouble: if (!readReal(call, i, d)) return false; v.d = d; return true;
    case kCVoidPtr:
      if (!readInteger(call, i, n)) return false;
      v.p = reinterpret_cast<void*>(static_cast<std::uintptr_t>(n));
      return true;
    case kCCharPtr: {
      std::string t;
      if (!Args(call).text(i, t)) {
        v.p = nullptr;
        return !call.raised();
      }
      // A function that fills the buffer gets at least the configured room.
      std::vector<char>& b = f.texts[k];
      b.assign(std::max(t.size() + 1, textMin), '\0');
      std::memcpy(b.data(), t.data(), t.size());
      v.p = b.data();
      return true;
    }
    case kCShortPtr: if (!readInteger(call, i, n)) return false; c.s = static_cast<std::int16_t>(n); break;
    case kCIntPtr: if (!readInteger(call, i, n)) return false; c.i = static_cast<std::int32_t>(n); break;
    case kCLongPtr: if (!readInteger(call, i, n)) return false; c.l = n; break;
    case kCFloatPtr: if (!readReal(call, i, d)) return false; c.f = static_cast<float>(d); break;
    case kCDoublePtr: if (!readReal(call, i, d)) return false; c.d = d; break;
    default: fail(call, kFfiBadParamType); return false;
  }
  v.p = &c;
  return true;
}

// Writes the result back; `r` holds it as the call left it.
int unmarshalResult(NativeCall& call, int type, const Cell& r) {
  const std::size_t i = call.resultIndex();
  const void* at = r.p;
  switch (type) {
    case kCVoid: return 0;
    case kCChar: {
      const char ch = static_cast<char>(r.l);
      return call.setText(i, ch ? std::string_view(&ch, 1) : std::string_view{});
    }
    case kCShort: return call.setInteger(i, static_cast<std::int16_t>(r.l));
    case kCInt: return call.setInteger(i, static_cast<std::int32_t>(r.l));
    case kCLong: return call.setWhole(i, r.l);
    case kCFloat: return writeReal(call, i, r.f);
    case kCDouble: return writeReal(call, i, r.d);
    case kCVoidPtr:
      return at ? call.setWhole(i, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(at))) : call.setNull(i);
    default: break;
  }
  // A pointer result: a null address gives NULL, never a read.
  if (!at) return call.setNull(i);
  switch (type) {
    case kCCharPtr: return call.setText(i, static_cast<const char*>(at));
    case kCShortPtr: return call.setInteger(i, *static_cast<const std::int16_t*>(at));
    case kCIntPtr: return call.setInteger(i, *static_cast<const std::int32_t*>(at));
    case kCLongPtr: return call.setWhole(i, *static_cast<const std::int64_t*>(at));
    case kCFloatPtr: return writeReal(call, i, *static_cast<const float*>(at));
    case kCDoublePtr: return writeReal(call, i, *static_cast<const double*>(at));
    default: return 0;
  }
}

int writeBack(NativeCall& call, const FfiParam& p, std::size_t k, std::size_t i, const CallFrame& f) {
  const Cell& c = f.cell[k];
  switch (p.c) {
    case kCCharPtr: {
      if (!f.value[k].p) return call.setNull(i);
      const std::vector<char>& b = f.texts[k];
      return call.setText(i, std::string_view(b.data(), strnlen(b.data(), b.size())));
    }
    case kCShortPtr: return call.setInteger(i, c.s);
    case kCIntPtr: return call.setInteger(i, c.i);
    case kCLongPtr: return call.setWhole(i, c.l);
    case kCFloatPtr: return writeReal(call, i, c.f);
    case kCDoublePtr: return writeReal(call, i, c.d);
    default: return 0;
  }
}

}  // namespace

int qzdffcallforeign(FfiState& state, NativeCall& call, std::uint16_t selector) {
  if (selector != kForeignSelector) return 1;
  builtin::HandleId id = 0;
  // The handle as the machine holds it, else through the general reader.
  if (!(call.getWhole(0, id) ? id != 0 : Args(call).handle(0, id)) || id == 0) {
    fail(call, kFfiNullFunction);
    return 0;
  }
  FfiFunction* fn = builtin::PackageSession::of(call).handles().get<FfiFunction>(id, builtin::HandleKind::ForeignFunction);
  if (!fn) {
    const std::string shown = std::to_string(id);
    fail(call, kFfiBadFunction, {shown});
    return 0;
  }
  const FfiLibrary& lib = *fn->library;
  if (lib.loads == 0) {
    fail(call, kFfiNotLoaded, {lib.name.value_or("")});
    return 0;
  }
  if (!fn->entry) {
    fail(call, kFfiUnresolved, {fn->name});
    return 0;
  }
  if (!fn->signature) {
    fail(call, kFfiBadReturnType);
    return 0;
  }
  const std::size_t n = fn->params.size();
  if (call.parameterCount() != n + 1) {
    fail(call, kFfiBadParamType);
    return 0;
  }
  CallFrame frame;
  if (fn->hasText) frame.texts.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    if (!marshal(call, fn->params[k], k, k + 1, frame, state.textMinimum())) return 0;
  }
  Cell result{};
  fn->signature->call(fn->entry, &result, frame.args.data());
  int rc = fn->cReturn != kCVoid && call.isFunction() ? unmarshalResult(call, fn->cReturn, result) : 0;
  for (std::size_t k = 0; fn->writesBack && k < n && rc == 0; ++k) rc = writeBack(call, fn->params[k], k, k + 1, frame);
  if (rc != 0 && !call.raised()) call.raise(rc);
  return 0;
}

}  // namespace qz
