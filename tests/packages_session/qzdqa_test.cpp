// QZQA: the id counter, the connection question and the file rows, which
// fail silently and leave older errors alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>
#include <fstream>

#include "misc_fixture.h"
#include "packages/builtin/bltsession.h"
#include "packages/qzdqa.h"

namespace {

class QaTest : public miscfx::MiscTest {
 protected:
  void SetUp() override {
    MiscTest::SetUp();
    compile("qzqa.hvs");
  }
};

TEST_F(QaTest, IdCounterSetAndRead) {
  line("DECLARE n NUMBER; BEGIN QZQA.SET_NEXT_ID(7); QZQA.GET_ID_LAST(n); TEXT_IO.PUT_LINE(n); END;");
  EXPECT_EQ(take(), "5\n");
  EXPECT_EQ(qz::qzpcxidgen(*cx), 7);
  line("BEGIN TEXT_IO.PUT_LINE(CASE WHEN QZQA.CONNECTED THEN 'yes' ELSE 'no' END); QZQA.GET_ST_LAST; END;");
  EXPECT_EQ(take(), "no\n");
}

TEST_F(QaTest, FileRowsFailSilentlyAndKeepOlderErrors) {
  const std::filesystem::path dir = ::testing::TempDir();
  // Named by the process: other test runs may share the folder.
  const std::string id = std::to_string(::getpid());
  const std::string from = (dir / ("qzqa_from_" + id)).string(), to = (dir / ("qzqa_to_" + id)).string();
  std::ofstream(from) << "data\n";
  env.errors().push(common::msgcode("qzpcx", 2));  // an older error
  line("BEGIN QZQA.COPY_FILE('" + from + "', '" + to + "'); QZQA.DELETE_FILE('" + from +
       "'); QZQA.DELETE_FILE('" + from + "'); QZQA.COPY_FILE('" + from + "', '" + to + "'); QZQA.DELETE_FILE(NULL); END;");
  EXPECT_EQ(take(), "");
  EXPECT_FALSE(std::filesystem::exists(from));
  std::ifstream copied(to);
  std::string text;
  std::getline(copied, text);
  EXPECT_EQ(text, "data");
  ASSERT_EQ(env.errors().count(), 1);
  EXPECT_EQ(env.errors().last(), common::msgcode("qzpcx", 2));
  std::filesystem::remove(to);
}

// GET_CONTEXT hands out ids of the session's records, the same id for a key
// each time; an unknown key gives NULL.
TEST_F(QaTest, ContextKeysGiveStableIds) {
  ASSERT_EQ(lines({"DECLARE a NUMBER; b NUMBER; c NUMBER; d NUMBER; e NUMBER := 1;", "BEGIN",
                   "  QZQA.GET_CONTEXT('qzpcxh', a); QZQA.GET_CONTEXT('qzpcxh', b);",
                   "  QZQA.GET_CONTEXT('korbx', c); QZQA.GET_CONTEXT('qziinh', d);",
                   "  QZQA.GET_CONTEXT('QZPCXH', e);",
                   "  TEXT_IO.PUT_LINE(CASE WHEN a = b THEN 'same' ELSE 'differ' END);",
                   "  TEXT_IO.PUT_LINE(CASE WHEN a <> c AND c <> d AND a <> d THEN 'distinct' ELSE 'clash' END);",
                   "  TEXT_IO.PUT_LINE(NVL(TO_CHAR(e), 'null'));", "END;"}),
            0);
  EXPECT_EQ(take(), "same\ndistinct\nnull\n");
  EXPECT_EQ(cx->packages->handles().live(builtin::HandleKind::TestHandle), 3u);
}

}  // namespace
