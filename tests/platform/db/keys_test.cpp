// Keys and constraints: primary keys refuse NULL, checks report 2290 under
// their own names, foreign keys tell a missing parent from children left
// behind, tables renamed whole, DROP TABLE under a view.
#include "db_fixture.h"

#include "platform/db/src/connection.h"

using namespace db;
using namespace dbtest;

namespace {

// Tests work mainly through s_, the SCOTT session. ADAM holds the same developer grants, so a
// refusal he meets on SCOTT's tables comes from who owns them.
class Keys : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    admin_ = logon("/");
    ASSERT_TRUE(admin_);
    ASSERT_TRUE(admin_->execute("CREATE USER scott IDENTIFIED BY tiger").ok());
    ASSERT_TRUE(admin_->execute("CREATE USER adam IDENTIFIED BY pw").ok());
    grantDeveloper(*admin_, "SCOTT");
    grantDeveloper(*admin_, "ADAM");
    s_ = logon("scott/tiger");
    ASSERT_TRUE(s_);
  }
  // For statements that must succeed. A failure is recorded with its SQL and the test goes on, so
  // later failures may only be consequences of the first one reported.
  void ok(std::string_view sql) {
    const Status st = run(*s_, sql);
    EXPECT_TRUE(st.ok()) << sql << ": " << st.render();
  }
  std::unique_ptr<Session> admin_, s_;
};

TEST_F(Keys, PrimaryKeyColumnsRefuseNullAndAreListedNotNullable) {
  ok("CREATE TABLE t1 (id NUMBER(3) PRIMARY KEY, nm VARCHAR2(10))");
  ok("CREATE TABLE t2 (a NUMBER, b VARCHAR2(5), c NUMBER, CONSTRAINT t2_pk PRIMARY KEY (a, b))");
  // The key is declared together with an explicit NOT NULL and beside a column with a default, to
  // show that neither disturbs the key's own NULL check.
  ok("CREATE TABLE t3 (id NUMBER CONSTRAINT t3_pk PRIMARY KEY NOT NULL, n NUMBER DEFAULT 1)");
  struct Case {
    const char* sql;
    const char* column;  // the one named in the error
  } const cases[] = {
      {"INSERT INTO t1 VALUES (NULL, 'a')", "SCOTT.T1.ID"},
      {"INSERT INTO t2 VALUES (1, NULL, 1)", "SCOTT.T2.B"},
      {"INSERT INTO t2 (b, c) VALUES ('x', 1)", "SCOTT.T2.A"},
      {"INSERT INTO t3 (n) VALUES (2)", "SCOTT.T3.ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const Status st = run(*s_, c.sql);
    EXPECT_EQ(st.number, 1400);
    // Compares the whole text, so the column must be named with schema and table. A key column
    // left out of the insert list counts as NULL: (b, c) on t2 names T2.A.
    EXPECT_EQ(st.text, std::string("cannot insert NULL into ") + c.column);
  }
  // Columns outside the key still take NULL. The t1 row also gives the UPDATE below something to
  // change; on an empty table it would succeed without testing anything.
  ok("INSERT INTO t1 VALUES (1, NULL)");
  ok("INSERT INTO t2 VALUES (1, 'x', NULL)");
  EXPECT_EQ(run(*s_, "UPDATE t1 SET id = NULL").number, 1400);
  EXPECT_EQ(rowsOf(*s_, "SELECT COUNT(*) FROM t1 WHERE id IS NULL"), (Rows{{"0"}}));
  // T3.N has a default but stays nullable, and T2.C stays nullable beside the two columns of the
  // composite key.
  EXPECT_EQ(rowsOf(*s_, "SELECT table_name || '.' || column_name, nullable FROM all_tab_columns "
                        "WHERE owner = 'SCOTT' ORDER BY table_name, column_id"),
            (Rows{{"T1.ID", "N"}, {"T1.NM", "Y"}, {"T2.A", "N"}, {"T2.B", "N"}, {"T2.C", "Y"},
                  {"T3.ID", "N"}, {"T3.N", "Y"}}));
}

TEST_F(Keys, CheckViolationsAre2290UnderTheCheckName) {
  ok("CREATE TABLE b (sal NUMBER(7,2) CHECK (sal > 0))");
  ok("CREATE TABLE e (code VARCHAR2(3) CHECK (code IN ('A', 'B')))");
  ok("CREATE TABLE d (sal NUMBER(7,2), CONSTRAINT d_pos CHECK (sal > 0))");
  // One check on a column and one on the table, both unnamed, so a single table has to yield two
  // different generated names.
  ok("CREATE TABLE w (d DATE CHECK (d > TO_DATE('2000-01-01', 'YYYY-MM-DD')), n NUMBER(3), CHECK (n <> 7))");
  // The UPDATE cases on w need a row to act on.
  ok("INSERT INTO w VALUES (TO_DATE('2001-01-01', 'YYYY-MM-DD'), 1)");
  struct Case {
    const char* sql;
    int number;
    const char* name;  // the constraint named, or "" for a type check's own text
  } const cases[] = {
      {"INSERT INTO b VALUES (-5)", 2290, "SYS_C"},
      {"INSERT INTO e VALUES ('C')", 2290, "SYS_C"},
      {"INSERT INTO d VALUES (-5)", 2290, "D_POS"},
      {"INSERT INTO w VALUES (TO_DATE('1999-01-01', 'YYYY-MM-DD'), 1)", 2290, "SYS_C"},
      {"INSERT INTO w VALUES (NULL, 7)", 2290, "SYS_C"},
      {"UPDATE w SET n = 7", 2290, "SYS_C"},
      // The column types' own checks keep their numbers beside a user's check.
      {"INSERT INTO b VALUES (123456.5)", 1438, ""},
      {"INSERT INTO e VALUES ('ABCD')", 1401, ""},
      {"UPDATE w SET n = 1000", 1438, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const Status st = run(*s_, c.sql);
    EXPECT_EQ(st.number, c.number) << st.render();
    if (*c.name) EXPECT_NE(st.text.find(std::string("check constraint violated: ") + c.name), std::string::npos) << st.text;
  }
  // Each unnamed check has a name of its own, higher than any before it.
  std::vector<std::string> names;
  // Listed in the order the checks were declared above: b, e, then the two of w. The comparison
  // below depends on it.
  for (const char* sql : {"INSERT INTO b VALUES (-5)", "INSERT INTO e VALUES ('C')",
                          "INSERT INTO w VALUES (TO_DATE('1999-01-01', 'YYYY-MM-DD'), 1)",
                          "INSERT INTO w VALUES (NULL, 7)"})
    names.push_back(run(*s_, sql).text);
  // Whole error texts are compared as strings, so the generated numbers must also sort as text;
  // SYS_C9 followed by SYS_C10 would fail here. Being strict, it rules out equal names too.
  for (std::size_t i = 1; i < names.size(); ++i) EXPECT_LT(names[i - 1], names[i]);
}

TEST_F(Keys, ForeignKeysTellAMissingParentFromChildrenLeftBehind) {
  ok("CREATE TABLE dept (id NUMBER PRIMARY KEY, nm VARCHAR2(10))");
  ok("CREATE TABLE emp (id NUMBER, dept_id NUMBER REFERENCES dept (id))");
  // A table that refers to itself, so parent and child are rows of one table and both errors must
  // be told apart there as well.
  ok("CREATE TABLE node (id NUMBER PRIMARY KEY, up NUMBER REFERENCES node (id))");
  ok("INSERT INTO dept VALUES (10, 'a')");
  ok("INSERT INTO emp VALUES (1, 10)");
  ok("INSERT INTO node VALUES (1, NULL)");
  ok("INSERT INTO node VALUES (2, 1)");
  const std::string parent = "integrity constraint violated: parent key not found";
  const std::string child = "integrity constraint violated: child record found";
  struct Case {
    const char* sql;
    int number;
    // A reference to one of the two strings above, which outlive the table of cases.
    const std::string& text;
  } const cases[] = {
      {"DELETE FROM dept WHERE id = 10", 2292, child},
      {"UPDATE dept SET id = 11 WHERE id = 10", 2292, child},
      {"INSERT INTO emp VALUES (2, 99)", 2291, parent},
      {"UPDATE emp SET dept_id = 99", 2291, parent},
      {"DELETE FROM node WHERE id = 1", 2292, child},
      {"UPDATE node SET up = 5 WHERE id = 2", 2291, parent},
  };
  // Each statement is refused and changes nothing, so the cases do not depend on their order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const Status st = run(*s_, c.sql);
    EXPECT_EQ(st.number, c.number);
    EXPECT_EQ(st.text, c.text);
  }
  // The parent still has a child here; a change that leaves its key alone must pass.
  ok("UPDATE dept SET nm = 'b'");
  // With the child gone, the same DELETE that was refused above goes through.
  ok("DELETE FROM emp");
  ok("DELETE FROM dept WHERE id = 10");
}

TEST_F(Keys, RenameKeepsTheTableWhole) {
  ok("CREATE TABLE dept (id NUMBER PRIMARY KEY)");
  // Carries a key, NOT NULL, a foreign key and an unnamed check, and gets an index and a grant
  // below, so that a rename losing one of them shows up.
  ok("CREATE TABLE emp (id NUMBER PRIMARY KEY, nm VARCHAR2(10) NOT NULL, dept_id NUMBER REFERENCES dept (id),"
     " CHECK (id > 0))");
  ok("CREATE INDEX emp_nm ON emp (nm)");
  ok("INSERT INTO dept VALUES (10)");
  ok("INSERT INTO emp VALUES (1, 'one', 10)");
  ok("GRANT SELECT ON emp TO adam");
  ok("COMMIT");
  ok("ALTER TABLE emp RENAME TO emp3");
  EXPECT_EQ(rowsOf(*s_, "SELECT id, nm FROM emp3"), (Rows{{"1", "one"}}));
  EXPECT_EQ(run(*s_, "SELECT id FROM emp").number, err::kNoSuchObject);
  // Its key, checks, NOT NULL and foreign key go with it.
  EXPECT_EQ(run(*s_, "INSERT INTO emp3 VALUES (1, 'x', NULL)").number, err::kUniqueViolated);
  // Each row breaks one rule: -1 the check, the NULL name NOT NULL, and 99 the foreign key.
  EXPECT_EQ(run(*s_, "INSERT INTO emp3 VALUES (-1, 'x', NULL)").number, 2290);
  EXPECT_EQ(run(*s_, "INSERT INTO emp3 VALUES (2, NULL, NULL)").number, 1400);
  EXPECT_EQ(run(*s_, "INSERT INTO emp3 VALUES (2, 'x', 99)").number, 2291);
  // Seen from the other side: the row with dept_id 10 in the renamed child still holds its parent.
  EXPECT_EQ(run(*s_, "DELETE FROM dept").number, 2292);
  // The second rename uses the other statement form and starts from a table already renamed once.
  ok("RENAME emp3 TO emp2");
  // The index keeps its name, although its table has changed twice.
  EXPECT_EQ(rowsOf(*s_, "SELECT object_name, object_type FROM user_objects ORDER BY 1"),
            (Rows{{"DEPT", "TABLE"}, {"EMP2", "TABLE"}, {"EMP_NM", "INDEX"}}));
  EXPECT_EQ(rowsOf(*s_, "SELECT table_name FROM all_tables WHERE owner = 'SCOTT' ORDER BY 1"),
            (Rows{{"DEPT"}, {"EMP2"}}));
  EXPECT_EQ(rowsOf(*s_, "SELECT column_name, nullable FROM all_tab_columns WHERE table_name = 'EMP2' "
                        "ORDER BY column_id"),
            (Rows{{"ID", "N"}, {"NM", "N"}, {"DEPT_ID", "Y"}}));
  // A renamed parent keeps its children's foreign keys.
  ok("ALTER TABLE dept RENAME TO dept2");
  EXPECT_EQ(run(*s_, "DELETE FROM dept2").number, 2292);
  EXPECT_EQ(run(*s_, "INSERT INTO emp2 VALUES (2, 'x', 99)").number, 2291);
  // Parent 10 is found under the parent's new name, so the foreign key follows the rename and does
  // not simply refuse all values.
  ok("INSERT INTO emp2 VALUES (2, 'x', 10)");
  // Needed before other sessions look: the count of 2 at the end includes this row.
  ok("COMMIT");
  // The grant goes with the table, and another session finds it by its new name.
  auto adam = logon("adam/pw");
  ASSERT_TRUE(adam);
  EXPECT_EQ(rowsOf(*adam, "SELECT nm FROM scott.emp2 WHERE id = 1"), (Rows{{"one"}}));
  // The new name survives a new session.
  s_ = logon("scott/tiger");
  EXPECT_EQ(rowsOf(*s_, "SELECT COUNT(*) FROM emp2"), (Rows{{"2"}}));
}

TEST_F(Keys, RenameThatCannotBeDoneChangesNothing) {
  ok("CREATE TABLE a (id NUMBER)");
  ok("INSERT INTO a VALUES (1)");
  ok("CREATE TABLE b (id NUMBER)");
  ok("CREATE VIEW av AS SELECT id FROM a");
  ok("CREATE TABLE c (id NUMBER)");
  // Sequences share their names with tables, which the second case depends on.
  ok("CREATE SEQUENCE sq");
  ok("COMMIT");
  struct Case {
    const char* sql;
    int number;
  } const cases[] = {
      {"ALTER TABLE c RENAME TO b", 955},         // a table's name
      {"RENAME c TO sq", 955},                    // a sequence's name
      {"ALTER TABLE a RENAME TO a2", 2303},       // a view reads it
      {"RENAME av TO av2", err::kInvalidStatement},  // only tables
      {"RENAME nothere TO x", err::kNoSuchObject},
      {"ALTER TABLE c RENAME TO \"x.y\"", 903},
      {"ALTER TABLE c RENAME TO scott.c2", err::kInvalidStatement},
      {"RENAME scott.c TO c2", err::kInvalidStatement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(run(*s_, c.sql).number, c.number);
  }
  // Repeats the refused rename to check its text, which has to say which view stands in the way.
  EXPECT_NE(run(*s_, "ALTER TABLE a RENAME TO a2").text.find("view SCOTT.AV reads it"), std::string::npos);
  // The view still finds its table, so the refused rename did not leave the two out of step.
  EXPECT_EQ(rowsOf(*s_, "SELECT id FROM av"), (Rows{{"1"}}));
  EXPECT_EQ(rowsOf(*s_, "SELECT object_name FROM user_objects ORDER BY 1"),
            (Rows{{"A"}, {"AV"}, {"B"}, {"C"}, {"SQ"}}));
  // Another user may not rename a table it was not given.
  auto adam = logon("adam/pw");
  ASSERT_TRUE(adam);
  EXPECT_EQ(run(*adam, "ALTER TABLE scott.c RENAME TO c2").number, err::kInsufficientPrivileges);
  EXPECT_EQ(rowsOf(*s_, "SELECT COUNT(*) FROM c"), (Rows{{"0"}}));
}

TEST_F(Keys, DropTableUnderAViewIsRefusedNamingTheView) {
  ok("CREATE TABLE p3 (id NUMBER)");
  ok("CREATE VIEW p3v AS SELECT id FROM p3");
  // A view on a view, so p3 is read by p3w only through p3v.
  ok("CREATE VIEW p3w AS SELECT id FROM p3v");
  Status st = run(*s_, "DROP TABLE p3");
  EXPECT_EQ(st.number, 2303);
  // This prefix fits both P3V and P3W; the test leaves open which of them is named.
  EXPECT_NE(st.text.find("view SCOTT.P3"), std::string::npos) << st.text;
  // The storage's own "main." prefix must not show in a message the user sees.
  EXPECT_EQ(st.text.find("main."), std::string::npos) << st.text;
  EXPECT_EQ(run(*s_, "DROP VIEW p3v").number, 2303);
  EXPECT_EQ(rowsOf(*s_, "SELECT COUNT(*) FROM p3w"), (Rows{{"0"}}));
  // Readers go first, then what they read; in this order each drop succeeds.
  ok("DROP VIEW p3w");
  ok("DROP VIEW p3v");
  ok("DROP TABLE p3");
  EXPECT_EQ(rowsOf(*s_, "SELECT COUNT(*) FROM user_objects"), (Rows{{"0"}}));
}

// Needs no database, as the function works on the text alone. The prefix goes at each place it
// stands, also just after a quote, but "domain.x" stays whole because there "main." is the tail of
// a longer word.
TEST(StorageMessages, NeverNameTheStoragesOwnDatabase) {
  const std::pair<const char*, const char*> cases[] = {
      {"no such table: main.ROOT.P3", "no such table: ROOT.P3"},
      {"error in view \"main.ROOT.V\": no such table: main.ROOT.P3",
       "error in view \"ROOT.V\": no such table: ROOT.P3"},
      {"near \"domain.x\": syntax error", "near \"domain.x\": syntax error"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(detail::withoutSchemaPrefix(in), out);
}

}  // namespace
