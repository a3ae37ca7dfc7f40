// Embedded SQL in the machine over a scripted connection: SELECT INTO and
// its 1403/1422, DML with SQL%ROWCOUNT and friends, explicit cursors with
// their attributes and 1001/6511, cursor FOR loops closing their cursor on
// every way out, database errors as exceptions, transaction control, and
// cursor row types described from the query.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/compile.h"
#include "engine/host_values.h"
#include "engine/image.h"
#include "engine/vm.h"
#include "sql_double.h"
#include "unit_map.h"

namespace engine::vm {
namespace {

using sqltest::Answer;
using sqltest::SqlDouble;

using Units = enginefx::UnitMap;

// EMP(EMPNO NUMBER(4), ENAME VARCHAR2(10), SAL NUMBER(7,2), DEPTNO NUMBER(2)),
// DEPT(DEPTNO NUMBER(2), DNAME VARCHAR2(14)) and C(ID NUMBER(4), I NUMBER(4)).
class EmpDescriber : public RowDescriber {
 public:
  // Table names are compared in exact upper case, although the scripts write them in lower case,
  // so the lookup counts on names arriving already folded. An unknown table gives false and leaves
  // cols untouched.
  bool describe(std::string_view, std::string_view table, std::vector<ColumnInfo>& cols) override {
    if (table == "DEPT") {
      // The three numbers are length, precision and scale. A NUMBER has no length and a VARCHAR2
      // no precision, so -1 fills the unused place and kNoScale marks a column without scale.
      cols = {{"DEPTNO", TypeKind::Number, -1, 2, 0}, {"DNAME", TypeKind::Varchar, 14, -1, kNoScale}};
      return true;
    }
    if (table == "C") {
      cols = {{"ID", TypeKind::Number, -1, 4, 0}, {"I", TypeKind::Number, -1, 4, 0}};
      return true;
    }
    if (table != "EMP") return false;
    // The sizes matter to the tests: SAL's scale of 2 is what turns a fetched 5000.456 into
    // 5000.46 once it lands in a row type field.
    cols = {{"EMPNO", TypeKind::Number, -1, 4, 0},
            {"ENAME", TypeKind::Varchar, 10, -1, kNoScale},
            {"SAL", TypeKind::Number, -1, 7, 2},
            {"DEPTNO", TypeKind::Number, -1, 2, 0}};
    return true;
  }
};

std::vector<Value> row(std::initializer_list<Value> v) { return v; }
Value txt(std::string_view s) { return Value::text(s); }
Value num(std::int64_t n) { return Value::integer(n); }

// Fixture for a script's whole way through: compile() builds and loads a unit, run() executes it
// in session, db answers its SQL from a test-supplied function and logs it, and lines collects
// what the script printed through sink.line. One session lasts for the whole test, so package
// state and output carry over from one run to the next.
class VmSqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The native routine behind sink.line. A null argument is recorded as the word NULL, so a test
    // can see that an expression was null; returning 0 reports success to the machine.
    session.addNative("SINK", "LINE", [this](std::span<Value> a, Value&) {
      lines.push_back(a[0].isNull() ? "NULL" : toText(a[0]));
      return 0;
    });
    // Compiling the specification puts SINK into units, which lets later scripts resolve
    // sink.line. The package gets no body because the native routine does the work.
    ASSERT_TRUE(compile("PACKAGE sink IS PROCEDURE line(s VARCHAR2); END;").unit);
    session.setSqlConnection(db);
  }
  // Compiles one unit against those registered so far and loads it into the session. When
  // compilation fails it returns early and main still points at the unit loaded before, so a
  // caller must look at the result before running main.
  CompileResult compile(std::string_view text) {
    CompileOptions o;
    o.describer = &describer;
    CompileResult r = compileUnit({}, text, {}, o, &units);
    if (r.hasErrors() || !r.unit) return r;
    // Specifications and standalone subprograms are registered under their name for later units to
    // refer to. A body is left out because it bears its specification's name and would replace
    // that entry; a block is left out because nothing refers to it. Compiling a specification
    // again replaces the earlier one.
    if ((r.unit->kind & (kUnitPackageBody | kUnitBlock)) == 0) units.units[r.unit->name] = r.unit;
    std::string error;
    main = session.load(r.unit, error);
    EXPECT_EQ(error, "") << text;
    return r;
  }
  RunResult run(std::string_view block) {
    CompileResult r = compile(block);
    EXPECT_FALSE(r.hasErrors()) << block << "\n"
                                << (r.diagnostics.empty() ? std::string() : formatDiagnostic(r.diagnostics[0]));
    // EXPECT_FALSE above does not stop the function, so this return keeps a failed compile from
    // running the previously loaded unit. The caller sees state Failed and error number 0.
    if (r.hasErrors() || !main) return {RunState::Failed, 0, "not compiled", {}};
    return session.run(main);
  }
  // Answers queries on EMP by department: 10 has two rows, 20 one, others none.
  void empByDept() {
    // The scripted database does not evaluate the WHERE clause: the first bind alone picks the
    // rows. A condition such as empno = e or job = m therefore changes the logged binds but not
    // the answer.
    db->answer = [](const std::string& text, const std::vector<Value>& binds) {
      Answer a;
      // rfind with start position 0 can match at the beginning only, so this is a prefix test. A
      // statement that is not a query reports three affected rows.
      if (text.rfind("SELECT", 0) != 0) {
        a.rowCount = 3;
        return a;
      }
      // A query without binds, or with a null first bind, gets the empty string, matches neither
      // department and returns no rows.
      const std::string d = binds.empty() || binds[0].isNull() ? "" : toText(binds[0]);
      if (d == "10") a.rows = {row({txt("KING"), num(5000)}), row({txt("CLARK"), num(2450)})};
      if (d == "20") a.rows = {row({txt("SMITH"), num(800)})};
      return a;
    };
  }

  // Shared with the session, so a test can change the answer function, read the log and check the
  // live cursor count while the session keeps using the same connection.
  std::shared_ptr<SqlDouble> db = std::make_shared<SqlDouble>();
  Session session;
  Units units;
  EmpDescriber describer;
  // The unit loaded last, set by compile() and executed by run().
  const Proto* main = nullptr;
  // Output piles up over all runs of a test. A test that wants to check a later run by itself
  // clears it first or looks at back().
  std::vector<std::string> lines;
};

TEST_F(VmSqlTest, SelectIntoOneNoneOrSeveralRows) {
  empByDept();
  // With d = 20 one row arrives: SMITH, 800, row count 1. With d = 30 none does: SQLCODE is 100, n
  // still holds SMITH and the row count is 0. With d = 10 two rows arrive, which is -1422.
  RunResult r = run(
      "DECLARE n VARCHAR2(10); s NUMBER; d NUMBER := 20; e NUMBER := 7;\n"
      "BEGIN\n"
      "  SELECT ename, sal INTO n, s FROM emp WHERE deptno = d AND empno = e;\n"
      "  sink.line(n || ' ' || s || ' ' || SQL%ROWCOUNT);\n"
      "  BEGIN d := 30; SELECT ename, sal INTO n, s FROM emp WHERE deptno = d;\n"
      "  EXCEPTION WHEN NO_DATA_FOUND THEN sink.line(SQLCODE || ' ' || n || ' ' || SQL%ROWCOUNT); END;\n"
      "  BEGIN d := 10; SELECT ename, sal INTO n, s FROM emp WHERE deptno = d;\n"
      "  EXCEPTION WHEN TOO_MANY_ROWS THEN sink.line(SQLCODE || ' ' || SQLERRM); END;\n"
      "END;");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "SMITH 800 1", "100 SMITH 0",
                       "-1422 HVS-01422: exact fetch returns more than requested number of rows"}));
  // Each reference is its own placeholder, bound by position.
  ASSERT_FALSE(db->log.empty());
  // The statement reaches the connection in upper case, its tokens parted by single spaces and its
  // INTO list removed, since the targets are the machine's business and not the database's.
  // Expected texts in the other tests follow the same form.
  EXPECT_EQ(db->log[0].text, "SELECT ENAME , SAL FROM EMP WHERE DEPTNO = :1 AND EMPNO = :2");
  EXPECT_EQ(db->log[0].binds, (std::vector<std::string>{"20", "7"}));
}

TEST_F(VmSqlTest, SelectIntoRecordConvertsToFieldTypes) {
  db->answer = [](const std::string&, const std::vector<Value>&) {
    Answer a;
    // SAL comes as text with three decimals on purpose: the field is NUMBER(7,2), so the value
    // must be turned into a number and also rounded, giving 5000.46.
    a.rows = {row({num(7839), txt("KING"), txt("5000.456"), num(10)})};
    return a;
  };
  RunResult r = run("DECLARE r emp%ROWTYPE; BEGIN SELECT * INTO r FROM emp WHERE empno = 7839;"
                    " sink.line(r.ename || ' ' || r.sal); END;");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(lines, std::vector<std::string>{"KING 5000.46"});
}

TEST_F(VmSqlTest, DmlAndImplicitCursorAttributes) {
  db->answer = [](const std::string& text, const std::vector<Value>&) {
    Answer a;
    // UPDATE touches no row and other statements touch two, which lets one script see both the
    // not-found and the found state of the implicit cursor.
    a.rowCount = text.rfind("UPDATE", 0) == 0 ? 0 : 2;
    return a;
  };
  // Before the first SQL statement SQL%ROWCOUNT and SQL%FOUND are null, not 0 and false. After the
  // UPDATE they are 0 and false; after the DELETE, 2 and true.
  RunResult r = run(
      "DECLARE x NUMBER := 1;\n"
      "BEGIN\n"
      "  sink.line(SQL%ROWCOUNT); IF SQL%FOUND IS NULL THEN sink.line('found null'); END IF;\n"
      "  UPDATE emp SET sal = sal WHERE 1 = 0;\n"
      "  sink.line(SQL%ROWCOUNT); IF SQL%NOTFOUND AND NOT SQL%FOUND AND NOT SQL%ISOPEN THEN sink.line('none'); END IF;\n"
      "  DELETE FROM emp WHERE deptno = x;\n"
      "  IF SQL%FOUND THEN sink.line(SQL%ROWCOUNT); END IF;\n"
      "  INSERT INTO emp (empno, ename) VALUES (x + 1, 'A' || x);\n"
      "END;");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(lines, (std::vector<std::string>{"NULL", "found null", "0", "none", "2"}));
  ASSERT_EQ(db->log.size(), 3u);
  // Only the variable is replaced: x + 1 goes out as :1 + 1 and the database does the addition.
  // The two uses of x take two placeholders, so the value 1 is bound twice.
  EXPECT_EQ(db->log[2].text, "INSERT INTO EMP ( EMPNO , ENAME ) VALUES ( :1 + 1 , 'A' || :2 )");
  EXPECT_EQ(db->log[2].binds, (std::vector<std::string>{"1", "1"}));
}

TEST_F(VmSqlTest, ExplicitCursorAttributesAndFetchPastTheEnd) {
  empByDept();
  // Between OPEN and the first FETCH, %FOUND and %NOTFOUND are null and %ROWCOUNT is 0. The third
  // FETCH finds no row: it sets %NOTFOUND but leaves n at CLARK and the count at 2, as the line
  // printed after the loop shows.
  RunResult r = run(
      "DECLARE CURSOR c(d NUMBER) IS SELECT ename, sal FROM emp WHERE deptno = d;\n"
      "  n VARCHAR2(10); s NUMBER;\n"
      "BEGIN\n"
      "  IF NOT c%ISOPEN THEN sink.line('closed'); END IF;\n"
      "  OPEN c(10);\n"
      "  IF c%FOUND IS NULL AND c%NOTFOUND IS NULL THEN sink.line('before fetch ' || c%ROWCOUNT); END IF;\n"
      "  LOOP\n"
      "    FETCH c INTO n, s;\n"
      "    EXIT WHEN c%NOTFOUND;\n"
      "    sink.line(c%ROWCOUNT || ' ' || n || ' ' || s);\n"
      "  END LOOP;\n"
      "  sink.line('after ' || n || ' ' || c%ROWCOUNT);\n"
      "  CLOSE c;\n"
      "  IF NOT c%ISOPEN THEN sink.line('closed again'); END IF;\n"
      "END;");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(lines, (std::vector<std::string>{"closed", "before fetch 0", "1 KING 5000", "2 CLARK 2450",
                                             "after CLARK 2", "closed again"}));
  EXPECT_EQ(*db->live, 0);
}

TEST_F(VmSqlTest, CursorErrors) {
  empByDept();
  // One misuse of cursor c and the error number it must end the run with. RunResult carries the
  // number as positive, whereas SQLCODE inside a script shows it negative.
  struct Case {
    const char* body;
    int number;
  } cases[] = {
      {"FETCH c INTO n;", 1001},
      {"CLOSE c;", 1001},
      {"IF c%FOUND THEN NULL; END IF;", 1001},
      {"n := c%ROWCOUNT;", 1001},
      {"OPEN c; OPEN c;", 6511},
      {"OPEN c; CLOSE c; FETCH c INTO n;", 1001},
  };
  // Each body gets a block of its own, so c starts out closed in every case whatever the case
  // before did to it.
  for (const Case& c : cases) {
    const std::string block = std::string("DECLARE CURSOR c IS SELECT ename FROM emp; n VARCHAR2(10); BEGIN ") +
                              c.body + " END;";
    RunResult r = run(block);
    EXPECT_EQ(r.state, RunState::Unhandled) << c.body;
    EXPECT_EQ(r.number, c.number) << c.body;
  }
  // Every cursor of a run is closed when the run ends.
  EXPECT_EQ(*db->live, 0);
}

TEST_F(VmSqlTest, CursorParametersAndDefaults) {
  empByDept();
  // The first OPEN takes both defaults, 20 and 'x'. The second names its arguments in reverse
  // order, yet the binds must still follow the places in the query: 10 for d first, then 'y' for
  // m.
  RunResult r = run(
      "DECLARE CURSOR c(d NUMBER := 20, m VARCHAR2 := 'x') IS SELECT ename, sal FROM emp WHERE deptno = d AND job = m;\n"
      "  n VARCHAR2(10); s NUMBER;\n"
      "BEGIN\n"
      "  OPEN c; FETCH c INTO n, s; CLOSE c; sink.line(n);\n"
      "  OPEN c(m => 'y', d => 10); FETCH c INTO n, s; CLOSE c; sink.line(n);\n"
      "END;");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(lines, (std::vector<std::string>{"SMITH", "KING"}));
  ASSERT_EQ(db->log.size(), 2u);
  EXPECT_EQ(db->log[0].binds, (std::vector<std::string>{"20", "x"}));
  EXPECT_EQ(db->log[1].binds, (std::vector<std::string>{"10", "y"}));
}

TEST_F(VmSqlTest, CursorForLoopsCloseOnEveryWayOut) {
  empByDept();
  // Reuse of c is the check here: if a loop left it open, the next loop or OPEN on it would raise
  // 6511 and the run would not finish. The first loop adds 5000 and 2450 to 7450, and since that
  // is no department, the later query with deptno = t runs a loop over no rows.
  RunResult r = run(
      "DECLARE CURSOR c(d NUMBER) IS SELECT ename, sal FROM emp WHERE deptno = d;\n"
      "  t NUMBER := 0;\n"
      "BEGIN\n"
      "  FOR e IN c(10) LOOP sink.line(e.ename || ' ' || e.sal || ' ' || c%ROWCOUNT); t := t + e.sal; END LOOP;\n"
      "  sink.line(t);\n"
      "  IF NOT c%ISOPEN THEN sink.line('closed after loop'); END IF;\n"
      "  FOR e IN c(10) LOOP EXIT; END LOOP;\n"
      "  <<outer>> FOR i IN 1..2 LOOP FOR e IN c(10) LOOP EXIT outer; END LOOP; END LOOP;\n"
      "  FOR e IN c(10) LOOP FOR f IN (SELECT ename FROM emp) LOOP GOTO done; END LOOP; END LOOP;\n"
      "  <<done>> OPEN c(10); CLOSE c;\n"
      "  BEGIN\n"
      "    FOR e IN c(10) LOOP RAISE ZERO_DIVIDE; END LOOP;\n"
      "  EXCEPTION WHEN ZERO_DIVIDE THEN OPEN c(20); IF c%ISOPEN THEN sink.line('reopened'); END IF; CLOSE c;\n"
      "  END;\n"
      "  FOR q IN (SELECT ename, sal FROM emp WHERE deptno = t) LOOP NULL; END LOOP;\n"
      "  OPEN c(20);\n"
      "  CLOSE c;\n"
      "END;");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(lines, (std::vector<std::string>{"KING 5000 1", "CLARK 2450 2", "7450", "closed after loop",
                                             "reopened"}));
  EXPECT_EQ(*db->live, 0);
  // The last statement logged is the OPEN c(20) at the end of the script, which shows that the
  // script got that far.
  EXPECT_EQ(db->log.back().binds, std::vector<std::string>{"20"});
}

TEST_F(VmSqlTest, ReturnFromACursorLoopClosesIt) {
  empByDept();
  ASSERT_TRUE(compile("FUNCTION first_name(d NUMBER) RETURN VARCHAR2 IS\n"
                      "  CURSOR c IS SELECT ename, sal FROM emp WHERE deptno = d;\n"
                      "BEGIN FOR e IN c LOOP RETURN e.ename; END LOOP; RETURN NULL; END;")
                  .unit);
  // The run is long: nothing may pile up while it goes on.
  session.addNative("SINK", "LIVE", [this](std::span<Value>, Value& res) {
    res = Value::integer(*db->live);
    return 0;
  });
  // Replaces the SINK entry that SetUp registered, so LINE has to be declared again beside LIVE
  // for scripts to go on using it.
  ASSERT_TRUE(compile("PACKAGE sink IS PROCEDURE line(s VARCHAR2); FUNCTION live RETURN NUMBER; END;").unit);
  // Each call leaves the loop on its first row with a second one unread. The live count of 0 in
  // the same run shows that RETURN closed the cursor at once.
  RunResult r = run("BEGIN sink.line(first_name(10)); sink.line(first_name(10)); sink.line(sink.live); END;");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(lines, (std::vector<std::string>{"KING", "KING", "0"}));
}

TEST_F(VmSqlTest, CursorRowTypeFromTheDescribedQuery) {
  db->answer = [](const std::string&, const std::vector<Value>&) {
    Answer a;
    // The value lies exactly halfway between two cents, so it checks that rounding to the column's
    // scale goes up, to 5000.46.
    a.rows = {row({txt("KING"), txt("5000.455")})};
    return a;
  };
  // The alias nm becomes the field's name in c%ROWTYPE, so the script reads r.nm and not r.ename.
  RunResult r = run(
      "DECLARE CURSOR c IS SELECT ename nm, sal FROM emp WHERE deptno = 10;\n"
      "  r c%ROWTYPE;\n"
      "BEGIN OPEN c; FETCH c INTO r; sink.line(r.nm || ' ' || r.sal); CLOSE c; END;");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  // The fields take the column types: SAL is NUMBER(7,2).
  EXPECT_EQ(lines, std::vector<std::string>{"KING 5000.46"});
  // FETCH INTO is checked against the described select list.
  CompileResult bad = compile(
      "DECLARE CURSOR c IS SELECT ename, sal FROM emp; n VARCHAR2(10); BEGIN OPEN c; FETCH c INTO n; END;");
  ASSERT_TRUE(bad.hasErrors());
  // Two columns are selected and one target is given. The mismatch is reported by the compiler,
  // before any cursor is opened.
  EXPECT_EQ(bad.diagnostics[0].number, 501);
  CompileResult ok = compile("DECLARE CURSOR c IS SELECT ename, sal FROM emp; r c%ROWTYPE; BEGIN r.sal := 1;"
                             " r.ename := 'x'; END;");
  EXPECT_FALSE(ok.hasErrors());
  // The query selects ENAME alone, so the row type has no SAL field, even though the table behind
  // it has such a column.
  CompileResult noField = compile("DECLARE CURSOR c IS SELECT ename FROM emp; r c%ROWTYPE; BEGIN r.sal := 1; END;");
  EXPECT_TRUE(noField.hasErrors());
}

TEST_F(VmSqlTest, DatabaseErrorsAreExceptionsWithTheirText) {
  db->answer = [](const std::string&, const std::vector<Value>&) {
    Answer a;
    // The connection reports a bare number and text. The machine adds the prefix and pads the
    // number to five digits, so 1 becomes HVS-00001 in SQLERRM and -1 in SQLCODE.
    a.error = {1, "unique constraint (SCOTT.PK_EMP) violated"};
    return a;
  };
  RunResult r = run(
      "BEGIN INSERT INTO emp (empno) VALUES (1);\n"
      "EXCEPTION WHEN DUP_VAL_ON_INDEX THEN sink.line(SQLCODE || ' ' || SQLERRM); END;");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(lines, std::vector<std::string>{"-1 HVS-00001: unique constraint (SCOTT.PK_EMP) violated"});
  db->answer = [](const std::string&, const std::vector<Value>&) {
    Answer a;
    a.error = {942, "table or view does not exist"};
    return a;
  };
  // The describer does not know NOWHERE, yet the DELETE still compiles, so the error comes from
  // the connection at run time. There the script's own exception, tied to -942, catches it.
  r = run("DECLARE e EXCEPTION; PRAGMA EXCEPTION_INIT(e, -942);\n"
          "BEGIN DELETE FROM nowhere; EXCEPTION WHEN e THEN sink.line('942 caught'); END;");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(lines.back(), "942 caught");
  // The same statement without a handler: the run ends as Unhandled and hands the number and the
  // full message to the caller.
  r = run("BEGIN DELETE FROM nowhere; END;");
  EXPECT_EQ(r.state, RunState::Unhandled);
  EXPECT_EQ(r.number, 942);
  EXPECT_EQ(r.message, "HVS-00942: table or view does not exist");
}

TEST_F(VmSqlTest, NoConnectionIsNotLoggedOn) {
  // Taking the connection away must not break the machine: a transaction statement and the opening
  // of a cursor both raise 1012, which a script can catch as NOT_LOGGED_ON.
  session.setSqlConnection(nullptr);
  RunResult r = run("BEGIN COMMIT; EXCEPTION WHEN NOT_LOGGED_ON THEN sink.line(SQLCODE); END;");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(lines, std::vector<std::string>{"-1012"});
  r = run("DECLARE CURSOR c IS SELECT ename FROM emp; BEGIN OPEN c; END;");
  EXPECT_EQ(r.number, 1012);
}

TEST_F(VmSqlTest, TransactionControl) {
  // The optional words WORK and SAVEPOINT are dropped and savepoint names are put in upper case,
  // so the different spellings reach the connection in one form each.
  RunResult r = run("BEGIN SAVEPOINT a; COMMIT WORK; SAVEPOINT b; ROLLBACK TO SAVEPOINT b; ROLLBACK TO a;"
                    " ROLLBACK WORK; ROLLBACK; END;");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(db->transactions, (std::vector<std::string>{"SAVEPOINT A", "COMMIT", "SAVEPOINT B", "ROLLBACK TO B",
                                                        "ROLLBACK TO A", "ROLLBACK", "ROLLBACK"}));
}

TEST_F(VmSqlTest, PackageCursorsStayOpenAcrossRuns) {
  empByDept();
  ASSERT_TRUE(compile("PACKAGE pk IS PROCEDURE start(d NUMBER); FUNCTION next_name RETURN VARCHAR2; END;").unit);
  ASSERT_TRUE(compile("PACKAGE BODY pk IS\n"
                      "  CURSOR c(d NUMBER) IS SELECT ename, sal FROM emp WHERE deptno = d;\n"
                      "  PROCEDURE start(d NUMBER) IS BEGIN OPEN c(d); END;\n"
                      "  FUNCTION next_name RETURN VARCHAR2 IS r c%ROWTYPE; BEGIN\n"
                      "    FETCH c INTO r; IF c%NOTFOUND THEN CLOSE c; RETURN 'end'; END IF; RETURN r.ename;\n"
                      "  END;\n"
                      "END;")
                  .unit);
  // The cursor belongs to the package, not to the block, so it outlives the run. This run opens it
  // and reads KING; the next one goes on with CLARK, then meets the end, where next_name closes
  // it.
  ASSERT_EQ(run("BEGIN pk.start(10); sink.line(pk.next_name); END;").state, RunState::Finished);
  ASSERT_EQ(run("BEGIN sink.line(pk.next_name); sink.line(pk.next_name); END;").state, RunState::Finished);
  EXPECT_EQ(lines, (std::vector<std::string>{"KING", "CLARK", "end"}));
  EXPECT_EQ(*db->live, 0);
  // The run before closed the cursor, so another fetch raises 1001 and does not start the query
  // again.
  RunResult r = run("BEGIN sink.line(pk.next_name); END;");
  EXPECT_EQ(r.number, 1001);
}

// A cursor declared in a package specification is opened, fetched and
// closed from the package body and from other units, its query's values
// (a parameter default, a package variable) taken where it was declared.
TEST_F(VmSqlTest, SpecificationCursorsOpenFromOtherUnits) {
  empByDept();
  ASSERT_TRUE(compile("PACKAGE pk IS\n"
                      "  dflt NUMBER := 20;\n"
                      "  CURSOR c(d NUMBER := dflt) IS SELECT ename, sal FROM emp WHERE deptno = d;\n"
                      "  CURSOR e IS SELECT ename, sal FROM emp WHERE deptno = dflt;\n"
                      "  PROCEDURE start;\n"
                      "END;")
                  .unit);
  ASSERT_TRUE(compile("PACKAGE BODY pk IS PROCEDURE start IS BEGIN OPEN c(10); END; END;").unit);
  // pk.start opens c with 10 in the body and the block fetches KING from it. OPEN pk.c without
  // argument takes dflt, still 20, and finds SMITH. Once dflt is 10, the loop over pk.e reads KING
  // and CLARK. The last loop passes the block's own d, 99, and finds nothing.
  const char* block =
      "DECLARE\n"
      "  d NUMBER := 99;\n"  // not the cursor's D nor the package's DFLT
      "  n VARCHAR2(10); s NUMBER; r pk.c%ROWTYPE;\n"
      "BEGIN\n"
      "  pk.start; FETCH pk.c INTO r; sink.line(r.ename); CLOSE pk.c;\n"
      "  OPEN pk.c; FETCH pk.c INTO n, s; sink.line(n || ' ' || pk.c%ROWCOUNT); CLOSE pk.c;\n"
      "  pk.dflt := 10;\n"
      "  FOR x IN pk.e LOOP sink.line(x.ename); END LOOP;\n"
      "  FOR x IN pk.c(d) LOOP sink.line(x.ename); END LOOP;\n"
      "END;";
  RunResult r = run(block);
  EXPECT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(lines, (std::vector<std::string>{"KING", "SMITH 1", "KING", "CLARK"}));
  std::vector<std::string> binds;
  // Reduces the log to the first bind of each query, with a dash for a query that had none, so
  // that one comparison covers the values and their order.
  for (const auto& e : db->log) binds.push_back(e.binds.empty() ? "-" : e.binds[0]);
  EXPECT_EQ(binds, (std::vector<std::string>{"10", "20", "10", "99"}));
  EXPECT_EQ(*db->live, 0);
}

// A specification's cursor given with its row type only takes its query
// from the package body, whose code opens it; other units open it through
// the body at run time, so a body compiled again brings its new query.
TEST_F(VmSqlTest, SpecificationCursorsCompletedInTheBody) {
  empByDept();
  ASSERT_TRUE(compile("PACKAGE pk IS\n"
                      "  TYPE rt IS RECORD (ename VARCHAR2(10), sal NUMBER);\n"
                      "  CURSOR c(d NUMBER) RETURN rt;\n"
                      "  FUNCTION first_name(d NUMBER) RETURN VARCHAR2;\n"
                      "END;")
                  .unit);
  // Both declarations of c must agree on parameter and row type; the body's one adds the query.
  // The body's function passes an expression, d + 0, so the parameter takes a computed value and
  // not just a variable.
  CompileResult body = compile("PACKAGE BODY pk IS\n"
                                "  CURSOR c(d NUMBER) RETURN rt IS SELECT ename, sal FROM emp WHERE deptno = d;\n"
                                "  FUNCTION first_name(d NUMBER) RETURN VARCHAR2 IS r rt; BEGIN\n"
                                "    OPEN c(d + 0); FETCH c INTO r; CLOSE c; RETURN r.ename;\n"
                                "  END;\n"
                                "END;");
  // The streamed text is evaluated only when the assertion fails, so diagnostics[0] is not touched
  // while the list is empty.
  ASSERT_FALSE(body.hasErrors()) << formatDiagnostic(body.diagnostics[0]);
  RunResult r = run("BEGIN sink.line(pk.first_name(20)); sink.line(pk.first_name(10)); END;");
  EXPECT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(lines, (std::vector<std::string>{"SMITH", "KING"}));
  EXPECT_EQ(*db->live, 0);

  lines.clear();
  // The block works on the one cursor the package owns. A second OPEN while it is open raises the
  // predefined exception and leaves it open, so the CLOSE that follows succeeds. The loop then
  // opens it with 20 and closes it again, as %ISOPEN confirms.
  const char* other =
      "DECLARE r pk.rt;\n"
      "BEGIN\n"
      "  OPEN pk.c(10); FETCH pk.c INTO r; sink.line(r.ename || ' ' || pk.c%ROWCOUNT);\n"
      "  BEGIN OPEN pk.c(20); EXCEPTION WHEN CURSOR_ALREADY_OPEN THEN sink.line('still open'); END;\n"
      "  CLOSE pk.c;\n"
      "  FOR x IN pk.c(20) LOOP sink.line(x.ename); END LOOP;\n"
      "  IF NOT pk.c%ISOPEN THEN sink.line('closed'); END IF;\n"
      "END;";
  r = run(other);
  EXPECT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(lines, (std::vector<std::string>{"KING 1", "still open", "SMITH", "closed"}));
  EXPECT_EQ(db->log.back().binds, std::vector<std::string>{"20"});
  EXPECT_EQ(*db->live, 0);

  // The body compiled again: a unit loaded afterwards opens the new query.
  body = compile("PACKAGE BODY pk IS\n"
                 "  CURSOR c(d NUMBER) RETURN rt IS SELECT ename, sal FROM emp WHERE deptno = d + 10;\n"
                 "  FUNCTION first_name(d NUMBER) RETURN VARCHAR2 IS BEGIN RETURN NULL; END;\n"
                 "END;");
  ASSERT_FALSE(body.hasErrors()) << formatDiagnostic(body.diagnostics[0]);
  lines.clear();
  r = run("DECLARE r pk.rt; BEGIN OPEN pk.c(10); FETCH pk.c INTO r; sink.line(r.ename); CLOSE pk.c; END;");
  EXPECT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(lines, std::vector<std::string>{"KING"});  // the double answers by the bound value
  // The rows cannot tell the old query from the new one, since the bind is 10 either way. The
  // changed text in the log is the proof that the new body was used.
  EXPECT_NE(db->log.back().text.find("+ 10"), std::string::npos) << db->log.back().text;
}

// Without a body there is no query to open: the open fails at run time as a
// call to a subprogram without body does.
TEST_F(VmSqlTest, SpecificationCursorWithoutBodyFailsWhenOpened) {
  empByDept();
  ASSERT_TRUE(compile("PACKAGE pk IS TYPE rt IS RECORD (ename VARCHAR2(10)); CURSOR c RETURN rt; END;").unit);
  RunResult r = run("BEGIN OPEN pk.c; END;");
  EXPECT_EQ(r.state, RunState::Unhandled);
  EXPECT_EQ(r.number, 6508);
  // The failure comes before anything is sent to the connection.
  EXPECT_TRUE(db->log.empty());
}

TEST_F(VmSqlTest, CompiledImagesCarryTheirSql) {
  empByDept();
  // s is both bind and target of the SELECT INTO: 20 has to be bound before 800 is stored into it.
  // The expected output is KING, CLARK, SMITH 800 and the row count 3.
  RunResult r = run(
      "DECLARE CURSOR c(d NUMBER) IS SELECT ename, sal FROM emp WHERE deptno = d; n VARCHAR2(10); s NUMBER;\n"
      "BEGIN\n"
      "  FOR e IN c(10) LOOP sink.line(e.ename); END LOOP;\n"
      "  s := 20; SELECT ename, sal INTO n, s FROM emp WHERE deptno = s; sink.line(n || ' ' || s);\n"
      "  UPDATE emp SET sal = 0; sink.line(SQL%ROWCOUNT); SAVEPOINT a;\n"
      "END;");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  image::CompiledUnit unit;
  std::string detail;
  // run() has left main at the block just executed, and that is the unit captured. It is then
  // turned into bytes and back, so what runs below comes from the bytes alone.
  ASSERT_EQ(image::capture(session, *main, unit, detail), image::ImageStatus::Ok) << detail;
  const std::vector<std::uint8_t> bytes = image::flatten(unit);
  image::CompiledUnit back;
  ASSERT_EQ(image::inflate(bytes, back, detail), image::ImageStatus::Ok) << detail;
  // Nothing is compiled into this session. It is given just the native routine and a connection,
  // so the SQL texts, binds and cursor it uses must come from the image.
  Session fresh;
  std::vector<std::string> again;
  fresh.addNative("SINK", "LINE", [&again](std::span<Value> a, Value&) {
    again.push_back(toText(a[0]));
    return 0;
  });
  auto db2 = std::make_shared<SqlDouble>();
  // A separate connection with the same answers keeps the two logs apart, so the savepoint found
  // in db2 can only come from the second run.
  db2->answer = db->answer;
  fresh.setSqlConnection(db2);
  image::Linker linker(fresh);
  r = fresh.run(linker.install(back));
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(again, lines);
  EXPECT_EQ(db2->transactions, std::vector<std::string>{"SAVEPOINT A"});
}

// Host variables as a name -> value map; reading an unknown one is 6502.
class MapHosts : public HostValues {
 public:
  // Returns 0 with the value in out, or an error number that the machine raises in the script; out
  // is left alone for an unknown name.
  int get(std::string_view name, Value& out) override {
    auto it = values.find(std::string(name));
    if (it == values.end()) return kValueError;
    out = it->second;
    return 0;
  }
  // Writing creates a name that does not exist yet, which is why a script may assign :total or
  // :who without the test preparing them.
  int set(std::string_view name, const Value& v) override {
    values[std::string(name)] = v;
    return 0;
  }
  std::map<std::string, Value> values;
};

TEST_F(VmSqlTest, HostVariablesInCodeAndAsBindsAndTargets) {
  empByDept();
  auto hosts = std::make_shared<MapHosts>();
  // The key is in upper case because the machine asks for host names that way: the script's :d is
  // looked up as D, and :total is found again as TOTAL below.
  hosts->values["D"] = num(10);
  session.setHostValues(hosts);
  // The loop binds d as 10 and sums 5000 and 2450 into total. The script then sets d to 20, and
  // the following SELECT has to read the new value from the host and write its columns straight
  // into who and pay.
  RunResult r = run(
      "BEGIN\n"
      "  :total := 0;\n"
      "  FOR e IN (SELECT ename, sal FROM emp WHERE deptno = :d) LOOP :total := :total + e.sal; END LOOP;\n"
      "  :d := 20;\n"
      "  SELECT ename, sal INTO :who, :pay FROM emp WHERE deptno = :d;\n"
      "END;");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(toText(hosts->values["TOTAL"]), "7450");
  EXPECT_EQ(toText(hosts->values["WHO"]), "SMITH");
  EXPECT_EQ(toText(hosts->values["PAY"]), "800");
  EXPECT_EQ(db->log.back().binds, std::vector<std::string>{"20"});
  r = run("BEGIN :x := :nosuch; END;");
  EXPECT_EQ(r.number, 6502);
  // Without a provider of host values the block still compiles, and the assignment fails at run
  // time with 6501. That differs from the 6502 of a provider that does not know the name.
  session.setHostValues(nullptr);
  r = run("BEGIN :total := 1; END;");
  EXPECT_EQ(r.number, 6501);
}

}  // namespace
}  // namespace engine::vm

namespace engine::vm {
namespace {

// WHERE CURRENT OF names the row the cursor fetched last by its address,
// bound after the statement's own values; a loop record's cursor works too.
TEST_F(VmSqlTest, WhereCurrentOfBindsTheFetchedRowAddress) {
  db->answer = [](const std::string& text, const std::vector<Value>&) {
    Answer a;
    if (text.rfind("SELECT", 0) == 0) {
      a.rows = {row({txt("KING"), num(5000)}), row({txt("CLARK"), num(2450)})};
      // Addresses run parallel to rows: 17 belongs to KING and 42 to CLARK, so each bind below
      // tells which row a statement was aimed at.
      a.addresses = {txt("17"), txt("42")};
    } else {
      a.rowCount = 1;
    }
    return a;
  };
  RunResult r = run(
      "DECLARE CURSOR c IS SELECT ename, sal FROM emp FOR UPDATE;\n"
      "  n VARCHAR2(10); s NUMBER;\n"
      "BEGIN\n"
      "  OPEN c;\n"
      "  FETCH c INTO n, s;\n"
      "  UPDATE emp SET sal = s + 1 WHERE CURRENT OF c;\n"
      "  sink.line(SQL%ROWCOUNT);\n"
      "  FETCH c INTO n, s;\n"
      "  DELETE FROM emp WHERE CURRENT OF c;\n"
      "  CLOSE c;\n"
      "  FOR e IN c LOOP\n"
      "    UPDATE emp SET ename = LOWER(e.ename) WHERE CURRENT OF c;\n"
      "  END LOOP;\n"
      "END;");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(lines, std::vector<std::string>{"1"});
  std::vector<std::pair<std::string, std::vector<std::string>>> dml;
  // Opening the cursor logs its query too, so the SELECTs are filtered out. What remains is one
  // UPDATE and the DELETE from the explicit fetches, then one UPDATE for each of the two loop
  // rows.
  for (const auto& e : db->log)
    if (e.text.rfind("SELECT", 0) != 0) dml.emplace_back(e.text, e.binds);
  ASSERT_EQ(dml.size(), 4u);
  // The address takes the next free placeholder. Here s already uses :1, so the row address is :2;
  // the DELETE has no value of its own and its address is :1.
  EXPECT_NE(dml[0].first.find("WHERE ROWID = :2"), std::string::npos) << dml[0].first;
  EXPECT_EQ(dml[0].second, (std::vector<std::string>{"5000", "17"}));
  EXPECT_NE(dml[1].first.find("WHERE ROWID = :1"), std::string::npos) << dml[1].first;
  EXPECT_EQ(dml[1].second, std::vector<std::string>{"42"});
  EXPECT_EQ(dml[2].second, (std::vector<std::string>{"KING", "17"}));
  EXPECT_EQ(dml[3].second, (std::vector<std::string>{"CLARK", "42"}));
  EXPECT_EQ(*db->live, 0);
}

TEST_F(VmSqlTest, WhereCurrentOfErrors) {
  db->answer = [](const std::string& text, const std::vector<Value>&) {
    Answer a;
    if (text.rfind("SELECT", 0) == 0) a.rows = {row({txt("KING")})};  // no row addresses
    return a;
  };
  // A closed cursor, and a query that reads no row addresses.
  for (const char* body : {"DELETE FROM emp WHERE CURRENT OF c;",
                           "OPEN c; FETCH c INTO n; DELETE FROM emp WHERE CURRENT OF c;"}) {
    RunResult r = run(std::string("DECLARE CURSOR c IS SELECT ename FROM emp; n VARCHAR2(10); BEGIN ") + body +
                      " END;");
    EXPECT_EQ(r.state, RunState::Unhandled) << body;
    // The body that starts with OPEN has a fetched row but no address to name it by, which is
    // 1410. The other one uses a cursor never opened, which is 1001.
    EXPECT_EQ(r.number, std::string_view(body).rfind("OPEN", 0) == 0 ? 1410 : 1001) << body;
  }
  // No current row: before the first fetch and past the last.
  db->answer = [](const std::string& text, const std::vector<Value>&) {
    Answer a;
    if (text.rfind("SELECT", 0) == 0) {
      a.rows = {row({txt("KING")})};
      a.addresses = {txt("7")};
    }
    return a;
  };
  // The first body has opened the cursor but not fetched. The second fetches the single row and
  // then runs past the end, so the address of that row must no longer count as current.
  for (const char* body : {"OPEN c; UPDATE emp SET sal = 0 WHERE CURRENT OF c;",
                           "OPEN c; FETCH c INTO n; FETCH c INTO n; DELETE FROM emp WHERE CURRENT OF c;"}) {
    const std::size_t before = db->log.size();
    RunResult r = run(std::string("DECLARE CURSOR c IS SELECT ename FROM emp FOR UPDATE; n VARCHAR2(10); BEGIN ") +
                      body + " END;");
    EXPECT_EQ(r.state, RunState::Unhandled) << body;
    EXPECT_EQ(r.number, 1002) << body;
    EXPECT_EQ(db->log.size(), before + 1) << body;  // the query only: nothing was changed
  }
  EXPECT_EQ(*db->live, 0);
}

}  // namespace
}  // namespace engine::vm

namespace engine::vm {
namespace {

// Which names of a SQL statement are Halvec values (binds) and which stay
// SQL, per statement kind: inside SQL a column beats a variable wherever a
// column is in scope (its own query's tables and those of the queries
// around it, never the INSERT target); aliases and table names qualify
// columns; elements, fields and package variables are binds.
TEST_F(VmSqlTest, NameResolutionInEveryStatementKind) {
  // A statement as written in a block, the text the connection must receive for it and the values
  // bound, in placeholder order.
  struct Case {
    const char* stmt;
    const char* text;
    std::vector<std::string> binds;
  };
  // A name missing from the binds is as telling as one present. In e.sal > sal both sides are
  // EMP's column, so nothing is bound, while DEPT has no SAL and the same name there binds the
  // variable's 5. Likewise i is bound beside EMP but stays a column in the UPDATE of C.
  const Case cases[] = {
      // SELECT INTO: sal is EMP's column, i the variable.
      {"SELECT COUNT(*) INTO k FROM emp WHERE sal > i;", "SELECT COUNT ( * ) FROM EMP WHERE SAL > :1", {"2"}},
      {"SELECT COUNT(*) INTO k FROM emp e WHERE e.sal > sal;", "SELECT COUNT ( * ) FROM EMP E WHERE E.SAL > SAL",
       {}},
      {"SELECT COUNT(*) INTO k FROM dept WHERE deptno > sal;", "SELECT COUNT ( * ) FROM DEPT WHERE DEPTNO > :1",
       {"5"}},
      // A subquery sees the outer query's columns; the outer query not the subquery's.
      {"SELECT COUNT(*) INTO k FROM dept d WHERE EXISTS (SELECT 1 FROM emp WHERE deptno = d.deptno AND ename = dname);",
       "SELECT COUNT ( * ) FROM DEPT D WHERE EXISTS ( SELECT 1 FROM EMP WHERE DEPTNO = D.DEPTNO AND ENAME = DNAME )",
       {}},
      {"SELECT COUNT(*) INTO k FROM dept WHERE dname = ename AND deptno IN (SELECT deptno FROM emp);",
       "SELECT COUNT ( * ) FROM DEPT WHERE DNAME = :1 AND DEPTNO IN ( SELECT DEPTNO FROM EMP )", {"X"}},
      // An alias named like a variable qualifies a column.
      {"SELECT ename INTO dname FROM emp i WHERE i.empno = e;", "SELECT ENAME FROM EMP I WHERE I.EMPNO = :1", {"7"}},
      // Elements, fields, package variables; SQL functions stay SQL around them.
      {"SELECT NVL(MAX(sal), ids(1)) INTO k FROM emp WHERE ename = LOWER(r.f) AND sal > lim.min_sal;",
       "SELECT NVL ( MAX ( SAL ) , :1 ) FROM EMP WHERE ENAME = LOWER ( :2 ) AND SAL > :3", {"11", "F", "1000"}},
      // INSERT VALUES: the target's columns are not in scope.
      {"INSERT INTO c VALUES (ids(1), i);", "INSERT INTO C VALUES ( :1 , :2 )", {"11", "2"}},
      {"INSERT INTO c (id, i) SELECT empno, i FROM emp;", "INSERT INTO C ( ID , I ) SELECT EMPNO , :1 FROM EMP",
       {"2"}},
      // UPDATE and DELETE see their table's columns.
      {"UPDATE c SET i = i + 1 WHERE id = ids(1);", "UPDATE C SET I = I + 1 WHERE ID = :1", {"11"}},
      {"DELETE FROM emp WHERE sal < lim.min_sal AND ename = ids(1) || dname;",
       "DELETE FROM EMP WHERE SAL < :1 AND ENAME = :2 || :3", {"1000", "11", "D"}},
      // A cursor loop's query.
      {"FOR x IN (SELECT ename FROM emp WHERE empno = ids(1) + e) LOOP NULL; END LOOP;",
       "SELECT ENAME FROM EMP WHERE EMPNO = :1 + :2", {"11", "7"}},
  };
  ASSERT_TRUE(compile("PACKAGE lim IS min_sal NUMBER := 1000; END;").unit);
  db->answer = [](const std::string& text, const std::vector<Value>&) {
    Answer a;
    // One row with the number 1 satisfies every SELECT INTO in the table, whether its target is a
    // number or a string, so no case fails with 1403 or 1422.
    if (text.rfind("SELECT", 0) == 0) a.rows = {row({num(1)})};
    return a;
  };
  for (const Case& c : cases) {
    // Each case declares the variables afresh, so a value stored by one statement, such as the one
    // selected into dname, does not reach the next. Several names match columns of EMP, DEPT or C
    // on purpose, and their values differ so that a wrong bind shows up.
    RunResult r = run(std::string("DECLARE TYPE nt IS TABLE OF NUMBER INDEX BY HVS_INTEGER; ids nt;"
                                  " TYPE rt IS RECORD (f VARCHAR2(5)); r rt;"
                                  " sal NUMBER := 5; i NUMBER := 2; e NUMBER := 7; ename VARCHAR2(10) := 'X';"
                                  " dname VARCHAR2(10) := 'D'; k NUMBER;"
                                  " BEGIN ids(1) := 11; r.f := 'F'; ") +
                      c.stmt + " END;");
    ASSERT_EQ(r.state, RunState::Finished) << c.stmt << ": " << r.message;
    ASSERT_FALSE(db->log.empty());
    // A case sends a single statement, so the last log entry is the one to compare.
    EXPECT_EQ(db->log.back().text, c.text) << c.stmt;
    EXPECT_EQ(db->log.back().binds, c.binds) << c.stmt;
  }
}

}  // namespace
}  // namespace engine::vm
