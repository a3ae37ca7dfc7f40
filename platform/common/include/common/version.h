// The version of the common services: major, minor, release, patch, port.
#pragma once

#include <array>
#include <cstdint>

namespace common {

inline constexpr std::array<std::int32_t, 5> kVersion{3, 2, 1, 0, 0};

}  // namespace common
