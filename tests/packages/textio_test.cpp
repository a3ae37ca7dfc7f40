/*
 * Exercises text input and output at two levels. The formatter and the line reader are called
 * directly on strings and in-memory streams, then whole blocks run in an engine to show how the
 * same rules surface as exceptions, messages and file handles. The engine tests read back what a
 * block printed, so a caught exception is visible only through the marker its handler puts out.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "packages/builtin/blttextio.h"

namespace builtin {
namespace {

TEST(TextIo, PutfDirectives) {
  struct Case {
    const char* format;
    std::vector<std::string> texts;
    const char* want;
  };
  // Only %s and the two characters backslash n are directives. Other percent signs and backslashes
  // are copied as they stand, so %%s gives a percent sign followed by the first text. Texts beyond
  // the last %s are dropped.
  const Case cases[] = {
      {"%s and %s", {"A"}, "A and "},  // past the last text, %s puts nothing
      {"a\\nb", {}, "a\nb"},
      {"%s|%s|%s", {"1", "", "3"}, "1||3"},  // a NULL text keeps its place
      {"100% \\t %d %", {}, "100% \\t %d %"},
      {"\\", {}, "\\"},
      {"%%s", {"x"}, "%x"},
      {"", {"x"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(formatPutf(c.format, c.texts), c.want) << c.format;
}

TEST(TextIo, LinesKeepCarriageReturnsAndEndAtTheLimit) {
  const std::string longest(kMaxLine, 'x');
  // The fourth line is exactly kMaxLine long and must pass; the fifth is one character longer and
  // must not.
  const std::string content = "a\r\n\nlast" "\n" + longest + "\n" + longest + "y\nz";
  std::FILE* f = ::fmemopen(const_cast<char*>(content.data()), content.size(), "r");
  ASSERT_NE(f, nullptr);
  std::string_view line;
  struct Want {
    LineStatus status;
    std::string line;
  };
  // The line feed is stripped but a carriage return before it stays. A line that is too long still
  // hands over its first kMaxLine characters, here without the y.
  const Want wants[] = {{LineStatus::Ok, "a\r"},       {LineStatus::Ok, ""},
                        {LineStatus::Ok, "last"},      {LineStatus::Ok, longest},
                        {LineStatus::TooLong, longest}};
  for (const Want& w : wants) {
    ASSERT_EQ(readLine(f, line), w.status);
    EXPECT_EQ(line, w.line);
  }
  std::fclose(f);
  const std::string tail = "end";
  f = ::fmemopen(const_cast<char*>(tail.data()), tail.size(), "r");
  EXPECT_EQ(readLine(f, line), LineStatus::Ok);  // a last line without a line feed
  EXPECT_EQ(line, "end");
  EXPECT_EQ(readLine(f, line), LineStatus::EndOfFile);
  std::fclose(f);
}

TEST(TextIo, GetLineRaisesForTooLongLinesAndAtTheEnd) {
  const std::string path = ::testing::TempDir() + "textio_long.txt";
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string(kMaxLine, 'x') << '\n' << std::string(kMaxLine + 1, 'y') << '\n';
  }
  testing::PackageEngine e;
  // The variable holds 32767 characters, more than the 32513 of the second line, so the
  // VALUE_ERROR comes from the reader's line limit and not from the assignment. The first line, at
  // the limit, prints its length of 32512.
  const auto r = e.run("DECLARE f TEXT_IO.FILE_TYPE; l VARCHAR2(32767); BEGIN f := TEXT_IO.FOPEN('" + path +
                       "', 'r'); TEXT_IO.GET_LINE(f, l); TEXT_IO.PUT(LENGTH(l));"
                       " BEGIN TEXT_IO.GET_LINE(f, l); EXCEPTION WHEN VALUE_ERROR THEN TEXT_IO.PUT(' 6502'); END;"
                       " TEXT_IO.FCLOSE(f); END;");
  ASSERT_EQ(r.state, engine::vm::RunState::Finished) << r.message;
  EXPECT_EQ(e.output(), "32512 6502");
  std::remove(path.c_str());
}

TEST(TextIo, OutputWithoutAFileIsOneMessagePerCall) {
  testing::PackageEngine e;
  ASSERT_EQ(e.run("BEGIN TEXT_IO.NEW_LINE(3); TEXT_IO.PUT_LINE('a'); TEXT_IO.PUTF('%s-%s', 'b', 'c'); END;").state,
            engine::vm::RunState::Finished);
  // NEW_LINE(3) counts as three messages, PUT_LINE sends its text and line feed together, and PUTF
  // adds no line feed of its own.
  EXPECT_EQ(e.messages, (std::vector<std::string>{"\n", "\n", "\n", "a\n", "b-c"}));
}

TEST(TextIo, HandlesAreIdsAndStaleOnesAreRefused) {
  testing::PackageEngine e;
  const std::string path = ::testing::TempDir() + "textio_ids.txt";
  // g copies the handle before f is closed. FCLOSE sets only f's handle to null, so g still
  // carries the old id and is refused, as is the invented 12345. Closing f again, now null, raises
  // nothing.
  const auto r = e.run(
      "DECLARE f TEXT_IO.FILE_TYPE; g TEXT_IO.FILE_TYPE; BEGIN f := TEXT_IO.FOPEN('" + path + "', 'w'); g := f;"
      " TEXT_IO.FCLOSE(f); TEXT_IO.PUT(NVL(TO_CHAR(f.HANDLE), 'closed'));"
      " BEGIN TEXT_IO.PUT_LINE(g, 'x'); EXCEPTION WHEN TOOL_ERR.TOOL_ERROR THEN TEXT_IO.PUT(' stale'); END;"
      " g.HANDLE := 12345; BEGIN TEXT_IO.FCLOSE(g); EXCEPTION WHEN TOOL_ERR.TOOL_ERROR THEN TEXT_IO.PUT(' made-up'); END;"
      " TEXT_IO.FCLOSE(f); TEXT_IO.PUT(' null close is nothing'); END;");
  ASSERT_EQ(r.state, engine::vm::RunState::Finished) << r.message;
  EXPECT_EQ(e.output(), "closed stale made-up null close is nothing");
  std::remove(path.c_str());
}

TEST(TextIo, TeardownClosesFilesAndFreesLists) {
  const std::string path = ::testing::TempDir() + "textio_teardown.txt";
  testing::PackageEngine e;
  const auto r = e.run("DECLARE f TEXT_IO.FILE_TYPE; l LIST.LISTOFCHAR; BEGIN f := TEXT_IO.FOPEN('" + path +
                       "', 'w'); TEXT_IO.PUT(f, 'left open'); l := LIST.MAKE; LIST.APPENDITEM(l, 'x'); END;");
  ASSERT_EQ(r.state, engine::vm::RunState::Finished) << r.message;
  // The block has finished without closing the file or freeing the list, and both are still live:
  // handles belong to the session, not to the block.
  EXPECT_EQ(e.packages->handles().live(HandleKind::File), 1u);
  EXPECT_EQ(e.packages->handles().live(HandleKind::List), 1u);
  // The file is read back only after this, since text still buffered would be missing from it.
  e.packages.reset();  // the session ends
  std::ifstream in(path);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "left open");  // flushed and closed
  std::remove(path.c_str());
}

TEST(TextIo, OpenFailuresLeaveTheirReason) {
  testing::PackageEngine e;
  const auto r = e.run(
      "BEGIN DECLARE f TEXT_IO.FILE_TYPE; BEGIN f := TEXT_IO.FOPEN('/no/such/dir/x.txt', 'w');"
      " EXCEPTION WHEN TOOL_ERR.TOOL_ERROR THEN TEXT_IO.PUT(TOOL_ERR.MESSAGE); END; END;");
  ASSERT_EQ(r.state, engine::vm::RunState::Finished) << r.message;
  // Only the path is looked for, so the rest of the message can change freely.
  EXPECT_NE(e.output().find("/no/such/dir/x.txt"), std::string::npos) << e.output();
}

}  // namespace
}  // namespace builtin
