// The statement command's classification and cut, the SELECT column setup
// and cells.
#include <gtest/gtest.h>

#include "interp/qzcplclass.h"
#include "interp/qzcsecol.h"

namespace {

using common::Tok;
using qz::qzcplclass;

// One statement and what classification must give for it. The owner and name keep their typed
// spelling, quotes and doubled quotes included; folding them to stored form is a separate step,
// tested further down.
struct ClassCase {
  const char* text;
  Tok verb;
  Tok object;
  // True just for BODY in front of the name. "ALTER PACKAGE pk COMPILE BODY" has it after the name
  // and stays false.
  bool body;
  const char* owner;  // as typed, nullptr for none
  const char* name;
  // Set in the rows that create a procedure, package body, trigger or Java source, whose text may
  // hold semicolons of its own. Altering or dropping such an object leaves it false.
  bool keepsSemicolons;
};

// A verb of None means not classified, while a known verb with object None, as for CREATE INDEX,
// is classified but carries no owner or name. A leading comment is not skipped, so the CREATE
// behind it goes unseen.
TEST(StatementClassification, Table) {
  const ClassCase cases[] = {
      {"CREATE OR REPLACE PROCEDURE scott.p IS BEGIN NULL; END;", Tok::KwCreate, Tok::KwProcedure, false, "scott", "p", true},
      {"create package body pk is end;", Tok::KwCreate, Tok::KwPackage, true, nullptr, "pk", true},
      {"CREATE TABLE t (a NUMBER);", Tok::KwCreate, Tok::KwTable, false, nullptr, "t", false},
      {"CREATE OR REPLACE VIEW v AS SELECT 1 a FROM dual;", Tok::KwCreate, Tok::KwView, false, nullptr, "v", false},
      {"DROP VIEW v;", Tok::KwDrop, Tok::KwView, false, nullptr, "v", false},
      {"ALTER PACKAGE pk COMPILE BODY;", Tok::KwAlter, Tok::KwPackage, false, nullptr, "pk", false},
      {"CREATE TABLE \"Mixed\".\"T\"\"x\" (a int);", Tok::KwCreate, Tok::KwTable, false, "\"Mixed\"", "\"T\"\"x\"", false},
      {"CREATE OR REPLACE FORCE TRIGGER trg BEFORE INSERT ON t BEGIN NULL; END;", Tok::KwCreate, Tok::KwTrigger, false, nullptr, "trg", true},
      {"CREATE INDEX i ON t(a);", Tok::KwCreate, Tok::None, false, nullptr, nullptr, false},
      {"GRANT SELECT ON t TO u;", Tok::KwGrant, Tok::None, false, nullptr, nullptr, false},
      {"REVOKE SELECT ON t FROM u;", Tok::KwRevoke, Tok::None, false, nullptr, nullptr, false},
      {"CALL p();", Tok::KwCall, Tok::None, false, nullptr, nullptr, false},
      {"TRUNCATE TABLE t;", Tok::KwTruncate, Tok::None, false, nullptr, nullptr, false},
      {"SET ROLE r;", Tok::KwSet, Tok::None, false, nullptr, nullptr, false},
      {"CREATE JAVA SOURCE NAMED \"Hello\" AS class Hello {};", Tok::KwCreate, Tok::KwSource, false, nullptr, "\"Hello\"", true},
      {"DROP JAVA CLASS \"a/B\";", Tok::KwDrop, Tok::KwClass, false, nullptr, "\"a/B\"", false},
      // Not classified: evaluated locally.
      {"SET x = 1;", Tok::None, Tok::None, false, nullptr, nullptr, false},
      {"-- a comment\nCREATE TABLE t (a int);", Tok::None, Tok::None, false, nullptr, nullptr, false},
      {"INSERT INTO t VALUES (1);", Tok::None, Tok::None, false, nullptr, nullptr, false},
      {"BEGIN NULL; END;", Tok::None, Tok::None, false, nullptr, nullptr, false},
      {"PROCEDURE p IS BEGIN NULL; END;", Tok::None, Tok::None, false, nullptr, nullptr, false},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.text);
    const qzcplclass got = qz::qzcplclassify(c.text);
    EXPECT_EQ(got.verb, c.verb);
    EXPECT_EQ(got.object, c.object);
    EXPECT_EQ(got.body, c.body);
    // The "-" stands for an absent value on both sides, so a missing owner matches nullptr and an
    // unexpected one fails.
    EXPECT_EQ(got.owner.value_or("-"), c.owner ? c.owner : "-");
    EXPECT_EQ(got.name.value_or("-"), c.name ? c.name : "-");
    EXPECT_EQ(qz::qzcplkeepssemicolons(got), c.keepsSemicolons);
  }
}

TEST(StatementClassification, NamesCutAndSelectInto) {
  // Unquoted names become upper case. Quoted ones keep their case, lose the outer quotes and have
  // each doubled quote reduced to one.
  EXPECT_EQ(qz::qzcplname("scott"), "SCOTT");
  EXPECT_EQ(qz::qzcplname("\"Mixed\""), "Mixed");
  EXPECT_EQ(qz::qzcplname("\"T\"\"x\""), "T\"x");

  // The cut ends before the first semicolon outside literals and comments, so the quoted one is
  // passed over and the trailing comment is dropped.
  EXPECT_EQ(qz::qzcplcut("CREATE TABLE t (a VARCHAR2(5) DEFAULT ';'); -- x;").value_or("?"),
            "CREATE TABLE t (a VARCHAR2(5) DEFAULT ';')");
  EXPECT_EQ(qz::qzcplcut("GRANT /* ; */ SELECT ON t TO u;\n").value_or("?"), "GRANT /* ; */ SELECT ON t TO u");
  // Without a terminating semicolon the result is empty, not the whole text.
  EXPECT_FALSE(qz::qzcplcut("GRANT SELECT ON t TO u").has_value());

  // INTO counts as a keyword ahead of FROM; inside a literal, as a quoted identifier or after
  // WHERE it does not.
  EXPECT_TRUE(qz::qzcplselectinto("SELECT a INTO x FROM t;"));
  EXPECT_TRUE(qz::qzcplselectinto("select 1 into x;"));
  EXPECT_FALSE(qz::qzcplselectinto("SELECT 'into' FROM t;"));
  EXPECT_FALSE(qz::qzcplselectinto("SELECT a FROM t WHERE b INTO;"));
  EXPECT_FALSE(qz::qzcplselectinto("SELECT a \"INTO\" FROM t;"));
}

struct ColCase {
  const char* name;
  int type, size, precision, scale;
  // The larger of the name's length and the value's width. A masked number needs its mask plus one
  // place for a sign: "99990.00" is 8 long, giving 9. Text of size 200 is held to 80, and the
  // 25-letter name widens a column that needs just 4.
  int width;
  // Empty when the value is shown in its default text instead of a fixed number format.
  const char* mask;
  bool left;
};

TEST(SelectColumns, WidthsAndMasks) {
  const ColCase cases[] = {
      {"A", 2, 22, 7, 2, 9, "99990.00", false},
      {"A", 2, 22, 3, 3, 6, "0.000", false},
      {"A", 2, 22, 5, 0, 6, "99990", false},
      {"A", 2, 22, 1, 0, 2, "0", false},
      {"A", 2, 22, 2, 4, 7, "0.0000", false},
      {"A", 2, 22, 5, -2, 8, "9999990", false},  // p - s integer digits: up to 9999900
      {"A", 2, 22, 0, 0, 40, "", false},
      {"F", 2, 22, 126, -127, 38, "", false},
      {"A_RATHER_LONG_COLUMN_NAME", 2, 22, 3, 0, 25, "990", false},
      {"C", 1, 200, 0, 0, 80, "", true},
      {"C", 96, 3, 0, 0, 3, "", true},
      {"LONGNAME", 1, 3, 0, 0, 8, "", true},
      {"L", 8, 0, 0, 0, 80, "", true},
      {"D", 12, 7, 0, 0, 9, "", false},
      {"R", 23, 10, 0, 0, 1, "", false},
  };
  const core::DateFormat& date = core::DateFormat::defaultFormat();
  for (const ColCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(c.type) + " p " + std::to_string(c.precision));
    const qz::qzcsecol col = qz::qzcsecolumn({c.name, c.type, c.size, c.precision, c.scale}, date);
    EXPECT_EQ(col.width, c.width);
    EXPECT_EQ(col.mask, c.mask);
    EXPECT_EQ(col.left, c.left);
  }
}

TEST(SelectColumns, CellsAndValues) {
  // Each call appends to the same string, so the expected text is four cells of width 4 in a row:
  // "ab  ", "  ab", "abcd" (cut to fit) and "été ".
  std::string out;
  qz::qzcsecell(out, "ab", 4, true);
  qz::qzcsecell(out, "ab", 4, false);
  qz::qzcsecell(out, "abcdef", 4, true);
  qz::qzcsecell(out, "\xc3\xa9t\xc3\xa9", 4, true);  // three columns, five bytes
  EXPECT_EQ(out, "ab    ababcdété ");

  const core::DateFormat& date = core::DateFormat::defaultFormat();
  // The one-letter name never widens the column, so precision and scale alone set the width: 9 for
  // (7, 2), 6 for (3, 3).
  auto col = [&](int p, int s) { return qz::qzcsecolumn({"N", 2, 22, p, s}, date); };
  // 12.345 rounds to 12.35, then four blanks fill the width of 9.
  EXPECT_EQ(qz::qzcsevalue(col(7, 2), db::Value(std::string("12.345")), date), "    12.35");
  EXPECT_EQ(qz::qzcsevalue(col(7, 2), db::Value(std::int64_t{-3}), date), "    -3.00");
  EXPECT_EQ(qz::qzcsevalue(col(7, 2), db::Value(*core::Number::fromText("0.5")), date), "     0.50");
  EXPECT_EQ(qz::qzcsevalue(col(3, 3), db::Value(std::string(".5")), date), " 0.500");
  // The mask "0.000" has room for one integer digit, so 10 overflows and the full width of 6 is
  // filled with "#".
  EXPECT_EQ(qz::qzcsevalue(col(3, 3), db::Value(std::int64_t{10}), date), "######");
  EXPECT_EQ(qz::qzcsevalue(col(0, 0), db::Value(std::string(".5")), date), ".5");
  // A binary float column of precision 10 is 4 wide: a default text wider
  // than that becomes "#" in every character.
  EXPECT_EQ(qz::qzcsevalue(col(10, -127), db::Value(std::int64_t{12345}), date), "#####");
  // Three digits fit in 4 places, and without a mask the text comes back unpadded.
  EXPECT_EQ(qz::qzcsevalue(col(10, -127), db::Value(std::int64_t{123}), date), "123");
  EXPECT_EQ(qz::qzcsevalue(col(5, 0), db::Null{}, date), "");
}

}  // namespace
