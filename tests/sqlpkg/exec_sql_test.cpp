// EXEC_SQL: connections of its own and the session's, cursors, binds,
// defines, values and the status of the last statement.
#include <gtest/gtest.h>

#include "sql_fixture.h"

namespace {

using Rows = dbfx::Rows;

// Gives each test a table emp with the rows 1 ADAMS, 2 BLAKEMORE and 3 CLARK. The blocks under
// test report through SINK.LINE, whose output is compared in lines.
class ExecSql : public sqlfx::SqlPackages {
 protected:
  void SetUp() override {
    SqlPackages::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so it has to be asked for here
    // before the session is used.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(exec("CREATE TABLE emp (id NUMBER, name VARCHAR2(20), hired DATE)").ok());
    ASSERT_TRUE(exec("INSERT INTO emp VALUES (1, 'ADAMS', NULL)").ok());
    ASSERT_TRUE(exec("INSERT INTO emp VALUES (2, 'BLAKEMORE', NULL)").ok());
    ASSERT_TRUE(exec("INSERT INTO emp VALUES (3, 'CLARK', NULL)").ok());
    // Without the commit, connections opened by the tests would not see the rows.
    ASSERT_TRUE(s_->commit().ok());
  }
};

// Walks the whole life of a cursor: open, parse, bind, define, execute, fetch until 0, close. The
// values are read in two steps, since a fetch fills the defines and COLUMN_VALUE copies them out.
TEST_F(ExecSql, FetchesOnASecondConnectionWithBindsAndDefines) {
  ASSERT_EQ(run(R"(DECLARE
  c EXEC_SQL.CONNTYPE := EXEC_SQL.OPEN_CONNECTION('scott/tiger');
  k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR(c);
  id NUMBER;
  name VARCHAR2(20);
  n HVS_INTEGER;
BEGIN
  EXEC_SQL.PARSE(k, 'SELECT id, name FROM emp WHERE id >= :low ORDER BY id');
  EXEC_SQL.BIND_VARIABLE(k, ':low', 2);
  EXEC_SQL.DEFINE_COLUMN(k, 1, id);
  EXEC_SQL.DEFINE_COLUMN(k, 2, name, 20);
  n := EXEC_SQL.EXECUTE(k);
  WHILE EXEC_SQL.FETCH_ROWS(k) > 0 LOOP
    EXEC_SQL.COLUMN_VALUE(k, 1, id);
    EXEC_SQL.COLUMN_VALUE(k, 2, name);
    SINK.LINE(id || ' ' || name);
  END LOOP;
  SINK.LINE('end ' || EXEC_SQL.LAST_ERROR_CODE(c) || ' rows ' || EXEC_SQL.LAST_ROW_COUNT(c)
            || ' function ' || EXEC_SQL.LAST_SQL_FUNCTION_CODE(c));
  SINK.LINE(CASE WHEN EXEC_SQL.IS_VOX_CONNECTION(c) THEN 'vox' ELSE 'native' END);
  EXEC_SQL.CLOSE_CURSOR(k);
  EXEC_SQL.CLOSE_CONNECTION(c);
END;)"),
            0);
  // With :low at 2 the rows 2 and 3 come back. The fetch that finds no more rows leaves code 1403,
  // while the row count stays at 2.
  EXPECT_EQ(lines, (std::vector<std::string>{"2 BLAKEMORE", "3 CLARK", "end 1403 rows 2 function 4", "native"}));
}

// The insert runs on the second connection, while the plain SELECT in the block runs on the
// session's own.
TEST_F(ExecSql, UncommittedRowsOfItsConnectionStayInvisibleToTheSession) {
  ASSERT_EQ(run(R"(DECLARE
  c EXEC_SQL.CONNTYPE := EXEC_SQL.OPEN_CONNECTION('scott/tiger');
  k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR(c);
  n HVS_INTEGER;
BEGIN
  EXEC_SQL.PARSE(k, 'INSERT INTO emp (id, name) VALUES (:id, :name)');
  EXEC_SQL.BIND_VARIABLE(k, ':id', 4);
  EXEC_SQL.BIND_VARIABLE(k, ':name', 'DAVIS');
  n := EXEC_SQL.EXECUTE(k);
  SINK.LINE('inserted ' || n || ' function ' || EXEC_SQL.LAST_SQL_FUNCTION_CODE(c));
  SELECT COUNT(*) INTO n FROM emp;
  SINK.LINE('session sees ' || n);
  EXEC_SQL.PARSE(k, 'COMMIT');
  n := EXEC_SQL.EXECUTE(k);
  SELECT COUNT(*) INTO n FROM emp;
  SINK.LINE('after commit ' || n);
  EXEC_SQL.CLOSE_CONNECTION(c);
END;)"),
            0);
  // The session counts 3 rows until the COMMIT, itself parsed and executed on the same cursor,
  // makes the fourth visible. The function code is 3 for the INSERT, where the SELECT above gave
  // 4.
  EXPECT_EQ(lines, (std::vector<std::string>{"inserted 1 function 3", "session sees 3", "after commit 4"}));
}

TEST_F(ExecSql, SessionConnectionHandles) {
  // Two handles over the session's connection: closing one leaves the
  // session connected and the other usable.
  ASSERT_EQ(run(R"(DECLARE
  a EXEC_SQL.CONNTYPE := EXEC_SQL.CURR_CONNECTION;
  b EXEC_SQL.CONNTYPE := EXEC_SQL.CURR_CONNECTION;
  k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR(a);
BEGIN
  SINK.LINE(CASE WHEN a.HANDLE <> b.HANDLE THEN 'two handles' END);
  EXEC_SQL.CLOSE_CONNECTION(a);
  SINK.LINE(CASE WHEN EXEC_SQL.IS_CONNECTED(b) THEN 'still connected' END);
END;)"),
            0);
  EXPECT_EQ(lines, (std::vector<std::string>{"two handles", "still connected"}));
  // The session can still run statements after the handle over its connection was closed.
  EXPECT_TRUE(rows("SELECT COUNT(*) FROM emp") == Rows{{"3"}});
  // With the session marked as not connected, CURR_CONNECTION gives a record whose HANDLE is null
  // instead of raising an error.
  connected = false;
  // Output piles up over the runs of one test, so the earlier lines are dropped before the next
  // comparison.
  lines.clear();
  ASSERT_EQ(run(R"(DECLARE c EXEC_SQL.CONNTYPE := EXEC_SQL.CURR_CONNECTION;
BEGIN SINK.LINE(NVL(TO_CHAR(c.HANDLE), 'no handle')); END;)"),
            0);
  EXPECT_EQ(lines, (std::vector<std::string>{"no handle"}));
}

TEST_F(ExecSql, FailedLogonPushesTheClientMessageWithoutThePassword) {
  // run gives 0 for a block that ends normally and the error number otherwise; 306500 is the
  // number of the package error.
  EXPECT_EQ(run("DECLARE c EXEC_SQL.CONNTYPE; BEGIN c := EXEC_SQL.OPEN_CONNECTION('scott/Secret99'); END;"),
            306500);
  ASSERT_EQ(pushed.size(), 1u);
  // 1017 is the database's code for a refused user name or password. The text is printed on
  // failure to show what was pushed instead.
  EXPECT_NE(pushed[0].find("1017"), std::string::npos) << pushed[0];
  // The pushed message may name the code but must not repeat the password.
  EXPECT_EQ(pushed[0].find("Secret99"), std::string::npos);
  // The parts go to the client apart: a separator inside the password is a
  // character of the password, not the start of a database name.
  EXPECT_EQ(run("DECLARE c EXEC_SQL.CONNTYPE; BEGIN c := EXEC_SQL.OPEN_CONNECTION('scott', 'tiger@x', NULL); END;"),
            306500);
  // The same three-part call with the right password connects, so the refusal above is due to the
  // password and not to the form of the call.
  EXPECT_EQ(run(R"(DECLARE c EXEC_SQL.CONNTYPE := EXEC_SQL.OPEN_CONNECTION('scott', 'tiger', NULL);
BEGIN SINK.LINE(CASE WHEN EXEC_SQL.IS_CONNECTED(c) THEN 'parts' END); EXEC_SQL.CLOSE_CONNECTION(c); END;)"),
            0);
  EXPECT_EQ(lines, (std::vector<std::string>{"parts"}));
}

TEST_F(ExecSql, MisuseRaisesPackageError) {
  // Each block stands alone and has to end in the package error at its last meaningful call.
  // Assigning a record copies the handle or cursor number, so d and j below still name something
  // that was closed through c or k.
  const char* cases[] = {
      // a made-up or closed handle
      "DECLARE c EXEC_SQL.CONNTYPE; BEGIN c.HANDLE := 77; SINK.LINE(CASE WHEN EXEC_SQL.IS_CONNECTED(c) THEN 'y' END); END;",
      "DECLARE c EXEC_SQL.CONNTYPE; BEGIN c.HANDLE := 77; SINK.LINE(CASE WHEN EXEC_SQL.IS_VOX_CONNECTION(c) THEN 'y' END); END;",
      "DECLARE c EXEC_SQL.CONNTYPE := EXEC_SQL.CURR_CONNECTION; d EXEC_SQL.CONNTYPE; BEGIN d := c;"
      " EXEC_SQL.CLOSE_CONNECTION(c); EXEC_SQL.CLOSE_CONNECTION(d); END;",
      // a cursor number never opened on that connection
      "DECLARE k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR; BEGIN k.CURS_NUM := k.CURS_NUM + 5;"
      " EXEC_SQL.PARSE(k, 'SELECT 1 FROM DUAL'); END;",
      // a statement the database refuses
      "DECLARE k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR; BEGIN EXEC_SQL.PARSE(k, 'SELEC 1'); END;",
      // a position beyond the select list
      "DECLARE k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR; n VARCHAR2(30); l HVS_INTEGER; t HVS_INTEGER;"
      " BEGIN EXEC_SQL.PARSE(k, 'SELECT id FROM emp'); EXEC_SQL.DESCRIBE_COLUMN(k, 2, n, l, t); END;",
      // a value read as another kind than defined
      "DECLARE k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR; v NUMBER; n HVS_INTEGER;"
      " BEGIN EXEC_SQL.PARSE(k, 'SELECT name FROM emp'); EXEC_SQL.DEFINE_COLUMN(k, 1, 'x', 10);"
      " n := EXEC_SQL.EXECUTE(k); n := EXEC_SQL.FETCH_ROWS(k); EXEC_SQL.COLUMN_VALUE(k, 1, v); END;",
      // a column never defined, and a variable never bound
      "DECLARE k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR; v NUMBER; n HVS_INTEGER;"
      " BEGIN EXEC_SQL.PARSE(k, 'SELECT id FROM emp'); n := EXEC_SQL.EXECUTE(k); EXEC_SQL.COLUMN_VALUE(k, 1, v); END;",
      "DECLARE k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR; v NUMBER;"
      " BEGIN EXEC_SQL.PARSE(k, 'SELECT id FROM emp'); EXEC_SQL.VARIABLE_VALUE(k, ':nothing', v); END;",
      // a NUMBER read before any row was fetched into it
      "DECLARE k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR; v NUMBER; n HVS_INTEGER;"
      " BEGIN EXEC_SQL.PARSE(k, 'SELECT id FROM emp'); EXEC_SQL.DEFINE_COLUMN(k, 1, v);"
      " n := EXEC_SQL.EXECUTE(k); EXEC_SQL.COLUMN_VALUE(k, 1, v); END;",
      // a text that is no number fetched into a NUMBER define
      "DECLARE k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR; v NUMBER; n HVS_INTEGER;"
      " BEGIN EXEC_SQL.PARSE(k, 'SELECT name FROM emp'); EXEC_SQL.DEFINE_COLUMN(k, 1, v);"
      " n := EXEC_SQL.EXECUTE(k); n := EXEC_SQL.FETCH_ROWS(k); END;",
      // a value read from a closed cursor
      "DECLARE k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR; j EXEC_SQL.CURSTYPE; v NUMBER; n HVS_INTEGER;"
      " BEGIN EXEC_SQL.PARSE(k, 'SELECT id FROM emp'); EXEC_SQL.DEFINE_COLUMN(k, 1, v);"
      " n := EXEC_SQL.EXECUTE(k); n := EXEC_SQL.FETCH_ROWS(k); j := k; EXEC_SQL.CLOSE_CURSOR(k);"
      " EXEC_SQL.COLUMN_VALUE(j, 1, v); END;",
  };
  // The block is the failure text, as the number alone would not tell which case went wrong.
  for (const char* block : cases) EXPECT_EQ(run(block), 306500) << block;
  // The first two blocks would print only if the check on the made-up handle returned at all, so
  // an empty list shows that it raised.
  EXPECT_TRUE(lines.empty());
}

// Describing needs a parsed statement but no execute. The failing call sits in a block of its own,
// so the error is caught there and the outer block can go on to look at the cursor.
TEST_F(ExecSql, DescribeAndStatusAfterFailure) {
  ASSERT_EQ(run(R"(DECLARE
  k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR;
  n VARCHAR2(30); l HVS_INTEGER; t HVS_INTEGER;
BEGIN
  EXEC_SQL.PARSE(k, 'SELECT id, name, hired FROM emp');
  FOR i IN 1 .. 3 LOOP
    EXEC_SQL.DESCRIBE_COLUMN(k, i, n, l, t);
    SINK.LINE(n || ' ' || t);
  END LOOP;
  BEGIN
    EXEC_SQL.DESCRIBE_COLUMN(k, 4, n, l, t);
  EXCEPTION WHEN EXEC_SQL.PACKAGE_ERROR THEN
    SINK.LINE('beyond ' || EXEC_SQL.LAST_ERROR_CODE);
  END;
  SINK.LINE(CASE WHEN EXEC_SQL.IS_OPEN(k) THEN 'open' END);
  EXEC_SQL.CLOSE_CURSOR(k);
  -- A number never opened on the connection: not open, and closing it does nothing.
  k.CURS_NUM := 99;
  SINK.LINE(CASE WHEN NOT EXEC_SQL.IS_OPEN(k) THEN 'closed' END);
  EXEC_SQL.CLOSE_CURSOR(k);
END;)"),
            0);
  // The type numbers are 2 for NUMBER, 1 for VARCHAR2 and 12 for DATE. Column 4 of 3 leaves code
  // 1007 and the cursor stays open. For the unknown number 99, IS_OPEN answers false and
  // CLOSE_CURSOR passes quietly, whereas PARSE on such a cursor raises the package error.
  EXPECT_EQ(lines, (std::vector<std::string>{"ID 2", "NAME 1", "HIRED 12", "beyond 1007", "open", "closed"}));
}

TEST_F(ExecSql, CutValuesReportTheirLengthAndTheTruncation) {
  // COLUMN_SIZE 5: eight and six characters both arrive cut to five, with
  // their full length and the truncation code; five arrive whole.
  ASSERT_EQ(run(R"(DECLARE
  k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR;
  v VARCHAR2(20); e NUMBER; l HVS_INTEGER; n HVS_INTEGER;
BEGIN
  EXEC_SQL.PARSE(k, 'SELECT name FROM (SELECT ''ABCDEFGH'' name FROM DUAL UNION ALL SELECT ''ABCDEF'' FROM DUAL'
                    || ' UNION ALL SELECT ''ABCDE'' FROM DUAL UNION ALL SELECT NULL FROM DUAL)');
  EXEC_SQL.DEFINE_COLUMN(k, 1, v, 5);
  n := EXEC_SQL.EXECUTE(k);
  WHILE EXEC_SQL.FETCH_ROWS(k) > 0 LOOP
    EXEC_SQL.COLUMN_VALUE(k, 1, v, e, l);
    SINK.LINE(NVL(v, 'null') || ' ' || l || ' ' || e);
  END LOOP;
END;)"),
            0);
  // Each line is value, length, code. The length is filled only for a cut value, 8 for ABCDEFGH
  // and 6 for ABCDEF, both with 1406. ABCDE fits and reports 0, not 5. NULL reports -1 with code
  // 1405.
  EXPECT_EQ(lines, (std::vector<std::string>{"ABCDE 8 1406", "ABCDE 6 1406", "ABCDE 0 0", "null -1 1405"}));
}

// Selects the same number twice, so that each row passes through a NUMBER define and a text define
// of four characters side by side.
TEST_F(ExecSql, DefinedValuesArriveAsFetchedAndStayAfterTheLastRow) {
  // Numbers of every shape and NULL through a NUMBER define, a number through
  // a VARCHAR2 define (cut like any text), and the last row's values still
  // there once the rows have ended.
  ASSERT_EQ(run(R"(DECLARE
  k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR;
  x NUMBER; v VARCHAR2(20); e NUMBER; l HVS_INTEGER; n HVS_INTEGER;
BEGIN
  EXEC_SQL.PARSE(k, 'SELECT x, x FROM (SELECT -12.5 x FROM DUAL UNION ALL SELECT 1234567890123 FROM DUAL'
                    || ' UNION ALL SELECT NULL FROM DUAL UNION ALL SELECT 0.001 FROM DUAL)');
  EXEC_SQL.DEFINE_COLUMN(k, 1, x);
  EXEC_SQL.DEFINE_COLUMN(k, 2, v, 4);
  n := EXEC_SQL.EXECUTE(k);
  WHILE EXEC_SQL.FETCH_ROWS(k) > 0 LOOP
    EXEC_SQL.COLUMN_VALUE(k, 1, x, e, l);
    SINK.LINE(NVL(TO_CHAR(x), 'null') || ' ' || e || ' ' || l || ' ' || (x + 1));
    EXEC_SQL.COLUMN_VALUE(k, 2, v, e, l);
    SINK.LINE(NVL(v, 'null') || ' ' || e || ' ' || l);
  END LOOP;
  SINK.LINE('again ' || EXEC_SQL.FETCH_ROWS(k));
  EXEC_SQL.COLUMN_VALUE(k, 1, x);
  EXEC_SQL.COLUMN_VALUE(k, 2, v);
  SINK.LINE(x || ' ' || v);
END;)"),
            0);
  // -12.5 is five characters as text and is cut to "-12." with length 5; the 13-digit number keeps
  // 1234 and reports 13. 0.001 is written .001 and just fits. NULL plus 1 is NULL, hence the line
  // that ends in a space. The loop has already met the end of the rows, so "again 0" is a second
  // fetch past it, and the values of the last row can still be read.
  EXPECT_EQ(lines, (std::vector<std::string>{"-12.5 0 0 -11.5", "-12. 1406 5", "1234567890123 0 0 1234567890124",
                                             "1234 1406 13", "null 1405 -1 ", "null 1405 -1", ".001 0 0 1.001",
                                             ".001 0 0", "again 0", ".001 .001"}));
}

// Runs one block twice with a changed bind and then parses a query on the same cursor, so both the
// rebinding and the reuse are covered. The 30 given for :r leaves room for the result, because its
// starting value is empty.
TEST_F(ExecSql, BindsByNameIgnoringCaseAndReadsValuesBack) {
  ASSERT_EQ(run(R"(DECLARE
  k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR;
  v VARCHAR2(40); d DATE; x NUMBER; n HVS_INTEGER;
BEGIN
  EXEC_SQL.PARSE(k, 'BEGIN :r := :x || ''!''; :d := TO_DATE(''2024-02-29'', ''YYYY-MM-DD''); END;');
  EXEC_SQL.BIND_VARIABLE(k, ':x', 'first');
  EXEC_SQL.BIND_VARIABLE(k, ':X', 'second');
  EXEC_SQL.BIND_VARIABLE(k, ':r', '', 30);
  EXEC_SQL.BIND_VARIABLE(k, ':d', d);
  n := EXEC_SQL.EXECUTE(k);
  EXEC_SQL.VARIABLE_VALUE(k, ':R', v);
  EXEC_SQL.VARIABLE_VALUE(k, ':d', d);
  SINK.LINE(v || ' ' || TO_CHAR(d, 'YYYY-MM-DD'));
  EXEC_SQL.BIND_VARIABLE(k, ':x', '');
  n := EXEC_SQL.EXECUTE(k);
  EXEC_SQL.VARIABLE_VALUE(k, ':r', v);
  SINK.LINE(v);
  EXEC_SQL.PARSE(k, 'SELECT COUNT(*) FROM emp WHERE id > :n');
  EXEC_SQL.BIND_VARIABLE(k, ':n', 1);
  EXEC_SQL.DEFINE_COLUMN(k, 1, x);
  n := EXEC_SQL.EXECUTE_AND_FETCH(k);
  EXEC_SQL.COLUMN_VALUE(k, 1, x);
  SINK.LINE('count ' || x || ' fetched ' || n);
END;)"),
            0);
  // :X names the same variable as :x, so 'second' replaces 'first'. An empty text is NULL, and
  // NULL joined with '!' leaves just the '!'. Rows 2 and 3 have an id above 1, which makes the
  // count 2, delivered in the 1 row that EXECUTE_AND_FETCH reports.
  EXPECT_EQ(lines, (std::vector<std::string>{"second! 2024-02-29", "!", "count 2 fetched 1"}));
}

// The block ends with its connection open and a DELETE of all rows not committed, which leaves the
// clean-up to the teardown.
TEST_F(ExecSql, TeardownRollsBackAndLogsOffOpenConnections) {
  ASSERT_EQ(run(R"(DECLARE
  c EXEC_SQL.CONNTYPE := EXEC_SQL.OPEN_CONNECTION('scott/tiger');
  k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR(c);
  n HVS_INTEGER;
BEGIN
  EXEC_SQL.PARSE(k, 'DELETE FROM emp');
  n := EXEC_SQL.EXECUTE(k);
END;)"),
            0);
  // These two calls end the package's state and release the handles, which is when the open
  // connection has to be rolled back and logged off.
  state.reset();
  handles.releaseAll();
  // All three rows are back, so the teardown did not commit the DELETE.
  EXPECT_TRUE(rows("SELECT COUNT(*) FROM emp") == Rows{{"3"}});
  // The lock the deleting connection held is gone with it.
  EXPECT_TRUE(exec("DELETE FROM emp WHERE id = 1").ok());
}

}  // namespace
