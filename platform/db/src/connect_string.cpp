// Connect strings: "user/password@database", "user/password", "/" (external credentials) and "/@database".
#include "db/connect_string.h"

namespace db {

// Splits the text at its first '/' and then at the first '@' after it, resetting out first so a
// refused string leaves no earlier values.
Status parseConnectString(std::string_view text, ConnectSpec& out) {
  out = ConnectSpec{};
  const auto slash = text.find('/');
  if (text.empty() || slash == std::string_view::npos) return fail(err::kBadConnectString);
  if (slash == 0) {
    if (text.size() == 1) {
      out.external = true;
      return {};
    }
    // At least three characters are needed, so "/@" with no name is refused.
    if (text[1] != '@' || text.size() < 3) return fail(err::kBadConnectString);
    out.external = true;
    out.hasDatabase = true;
    out.database = std::string(text.substr(2));
    return {};
  }
  out.user = std::string(text.substr(0, slash));
  // The password ends at this '@', but the database may hold more: "a/b/c@d@e" gives "a", "b/c",
  // "d@e".
  const auto at = text.find('@', slash + 1);
  const auto passwordEnd = at == std::string_view::npos ? text.size() : at;
  out.password = Secret(text.substr(slash + 1, passwordEnd - slash - 1));
  if (at != std::string_view::npos) {
    out.hasDatabase = true;
    out.database = std::string(text.substr(at + 1));
  }
  return {};
}

}  // namespace db
