// Run contexts and the debugger interface on real programs: break locations
// in nested calls, stepping, reading and changing variables, exception
// stops, abort, several suspended runs, resumption from inside another
// run's stop, and interrupts from another thread.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/compile.h"
#include "engine/debug.h"
#include "engine/image.h"
#include "engine/run.h"
#include "engine/vm.h"
#include "unit_map.h"

namespace engine::vm {
namespace {

using Units = enginefx::UnitMap;

// Fixture for engine programs run under the debugger. Each test loads units into one session,
// creates a run, resumes it until it stops or ends, and compares what the program printed through
// sink.line. The session, the unit map and the printed lines start empty for each test, because
// gtest builds a new fixture object every time.
class DebugTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The native does the work of SINK.LINE, for which only a package specification is loaded
    // below. It appends the argument's text to the list, so the list holds the program's output in
    // the order the calls were made, across the runs of a test.
    session.addNative("SINK", "LINE", [this](std::span<Value> a, Value&) {
      lines.push_back(toText(a[0]));
      return 0;
    });
    load("PACKAGE sink IS PROCEDURE line(s VARCHAR2); END;");
  }
  std::shared_ptr<const CheckedUnit> load(std::string_view text) { return enginefx::loadUnit(session, units, text); }
  // Creates a run at entry 1 of the unit, which for a block is the block itself. Nothing executes
  // yet: the code starts with the first session.resume. With stoppable false the run takes no
  // breaks, steps or exception stops.
  RunContext* start(const CheckedUnit& unit, bool stoppable = true) {
    RunContext* run = session.createRun(session.entry(unit, 1), {}, stoppable);
    EXPECT_NE(run, nullptr);
    return run;
  }
  // The call is qualified because this member hides the namespace's function of the same name;
  // unqualified, the lookup would stop at the member. A refused location is reported with its
  // line, and the test then goes on with whatever id was left, 0 if none was written.
  BreakId breakAt(const CheckedUnit& unit, std::uint32_t line) {
    BreakId id = 0;
    EXPECT_EQ(vm::breakAt(session, unit, line, id), kBreakOk) << "line " << line;
    return id;
  }
  // Where the run stands: innermost frame's line and the run's depth.
  std::pair<std::uint32_t, std::uint32_t> where(RunContext& run) {
    // Frames come outermost first, so the last one is where the run stands. A run without frames,
    // such as a finished or aborted one, gives {0, 0} instead of reading the back of an empty
    // list.
    const auto fr = session.frames(run);
    if (fr.empty()) return {0, 0};
    return {fr.back().line, fr.back().depth};
  }
  // Folds the value and the failure code into one string, so that a test compares both the same
  // way: a variable holding 10 reads as "10", while a refusal with code 3 reads as "#3". With a
  // null run and depth 0 it reads a package variable written as PKG.X.
  std::string read(RunContext* run, std::uint32_t depth, std::string_view name) {
    std::string text;
    const int r = readScalar(session, run, depth, name, text);
    return r == kScalarOk ? text : "#" + std::to_string(r);
  }

  // Members are destroyed in reverse order of declaration, so the session goes before the unit map
  // it was loaded from.
  Units units;
  Session session;
  std::vector<std::string> lines;
};

// Two procedures and a block calling the outer one; lines as numbered.
constexpr std::string_view kInner =
    "PROCEDURE inner(n NUMBER) IS\n"  // 1
    "  x NUMBER := n * 2;\n"          // 2
    "BEGIN\n"                         // 3
    "  sink.line(x);\n"               // 4
    "END;\n";
constexpr std::string_view kOuter =
    "PROCEDURE outer(n NUMBER) IS\n"  // 1
    "BEGIN\n"                         // 2
    "  inner(n + 1);\n"               // 3
    "  sink.line('outer');\n"         // 4
    "END;\n";
// Undisturbed, outer(4) calls inner(5), whose x becomes 10, so the output is "10" and then
// "outer". Inner must be loaded before outer, and outer before this block, as each text calls the
// one before it.
constexpr std::string_view kCallOuter = "BEGIN\n  outer(4);\nEND;\n";

TEST_F(DebugTest, BreakInNestedCallShowsFramesAndTakesAChangedLocal) {
  auto inner = load(kInner);
  auto outer = load(kOuter);
  auto block = load(kCallOuter);
  breakAt(*inner, 4);
  RunContext* run = start(*block);
  RunResult r = session.resume(*run);
  ASSERT_EQ(r.state, RunState::Suspended);
  EXPECT_EQ(run->status(), RunStatus::Suspended);
  const auto fr = session.frames(*run);
  ASSERT_EQ(fr.size(), 3u);
  // The anonymous block is a frame like the others, but with an empty subprogram name. Its line is
  // that of the call in progress, not of the next statement.
  EXPECT_EQ(fr[0].subprogram, "");
  EXPECT_EQ(fr[0].line, 2u);
  EXPECT_EQ(fr[1].subprogram, "OUTER");
  EXPECT_EQ(fr[1].line, 3u);
  EXPECT_EQ(fr[1].unit, outer.get());
  EXPECT_EQ(fr[2].subprogram, "INNER");
  EXPECT_EQ(fr[2].line, 4u);
  EXPECT_EQ(fr[2].depth, 3u);
  // The caller is given as a depth, not as an index into the list: INNER at depth 3 was called
  // from OUTER, which is at depth 2 and index 1.
  EXPECT_EQ(fr[2].caller, 2u);
  EXPECT_EQ(read(run, 3, "X"), "10");
  EXPECT_EQ(read(run, 3, "N"), "5");
  EXPECT_EQ(read(run, 2, "N"), "4");
  EXPECT_EQ(read(run, 2, "X"), "#3");  // not a variable of OUTER
  // With an empty package name the target is looked up in the frame at the given depth. The text
  // is a whole assignment with its semicolon, and the name may be in lower case although variables
  // are listed in capitals.
  EXPECT_EQ(assignScalar(session, run, {}, 3, "x := 42;"), kScalarOk);
  r = session.resume(*run);
  EXPECT_EQ(r.state, RunState::Finished);
  // The 42 in place of 10 shows that the running code took the assigned value, not merely the
  // debugger's view of it.
  EXPECT_EQ(lines, (std::vector<std::string>{"42", "outer"}));
  EXPECT_TRUE(session.frames(*run).empty());
  session.freeRun(run);
}

// A statement whose first act initialises a package: the stop there is
// taken once, and resuming runs the statement instead of stopping again.
TEST_F(DebugTest, BreakAtFirstUseOfAPackageStopsOnce) {
  load("PACKAGE counters IS total NUMBER := 10; END;");
  auto block = load("BEGIN\n  counters.total := counters.total + 1;\n  sink.line(counters.total);\nEND;\n");
  breakAt(*block, 2);
  RunContext* run = start(*block);
  RunResult r = session.resume(*run);
  ASSERT_EQ(r.state, RunState::Suspended);
  EXPECT_EQ(where(*run).first, 2u);
  r = session.resume(*run);
  EXPECT_EQ(r.state, RunState::Finished);
  // The package starts at 10 and the statement adds 1. A statement run again after its stop would
  // have given 12, so the value also checks that the resumed run did the work only once.
  EXPECT_EQ(lines, std::vector<std::string>{"11"});
  session.freeRun(run);
}

TEST_F(DebugTest, StepIntoOverAndOut) {
  auto block = load(
      "DECLARE\n"                       // 1
      "  PROCEDURE p(a NUMBER) IS\n"    // 2
      "  BEGIN\n"                       // 3
      "    sink.line(a);\n"             // 4
      "    sink.line(a + 10);\n"        // 5
      "  END;\n"                        // 6
      "BEGIN\n"                         // 7
      "  p(1);\n"                       // 8
      "  p(2);\n"                       // 9
      "  sink.line('end');\n"           // 10
      "END;\n");
  // The id is kept so that the break can be switched off after the first stop; from there on each
  // stop must come from a step flag alone.
  const BreakId id = breakAt(*block, 8);
  RunContext* run = start(*block);
  ASSERT_EQ(session.resume(*run).state, RunState::Suspended);
  EXPECT_EQ(where(*run), std::make_pair(8u, 1u));
  ASSERT_EQ(disableBreak(session, id), kBreakOk);
  run->setFlags(kStepInto);
  ASSERT_EQ(session.resume(*run).state, RunState::Suspended);
  EXPECT_EQ(where(*run), std::make_pair(4u, 2u));
  EXPECT_TRUE(lines.empty());
  run->setFlags(kStepOver);
  ASSERT_EQ(session.resume(*run).state, RunState::Suspended);
  EXPECT_EQ(where(*run), std::make_pair(5u, 2u));
  EXPECT_EQ(lines, (std::vector<std::string>{"1"}));
  run->setFlags(kStepOut);
  ASSERT_EQ(session.resume(*run).state, RunState::Suspended);
  EXPECT_EQ(where(*run), std::make_pair(9u, 1u));
  EXPECT_EQ(lines, (std::vector<std::string>{"1", "11"}));
  run->setFlags(kStepOver);  // over the call: its statements do not stop
  ASSERT_EQ(session.resume(*run).state, RunState::Suspended);
  EXPECT_EQ(where(*run), std::make_pair(10u, 1u));
  EXPECT_EQ(lines, (std::vector<std::string>{"1", "11", "2", "12"}));
  // With no flags and the only break disabled, nothing is left to stop the run, and it goes
  // through to its end.
  run->setFlags(0);
  EXPECT_EQ(session.resume(*run).state, RunState::Finished);
  EXPECT_EQ(lines.back(), "end");
}

TEST_F(DebugTest, TraceHookSeesEveryStatementWithoutStopping) {
  auto block = load(
      "DECLARE\n"
      "  i NUMBER := 0;\n"  // 2
      "BEGIN\n"
      "  WHILE i < 2 LOOP\n"  // 4
      "    i := i + 1;\n"     // 5
      "  END LOOP;\n"
      "  sink.line(i);\n"  // 7
      "END;\n");
  std::vector<std::uint32_t> seen;
  // The hook only records and returns. A hook that does not suspend the run lets it continue, so a
  // single resume carries the program from start to finish.
  setDebugHook(session, [&](const StopEvent& ev) {
    EXPECT_EQ(ev.reason, StopReason::Step);
    seen.push_back(ev.line);
  });
  RunContext* run = start(*block);
  run->setFlags(kTraceAll);
  EXPECT_EQ(session.resume(*run).state, RunState::Finished);
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{2, 4, 5, 4, 5, 4, 7, 8}));  // 8: the closing END
  EXPECT_EQ(lines, (std::vector<std::string>{"2"}));
}

// A line of several statements, a loop on one line and a loop whose body
// is one line: while a run reports every statement, the line's first
// statement is where a break location at the line stops, once per arrival.
TEST_F(DebugTest, LineSiteIsWhereABreakLocationStops) {
  auto block = load(
      "DECLARE\n"
      "  i NUMBER := 0; j NUMBER := 0;\n"  // 2
      "BEGIN\n"
      "  FOR k IN 1..2 LOOP i := i + k; j := j + 1; END LOOP;\n"  // 4
      "  WHILE j < 4 LOOP\n"                                      // 5
      "    j := j + 1; i := i + j;\n"                              // 6
      "  END LOOP;\n"
      "  sink.line(i); sink.line(j);\n"  // 8
      "END;\n");                         // 9
  std::vector<std::uint32_t> sites, all;
  setDebugHook(session, [&](const StopEvent& ev) {
    all.push_back(ev.line);
    // The question is asked of the run while it stands at the stop, hence inside the hook; after
    // the hook returns the run moves on and the answer would be for another place.
    if (atLineSite(session, *ev.run)) sites.push_back(ev.line);
  });
  RunContext* traced = start(*block);
  traced->setFlags(kTraceAll);
  EXPECT_EQ(session.resume(*traced).state, RunState::Finished);
  EXPECT_EQ(sites, (std::vector<std::uint32_t>{2, 4, 5, 6, 5, 6, 5, 8, 9}));
  EXPECT_GT(all.size(), sites.size() + 6);  // each line of two statements reports both

  std::vector<std::uint32_t> breaks;
  // This replaces the recording hook, so the list of sites stays as the traced run left it. The
  // second run has no trace flag, and therefore each stop it reports must be due to a break
  // location.
  setDebugHook(session, [&](const StopEvent& ev) {
    EXPECT_EQ(ev.reason, StopReason::Break);
    breaks.push_back(ev.line);
  });
  for (std::uint32_t line : {2u, 4u, 5u, 6u, 8u, 9u}) breakAt(*block, line);
  EXPECT_EQ(session.resume(*start(*block)).state, RunState::Finished);
  EXPECT_EQ(breaks, sites);
}

// The package has two variables in its specification and a third, HIDDEN, only in its body, so
// that the test covers both what callers can name and what only the body sees.
constexpr std::string_view kCounterSpec =
    "PACKAGE counter IS\n"
    "  total NUMBER := 0;\n"
    "  flag BOOLEAN := FALSE;\n"
    "  PROCEDURE add(n NUMBER);\n"
    "END;\n";
constexpr std::string_view kCounterBody =
    "PACKAGE BODY counter IS\n"      // 1
    "  hidden VARCHAR2(5) := 'h';\n"  // 2
    "  PROCEDURE add(n NUMBER) IS\n"  // 3
    "  BEGIN\n"                       // 4
    "    total := total + n;\n"       // 5
    "    sink.line(total);\n"         // 6
    "  END;\n"
    "END;\n";

TEST_F(DebugTest, PackageVariablesAreListedReadAndAssigned) {
  load(kCounterSpec);
  auto body = load(kCounterBody);
  auto block = load("BEGIN\n  counter.add(5);\n  counter.add(1);\nEND;\n");
  // Loading a package does not instantiate it; that waits for its first use by a run. SINK is
  // tolerated here in case it is listed already.
  EXPECT_TRUE(instantiatedPackages(session).empty() ||
              instantiatedPackages(session)[0].name == "SINK");  // nothing of COUNTER yet
  const BreakId id = breakAt(*body, 6);
  RunContext* run = start(*block);
  ASSERT_EQ(session.resume(*run).state, RunState::Suspended);
  const PackageView* counter = nullptr;
  // The list is kept in a local because the pointer found in the loop points into it; taking the
  // pointer from a temporary would leave it dangling.
  const auto pkgs = instantiatedPackages(session);
  for (const auto& p : pkgs) {
    if (p.name == "COUNTER") counter = &p;
  }
  ASSERT_NE(counter, nullptr);
  EXPECT_TRUE(counter->ready);
  // The specification's variables come first in their declared order, then the body's, which puts
  // HIDDEN at index 2.
  ASSERT_EQ(counter->variables.size(), 3u);
  EXPECT_EQ(counter->variables[0].name, "TOTAL");
  EXPECT_EQ(counter->variables[0].value, "5");
  EXPECT_EQ(counter->variables[0].kind, VarKind::Number);
  EXPECT_EQ(counter->variables[1].value, "FALSE");
  EXPECT_EQ(counter->variables[2].name, "HIDDEN");
  EXPECT_EQ(counter->variables[2].value, "h");
  // Frame names see the package's variables; PKG.X works without a run.
  EXPECT_EQ(read(run, 2, "TOTAL"), "5");
  EXPECT_EQ(read(nullptr, 0, "counter.total"), "5");

  struct Case {
    std::string_view package;
    std::string_view text;
    int result;
  };
  // The cases run in order against one suspended run, and what the accepted ones assign stays for
  // the checks below. 'toolong' has 7 characters for a VARCHAR2(5), "=" in place of ":=" and a
  // missing semicolon are refused as bad text, and the last case names its package within the text
  // instead of in the parameter.
  const Case cases[] = {
      {"COUNTER", "TOTAL := 100;", kScalarOk},
      {"COUNTER", "FLAG:='TRUE';", kScalarBadValue},  // a quoted boolean is refused...
      {"COUNTER", "FLAG:= TRUE ;", kScalarOk},        // ...and its unquoted retry taken
      {"COUNTER", "TOTAL := 'abc';", kScalarBadValue},
      {"COUNTER", "HIDDEN := 'toolong';", kScalarBadValue},
      {"COUNTER", "NOSUCH := 1;", kScalarUnknown},
      {"COUNTER", "TOTAL = 1;", kScalarBadText},
      {"COUNTER", "TOTAL := 1", kScalarBadText},
      {"", "counter.hidden := 'it''s';", kScalarOk},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(assignScalar(session, run, c.package, 0, c.text), c.result) << c.text;
  }
  EXPECT_EQ(read(nullptr, 0, "COUNTER.FLAG"), "TRUE");
  // The doubled quote in the literal stands for one, so the value has 4 characters and fits the
  // VARCHAR2(5).
  EXPECT_EQ(read(nullptr, 0, "COUNTER.HIDDEN"), "it's");
  // The break must go before the run continues, since the second call, counter.add(1), passes the
  // same line and would suspend the run again.
  ASSERT_EQ(deleteBreak(session, id), kBreakOk);
  EXPECT_EQ(session.resume(*run).state, RunState::Finished);
  // The stopped statement prints the assigned 100, not the 5 computed before the stop, and the
  // second call adds 1 to it.
  EXPECT_EQ(lines, (std::vector<std::string>{"100", "101"}));
}

TEST_F(DebugTest, FrameVariablesAsTrees) {
  auto block = load(
      "DECLARE\n"
      "  TYPE pair IS RECORD (a NUMBER, b VARCHAR2(10));\n"
      "  TYPE tab IS TABLE OF NUMBER INDEX BY HVS_INTEGER;\n"
      "  FUNCTION f(p IN NUMBER, q IN OUT NUMBER) RETURN NUMBER IS\n"  // 4
      "    r pair;\n"
      "    t tab;\n"
      "  BEGIN\n"
      "    r.a := p; r.b := 'x';\n"        // 8
      "    t(1) := 10; t(2) := 20; t(5) := 50;\n"  // 9
      "    q := q + 1;\n"                  // 10
      "    RETURN p;\n"                    // 11
      "  END;\n"
      "BEGIN\n"
      "  DECLARE\n"
      "    z NUMBER := 3;\n"
      "  BEGIN\n"
      "    sink.line(f(7, z));\n"  // 17
      "  END;\n"
      "END;\n");
  breakAt(*block, 11);
  RunContext* run = start(*block);
  ASSERT_EQ(session.resume(*run).state, RunState::Suspended);
  std::vector<VarNode> vars;
  ASSERT_TRUE(frameVariables(session, *run, 2, vars));
  // The list holds the two parameters, then an entry for the function's result, then the locals R
  // and T. The types declared in the outer block are not variables and do not appear.
  ASSERT_EQ(vars.size(), 5u);
  EXPECT_EQ(vars[0].name, "P");
  EXPECT_TRUE(vars[0].parameter);
  EXPECT_EQ(vars[0].mode, ParamMode::In);
  EXPECT_EQ(vars[1].name, "Q");
  EXPECT_EQ(vars[1].mode, ParamMode::InOut);
  EXPECT_EQ(vars[1].value, "4");
  EXPECT_EQ(vars[2].name, "ReturnValue");
  EXPECT_EQ(vars[3].name, "R");
  EXPECT_EQ(vars[3].kind, VarKind::Record);
  ASSERT_EQ(vars[3].children.size(), 2u);
  EXPECT_EQ(vars[3].children[0].name, "A");
  EXPECT_EQ(vars[3].children[0].value, "7");
  EXPECT_EQ(vars[3].children[1].value, "x");
  EXPECT_EQ(vars[4].kind, VarKind::Collection);
  ASSERT_EQ(vars[4].children.size(), 3u);
  // An element is named by its key and not by its place. The table is sparse with keys 1, 2 and 5,
  // so the third child is "(5)", while reading t(3) below finds nothing.
  EXPECT_EQ(vars[4].children[2].name, "(5)");
  EXPECT_EQ(vars[4].children[2].value, "50");
  EXPECT_EQ(read(run, 2, "r.b"), "x");
  EXPECT_EQ(read(run, 2, "t(2)"), "20");
  EXPECT_EQ(read(run, 2, "t(3)"), "#3");
  // The code differs from that of an unknown name: R exists, but it is a record and has no single
  // value to give as text.
  EXPECT_EQ(read(run, 2, "r"), "#4");
  EXPECT_EQ(assignScalar(session, run, {}, 2, "t(2) := 21;"), kScalarOk);
  EXPECT_EQ(read(run, 2, "T(2)"), "21");
  // The caller sees its nested block's variable where it stands.
  ASSERT_TRUE(frameVariables(session, *run, 1, vars));
  ASSERT_EQ(vars.size(), 1u);
  EXPECT_EQ(vars[0].name, "Z");
  EXPECT_EQ(session.resume(*run).state, RunState::Finished);
  // F returns P, which is still 7; the element changed at the stop plays no part in the result.
  EXPECT_EQ(lines, (std::vector<std::string>{"7"}));
}

// With a window, collections at any depth show their first elements and
// their count; the others are read by position on request.
TEST_F(DebugTest, FrameElementsInWindows) {
  auto block = load(
      "DECLARE\n"
      "  TYPE tab IS TABLE OF NUMBER INDEX BY HVS_INTEGER;\n"
      "  TYPE holder IS RECORD (n NUMBER, t tab);\n"
      "  TYPE named IS TABLE OF holder INDEX BY VARCHAR2(10);\n"
      "  PROCEDURE p(x IN NUMBER) IS\n"
      "    t tab;\n"
      "    h named;\n"
      "    e tab;\n"
      "    r holder;\n"
      "  BEGIN\n"
      "    FOR i IN 1..25 LOOP t(i * 2) := i; END LOOP;\n"       // 11
      "    FOR i IN 1..12 LOOP r.t(i) := i * 100; END LOOP;\n"   // 12
      "    h('b') := r; r.n := 1; h('a') := r;\n"                // 13
      "    sink.line('x');\n"                                     // 14
      "  END;\n"
      "BEGIN\n"
      "  p(1);\n"
      "END;\n");
  breakAt(*block, 14);
  RunContext* run = start(*block);
  ASSERT_EQ(session.resume(*run).state, RunState::Suspended);
  std::vector<VarNode> vars;
  // The last argument is the window: at most 10 elements of any collection are listed, while the
  // elements field still gives the full count. The variables are X, T, H, E and R, at positions 0
  // to 4.
  ASSERT_TRUE(frameVariables(session, *run, 2, vars, 10));
  ASSERT_EQ(vars.size(), 5u);
  EXPECT_EQ(vars[1].elements, 25u);
  ASSERT_EQ(vars[1].children.size(), 10u);
  // T has the even keys 2 to 50, so the tenth element shown has key 20.
  EXPECT_EQ(vars[1].children[9].name, "(20)");
  ASSERT_EQ(vars[2].children.size(), 2u);
  // Elements are listed in key order and not in order of assignment: 'b' was stored first, but it
  // comes after 'a'. The second child is therefore the copy of R made before r.n was set.
  const VarNode& b = vars[2].children[1];
  EXPECT_EQ(b.name, "('b')");
  ASSERT_EQ(b.children.size(), 2u);
  // The window applies at depth too. Field T of the record held in H counts 12 elements and shows
  // 10 of them.
  EXPECT_EQ(b.children[1].elements, 12u);
  EXPECT_EQ(b.children[1].children.size(), 10u);
  EXPECT_EQ(vars[3].elements, 0u);
  EXPECT_TRUE(vars[3].children.empty());

  std::vector<VarNode> out;
  // The first number of a path is the variable's position in the frame and each further number is
  // a child's position below it. So {2, 1, 1} is variable H, its second element 'b', and that
  // record's second field T.
  struct Case {
    std::vector<std::uint32_t> path;
    std::size_t first, count;
    std::vector<std::string> names, values;
  };
  // Positions count from 0 whatever the keys are: 5 elements from position 20 of T are the 21st to
  // 25th, with keys 42 to 50 and values 21 to 25. A range of no elements is accepted up to the
  // very end, at 25 here, and for an empty collection at 0.
  const Case reads[] = {
      {{1}, 20, 5, {"(42)", "(44)", "(46)", "(48)", "(50)"}, {"21", "22", "23", "24", "25"}},
      {{1}, 25, 0, {}, {}},
      {{2, 1, 1}, 10, 2, {"(11)", "(12)"}, {"1100", "1200"}},
      {{3}, 0, 0, {}, {}},
  };
  for (const Case& c : reads) {
    ASSERT_TRUE(frameElements(session, *run, 2, c.path, c.first, c.count, 10, out)) << c.first;
    // The sizes are asserted before the loop because it indexes the expected names and values with
    // the positions of the result.
    ASSERT_EQ(out.size(), c.names.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].name, c.names[i]);
      EXPECT_EQ(out[i].value, c.values[i]);
    }
  }
  // Elements that are records come with their fields, nested collections
  // in a window again.
  ASSERT_TRUE(frameElements(session, *run, 2, std::vector<std::uint32_t>{2}, 1, 1, 10, out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].children[1].elements, 12u);
  EXPECT_EQ(out[0].children[1].children.size(), 10u);
  // Ranges past the elements, paths to no collection, to nothing at all.
  const Case refused[] = {
      {{1}, 24, 2, {}, {}}, {{1}, 26, 0, {}, {}}, {{0}, 0, 0, {}, {}},   {{5}, 0, 0, {}, {}},
      {{}, 0, 0, {}, {}},   {{1, 30}, 0, 0, {}, {}}, {{2, 1, 0}, 0, 0, {}, {}}, {{2, 1, 2}, 0, 0, {}, {}},
  };
  // In order: 24 plus 2 passes the 25 elements; 26 starts beyond the end even for no elements; X
  // is a number; there is no sixth variable; the path is empty; T has no element at position 30;
  // {2, 1, 0} is the number field N; and the record has no third field.
  for (const Case& c : refused)
    EXPECT_FALSE(frameElements(session, *run, 2, c.path, c.first, c.count, 10, out)) << c.path.size();
  // The run has only two frames, so a depth of 9 is refused whatever the path says.
  EXPECT_FALSE(frameElements(session, *run, 9, std::vector<std::uint32_t>{1}, 0, 1, 10, out));
  EXPECT_EQ(session.resume(*run).state, RunState::Finished);
}

// A package's collections read in windows as a frame's are, by the
// variable's position in the package's list.
TEST_F(DebugTest, PackageElementsInWindows) {
  load("PACKAGE lists IS\n"
       "  TYPE tab IS TABLE OF NUMBER INDEX BY HVS_INTEGER;\n"
       "  TYPE holder IS RECORD (n NUMBER, t tab);\n"
       "  big tab;\n"
       "  h holder;\n"
       "END;\n");
  auto block = load(
      "BEGIN\n"
      "  FOR i IN 1..25 LOOP lists.big(i) := i * 3; END LOOP;\n"
      "  FOR i IN 1..12 LOOP lists.h.t(i) := i; END LOOP;\n"
      "  sink.line('x');\n"
      "END;\n");
  breakAt(*block, 4);
  RunContext* run = start(*block);
  ASSERT_EQ(session.resume(*run).state, RunState::Suspended);
  std::vector<VarNode> vars;
  ASSERT_TRUE(packageVariables(session, "LISTS", vars, 10));
  // Only BIG and H count; the two types of the specification take no positions. The paths used
  // below start with 0 for BIG and 1 for H.
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[0].elements, 25u);
  EXPECT_EQ(vars[0].children.size(), 10u);
  EXPECT_EQ(vars[1].children[1].elements, 12u);
  EXPECT_EQ(vars[1].children[1].children.size(), 10u);
  ASSERT_TRUE(packageVariables(session, "LISTS", vars));
  EXPECT_EQ(vars[0].children.size(), 25u) << "no window: every element";
  EXPECT_FALSE(packageVariables(session, "lists", vars)) << "names come in capitals";

  std::vector<VarNode> out;
  // Position 20 of BIG is key 21, and the fifth element returned has key 25 with the value 25 * 3
  // = 75.
  ASSERT_TRUE(packageElements(session, "LISTS", std::vector<std::uint32_t>{0}, 20, 5, 10, out));
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].name, "(21)");
  EXPECT_EQ(out[4].value, "75");
  // The path goes through the record H to its field T, and positions 10 and 11 are its last two
  // elements.
  ASSERT_TRUE(packageElements(session, "LISTS", std::vector<std::uint32_t>{1, 1}, 10, 2, 10, out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].value, "12");
  struct Refused {
    std::string_view package;
    std::vector<std::uint32_t> path;
    std::size_t first, count;
  };
  // The reasons in order: a range passing the 25 elements, a position after the last variable, an
  // empty path, the number field of H, and a package that does not exist.
  const Refused refused[] = {
      {"LISTS", {0}, 24, 2}, {"LISTS", {2}, 0, 0}, {"LISTS", {}, 0, 0}, {"LISTS", {1, 0}, 0, 0},
      {"NOSUCH", {0}, 0, 0},
  };
  for (const Refused& c : refused)
    EXPECT_FALSE(packageElements(session, c.package, c.path, c.first, c.count, 10, out)) << c.package;
  EXPECT_EQ(session.resume(*run).state, RunState::Finished);
}

// One line per frame of a stopped run (with its variables as trees) and
// per instantiated package (with its variables): everything the debugger
// shows but the checked unit, which images have not.
void show(std::ostringstream& o, const VarNode& v) {
  // Writes the node's fields separated by slashes and its children within braces, by recursion.
  // The braces keep the nesting visible, so that a child and a sibling with equal contents do not
  // give the same text.
  o << ' ' << v.name << '/' << v.type << '/' << v.value << '/' << v.hasValue << '/' << static_cast<int>(v.kind) << '/'
    << v.parameter << static_cast<int>(v.mode) << '/' << v.line << '{';
  for (const VarNode& c : v.children) show(o, c);
  o << '}';
}

// Turns the state at a stop into one string, which can be kept after the run has moved on and
// compared with the string of another session. Variables are taken without a window, so whole
// collections go in.
std::string shown(Session& session, RunContext& run) {
  std::ostringstream o;
  for (const FrameInfo& f : session.frames(run)) {
    o << f.depth << ' ' << f.unitName << ' ' << f.subprogram << ' ' << f.line << ' ' << f.caller << ' '
      << f.packageInit << ':';
    std::vector<VarNode> vars;
    EXPECT_TRUE(frameVariables(session, run, f.depth, vars));
    for (const VarNode& v : vars) show(o, v);
    o << '\n';
  }
  for (const PackageView& p : instantiatedPackages(session)) {
    if (p.name == "SINK") continue;  // a specification loaded from source only
    o << p.name << ' ' << p.ready << ':';
    for (const VarNode& v : p.variables) show(o, v);
    o << '\n';
  }
  return o.str();
}

// A package and a block run under the tracer from source and then, in a
// fresh session, linked from the block's image: at every statement the
// frames, parameters, locals and package variables shown are the same, and
// package variables are read and assigned by name with their types' checks.
TEST_F(DebugTest, ImagesShowWhatTheirSourceShows) {
  load("PACKAGE counter IS\n"
       "  total NUMBER := 0;\n"
       "  flag BOOLEAN := FALSE;\n"
       "  PROCEDURE add(n NUMBER, seen IN OUT VARCHAR2, doubled OUT NUMBER);\n"
       "END;\n");
  load("PACKAGE BODY counter IS\n"
       "  TYPE pair IS RECORD (a NUMBER(5), b VARCHAR2(10));\n"
       "  TYPE tab IS TABLE OF pair INDEX BY HVS_INTEGER;\n"
       "  hidden VARCHAR2(5) := 'h';\n"
       "  PROCEDURE add(n NUMBER, seen IN OUT VARCHAR2, doubled OUT NUMBER) IS\n"
       "    r pair;\n"
       "    t tab;\n"
       "  BEGIN\n"
       "    r.a := n; r.b := 'x' || n;\n"
       "    t(n) := r;\n"
       "    total := total + n;\n"
       "    seen := seen || n;\n"
       "    doubled := n * 2;\n"
       "    sink.line(total);\n"
       "  END;\n"
       "END;\n");
  auto block = load(
      "DECLARE\n"
      "  s VARCHAR2(20) := 'a';\n"
      "  d NUMBER;\n"
      "BEGIN\n"
      "  FOR i IN 1..2 LOOP\n"
      "    DECLARE z DATE := TO_DATE('2020-01-02', 'YYYY-MM-DD'); BEGIN counter.add(i, s, d); END;\n"
      "  END LOOP;\n"
      "  sink.line(s || d);\n"
      "END;\n");
  std::vector<std::string> fromSource;
  // The text is made inside the hook because frames and variables change as soon as the run goes
  // on; only a copy taken at the stop can be compared later.
  setDebugHook(session, [&](const StopEvent& ev) { fromSource.push_back(shown(session, *ev.run)); });
  RunContext* run = start(*block);
  run->setFlags(kTraceAll);
  ASSERT_EQ(session.resume(*run).state, RunState::Finished);
  // The first pass makes the total 1, s 'a1' and d 2; the second makes them 3, 'a12' and 4. The
  // last line printed joins s and d into "a124".
  ASSERT_EQ(lines, (std::vector<std::string>{"1", "3", "a124"}));
  image::CompiledUnit captured;
  std::string detail;
  // Only the block's entry is handed over. The fresh session below loads no source of COUNTER, so
  // the package it shows must have come with the block's image.
  ASSERT_EQ(image::capture(session, *session.entry(*block, 1), captured, detail), image::ImageStatus::Ok) << detail;
  image::CompiledUnit unit;
  // The unit goes through its flattened form and back, so what gets linked is what survives that
  // round trip and not the captured object itself.
  ASSERT_EQ(image::inflate(image::flatten(captured), unit, detail), image::ImageStatus::Ok) << detail;

  Session linked;
  std::vector<std::string> out;
  // The new session needs its own SINK.LINE, since natives belong to the session they are added
  // to. It writes to a separate list, which keeps the source run's output for the comparison.
  linked.addNative("SINK", "LINE", [&out](std::span<Value> a, Value&) {
    out.push_back(toText(a[0]));
    return 0;
  });
  image::Linker linker(linked);
  std::vector<std::string> fromImage;
  // Limits the assignment checks to the first stop in COUNTER.ADD. Both assignments must be
  // refused without changing anything: a value that did change would show in the later texts and
  // break the comparison with the source run.
  bool assigned = false;
  setDebugHook(linked, [&](const StopEvent& ev) {
    fromImage.push_back(shown(linked, *ev.run));
    if (ev.subprogram == "COUNTER.ADD" && !assigned) {
      assigned = true;
      EXPECT_EQ(assignScalar(linked, ev.run, "COUNTER", 0, "HIDDEN := 'toolong';"), kScalarBadValue);
      EXPECT_EQ(assignScalar(linked, ev.run, "COUNTER", 0, "FLAG := 1;"), kScalarBadValue);
      std::string text;
      EXPECT_EQ(readScalar(linked, ev.run, 2, "hidden", text), kScalarOk);
      EXPECT_EQ(text, "h");
    }
  });
  RunContext* again = linked.createRun(linker.install(unit), {}, true);
  ASSERT_NE(again, nullptr);
  again->setFlags(kTraceAll);
  ASSERT_EQ(linked.resume(*again).state, RunState::Finished);
  EXPECT_EQ(out, lines);
  // Guards against an empty comparison: had neither run reported a stop, the two lists would be
  // equal as well.
  EXPECT_GT(fromSource.size(), 20u);
  // An assertion and not an expectation, because the loop below indexes both lists by the same
  // position.
  ASSERT_EQ(fromImage.size(), fromSource.size());
  for (std::size_t k = 0; k < fromSource.size(); ++k) EXPECT_EQ(fromImage[k], fromSource[k]) << "stop " << k;
}

TEST_F(DebugTest, StopOnRaisedException) {
  auto block = load(
      "DECLARE\n"
      "  PROCEDURE p IS\n"
      "    x NUMBER := 0;\n"
      "  BEGIN\n"
      "    x := 1 / x;\n"  // 5
      "  END;\n"
      "BEGIN\n"
      "  p;\n"
      "EXCEPTION WHEN ZERO_DIVIDE THEN sink.line('caught');\n"
      "END;\n");
  std::vector<StopEvent> events;
  bool suspend = true;
  setDebugHook(session, [&](const StopEvent& ev) {
    events.push_back(ev);
    // The second argument is true for the first event only. It changes what resume returns,
    // SuspendedBySend instead of Suspended; the run's own status is Suspended in either case.
    if (suspend) session.suspend(*ev.run, events.size() == 1);  // the first by send
  });
  RunContext* run = start(*block);
  run->setFlags(kStopOnException);
  ASSERT_EQ(session.resume(*run).state, RunState::SuspendedBySend);
  EXPECT_EQ(run->status(), RunStatus::Suspended);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].reason, StopReason::Exception);
  EXPECT_EQ(events[0].exception, 1476);
  EXPECT_EQ(events[0].line, 5u);
  EXPECT_EQ(events[0].subprogram, "P");
  // The stop is taken where the exception was raised, with the frame of P still there, before any
  // search for a handler unwinds it.
  EXPECT_EQ(where(*run), std::make_pair(5u, 2u));
  EXPECT_TRUE(lines.empty());
  // Resumed, the exception goes on to the block's handler.
  EXPECT_EQ(session.resume(*run).state, RunState::Finished);
  EXPECT_EQ(lines, (std::vector<std::string>{"caught"}));

  // An exception raised into a suspended run unwinds from where it stands.
  auto stopped = load("BEGIN\n  sink.line('a');\n  sink.line('b');\nEXCEPTION WHEN OTHERS THEN sink.line(SQLCODE);\nEND;\n");
  const BreakId id = breakAt(*stopped, 3);
  RunContext* third = start(*stopped);
  EXPECT_FALSE(session.raiseIn(*third, 1476));  // not suspended yet
  // The hook from above is still set. This break is not its first event, so it suspends the run
  // without the send flag, and resume reports plain Suspended.
  ASSERT_EQ(session.resume(*third).state, RunState::Suspended);
  EXPECT_TRUE(session.raiseIn(*third, 1476));
  EXPECT_EQ(session.resume(*third).state, RunState::Finished);
  EXPECT_EQ(lines, (std::vector<std::string>{"caught", "a", "-1476"}));
  ASSERT_EQ(deleteBreak(session, id), kBreakOk);

  // Without the flag nothing stops; a hook that does not suspend sees it go by.
  auto unhandled = load("BEGIN\n  RAISE NO_DATA_FOUND;\nEND;\n");
  // The hook holds this variable by reference, so from here on it records events but no longer
  // suspends.
  suspend = false;
  events.clear();
  RunContext* second = start(*unhandled);
  second->setFlags(kStopOnException);
  RunResult r = session.resume(*second);
  EXPECT_EQ(r.state, RunState::Unhandled);
  EXPECT_EQ(r.number, 1403);
  EXPECT_EQ(second->exceptionNumber(), 1403);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].line, 2u);
}

TEST_F(DebugTest, AbortSuspendedRunAndFreeIt) {
  load(kCounterSpec);
  auto body = load(
      "PACKAGE BODY counter IS\n"
      "  hidden VARCHAR2(5);\n"
      "  PROCEDURE add(n NUMBER) IS BEGIN total := total + n; END;\n"
      "BEGIN\n"
      "  hidden := 'init';\n"  // 5
      "  total := 1;\n"        // 6
      "END;\n");
  auto block = load("BEGIN\n  counter.add(2);\n  sink.line(counter.total);\nEND;\n");
  const BreakId id = breakAt(*body, 6);
  RunContext* run = start(*block);
  ASSERT_EQ(session.resume(*run).state, RunState::Suspended);
  // Stopped inside the package's initialisation.
  const auto fr = session.frames(*run);
  ASSERT_EQ(fr.size(), 2u);
  // The initialisation has a frame of its own, called from the block and marked as such; its
  // subprogram is the package's name, as there is no procedure to name.
  EXPECT_TRUE(fr[1].packageInit);
  EXPECT_EQ(fr[1].subprogram, "COUNTER");
  EXPECT_EQ(read(run, 2, "HIDDEN"), "init");
  session.abort(*run);
  EXPECT_EQ(run->status(), RunStatus::Aborted);
  EXPECT_EQ(run->exceptionNumber(), kRunAborted);
  EXPECT_TRUE(session.frames(*run).empty());
  EXPECT_EQ(session.resume(*run).state, RunState::Failed);  // nothing left to resume
  session.freeRun(run);
  // The half-done initialisation was dropped: the next run starts it again.
  for (const auto& p : instantiatedPackages(session)) EXPECT_NE(p.name, "COUNTER");
  // The initialisation is to run again, and with the break still active the new run would stop at
  // the same line.
  ASSERT_EQ(disableBreak(session, id), kBreakOk);
  RunContext* again = start(*block);
  EXPECT_EQ(session.resume(*again).state, RunState::Finished);
  // The repeated initialisation sets the total to 1 and add(2) makes it 3. Had the aborted
  // instance been kept with its total of 0, the result would have been 2.
  EXPECT_EQ(lines, (std::vector<std::string>{"3"}));

  // Aborted from inside its own stop: it ends as soon as the hook returns.
  auto looping = load("BEGIN\n  sink.line('before');\n  sink.line('after');\nEND;\n");
  breakAt(*looping, 3);
  setDebugHook(session, [&](const StopEvent& ev) { session.abort(*ev.run); });
  RunContext* self = start(*looping);
  const RunResult r = session.resume(*self);
  EXPECT_EQ(r.state, RunState::Failed);
  EXPECT_EQ(r.number, kRunAborted);
  EXPECT_EQ(self->status(), RunStatus::Aborted);
  EXPECT_EQ(lines, (std::vector<std::string>{"3", "before"}));
}

TEST_F(DebugTest, TwoSuspendedRunsResumedInReverseOrder) {
  auto inner = load(kInner);
  load(kOuter);
  auto a = load("BEGIN\n  outer(1);\nEND;\n");
  auto b = load("BEGIN\n  outer(10);\nEND;\n");
  breakAt(*inner, 4);
  RunContext* ra = start(*a);
  RunContext* rb = start(*b);
  // Both runs come to stand at the same break in INNER, each with its own frames: outer(1) gives x
  // = 4 and outer(10) gives x = 22.
  ASSERT_EQ(session.resume(*ra).state, RunState::Suspended);
  ASSERT_EQ(session.resume(*rb).state, RunState::Suspended);
  EXPECT_EQ(read(ra, 3, "X"), "4");
  EXPECT_EQ(read(rb, 3, "X"), "22");
  EXPECT_EQ(session.resume(*rb).state, RunState::Finished);
  EXPECT_EQ(read(ra, 3, "X"), "4");  // untouched by the other run
  EXPECT_EQ(session.resume(*ra).state, RunState::Finished);
  // The output follows the order of resumption and not that of creation, because neither run had
  // printed anything before its stop.
  EXPECT_EQ(lines, (std::vector<std::string>{"22", "outer", "4", "outer"}));
}

TEST_F(DebugTest, RunResumedFromInsideAnotherRunsStop) {
  auto inner = load(kInner);
  load(kOuter);
  auto a = load("BEGIN\n  outer(1);\nEND;\n");
  auto b = load("BEGIN\n  outer(10);\nEND;\n");
  auto trigger = load("BEGIN\n  outer(100);\nEND;\n");
  breakAt(*inner, 4);
  RunContext* rb = start(*b);
  // This run is suspended before the hook is set, so its stop is already behind it when the hook
  // resumes it later.
  ASSERT_EQ(session.resume(*rb).state, RunState::Suspended);
  RunContext* ra = start(*a);
  std::vector<RunState> inside;
  setDebugHook(session, [&](const StopEvent& ev) {
    // Needed because the hook is the session's and not one run's: a stop of another run would
    // otherwise start the nested work again from inside itself.
    if (ev.run != ra) return;  // the others go on through the break
    // Trigger-like code: a fresh run that takes no stops.
    RunContext* t = session.createRun(session.entry(*trigger, 1), {}, false);
    inside.push_back(session.resume(*t).state);
    session.freeRun(t);
    inside.push_back(session.resume(*rb).state);
    inside.push_back(session.resume(*ra).state);  // running: refused
    // The nested runs have called the same procedure with other arguments in the meantime, so a
    // shared stack or frame would show here as a value other than 4.
    EXPECT_EQ(read(ra, 3, "X"), "4");  // its frames are intact meanwhile
  });
  EXPECT_EQ(session.resume(*ra).state, RunState::Finished);
  EXPECT_EQ(inside, (std::vector<RunState>{RunState::Finished, RunState::Finished, RunState::Failed}));
  EXPECT_EQ(rb->status(), RunStatus::Finished);
  // The trigger's run prints 101 * 2 first, then the suspended run finishes with 22. The outer run
  // prints last, since its own statement waits until the hook has returned.
  EXPECT_EQ(lines, (std::vector<std::string>{"202", "outer", "22", "outer", "4", "outer"}));
}

TEST_F(DebugTest, ExceptionOutOfAHookEndsTheRunAndLeavesTheSessionSound) {
  auto inner = load(kInner);
  load(kOuter);
  auto block = load(kCallOuter);
  const BreakId id = breakAt(*inner, 4);
  setDebugHook(session, [](const StopEvent&) { throw std::runtime_error("kernel error"); });
  RunContext* run = start(*block);
  // The exception passes through resume to the caller. The run is then marked Failed and has no
  // frames left, so it can be freed but not continued.
  EXPECT_THROW(session.resume(*run), std::runtime_error);
  EXPECT_EQ(run->status(), RunStatus::Failed);
  EXPECT_TRUE(session.frames(*run).empty());
  session.freeRun(run);
  // The throwing hook stays set. Without the break no stop calls it any more, and the runs below
  // can show that the session still works.
  ASSERT_EQ(deleteBreak(session, id), kBreakOk);
  EXPECT_EQ(session.run(session.entry(*block, 1)).state, RunState::Finished);
  RunContext* next = start(*block);
  EXPECT_EQ(session.resume(*next).state, RunState::Finished);
  EXPECT_EQ(lines, (std::vector<std::string>{"10", "outer", "10", "outer"}));
}

TEST_F(DebugTest, InterruptFromAnotherThread) {
  auto block = load(
      "DECLARE\n"
      "  i NUMBER := 0;\n"
      "BEGIN\n"
      "  LOOP\n"
      "    i := i + 1;\n"  // 5
      "  END LOOP;\n"
      "END;\n");
  // The program loops without end, so only an interrupt from outside can bring resume back.
  RunContext* run = start(*block);
  // The request is made from a second thread because this one is held inside resume. The delay
  // gives the loop time to start; the check that i is no longer 0 relies on it.
  std::thread pauser([run] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    run->requestInterrupt(Interrupt::Pause);
  });
  RunResult r = session.resume(*run);
  // The thread is joined as soon as resume returns and before any assertion that could leave the
  // test, since destroying a joinable std::thread ends the process.
  pauser.join();
  ASSERT_EQ(r.state, RunState::Suspended);
  EXPECT_EQ(where(*run).first, 5u);
  EXPECT_NE(read(run, 1, "I"), "0");
  std::thread aborter([run] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    run->requestInterrupt(Interrupt::Abort);
  });
  r = session.resume(*run);
  aborter.join();
  EXPECT_EQ(r.state, RunState::Failed);
  EXPECT_EQ(r.number, kRunAborted);
  EXPECT_EQ(run->status(), RunStatus::Aborted);

  // The session's interrupt check is polled too.
  int polls = 0;
  // The check is asked again as long as it answers None. The third answer aborts the run, and the
  // count of 3 shows that it is not asked once more afterwards.
  setInterruptCheck(session, [&] { return ++polls < 3 ? Interrupt::None : Interrupt::Abort; });
  RunContext* second = start(*block);
  EXPECT_EQ(session.resume(*second).number, kRunAborted);
  EXPECT_EQ(polls, 3);
}

TEST_F(DebugTest, BreakLocationRequestsAndCodeLines) {
  auto inner = load(kInner);
  auto never = load("PROCEDURE never IS BEGIN NULL; END;");
  const auto bits = codeLines(session, *inner);
  auto has = [&](std::uint32_t line) { return line / 8 < bits.size() && (bits[line / 8] >> (line % 8)) & 1; };
  EXPECT_TRUE(has(2));
  EXPECT_FALSE(has(1));
  EXPECT_FALSE(has(3));
  EXPECT_TRUE(has(4));
  BreakId id = 0;
  EXPECT_EQ(vm::breakAt(session, *inner, 3, id), kBreakNoCode);
  // A refused request leaves the id as it was.
  EXPECT_EQ(id, 0u);
  // Compiled against the same unit map but not loaded into the session, which therefore has no
  // code of it to place a break in.
  auto unloaded = compileUnit({}, "PROCEDURE gone IS BEGIN NULL; END;", {}, CompileOptions{}, &units).unit;
  EXPECT_EQ(vm::breakAt(session, *unloaded, 1, id), kBreakNoUnit);
  ASSERT_EQ(vm::breakAt(session, *inner, 4, id), kBreakOk);
  EXPECT_EQ(disableBreak(session, id), kBreakOk);
  EXPECT_EQ(enableBreak(session, id), kBreakOk);
  EXPECT_EQ(deleteBreak(session, id), kBreakOk);
  // An id is good until it is deleted. After that each request with it is refused just like one
  // with a number that was never given out.
  EXPECT_EQ(deleteBreak(session, id), kBreakNoLocation);
  EXPECT_EQ(enableBreak(session, id), kBreakNoLocation);
  EXPECT_EQ(disableBreak(session, 999), kBreakNoLocation);
  (void)never;
}

TEST_F(DebugTest, NotStoppableRunsAndDisabledBreaksDoNotStop) {
  auto inner = load(kInner);
  load(kOuter);
  auto block = load(kCallOuter);
  const BreakId id = breakAt(*inner, 4);
  RunContext* quiet = start(*block, false);
  // Flags may be set on a run that is not stoppable, but they have no effect on it, and neither
  // does the break that is still enabled at this point.
  quiet->setFlags(kStepInto | kStopOnException);
  EXPECT_EQ(session.resume(*quiet).state, RunState::Finished);
  ASSERT_EQ(disableBreak(session, id), kBreakOk);
  RunContext* run = start(*block);
  EXPECT_EQ(session.resume(*run).state, RunState::Finished);
  // Plain runs never stop either.
  ASSERT_EQ(enableBreak(session, id), kBreakOk);
  EXPECT_EQ(session.run(session.entry(*block, 1)).state, RunState::Finished);
  // Three runs have each printed two lines. A run suspended at the break would have left some of
  // them out.
  EXPECT_EQ(lines.size(), 6u);
}

TEST_F(DebugTest, NativesStartFreshRunsInsideARun) {
  auto inner = load(kInner);
  load(kOuter);
  auto deep = load(
      "DECLARE\n"
      "  FUNCTION down(n NUMBER) RETURN NUMBER IS\n"
      "  BEGIN\n"
      "    IF n = 0 THEN RETURN 0; END IF;\n"
      "    RETURN 1 + down(n - 1);\n"
      "  END;\n"
      "BEGIN\n"
      "  sink.line(down(300));\n"
      "  outer(0);\n"
      "END;\n");
  // A native with an OUT argument that runs other code before writing it:
  // the nested runs have stacks of their own, so its arguments stay put.
  session.addNative("NEST", "RUN", [&](std::span<Value> a, Value&) {
    // The nested program also passes the break in INNER through its call outer(0). It is not
    // stoppable, so it finishes within the native instead of being left suspended there.
    RunContext* quiet = session.createRun(session.entry(*deep, 1), {}, false);
    const RunState s1 = session.resume(*quiet).state;
    session.freeRun(quiet);
    const RunState s2 = session.run(session.entry(*deep, 1)).state;
    // Written only after both nested runs. Each has gone 300 calls deep, so if they had moved or
    // reused the caller's stack, this argument would no longer refer to the variable r.
    a[0] = Value::integer(s1 == RunState::Finished && s2 == RunState::Finished ? 7 : -1);
    return 0;
  });
  load("PACKAGE nest IS PROCEDURE run(r OUT NUMBER); END;");
  auto block = load("DECLARE\n  r NUMBER;\nBEGIN\n  nest.run(r);\n  sink.line(r);\n  outer(1);\nEND;\n");
  breakAt(*inner, 4);
  RunContext* run = start(*block);
  ASSERT_EQ(session.resume(*run).state, RunState::Suspended);  // at the break, after the native
  // Each nested run prints 300 from the recursion, then 2 and 'outer' from outer(0). The 7 shows
  // that the OUT argument reached the block, which then stopped inside outer(1).
  EXPECT_EQ(lines, (std::vector<std::string>{"300", "2", "outer", "300", "2", "outer", "7"}));
  EXPECT_EQ(read(run, 3, "N"), "2");
  EXPECT_EQ(session.resume(*run).state, RunState::Finished);
}

TEST_F(DebugTest, EntriesByNumberAndByNameAmongOverloads) {
  // Entries are numbered from 1, the initialisation, and then follow the specification: 2 and 3
  // are the two PUT overloads, 4 is PLUS and 5 is BUMP. Reordering the declarations would shift
  // the numbers used below.
  auto spec = load(
      "PACKAGE util IS\n"
      "  base NUMBER := 100;\n"
      "  PROCEDURE put(n NUMBER);\n"
      "  PROCEDURE put(s VARCHAR2);\n"
      "  FUNCTION plus(n NUMBER) RETURN NUMBER;\n"
      "  PROCEDURE bump(n IN OUT NUMBER);\n"
      "END;\n");
  load(
      "PACKAGE BODY util IS\n"
      "  PROCEDURE put(n NUMBER) IS BEGIN sink.line('n' || n); END;\n"
      "  PROCEDURE put(s VARCHAR2) IS BEGIN sink.line('s' || s); END;\n"
      "  FUNCTION plus(n NUMBER) RETURN NUMBER IS BEGIN RETURN n + base; END;\n"
      "  PROCEDURE bump(n IN OUT NUMBER) IS BEGIN n := n + 1; END;\n"
      "END;\n");
  // Entry 1 of a package: its initialisation, once.
  RunContext* init = session.createRun(session.entry(*spec, 1), {}, true);
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(session.resume(*init).state, RunState::Finished);
  const auto pkgs = instantiatedPackages(session);
  ASSERT_FALSE(pkgs.empty());
  // The last element is taken because other packages, such as SINK, may be listed before it.
  EXPECT_EQ(pkgs.back().name, "UTIL");
  ASSERT_EQ(pkgs.back().variables.size(), 1u);
  EXPECT_EQ(pkgs.back().variables[0].value, "100");

  const TypeKind number[] = {TypeKind::Number};
  const TypeKind text[] = {TypeKind::Varchar};
  const TypeKind fn[] = {TypeKind::Number, TypeKind::Number};
  EXPECT_EQ(findEntry(*spec, "put", number, 2), 2);
  // The same name gives entry 2 or 3 depending on the argument's type, and its case does not
  // matter. A search that finds nothing gives 0, which is no valid entry number.
  EXPECT_EQ(findEntry(*spec, "PUT", text, 2), 3);
  EXPECT_EQ(findEntry(*spec, "plus", fn, 1), 4);
  EXPECT_EQ(findEntry(*spec, "plus", number, 1), 0);  // the result counts as the last argument
  EXPECT_EQ(findEntry(*spec, "nothing", number, 2), 0);
  const TypeKind date[] = {TypeKind::Boolean};
  // Neither overload takes a Boolean, and the search does not settle for a convertible or nearest
  // one.
  EXPECT_EQ(findEntry(*spec, "put", date, 2), 0);

  const Value arg[] = {Value::text("hi")};
  RunContext* put = session.createRun(session.entry(*spec, 3), arg, true);
  ASSERT_NE(put, nullptr);
  EXPECT_EQ(session.resume(*put).state, RunState::Finished);
  EXPECT_EQ(lines, (std::vector<std::string>{"shi"}));
  const Value n[] = {Value::integer(21)};
  RunContext* plus = session.createRun(session.entry(*spec, 4), n, true);
  EXPECT_EQ(session.resume(*plus).state, RunState::Finished);
  // PLUS adds the package variable base, 100, so this also shows that the run works with the
  // instance initialised above.
  EXPECT_EQ(toText(plus->result()), "121");
  RunContext* bump = session.createRun(session.entry(*spec, 5), n, true);
  EXPECT_EQ(session.resume(*bump).state, RunState::Finished);
  // The changed IN OUT value is read from the run's own arguments. The array passed in is const
  // and still holds 21.
  EXPECT_EQ(toText(bump->arguments()[0]), "22");
  EXPECT_EQ(session.entry(*spec, 6), nullptr);
  EXPECT_EQ(session.createRun(session.entry(*spec, 4), {}, true), nullptr);  // wrong argument count
}

// A finished block's code can go; a block that a run still stands in, a
// unit other than a block, and a block with a break location stay.
TEST_F(DebugTest, UnloadDropsOnlyBlocksNothingUses) {
  auto pkg = load("PACKAGE keep IS n NUMBER := 1; END;");
  auto done = load("BEGIN\n  sink.line('a');\nEND;\n");
  auto held = load("BEGIN\n  sink.line('b');\n  sink.line('c');\nEND;\n");
  auto marked = load("BEGIN\n  sink.line('d');\nEND;\n");
  RunContext* r = start(*done);
  EXPECT_EQ(session.resume(*r).state, RunState::Finished);
  // The finished run is released before its block is unloaded, so nothing in the session refers to
  // that code any more.
  session.freeRun(r);
  breakAt(*held, 3);
  RunContext* h = start(*held);
  ASSERT_EQ(session.resume(*h).state, RunState::Suspended);
  EXPECT_FALSE(session.unload(held.get()));   // suspended inside it
  EXPECT_FALSE(session.unload(pkg.get()));    // not a block
  breakAt(*marked, 2);
  EXPECT_FALSE(session.unload(marked.get()));  // a break location names it
  // Checks that there was code to drop; otherwise the empty result after unloading would prove
  // nothing.
  ASSERT_FALSE(session.protosOf(done.get()).empty());
  EXPECT_TRUE(session.unload(done.get()));
  // The test's shared pointer still owns the checked unit, so its address remains valid for asking
  // about it after the session has let the code go.
  EXPECT_TRUE(session.protosOf(done.get()).empty());
  EXPECT_FALSE(session.loaded(done.get()));
  EXPECT_FALSE(session.unload(done.get()));  // already gone
  // The run that stands in the other block still finishes.
  EXPECT_EQ(session.resume(*h).state, RunState::Finished);
  // The 'd' is missing because the block with the break location was loaded but never run.
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace engine::vm
