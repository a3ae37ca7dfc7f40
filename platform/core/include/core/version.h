// The version of the core library and the banner that names it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace core {

inline constexpr std::array<std::int32_t, 5> kVersion{5, 0, 2, 0, 0};

// "Halvec Core Library 5.0.2.0.0 - Production".
inline std::string versionBanner() {
  std::string b = "Halvec Core Library ";
  for (std::size_t i = 0; i < kVersion.size(); ++i) b += (i ? "." : "") + std::to_string(kVersion[i]);
  return b + " - Production";
}

}  // namespace core
