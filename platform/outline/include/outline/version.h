// The version of the outline control: major, minor, release, patch, port.
#pragma once

#include <array>
#include <cstdint>

namespace outline {

inline constexpr std::array<std::int32_t, 5> kVersion{1, 6, 0, 0, 0};

}  // namespace outline
