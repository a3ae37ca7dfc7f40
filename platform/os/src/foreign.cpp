#include "os/foreign.h"

#include <dlfcn.h>
#include <ffi.h>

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

}  // namespace

struct ForeignSignature::Impl {
  ffi_cif cif{};
  std::vector<ffi_type*> params;  // the cif points into it
};

ForeignSignature::ForeignSignature(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ForeignSignature::~ForeignSignature() = default;

std::unique_ptr<ForeignSignature> ForeignSignature::make(CType result, std::span<const CType> params) {
  auto impl = std::make_unique<Impl>();
  for (CType p : params) {
    if (p == CType::Void) return nullptr;
    impl->params.push_back(typeOf(p));
  }
  if (ffi_prep_cif(&impl->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(impl->params.size()), typeOf(result),
                   impl->params.data()) != FFI_OK) {
    return nullptr;
  }
  return std::unique_ptr<ForeignSignature>(new ForeignSignature(std::move(impl)));
}

void ForeignSignature::call(void* entry, void* result, void** args) const {
  // libffi widens integer results narrower than a register to ffi_arg.
  ffi_call(&impl_->cif, reinterpret_cast<void (*)()>(entry), result, args);
}

}  // namespace os
