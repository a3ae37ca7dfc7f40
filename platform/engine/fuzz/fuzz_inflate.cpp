// libFuzzer target over inflate: any bytes are refused with a status or
// accepted as a unit that flattens back to the same bytes and links into a
// session; nothing crashes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/image.h"
#include "engine/vm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  engine::image::CompiledUnit unit;
  std::string detail;
  if (engine::image::inflate(bytes, unit, detail) != engine::image::ImageStatus::Ok) {
    if (!unit.bodies.empty()) std::abort();  // a refused image hands out nothing
    return 0;
  }
  const auto again = engine::image::flatten(unit);
  if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
  engine::vm::Session session;
  engine::image::Linker linker(session);
  (void)linker.install(unit);
  return 0;
}
