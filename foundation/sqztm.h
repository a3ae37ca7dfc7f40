// A millisecond clock for timing runs.
#pragma once

#include <cstdint>

namespace qz {

// (seconds modulo 10000) * 1000 + milliseconds of the current time. Wraps to
// 0 every 10,000 seconds: take differences and allow for the wrap.
std::uint32_t sqztmgtm();

}  // namespace qz
