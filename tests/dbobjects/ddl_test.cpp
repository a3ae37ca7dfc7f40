// DDL published by the database and followed by the database node: every
// road that reaches the connection (a statement, a block through TOOL_SQL
// or EXEC_SQL, a unit statement, a tool command) tells the listeners the
// object once it has committed, and the node re-reads only what it touched.
#include "dbobjects/qzpdbddl.h"

#include <algorithm>

#include "dbobjects/qzpdbtree.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "session_fixture.h"
#include "units/qzpspeval.h"

namespace {

using db::DdlEvent;
using db::DdlOperation;
using namespace qz;

constexpr auto C = DdlOperation::Create, A = DdlOperation::Alter, D = DdlOperation::Drop;

class DdlTest : public dbobjfx::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    script("fixture.sql");
    sub = db::subscribeDdl(db(), [this](const DdlEvent& e) { heard.push_back(e); });
  }
  // A Halvec block run by the session, as a program would send its SQL.
  void block(std::string_view text) {
    qzppu* unit = nullptr;
    int suspended = 0;
    EXPECT_EQ(qzpspeval(env, *cx, text, unit, suspended), 0) << text << ": " << env.errors().last();
  }
  std::vector<std::string> runs() {
    std::vector<std::string> r(node().runs.begin() + static_cast<std::ptrdiff_t>(seen), node().runs.end());
    seen = node().runs.size();
    return r;
  }
  std::string tree() {
    std::string out;
    EXPECT_EQ(qzpdbtree(env, node(), std::string_view("SCOTT"), out), 0u) << env.errors().last();
    return out;
  }
  std::vector<DdlEvent> heard;
  db::DdlSubscription sub;
  std::size_t seen = 0;
};

TEST_F(DdlTest, EveryRoadPublishesTheCommittedObject) {
  struct Case {
    std::string text;
    bool block;
    DdlEvent want;
  };
  const Case cases[] = {
      {"CREATE TABLE scott.t1 (a NUMBER)", false, {C, "TABLE", "SCOTT", "T1"}},
      {"CREATE TABLE t2 (a NUMBER)", false, {C, "TABLE", db().user(), "T2"}},
      {"ALTER TABLE scott.t1 ADD (b NUMBER)", false, {A, "TABLE", "SCOTT", "T1"}},
      {"CREATE TABLE scott.t3 AS SELECT * FROM scott.t1", false, {C, "TABLE", "SCOTT", "T3"}},
      {"CREATE OR REPLACE VIEW scott.v1 AS SELECT a FROM scott.t1", false, {C, "VIEW", "SCOTT", "V1"}},
      {"CREATE OR REPLACE PACKAGE BODY scott.pay IS PROCEDURE raise_all(pct NUMBER) IS BEGIN NULL; END; END;", false,
       {C, "PACKAGE BODY", "SCOTT", "PAY"}},
      {"ALTER PACKAGE scott.pay COMPILE BODY", false, {A, "PACKAGE", "SCOTT", "PAY"}},
      {"ALTER TRIGGER scott.emp_bi DISABLE", false, {A, "TRIGGER", "SCOTT", "EMP_BI"}},
      {"DROP TRIGGER scott.emp_ad", false, {D, "TRIGGER", "SCOTT", "EMP_AD"}},
      {"CREATE USER eve IDENTIFIED BY pw", false, {C, "USER", "", "EVE"}},
      {"GRANT SELECT ON scott.t1 TO eve", false, {A, "PRIVILEGE", "SCOTT", "T1"}},
      {"CREATE SEQUENCE scott.s1", false, {C, "SEQUENCE", "SCOTT", "S1"}},
      {"BEGIN TOOL_SQL.DO_SQL('DROP VIEW scott.v1'); END;", true, {D, "VIEW", "SCOTT", "V1"}},
      {"DECLARE k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR; n HVS_INTEGER; BEGIN "
       "EXEC_SQL.PARSE(k, 'DROP TABLE scott.t3'); n := EXEC_SQL.EXECUTE(k); EXEC_SQL.CLOSE_CURSOR(k); END;",
       true, {D, "TABLE", "SCOTT", "T3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    heard.clear();
    if (c.block) block(c.text);
    else exec(c.text);
    EXPECT_EQ(heard, std::vector<DdlEvent>{c.want});
  }
  // What failed, or is no DDL, publishes nothing.
  heard.clear();
  EXPECT_FALSE(db().execute("CREATE TABLE scott.t1 (a NUMBER)").ok());
  EXPECT_FALSE(db().execute("DROP VIEW scott.nothing").ok());
  exec("INSERT INTO scott.t1 (a) VALUES (1)");
  exec("SELECT * FROM scott.t1");
  EXPECT_TRUE(heard.empty());
  // A subscription that went hears nothing more; one that outlives the
  // session's listeners is harmless.
  sub.reset();
  exec("DROP TABLE scott.t1");
  EXPECT_TRUE(heard.empty());
}

TEST_F(DdlTest, TheNodeRereadsOnlyWhatTheDdlTouched) {
  const std::string first = tree();
  runs();
  // A column added through a program's SQL: that table's columns and triggers.
  block("BEGIN TOOL_SQL.DO_SQL('ALTER TABLE scott.dept ADD (budget NUMBER(10, 2))'); END;");
  const std::string second = tree();
  EXPECT_NE(second.find("BUDGET (NUMBER(10, 2))"), std::string::npos) << second;
  EXPECT_EQ(runs(), (std::vector<std::string>{"ALL_COLUMNS SCOTT DEPT", "ALL_TRIGS SCOTT DEPT"}));
  // A body fixed: that unit alone (its state and, being valid, no errors).
  exec("CREATE OR REPLACE PACKAGE BODY scott.pay IS PROCEDURE raise_all(pct NUMBER) IS BEGIN NULL; END; END;");
  EXPECT_NE(tree().find("PAY (Package Body)\n"), std::string::npos);
  EXPECT_EQ(runs(), (std::vector<std::string>{"PROGUNIT_STATUS SCOTT PAY"}));
  // A trigger the model holds: its table's triggers.
  exec("ALTER TRIGGER scott.emp_ad ENABLE");
  EXPECT_NE(tree().find("EMP_AD (After Statement Delete)\n"), std::string::npos);
  EXPECT_EQ(runs(), (std::vector<std::string>{"ALL_TRIGS SCOTT EMP", "GET_TRIGGER SCOTT EMP EMP_AD",
                                              "GET_OBJ_ERRORS SCOTT EMP_AD TRIGGER"}));
  // A new procedure: the unit list, one query whatever its length.
  exec("CREATE PROCEDURE scott.zeta IS BEGIN NULL; END;");
  EXPECT_NE(tree().find("ZETA (Procedure)"), std::string::npos);
  EXPECT_EQ(runs(), (std::vector<std::string>{"UNITS SCOTT"}));
  // Another schema's object: the model holds no such owner yet.
  exec("CREATE TABLE adam.t (a NUMBER)");
  EXPECT_TRUE(node().ownersStale);
}

// The marks each published object leaves on a model that holds SCOTT.
TEST(DdlFollow, MarksOnlyTheTouchedParts) {
  struct Case {
    DdlEvent event;
    bool ownersStale;
    std::uint32_t ownerStale;
    std::vector<std::string> staleUnits;  // name:kind of units marked
    std::uint32_t empSynced;              // EMP's list bits left
  };
  constexpr std::uint32_t both = kQzptaColumns | kQzptaTriggers;
  const Case cases[] = {
      {{C, "TABLE", "SCOTT", "T"}, false, kQzpowTables, {}, both},
      {{A, "TABLE", "SCOTT", "EMP"}, false, 0, {}, 0},
      {{A, "TABLE", "SCOTT", "NEW"}, false, kQzpowTables, {}, both},
      {{D, "TABLE", "SCOTT", "EMP"}, false, kQzpowTables, {}, both},
      {{C, "VIEW", "SCOTT", "V"}, false, kQzpowViews, {}, both},
      {{D, "TRIGGER", "SCOTT", "EMP_T"}, false, 0, {}, kQzptaColumns},
      {{C, "TRIGGER", "SCOTT", "NEW_T"}, false, kQzpowTables | kQzpowViews, {}, both},
      {{C, "PACKAGE", "SCOTT", "PK"}, false, 0, {"PK:4", "PK:8"}, both},
      {{C, "PACKAGE BODY", "SCOTT", "PK"}, false, 0, {"PK:8"}, both},
      {{C, "PROCEDURE", "SCOTT", "NEWP"}, false, kQzpowUnits, {}, both},
      // A dropped object may be made again before the list is read: what
      // was read of it is marked too.
      {{D, "PACKAGE", "SCOTT", "PK"}, false, kQzpowUnits, {"PK:4"}, both},
      {{D, "TYPE", "SCOTT", "TY"}, false, kQzpowUnits | kQzpowTypes, {"TY:1024"}, both},
      {{C, "TYPE", "SCOTT", "TY"}, false, kQzpowTypes, {"TY:1024"}, both},
      {{C, "JAVA SOURCE", "SCOTT", "J"}, false, kQzpowUnits | kQzpowJavaUnits | kQzpowJavaPackages, {}, both},
      {{C, "SEQUENCE", "SCOTT", "S"}, false, 0, {}, both},
      {{C, "INDEX", "SCOTT", "EMP"}, false, 0, {}, both},
      {{C, "USER", "", "EVE"}, true, 0, {}, both},
      {{A, "PRIVILEGE", "SCOTT", "EMP"}, true, 0, {}, both},
      {{C, "TABLE", "MARTA", "T"}, true, 0, {}, both},
      {{C, "TABLE", "scott", "T"}, true, 0, {}, both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event.kind + " " + c.event.owner + "." + c.event.name);
    qzpdb db;
    auto ow = std::make_unique<qzpow>();
    ow->name = "SCOTT";
    for (auto [name, kind] : {std::pair{"PK", 0x4u}, {"PK", 0x8u}, {"P", 0x80u}, {"TY", 0x400u}}) {
      qzpso u;
      u.name = name;
      u.kind = kind;
      ow->units.push_back(u);
      if (kind == 0x400) ow->types.push_back(u);
    }
    qzpta emp;
    emp.name = "EMP";
    emp.synced = both;
    qzptr trig;
    trig.owner = "SCOTT";
    trig.name = "EMP_T";
    emp.triggers.push_back(trig);
    ow->tables.push_back(emp);
    db.owners.push_back(std::move(ow));
    qzpdbddl(db, c.event);
    EXPECT_EQ(db.ownersStale, c.ownersStale);
    const qzpow& o = *db.owners.front();
    EXPECT_EQ(o.stale, c.ownerStale);
    std::vector<std::string> marked;
    for (const qzpso& u : o.units)
      if (u.stale) marked.push_back(u.name + ":" + std::to_string(u.kind));
    EXPECT_EQ(marked, c.staleUnits);
    // The type's own record follows its unit.
    const bool typeMarked = std::find(c.staleUnits.begin(), c.staleUnits.end(), "TY:1024") != c.staleUnits.end();
    EXPECT_EQ(o.types.front().stale, typeMarked);
    EXPECT_EQ(o.tables.front().synced, c.empSynced);
  }
}

}  // namespace
