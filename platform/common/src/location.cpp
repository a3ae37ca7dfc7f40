// Storage locations (where a library or file lives) and search paths.
#include "common/location.h"

#include "common/filenames.h"

namespace common {

namespace {
// Finds the file that a name stands for. Extensions are tried in the order given, each against all
// file locations in turn, so an earlier extension in a later location wins over a later extension
// in an earlier one.
std::string joinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}
}  // namespace

std::optional<std::string> SearchPath::resolve(
    std::string_view name, std::span<const std::string_view> extensions) const {
  if (name.empty()) return std::nullopt;
  const bool absolute = name.front() == '/';
  for (std::string_view ext : extensions) {
    std::string file(name);
    // An empty extension tries the name as it is.
    if (!ext.empty()) (file += '.') += ext;
    if (absolute) {
      if (isFile(file)) return file;
      continue;
    }
    for (const auto& loc : locations_) {
      if (!loc || loc->kind != Location::Kind::File) continue;
      std::string candidate = joinPath(loc->name, file);
      if (isFile(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace common
