// TOOL_RES: resource texts read through a handle or from any open file,
// the handle ids' life, and the package's exceptions.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>


#include "misc_fixture.h"
#include "packages/builtin/bltsession.h"
#include "packages/qzdpk.h"
#include "packages/qzdtr.h"
#include "prefs/resource.h"

namespace {

// Writes the resource file and returns its path; the caller removes it. The process id keeps
// parallel runs apart, while the tests of one run reuse the name one after another. The stream
// closes on return, so the contents are written out before a reader opens the file.
std::string fixture() {
  const std::string path = ::testing::TempDir() + "tool_res_test_" + std::to_string(::getpid()) + ".res";
  std::ofstream out(path);
  // The texts of 256 and 257 characters show that nothing is cut at 256. An entry with empty text
  // and an absent entry have to stay distinguishable. A window's text is the key named window
  // inside the section that carries its id.
  out << "[string]\n"
      << "hello = Hello there\n"
      << "s256 = " << std::string(256, 'x') << "\n"
      << "s257 = " << std::string(257, 'y') << "\n"
      << "empty = \"\"\n"
      << "[window w1]\n"
      << "window = Main window\n"
      << "title = unused\n";
  return path;
}

TEST(ResRead, ResultsAndExceptionsOfAReadTable) {
  const std::string path = fixture();
  auto file = qz::qzdtropenfile(path);
  ASSERT_TRUE(file);
  struct Case {
    const prefs::ResourceFile* from;
    const char* resid;
    const char* restype;
    int rc;
    std::string text;
  };
  // An empty id, an empty type and an entry with empty text all give the tool error. A name not
  // found under the type asked for gives no-resource: w1 exists only as a window, so it fails as a
  // string. The row with the null file works only because the file is still open.
  const Case cases[] = {
      {file.get(), "hello", "string", 0, "Hello there"},
      {file.get(), "s256", "string", 0, std::string(256, 'x')},
      {file.get(), "s257", "string", 0, std::string(257, 'y')},
      {file.get(), "w1", "window", 0, "Main window"},
      {file.get(), "empty", "string", qz::kQzdpkToolError, ""},  // empty text: not NO_RESOURCE
      {file.get(), "nothing", "string", qz::kQzdtrNoResource, ""},
      {file.get(), "w1", "string", qz::kQzdtrNoResource, ""},
      {file.get(), "", "string", qz::kQzdpkToolError, ""},
      {file.get(), "hello", "", qz::kQzdpkToolError, ""},
      {nullptr, "hello", "string", 0, "Hello there"},  // any open file
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(qz::qzdtrread(c.from, c.resid, c.restype, text), c.rc) << c.resid;
    EXPECT_EQ(text, c.text) << c.resid;
  }
  // With the file closed, the null lookup that found hello in the table above has nothing left to
  // search.
  file.reset();
  std::string text;
  EXPECT_EQ(qz::qzdtrread(nullptr, "hello", "string", text), qz::kQzdtrNoResource);
  EXPECT_FALSE(qz::qzdtropenfile(path + ".missing"));
  std::remove(path.c_str());
}

class ResTest : public miscfx::MiscTest {
 protected:
  void SetUp() override {
    MiscTest::SetUp();
    compile("tool_res.hvs");
    compile("tool_res_body.hvs");
    path = fixture();
  }
  void TearDown() override {
    std::remove(path.c_str());
    MiscTest::TearDown();
  }
  // The handles are declared inside the block, so f and g start out NULL in each call. v has room
  // for 300 characters, enough for the longest text of 257.
  std::string block(std::string_view body) {
    line("DECLARE f TOOL_RES.RFHANDLE; g TOOL_RES.RFHANDLE; v VARCHAR2(300); BEGIN " +
         std::string(body) + " EXCEPTION WHEN OTHERS THEN TEXT_IO.PUT_LINE(SQLCODE); END;");
    return take();
  }
  builtin::HandleTable& handles() { return cx->packages->handles(); }
  std::string path;
};

TEST_F(ResTest, HalvecCodeOpensReadsAndClosesThroughIds) {
  const std::string open = "f := TOOL_RES.RFOPEN('" + path + "'); ";
  struct Case {
    std::string body;
    std::string out;
  };
  // Closing sets f.HANDLE to NULL, but g keeps the id it copied, and that closed id is refused
  // with -105002, as is the made-up 12345. A NULL handle is treated in two ways: RFCLOSE refuses
  // it, RFREAD searches the open files.
  const Case cases[] = {
      {open + "TEXT_IO.PUT_LINE(TOOL_RES.RFREAD(f, 'hello')); TOOL_RES.RFCLOSE(f);"
              " TEXT_IO.PUT_LINE(NVL(TO_CHAR(f.HANDLE), 'closed'));",
       "Hello there\nclosed\n"},
      {open + "TEXT_IO.PUT_LINE(TOOL_RES.RFREAD(f, 'w1', 'window')); TOOL_RES.RFCLOSE(f);", "Main window\n"},
      {open + "TEXT_IO.PUT_LINE(LENGTH(TOOL_RES.RFREAD(f, 's257'))); TOOL_RES.RFCLOSE(f);", "257\n"},
      // NULL handle: any open file holds it.
      {open + "TEXT_IO.PUT_LINE(TOOL_RES.RFREAD(g, 'hello')); TOOL_RES.RFCLOSE(f);", "Hello there\n"},
      {"f := TOOL_RES.RFOPEN('" + path + ".missing');", "-105001\n"},
      {"f := TOOL_RES.RFOPEN(NULL);", "-105001\n"},
      {"TOOL_RES.RFCLOSE(f);", "-105002\n"},
      {open + "TOOL_RES.RFCLOSE(f); TOOL_RES.RFCLOSE(f);", "-105002\n"},
      {open + "g := f; TOOL_RES.RFCLOSE(f); v := TOOL_RES.RFREAD(g, 'hello');", "-105002\n"},
      {"f.HANDLE := 12345; v := TOOL_RES.RFREAD(f, 'hello');", "-105002\n"},
      {open + "v := TOOL_RES.RFREAD(f, 'nothing');", "-105003\n"},
      {open + "v := TOOL_RES.RFREAD(f, 'empty');", "-302000\n"},
      {open + "v := TOOL_RES.RFREAD(f, NULL);", "-302000\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(block(c.body), c.out) << c.body;
    // The session's handle table holds what the case left open; its
    // teardown closes it.
    handles().releaseAll();
  }
}

// Files left open belong to the session's handle table, and go with it.
TEST_F(ResTest, FilesLeftOpenAreClosedWithTheSession) {
  const std::string open = "TOOL_RES.RFOPEN('" + path + "')";
  // Opening the same path twice gives two table entries, not one shared entry.
  EXPECT_EQ(block("f := " + open + "; g := " + open + ";"), "");
  EXPECT_EQ(handles().live(builtin::HandleKind::ResourceFile), 2u);
  handles().releaseAll();
  // g is declared anew in this block and is NULL, so the read searches the open files and reports
  // -105003, nothing found, rather than -105002 for a closed id.
  EXPECT_EQ(block("v := TOOL_RES.RFREAD(g, 'hello');"), "-105003\n");
}

}  // namespace
