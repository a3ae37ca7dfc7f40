// A secret text (a password) in guarded memory that is wiped when it goes away.
#include "db/secret.h"

#include <sodium.h>

#include <cstring>
#include <new>
#include <utility>

namespace db {

namespace {

void ensureSodium() {
  static const int ready = sodium_init();
  (void)ready;
}

}  // namespace

Secret::Secret(std::string_view text) {
  ensureSodium();
  size_ = text.size();
  // Guarded pages, locked in memory and wiped by sodium_free.
  data_ = static_cast<char*>(sodium_malloc(size_ + 1));
  if (!data_) throw std::bad_alloc();
  std::memcpy(data_, text.data(), size_);
  data_[size_] = '\0';
}

Secret::~Secret() { wipe(); }

Secret::Secret(Secret&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    wipe();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void Secret::wipe() {
  if (data_) {
    sodium_memzero(data_, size_);
    sodium_free(data_);
  }
  data_ = nullptr;
  size_ = 0;
}

void wipeBytes(char* bytes, std::size_t size) {
  if (bytes && size) sodium_memzero(bytes, size);
}

namespace {

#if defined(__x86_64__)
// The hash and the string routines leave the password's bytes in the vector
// registers, which nothing else may touch for the rest of the run; the first
// later call of a lazily bound library function (or a signal) saves every
// vector register on the stack, and the bytes are back in memory. Zeroing the
// registers leaves nothing to save.
[[gnu::target("avx512f")]] void clearWideRegisters() {
  // The string routines' EVEX forms use the registers VZEROALL leaves alone.
  asm volatile(
      "vpxord %%zmm16, %%zmm16, %%zmm16\n\tvpxord %%zmm17, %%zmm17, %%zmm17\n\t"
      "vpxord %%zmm18, %%zmm18, %%zmm18\n\tvpxord %%zmm19, %%zmm19, %%zmm19\n\t"
      "vpxord %%zmm20, %%zmm20, %%zmm20\n\tvpxord %%zmm21, %%zmm21, %%zmm21\n\t"
      "vpxord %%zmm22, %%zmm22, %%zmm22\n\tvpxord %%zmm23, %%zmm23, %%zmm23\n\t"
      "vpxord %%zmm24, %%zmm24, %%zmm24\n\tvpxord %%zmm25, %%zmm25, %%zmm25\n\t"
      "vpxord %%zmm26, %%zmm26, %%zmm26\n\tvpxord %%zmm27, %%zmm27, %%zmm27\n\t"
      "vpxord %%zmm28, %%zmm28, %%zmm28\n\tvpxord %%zmm29, %%zmm29, %%zmm29\n\t"
      "vpxord %%zmm30, %%zmm30, %%zmm30\n\tvpxord %%zmm31, %%zmm31, %%zmm31\n\t"
      "vzeroall" ::: "memory");
}

[[gnu::target("avx")]] void clearAvxRegisters() { asm volatile("vzeroall" ::: "memory"); }

void clearSseRegisters() {
  asm volatile(
      "pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\t"
      "pxor %%xmm3, %%xmm3\n\tpxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\t"
      "pxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\tpxor %%xmm8, %%xmm8\n\t"
      "pxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
      "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\t"
      "pxor %%xmm15, %%xmm15" ::: "memory");
}
#endif

// The caller keeps nothing in vector registers across a call, so the ABI lets
// us clear them all here.
[[gnu::noinline]] void clearVectorRegisters() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx512f"))
    clearWideRegisters();
  else if (__builtin_cpu_supports("avx"))
    clearAvxRegisters();
  else
    clearSseRegisters();
#endif
}

}  // namespace

[[gnu::noinline]] void wipeStackBelow() {
  // Far deeper than a password hash's helpers go; the barrier keeps the
  // compiler from dropping stores to an array nobody reads.
  unsigned char area[64 * 1024];
  sodium_memzero(area, sizeof area);
  asm volatile("" : : "r"(area) : "memory");
  clearVectorRegisters();
}

[[gnu::noinline]] int runOnWipedStack(int argc, char** argv, int (*body)(int, char**)) {
  wipeStackBelow();
  return body(argc, argv);
}

Secret takeArgument(char* argument) {
  if (!argument) return Secret(std::string_view());
  const std::size_t size = std::strlen(argument);
  Secret kept(std::string_view(argument, size));
  wipeBytes(argument, size);
  return kept;
}

}  // namespace db
