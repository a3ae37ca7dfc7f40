// Finding resource files by location, language and name.
#include "prefs/filesearch.h"

#include <filesystem>
#include <system_error>

namespace prefs {
namespace {
// The override text lives in a function-local static, built on first use. Empty means that no
// override is set.
std::string& rootOverride() {
  static std::string root;
  return root;
}

// The error_code overload reports a missing or unreadable path as false where the other one would
// throw, so a failed try just lets the search go on.
bool isFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}
}  // namespace

std::string resourceRoot() {
  if (!rootOverride().empty()) return rootOverride();
  return QZ_RESOURCE_ROOT;
}

void setResourceRoot(std::string_view root) { rootOverride() = std::string(root); }

std::optional<std::string> searchFile(const SearchTry& where, std::string_view prefix,
                                      std::string_view resourceName, std::string_view suffix) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(where.location) / where.language;
  // Prefix and name are joined as text first; joining them with the path operator would make
  // directories of them.
  std::string base = std::string(prefix) + std::string(resourceName);
  if (!suffix.empty()) {
    fs::path p = dir / (base + std::string(suffix) + ".res");
    if (isFile(p)) return p.string();
  }
  fs::path p = dir / (base + ".res");
  if (isFile(p)) return p.string();
  return std::nullopt;
}

}  // namespace prefs
