// Working copies of library files, the version counter and temporary
// library files; a process killed while saving leaves the library file
// readable with complete contents.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/environment.h"
#include "library_fixture.h"
#include "units/qzpliat.h"
#include "units/qzplilock.h"

using namespace qz;
using libtest::LibraryTest;
namespace fs = std::filesystem;

TEST_F(LibraryTest, WriteOpenWorksOnAnExclusiveCopyBesideTheFile) {
  makeLibrary();
  ::chmod(path().c_str(), 0640);
  std::string before = bytesOf();
  auto h = open(kQzpliWrite);
  ASSERT_NE(h, nullptr) << env.errors().last();
  ASSERT_TRUE(h->workFile);
  EXPECT_EQ(fs::path(*h->workFile).parent_path(), dir);
  EXPECT_NE(*h->workFile, path());
  EXPECT_EQ(files().size(), 2u);
  qzpliat lib;
  lib.libname = "A.hvl";
  ASSERT_EQ(qzpliatinsert(env, *h, lib, 1), 0u);
  ASSERT_EQ(qzplifrc(env, h.get()), 0u);
  EXPECT_EQ(bytesOf(), before);  // committed into the copy only

  // Without keep the copy goes and the file stays byte for byte.
  ASSERT_EQ(qzpliclose(env, h, false), 0u);
  EXPECT_EQ(bytesOf(), before);
  EXPECT_EQ(files(), std::vector<std::string>{"lib.hvl"});

  // With keep the copy replaces the file, which keeps its permissions.
  h = open(kQzpliWrite);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(qzpliatinsert(env, *h, lib, 1), 0u);
  ASSERT_EQ(qzpli39incver(env, &cx, *h), 0u);
  ASSERT_EQ(qzplifrc(env, h.get()), 0u);
  ASSERT_EQ(qzpliclose(env, h, true), 0u);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(files(), std::vector<std::string>{"lib.hvl"});
  EXPECT_EQ(rows(kAttachedTable).size(), 1u);
  EXPECT_EQ(qzplimodule::fromRow(rows(kModuleTable)[0])->modVer, 1u);
  struct stat st {};
  ASSERT_EQ(::stat(path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(LibraryTest, CopyThatCannotBeMovedStaysAndTheHandleIsKept) {
  makeLibrary();
  std::string before = bytesOf();
  auto h = open(kQzpliWrite);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(qzplifrc(env, h.get()), 0u);
  std::string work = *h->workFile;
  // The library's name now names a directory: the rename cannot replace it.
  fs::rename(path(), path("saved.hvl"));
  fs::create_directory(path());
  fs::create_directory(path() + "/x");
  EXPECT_EQ(qzpliclose(env, h, true), kQzpliNotMoved);
  ASSERT_NE(h, nullptr);
  auto* e = env.errors().entry(-1);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->args.size(), 2u);
  EXPECT_EQ(e->args[0], work);
  EXPECT_EQ(e->args[1], path());
  EXPECT_TRUE(fs::exists(work));
  env.errors().clear();
  // Once the way is free the same close succeeds.
  fs::remove_all(path());
  ASSERT_EQ(qzpliclose(env, h, true), 0u);
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(rows(kModuleTable).size(), 1u);
  EXPECT_EQ(bytesOf("saved.hvl"), before);
}

TEST_F(LibraryTest, VersionCounterBounds) {
  qzpli h;
  h.row.modVer = 0xFFFFFFFE;
  EXPECT_EQ(qzpli39incver(env, &cx, h), 0u);
  EXPECT_EQ(qzpli39incver(env, &cx, h), kQzpliVersionMax);
  EXPECT_EQ(h.row.modVer, 0xFFFFFFFFu);
  h.row.modVer = 1;
  EXPECT_EQ(qzpli40decver(env, &cx, h), 0u);
  EXPECT_EQ(qzpli40decver(env, &cx, h), kQzpliVersionZero);
  EXPECT_EQ(h.row.modVer, 0u);
}

TEST_F(LibraryTest, TemporaryLibraryFilesAreMadeExclusivelyInTmp) {
  std::string old = core::getEnv("TMP").value_or("");
  bool had = core::getEnv("TMP").has_value();
  core::setEnv("TMP", dir.string());
  auto a = qzplitmpnam(env, &cx, "hvl");
  auto b = qzplitmpnam(env, &cx, "hvl");
  had ? core::setEnv("TMP", old) : core::unsetEnv("TMP");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  for (const std::string* n : {&*a, &*b}) {
    EXPECT_EQ(fs::path(*n).parent_path(), dir);
    EXPECT_EQ(fs::path(*n).filename().string().rfind("TMP", 0), 0u);
    EXPECT_EQ(fs::path(*n).extension(), ".hvl");
    struct stat st {};
    ASSERT_EQ(::stat(n->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

namespace {

// One save as a child process makes it: a row whose ITEMID is the new
// version, the version raised, flushed and moved over the file.
bool saveOnce(common::Env& env, qzpcx& cx, const std::string& file) {
  qzpliattrs a;
  a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
  a.mode = kQzpliWrite;
  a.location = common::Location::file(file);
  a.name = "MYLIB";
  auto h = qzpliopen(env, &cx, a);
  if (!h) return false;
  qzpliat lib;
  lib.libname = "L" + std::to_string(h->row.modVer + 1) + ".hvl";
  if (qzpli39incver(env, &cx, *h) || qzpliatinsert(env, *h, lib, h->row.modVer)) return false;
  for (int i = 0; i < 20; ++i) {  // more rows make the save take longer
    lib.libname = "X" + std::to_string(i);
    if (qzpliatinsert(env, *h, lib, 0x10000 + i)) return false;
  }
  return qzplifrc(env, h.get()) == 0 && qzpliclose(env, h, true) == 0;
}

}  // namespace

TEST_F(LibraryTest, KilledSaveLeavesTheLibraryReadableWithCompleteContents) {
  makeLibrary();
  // Kill a saving process at many moments; after each kill the file must
  // open and hold the rows of exactly the saves that completed.
  for (int round = 0; round < 12; ++round) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      common::Env childEnv;
      qzpcx childCx(childEnv);
      for (;;)
        if (!saveOnce(childEnv, childCx, path())) ::_exit(1);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(3000 + 2500 * round));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process stopped by itself";

    auto h = open(kQzpliRead);
    ASSERT_NE(h, nullptr) << "round " << round << ": " << env.errors().last();
    std::uint32_t version = h->row.modVer;
    std::size_t versioned = 0;
    for (const qzpliat& r : h->attached)
      if (r.itemid < 0x10000) {
        ++versioned;
        EXPECT_EQ(r.libname, "L" + std::to_string(r.itemid) + ".hvl");
      }
    EXPECT_EQ(versioned, version) << "round " << round;
    EXPECT_EQ(h->attached.size(), version * 21u) << "round " << round;
    ASSERT_EQ(qzpliclose(env, h, false), 0u);
    // Stray working copies of killed saves are left for the user; clear them.
    for (const std::string& f : files())
      if (f != "lib.hvl") fs::remove(dir / f);
  }
}

TEST_F(LibraryTest, KillAfterTheFlushLeavesThePreviousContents) {
  makeLibrary();
  std::string before = bytesOf();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    common::Env childEnv;
    qzpcx childCx(childEnv);
    qzpliattrs a;
    a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
    a.mode = kQzpliWrite;
    a.location = common::Location::file(path());
    a.name = "MYLIB";
    auto h = qzpliopen(childEnv, &childCx, a);
    qzpliat lib;
    lib.libname = "NEW.hvl";
    bool ok = h && qzpliatinsert(childEnv, *h, lib, 1) == 0 && qzplifrc(childEnv, h.get()) == 0;
    char c = ok ? 'y' : 'n';
    (void)!::write(fds[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(fds[1]);
  char c = 0;
  ASSERT_EQ(::read(fds[0], &c, 1), 1);
  ::close(fds[0]);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(bytesOf(), before);
  auto h = open(kQzpliRead);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(h->attached.empty());
}
