// The version of the library store: major, minor, release, patch, port.
#pragma once

#include <array>
#include <cstdint>

namespace store {

inline constexpr std::array<std::int32_t, 5> kVersion{2, 4, 0, 0, 0};

}  // namespace store
