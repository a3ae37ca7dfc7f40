/*
 * Checks file handling against a real temporary folder: reading by line and by byte, writing,
 * appending, copying, renaming, deleting and making temporary files. The fixture creates a new
 * folder for each test and removes it afterwards, and its own read and write helpers use plain
 * streams, so the tested code is not checked by itself. Failures come back as a code or a null
 * file, and the tests look in the shared environment's error stack for the matching entry.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/codes.h"
#include "common/env.h"
#include "common/file.h"
#include "common/filenames.h"

using namespace common;
namespace fs = std::filesystem;

namespace {
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and the name
    // is stored only after the call.
    std::string t = (fs::temp_directory_path() / "cmnsv-file-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir = t;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Reads the file to its end and returns its lines. The status, not an empty text, ends the loop,
  // since an empty line is a valid line.
  std::vector<std::string> lines(const std::string& name) {
    auto f = File::open(env, path(name), File::Mode::Read);
    EXPECT_NE(f, nullptr);
    std::vector<std::string> out;
    std::string line;
    File::LineStatus st;
    while ((st = f->readLine(env, line)) == File::LineStatus::Line) out.push_back(line);
    EXPECT_EQ(st, File::LineStatus::End);
    EXPECT_EQ(f->readLine(env, line), File::LineStatus::End);  // stays at the end
    return out;
  }
  Env env;
  fs::path dir;
};
}  // namespace

TEST_F(FileTest, LinesKeepCarriageReturnAndLastLineWithoutLineFeed) {
  // Only a line feed ends a line: a carriage return stays in the text, both before the line feed
  // and in mid-line. A final line feed does not start another, empty line, as b.txt shows, and an
  // empty file has no lines.
  write("a.txt", "one\r\n\ntwo\rx\nlast");
  EXPECT_EQ(lines("a.txt"), (std::vector<std::string>{"one\r", "", "two\rx", "last"}));
  write("b.txt", "only\n");
  EXPECT_EQ(lines("b.txt"), (std::vector<std::string>{"only"}));
  write("c.txt", "");
  EXPECT_TRUE(lines("c.txt").empty());
}

TEST_F(FileTest, LineLongerThanAnyBufferIsReadWhole) {
  std::string longLine(200000, 'x');
  longLine[150000] = '\r';
  write("long.txt", longLine + "\nnext");
  EXPECT_EQ(lines("long.txt"), (std::vector<std::string>{longLine, "next"}));
}

TEST_F(FileTest, WriteReplacesAppendAddsAndBytesRoundTrip) {
  write("w.txt", "old content");
  {
    auto f = File::open(env, path("w.txt"), File::Mode::Write);
    ASSERT_NE(f, nullptr);
    // The length is given because a string built from the bare literal would stop at the NUL byte
    // and lose the b.
    EXPECT_EQ(f->puts(env, std::string("a\0b", 3)), 0u);
    EXPECT_EQ(f->putc(env, '\n'), 0u);
    EXPECT_EQ(f->close(env), 0u);
    // A write after close is refused and pushes one error, the one counted at the end of this
    // test.
    EXPECT_EQ(f->putc(env, 'x'), codes::kClosed);
  }
  EXPECT_EQ(read("w.txt"), std::string("a\0b\n", 4));
  {
    auto f = File::open(env, path("w.txt"), File::Mode::Append);
    ASSERT_NE(f, nullptr);
    f->puts(env, "more");
  }  // the destructor closes and writes out
  EXPECT_EQ(read("w.txt"), std::string("a\0b\nmore", 8));
  auto f = File::open(env, path("w.txt"), File::Mode::Read);
  std::string got;
  // The result is kept as an int so that the end and error markers can be told from byte values;
  // it is narrowed to a char only after both have been ruled out.
  for (int c; (c = f->getc(env)) != File::kEnd;) {
    ASSERT_NE(c, File::kError);
    got.push_back(static_cast<char>(c));
  }
  EXPECT_EQ(got, read("w.txt"));
  EXPECT_EQ(env.errors().count(), 1);  // only the write after close
}

TEST_F(FileTest, OpenFailuresPushCodedErrorsNamingTheFile) {
  struct Case { std::string name; File::Mode mode; MsgCode code; };
  fs::create_directory(dir / "sub");
  // The folder sub is refused in Read mode as well, although Linux itself lets a directory be
  // opened for reading.
  for (const Case& c : {Case{path("missing"), File::Mode::Read, codes::kOpenRead},
                        Case{path("no/such/dir"), File::Mode::Write, codes::kOpenWrite},
                        Case{path("sub"), File::Mode::Append, codes::kOpenAppend},
                        Case{path("sub"), File::Mode::Read, codes::kOpenRead}}) {
    env.errors().clear();
    EXPECT_EQ(File::open(env, c.name, c.mode), nullptr) << c.name;
    ASSERT_EQ(env.errors().count(), 1);
    EXPECT_EQ(env.errors().last(), c.code);
    EXPECT_EQ(env.errors().entry(-1)->args.at(0), c.name);
    EXPECT_FALSE(env.errors().entry(-1)->args.at(1).empty());  // the reason
  }
}

TEST_F(FileTest, NameWithNulByteIsRefusedNotShortened) {
  write("a", "keep");
  // The C file functions stop at a NUL byte, so this name would reach them as the existing file a.
  // The write, delete and rename below would then hit that file, which is why its content is
  // checked at the end.
  const std::string bad = path("a") + std::string("\0x", 2);
  EXPECT_EQ(File::open(env, bad, File::Mode::Write), nullptr);
  EXPECT_EQ(env.errors().last(), codes::kOpenWrite);
  EXPECT_EQ(removeFile(env, bad), codes::kDelete);
  EXPECT_EQ(renameFile(env, bad, path("b")), codes::kRename);
  // The source b does not exist either, yet the result is the copy error and not the one for a
  // missing file, so the bad target name is refused first.
  EXPECT_EQ(copyFile(env, path("b"), bad), codes::kCopy);
  EXPECT_FALSE(exists(bad));
  EXPECT_EQ(read("a"), "keep");
}

TEST_F(FileTest, CopyRenameDeleteExists) {
  write("src", "payload");
  ::chmod(path("src").c_str(), 0640);
  EXPECT_EQ(copyFile(env, path("src"), path("dst")), 0u);
  EXPECT_EQ(read("dst"), "payload");
  struct stat st {};
  ::stat(path("dst").c_str(), &st);
  // The copy takes over the source's permissions, 0640, along with its content.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A failed copy leaves the target as it was and no stray files.
  EXPECT_EQ(copyFile(env, path("nothing"), path("dst")), codes::kNoFile);
  EXPECT_EQ(copyFile(env, path("src"), path("nodir/dst")), codes::kCopy);
  EXPECT_EQ(read("dst"), "payload");
  // Exactly src and dst are left in the folder, so neither failed copy left a partial or temporary
  // file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);

  EXPECT_EQ(renameFile(env, path("dst"), path("moved")), 0u);
  EXPECT_FALSE(exists(path("dst")));
  EXPECT_TRUE(isFile(path("moved")));
  // dst was moved away above, so here it is the source that is missing.
  EXPECT_EQ(renameFile(env, path("dst"), path("x")), codes::kNoFile);
  EXPECT_EQ(removeFile(env, path("moved")), 0u);
  EXPECT_EQ(removeFile(env, path("moved")), codes::kNoFile);
  EXPECT_FALSE(isFile(dir.string()));
  EXPECT_TRUE(exists(dir.string()));
}

TEST_F(FileTest, TemporaryFilesAreNewPrivateAndDistinct) {
  auto a = makeTempFile(env, dir.string(), "TMP", "hvl");
  auto b = makeTempFile(env, dir.string(), "TMP", "hvl");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->name, b->name);
  EXPECT_EQ(fs::path(a->name).extension(), ".hvl");
  EXPECT_EQ(fs::path(a->name).parent_path(), dir);
  struct stat st {};
  ::stat(a->name.c_str(), &st);
  // Only the owner may read or write the new file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(a->file->puts(env, "data"), 0u);
  EXPECT_EQ(a->file->close(env), 0u);
  EXPECT_EQ(read(fs::path(a->name).filename().string()), "data");
  // The folder has to exist already; it is not created on demand.
  EXPECT_FALSE(makeTempFile(env, path("absent"), "TMP"));
  EXPECT_EQ(env.errors().last(), codes::kTempFile);
}
