// Storage locations (where a library or file lives) and search paths.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// A store session a location may carry; the library store derives from it.
class StoreSession {
 public:
  virtual ~StoreSession() = default;
};

struct Location {
  enum class Kind { File, Database, SessionOnly };
  static constexpr std::uint32_t kDefaultSubKind = 0;

  Kind kind = Kind::File;
  std::uint32_t subKind = kDefaultSubKind;
  std::string name;                 // file name, or the database library's name
  std::uint64_t connection = 0;     // id of the database connection; 0 = none
  std::shared_ptr<StoreSession> storeSession;  // optional
  std::uint32_t moduleId = 0;       // optional id of the library in its store

  static std::shared_ptr<Location> file(std::string_view name) {
    auto l = std::make_shared<Location>();
    l->name = name;
    return l;
  }
  static std::shared_ptr<Location> database(std::string_view name, std::uint64_t connection) {
    auto l = std::make_shared<Location>();
    l->kind = Kind::Database;
    l->name = name;
    l->connection = connection;
    return l;
  }
};

using LocationRef = std::shared_ptr<Location>;

// An ordered list of locations searched for files.
class SearchPath {
 public:
  void append(LocationRef location) { locations_.push_back(std::move(location)); }
  const std::vector<LocationRef>& locations() const { return locations_; }
  std::size_t count() const { return locations_.size(); }

  // Finds an existing file for the name. Extensions are tried in the order
  // given and, for each extension, the directories in path order: the first
  // existing file (not a directory) wins, so an earlier extension beats an
  // earlier directory. An empty extension tries the name as written; others
  // are added after a ".". An absolute name is tried as it stands; a relative
  // one under each file location (an empty location name is the current
  // directory). Locations of other kinds are skipped. Gives the path found.
  std::optional<std::string> resolve(std::string_view name,
                                     std::span<const std::string_view> extensions) const;

 private:
  std::vector<LocationRef> locations_;
};

}  // namespace common
