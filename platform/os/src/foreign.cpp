// Foreign code for the foreign-call package: shared libraries loaded by a path or a bare name (counted loads).
#include "os/foreign.h"

#include <dlfcn.h>
#include <ffi.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace os {

void* openForeign(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "no library name";
    return nullptr;
  }
  if (path.find('/') != std::string::npos && path.front() != '/') {
    error = path + ": a relative path is not loaded";
    return nullptr;
  }
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    error = why ? why : path + ": cannot be loaded";
  }
  return module;
}

void closeForeign(void* module) {
  if (module) dlclose(module);
}

void* foreignSymbol(void* module, const std::string& name) {
  return module ? dlsym(module, name.c_str()) : nullptr;
}

namespace {

ffi_type* typeOf(CType t) {
  switch (t) {
    case CType::Void: return &ffi_type_void;
    case CType::Char: return &ffi_type_schar;
    case CType::Short: return &ffi_type_sshort;
    case CType::Int: return &ffi_type_sint;
    case CType::Long: return &ffi_type_slong;
    case CType::Float: return &ffi_type_float;
    case CType::Double: return &ffi_type_double;
    case CType::Pointer: return &ffi_type_pointer;
  }
  return nullptr;
}

// Whether a type travels in a general-purpose register on x86-64.
bool inRegister(CType t) { return t != CType::Float && t != CType::Double; }

// A parameter's value widened by its sign to a full register, as the
// calling convention passes it.
std::int64_t widened(CType t, const void* at) {
  switch (t) {
    case CType::Char: return *static_cast<const std::int8_t*>(at);
    case CType::Short: return *static_cast<const std::int16_t*>(at);
    case CType::Int: return *static_cast<const std::int32_t*>(at);
    case CType::Pointer: return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(*static_cast<void* const*>(at)));
    default: return *static_cast<const std::int64_t*>(at);
  }
}

#if defined(__x86_64__)
// Calls through the register convention: each parameter in the next
// general-purpose register, the result in rax. The function's declared
// types are narrower than the words passed; the convention reads only
// their low bits, and the result is narrowed by its type below.
std::int64_t callDirect(void* entry, std::span<const std::int64_t> a) {
  using W = std::int64_t;
  switch (a.size()) {
    case 0: return reinterpret_cast<W (*)()>(entry)();
    case 1: return reinterpret_cast<W (*)(W)>(entry)(a[0]);
    case 2: return reinterpret_cast<W (*)(W, W)>(entry)(a[0], a[1]);
    case 3: return reinterpret_cast<W (*)(W, W, W)>(entry)(a[0], a[1], a[2]);
    case 4: return reinterpret_cast<W (*)(W, W, W, W)>(entry)(a[0], a[1], a[2], a[3]);
    case 5: return reinterpret_cast<W (*)(W, W, W, W, W)>(entry)(a[0], a[1], a[2], a[3], a[4]);
    default: return reinterpret_cast<W (*)(W, W, W, W, W, W)>(entry)(a[0], a[1], a[2], a[3], a[4], a[5]);
  }
}
#endif

}  // namespace

struct ForeignSignature::Impl {
  ffi_cif cif{};
  std::vector<ffi_type*> params;  // the cif points into it
  std::vector<CType> types;
  CType result = CType::Void;
  // At most six parameters, the result and every parameter integers or
  // pointers: each goes in a general-purpose register of its own, so the
  // call needs no classification of its arguments (libffi does that on
  // every call).
  bool direct = false;
};

ForeignSignature::ForeignSignature(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ForeignSignature::~ForeignSignature() = default;

std::unique_ptr<ForeignSignature> ForeignSignature::make(CType result, std::span<const CType> params) {
  auto impl = std::make_unique<Impl>();
  for (CType p : params) {
    if (p == CType::Void) return nullptr;
    impl->params.push_back(typeOf(p));
    impl->types.push_back(p);
  }
  impl->result = result;
#if defined(__x86_64__)
  impl->direct = params.size() <= 6 && inRegister(result);
  for (CType p : params) impl->direct = impl->direct && inRegister(p);
#endif
  if (ffi_prep_cif(&impl->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(impl->params.size()), typeOf(result),
                   impl->params.data()) != FFI_OK) {
    return nullptr;
  }
  return std::unique_ptr<ForeignSignature>(new ForeignSignature(std::move(impl)));
}

void ForeignSignature::call(void* entry, void* result, void** args) const {
#if defined(__x86_64__)
  if (impl_->direct) {
    std::array<std::int64_t, 6> words{};
    const std::size_t n = impl_->types.size();
    for (std::size_t i = 0; i < n; ++i) words[i] = widened(impl_->types[i], args[i]);
    const std::int64_t r = callDirect(entry, std::span<const std::int64_t>(words.data(), n));
    if (impl_->result != CType::Void) {
      const std::int64_t full = widened(impl_->result, &r);
      std::memcpy(result, &full, sizeof full);
    }
    return;
  }
#endif
  // libffi widens integer results narrower than a register to ffi_arg.
  ffi_call(&impl_->cif, reinterpret_cast<void (*)()>(entry), result, args);
}

}  // namespace os
