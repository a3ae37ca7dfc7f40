// The debug-event hook: which events it answers at once, where a run stands,
// which actions it tests there and when it suspends the run.
#include "units/qzpsddebug.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/environment.h"
#include "db/session.h"
#include "db/statement.h"
#include "engine/kernel_error.h"
#include "foundation/qzfcadbg.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcxengine.h"
#include "foundation/qzpcxhvs.h"
#include "foundation/qzpoc.h"
#include "units/qzplustub.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units_fixture.h"

namespace {

using namespace qz;

struct FakeRun final : qzpsdrun {
  qzpsdstop where;
  bool readable = true, trigger = false, stepped = false, unknown = false;
  int stopsRead = 0;
  bool triggerRun() const override { return trigger; }
  bool stop(common::Env&, int, qzpsdstop& w) override {
    ++stopsRead;
    w = where;
    return readable;
  }
  void stepInto(common::Env&) override { stepped = true; }
  void unknownUnit() override { unknown = true; }
  std::optional<std::string> innermostFrame(common::Env&) override { return "BUMP"; }
};

struct FakeAction final : qzpsdaction {
  int kind = Breakpoint;
  bool on = true;
  qzppu* unit = nullptr;
  std::uint32_t line = 0, exception = 0;
  int tests = 0;
  int type() const override { return kind; }
  bool enabled() const override { return on; }
  bool test(common::Env&, qzppu* u, std::uint32_t l, std::uint32_t e) override {
    ++tests;
    return u == unit && l == line && e == exception;
  }
};

struct FakeDebugger final : qzpsddebugger {
  std::vector<qzpsdaction*> list;
  qzpsdaction* stepAction = nullptr;
  bool trace = false, suspendOk = true;
  std::vector<std::pair<std::string, int>> reports;
  std::vector<qzpsdaction*> suspendedFor;
  std::vector<qzpsdaction*> actions() override { return list; }
  qzpsdaction* step() override { return stepAction; }
  bool tracing() const override { return trace; }
  void report(common::Env&, std::string_view text, int code) override {
    reports.emplace_back(std::string(text), code);
  }
  bool suspend(common::Env&, std::span<qzpsdaction* const> stops) override {
    suspendedFor.assign(stops.begin(), stops.end());
    return suspendOk;
  }
};

class DebugHookTest : public unitsfx::UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    proc = make("PROCEDURE p IS\nBEGIN\n  NULL;\nEND;");
    run.where.line = 3;
    run.where.libraryUnit = "P";
    bp.unit = proc;
    bp.line = 3;
    off.on = false;
    off.unit = proc;
    off.line = 3;
    dbg.list = {&off, &bp};
  }
  int hook(int kind, std::uint32_t exception = 0) {
    return qzpsddebughook(env, *cx, &run, dbg, kind, exception);
  }
  qzppu* proc = nullptr;
  FakeRun run;
  FakeAction bp, off;
  FakeDebugger dbg;
};

TEST_F(DebugHookTest, EventKindsAnsweredWithoutLooking) {
  for (int kind : {5, 23, 24}) EXPECT_EQ(hook(kind), 1) << kind;
  for (int kind : {0, 4, 12}) EXPECT_EQ(hook(kind), 0) << kind;
  EXPECT_EQ(run.stopsRead, 0);
  EXPECT_EQ(qzpsddebughook(env, *cx, nullptr, dbg, 3, 0), 0);
  EXPECT_EQ(hook(10), 0);
  EXPECT_TRUE(run.stepped);
  EXPECT_EQ(bp.tests, 0);
}

TEST_F(DebugHookTest, EnabledBreakpointAtTheLineSuspendsTheRun) {
  EXPECT_EQ(hook(3), 1);
  EXPECT_EQ(dbg.suspendedFor, std::vector<qzpsdaction*>{&bp});
  EXPECT_EQ(off.tests, 0);
  // Another line, a failed suspension, a trigger's own run, line 0, an
  // unknown unit: no stop.
  run.where.line = 2;
  EXPECT_EQ(hook(3), 0);
  run.where.line = 3;
  dbg.suspendOk = false;
  EXPECT_EQ(hook(3), 0);
  dbg.suspendOk = true;
  run.trigger = true;
  EXPECT_EQ(hook(3), 0);
  run.trigger = false;
  run.where.line = 0;
  EXPECT_EQ(hook(3), 0);
  run.where.line = 3;
  run.where.libraryUnit = "NOSUCH";
  EXPECT_EQ(hook(3), 0);
  run.readable = false;
  run.where.libraryUnit = "P";
  EXPECT_EQ(hook(3), 0);
}

TEST_F(DebugHookTest, StepActionIsTestedAfterTheList) {
  FakeAction step;
  step.kind = qzpsdaction::Step;
  step.unit = proc;
  step.line = 3;
  dbg.stepAction = &step;
  FakeAction trig;
  trig.kind = qzpsdaction::Trigger;
  trig.unit = proc;
  trig.line = 3;
  dbg.list.push_back(&trig);
  EXPECT_EQ(hook(6), 1);
  EXPECT_EQ(dbg.suspendedFor, (std::vector<qzpsdaction*>{&bp, &trig, &step}));
}

TEST_F(DebugHookTest, ExceptionEventsTestBreakpointsWithoutUnitOrLine) {
  bp.unit = nullptr;
  bp.line = 0;
  bp.exception = 1403;
  EXPECT_EQ(hook(11, 1403), 1);
  // The place is read only to tell a stored call's stub, and only for an
  // exception that stops.
  EXPECT_EQ(run.stopsRead, 1);
  EXPECT_EQ(hook(11, 1476), 0);
  EXPECT_EQ(run.stopsRead, 1);
  // Raised again by the stub of a stored subprogram: the stored code's own
  // stop took it.
  run.where.callStub = true;
  EXPECT_EQ(hook(11, 1403), 0);
  run.where.callStub = false;
  // With a trace hook exceptions are still tested.
  dbg.trace = true;
  EXPECT_EQ(hook(11, 1403), 1);
}

TEST_F(DebugHookTest, TraceHookGetsReportsInsteadOfStops) {
  dbg.trace = true;
  EXPECT_EQ(hook(6), 0);
  EXPECT_EQ(hook(7), 0);
  EXPECT_EQ(bp.tests, 0);
  EXPECT_EQ(dbg.reports, (std::vector<std::pair<std::string, int>>{{"P", 0}, {"P", 1}}));
  // A package body reports its name and the innermost frame; a package
  // specification is not reported.
  make("PACKAGE pk IS PROCEDURE bump; END;");
  make("PACKAGE BODY pk IS PROCEDURE bump IS BEGIN NULL; END; END;");
  dbg.reports.clear();
  run.where.libraryUnit = "PK";
  run.where.unitKind = kQzppuPackageBody;
  EXPECT_EQ(hook(8), 0);
  run.where.unitKind = kQzppuPackageSpec;
  EXPECT_EQ(hook(8), 0);
  EXPECT_EQ(dbg.reports, (std::vector<std::pair<std::string, int>>{{"PK/BUMP", 2}}));
  // No library unit: the run is marked and the unit's name reported.
  dbg.reports.clear();
  run.where.libraryUnit.reset();
  run.where.name = "REMOTE_P";
  EXPECT_EQ(hook(9), 0);
  EXPECT_TRUE(run.unknown);
  EXPECT_EQ(dbg.reports, (std::vector<std::pair<std::string, int>>{{"REMOTE_P", 2}}));
}

// The stop location read through the engine's debugger.
class StopDebugger final : public qzfcadebugger {
 public:
  // The stop's line picks the case: 0 an engine failure, 1 a unit the
  // session holds, 2 one it does not.
  int stopLocation(const engine::vm::StopEvent& event, qzfcastop& where) override {
    if (event.line == 0) engine::raiseKernelError(6550, "no stop");
    where.line = 3;
    where.name = event.line == 1 ? "P" : "ELSEWHERE";
    where.owner = event.line == 1 ? "" : "SCOTT";
    return 0;
  }
};

class StopReadTest : public unitsfx::UnitTest {
 protected:
  void SetUp() override {
    installed = qzpcxinstalledengine() == nullptr;
    qzpcxhvsinstall();
    UnitTest::SetUp();
    ASSERT_TRUE(cx->instance);
    cx->instance->debugger = &debugger;
  }
  void TearDown() override {
    if (cx && cx->instance) cx->instance->debugger = nullptr;
    UnitTest::TearDown();
    if (installed) qzpcxsetengine(nullptr);
  }
  StopDebugger debugger;
  bool installed = false;
};

engine::vm::StopEvent stopAt(std::uint32_t line) {
  engine::vm::StopEvent e;
  e.line = line;
  return e;
}

TEST_F(StopReadTest, EngineStopBecomesTheHooksStop) {
  make("PROCEDURE p IS\nBEGIN\n  NULL;\nEND;");
  qzpsdstop where;
  ASSERT_TRUE(qzpsdreadstop(env, *cx, stopAt(1), where));
  EXPECT_EQ(where.line, 3u);
  EXPECT_EQ(where.libraryUnit, std::optional<std::string>("P"));
  // A unit the session does not hold: owner and name only.
  ASSERT_TRUE(qzpsdreadstop(env, *cx, stopAt(2), where));
  EXPECT_FALSE(where.libraryUnit);
  EXPECT_EQ(where.owner, "SCOTT");
  // A kernel error of the engine is reported, not thrown; without a
  // debugger nothing is read.
  EXPECT_FALSE(qzpsdreadstop(env, *cx, stopAt(0), where));
  cx->instance->debugger = nullptr;
  EXPECT_FALSE(qzpsdreadstop(env, *cx, stopAt(1), where));
  EXPECT_EQ(top(), kQzpcxNoEngine);
  env.errors().clear();
}

// A stop in a stored unit the session does not hold: its source is read
// from the database (through the debug connection when there is one) into
// a read-only stub in the owner's namespace, and the actions are tested on
// that stub.
class StoredStopTest : public DebugHookTest {
 protected:
  void SetUp() override {
    DebugHookTest::SetUp();
    std::string t = (std::filesystem::temp_directory_path() / "qzplustub-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir = t;
    core::setEnv("HALVEC_DATA_DIR", dir.string());
    ASSERT_TRUE(db::Session::logon("/", db::kLogonNormal, database).ok());
    owner = database->user();
    for (const char* unit : {kBump, "PACKAGE tally IS PROCEDURE add; END;",
                             "PACKAGE BODY tally IS PROCEDURE add IS BEGIN NULL; END; END;"}) {
      db::Statement st;
      ASSERT_TRUE(st.prepare(*database, std::string("CREATE OR REPLACE ") + unit).ok()) << unit;
      ASSERT_TRUE(st.execute().ok()) << unit;
    }
    cx->connection->main.service = database.get();
    run.where = {};
    run.where.line = 3;
    run.where.name = "BUMP";
    run.where.owner = owner;
  }
  void TearDown() override {
    cx->connection->main.service = nullptr;
    cx->connection->second.service = nullptr;
    DebugHookTest::TearDown();
    database.reset();
    core::unsetEnv("HALVEC_DATA_DIR");
    std::filesystem::remove_all(dir);
  }
  std::size_t ownerUnits() {
    qzpns* ns = qzpnschild(*cx->ownersNamespace, owner);
    return ns ? ns->units.count() : 0;
  }
  static constexpr const char* kBump = "PROCEDURE bump(n NUMBER) IS\nBEGIN\n  NULL;\nEND;";
  std::filesystem::path dir;
  std::unique_ptr<db::Session> database;
  std::string owner;
};

TEST_F(StoredStopTest, SourceOfTheStoppedUnitIsReadIntoAStub) {
  bp.unit = nullptr;
  EXPECT_EQ(hook(3), 0);
  EXPECT_TRUE(run.unknown);
  qzppu* stub = qzppuownerpufind(env, *cx, owner, "BUMP", 0);
  ASSERT_NE(stub, nullptr) << top();
  EXPECT_EQ(stub->source, std::string(kBump));
  EXPECT_EQ(stub->kind, kQzppuProcedureBody);
  EXPECT_TRUE(stub->is(kQzppuStoredStub));
  EXPECT_TRUE(stub->is(kQzppuReadOnly));
  ASSERT_NE(stub->ns, nullptr);
  EXPECT_EQ(stub->ns->parent, cx->ownersNamespace);
  EXPECT_EQ(name(stub), "BUMP");

  // The next stop there uses the same stub, and its breakpoint stops the run.
  bp.unit = stub;
  EXPECT_EQ(hook(3), 1);
  EXPECT_EQ(ownerUnits(), 1u);
}

TEST_F(StoredStopTest, DebugConnectionIsAskedFirst) {
  // The main connection knows no such unit; the debug connection does.
  core::setEnv("HALVEC_DATA_DIR", (dir / "empty").string());
  std::filesystem::create_directory(dir / "empty");
  std::unique_ptr<db::Session> other;
  ASSERT_TRUE(db::Session::logon("/", db::kLogonNormal, other).ok());
  cx->connection->main.service = other.get();
  EXPECT_EQ(hook(3), 0);
  EXPECT_EQ(top(), kQzpluNoStoredUnit);
  env.errors().clear();
  cx->connection->second.service = database.get();
  hook(3);
  EXPECT_NE(qzppuownerpufind(env, *cx, owner, "BUMP", 0), nullptr) << top();
  cx->connection->main.service = database.get();
}

TEST_F(StoredStopTest, NoStoredUnitLeavesNothingBehind) {
  run.where.name = "NOSUCH";
  EXPECT_EQ(hook(3), 0);
  EXPECT_EQ(top(), kQzpluNoStoredUnit);
  EXPECT_EQ(ownerUnits(), 0u);
  env.errors().clear();
  // A unit over a database link, or with no connection, is not looked for.
  run.where.name = "BUMP";
  run.where.link = "FAR";
  EXPECT_EQ(hook(3), 0);
  run.where.link.clear();
  cx->connection->main.service = nullptr;
  EXPECT_EQ(hook(3), 0);
  EXPECT_EQ(ownerUnits(), 0u);
  EXPECT_EQ(env.errors().count(), 0);
}

TEST_F(StoredStopTest, PackageCodeIsItsBodyUnlessAKindSaysOtherwise) {
  qzppu* body = qzplucreatesourcestub(env, *cx, *database, owner, "TALLY", 0);
  ASSERT_NE(body, nullptr) << top();
  EXPECT_EQ(body->kind, kQzppuPackageBody);
  qzppu* spec = qzplucreatesourcestub(env, *cx, *database, owner, "TALLY", kQzppuPackageSpec);
  ASSERT_NE(spec, nullptr) << top();
  EXPECT_EQ(spec->kind, kQzppuPackageSpec);
  EXPECT_EQ(spec->source, std::string("PACKAGE tally IS PROCEDURE add; END;"));
  EXPECT_EQ(qzplucreatesourcestub(env, *cx, *database, owner, "TALLY", kQzppuPackageBody), body);
  EXPECT_EQ(ownerUnits(), 2u);
}

}  // namespace
