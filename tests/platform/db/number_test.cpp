// NUMBER values through every part of a query (functions, aggregates, CASE,
// views, derived tables, set operations, CREATE TABLE AS SELECT, binds),
// the functions of STANDARD in SQL and their errors.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "db_fixture.h"

using namespace db;
using namespace dbtest;

namespace {

// Works on SCOTT's six-row table t. Its v column holds zero, NULL, a negative, a fraction, and
// 9000 beside 10000, which would sort the other way round as text. The expected rows in the tests
// depend on these exact values.
class Numbers : public DbTest {
 protected:
  // The administrator comes first because it sets up the account that s_ logs on with. The rows
  // are inserted on s_ with no explicit commit here, and the tests query through that same
  // session. A failed ASSERT in SetUp keeps the test body from running.
  void SetUp() override {
    DbTest::SetUp();
    admin_ = adminWithScott();
    ASSERT_TRUE(admin_);
    s_ = logon("scott/tiger");
    ASSERT_TRUE(s_);
    for (const char* sql :
         {"CREATE TABLE t (id NUMBER(4), v NUMBER, sal NUMBER(8,2), dept NUMBER(2), name VARCHAR2(20), "
          "hired DATE)",
          "INSERT INTO t VALUES (1, 0, 3100, 10, 'ann', TO_DATE('2020-01-15', 'YYYY-MM-DD'))",
          "INSERT INTO t VALUES (2, NULL, 2900, 10, 'bob', TO_DATE('2021-06-30', 'YYYY-MM-DD'))",
          "INSERT INTO t VALUES (3, 9000, 5200, 20, 'cy', TO_DATE('2022-02-28', 'YYYY-MM-DD'))",
          "INSERT INTO t VALUES (4, 10000, 800, 20, 'di', NULL)",
          "INSERT INTO t VALUES (5, -1.5, 1000.5, 30, 'ed', NULL)",
          "INSERT INTO t VALUES (6, .5, NULL, 30, 'fay', NULL)"})
      ASSERT_TRUE(s_->execute(sql).ok()) << sql;
  }
  // Rows come back as text in canonical form, so one half is expected as ".5", with no leading
  // zero, and NULL as an empty string.
  Rows q(const std::string& sql) { return rowsOf(*s_, sql); }
  std::unique_ptr<Session> admin_, s_;
};

// Every way a value passes through a query keeps it a number: it compares,
// sorts, groups and de-duplicates by value.
TEST_F(Numbers, ComputedValuesCompareSortAndGroupByValue) {
  // Row 1 holds 0 and row 2 holds NULL, which NVL turns into 0, so a stored and a computed zero
  // must both match.
  EXPECT_EQ(q("SELECT id FROM t WHERE NVL(v, 0) = 0 ORDER BY id"), (Rows{{"1"}, {"2"}}));
  // The department maxima are 3100, 5200 and 1000.5, so only department 20 passes.
  EXPECT_EQ(q("SELECT dept FROM t GROUP BY dept HAVING MAX(sal) > 5000"), (Rows{{"20"}}));
  EXPECT_EQ(q("SELECT NVL(v, 0) FROM t ORDER BY NVL(v, 0)"),
            (Rows{{"-1.5"}, {"0"}, {"0"}, {".5"}, {"9000"}, {"10000"}}));
  // The stored 10000 and the literal must count as duplicates for UNION to leave one row.
  EXPECT_EQ(q("SELECT v FROM t WHERE id = 4 UNION SELECT 10000 FROM DUAL"), (Rows{{"10000"}}));
  EXPECT_EQ(q("SELECT NVL(v, 0), COUNT(*) FROM t GROUP BY NVL(v, 0) ORDER BY 1"),
            (Rows{{"-1.5", "1"}, {"0", "2"}, {".5", "1"}, {"9000", "1"}, {"10000", "1"}}));
  // Rows 3 and 4 give 1. The others give 0, the NULL row included, because a comparison with NULL
  // is not true and falls to ELSE.
  EXPECT_EQ(q("SELECT COUNT(DISTINCT CASE WHEN v > 1 THEN 1 ELSE 0 END) FROM t"), (Rows{{"2"}}));
  EXPECT_EQ(q("SELECT MAX(v * 1), MIN(ABS(v)) FROM t"), (Rows{{"10000", "0"}}));
  EXPECT_EQ(q("SELECT x FROM (SELECT v + 0 x FROM t) WHERE x > 9999.5"), (Rows{{"10000"}}));
  // The subquery yields 6, which matches the row with id 6 and no other.
  EXPECT_EQ(q("SELECT COUNT(*) FROM t WHERE id IN (SELECT COUNT(*) FROM t)"), (Rows{{"1"}}));
  ASSERT_TRUE(s_->execute("CREATE VIEW tv AS SELECT id, NVL(v, 0) nv FROM t").ok());
  EXPECT_EQ(q("SELECT id FROM tv WHERE nv >= 9000 ORDER BY nv DESC"), (Rows{{"4"}, {"3"}}));
  ASSERT_TRUE(s_->execute("CREATE TABLE c AS SELECT id, v * 2 w FROM t").ok());
  // Doubling gives 0, NULL, 18000, 20000, -3 and 1 for ids 1 to 6. The filter keeps -3, 0 and 1,
  // hence the order 5, 1, 6; the NULL row drops out.
  EXPECT_EQ(q("SELECT id FROM c WHERE w <= 1 ORDER BY w"), (Rows{{"5"}, {"1"}, {"6"}}));
  EXPECT_EQ(q("SELECT v FROM t WHERE v IS NOT NULL INTERSECT SELECT 0.5 FROM DUAL"), (Rows{{".5"}}));
  // COUNT and ROWNUM are numbers like any other.
  EXPECT_EQ(q("SELECT COUNT(*) FROM t HAVING COUNT(*) > 5"), (Rows{{"6"}}));
  EXPECT_EQ(q("SELECT name FROM t WHERE ROWNUM <= 2"), (Rows{{"ann"}, {"bob"}}));
}

// The byte form orders as the values do, negatives and the terminator included.
TEST_F(Numbers, ColumnsAndIndexesOrderByValue) {
  ASSERT_TRUE(s_->execute("CREATE TABLE o (n NUMBER)").ok());
  // Created before the rows, so each insert maintains it and the ordered and range queries below
  // may read through it.
  ASSERT_TRUE(s_->execute("CREATE INDEX o_n ON o (n)").ok());
  // The list mixes extremes of exponent with pairs that share leading digits. 1 must come before
  // 1.01, but -1 must come after -1.01, so for negatives the longer number sorts first.
  const char* values[] = {"1.01", "-1", "-1.01", "0", "-100", "1E-130", "-1E-130", "99", "100",
                          "9.99E125", "-9.99E125", ".5", "-.5", "1", "123456789012345678901234567890123456.78"};
  for (const char* v : values) ASSERT_TRUE(s_->execute(std::string("INSERT INTO o VALUES (") + v + ")").ok()) << v;
  EXPECT_EQ(q("SELECT n FROM o ORDER BY n"),
            (Rows{{"-9.99E+125"}, {"-100"}, {"-1.01"}, {"-1"}, {"-.5"}, {"-1E-130"}, {"0"}, {"1E-130"},
                  {".5"}, {"1"}, {"1.01"}, {"99"}, {"100"}, {"123456789012345678901234567890123456.78"},
                  {"9.99E+125"}}));
  // BETWEEN includes both ends, so -1.01, -1 and -.5 count.
  EXPECT_EQ(q("SELECT COUNT(*) FROM o WHERE n BETWEEN -1.01 AND -.5"), (Rows{{"3"}}));
  EXPECT_EQ(q("SELECT n FROM o WHERE n > 99.5 AND n < 101"), (Rows{{"100"}}));
}

TEST_F(Numbers, BindsCompareWithStoredNumbers) {
  // An integer, a Number and a double of the same value must each find row 3, whichever C++ type
  // the caller binds.
  for (const Value& b : {Value{std::int64_t{9000}}, Value{core::Number::fromInt64(9000)}, Value{9000.0}})
    EXPECT_EQ(rowsOf(*s_, "SELECT id FROM t WHERE v = :1", {b}), (Rows{{"3"}}));
  EXPECT_EQ(rowsOf(*s_, "SELECT id FROM t WHERE v = :1", {Value{0.5}}), (Rows{{"6"}}));
  Statement st;
  ASSERT_TRUE(st.prepare(*s_, "SELECT v, COUNT(*) FROM t WHERE id = 5 GROUP BY v").ok());
  ASSERT_TRUE(st.execute().ok());
  ASSERT_TRUE(st.fetch().ok());
  // std::get throws if the value holds another type, so this checks that the fetched value is a
  // Number as well as its digits.
  EXPECT_EQ(std::get<core::Number>(st.value(1)).toText(), "-1.5");
  EXPECT_EQ(std::get<core::Number>(st.value(2)).toText(), "1");
  // The described type of a computed COUNT is NUMBER too, as for a stored column.
  EXPECT_EQ(st.column(2).type, type::kNumber);
}

// A statement keeps the byte form of each NUMBER bound for the storage to
// read in place: binds made in any order, rebound with longer and shorter
// values between executes, or by name, each row gets its own values.
TEST_F(Numbers, RebindsKeepEachPlaceholdersOwnNumber) {
  ASSERT_TRUE(s_->execute("CREATE TABLE r (a NUMBER, b NUMBER, c VARCHAR2(10))").ok());
  Statement ins;
  ASSERT_TRUE(ins.prepare(*s_, "INSERT INTO r VALUES (:a, :b, :c)").ok());
  // The values for a go from one digit to 38 and back to one, and those for b change length as
  // well, so bytes left over from an earlier execute would show in the stored rows.
  const struct {
    Value a, b;
  } rows[] = {
      {Value{core::Number::fromInt64(7)}, Value{std::int64_t{-12345678901234}}},
      {Value{*core::Number::fromText("-1.2345678901234567890123456789012345678")}, Value{std::int64_t{0}}},
      {Value{*core::Number::fromText("1E+125")}, Value{*core::Number::fromText(".5")}},
  };
  for (const auto& r : rows) {
    ASSERT_TRUE(ins.bind(2, r.b).ok());  // the second placeholder first
    // The name matches the placeholder :a although the case differs.
    ASSERT_TRUE(ins.bind(":A", r.a).ok());
    ASSERT_TRUE(ins.bind(3, std::string("x")).ok());
    ASSERT_TRUE(ins.execute().ok());
  }
  // Column c is 'x' in each row, so the order is decided by a alone.
  EXPECT_EQ(q("SELECT a, b FROM r ORDER BY c, a"),
            (Rows{{"-1.2345678901234567890123456789012345678", "0"}, {"7", "-12345678901234"},
                  {"1E+125", ".5"}}));
}

// Expressions of SQL and their canonical results; the same functions as in
// Halvec, from the same code.
TEST_F(Numbers, FunctionsOfStandard) {
  // MOD takes the sign of the dividend, so MOD(-7, 3) is -1, and a zero divisor returns the
  // dividend. ROUND goes half away from zero, so -2.5 becomes -3, and a negative place rounds left
  // of the point, so 1250 at -2 becomes 1300. LPAD counts characters, not bytes: 'é' padded to 3
  // gets two stars. ADD_MONTHS from 31 January 2024 stops at 29 February. GREATEST with a NULL
  // argument is NULL, expected as empty text.
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"MOD(12345678901234567, 10)", "7"},
      {"MOD(7, 0)", "7"},
      {"MOD(-7, 3)", "-1"},
      {"ROUND(1.0049999999999999, 2)", "1"},
      {"ROUND(99999999999999.995, 2)", "100000000000000"},
      {"ROUND(1250, -2)", "1300"},
      {"ROUND(-2.5)", "-3"},
      {"TRUNC(1234.5678, 2)", "1234.56"},
      {"TRUNC(-1.5)", "-1"},
      {"TRUNC(1999, -3)", "1000"},
      {"ABS(-5.5)", "5.5"},
      {"CEIL(1.1)", "2"},
      {"FLOOR(-1.1)", "-2"},
      {"SIGN(-3)", "-1"},
      {"SQRT(2)", "1.4142135623730950488016887242096980786"},
      {"POWER(2, 100)", "1267650600228229401496703205376"},
      {"0.1 + 0.2", ".3"},
      {"1 / 4", ".25"},
      {"CAST(123.456 AS NUMBER(5,2))", "123.46"},
      {"CAST('12.5' AS NUMBER)", "12.5"},
      {"CAST(5 AS VARCHAR2(3)) || 'x'", "5x"},
      {"REPLACE('abcabc', 'b', '')", "acac"},
      {"REPLACE('abcabc', 'b')", "acac"},
      {"REPLACE('abc', 'b', 'xy')", "axyc"},
      {"LPAD('7', 3, '0')", "007"},
      {"RPAD('ab', 5, 'xy')", "abxyx"},
      {"LPAD('abcdef', 3)", "abc"},
      {"LPAD('é', 3, '*')", "**é"},
      {"LTRIM('xxaxb', 'x')", "axb"},
      {"RTRIM('ab  ')", "ab"},
      {"INITCAP('hello wORLD-foo')", "Hello World-Foo"},
      {"INITCAP('élan vital')", "Élan Vital"},
      {"UPPER('straße éà')", "STRAßE ÉÀ"},
      {"LOWER('ÀÉ ΣΑ')", "àé σα"},
      {"ASCII('A')", "65"},
      {"CHR(65) || CHR(66)", "AB"},
      {"TRANSLATE('abcab', 'ab', 'x')", "xcx"},
      {"CONCAT('a', 5)", "a5"},
      {"'n=' || 0.5", "n=.5"},
      {"LENGTH(-0.5)", "3"},
      {"GREATEST(1, 10, 9)", "10"},
      {"LEAST('b', 'a', 'c')", "a"},
      {"GREATEST(2, NULL)", ""},
      {"HEXTORAW('abc')", "0ABC"},
      {"TO_CHAR(ADD_MONTHS(TO_DATE('2024-01-31', 'YYYY-MM-DD'), 1), 'YYYY-MM-DD')", "2024-02-29"},
      {"TO_CHAR(LAST_DAY(TO_DATE('2023-02-10', 'YYYY-MM-DD')), 'YYYY-MM-DD')", "2023-02-28"},
      {"MONTHS_BETWEEN(TO_DATE('2024-03-31', 'YYYY-MM-DD'), TO_DATE('2024-01-31', 'YYYY-MM-DD'))", "2"},
      {"TO_CHAR(NEXT_DAY(TO_DATE('2024-01-01', 'YYYY-MM-DD'), 'MONDAY'), 'YYYY-MM-DD')", "2024-01-08"},
      {"TO_CHAR(TRUNC(TO_DATE('2024-05-17 13:45', 'YYYY-MM-DD HH24:MI')), 'YYYY-MM-DD HH24:MI')",
       "2024-05-17 00:00"},
      {"TO_CHAR(TRUNC(TO_DATE('2024-05-17', 'YYYY-MM-DD'), 'MM'), 'YYYY-MM-DD')", "2024-05-01"},
      {"TO_CHAR(ROUND(TO_DATE('2024-05-17 13:00', 'YYYY-MM-DD HH24:MI')), 'YYYY-MM-DD')", "2024-05-18"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    EXPECT_EQ(q(std::string("SELECT ") + c.expr + " FROM DUAL"), (Rows{{c.want}}));
  }
  // Three rows have a hire date, each in the past; the three NULL dates compare as neither earlier
  // nor later and are not counted.
  EXPECT_EQ(q("SELECT COUNT(*) FROM t WHERE hired < TRUNC(SYSDATE)"), (Rows{{"3"}}));
}

TEST_F(Numbers, ConversionErrorsCarryTheirNumbers) {
  // The error depends on where a number fails to fit: CAST of 1234.5 to NUMBER(3) gives 6502,
  // while storing 12345 in the NUMBER(4) column id gives 1438. Text that is no number gives 1722,
  // in a function as in an insert.
  struct Case {
    const char* sql;
    int number;
  } cases[] = {
      {"SELECT TO_NUMBER('abc') FROM DUAL", 1722},
      {"SELECT ABS('x') FROM DUAL", 1722},
      {"SELECT 1 / 0 FROM DUAL", 1476},
      {"SELECT MOD(1, 'x') FROM DUAL", 1722},
      {"SELECT CAST(1234.5 AS NUMBER(3)) FROM DUAL", 6502},
      // The same number as a Halvec program's TO_DATE raises for the month.
      {"SELECT TO_DATE('2024-13-01', 'YYYY-MM-DD') FROM DUAL", core::dateErrorNumber(core::Status::BadMonth)},
      {"SELECT TO_CHAR(5, 'X9Q') FROM DUAL", 6502},
      {"SELECT CHR(55296) FROM DUAL", 6502},  // a surrogate half is no character
      {"SELECT POWER(10, 200) FROM DUAL", 6502},
      {"INSERT INTO t (id) VALUES (12345)", 1438},
      {"INSERT INTO t (id, v) VALUES (7, 'abc')", 1722},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(run(*s_, c.sql).number, c.number);
  }
}

// A data directory whose tables keep NUMBER as text (earlier builds) is
// refused at logon, and left as it was.
TEST_F(Numbers, TextNumbersOfEarlierBuildsAreRefused) {
  // Both sessions are closed first, so the fixture does not hold the file while it is changed
  // directly below.
  s_.reset();
  admin_.reset();
  std::string file;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_))
    if (e.path().extension() == ".db" || e.path().filename() == "catalog.db") file = e.path().string();
  // SQLite opens a temporary database for an empty file name, so without this check the old table
  // could be written somewhere else.
  ASSERT_FALSE(file.empty());
  sqlite3* raw = nullptr;
  // A plain SQLite connection has none of the collations that the database layer registers on its
  // own.
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  // The collation those builds registered, so the old table can be written here.
  auto bytes = [](void*, int la, const void* a, int lb, const void* b) {
    // Compares the bytes both texts have; if those are equal, the shorter text sorts first. For
    // "1" and "10" the first byte ties and 1 - 2 gives -1.
    const int c = std::memcmp(a, b, static_cast<std::size_t>(std::min(la, lb)));
    return c ? c : la - lb;
  };
  // The collation must be registered before the CREATE TABLE that names it, and it lasts only as
  // long as this connection. The plus sign turns the captureless lambda into the function pointer
  // that SQLite's C interface takes.
  sqlite3_create_collation(raw, "HV_NUMBER", SQLITE_UTF8, nullptr, +bytes);
  // The table stays empty, so the refusal has to come from the column's declaration and not from
  // any stored value.
  ASSERT_EQ(sqlite3_exec(raw, R"(CREATE TABLE "SCOTT.OLD" ("N" NUMBER TEXT COLLATE HV_NUMBER))", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  const Status st = tryLogon("scott/tiger");
  // The credentials are right, so the error must speak of the database and not of a denied logon.
  EXPECT_EQ(st.number, err::kDatabaseUnavailable) << st.render();
  EXPECT_NE(st.text.find("NUMBER"), std::string::npos) << st.text;
}

}  // namespace
