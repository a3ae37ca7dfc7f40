// The debugger calls on the real engine: programs compiled and loaded into
// the session's engine session, break locations set through the calls, a
// run stopped at one, its stack and scalars read and assigned (the quoted
// boolean retry included), packages listed, and faults reported.
#include <gtest/gtest.h>

#include <map>

#include "engine/compile.h"
#include "engine/debug.h"
#include "engine/run.h"
#include "foundation/qzfca.h"
#include "foundation/qzfcadbg.h"
#include "foundation/qzfcadbgengine.h"
#include "foundation/qzhvs.h"
#include "session_fixture.h"

namespace {

using namespace qz;
namespace vm = engine::vm;

class Units : public engine::UnitResolver {
 public:
  std::shared_ptr<const engine::CheckedUnit> findUnit(std::string_view, std::string_view name) override {
    auto it = units.find(std::string(name));
    return it == units.end() ? nullptr : it->second;
  }
  std::map<std::string, std::shared_ptr<const engine::CheckedUnit>> units;
};

constexpr std::string_view kCounters =
    "PACKAGE counters IS\n"
    "  total NUMBER := 0;\n"
    "  flag BOOLEAN := FALSE;\n"
    "END;\n";

constexpr std::string_view kBlock =
    "DECLARE\n"                                      // 1
    "  done BOOLEAN := FALSE;\n"                     // 2
    "  n NUMBER := counters.total + 4;\n"            // 3
    "  PROCEDURE bump(k IN OUT NUMBER, step NUMBER := 0) IS\n"  // 4
    "  BEGIN\n"                                      // 5
    "    counters.total := counters.total + k;\n"    // 6
    "  END;\n"                                       // 7
    "BEGIN\n"                                        // 8
    "  -- no code on this line\n"                    // 9
    "  bump(n);\n"                                   // 10
    "  IF done THEN\n"                               // 11
    "    counters.flag := TRUE;\n"                   // 12
    "  END IF;\n"                                    // 13
    "  counters.total := counters.total + 100;\n"    // 14
    "END;\n";                                        // 15

class EngineDebugCalls : public fixtures::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    h = make();
    ASSERT_TRUE(h && h->instance);
    capture(*h);
    in = h->instance.get();
    session = in->currentSession();
    ASSERT_NE(session, nullptr);
  }
  // Compiles through the protected compile step; loads into the session's
  // engine unless told not to.
  std::shared_ptr<const engine::CheckedUnit> unit(std::string_view text, bool load = true) {
    engine::CompileResult r;
    EXPECT_EQ(qzfca19pkamh2(env, *h, text, {}, &units, r), 0u);
    EXPECT_TRUE(r.unit && !r.hasErrors()) << text;
    if (!r.unit || r.hasErrors()) return nullptr;
    if ((r.unit->kind & engine::kUnitBlock) == 0) units.units[r.unit->name] = r.unit;
    if (load) qzfca00kgiinl(env, *h, *session, r.unit);
    EXPECT_EQ(shown, "") << text;
    return r.unit;
  }
  std::string read(const qzfcascalar& s) {
    std::string text;
    const int r = qzfca34pbvgetscalar(env, *h, s, text);
    return r == 0 ? text : "#" + std::to_string(r);
  }
  std::string packageValue(std::string_view name) {
    std::vector<vm::VarNode> values;
    EXPECT_EQ(qzfca32pbvpvals(env, *h, "counters", values), 0);
    for (const vm::VarNode& v : values) {
      if (v.name == name) return v.value;
    }
    return "#absent";
  }

  qzpcxhandle h;
  qzhvsinstance* in = nullptr;
  vm::Session* session = nullptr;
  Units units;
};

TEST_F(EngineDebugCalls, EngineStartInstallsTheEnginesDebugger) {
  ASSERT_NE(in->engineDebugger, nullptr);
  EXPECT_EQ(in->debugger, in->engineDebugger.get());
  EXPECT_EQ(qzfcadebuggerof(*h), in->debugger);
}

TEST_F(EngineDebugCalls, BreakLocationsAStopAndItsScalars) {
  unit(kCounters);
  auto block = unit(kBlock);
  ASSERT_TRUE(block);
  auto unloaded = unit("BEGIN NULL;\nNULL;\nEND;", false);
  ASSERT_TRUE(unloaded);

  std::uint32_t loc = 0, none = 77;
  EXPECT_EQ(qzfca12pbbline(env, *h, *block, 6, loc), 0);
  EXPECT_NE(loc, 0u);
  EXPECT_EQ(qzfca12pbbline(env, *h, *block, 9, none), 12);  // the line carries no code
  EXPECT_EQ(none, 0u);
  EXPECT_EQ(qzfca29pbblineu(env, *h, *unloaded, 2, none), 1);  // no code of it in the session

  // Before the run the package has no state to read.
  EXPECT_EQ(read({nullptr, 0, "counters", "TOTAL"}), "#3");

  // The debug-event hook reads the stop through the wrapper and suspends.
  std::vector<qzfcastop> stops;
  vm::setDebugHook(*session, [&](const vm::StopEvent& e) {
    qzfcastop where;
    EXPECT_EQ(qzfca10pbbget(env, *h, e, where), 0);
    stops.push_back(where);
    session->suspend(*e.run, false);
  });
  vm::RunContext* run = session->createRun(session->entry(*block, 1), {}, true);
  ASSERT_NE(run, nullptr);
  ASSERT_EQ(session->resume(*run).state, vm::RunState::Suspended);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].line, 6u);
  EXPECT_EQ(stops[0].unit, block.get());
  EXPECT_EQ(stops[0].kind, block->kind);

  std::vector<vm::FrameInfo> frames;
  ASSERT_EQ(qzfca18pbvsval(env, *h, run, frames), 0);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].subprogram, "BUMP");
  EXPECT_EQ(frames[1].line, 6u);

  // Reads: a parameter, a variable of the enclosing block, a package's.
  EXPECT_EQ(read({run, 2, "", "K"}), "4");
  EXPECT_EQ(read({run, 2, "", "n"}), "4");
  EXPECT_EQ(read({nullptr, 0, "counters", "TOTAL"}), "0");
  EXPECT_EQ(read({run, 2, "", "NOSUCH"}), "#3");

  // A quoted boolean: the engine answers 5, the retry without quotes works.
  const qzfcascalar done{run, 1, "", "DONE"};
  EXPECT_EQ(vm::assignScalar(*session, run, {}, 1, "DONE:='TRUE';"), kQzfcaBadValue);
  EXPECT_EQ(qzfca33pbvsetscalar(env, *h, done, "DONE:='TRUE';"), kQzfcaAssigned);
  EXPECT_EQ(read(done), "TRUE");
  // The retry of a quoted boolean for a number fails too: 5, N unchanged.
  EXPECT_EQ(qzfca33pbvsetscalar(env, *h, {run, 1, "", "N"}, "N:='TRUE';"), kQzfcaBadValue);
  EXPECT_EQ(read({run, 1, "", "N"}), "4");
  EXPECT_EQ(qzfca33pbvsetscalar(env, *h, {run, 1, "", "N"}, "N := ;"), 2);  // the engine's own result
  EXPECT_EQ(h->mode & kQzpcxEngineRun, 0u);
  // A package variable, and an assignment in the stopped frame.
  EXPECT_EQ(qzfca33pbvsetscalar(env, *h, {nullptr, 0, "COUNTERS", "TOTAL"}, "total := 1000;"), 0);
  EXPECT_EQ(qzfca17pbvset(env, *h, run, 2, "k := 10;"), 0);
  // An IN parameter is read-only: refused, as the language refuses it.
  EXPECT_EQ(qzfca17pbvset(env, *h, run, 2, "step := 1;"), vm::kScalarReadOnly);
  EXPECT_EQ(read({run, 2, "", "STEP"}), "0");

  const vm::RunResult end = session->resume(*run);
  ASSERT_EQ(end.state, vm::RunState::Finished) << end.message << " " << stops.size() << " " << stops.back().line;
  EXPECT_EQ(packageValue("TOTAL"), "1110");
  EXPECT_EQ(packageValue("FLAG"), "TRUE");  // DONE was TRUE
  std::vector<vm::PackageView> packages;
  EXPECT_EQ(qzfca31pbvlspkgs(env, *h, packages), 0);
  ASSERT_EQ(packages.size(), 1u);
  EXPECT_EQ(packages[0].name, "COUNTERS");
  EXPECT_TRUE(packages[0].ready);
  std::vector<vm::VarNode> values;
  EXPECT_EQ(qzfca32pbvpvals(env, *h, "OTHER", values), kQzfcaUnknown);
  EXPECT_EQ(qzfca18pbvsval(env, *h, run, frames), kQzfcaNoStack);  // the run has ended
  session->freeRun(run);

  // A disabled location takes no stop; enabled again it does.
  EXPECT_EQ(qzfca14pbbdisable(env, *h, loc), 0);
  run = session->createRun(session->entry(*block, 1), {}, true);
  EXPECT_EQ(session->resume(*run).state, vm::RunState::Finished);
  session->freeRun(run);
  EXPECT_EQ(stops.size(), 1u);
  EXPECT_EQ(qzfca13pbbenable(env, *h, loc), 0);
  run = session->createRun(session->entry(*block, 1), {}, true);
  EXPECT_EQ(session->resume(*run).state, vm::RunState::Suspended);
  EXPECT_EQ(stops.size(), 2u);
  session->abort(*run);
  session->freeRun(run);

  // Deleted, the location is gone: the engine's request result 13.
  EXPECT_EQ(qzfca15pbbdelete(env, *h, loc), 0);
  EXPECT_EQ(qzfca15pbbdelete(env, *h, loc), 13);
  EXPECT_EQ(qzfca13pbbenable(env, *h, 999), 13);
  EXPECT_EQ(qzfca14pbbdisable(env, *h, 999), 13);
  EXPECT_EQ(shown, "");
  EXPECT_EQ(env.errors().count(), 0);
  vm::setDebugHook(*session, {});
}

// The calls go to the instance's current engine session: a unit loaded in
// another session has no code there.
TEST_F(EngineDebugCalls, CallsFollowTheCurrentEngineSession) {
  auto block = unit("BEGIN\n  NULL;\nEND;");
  ASSERT_TRUE(block);
  vm::Session* second = in->createSession();
  ASSERT_TRUE(in->switchSession(second));
  std::uint32_t loc = 0;
  EXPECT_EQ(qzfca12pbbline(env, *h, *block, 2, loc), 1);
  ASSERT_TRUE(in->switchSession(session));
  EXPECT_EQ(qzfca12pbbline(env, *h, *block, 2, loc), 0);
  EXPECT_EQ(qzfca15pbbdelete(env, *h, loc), 0);
  in->closeSession(second);
}

// A call the engine cannot answer is a kernel error: shown on the message
// output, the kernel's errors cleared, the neutral result, nothing pushed.
TEST_F(EngineDebugCalls, FaultsAreReportedKernelErrors) {
  std::vector<vm::FrameInfo> frames;
  EXPECT_EQ(qzfca18pbvsval(env, *h, nullptr, frames), 0);
  EXPECT_NE(shown.find("KRN-17094"), std::string::npos) << shown;
  shown.clear();
  qzfcastop where;
  where.line = 5;
  EXPECT_EQ(qzfca10pbbget(env, *h, vm::StopEvent{}, where), 0);
  EXPECT_NE(shown.find("KRN-17094"), std::string::npos) << shown;
  EXPECT_EQ(where.line, 5u);
  EXPECT_TRUE(in->errors.empty());
  EXPECT_EQ(in->frameDepth, 0);
  EXPECT_EQ(env.errors().count(), 0);
}

}  // namespace
