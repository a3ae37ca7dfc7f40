// Where databases live.
#include "db/data_dir.h"

#include "core/environment.h"

namespace db {

// Turns a database name into a folder path: the name is checked first, then appended to a root
// read from the environment on each call. The explicit override is used as it stands, while the
// other two roots get a subfolder, and a variable set to empty counts as unset.
std::filesystem::path dataDirectory() {
  if (auto dir = core::getEnv("HALVEC_DATA_DIR"); dir && !dir->empty()) return *dir;
  if (auto xdg = core::getEnv("XDG_DATA_HOME"); xdg && !xdg->empty())
    return std::filesystem::path(*xdg) / "halvec";
  auto home = core::getEnv("HOME");
  return std::filesystem::path(home && !home->empty() ? *home : ".") / ".local" / "share" /
         "halvec";
}

bool validDatabaseName(std::string_view name) {
  // Refusing a leading dot also rules out "." and ".."; as separators fail below, the name stays
  // one path component.
  if (name.empty() || name.size() > 64 || name.front() == '.') return false;
  for (unsigned char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

Status databaseFolder(std::string_view name, std::filesystem::path& out) {
  if (!validDatabaseName(name))
    return fail(err::kDatabaseUnavailable,
                "a database name is letters, digits, '_', '-' and '.', not starting with '.'");
  out = dataDirectory() / std::string(name);
  return {};
}

}  // namespace db
