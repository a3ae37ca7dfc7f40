// Embedded SQL end to end on the embedded database: table row types from the
// database's description, exact NUMBER and DATE values through binds and
// fetches, database errors as Halvec exceptions.
#include "engine/db_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/environment.h"
#include "db/session.h"
#include "engine/compile.h"
#include "engine/db_layout.h"
#include "engine/vm.h"

namespace engine {
namespace {

// Compiler and virtual machine run inside the test and share one embedded database session: the
// describer reads column types from it at compile time, and the connection sends it the units'
// statements at run time. Uncommitted work is therefore common to the tests' direct execute()
// calls and the units they run.
class DbLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "hvlinkXXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs the string's own mutable buffer. The
    // variable is set before the logon so that the database is made in this directory.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    core::setEnv("HALVEC_DATA_DIR", dir_.string());
    std::unique_ptr<db::Session> s;
    const db::Status st = db::Session::logon("/", db::kLogonNormal, s);
    ASSERT_TRUE(st.ok()) << st.render();
    database = std::move(s);
    // The COMMIT at the end of the list keeps both rows through a later ROLLBACK; the test of
    // exact values relies on qty of row 2 going back to 20.
    for (const char* sql : {"CREATE TABLE item (id NUMBER(4) PRIMARY KEY, label VARCHAR2(5), qty NUMBER,"
                            " made DATE)",
                            "INSERT INTO item VALUES (1, 'bolt', 10, TO_DATE('2001-02-03 04:05:06',"
                            " 'YYYY-MM-DD HH24:MI:SS'))",
                            "INSERT INTO item VALUES (2, 'nut', 20, NULL)", "COMMIT"}) {
      const db::Status r = database->execute(sql);
      ASSERT_TRUE(r.ok()) << sql << ": " << r.render();
    }
    describer = std::make_unique<dblink::Describer>(database);
    session.setSqlConnection(dblink::connectionOver(database));
    // This is the body of SINK.LINE: what a unit prints lands in `lines`, a null argument as NULL.
    // The package compiled below only declares the procedure, so that units can be checked against
    // it.
    session.addNative("SINK", "LINE", [this](std::span<vm::Value> a, vm::Value&) {
      lines.push_back(a[0].isNull() ? "NULL" : vm::toText(a[0]));
      return 0;
    });
    std::string error;
    CompileResult r = compileUnit({}, "PACKAGE sink IS PROCEDURE line(s VARCHAR2); END;", {}, {}, nullptr);
    sink = r.unit;
    session.load(r.unit, error);
  }
  // The vm session is a member and outlives this method, so its connection is cut first; the
  // describer and the test's own hold on the database follow, and the directory goes last. The
  // error_code overload reports a failed removal without throwing.
  void TearDown() override {
    session.setSqlConnection(nullptr);
    describer.reset();
    database.reset();
    core::unsetEnv("HALVEC_DATA_DIR");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  class Sink : public UnitResolver {
   public:
    explicit Sink(std::shared_ptr<const CheckedUnit> u) : u_(std::move(u)) {}
    std::shared_ptr<const CheckedUnit> findUnit(std::string_view, std::string_view name) override {
      return name == "SINK" ? u_ : nullptr;
    }

   private:
    std::shared_ptr<const CheckedUnit> u_;
  };
  CompileResult compile(std::string_view text) {
    CompileOptions o;
    o.describer = describer.get();
    Sink units(sink);
    return compileUnit({}, text, {}, o, &units);
  }
  // `lines` is not cleared here, so the output of several runs in one test adds up.
  vm::RunResult run(std::string_view text) {
    CompileResult r = compile(text);
    EXPECT_FALSE(r.hasErrors()) << text << "\n"
                                << (r.diagnostics.empty() ? std::string() : formatDiagnostic(r.diagnostics[0]));
    std::string error;
    const vm::Proto* main = r.hasErrors() ? nullptr : session.load(r.unit, error);
    EXPECT_EQ(error, "");
    return session.run(main);
  }

  std::filesystem::path dir_;
  std::shared_ptr<db::Session> database;
  std::unique_ptr<dblink::Describer> describer;
  std::shared_ptr<const CheckedUnit> sink;
  vm::Session session;
  std::vector<std::string> lines;
};

TEST_F(DbLinkTest, TableRowTypesComeFromTheDatabase) {
  std::vector<ColumnInfo> cols;
  ASSERT_TRUE(describer->describe({}, "ITEM", cols));
  ASSERT_EQ(cols.size(), 4u);
  EXPECT_EQ(cols[1].name, "LABEL");
  EXPECT_EQ(cols[1].kind, TypeKind::Varchar);
  EXPECT_EQ(cols[1].length, 5);
  EXPECT_EQ(cols[0].kind, TypeKind::Number);
  EXPECT_EQ(cols[0].precision, 4);
  EXPECT_EQ(cols[3].kind, TypeKind::Date);
  EXPECT_FALSE(describer->describe({}, "NOSUCH", cols));
  // The whole text is taken as a name, so it matches no table, and ITEM is still there for the
  // block below.
  EXPECT_FALSE(describer->describe({}, "ITEM; DROP TABLE ITEM", cols));
  // The column's constraint holds in Halvec: VARCHAR2(5) refuses six characters.
  vm::RunResult r = run("DECLARE l item.label%TYPE; r item%ROWTYPE; BEGIN r.label := 'abcde'; l := 'abcdef'; END;");
  EXPECT_EQ(r.state, vm::RunState::Unhandled);
  EXPECT_EQ(r.number, 6502);
  EXPECT_TRUE(compile("DECLARE r item%ROWTYPE; BEGIN r.nothing := 1; END;").hasErrors());
}

// The number has 29 significant digits, more than a double can hold, so n - q prints 0 only if
// bind and fetch keep it exact. 1/86400 of a day is one second: 1999-12-31 23:59:59 becomes
// 2000-01-01 00:00:00, though the fraction has no finite decimal form. The loop sees the open
// update; after ROLLBACK qty is 20 again.
TEST_F(DbLinkTest, ExactValuesThroughBindsAndFetches) {
  vm::RunResult r = run(
      "DECLARE q NUMBER := 12345678901234567890.123456789; d DATE; n NUMBER;\n"
      "BEGIN\n"
      "  d := TO_DATE('1999-12-31 23:59:59', 'YYYY-MM-DD HH24:MI:SS') + 1/86400;\n"
      "  UPDATE item SET qty = q, made = d WHERE id = 2;\n"
      "  SELECT qty, made INTO n, d FROM item WHERE id = 2;\n"
      "  sink.line(n); sink.line(TO_CHAR(d, 'YYYY-MM-DD HH24:MI:SS')); sink.line(n - q);\n"
      "  FOR i IN (SELECT id, label, made FROM item ORDER BY id) LOOP\n"
      "    sink.line(i.id || ' ' || i.label || ' ' || TO_CHAR(i.made, 'YYYY-MM-DD HH24:MI:SS'));\n"
      "  END LOOP;\n"
      "  ROLLBACK;\n"
      "  SELECT qty INTO n FROM item WHERE id = 2; sink.line(n);\n"
      "END;");
  ASSERT_EQ(r.state, vm::RunState::Finished) << r.message;
  EXPECT_EQ(lines, (std::vector<std::string>{"12345678901234567890.123456789", "2000-01-01 00:00:00", "0",
                                             "1 bolt 2001-02-03 04:05:06", "2 nut 2000-01-01 00:00:00", "20"}));
}

// Covers both ways out of a database error: the duplicate key 1 is caught by the named exception
// and gives SQLCODE -1, while 13 characters for a VARCHAR2(5) find no handler and end the run with
// the error's number and message.
TEST_F(DbLinkTest, DatabaseErrorsRaiseTheirNumber) {
  vm::RunResult r = run(
      "BEGIN\n"
      "  BEGIN INSERT INTO item (id, label) VALUES (1, 'x');\n"
      "  EXCEPTION WHEN DUP_VAL_ON_INDEX THEN sink.line(SQLCODE); END;\n"
      "  UPDATE item SET label = 'much too long' WHERE id = 1;\n"
      "END;");
  EXPECT_EQ(lines, std::vector<std::string>{"-1"});
  EXPECT_EQ(r.state, vm::RunState::Unhandled);
  EXPECT_NE(r.number, 0);
  EXPECT_EQ(r.message.substr(0, 4), "HVS-");
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A FOR UPDATE cursor reads each row's address (hidden from its row), and
// WHERE CURRENT OF changes exactly the row fetched last, also in a table
// without a key where other rows hold the same values.
TEST_F(DbLinkTest, WhereCurrentOfChangesTheFetchedRow) {
  ASSERT_TRUE(database->execute("CREATE TABLE bin (label VARCHAR2(5), qty NUMBER)").ok());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(database->execute("INSERT INTO bin VALUES ('same', 1)").ok());
  // Traced: qty starts as 1, 1, 1; the second row fetched becomes 11 and the third is deleted,
  // which leaves 1 and 11. The first line printed is SQL%ROWCOUNT, 1 for the single row changed.
  // Fetching into bin%ROWTYPE works because the hidden address does not count as a column.
  vm::RunResult r = run(
      "DECLARE CURSOR c IS SELECT * FROM bin FOR UPDATE; b bin%ROWTYPE; n NUMBER := 0;\n"
      "BEGIN\n"
      "  OPEN c;\n"
      "  LOOP\n"
      "    FETCH c INTO b;\n"
      "    EXIT WHEN c%NOTFOUND;\n"
      "    n := n + 1;\n"
      "    IF n = 2 THEN UPDATE bin SET qty = qty + 10 WHERE CURRENT OF c; sink.line(SQL%ROWCOUNT); END IF;\n"
      "    IF n = 3 THEN DELETE FROM bin WHERE CURRENT OF c; END IF;\n"
      "  END LOOP;\n"
      "  CLOSE c;\n"
      "  FOR x IN (SELECT label, qty FROM bin ORDER BY qty) LOOP sink.line(x.label || ' ' || x.qty); END LOOP;\n"
      "END;");
  ASSERT_EQ(r.state, vm::RunState::Finished) << r.message;
  EXPECT_EQ(lines, (std::vector<std::string>{"1", "same 1", "same 11"}));
  // A cursor whose query reads no row addresses is refused, not guessed.
  r = run("DECLARE CURSOR c IS SELECT label FROM bin; l VARCHAR2(5);\n"
          "BEGIN OPEN c; FETCH c INTO l; DELETE FROM bin WHERE CURRENT OF c; END;");
  EXPECT_EQ(r.state, vm::RunState::Unhandled);
  EXPECT_EQ(r.number, 1410);
  EXPECT_EQ(database->execute("ROLLBACK").number, 0);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// The layout guard: a unit compiled against a table reads nothing from it
// once the table's columns changed, nor through a synonym pointed at a table
// of other columns; DDL that leaves its layouts alone changes nothing.
TEST_F(DbLinkTest, LayoutGuardRefusesUnitsWhoseTablesChanged) {
  // e1 and e3 have the same columns in the same order; e2 has the same two swapped. Names and
  // types alone would not tell e2 apart, so the test depends on order being part of a layout.
  for (const char* sql : {"CREATE TABLE e1 (name VARCHAR2(20), city VARCHAR2(20))",
                          "CREATE TABLE e2 (city VARCHAR2(20), name VARCHAR2(20))",
                          "CREATE TABLE e3 (name VARCHAR2(20), city VARCHAR2(20))", "CREATE SYNONYM es FOR e1"})
    ASSERT_TRUE(database->execute(sql).ok()) << sql;
  dblink::NotingDescriber noting(*database);
  dblink::LayoutWatch watch(database);
  session.setLayoutGuard([&](const CheckedUnit& u) { return watch.check(u); });
  // Names the procedures compiled here and the sink.
  struct Known : UnitResolver {
    std::vector<std::shared_ptr<const CheckedUnit>> units;
    std::shared_ptr<const CheckedUnit> findUnit(std::string_view, std::string_view name) override {
      for (const auto& u : units)
        if (u->name == name) return u;
      return nullptr;
    }
  } known;
  known.units.push_back(sink);
  auto compileHere = [&](std::string_view text) {
    CompileOptions o;
    o.describer = &noting;
    CompileResult r = compileUnit({}, text, {}, o, &known);
    EXPECT_FALSE(r.hasErrors()) << text;
    // Calling take() right after the compile hands over the tables described for this unit, so
    // that they are noted under it and not under the next one. This comes before the load, so the
    // watch knows them when the unit is used.
    watch.note(*r.unit, noting.take());
    std::string error;
    const vm::Proto* main = session.load(r.unit, error);
    EXPECT_EQ(error, "");
    known.units.push_back(r.unit);
    return main;
  };
  compileHere("PROCEDURE pi IS BEGIN FOR r IN (SELECT * FROM item) LOOP sink.line(r.label); END LOOP; END;");
  compileHere("PROCEDURE ps IS BEGIN FOR r IN (SELECT * FROM es) LOOP sink.line(r.name); END LOOP; END;");
  // Only the calling block is compiled anew; PI and PS stay as first compiled, which is what lets
  // their layouts go stale. Clearing `lines` leaves just this call's output.
  auto calls = [&](std::string_view name) {
    lines.clear();
    return session.run(compileHere("BEGIN " + std::string(name) + "; END;"));
  };
  struct Step {
    const char* ddl;
    vm::RunState item, synonym;
  };
  // The steps build on each other. An unrelated table disturbs nothing; es moved to e3 keeps its
  // column order, so PS still runs; es moved to e2 stops PS alone; the new column in item then
  // stops PI, and PS stays refused because es still points at e2.
  const Step steps[] = {
      {"CREATE TABLE other (n NUMBER)", vm::RunState::Finished, vm::RunState::Finished},
      {"CREATE OR REPLACE SYNONYM es FOR e3", vm::RunState::Finished, vm::RunState::Finished},
      {"CREATE OR REPLACE SYNONYM es FOR e2", vm::RunState::Finished, vm::RunState::Unhandled},
      {"ALTER TABLE item ADD (extra NUMBER)", vm::RunState::Unhandled, vm::RunState::Unhandled},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(database->execute(s.ddl).ok()) << s.ddl;
    const vm::RunResult a = calls("pi"), b = calls("ps");
    EXPECT_EQ(a.state, s.item) << s.ddl << ": " << a.message;
    EXPECT_EQ(b.state, s.synonym) << s.ddl << ": " << b.message;
  }
  const vm::RunResult refused = calls("pi");
  EXPECT_EQ(refused.number, 4061);
  EXPECT_NE(refused.message.find("ITEM changed since PI was compiled"), std::string::npos) << refused.message;
  // The table has two rows that PI would have printed, so empty `lines` shows that the refusal
  // came before its loop handled a row.
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace engine
