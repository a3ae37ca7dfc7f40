// libFuzzer target: any bytes as the Java controller's reply to each kind of
// request (by the type code it expects). The reader must never pass the
// received length: a reply that does not fit throws the bridge's error.
#include <cstddef>
#include <cstdint>
#include <span>

#include "packages/qzpjm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so reading one byte past the reply is a finding.
  std::vector<std::uint8_t> frame(data, data + size);
  for (std::uint8_t expect = 0; expect <= qz::kJId; ++expect) {
    qz::qzpjv jv;
    try {
      qz::qzpjvvalue v = qz::qzpjmresult(jv, qz::qzpjmgetreply(frame), expect);
      if (v.type != expect) __builtin_trap();  // a value of another type accepted
    } catch (const qz::qzpjvfail&) {
    }
  }
  return 0;
}
