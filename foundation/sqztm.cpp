// A millisecond clock for timing runs.
#include "foundation/sqztm.h"

#include <chrono>

namespace qz {

std::uint32_t sqztmgtm() {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  auto seconds = ms / 1000;
  return static_cast<std::uint32_t>((seconds % 10000) * 1000 + ms % 1000);
}

}  // namespace qz
