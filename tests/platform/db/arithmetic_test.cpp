// Exact NUMBER arithmetic inside SQL (beyond what a double holds), with
// precedence, signs, dates, SUM and AVG; and CREATE TABLE ... AS SELECT.
#include "db_fixture.h"

using namespace db;
using namespace dbtest;

namespace {

// Sets up the table the tests share: one row with a 30-digit number and a date, and one with 38
// nines, the largest whole number a NUMBER(38) takes, and a NULL date. Both are far beyond the 15
// to 17 digits a double keeps, so a detour through floating point would show in the results.
class Arithmetic : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // Must come before the logon below, which needs the user SCOTT to exist.
    admin_ = adminWithScott();
    ASSERT_TRUE(admin_);
    scott_ = logon("scott/tiger");
    ASSERT_TRUE(scott_);
    for (const char* sql :
         {"CREATE TABLE n (id NUMBER(6), big NUMBER(38), fr NUMBER(38,20), v VARCHAR2(10), d DATE)",
          "INSERT INTO n VALUES (1, 123456789012345678901234567890, 0.1, 'one', "
          "TO_DATE('2024-02-28 10:00:00', 'YYYY-MM-DD HH24:MI:SS'))",
          "INSERT INTO n VALUES (2, 99999999999999999999999999999999999999, 0.2, 'two', NULL)"})
      ASSERT_TRUE(scott_->execute(sql).ok()) << sql;
  }
  std::unique_ptr<Session> admin_, scott_;
};

// Checks the same arithmetic in select lists, conditions, sort keys, a view and an UPDATE, since
// each place could convert or compare the numbers in its own way.
TEST_F(Arithmetic, ExpressionsAreExact) {
  struct Case {
    const char* expr;
    // The value as text, with no zero before the decimal point; a NULL result reads as an empty
    // string.
    const char* want;
  } cases[] = {
      {"big + 1", "123456789012345678901234567891"},
      {"big * 3 - big", "246913578024691357802469135780"},
      {"-big", "-123456789012345678901234567890"},
      {"big / 10", "12345678901234567890123456789"},
      {"fr + 0.2", ".3"},
      {"1 / 3", ".33333333333333333333333333333333333333"},
      {"2 + 3 * 4 - 10 / 5", "12"},
      {"-(2 + 3) * 2", "-10"},
      {"7 - -2", "9"},
      {"(id + 1) * (id + 2)", "6"},
      {"NVL(NULL, 1) + id", "2"},
      {"CASE WHEN id = 1 THEN 10 ELSE 20 END + 1", "11"},
      {"id + NULL", ""},
      {"d + 1", "2024-02-29 10:00:00"},
      {"d - 0.5", "2024-02-27 22:00:00"},
      {"(d + 2) - d", "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    // Row 1 makes the cases easy to trace: id is 1, so (id + 1) * (id + 2) is 2 * 3 = 6, and d -
    // 0.5 takes twelve hours off 10:00 on the 28th, giving 22:00 on the 27th.
    EXPECT_EQ(rowsOf(*scott_, std::string("SELECT ") + c.expr + " FROM n WHERE id = 1"), (Rows{{c.want}}));
  }
  // Comparisons, COUNT(*) and t.* keep their meaning around the calls.
  EXPECT_EQ(rowsOf(*scott_, "SELECT COUNT(*) * 2 FROM n WHERE id + 1 > 2"), (Rows{{"2"}}));
  EXPECT_EQ(rowsOf(*scott_, "SELECT x.id, x.v FROM n x WHERE x.id * 2 = 4"), (Rows{{"2", "two"}}));
  // Computed values compare by value, beyond what a double holds too.
  for (const char* where : {"1 / 3 < 0.5", "-big * 10 < 5", "big + 1 > 123456789012345678901234567890",
                            "NOT (big + 1 > 1E40)", "(big - 1) < big", "0.5 > 1 / 3", "SUM(id) > 0.5"}) {
    SCOPED_TRACE(where);
    // An aggregate may not stand in WHERE, so the SUM case goes into HAVING. There the one row
    // with id = 1 forms the group, SUM(id) is 1, and the count is still 1.
    const bool aggregate = std::string_view(where).starts_with("SUM");
    EXPECT_EQ(rowsOf(*scott_, std::string("SELECT COUNT(*) FROM n WHERE id = 1") +
                                  (aggregate ? " HAVING " : " AND ") + where),
              (Rows{{"1"}}));
  }
  // In row 2 d is NULL, so d + 1 < d is unknown rather than true, and the row isn't counted.
  EXPECT_EQ(rowsOf(*scott_, "SELECT COUNT(*) FROM n WHERE 1 / 3 > 0.5 OR -big > 0 OR d + 1 < d"), (Rows{{"0"}}));
  // Computed sort keys order by value.
  ASSERT_TRUE(run(*scott_, "CREATE TABLE srt (x NUMBER)").ok());
  for (const char* v : {"-3", "0.25", "-0.5", "7", "-1E20", "1E20", "0", "-1.5"})
    ASSERT_TRUE(run(*scott_, std::string("INSERT INTO srt VALUES (") + v + ")").ok());
  // Sorted as text, the negative keys and the two 1E20 values would land in the wrong places.
  EXPECT_EQ(rowsOf(*scott_, "SELECT x FROM srt ORDER BY x / 3 DESC, x"),
            (Rows{{"100000000000000000000"}, {"7"}, {".25"}, {"0"}, {"-.5"}, {"-1.5"}, {"-3"},
                  {"-100000000000000000000"}}));
  // A view computes exactly too.
  ASSERT_TRUE(scott_->execute("CREATE VIEW nv AS SELECT id, big + 1 AS next FROM n").ok());
  EXPECT_EQ(rowsOf(*scott_, "SELECT next FROM nv WHERE id = 1"), (Rows{{"123456789012345678901234567891"}}));
  // An UPDATE keeps every digit.
  ASSERT_TRUE(scott_->execute("UPDATE n SET big = big - 1 WHERE id = 2").ok());
  // The start value is 10^38 - 1, so the result still needs all 38 digits; a double would give
  // 10^38.
  EXPECT_EQ(rowsOf(*scott_, "SELECT big FROM n WHERE id = 2"), (Rows{{"99999999999999999999999999999999999998"}}));
}

// The exact sum of the two big values ends in 889 and has 39 digits, so rounding to 38 significant
// digits makes the end 890.
TEST_F(Arithmetic, AggregatesAndErrors) {
  // 39 digits are rounded to the 38 a NUMBER holds.
  EXPECT_EQ(rowsOf(*scott_, "SELECT SUM(big) FROM n"), (Rows{{"100000000123456789012345678901234567890"}}));
  // In binary floating point 0.1 + 0.2 is not exactly 0.3, so SUM(fr) also proves that decimal
  // digits are added.
  EXPECT_EQ(rowsOf(*scott_, "SELECT SUM(id), AVG(id), SUM(fr) FROM n"), (Rows{{"3", "1.5", ".3"}}));
  // With no matching rows an aggregate query still returns one row, and both SUM and AVG are NULL
  // in it.
  EXPECT_EQ(rowsOf(*scott_, "SELECT SUM(id), AVG(big) FROM n WHERE id > 5"), (Rows{{"", ""}}));
  EXPECT_EQ(rowsOf(*scott_, "SELECT v, SUM(big + 1) FROM n WHERE id = 1 GROUP BY v"),
            (Rows{{"one", "123456789012345678901234567891"}}));
  // Division by zero and text that is no number, here 'one', each have their own error number.
  EXPECT_EQ(run(*scott_, "SELECT id / 0 FROM n").number, 1476);
  EXPECT_EQ(run(*scott_, "SELECT v + 1 FROM n").number, 1722);
}

TEST_F(Arithmetic, CreateTableAsSelect) {
  ASSERT_TRUE(run(*scott_, "CREATE TABLE copy AS SELECT id, v, big + 1 AS next, d FROM n ORDER BY id").ok());
  // The function name is quoted because it is in mixed case, and an unquoted name would fold to
  // upper case.
  EXPECT_EQ(rowsOf(*scott_, "SELECT \"NameFromLastDDL\"(0) FROM dual"), (Rows{{"COPY"}}));
  // Plain columns keep their declared type, so id stays NUMBER(6,0). The computed column has no
  // declared precision, so its precision and scale are blank.
  EXPECT_EQ(rowsOf(*scott_, "SELECT column_name, data_type, data_precision, data_scale, data_length FROM user_tab_columns "
                            "WHERE table_name = 'COPY' ORDER BY column_id"),
            (Rows{{"ID", "NUMBER", "6", "0", "22"},
                  {"V", "VARCHAR2", "", "", "10"},
                  {"NEXT", "NUMBER", "", "", "22"},
                  {"D", "DATE", "", "", "7"}}));
  // Row 2 becomes 10^38, which has 39 digits but one significant digit, so it is stored without
  // rounding.
  EXPECT_EQ(rowsOf(*scott_, "SELECT id, v, next FROM copy ORDER BY id"),
            (Rows{{"1", "one", "123456789012345678901234567891"},
                  {"2", "two", "100000000000000000000000000000000000000"}}));
  // A query without rows still makes the table, and the column list replaces the names from the
  // query.
  ASSERT_TRUE(run(*scott_, "CREATE TABLE empty_copy (a, b) AS SELECT id, v FROM n WHERE 1 = 0").ok());
  EXPECT_EQ(rowsOf(*scott_, "SELECT column_name FROM user_tab_columns WHERE table_name = 'EMPTY_COPY' ORDER BY column_id"),
            (Rows{{"A"}, {"B"}}));
  EXPECT_TRUE(rowsOf(*scott_, "SELECT a FROM empty_copy").empty());
  // The query is read with the creator's privileges: nothing is made from a refused read.
  ASSERT_TRUE(admin_->execute("CREATE USER adam IDENTIFIED BY pw").ok());
  grantDeveloper(*admin_, "ADAM");
  auto adam = logon("adam/pw");
  ASSERT_TRUE(adam);
  EXPECT_EQ(run(*adam, "CREATE TABLE stolen AS SELECT * FROM scott.n").number, err::kInsufficientPrivileges);
  EXPECT_TRUE(rowsOf(*adam, "SELECT table_name FROM user_tables").empty());
  EXPECT_EQ(run(*scott_, "CREATE TABLE copy AS SELECT 1 AS x FROM dual").number, err::kNameTaken);
}

}  // namespace
