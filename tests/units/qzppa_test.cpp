// File types, the library search order and qualified library names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "units/qzppa.h"

using namespace qz;
namespace fs = std::filesystem;

TEST(FileTypes, ByExtensionIgnoringCase) {
  common::Env env;
  struct Case {
    const char* name;
    int type;
    char letter;
  } cases[] = {{"LIB.HVL", 1, 'L'}, {"lib.hvl", 1, 'L'},  {"lib.Hvl", 1, 'L'},
               {"a.hvx", 2, 'X'},   {"a.tsb", 3, 'B'},    {"a.tsx", 4, 'F'},
               {"a.hvd", 5, 'P'},   {"a.hvs", 6, 'S'},    {"a.hvo", 7, 'O'},
               {"a.log", 8, 'G'},   {"a.java", 9, 'J'},   {"A.CLASS", 10, 'C'},
               {"a.txt", 0, 'D'},   {"dir.hvl/lib", 0, 'D'}};
  for (const Case& c : cases) {
    // Starts at -1, which no row expects, so an untouched output fails. In the last row the dot
    // belongs to the directory, so the type is 0.
    int type = -1;
    EXPECT_EQ(qzppagftype(env, c.name, nullptr, type), 0u);
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(qzppatypeletter(type), c.letter) << c.name;
  }
  EXPECT_EQ(env.errors().count(), 0);
  // The location's name when no file name is given; neither pushes qzppa 6.
  int type = -1;
  auto loc = common::Location::file("x/m.hvx");
  EXPECT_EQ(qzppagftype(env, std::nullopt, loc.get(), type), 0u);
  EXPECT_EQ(type, 2);
  // With neither a name nor a location the call still returns 0 and gives type 0, so the pushed
  // message is the one sign of the missing name.
  EXPECT_EQ(qzppagftype(env, std::nullopt, nullptr, type), 0u);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(env.errors().last(), kQzppaNoName);
  env.errors().clear();
  EXPECT_EQ(qzppagftype(env, "", nullptr, type), 0u);
  EXPECT_EQ(env.errors().last(), kQzppaNoName);
}

TEST(QualifiedNames, LetterQualifierBaseAndMarks) {
  common::Env env;
  std::string out;
  ASSERT_EQ(qzppagqname(env, out, 30, "mylib", 1), 0u);
  EXPECT_EQ(out, std::string("Lmylib\x01"));
  ASSERT_EQ(qzppansgqname(env, out, 30, "mylib", 0, "Q"), 0u);
  EXPECT_EQ(out, std::string("DQ\x01mylib\x01"));
  // Cut to the buffer: content, marks and terminator within size - 1 bytes.
  ASSERT_EQ(qzppagqname(env, out, 30, std::string(40, 'n'), 2), 0u);
  // A size of 30 leaves 30 - 2 = 28 characters: the letter X, 26 of the 40 n's and the closing
  // mark.
  EXPECT_EQ(out.size(), 28u);
  EXPECT_EQ(out.front(), 'X');
  EXPECT_EQ(out.back(), '\x01');
  ASSERT_EQ(qzppansgqname(env, out, 8, "b", 1, "qualifier"), 0u);
  // Size 8 leaves six characters. The qualifier is cut from nine letters to two while the base
  // stays whole. The literal is split because b is a hex digit and would otherwise be read as part
  // of the \x01 escape.
  EXPECT_EQ(out, std::string("Lqu\x01" "b\x01"));
  // Size 4 leaves two characters, fewer than the letter, the base and two marks need, so the call
  // fails instead of cutting further.
  EXPECT_EQ(qzppansgqname(env, out, 4, "b", 1, "qq"), kQzppaTooLong);
  EXPECT_EQ(qzppagqname(env, out, 2, "b", 1), kQzppaTooLong);
  EXPECT_TRUE(out.empty());
}

class LibrarySearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the path must sit in a writable string.
    std::string t = (fs::temp_directory_path() / "qzppa-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir = t;
    fs::create_directory(dir / "one");
    fs::create_directory(dir / "two");
    std::ofstream(dir / "one" / "lib.hvx");
    std::ofstream(dir / "two" / "lib.hvl");
    std::ofstream(dir / "two" / "plain");
    cx.searchPath = std::make_unique<common::SearchPath>();
    cx.searchPath->append(common::Location::file((dir / "one").string()));
    cx.searchPath->append(common::Location::file((dir / "two").string()));
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string find(int purpose, const char* name = "lib") {
    std::string found;
    if (qzppalibrary(env, cx, name, found, purpose)) return "error";
    return fs::path(found).lexically_relative(dir).string();
  }

  // Declared before cx, which is constructed from it and is destroyed first.
  common::Env env;
  qzpcx cx{env};
  fs::path dir;
};

TEST_F(LibrarySearch, ExtensionsByPurposeAndSession) {
  // Editing never takes an executable library.
  EXPECT_EQ(find(kQzppaEdit), "two/lib.hvl");
  // Attaching without a compiler prefers the executable library.
  EXPECT_EQ(find(kQzppaAttach), "one/lib.hvx");
  // lib.hvx lies in the first directory, so a result from the second shows that directory order
  // alone does not decide.
  cx.canCompile = true;
  EXPECT_EQ(find(kQzppaAttach), "two/lib.hvl");
  cx.canCompile = false;
  cx.mode |= kQzpcxFeatureCompile;
  EXPECT_EQ(find(kQzppaAttach), "two/lib.hvl");
  // A plain assignment, so the compile bit set above is gone before the extensions are counted.
  cx.mode = kQzpcxFeatureAttachFiles;
  EXPECT_EQ(qzppaextensions(cx, kQzppaAttach).size(), 2u);
  cx.mode |= kQzpcxRestricted;
  EXPECT_EQ(qzppaextensions(cx, kQzppaAttach).size(), 3u);
  // A name with its extension, or without any, is found as written.
  EXPECT_EQ(find(kQzppaEdit, "lib.hvl"), "two/lib.hvl");
  EXPECT_EQ(find(kQzppaEdit, "plain"), "two/plain");
  EXPECT_EQ(find(kQzppaEdit, "none"), "error");
  EXPECT_EQ(env.errors().last(), kQzppaNotFound);
  cx.searchPath.reset();
  EXPECT_EQ(find(kQzppaEdit), "error");
  EXPECT_EQ(env.errors().last(), kQzppaNoSearchPath);
}
