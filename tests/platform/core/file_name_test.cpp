/*
 * Checks how a path splits into directory, file name, base name and extension, and which lengths
 * are accepted. Parsing yields a result whose status must be ok before the parts are read; the
 * path is added to table failures so the row can be identified.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/file_name.h"

using core::FileName;
using core::Status;

TEST(FileName, Parts) {
  struct Case {
    const char* path;
    const char* dir;
    const char* file;
    const char* name;
    const char* ext;
  } cases[] = {
      {"/home/ann/unit.hvl", "/home/ann", "unit.hvl", "unit", "hvl"},
      {"unit.hvl", "", "unit.hvl", "unit", "hvl"},
      {"lib/a.b.c", "lib", "a.b.c", "a.b", "c"},
      {"unit.", "", "unit.", "unit", ""},
      {"/unit", "/", "unit", "unit", ""},
      {"dir/sub/", "dir", "sub", "sub", ""},
      {"dir//file.txt", "dir", "file.txt", "file", "txt"},
      {".profile", "", ".profile", ".profile", ""},
      {"a/..", "a", "..", "..", ""},
      {"/", "/", "", "", ""},
      {"d.x/file", "d.x", "file", "file", ""},
  };
  for (const auto& c : cases) {
    auto f = FileName::parse(c.path);
    ASSERT_TRUE(f.ok()) << c.path;
    EXPECT_EQ(f->directory(), c.dir) << c.path;
    EXPECT_EQ(f->fileName(), c.file) << c.path;
    EXPECT_EQ(f->name(), c.name) << c.path;
    EXPECT_EQ(f->extension(), c.ext) << c.path;
  }
  // Both spellings have an empty extension; the trailing dot is what hasExtension tells apart.
  EXPECT_TRUE(FileName::parse("unit.")->hasExtension());
  EXPECT_FALSE(FileName::parse("unit")->hasExtension());
  EXPECT_TRUE(FileName::parse("/a")->isAbsolute());
  EXPECT_FALSE(FileName::parse("a/b")->isAbsolute());
}

TEST(FileName, Limits) {
  EXPECT_EQ(FileName::parse("").status(), Status::EmptyName);
  // A part of 511 characters is accepted and one of 512 refused, for the directory as well as the
  // file.
  std::string part(511, 'n');
  EXPECT_TRUE(FileName::parse(part + "/" + part).ok());
  EXPECT_EQ(FileName::parse(part + "n").status(), Status::NameTooLong);
  EXPECT_EQ(FileName::parse(part + "d/x").status(), Status::NameTooLong);
}
