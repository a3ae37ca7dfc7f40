// Environment variables of the process.
#include <cstdlib>

#include "core/environment.h"

namespace core {

// An unset variable is nullopt, an empty one an empty string. The value is copied because a later
// setEnv may invalidate the pointer.
std::optional<std::string> getEnv(std::string_view name) {
  std::string n(name);
  const char* v = std::getenv(n.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

// Replaces an existing value; a name cannot contain '=', which ends it in the environment.
bool setEnv(std::string_view name, std::string_view value) {
  std::string n(name), v(value);
  if (n.empty() || n.find('=') != std::string::npos) return false;
  return ::setenv(n.c_str(), v.c_str(), 1) == 0;
}

bool unsetEnv(std::string_view name) {
  std::string n(name);
  return ::unsetenv(n.c_str()) == 0;
}

}  // namespace core
