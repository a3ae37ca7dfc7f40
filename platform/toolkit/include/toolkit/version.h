// The versions of the toolkit and of its help viewer: major, minor, release,
// patch, port.
#pragma once

#include <array>
#include <cstdint>

namespace toolkit {

using Version = std::array<std::int32_t, 5>;

// The toolkit runs on the Qt it was loaded with: that library's version.
Version version();
// The help viewer's own version.
inline constexpr Version kHelpVersion{2, 1, 0, 0, 0};

}  // namespace toolkit
