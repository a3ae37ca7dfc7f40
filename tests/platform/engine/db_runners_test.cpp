// The engine as the runner of the database's stored code: triggers with
// :NEW/:OLD, WHEN and the event predicates, stored functions called from
// SQL, blocks calling stored packages through the catalog, and what happens
// when the catalog changes under a session.
#include <gtest/gtest.h>

#include <filesystem>

#include "db/session.h"
#include "db/statement.h"
#include "engine/db_link.h"
#include "engine/db_runners.h"
#include "engine/db_units.h"
#include "engine/run.h"
#include "engine/vm.h"
#include "db_fixture.h"

namespace {

using dbfx::Rows;

class DbRunners : public dbfx::ScottDatabase {
 protected:
  void install() override { engine::installDatabaseRunners(); }
  void SetUp() override {
    ScottDatabase::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(exec("CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10), sal NUMBER(7,2))").ok());
    ASSERT_TRUE(exec("CREATE TABLE audit_log (msg VARCHAR2(100))").ok());
  }
  std::string status(const char* name, const char* type) {
    Rows r = rows(std::string("SELECT status FROM all_objects WHERE object_name = '") + name +
                  "' AND object_type = '" + type + "'");
    return r.empty() ? "(none)" : r[0][0];
  }
  // Runs an anonymous block in an engine session of its own over the same
  // database session, stored units found through the catalog; the
  // unhandled exception's number, 0 when it finished, -1 when it did not
  // compile.
  int runBlock(std::string_view text) {
    engine::vm::Session vm;
    vm.setSqlConnection(engine::dblink::connectionOver(s_));
    engine::dblink::CatalogUnits units(s_, vm);
    engine::CompileOptions options;
    options.describer = &units.describer();
    engine::CompileResult r = engine::compileUnit({}, text, {}, options, &units);
    if (r.hasErrors() || !r.unit) {
      for (const auto& d : r.diagnostics) ADD_FAILURE() << engine::formatDiagnostic(d);
      return -1;
    }
    std::string error;
    const engine::vm::Proto* main = vm.load(r.unit, error);
    EXPECT_EQ(error, "");
    if (!main) return -1;
    const engine::vm::RunResult run = vm.run(main);
    return run.state == engine::vm::RunState::Finished ? 0 : run.number;
  }
};

constexpr std::string_view kSpec =
    "PACKAGE pk IS\n  PROCEDURE add_emp(n NUMBER, e VARCHAR2);\n  FUNCTION twice(x NUMBER) RETURN NUMBER;\nEND pk;\n";
constexpr std::string_view kBody =
    "PACKAGE BODY pk IS\n"
    "  PROCEDURE add_emp(n NUMBER, e VARCHAR2) IS\n  BEGIN\n    INSERT INTO emp (empno, ename) VALUES (n, e);\n  END;\n"
    "  FUNCTION twice(x NUMBER) RETURN NUMBER IS BEGIN RETURN x * 2; END;\n"
    "END pk;\n";
// A BEFORE row trigger that defaults :NEW.sal and logs each event; the
// WHEN condition leaves rows with a negative number alone.
constexpr std::string_view kTrigger =
    "TRIGGER emp_bi BEFORE INSERT OR UPDATE ON emp FOR EACH ROW\n"
    "WHEN (new.empno > 0)\n"
    "BEGIN\n"
    "  IF :new.sal IS NULL THEN :new.sal := pk.twice(50); END IF;\n"
    "  IF inserting THEN\n"
    "    INSERT INTO audit_log VALUES ('ins ' || :new.ename || ' ' || :new.sal);\n"
    "  ELSE\n"
    "    INSERT INTO audit_log VALUES ('upd ' || :old.sal || '->' || :new.sal);\n"
    "  END IF;\n"
    "END;\n";

TEST_F(DbRunners, PackageTriggerScenarioThenSpecChangeInvalidatesDependants) {
  ASSERT_TRUE(exec(std::string("CREATE OR REPLACE ") + std::string(kSpec)).ok());
  ASSERT_TRUE(exec(std::string("CREATE OR REPLACE ") + std::string(kBody)).ok());
  ASSERT_TRUE(exec(std::string("CREATE OR REPLACE ") + std::string(kTrigger)).ok());
  ASSERT_TRUE(exec("CREATE PROCEDURE use_pk IS BEGIN pk.add_emp(9, 'Z'); END;").ok());
  for (const char* type : {"PACKAGE", "PACKAGE BODY"}) EXPECT_EQ(status("PK", type), "VALID");
  EXPECT_EQ(status("EMP_BI", "TRIGGER"), "VALID");

  // A block inserts through the package and reads what the trigger did.
  EXPECT_EQ(runBlock("DECLARE n NUMBER; s NUMBER;\n"
                     "BEGIN\n"
                     "  pk.add_emp(1, 'A');\n"
                     "  pk.add_emp(-2, 'B');\n"
                     "  SELECT COUNT(*) INTO n FROM audit_log;\n"
                     "  SELECT sal INTO s FROM emp WHERE empno = 1;\n"
                     "  IF n <> 1 OR s <> 100 THEN RAISE_APPLICATION_ERROR(-20001, n || ' ' || s); END IF;\n"
                     "  UPDATE emp SET sal = 7 WHERE empno = 1;\n"
                     "END;\n"),
            0);
  EXPECT_EQ(rows("SELECT empno, ename, sal FROM emp ORDER BY empno"),
            (Rows{{"-2", "B", ""}, {"1", "A", "7"}}));
  EXPECT_EQ(rows("SELECT msg FROM audit_log ORDER BY msg"), (Rows{{"ins A 100"}, {"upd 100->7"}}));

  // A changed specification: the body and every dependant become INVALID.
  ASSERT_TRUE(exec("CREATE OR REPLACE PACKAGE pk IS\n  PROCEDURE add_emp(n NUMBER, e VARCHAR2, s NUMBER);\n"
                   "  FUNCTION twice(x NUMBER) RETURN NUMBER;\nEND pk;\n")
                  .ok());
  EXPECT_EQ(status("PK", "PACKAGE"), "VALID");
  EXPECT_EQ(status("PK", "PACKAGE BODY"), "INVALID");
  EXPECT_EQ(status("USE_PK", "PROCEDURE"), "INVALID");
  EXPECT_EQ(status("EMP_BI", "TRIGGER"), "INVALID");
  // The trigger's package is invalid now: the firing statement fails whole.
  const db::Status st = exec("INSERT INTO emp (empno, ename) VALUES (3, 'C')");
  EXPECT_EQ(st.number, 4098) << st.render();
  EXPECT_EQ(rows("SELECT COUNT(*) FROM emp WHERE empno = 3"), (Rows{{"0"}}));
}

TEST_F(DbRunners, TriggerErrorsFailTheStatementAndUndoIt) {
  ASSERT_TRUE(exec("CREATE TRIGGER emp_ai AFTER INSERT ON emp FOR EACH ROW\n"
                   "BEGIN\n  INSERT INTO audit_log VALUES ('after ' || :new.empno);\n"
                   "  IF :new.empno = 13 THEN RAISE_APPLICATION_ERROR(-20013, 'unlucky'); END IF;\nEND;\n")
                  .ok());
  ASSERT_TRUE(exec("CREATE TRIGGER emp_bd BEFORE DELETE ON emp FOR EACH ROW\n"
                   "BEGIN\n  :old.sal := 1;\nEND;\n")
                  .ok());
  ASSERT_TRUE(exec("CREATE TRIGGER emp_bu BEFORE UPDATE ON emp\n"
                   "BEGIN\n  INSERT INTO audit_log VALUES ('statement');\nEND;\n")
                  .ok());
  ASSERT_TRUE(exec("INSERT INTO emp (empno) VALUES (12)").ok());
  db::Status st = exec("INSERT INTO emp (empno) VALUES (13)");
  EXPECT_EQ(st.number, 20013) << st.render();
  EXPECT_EQ(st.text, "unlucky");  // the number travels apart: no "HVS-20013: " in the text
  EXPECT_EQ(rows("SELECT msg FROM audit_log"), (Rows{{"after 12"}}));
  EXPECT_EQ(rows("SELECT empno FROM emp"), (Rows{{"12"}}));

  ASSERT_TRUE(exec("CREATE OR REPLACE TRIGGER emp_ai AFTER INSERT ON emp FOR EACH ROW BEGIN :new.sal := 5; END;")
                  .ok());
  EXPECT_EQ(exec("INSERT INTO emp (empno) VALUES (14)").number, 4084);
  EXPECT_EQ(exec("DELETE FROM emp").number, 4085);
  // A statement trigger fires once for a statement touching several rows.
  ASSERT_TRUE(exec("DROP TRIGGER emp_ai").ok());
  ASSERT_TRUE(exec("INSERT INTO emp (empno) VALUES (15)").ok());
  ASSERT_TRUE(exec("UPDATE emp SET sal = 2").ok());
  EXPECT_EQ(rows("SELECT msg FROM audit_log ORDER BY msg"), (Rows{{"after 12"}, {"statement"}}));
}

TEST_F(DbRunners, TriggersNestAndSeeTheirOwnRows) {
  ASSERT_TRUE(exec("CREATE TRIGGER emp_ai AFTER INSERT ON emp FOR EACH ROW\n"
                   "BEGIN\n  INSERT INTO audit_log VALUES (:new.ename);\nEND;\n")
                  .ok());
  ASSERT_TRUE(exec("CREATE TRIGGER log_bi BEFORE INSERT ON audit_log FOR EACH ROW\n"
                   "DECLARE n NUMBER;\nBEGIN\n  SELECT COUNT(*) INTO n FROM emp;\n"
                   "  :new.msg := :new.msg || ' of ' || n;\nEND;\n")
                  .ok());
  ASSERT_TRUE(exec("INSERT INTO emp (empno, ename) VALUES (1, 'A')").ok());
  ASSERT_TRUE(exec("INSERT INTO emp (empno, ename) VALUES (2, 'B')").ok());
  EXPECT_EQ(rows("SELECT msg FROM audit_log ORDER BY msg"), (Rows{{"A of 1"}, {"B of 2"}}));
}

TEST_F(DbRunners, EventPredicatesTellTheEventAndTheColumnsSet) {
  ASSERT_TRUE(exec("CREATE TRIGGER emp_all AFTER INSERT OR UPDATE OR DELETE ON emp FOR EACH ROW\n"
                   "DECLARE m VARCHAR2(30);\n"
                   "BEGIN\n"
                   "  IF inserting THEN m := 'i'; ELSIF deleting THEN m := 'd'; ELSE m := 'u'; END IF;\n"
                   "  IF updating('SAL') THEN m := m || ' sal'; END IF;\n"
                   "  IF updating('ename') THEN m := m || ' ename'; END IF;\n"
                   "  INSERT INTO audit_log VALUES (m);\n"
                   "END;\n")
                  .ok());
  ASSERT_TRUE(exec("INSERT INTO emp (empno) VALUES (1)").ok());
  ASSERT_TRUE(exec("UPDATE emp SET sal = 3").ok());
  ASSERT_TRUE(exec("UPDATE emp SET ename = 'x', sal = 4").ok());
  ASSERT_TRUE(exec("DELETE FROM emp").ok());
  EXPECT_EQ(rows("SELECT msg FROM audit_log ORDER BY msg"), (Rows{{"d"}, {"i"}, {"u sal"}, {"u sal ename"}}));
}

TEST_F(DbRunners, StoredFunctionsFromSqlFollowTheCatalog) {
  ASSERT_TRUE(exec(std::string("CREATE OR REPLACE ") + std::string(kSpec)).ok());
  ASSERT_TRUE(exec(std::string("CREATE OR REPLACE ") + std::string(kBody)).ok());
  ASSERT_TRUE(exec("CREATE FUNCTION greet(who VARCHAR2) RETURN VARCHAR2 IS BEGIN RETURN 'hi ' || who; END;").ok());
  ASSERT_TRUE(exec("INSERT INTO emp (empno, ename) VALUES (4, 'D')").ok());
  EXPECT_EQ(rows("SELECT pk.twice(21), greet(ename), pk.twice(empno) FROM emp"), (Rows{{"42", "hi D", "8"}}));
  // A new body (within the same second) is what the next call runs.
  ASSERT_TRUE(exec("CREATE OR REPLACE PACKAGE BODY pk IS\n"
                   "  PROCEDURE add_emp(n NUMBER, e VARCHAR2) IS BEGIN NULL; END;\n"
                   "  FUNCTION twice(x NUMBER) RETURN NUMBER IS BEGIN RETURN x * 3; END;\nEND pk;\n")
                  .ok());
  EXPECT_EQ(rows("SELECT pk.twice(21) FROM dual"), (Rows{{"63"}}));
  // An exception in the function fails the query with its number.
  ASSERT_TRUE(exec("CREATE OR REPLACE FUNCTION boom(x NUMBER) RETURN NUMBER IS BEGIN RETURN 1 / x; END;").ok());
  db::Statement q;
  db::Status st = q.prepare(*s_, "SELECT boom(0) FROM dual");
  if (st) st = q.execute();
  if (st) st = q.fetch();
  EXPECT_EQ(st.number, 1476) << st.render();
}

}  // namespace

namespace {

// Embedded DML keeps its prepared statements within a transaction; DDL in
// between ends the transaction, and the next run prepares against the new
// table, with its new column rules.
TEST_F(DbRunners, KeptStatementsDoNotOutliveTheSchema) {
  ASSERT_TRUE(exec("CREATE TABLE t (a NUMBER(2))").ok());
  engine::vm::Session vm;
  vm.setSqlConnection(engine::dblink::connectionOver(s_));
  engine::dblink::Describer describer(s_);
  engine::CompileOptions options;
  options.describer = &describer;
  engine::CompileResult r = engine::compileUnit(
      {}, "BEGIN FOR i IN 1 .. 3 LOOP INSERT INTO t (a) VALUES (1.26); END LOOP; END;", {}, options, nullptr);
  ASSERT_FALSE(r.hasErrors());
  std::string error;
  const engine::vm::Proto* main = vm.load(r.unit, error);
  ASSERT_NE(main, nullptr) << error;
  ASSERT_EQ(vm.run(main).state, engine::vm::RunState::Finished);
  EXPECT_EQ(rows("SELECT a FROM t"), (Rows{{"1"}, {"1"}, {"1"}}));
  ASSERT_TRUE(exec("DROP TABLE t").ok());
  ASSERT_TRUE(exec("CREATE TABLE t (a NUMBER(3,1))").ok());
  ASSERT_EQ(vm.run(main).state, engine::vm::RunState::Finished);
  EXPECT_EQ(rows("SELECT a FROM t"), (Rows{{"1.3"}, {"1.3"}, {"1.3"}}));
}

}  // namespace
