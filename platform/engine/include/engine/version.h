// The version of the Halvec engine (compiler and virtual machine) and the
// text that names it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace engine {

inline constexpr std::array<std::int32_t, 3> kVersion{10, 1, 0};

// "Halvec Engine 10.1.0".
inline std::string versionText() {
  return "Halvec Engine " + std::to_string(kVersion[0]) + "." + std::to_string(kVersion[1]) + "." +
         std::to_string(kVersion[2]);
}

}  // namespace engine
