// The server's version as callers compare it: the first run of digits and dots in the banner.
#include "db/version.h"

#include <algorithm>

#include "db/session.h"

namespace db {

std::uint32_t packVersion(std::string_view banner) {
  static constexpr int kShift[] = {24, 20, 12, 8, 0};
  static constexpr std::uint32_t kMax[] = {255, 15, 255, 15, 255};
  const auto first = banner.find_first_of("0123456789");
  if (first == std::string_view::npos) return 0;
  std::uint32_t packed = 0;
  std::size_t i = first;
  for (int part = 0; part < 5; ++part) {
    if (i >= banner.size() || banner[i] < '0' || banner[i] > '9') break;
    std::uint32_t v = 0;
    while (i < banner.size() && banner[i] >= '0' && banner[i] <= '9') {
      v = std::min<std::uint32_t>(v * 10 + static_cast<std::uint32_t>(banner[i] - '0'), 100000);
      ++i;
    }
    packed |= std::min(v, kMax[part]) << kShift[part];
    if (i >= banner.size() || banner[i] != '.') break;
    ++i;
  }
  return packed;
}

std::uint32_t serverVersion() { return packVersion(serverBanner()); }

}  // namespace db
