/*
 * Pins the order in which prefs::searchFile tries names in one language folder, and the override
 * behind prefs::resourceRoot. The first test adds files one at a time to a folder named after the
 * process id, so each result shows what the newest file changed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "prefs/filesearch.h"

namespace fs = std::filesystem;

TEST(FileSearch, VersionedNameBeforePlainNameWithinOneTry) {
  fs::path root = fs::temp_directory_path() / ("qzfs" + std::to_string(::getpid()));
  fs::create_directories(root / "loc" / "US");
  auto touch = [](const fs::path& p) { std::ofstream(p) << "x"; };
  prefs::SearchTry t{"US", (root / "loc").string()};

  EXPECT_FALSE(prefs::searchFile(t, "qz", "", "101"));
  touch(root / "loc" / "US" / "qz.res");
  EXPECT_EQ(*prefs::searchFile(t, "qz", "", "101"), (root / "loc" / "US" / "qz.res").string());
  // Both qz.res and qz101.res exist from here on, so the next result proves precedence and not
  // mere presence.
  touch(root / "loc" / "US" / "qz101.res");
  EXPECT_EQ(*prefs::searchFile(t, "qz", "", "101"), (root / "loc" / "US" / "qz101.res").string());
  // The resource name sits between prefix and suffix; other languages miss.
  touch(root / "loc" / "US" / "qzcm.res");
  EXPECT_EQ(*prefs::searchFile(t, "qz", "cm", "101"), (root / "loc" / "US" / "qzcm.res").string());
  EXPECT_FALSE(prefs::searchFile({"DE", t.location}, "qz", "cm", "101"));
  // A directory of the file's name is not a file.
  fs::create_directories(root / "loc" / "US" / "qzbm.res");
  EXPECT_FALSE(prefs::searchFile(t, "qz", "bm", ""));
  fs::remove_all(root);
}

TEST(FileSearch, RootCanBeMovedAndRestored) {
  std::string configured = prefs::resourceRoot();
  EXPECT_FALSE(configured.empty());
  prefs::setResourceRoot("/somewhere/else");
  EXPECT_EQ(prefs::resourceRoot(), "/somewhere/else");
  // An empty path drops the override, so the configured root comes back for later tests in the
  // process.
  prefs::setResourceRoot("");
  EXPECT_EQ(prefs::resourceRoot(), configured);
}
