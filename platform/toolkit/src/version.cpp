// The toolkit's version: the Qt library loaded in this process.
#include "toolkit/version.h"

#include <QtGlobal>

#include <charconv>
#include <string_view>

namespace toolkit {

Version version() {
  Version v{};
  std::string_view s = qVersion();
  // "6.4.2": major, minor and patch; the last two parts stay 0.
  for (std::size_t i = 0; i < 3 && !s.empty(); ++i) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v[i]);
    if (ec != std::errc()) break;
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    if (s.empty() || s.front() != '.') break;
    s.remove_prefix(1);
  }
  return v;
}

}  // namespace toolkit
