// Foreign code for the foreign-call package: shared libraries loaded by a
// path or a bare name (counted loads), and calls of their functions through
// a call interface prepared once per signature (x86-64, one ABI).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace os {

// Loads a library: a bare name (no '/') follows the system loader's
// search rules, a path must be absolute, so the working directory never
// chooses the file. Null with `error` set when refused or not loaded.
// Every successful open is one load that closeForeign releases.
void* openForeign(const std::string& path, std::string& error);
void closeForeign(void* module);
// The address of an exported symbol, or null.
void* foreignSymbol(void* module, const std::string& name);

// The C types a foreign function's parameters and result take.
enum class CType : std::uint8_t { Void, Char, Short, Int, Long, Float, Double, Pointer };

// A prepared call interface: the result type and the parameter types.
class ForeignSignature {
 public:
  // Null when the interface cannot be prepared.
  static std::unique_ptr<ForeignSignature> make(CType result, std::span<const CType> params);
  ~ForeignSignature();
  ForeignSignature(const ForeignSignature&) = delete;
  ForeignSignature& operator=(const ForeignSignature&) = delete;

  // Calls `entry` with `args[i]` pointing at parameter i's value (of its
  // C type). The result lands in `result` (at least 8 bytes): integers and
  // pointers as a full 64-bit word, widened by their sign; a float as a
  // float; a double as a double.
  void call(void* entry, void* result, void** args) const;

 private:
  struct Impl;
  explicit ForeignSignature(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace os
