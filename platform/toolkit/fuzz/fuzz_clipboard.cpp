// Any bytes as a clipboard item of the private format: the reader either
// refuses them or gives records that encode back to exactly the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/clipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::uint32_t kind = 0;
  if (size >= 4) std::memcpy(&kind, data, 4);  // the item's own kind, so that some inputs are read
  std::vector<std::string> records;
  if (toolkit::clip::decode(bytes, kind, records) == toolkit::clip::ReadError::None &&
      toolkit::clip::encode(kind, records) != bytes)
    std::abort();
  return 0;
}
