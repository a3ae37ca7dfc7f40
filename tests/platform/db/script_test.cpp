/*
 * Checks how the splitter cuts a script into units and what form the server banner's version
 * takes. Scripts go in line by line through addLine, next hands out the units finished so far, and
 * finish gives what is left at the end of input. The table-driven tests compare the whole list of
 * units, so an extra or missing unit fails as surely as a wrong one.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "db/script.h"
#include "db/session.h"

using namespace db;

namespace {

std::vector<std::string> split(const std::string& script) {
  ScriptSplitter s;
  std::vector<std::string> out;
  std::istringstream in(script);
  std::string line;
  while (std::getline(in, line)) {
    // getline has removed the line break, so the breaks inside the expected units are put back by
    // the splitter. One line can complete several units, as "select 1; select 2;" does, hence the
    // inner loop until next is empty.
    s.addLine(line);
    while (auto u = s.next()) out.push_back(*u);
  }
  // Text with no terminator comes out only here, such as a lone "select 1"; input holding just a
  // comment gives nothing.
  if (auto rest = s.finish()) out.push_back(*rest);
  return out;
}

using Units = std::vector<std::string>;

}  // namespace

// The ending semicolon is dropped from the unit, while one inside quotes or a comment stays. Empty
// statements give no unit.
TEST(ScriptSplitter, StatementsEndWithSemicolonOutsideQuotesAndComments) {
  struct Case {
    const char* script;
    Units units;
  } cases[] = {
      {"select 1;\nselect 2;", {"select 1", "select 2"}},
      {"select 1; select 2;\n", {"select 1", "select 2"}},
      {"select ';' from dual;", {"select ';' from dual"}},
      {"select 'it''s;' x;", {"select 'it''s;' x"}},
      {"select \"a;b\" from t;", {"select \"a;b\" from t"}},
      {"select 1 -- no; end\n, 2;", {"select 1 -- no; end\n, 2"}},
      {"select /* ; */ 1;", {"select /* ; */ 1"}},
      {"select 'line\none;\ntwo';", {"select 'line\none;\ntwo'"}},
      {";\n;;\n-- only a comment\n", {}},
      {"select 1", {"select 1"}},
      {"/\nselect 1;", {"select 1"}},
      {"create table t(x);\ncreate index i on t(x);", {"create table t(x)", "create index i on t(x)"}},
      // Quotes and comments open at a line's end go on into the next line.
      {"select 1; select '\n;'\n;", {"select 1", "select '\n;'"}},
      {"select /* a\n; */ 1;\n", {"select /* a\n; */ 1"}},
      {"select \"a\n;b\" x\n-- c;\n;", {"select \"a\n;b\" x\n-- c;"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(split(c.script), c.units);
  }
}

// A block keeps its last semicolon, because the slash line is what ends it; a plain statement
// loses its own.
TEST(ScriptSplitter, UnitsAndBlocksEndWithASlashLine) {
  struct Case {
    const char* script;
    Units units;
  } cases[] = {
      {"begin\n  null;\nend;\n/\nselect 1;", {"begin\n  null;\nend;", "select 1"}},
      {"DECLARE x NUMBER;\nBEGIN x := 1; END;\n /  \n", {"DECLARE x NUMBER;\nBEGIN x := 1; END;"}},
      {"create or replace\npackage p is\n  procedure q;\nend;\n/", {"create or replace\npackage p is\n  procedure q;\nend;"}},
      {"CREATE FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END;\n/",
       {"CREATE FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END;"}},
      {"create type t as object (a number);\n/", {"create type t as object (a number);"}},
      {"-- lead\nbegin null; end;\n/", {"-- lead\nbegin null; end;"}},
      {"begin\n  x := '/';\nend;\n/", {"begin\n  x := '/';\nend;"}},
      {"begin null; end;", {"begin null; end;"}},  // unended at end of input
      // A "/" line ends a statement that lacks its ";", and only that one.
      {"create table t (a number)\n/\ndrop table t;", {"create table t (a number)", "drop table t"}},
      {"select 1 -- note\n /\nselect 2;", {"select 1 -- note", "select 2"}},
      {"create\n/\nselect 2;", {"create", "select 2"}},
      // Inside quotes or a comment it is text.
      {"select '\n/\n' x;", {"select '\n/\n' x"}},
      {"select /*\n/\n*/ 1;", {"select /*\n/\n*/ 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(split(c.script), c.units);
  }
}

TEST(ServerBanner, VersionIsTheFirstDigitRunAndAtLeast817) {
  const std::string_view banner = serverBanner();
  // The words before the version hold no digits; the version has five parts.
  std::size_t i = banner.find_first_of("0123456789");
  ASSERT_NE(i, std::string_view::npos);
  // Testing i == 0 first keeps banner[i - 1] from reading before the start.
  ASSERT_TRUE(i == 0 || banner[i - 1] == ' ');
  unsigned parts[5] = {};
  for (unsigned& p : parts) {
    while (i < banner.size() && banner[i] >= '0' && banner[i] <= '9') p = p * 10 + unsigned(banner[i++] - '0');
    ++i;  // the point
  }
  // The fields take 8, 4, 8, 4 and 8 bits, so 8.1.7.0.0 packs to 0x8107000, the bound below.
  const unsigned packed = parts[0] << 24 | parts[1] << 20 | parts[2] << 12 | parts[3] << 8 | parts[4];
  EXPECT_GE(packed, 0x8107000u);
}

// A statement of many lines is handed out whole once its ";" comes.
TEST(ScriptSplitter, AStatementOfManyLinesIsReadWhole) {
  ScriptSplitter s;
  constexpr int kLines = 20000;
  for (int i = 0; i < kLines; ++i) {
    s.addLine(i == 0 ? "select 1" : "+ 1");
    ASSERT_FALSE(s.next());
  }
  s.addLine("from dual;");
  auto u = s.next();
  ASSERT_TRUE(u);
  // That is 8 + 19999 * 4 + 10 = 80014 characters: each added line brings its line break, and the
  // semicolon is not counted.
  EXPECT_EQ(u->size(), std::string("select 1").size() + (kLines - 1) * std::string("\n+ 1").size() +
                           std::string("\nfrom dual").size());
}
