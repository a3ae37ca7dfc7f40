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

[[gnu::noinline]] void wipeStackBelow() {
  // Far deeper than a password hash's helpers go; the barrier keeps the
  // compiler from dropping stores to an array nobody reads.
  unsigned char area[64 * 1024];
  sodium_memzero(area, sizeof area);
  asm volatile("" : : "r"(area) : "memory");
}

Secret takeArgument(char* argument) {
  if (!argument) return Secret(std::string_view());
  const std::size_t size = std::strlen(argument);
  Secret kept(std::string_view(argument, size));
  wipeBytes(argument, size);
  return kept;
}

}  // namespace db
