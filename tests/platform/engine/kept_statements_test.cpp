// Embedded SQL keeps each statement prepared from one run to the next: the
// next run must still see every change of what the statement was prepared
// against, made by this session or by another process, and every run must
// read its own values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "db/session.h"
#include "engine/db_link.h"
#include "engine/db_runners.h"
#include "engine/db_units.h"
#include "engine/vm.h"
#include "db_fixture.h"

namespace {

using dbfx::Rows;

class KeptStatements : public dbfx::ScottDatabase {
 protected:
  void install() override { engine::installDatabaseRunners(); }
  void SetUp() override {
    ScottDatabase::SetUp();
    if (HasFatalFailure()) return;
    vm_.setSqlConnection(engine::dblink::connectionOver(s_));
    units_ = std::make_unique<engine::dblink::CatalogUnits>(s_, vm_);
  }
  void TearDown() override {
    units_.reset();
    vm_.setSqlConnection(nullptr);
    ScottDatabase::TearDown();
  }
  // Compiles and loads a block in the one engine session of the test, so
  // that its statements are kept from one run to the next.
  const engine::vm::Proto* load(std::string_view text) {
    engine::CompileOptions options;
    options.describer = &units_->describer();
    engine::CompileResult r = engine::compileUnit({}, text, {}, options, units_.get());
    if (r.hasErrors())
      for (const auto& d : r.diagnostics) ADD_FAILURE() << engine::formatDiagnostic(d);
    std::string error;
    const engine::vm::Proto* main = r.unit && !r.hasErrors() ? vm_.load(r.unit, error) : nullptr;
    EXPECT_EQ(error, "");
    return main;
  }
  // The unhandled exception's number, 0 when the run finished.
  int run(const engine::vm::Proto* main) {
    const engine::vm::RunResult r = vm_.run(main);
    return r.state == engine::vm::RunState::Finished ? 0 : r.number;
  }
  // Runs statements in a process of its own (the database's command-line
  // tool, logged on as the data directory's owner), then commits.
  void elsewhere(const std::string& sql) {
    const std::filesystem::path script = dir_ / "elsewhere.sql";
    std::ofstream(script) << sql << "\n";
    const std::string command = std::string(HVSQL_PATH) + " / < '" + script.string() + "' > '" +
                                (dir_ / "elsewhere.out").string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << sql;
  }

  engine::vm::Session vm_;
  std::unique_ptr<engine::dblink::CatalogUnits> units_;
};

// One block, run twice, reads and writes through a synonym; between the runs
// the synonym is pointed at another table and then that table is dropped,
// by this session and by another process.
TEST_F(KeptStatements, DdlBetweenTwoRunsIsSeenByTheNext) {
  struct Way {
    const char* name;
    std::function<void(const std::string&)> ddl;
  };
  const Way ways[] = {
      {"this session", [this](const std::string& sql) { ASSERT_TRUE(exec(sql).ok()) << sql; }},
      {"another process", [this](const std::string& sql) { elsewhere(sql + ";"); }},
  };
  int round = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const std::string a = "a" + std::to_string(round), b = "b" + std::to_string(round);
    const std::string pick = "pick" + std::to_string(round++);
    for (const std::string& t : {a, b}) {
      ASSERT_TRUE(exec("CREATE TABLE " + t + " (id NUMBER, label VARCHAR2(10))").ok());
      ASSERT_TRUE(exec("INSERT INTO " + t + " VALUES (1, 'in " + t + "')").ok());
    }
    ASSERT_TRUE(exec("CREATE SYNONYM " + pick + " FOR " + a).ok());
    ASSERT_TRUE(exec("COMMIT").ok());
    const engine::vm::Proto* main = load("DECLARE l VARCHAR2(10); BEGIN\n"
                                         "  SELECT label INTO l FROM " + pick + " WHERE id = 1;\n"
                                         "  INSERT INTO " + pick + " (id, label) VALUES (2, l);\n"
                                         "  COMMIT;\n"
                                         "END;");
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(run(main), 0);
    way.ddl("CREATE OR REPLACE SYNONYM scott." + pick + " FOR scott." + b);
    ASSERT_EQ(run(main), 0);
    EXPECT_EQ(rows("SELECT id, label FROM " + a + " ORDER BY id"), (Rows{{"1", "in " + a}, {"2", "in " + a}}));
    EXPECT_EQ(rows("SELECT id, label FROM " + b + " ORDER BY id"), (Rows{{"1", "in " + b}, {"2", "in " + b}}));
    way.ddl("DROP TABLE scott." + b);
    EXPECT_EQ(run(main), 942);
  }
}

// The column rules a statement was prepared with follow the table when it
// is made again with other ones by another process.
TEST_F(KeptStatements, AnotherProcessesNewColumnRulesHoldOnTheNextRun) {
  ASSERT_TRUE(exec("CREATE TABLE t (a NUMBER(2))").ok());
  const engine::vm::Proto* main = load("BEGIN INSERT INTO t (a) VALUES (1.26); COMMIT; END;");
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(run(main), 0);
  elsewhere("DROP TABLE scott.t;\nCREATE TABLE scott.t (a NUMBER(3,1));");
  ASSERT_EQ(run(main), 0);
  EXPECT_EQ(rows("SELECT a FROM t"), (Rows{{"1.3"}}));
}

// A statement trigger made after the first run of an UPDATE fires on the
// next, and no more once it is dropped; made by this session or another process.
TEST_F(KeptStatements, StatementTriggersMadeOrDroppedBetweenRunsCount) {
  ASSERT_TRUE(exec("CREATE TABLE t (a NUMBER)").ok());
  ASSERT_TRUE(exec("CREATE TABLE fired (what VARCHAR2(20))").ok());
  ASSERT_TRUE(exec("INSERT INTO t VALUES (1)").ok());
  ASSERT_TRUE(exec("COMMIT").ok());
  const engine::vm::Proto* main = load("BEGIN UPDATE t SET a = a + 1; COMMIT; END;");
  ASSERT_NE(main, nullptr);
  const std::string trigger =
      "TRIGGER scott.t_upd AFTER UPDATE ON scott.t BEGIN INSERT INTO scott.fired VALUES ('fired'); END;";
  ASSERT_EQ(run(main), 0);
  ASSERT_TRUE(exec("CREATE " + trigger).ok());
  ASSERT_EQ(run(main), 0);
  ASSERT_TRUE(exec("DROP TRIGGER t_upd").ok());
  ASSERT_EQ(run(main), 0);
  elsewhere("CREATE " + trigger + "\n/");
  ASSERT_EQ(run(main), 0);
  elsewhere("DROP TRIGGER scott.t_upd;");
  ASSERT_EQ(run(main), 0);
  EXPECT_EQ(rows("SELECT a FROM t"), (Rows{{"6"}}));
  EXPECT_EQ(rows("SELECT what FROM fired"), (Rows{{"fired"}, {"fired"}}));
}

// A stored procedure whose statements read its parameters, called with
// other values each time; a function that runs its own query again from
// inside that query; and statements kept across a rollback to a savepoint.
TEST_F(KeptStatements, EachRunReadsItsOwnValues) {
  ASSERT_TRUE(exec("CREATE TABLE t (id NUMBER, label VARCHAR2(10))").ok());
  ASSERT_TRUE(exec("CREATE TABLE out (line VARCHAR2(40))").ok());
  for (const char* row : {"(1, 'one')", "(2, 'two')", "(3, 'three')"})
    ASSERT_TRUE(exec(std::string("INSERT INTO t VALUES ") + row).ok());
  ASSERT_TRUE(exec("CREATE PROCEDURE show(k NUMBER) IS l VARCHAR2(10);\n"
                   "BEGIN\n"
                   "  SELECT label INTO l FROM t WHERE id = k;\n"
                   "  INSERT INTO out VALUES (k || ' ' || l);\n"
                   "  FOR r IN (SELECT id FROM t WHERE id > k ORDER BY id) LOOP\n"
                   "    INSERT INTO out VALUES (k || ' before ' || r.id);\n"
                   "  END LOOP;\n"
                   "END;")
                  .ok());
  ASSERT_TRUE(exec("CREATE FUNCTION depth(n NUMBER) RETURN NUMBER IS r NUMBER;\n"
                   "BEGIN\n"
                   "  IF n = 0 THEN RETURN 0; END IF;\n"
                   "  SELECT depth(n - 1) + 10 INTO r FROM dual;\n"
                   "  RETURN r;\n"
                   "END;")
                  .ok());
  const engine::vm::Proto* main = load(
      "DECLARE d NUMBER;\n"
      "BEGIN\n"
      "  show(2); show(1); show(3);\n"
      "  SELECT depth(3) INTO d FROM dual;\n"
      "  INSERT INTO out VALUES ('depth ' || d);\n"
      "  FOR i IN 1 .. 3 LOOP\n"
      "    SAVEPOINT each;\n"
      "    INSERT INTO out VALUES ('kept ' || i);\n"
      "    IF i = 2 THEN ROLLBACK TO each; END IF;\n"
      "  END LOOP;\n"
      "END;");
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(run(main), 0);
  EXPECT_EQ(rows("SELECT line FROM out ORDER BY line"),
            (Rows{{"1 before 2"}, {"1 before 3"}, {"1 one"}, {"2 before 3"}, {"2 two"}, {"3 three"},
                  {"depth 30"}, {"kept 1"}, {"kept 3"}}));
  // The same again: the kept statements read this run's values.
  ASSERT_TRUE(exec("DELETE FROM out").ok());
  ASSERT_TRUE(exec("UPDATE t SET label = 'uno' WHERE id = 1").ok());
  ASSERT_EQ(run(main), 0);
  EXPECT_EQ(rows("SELECT line FROM out WHERE line LIKE '1 %' ORDER BY line"),
            (Rows{{"1 before 2"}, {"1 before 3"}, {"1 uno"}}));
}

}  // namespace
