// The server dialect: functions, names, typed columns, ROWNUM, set operators,
// sequences, synonyms, users and grants as SQL, and hostile names and values.
#include "db_fixture.h"

using namespace db;
using namespace dbtest;

namespace {

// Gives each test an administrator session, the users SCOTT and ADAM, and a SCOTT session owning
// table t with rows (1, 'one'), (2, 'two') and (3, NULL). Expected rows throughout the tests are
// worked out from these three, and the NULL in row 3 is what exercises NULL ordering and NULL
// comparison. ADAM owns nothing and serves as the user without rights on SCOTT's objects.
class Dialect : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    admin_ = logon("/");
    ASSERT_TRUE(admin_);
    ASSERT_TRUE(admin_->execute("CREATE USER scott IDENTIFIED BY tiger").ok());
    ASSERT_TRUE(admin_->execute("CREATE USER adam IDENTIFIED BY pw").ok());
    // The unquoted names in CREATE USER fold to upper case, so the grants name SCOTT and ADAM.
    // They have to come before the logon below, because a user without CREATE SESSION is refused
    // even with the right password.
    grantDeveloper(*admin_, "SCOTT");
    grantDeveloper(*admin_, "ADAM");
    s_ = logon("scott/tiger");
    ASSERT_TRUE(s_);
    ASSERT_TRUE(s_->execute("CREATE TABLE t (id NUMBER(6) NOT NULL PRIMARY KEY, v VARCHAR2(10))").ok());
    ASSERT_TRUE(s_->execute("INSERT INTO t VALUES (1, 'one')").ok());
    ASSERT_TRUE(s_->execute("INSERT INTO t VALUES (2, 'two')").ok());
    ASSERT_TRUE(s_->execute("INSERT INTO t VALUES (3, NULL)").ok());
    // Some tests count t from another user's session, so the starting rows are committed here
    // instead of being left in SCOTT's open transaction.
    ASSERT_TRUE(s_->commit().ok());
  }
  // admin_ holds the rights that SCOTT lacks, such as creating users and public synonyms; s_ is
  // SCOTT's session, and unqualified names in its statements are looked up in SCOTT's schema.
  std::unique_ptr<Session> admin_, s_;
};

// One query and its complete result in order. Values are compared as texts, so a NULL appears as
// "" and a number in its text form.
struct Case {
  const char* sql;
  Rows rows;
};

TEST_F(Dialect, FunctionsAndExpressions) {
  // SUBSTR treats position 0 as 1 and counts a negative position from the end; a start past the
  // end or a length of 0 gives NULL. Lengths are in characters, so 'héllo' has 5. INSTR with a
  // negative position searches backwards from there: in 'a/b/c' the slashes are at 2 and 4, so -1
  // finds 4, while -3 starts at the b in position 3 and finds 2. ROWNUM numbers rows as they pass
  // the other conditions, which is why id > 1 AND ROWNUM < 2 returns row 2.
  const Case cases[] = {
      {"SELECT SUBSTR('abcdef', 0, 2), SUBSTR('abcdef', -2), SUBSTR('abcdef', 3, 2) FROM DUAL",
       {{"ab", "ef", "cd"}}},
      {"SELECT SUBSTR('abc', 5), SUBSTR('abc', 2, 0), substr('héllo', 2, 2) FROM dual",
       {{"", "", "él"}}},
      {"SELECT INSTR('a/b/c', '/', -1), INSTR('a/b/c', '/', 1, 2), INSTR('abc', 'x'), "
       "INSTR('a/b/c', '/', -3) FROM DUAL",
       {{"4", "4", "0", "2"}}},
      {"SELECT LENGTH(''), LENGTH('héllo'), NVL(NULL, 'x'), NVL('y', 'x') FROM DUAL",
       {{"", "5", "x", "y"}}},
      {"SELECT DECODE(2, 1, 'one', 2, 'two', 'many'), DECODE(NULL, NULL, 'null', 'x'), "
       "DECODE(9, 1, 'one') FROM DUAL",
       {{"two", "null", ""}}},
      {"SELECT 'a' || 'b' || NULL || '' || 'c', NULL || NULL FROM DUAL", {{"abc", ""}}},
      {"SELECT TO_CHAR(1234.5, '9,999.99'), TO_NUMBER('1,234.50', '9,999.99') FROM DUAL",
       {{" 1,234.50", "1234.5"}}},
      {"SELECT TO_CHAR(TO_DATE('2024-03-05', 'YYYY-MM-DD'), 'DD.MM.YYYY') FROM DUAL",
       {{"05.03.2024"}}},
      {"SELECT count(*) FROM dual WHERE SYSDATE > TO_DATE('2000-01-01', 'YYYY-MM-DD')", {{"1"}}},
      {"SELECT USER, user FROM DUAL", {{"SCOTT", "SCOTT"}}},
      {"SELECT UNIQUE v FROM t WHERE v IS NOT NULL ORDER BY v", {{"one"}, {"two"}}},
      {"SELECT id FROM t MINUS SELECT id FROM t WHERE id = 2 ORDER BY 1", {{"1"}, {"3"}}},
      {"SELECT id FROM t WHERE ROWNUM <= 2", {{"1"}, {"2"}}},
      {"SELECT id FROM t WHERE id > 1 AND ROWNUM < 2", {{"2"}}},
      {"SELECT ROWNUM, v FROM (SELECT v FROM t WHERE v IS NOT NULL ORDER BY v DESC)",
       {{"1", "two"}, {"2", "one"}}},
      {"SELECT T.ID FROM scott.t WHERE t.v = 'one'", {{"1"}}},
      {"select id from T where V is null", {{"3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Rows rows;
    Status st = run(*s_, c.sql, &rows);
    ASSERT_TRUE(st.ok()) << st.render();
    EXPECT_EQ(rows, c.rows);
  }
  // The part after @ names a remote database, and none called elsewhere is defined, so the query
  // is refused instead of falling back to the local t.
  EXPECT_EQ(run(*s_, "SELECT id FROM t@elsewhere").number, 2019);
  // A foreign key names its table like any other reference.
  ASSERT_TRUE(s_->execute("CREATE TABLE child (id NUMBER REFERENCES t (id), n NUMBER)").ok());
  // The parent row with id 1 exists in t, so this row is accepted; id 9 has no parent, and the
  // next insert fails on the foreign key.
  ASSERT_TRUE(s_->execute("INSERT INTO child VALUES (1, 1)").ok());
  EXPECT_EQ(s_->execute("INSERT INTO child VALUES (9, 1)").number, 2291);
  // Binds are written with a colon, as :name or :1. A bare question mark is refused when the
  // statement is read, so it never acts as an unnamed bind.
  EXPECT_EQ(run(*s_, "SELECT id FROM t WHERE id = ?").number, err::kInvalidStatement);
  // ROWNUM before an ORDER BY of the same query would limit before sorting.
  EXPECT_EQ(run(*s_, "SELECT id FROM t WHERE ROWNUM <= 2 ORDER BY id DESC").number,
            err::kInvalidStatement);
}

// Forms the storage reads otherwise (the differential test in tests/sqldiff
// checks the rest against a peer); these are the dialect's own spellings and
// the errors' numbers.
TEST_F(Dialect, StandardFormsAndTheDialectsOwnSpellings) {
  // NULL sorts as the largest value: last in ascending order, first in descending order, unless
  // NULLS FIRST says otherwise. NVL(v, 'p') gives row 3 the key 'p', which falls between 'one' and
  // 'two', hence 1, 3, 2; NVL(v, NULL) leaves it NULL and so last. LIKE minds case, so 'ONE'
  // matches nothing and only 'o%' counts a row. Multiplication binds tighter than ||, which makes
  // 'n' || id * 2 || '.' give n6. for id 3.
  const Case cases[] = {
      {"SELECT id FROM t WHERE id ^= 1 AND id ~= 2", {{"3"}}},
      {"SELECT v FROM t ORDER BY v", {{"one"}, {"two"}, {""}}},
      {"SELECT v FROM t ORDER BY v DESC", {{""}, {"two"}, {"one"}}},
      {"SELECT v FROM t ORDER BY v NULLS FIRST", {{""}, {"one"}, {"two"}}},
      // A key that NVL keeps from NULL sorts by the value put in its place.
      {"SELECT id FROM t ORDER BY NVL(v, 'p')", {{"1"}, {"3"}, {"2"}}},
      {"SELECT id FROM t ORDER BY NVL(v, 'p') DESC", {{"2"}, {"3"}, {"1"}}},
      {"SELECT id FROM t ORDER BY NVL(CASE WHEN id = 3 THEN NULL ELSE id END, 0)", {{"3"}, {"1"}, {"2"}}},
      {"SELECT id FROM t ORDER BY NVL(v, NULL)", {{"1"}, {"2"}, {"3"}}},
      {"SELECT id, ROW_NUMBER() OVER (ORDER BY v) FROM t ORDER BY id", {{"1", "1"}, {"2", "2"}, {"3", "3"}}},
      {"SELECT count(*) FROM t WHERE v LIKE 'ONE' OR v LIKE 'o%'", {{"1"}}},
      {"SELECT 'n' || id * 2 || '.' FROM t WHERE id = 3", {{"n6."}}},
      {"SELECT (v || '!') || '?' FROM t WHERE id = 1", {{"one!?"}}},
      {"SELECT id FROM t WHERE id > ALL (SELECT id FROM t WHERE id < 3)", {{"3"}}},
      {"SELECT id FROM t WHERE id = ANY (SELECT 2 FROM dual)", {{"2"}}},
      {"SELECT TRIM(LEADING 'o' FROM v), EXTRACT(MONTH FROM DATE '2024-03-05') FROM t WHERE id = 1",
       {{"ne", "3"}}},
      {"WITH w AS (SELECT id FROM t WHERE id > 1) SELECT count(*) FROM w", {{"2"}}},
      {"(SELECT id FROM t WHERE id = 1) UNION (SELECT id FROM t WHERE id = 3)", {{"1"}, {"3"}}},
      {"SELECT SUM(id) OVER (ORDER BY id), AVG(id) OVER () FROM t WHERE id < 3", {{"1", "1.5"}, {"3", "1.5"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Rows rows;
    Status st = run(*s_, c.sql, &rows);
    ASSERT_TRUE(st.ok()) << st.render();
    EXPECT_EQ(rows, c.rows);
  }
  // A scalar subquery of more than one row, as a value and as an assignment.
  EXPECT_EQ(run(*s_, "SELECT (SELECT id FROM t) FROM dual").number, 1427);
  // The refused update must leave row 1 as it was; the error is the same one the scalar subquery
  // raises in a select list.
  EXPECT_EQ(run(*s_, "UPDATE t SET v = (SELECT v FROM t) WHERE id = 1").number, 1427);
  // SYSDATE is a DATE, from which the table above extracts MONTH; asking it for HOUR is refused.
  EXPECT_EQ(run(*s_, "SELECT EXTRACT(HOUR FROM SYSDATE) FROM dual").number, err::kInvalidStatement);
  // Table aliases in UPDATE and DELETE, for correlated statements.
  ASSERT_TRUE(run(*s_, "UPDATE t a SET v = (SELECT b.v FROM t b WHERE b.id = a.id + 1) WHERE a.id = 1").ok());
  ASSERT_TRUE(run(*s_, "DELETE FROM t a WHERE a.v IS NULL").ok());
  // Row 1 took the v of the row whose id is one higher, 'two' from row 2, and row 3 went with the
  // delete because its v was NULL.
  EXPECT_EQ(rowsOf(*s_, "SELECT id, v FROM t ORDER BY id"), (Rows{{"1", "two"}, {"2", "two"}}));
}

// A character column compared with a bind goes by the bound value: a number
// reads the column as a number, a text compares texts; an IN list compares
// each item by its own kind.
TEST_F(Dialect, CharacterColumnAgainstBindsAndMixedLists) {
  // The codes '20' and '020' are equal as numbers but differ as texts, so whether row 2 appears in
  // a result shows which comparison was made. Row 4 is NULL and must not appear in any of the
  // results, not even under NOT IN or NOT BETWEEN.
  ASSERT_TRUE(s_->execute("CREATE TABLE codes (id NUMBER, code VARCHAR2(10))").ok());
  for (const char* row : {"1, '20'", "2, '020'", "3, '30'", "4, NULL"})
    ASSERT_TRUE(s_->execute(std::string("INSERT INTO codes VALUES (") + row + ")").ok());
  const Value twenty = core::Number::fromInt64(20);
  // Number, integer and double binds all compare as numbers. For :n < code, the number 20 leaves
  // only 30, while the text '025' sorts before both '20' and '30' but after '020', giving rows 1
  // and 3. In NOT IN (30, :n) with the text '20', the number 30 removes row 3 and the text removes
  // row 1, so row 2 stays. NOT BETWEEN '1' AND '25' is by text: '020' sorts before '1' and '30'
  // after '25'.
  const struct {
    const char* sql;
    Value bind;
    Rows rows;
  } cases[] = {
      {"SELECT id FROM codes WHERE code = :n ORDER BY id", twenty, {{"1"}, {"2"}}},
      {"SELECT id FROM codes WHERE code = :n ORDER BY id", Value{std::int64_t{20}}, {{"1"}, {"2"}}},
      {"SELECT id FROM codes WHERE code = :n ORDER BY id", Value{20.0}, {{"1"}, {"2"}}},
      {"SELECT id FROM codes WHERE code = :n ORDER BY id", Value{std::string("20")}, {{"1"}}},
      {"SELECT c.id FROM codes c WHERE :n < c.code ORDER BY c.id", twenty, {{"3"}}},
      {"SELECT c.id FROM codes c WHERE :n < c.code ORDER BY c.id", Value{std::string("025")}, {{"1"}, {"3"}}},
      {"SELECT id FROM codes WHERE code IN (:n, '30') ORDER BY id", twenty, {{"1"}, {"2"}, {"3"}}},
      {"SELECT id FROM codes WHERE code IN (:n, '30') ORDER BY id", Value{std::string("020")}, {{"2"}, {"3"}}},
      {"SELECT id FROM codes WHERE code NOT IN (30, :n) ORDER BY id", Value{std::string("20")}, {{"2"}}},
      {"SELECT id FROM codes WHERE id > :n - 19 AND code IN (20, '30') ORDER BY id", twenty, {{"2"}, {"3"}}},
      {"SELECT id FROM codes WHERE code BETWEEN :n AND 25 ORDER BY id", twenty, {{"1"}, {"2"}}},
      {"SELECT id FROM codes WHERE code NOT BETWEEN :n AND '25' ORDER BY id", Value{std::string("1")}, {{"2"}, {"3"}}},
      {"SELECT id, CASE code WHEN :n THEN 'hit' END FROM codes WHERE id < 3 ORDER BY id", twenty,
       {{"1", "hit"}, {"2", "hit"}}},
      {"SELECT id, CASE code WHEN :n THEN 'hit' END FROM codes WHERE id < 3 ORDER BY id", Value{std::string("20")},
       {{"1", "hit"}, {"2", ""}}},
  };
  for (const auto& c : cases) {
    Rows rows;
    // The bind is given at execution, after the statement was prepared, so the same SQL text has
    // to yield a number comparison or a text comparison depending on the value it receives.
    const Status st = run(*s_, c.sql, &rows, {c.bind});
    ASSERT_TRUE(st.ok()) << c.sql << ": " << st.render();
    EXPECT_EQ(rows, c.rows) << c.sql << " with " << toText(c.bind);
  }
  // The column's index still finds the rows a bind compares it with.
  ASSERT_TRUE(s_->execute("CREATE INDEX codes_code ON codes (code)").ok());
  for (const char* sql : {"EXPLAIN QUERY PLAN SELECT id FROM codes WHERE code = :n",
                          "EXPLAIN QUERY PLAN SELECT id FROM codes WHERE :n < code"}) {
    const Rows plan = rowsOf(*s_, sql, {Value{std::string("20")}});
    // The plan must be a single step, whose last column is its description. The assertion also
    // keeps plan[0] from being read when there are no rows.
    ASSERT_EQ(plan.size(), 1u) << sql;
    EXPECT_NE(plan[0].back().find("USING INDEX"), std::string::npos) << sql << ": " << plan[0].back();
  }
  // UPDATE ... SET assigns a character column a number or a bind: no comparison there.
  ASSERT_TRUE(s_->execute("CREATE TABLE chars (id NUMBER, c CHARACTER(2))").ok());
  ASSERT_TRUE(s_->execute("INSERT INTO chars VALUES (1, 'a')").ok());
  ASSERT_TRUE(run(*s_, "UPDATE chars SET c = 5 WHERE id = 1").ok());
  // The same spelling means two things here: c = :n in SET stores the number as text, while c = 5
  // in WHERE compares numbers, and so finds the '5' that was stored blank-padded in a
  // two-character column.
  ASSERT_TRUE(run(*s_, "UPDATE chars SET id = 2, c = :n WHERE c = 5", nullptr, {twenty}).ok());
  EXPECT_EQ(rowsOf(*s_, "SELECT id, c FROM chars"), (Rows{{"2", "20"}}));
  // A text that is no number against a number bind, alone or in a list, is refused.
  ASSERT_TRUE(s_->execute("INSERT INTO codes VALUES (5, 'x')").ok());
  // Row 5 cannot be read as a number, so the query that worked on rows 1 to 4 now fails as a whole
  // instead of skipping the row. In the IN list it is the number 20 that forces the reading; with
  // a text bind no conversion is needed and 'x' is an ordinary value.
  EXPECT_EQ(run(*s_, "SELECT id FROM codes WHERE code = :n", nullptr, {twenty}).number, 1722);
  EXPECT_EQ(run(*s_, "SELECT id FROM codes WHERE code IN (20, '30')").number, 1722);
  EXPECT_TRUE(run(*s_, "SELECT id FROM codes WHERE code = :n", nullptr, {Value{std::string("x")}}).ok());
}

TEST_F(Dialect, NumbersAreExactAndSortByValue) {
  ASSERT_TRUE(s_->execute("CREATE TABLE n (x NUMBER, y NUMBER(5,2), z NUMBER(3))").ok());
  const char* big = "12345678901234567890123456789012345678";
  // Chosen so that wrong ordering shows: as texts, '10' and '100' would come before '9'. The
  // 38-digit value would lose its last digits in a binary double, so both its equality test and
  // its printed form demand exact storage.
  const char* values[] = {"10", "9", "100", "-5", "0.5", big, "-.25"};
  Statement ins;
  // Prepared once and executed for each value with a new bind. The values arrive as texts and are
  // converted for the NUMBER column, which is why '0.5' reads back as .5 and '-.25' keeps its
  // form.
  ASSERT_TRUE(ins.prepare(*s_, "INSERT INTO n (x) VALUES (:x)").ok());
  for (const char* v : values) {
    ASSERT_TRUE(ins.bind("x", Value{std::string(v)}).ok());
    ASSERT_TRUE(ins.execute().ok()) << v;
  }
  EXPECT_EQ(rowsOf(*s_, "SELECT x FROM n ORDER BY x"),
            (Rows{{"-5"}, {"-.25"}, {".5"}, {"9"}, {"10"}, {"100"}, {big}}));
  // 10, 100 and the 38-digit value are above 9.5; a comparison by text would rank '10' and '100'
  // below it.
  EXPECT_EQ(rowsOf(*s_, "SELECT count(*) FROM n WHERE x > 9.5"), (Rows{{"3"}}));
  EXPECT_EQ(rowsOf(*s_, std::string("SELECT count(*) FROM n WHERE x = ") + big), (Rows{{"1"}}));
  EXPECT_EQ(rowsOf(*s_, "SELECT max(x), min(x) FROM n"), (Rows{{big, "-5"}}));
  // Precision: NUMBER(5,2) holds 999.99; NUMBER(3) holds 999; text that is no number is refused.
  EXPECT_TRUE(s_->execute("INSERT INTO n (y, z) VALUES (999.99, 999)").ok());
  // NUMBER(5,2) leaves three digits before the point, so 1000 needs one too many, just as it does
  // for NUMBER(3).
  EXPECT_EQ(s_->execute("INSERT INTO n (y) VALUES (1000)").number, 1438);
  EXPECT_EQ(s_->execute("INSERT INTO n (z) VALUES (1000)").number, 1438);
  EXPECT_EQ(s_->execute("INSERT INTO n (x) VALUES ('abc')").number, 1722);
  EXPECT_EQ(s_->execute("INSERT INTO t VALUES (4, 'elevenchars')").number, 1401);
  // Assigned values are rounded to the scale and stored in canonical form.
  ASSERT_TRUE(s_->execute("DELETE FROM n").ok());
  // The text '0.50' is stored as .5, two characters long, and 1.234 is rounded to two decimals.
  ASSERT_TRUE(s_->execute("INSERT INTO n (x, y) VALUES ('0.50', 1.234)").ok());
  EXPECT_EQ(rowsOf(*s_, "SELECT length(x), y FROM n"), (Rows{{"2", "1.23"}}));
  // Halves round away from zero: 2.345 becomes 2.35, and 2.5 in a column without decimals becomes
  // 3, where rounding to even would give 2. The bind is a text, so rounding must also apply after
  // a conversion.
  ASSERT_TRUE(run(*s_, "UPDATE n SET y = :v, z = 2.5 WHERE y = 1.23", nullptr,
                  {Value{std::string("2.345")}}).ok());
  EXPECT_EQ(rowsOf(*s_, "SELECT y, z FROM n"), (Rows{{"2.35", "3"}}));
  // '' is NULL on insert and in comparisons.
  ASSERT_TRUE(s_->execute("INSERT INTO t VALUES (5, '')").ok());
  // Counts row 3 of the fixture and the new row 5. The next query finds neither, since a
  // comparison with '' is a comparison with NULL and is not true for any row.
  EXPECT_EQ(rowsOf(*s_, "SELECT count(*) FROM t WHERE v IS NULL"), (Rows{{"2"}}));
  EXPECT_EQ(rowsOf(*s_, "SELECT count(*) FROM t WHERE v = ''"), (Rows{{"0"}}));
  // The dictionary reports the declared types.
  EXPECT_EQ(rowsOf(*s_, "SELECT column_name, data_type, data_precision, data_scale "
                        "FROM user_tab_columns WHERE table_name = 'N' ORDER BY column_id"),
            (Rows{{"X", "NUMBER", "", ""}, {"Y", "NUMBER", "5", "2"}, {"Z", "NUMBER", "3", "0"}}));
}

TEST_F(Dialect, DatatypesWithTheirChecksAndDescriptions) {
  ASSERT_TRUE(s_->execute("CREATE TABLE ty (n NUMBER(5,2), v VARCHAR2(3), c CHAR(2), d DATE, "
                          "l LONG, r RAW(2), lr LONG RAW, ri ROWID)").ok());
  EXPECT_EQ(rowsOf(*s_, "SELECT column_name, data_type, data_length FROM user_tab_columns "
                        "WHERE table_name = 'TY' ORDER BY column_id"),
            (Rows{{"N", "NUMBER", "22"}, {"V", "VARCHAR2", "3"}, {"C", "CHAR", "2"},
                  {"D", "DATE", "7"}, {"L", "LONG", ""}, {"R", "RAW", "2"},
                  {"LR", "LONG RAW", ""}, {"RI", "ROWID", ""}}));
  // The types are read after prepare alone, while the table is still empty, so they must come from
  // the column declarations and not from values. Columns are numbered from 1 and the types array
  // from 0.
  Statement d;
  ASSERT_TRUE(d.prepare(*s_, "SELECT n, v, c, d, l, r, lr, ri FROM ty").ok());
  const int types[] = {type::kNumber, type::kVarchar2, type::kChar, type::kDate,
                       type::kLong,   type::kRaw,      type::kLongRaw, type::kRowid};
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(d.column(i).type, types[i - 1]) << i;
  // The leading zero of '0123' shows that the LONG is not turned into a number. The two bytes of
  // the RAW read as four hexadecimal digits, yet the declared length counts bytes: X'010203' below
  // is refused because it has three.
  ASSERT_TRUE(s_->execute("INSERT INTO ty (d, l, r) VALUES (SYSDATE, '0123', X'0102')").ok());
  // LONG stays text; a RAW reads as its hexadecimal text, as in Halvec.
  EXPECT_EQ(rowsOf(*s_, "SELECT l, length(r) FROM ty"), (Rows{{"0123", "4"}}));
  // CHAR values are blank-padded and compare without the padding.
  ASSERT_TRUE(s_->execute("UPDATE ty SET c = 'a'").ok());
  EXPECT_EQ(rowsOf(*s_, "SELECT c || '|' FROM ty WHERE c = 'a'"), (Rows{{"a |"}}));
  // In the default date format a text starts with the day in digits, so a word is refused instead
  // of being stored as text in the DATE column.
  EXPECT_EQ(s_->execute("INSERT INTO ty (d) VALUES ('yesterday')").number, 1858);
  EXPECT_EQ(s_->execute("INSERT INTO ty (r) VALUES (X'010203')").number, 1401);
  EXPECT_EQ(s_->execute("INSERT INTO ty (v) VALUES ('abcd')").number, 1401);
  EXPECT_TRUE(s_->execute("INSERT INTO ty (c) VALUES ('ab   ')").ok());  // surplus blanks drop
  EXPECT_EQ(rowsOf(*s_, "SELECT c || '|' FROM ty WHERE c = 'ab'"), (Rows{{"ab|"}}));
  // Only trailing blanks may be dropped to fit; a third character that is not a blank is an error
  // and is not cut off.
  EXPECT_EQ(s_->execute("INSERT INTO ty (c) VALUES ('abc')").number, 1401);
  // The text could be read in two ways; the format puts the day first, so it is the first of
  // February. The value 'abc' also fills VARCHAR2(3) exactly, the upper edge of what the refused
  // 'abcd' exceeded.
  EXPECT_TRUE(s_->execute("INSERT INTO ty (v, d) VALUES ('abc', TO_DATE('01-02-2003', 'DD-MM-YYYY'))").ok());
  EXPECT_EQ(rowsOf(*s_, "SELECT TO_CHAR(d, 'YYYY-MM-DD') FROM ty WHERE v = 'abc'"),
            (Rows{{"2003-02-01"}}));
}

TEST_F(Dialect, AddedColumnsGetTheirTypeAndChecks) {
  // Both spellings are accepted, with and without parentheses, and the table may be named with its
  // schema. The fixture's id and v are columns 1 and 2, so the dictionary query looks past
  // column_id 2.
  ASSERT_TRUE(s_->execute("ALTER TABLE t ADD (n NUMBER(3))").ok());
  ASSERT_TRUE(s_->execute("ALTER TABLE scott.t ADD r RAW(2)").ok());
  EXPECT_EQ(rowsOf(*s_, "SELECT column_name, data_type, data_length FROM user_tab_columns "
                        "WHERE table_name = 'T' AND column_id > 2 ORDER BY column_id"),
            (Rows{{"N", "NUMBER", "22"}, {"R", "RAW", "2"}}));
  // An added column converts as a declared one does: 7.6 is rounded to 8 in NUMBER(3), and the two
  // RAW bytes read as four digits. The oversized values after it are refused by the same limits.
  ASSERT_TRUE(s_->execute("UPDATE t SET n = 7.6, r = X'0102' WHERE id = 1").ok());
  EXPECT_EQ(rowsOf(*s_, "SELECT n, length(r) FROM t WHERE id = 1"), (Rows{{"8", "4"}}));
  EXPECT_EQ(s_->execute("UPDATE t SET n = 1000").number, 1438);
  EXPECT_EQ(s_->execute("UPDATE t SET r = X'010203'").number, 1401);
  // One column at a time, and nothing after it.
  EXPECT_EQ(s_->execute("ALTER TABLE t ADD (a NUMBER, b NUMBER)").number, err::kInvalidStatement);
  EXPECT_EQ(s_->execute("ALTER TABLE t ADD (a NUMBER) x").number, err::kInvalidStatement);
  EXPECT_EQ(s_->execute("ALTER TABLE t ADD").number, err::kInvalidStatement);
}

TEST_F(Dialect, DroppedColumnLeavesTheTableAndTheDictionary) {
  ASSERT_TRUE(s_->execute("ALTER TABLE t ADD (n NUMBER(3))").ok());
  const db::Status dropped = s_->execute("ALTER TABLE t DROP COLUMN n");
  ASSERT_TRUE(dropped.ok()) << dropped.render();
  // The dictionary and the table are checked apart: the column's entry has to be gone, and a query
  // naming the column has to fail as an unknown identifier.
  EXPECT_EQ(rowsOf(*s_, "SELECT COUNT(*) FROM user_tab_columns WHERE table_name = 'T' AND column_name = 'N'"),
            (Rows{{"0"}}));
  EXPECT_EQ(s_->execute("SELECT n FROM t").number, err::kInvalidIdentifier);
  EXPECT_NE(s_->execute("ALTER TABLE t DROP COLUMN nosuch").number, 0);
}

TEST_F(Dialect, ExpressionsAreHeadedByTheirTextAsWritten) {
  Statement q;
  ASSERT_TRUE(q.prepare(*s_, "SELECT user, nvl(v, 'x'), count (*), t.v, id, v || 'a' AS va, "
                             "sysdate FROM t GROUP BY v, id").ok());
  // Headings are the item's text in upper case with blanks removed, but a quoted literal keeps its
  // case, as in NVL(V,'x'). A qualified column is headed by the column name alone, and an alias
  // replaces the text.
  const char* names[] = {"USER", "NVL(V,'x')", "COUNT(*)", "V", "ID", "VA", "SYSDATE"};
  ASSERT_EQ(q.columnCount(), 7);
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(q.column(i).name, names[i - 1]) << i;
}

// Computed items have the type of what they compute, before any row is
// read: aggregates and arithmetic are numbers, date functions and date
// arithmetic dates, MIN/MAX/NVL/ROUND/DECODE/CASE follow their argument.
TEST_F(Dialect, ComputedItemsAreDescribedByWhatTheyCompute) {
  ASSERT_TRUE(s_->execute("CREATE TABLE h (d DATE, n NUMBER(5,2), s VARCHAR2(5))").ok());
  struct Item {
    const char* expr;
    int type;
  };
  // The table has no rows and nothing is executed, so each type has to follow from the expression.
  // A date minus a number is a date, but a date minus a date is a number of days. NVL(NULL, n)
  // takes its type from the second argument because the first has none.
  const Item items[] = {{"SUM(n) AS total", type::kNumber},     {"COUNT(*)", type::kNumber},
                        {"n * 2 twice", type::kNumber},          {"MAX(d)", type::kDate},
                        {"MIN(h.s)", type::kVarchar2},           {"d + 30", type::kDate},
                        {"d - 1.5", type::kDate},                {"d - d", type::kNumber},
                        {"TO_DATE('2020-01-01', 'YYYY-MM-DD')", type::kDate},
                        {"NVL(d, SYSDATE)", type::kDate},        {"NVL(NULL, n)", type::kNumber},
                        {"ROUND(d)", type::kDate},               {"ROUND(n, 1)", type::kNumber},
                        {"TRUNC(SYSDATE)", type::kDate},
                        {"TO_CHAR(d)", type::kVarchar2},         {"(d)", type::kDate},
                        {"DECODE(s, 'a', d)", type::kDate},      {"CASE WHEN n > 0 THEN n END", type::kNumber},
                        {"s || 'x'", type::kVarchar2},           {"-n", type::kNumber},
                        {"d", type::kDate}};
  for (const Item& it : items) {
    Statement q;
    ASSERT_TRUE(q.prepare(*s_, std::string("SELECT ") + it.expr + " FROM h").ok()) << it.expr;
    ASSERT_EQ(q.columnCount(), 1) << it.expr;
    EXPECT_EQ(q.column(1).type, it.type) << it.expr;
  }
  // Items after a star keep the storage's own description.
  Statement q;
  // The star expands to d, n and s, so the columns are MAX(d), d, n, s and MAX(d). The last one is
  // column 5 and is described as text, although the same expression in front of the star is a
  // date.
  ASSERT_TRUE(q.prepare(*s_, "SELECT MAX(d), h.*, MAX(d) FROM h GROUP BY d, n, s").ok());
  EXPECT_EQ(q.column(1).type, type::kDate);
  EXPECT_EQ(q.column(2).type, type::kDate);
  EXPECT_EQ(q.column(5).type, type::kVarchar2);
}

TEST_F(Dialect, ViewsKeepTheirTextAndCanBeReplaced) {
  // The line break and double blank inside the query show that the dictionary returns the text
  // exactly as typed; the semicolon added to the statement is not part of it.
  const char* query = "SELECT id, v\n  FROM t WHERE v IS NOT NULL";
  ASSERT_TRUE(s_->execute(std::string("CREATE VIEW tv AS ") + query + ";").ok());
  EXPECT_EQ(rowsOf(*s_, "SELECT view_name, text FROM user_views"), (Rows{{"TV", query}}));
  EXPECT_EQ(s_->execute("CREATE VIEW tv AS SELECT 1 x FROM dual").number, err::kNameTaken);
  ASSERT_TRUE(s_->execute("CREATE OR REPLACE VIEW tv AS SELECT id FROM t WHERE id > 2").ok());
  EXPECT_EQ(rowsOf(*s_, "SELECT * FROM tv"), (Rows{{"3"}}));
  EXPECT_EQ(rowsOf(*s_, "SELECT text FROM all_views WHERE view_name = 'TV'"),
            (Rows{{"SELECT id FROM t WHERE id > 2"}}));
  // Another user may not replace it: the old view stays.
  auto adam = logon("adam/pw");
  ASSERT_TRUE(adam);
  // The privilege has to be checked before the existing view is touched, since a replacement that
  // dropped it first would leave SCOTT without the view when the creation was refused.
  EXPECT_EQ(adam->execute("CREATE OR REPLACE VIEW scott.tv AS SELECT 1 x FROM dual").number,
            err::kInsufficientPrivileges);
  EXPECT_EQ(rowsOf(*s_, "SELECT * FROM tv"), (Rows{{"3"}}));
  ASSERT_TRUE(s_->execute("DROP VIEW tv").ok());
  EXPECT_EQ(rowsOf(*s_, "SELECT count(*) FROM user_views"), (Rows{{"0"}}));
}

TEST_F(Dialect, DictionaryShowsOnlyWhatTheReaderMaySee) {
  auto adam = logon("adam/pw");
  ASSERT_TRUE(adam);
  // The same query is run before and after the grant and by the administrator, so the reader's
  // rights are all that can change its result.
  const char* q = "SELECT owner, table_name FROM all_tables WHERE owner = 'SCOTT'";
  EXPECT_EQ(rowsOf(*adam, q), Rows{});
  EXPECT_EQ(rowsOf(*adam, "SELECT count(*) FROM all_tab_columns WHERE owner = 'SCOTT'"),
            (Rows{{"0"}}));
  ASSERT_TRUE(s_->execute("GRANT SELECT ON t TO adam").ok());
  EXPECT_EQ(rowsOf(*adam, q), (Rows{{"SCOTT", "T"}}));
  EXPECT_EQ(rowsOf(*adam, "SELECT username FROM user_users"), (Rows{{"ADAM"}}));
  EXPECT_EQ(rowsOf(*admin_, q), (Rows{{"SCOTT", "T"}}));  // SELECT ANY TABLE sees all
  // The catalog under the views stays closed.
  EXPECT_EQ(run(*adam, "SELECT count(*) FROM sys.objects").number, err::kInsufficientPrivileges);
  // Reading a dictionary view does not include writing through it.
  EXPECT_EQ(run(*adam, "INSERT INTO all_users (username) VALUES ('X')").number,
            err::kInsufficientPrivileges);
}

TEST_F(Dialect, SequencesSynonymsAndLastDdl) {
  // Runs 10, 15, 20; the next value, 25, would pass the maximum and is an error, as the sequence
  // does not start over.
  ASSERT_TRUE(s_->execute("CREATE SEQUENCE s START WITH 10 INCREMENT BY 5 MAXVALUE 20").ok());
  EXPECT_EQ(rowsOf(*s_, "SELECT \"NameFromLastDDL\"(0) FROM DUAL"), (Rows{{"S"}}));
  // The session has no current value until it has drawn one, so currval fails before the first
  // nextval. Once both stand in the same row they agree, as the 15 and 15 below show.
  EXPECT_EQ(run(*s_, "SELECT s.currval FROM dual").number, 8002);
  EXPECT_EQ(rowsOf(*s_, "SELECT s.nextval FROM dual"), (Rows{{"10"}}));
  EXPECT_EQ(rowsOf(*s_, "SELECT scott.s.nextval, s.currval FROM dual"), (Rows{{"15", "15"}}));
  EXPECT_EQ(rowsOf(*s_, "SELECT s.nextval FROM dual"), (Rows{{"20"}}));
  EXPECT_EQ(run(*s_, "SELECT s.nextval FROM dual").number, 8004);  // past MAXVALUE
  // The failed nextval must leave the current value usable. This is the fourth row of t, which is
  // why the counts through the synonyms expect 4.
  ASSERT_TRUE(s_->execute("INSERT INTO t VALUES (s.currval, 'seq')").ok());
  // Another user needs a grant to draw from it.
  auto adam = logon("adam/pw");
  ASSERT_TRUE(adam);
  EXPECT_FALSE(run(*adam, "SELECT scott.s.currval FROM dual").ok());
  // Private synonym, then a public one (needs the privilege).
  ASSERT_TRUE(s_->execute("CREATE SYNONYM tt FOR t").ok());
  EXPECT_EQ(rowsOf(*s_, "SELECT count(*) FROM tt"), (Rows{{"4"}}));
  EXPECT_EQ(s_->execute("CREATE PUBLIC SYNONYM pt FOR scott.t").number,
            err::kInsufficientPrivileges);
  ASSERT_TRUE(admin_->execute("CREATE PUBLIC SYNONYM pt FOR scott.t").ok());
  // A public synonym gives ADAM the name but no rights: the query is refused until SELECT is
  // granted on t itself, and refused again after the revoke, although his session stays open
  // throughout.
  EXPECT_EQ(run(*adam, "SELECT count(*) FROM pt").number, err::kInsufficientPrivileges);
  ASSERT_TRUE(s_->execute("GRANT SELECT ON t TO adam").ok());
  EXPECT_EQ(rowsOf(*adam, "SELECT count(*) FROM pt"), (Rows{{"4"}}));
  EXPECT_EQ(rowsOf(*adam, "SELECT grantee, privilege FROM all_tab_privs WHERE table_name = 'T'"),
            (Rows{{"ADAM", "SELECT"}}));
  ASSERT_TRUE(s_->execute("REVOKE SELECT ON t FROM adam").ok());
  EXPECT_EQ(run(*adam, "SELECT count(*) FROM pt").number, err::kInsufficientPrivileges);
  ASSERT_TRUE(s_->execute("DROP SYNONYM tt").ok());
  ASSERT_TRUE(s_->execute("DROP SEQUENCE s").ok());
  EXPECT_EQ(run(*s_, "SELECT s.nextval FROM dual").number, 2289);
}

TEST_F(Dialect, UsersAndSystemPrivilegesAsSql) {
  // The developer grants from the fixture do not include creating users, so only the administrator
  // can do this.
  EXPECT_EQ(s_->execute("CREATE USER eve IDENTIFIED BY hunter2").number,
            err::kInsufficientPrivileges);
  ASSERT_TRUE(admin_->execute("CREATE USER eve IDENTIFIED BY \"Hunter2\"").ok());
  EXPECT_EQ(tryLogon("eve/Hunter2").number, err::kNoCreateSession);  // the right password, no grant
  ASSERT_TRUE(admin_->execute("GRANT CREATE SESSION TO eve").ok());
  EXPECT_EQ(tryLogon("eve/hunter2").number, err::kLogonDenied);  // quoted: case kept
  EXPECT_TRUE(tryLogon("eve/Hunter2").ok());
  ASSERT_TRUE(admin_->execute("ALTER USER eve IDENTIFIED BY other").ok());
  EXPECT_EQ(tryLogon("eve/OTHER").number, err::kLogonDenied);  // passwords never fold
  EXPECT_TRUE(tryLogon("eve/other").ok());
  EXPECT_EQ(admin_->execute("GRANT SELECT ANY TABLE TO eve").number, 0);
  auto eve = logon("eve/other");
  ASSERT_TRUE(eve);
  EXPECT_EQ(rowsOf(*eve, "SELECT count(*) FROM scott.t"), (Rows{{"3"}}));
  ASSERT_TRUE(admin_->execute("REVOKE SELECT ANY TABLE FROM eve").ok());
  // The revoke applies to the session eve already has open, not just to later logons.
  EXPECT_EQ(run(*eve, "SELECT count(*) FROM scott.t").number, err::kInsufficientPrivileges);
  // Ends eve's session before the user is dropped further down.
  eve.reset();
  // A failing statement never shows its password.
  Status st = admin_->execute("CREATE USER eve IDENTIFIED BY topsecret");
  EXPECT_EQ(st.number, err::kUserExists);
  EXPECT_EQ(st.text.find("topsecret"), std::string::npos);
  ASSERT_TRUE(admin_->execute("DROP USER eve CASCADE").ok());
  // An unknown user gets the same error as a wrong password, so the answer does not tell whether
  // the name exists.
  EXPECT_EQ(tryLogon("eve/other").number, err::kLogonDenied);
}

// Hostile names and values through every entry point that takes one: each
// is data (an object of exactly that name) or refused, and nothing else moves.
TEST_F(Dialect, HostileNamesAndValuesAreDataOrRefused) {
  // Each entry is written as it will stand between double quotes, so a double quote inside a name
  // is already doubled. The others carry statement ends, comment marks, a dot, single quotes and a
  // line break, which would change a statement's meaning if the quoting were lost.
  const std::string hostile[] = {"X'; DROP TABLE T; --", "A\"\" OR \"\"1", "/* C */ D", "-- E",
                                 "H;I", "SCOTT.T", "' OR 'A'='A", "J\nK"};
  for (const std::string& h : hostile) {
    SCOPED_TRACE(h);
    const std::string q = "\"" + h + "\"";
    // Keeps the first of each pair of double quotes and skips the second, so A"" OR ""1 stands for
    // A" OR "1. This relies on the entries holding their double quotes in pairs.
    const std::string name = [&] {  // the name the quoted text stands for
      std::string n;
      for (std::size_t i = 0; i < h.size(); ++i) {
        n += h[i];
        if (h[i] == '"') ++i;
      }
      return n;
    }();
    Status st = s_->execute("CREATE TABLE " + q + " (" + q + " VARCHAR2(40))");
    if (st.ok()) {
      // The stored value is h as spelled, doubled quotes included, since a bind is not parsed; the
      // dictionary query below needs name, the form with each pair reduced to one.
      ASSERT_TRUE(run(*s_, "INSERT INTO " + q + " VALUES (:v)", nullptr, {Value{h}}).ok());
      EXPECT_EQ(rowsOf(*s_, "SELECT " + q + " FROM " + q), (Rows{{h}}));
      EXPECT_EQ(rowsOf(*s_, "SELECT count(*) FROM user_objects WHERE object_name = :1",
                       {Value{name}}),
                (Rows{{"1"}}));
      // Each object is dropped again so that the next kind can take the same name and the object
      // count at the end of the test still holds.
      EXPECT_TRUE(s_->execute("DROP TABLE " + q).ok());
    } else {
      EXPECT_EQ(st.number, err::kInvalidStatement) << st.render();
    }
    st = s_->execute("CREATE SEQUENCE " + q);
    if (st.ok()) {
      EXPECT_EQ(rowsOf(*s_, "SELECT " + q + ".nextval FROM dual"), (Rows{{"1"}}));
      EXPECT_TRUE(s_->execute("DROP SEQUENCE " + q).ok());
    }
    st = s_->execute("CREATE SYNONYM " + q + " FOR t");
    if (st.ok()) {
      EXPECT_EQ(rowsOf(*s_, "SELECT count(*) FROM " + q), (Rows{{"3"}}));
      EXPECT_TRUE(s_->execute("DROP SYNONYM " + q).ok());
    }
    st = admin_->execute("CREATE USER " + q + " IDENTIFIED BY " + q);
    if (st.ok()) EXPECT_TRUE(admin_->execute("DROP USER " + q).ok());
    else EXPECT_TRUE(st.number == err::kBadName || st.number == err::kInvalidStatement) << st.render();
    // Any user of that name was dropped just above, so the grant must end in an error: an unknown
    // user, or a statement that cannot be read.
    st = s_->execute("GRANT SELECT ON t TO " + q);
    EXPECT_TRUE(st.number == err::kUserUnknown || st.number == err::kInvalidStatement) << st.render();
    // As a bind name: a quoted bind name is one name, bound by that name
    // (or refused when the scanner cannot read it, as a line end inside).
    Statement b;
    st = b.prepare(*s_, "SELECT count(*) FROM t WHERE v = :" + q);
    if (st.ok()) {
      // Exactly one bind must be found, whatever stands inside the quotes. The name is then given
      // to bind in its quoted form with the doubled quotes already reduced.
      EXPECT_EQ(b.bindCount(), 1);
      EXPECT_TRUE(b.bind("\"" + name + "\"", Value{h}).ok());
    } else {
      EXPECT_EQ(st.number, err::kInvalidStatement);
    }
    // The value as a literal: quotes doubled, it is one text.
    std::string lit = "'";
    // Only single quotes need doubling in a text literal: ' OR 'A'='A becomes ''' OR ''A''=''A'
    // with its enclosing quotes. Double quotes and line breaks go in as they are.
    for (char ch : h) lit += ch == '\'' ? std::string("''") : std::string(1, ch);
    lit += "'";
    EXPECT_TRUE(s_->execute("ALTER SESSION SET NLS_DATE_FORMAT = " + lit).ok());
    // The setting takes the text without checking that it is a usable date format, so reading it
    // back shows whether the literal arrived whole.
    EXPECT_EQ(s_->setting("NLS_DATE_FORMAT"), h);
    EXPECT_EQ(rowsOf(*s_, "SELECT " + lit + " FROM dual"), (Rows{{h}}));
  }
  // After all the names have gone through, t still has its three rows and is the only object SCOTT
  // owns, so nothing was dropped, added or left behind along the way.
  EXPECT_EQ(rowsOf(*s_, "SELECT count(*) FROM t"), (Rows{{"3"}}));
  EXPECT_EQ(rowsOf(*s_, "SELECT count(*) FROM user_objects"), (Rows{{"1"}}));
}

}  // namespace
