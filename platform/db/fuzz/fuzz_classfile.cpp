// Any bytes through the class-file reader: it never reads out of bounds,
// and what it accepts has valid names and does not survive a byte more.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/db/src/java_classfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using db::detail::validJavaClassName;
  const std::vector<std::uint8_t> bytes(data, data + size);
  db::detail::JavaClassFile cf;
  std::string error;
  if (!db::detail::readJavaClass(bytes, cf, error)) {
    if (error.empty() || !cf.name.empty()) std::abort();
    return 0;
  }
  if (!validJavaClassName(cf.name) || (!cf.superName.empty() && !validJavaClassName(cf.superName)))
    std::abort();
  for (const auto& i : cf.interfaces)
    if (!validJavaClassName(i)) std::abort();
  for (const auto& m : cf.methods)
    for (const auto& e : m.exceptions)
      if (!validJavaClassName(e)) std::abort();
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  db::detail::JavaClassFile again;
  if (db::detail::readJavaClass(longer, again, error)) std::abort();
  return 0;
}
