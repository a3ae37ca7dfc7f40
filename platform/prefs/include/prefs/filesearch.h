// Finding resource files by location, language and name.
//
// One try looks in one (location, language) pair. A location is a directory
// (relative ones from the working directory). The file sought is
//
//   <location>/<LANGUAGE>/<prefix><resource name><version suffix>.res
//   <location>/<LANGUAGE>/<prefix><resource name>.res
//
// in that order within the one try (the versioned name is skipped when the
// suffix is empty). Example: location "<root>/qz101", language "US", prefix
// "qz", resource name "cm", suffix "101" looks for <root>/qz101/US/qzcm101.res,
// then <root>/qz101/US/qzcm.res. Callers decide the order of the tries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace prefs {

// The directory that holds the default locations: the one set by
// setResourceRoot, else the root the build was configured with.
std::string resourceRoot();
// Points the default locations elsewhere (an installed tree, a test fixture);
// an empty text restores the configured root.
void setResourceRoot(std::string_view root);

struct SearchTry {
  std::string language;
  std::string location;
};

// The path of the file for one try, or nothing when the pair holds none.
std::optional<std::string> searchFile(const SearchTry& where, std::string_view prefix,
                                      std::string_view resourceName, std::string_view suffix);

}  // namespace prefs
