/*
 * Tests file lookup over an ordered list of locations, using real files in a temporary directory,
 * and the shared location objects that the list holds. For a relative name, all directories are
 * tried with one extension before the next extension is considered.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "common/location.h"

using namespace common;
namespace fs = std::filesystem;

TEST(SearchPath, ResolvesByExtensionThenDirectoryOrder) {
  // mkdtemp writes the final name over the X characters, so t must be writable and root is built
  // from it afterwards.
  std::string t = (fs::temp_directory_path() / "cmnsv-path-XXXXXX").string();
  ASSERT_NE(::mkdtemp(t.data()), nullptr);
  fs::path root = t;
  fs::create_directories(root / "d1");
  fs::create_directories(root / "d2");
  fs::create_directories(root / "d1" / "lib.hvs");  // a directory never matches
  for (auto f : {"d1/lib.hvl", "d2/lib.hvx", "d2/lib.hvl", "d2/lib.hvs", "d2/plain"})
    std::ofstream(root / f) << "x";

  SearchPath path;
  path.append(Location::database("DBLIB", 7));  // skipped: not a file location
  path.append(Location::file((root / "d1").string()));
  // The trailing slash must not show up doubled in the resolved paths.
  path.append(Location::file((root / "d2").string() + "/"));
  using V = std::vector<std::string_view>;
  auto resolve = [&](std::string_view name, V exts) { return path.resolve(name, exts); };

  // d1 comes first and has lib.hvl, yet hvx is earlier in the extension list, so the file in d2
  // wins.
  EXPECT_EQ(resolve("lib", V{"hvx", "hvl", ""}), (root / "d2" / "lib.hvx").string());
  EXPECT_EQ(resolve("lib", V{"hvl", "hvx", ""}), (root / "d1" / "lib.hvl").string());
  EXPECT_EQ(resolve("lib", V{"hvs"}), (root / "d2" / "lib.hvs").string());
  // The empty extension tries the name as it stands, which finds a name that already carries its
  // extension.
  EXPECT_EQ(resolve("lib.hvx", V{"hvl", ""}), (root / "d2" / "lib.hvx").string());
  EXPECT_EQ(resolve("plain", V{"hvl", ""}), (root / "d2" / "plain").string());
  EXPECT_EQ(resolve("nothing", V{"hvl", ""}), std::nullopt);
  std::string abs = (root / "d2" / "lib").string();
  // An absolute name is not joined to the directories, but extensions are still added.
  EXPECT_EQ(resolve(abs, V{"hvs"}), abs + ".hvs");
  EXPECT_EQ(resolve("", V{""}), std::nullopt);
  fs::remove_all(root);
}

TEST(Location, IsSharedAndCarriesItsFields) {
  auto db = Location::database("MYLIB", 42);
  EXPECT_EQ(db->kind, Location::Kind::Database);
  EXPECT_EQ(db->connection, 42u);
  SearchPath p;
  p.append(db);
  // One owner is db and the other is the search path, so the location is shared and not copied.
  EXPECT_EQ(db.use_count(), 2);
  EXPECT_EQ(Location::file("x")->subKind, Location::kDefaultSubKind);
}
