// Text and DATE meeting in SQL: comparisons, column values and
// concatenation read and write dates in the session's date format, and text
// that is no date in it is the date conversion error.
#include "core/status.h"
#include "db_fixture.h"

using namespace db;
using namespace dbtest;

namespace {

class Dates : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    s_ = logon("/");
    ASSERT_TRUE(s_);
    for (const char* sql :
         {"CREATE TABLE c1 (id NUMBER, d DATE, note VARCHAR2(30))",
          "INSERT INTO c1 VALUES (1, TO_DATE('2020-01-15', 'YYYY-MM-DD'), '2020-01-15 00:00:00')",
          "INSERT INTO c1 VALUES (2, TO_DATE('2021-06-30 13:45', 'YYYY-MM-DD HH24:MI'), NULL)",
          "INSERT INTO c1 VALUES (3, NULL, NULL)"})
      ASSERT_TRUE(s_->execute(sql).ok()) << sql;
  }
  Rows q(const std::string& sql, std::vector<Value> binds = {}) { return rowsOf(*s_, sql, std::move(binds)); }
  // The ids of c1's rows that meet a condition.
  Rows ids(const std::string& where, std::vector<Value> binds = {}) {
    return q("SELECT id FROM c1 WHERE " + where + " ORDER BY id", std::move(binds));
  }
  std::unique_ptr<Session> s_;
};

const Rows kNone{}, kFirst{{"1"}}, kSecond{{"2"}}, kBoth{{"1"}, {"2"}};

// Compared as text, '2020-01-15 00:00:00' > '01-JAN-25' would hold, and
// '15-JAN-20' would equal nothing.
TEST_F(Dates, TextComparedWithADateIsReadAsADate) {
  struct Case {
    const char* where;
    Rows want;
  } cases[] = {
      {"d > '01-JAN-25'", kNone},
      {"d = '15-JAN-20'", kFirst},
      {"'15-JAN-20' < c1.d", kSecond},
      {"d BETWEEN '01-JAN-20' AND '30-JUN-21'", kFirst},  // the second is later that day
      {"d NOT BETWEEN '16-JAN-20' AND TO_DATE('2021-12-31', 'YYYY-MM-DD')", kFirst},
      {"d BETWEEN TO_DATE('2020-01-01', 'YYYY-MM-DD') AND '01-JAN-21'", kFirst},
      {"d IN ('15-JAN-20', '30-JUN-21')", kFirst},
      {"d NOT IN ('15-JAN-20')", kSecond},
      {"TRUNC(d) = '30-JUN-21'", kSecond},
      {"d + 1 = '16-JAN-20'", kFirst},
      {"SYSDATE > '01-JAN-20' AND d < '01-JAN-21'", kFirst},
      {"CASE WHEN d >= '01-JAN-21' THEN 1 ELSE 0 END = 1", kSecond},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(ids(c.where), c.want);
  }
  // A bound text is read in the format; a bound DATE (its stored form) is a date already.
  EXPECT_EQ(ids("d = :1", {Value{std::string("15-JAN-20")}}), kFirst);
  EXPECT_EQ(ids(":1 < d", {Value{std::string("2020-01-15 00:00:00")}}), kSecond);
  // A character column is text, whatever it holds.
  EXPECT_EQ(ids("note = '2020-01-15 00:00:00'"), kFirst);
}

TEST_F(Dates, TheSessionFormatReadsAndWritesTheText) {
  EXPECT_EQ(q("SELECT 'text ' || d, TO_CHAR(d), d || '' FROM c1 WHERE id = 1"),
            (Rows{{"text 15-JAN-20", "15-JAN-20", "15-JAN-20"}}));
  EXPECT_EQ(q("SELECT (d + 1) || '/' || ADD_MONTHS(d, 1) FROM c1 WHERE id = 1"), (Rows{{"16-JAN-20/15-FEB-20"}}));
  // A character column holding the stored form of a date is joined as it is.
  EXPECT_EQ(q("SELECT 'x' || note FROM c1 WHERE id = 1"), (Rows{{"x2020-01-15 00:00:00"}}));
  ASSERT_TRUE(s_->execute("ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI'").ok());
  EXPECT_EQ(q("SELECT 'text ' || d FROM c1 WHERE id = 2"), (Rows{{"text 2021-06-30 13:45"}}));
  EXPECT_EQ(ids("d = '2021-06-30 13:45'"), kSecond);
  ASSERT_TRUE(s_->execute("INSERT INTO c1 (id, d) VALUES (4, '2022-03-05 08:00')").ok());
  EXPECT_EQ(q("SELECT TO_CHAR(d, 'DD.MM.YYYY HH24:MI') FROM c1 WHERE id = 4"), (Rows{{"05.03.2022 08:00"}}));
  // The default format's text is no date in this one.
  EXPECT_EQ(run(*s_, "SELECT id FROM c1 WHERE d = '15-JAN-20'").number,
            core::dateErrorNumber(core::Status::DateTextNotNumeric));
}

TEST_F(Dates, DateColumnsTakeTextInTheSessionFormat) {
  ASSERT_TRUE(s_->execute("INSERT INTO c1 VALUES (4, '05-MAR-22', NULL)").ok());
  ASSERT_TRUE(s_->execute("INSERT INTO c1 (id, d) SELECT 5, '06-MAR-22' FROM DUAL").ok());
  ASSERT_TRUE(s_->execute("UPDATE c1 SET d = '07-MAR-22' WHERE id = 3").ok());
  Rows none;
  ASSERT_TRUE(run(*s_, "INSERT INTO c1 (id, d) VALUES (6, :1)", &none, {Value{std::string("08-MAR-22")}}).ok());
  // A date already in the stored form (a DATE bound by a program) is kept.
  ASSERT_TRUE(run(*s_, "UPDATE c1 SET d = :1 WHERE id = 2", &none, {Value{std::string("2021-07-01 09:30:00")}}).ok());
  EXPECT_EQ(q("SELECT id, TO_CHAR(d, 'YYYY-MM-DD HH24:MI') FROM c1 ORDER BY id"),
            (Rows{{"1", "2020-01-15 00:00"},
                  {"2", "2021-07-01 09:30"},
                  {"3", "2022-03-07 00:00"},
                  {"4", "2022-03-05 00:00"},
                  {"5", "2022-03-06 00:00"},
                  {"6", "2022-03-08 00:00"}}));
}

// The numbers are those a program's TO_DATE raises for the same text; a
// refused statement changes nothing.
TEST_F(Dates, TextThatIsNoDateIsTheConversionError) {
  struct Case {
    const char* sql;
    core::Status cause;
  } cases[] = {
      {"SELECT id FROM c1 WHERE d > 'soon'", core::Status::DateTextNotNumeric},
      {"SELECT id FROM c1 WHERE d IN ('15-JAN-20', '15-JNU-20')", core::Status::BadMonth},
      {"SELECT id FROM c1 WHERE d BETWEEN '01-JAN-20' AND '32-JAN-20'", core::Status::BadDay},
      {"INSERT INTO c1 VALUES (4, '31-FEB-22', NULL)", core::Status::BadDay},
      {"UPDATE c1 SET d = '05-XYZ-22' WHERE id = 1", core::Status::BadMonth},
      {"INSERT INTO c1 (id, d) SELECT 4, 'tomorrow' FROM DUAL", core::Status::DateTextNotNumeric},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    const int want = core::dateErrorNumber(c.cause);
    ASSERT_NE(want, 0);
    EXPECT_EQ(run(*s_, c.sql).number, want);
  }
  EXPECT_EQ(q("SELECT id, TO_CHAR(d, 'YYYY-MM-DD') FROM c1 ORDER BY id"),
            (Rows{{"1", "2020-01-15"}, {"2", "2021-06-30"}, {"3", ""}}));
}

}  // namespace
