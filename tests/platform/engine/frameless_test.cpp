// Bodies that only pass their parameters on to foreign calls run without a
// frame once their foreign call is bound, and nothing can tell: results,
// OUT values, defaults and NULLs pass as through the full call; errors,
// breaks and exception stops name the body and its line; Halvec code run
// from inside the foreign call, and a look at the frames, find the body's
// frame in place.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/compile.h"
#include "engine/debug.h"
#include "engine/native.h"
#include "engine/run.h"
#include "engine/vm.h"
#include "unit_map.h"

namespace engine::vm {
namespace {

constexpr std::string_view kSpec =
    "PACKAGE fwd IS\n"
    "  SUBTYPE digit IS NUMBER(1);\n"
    "  FUNCTION add(a HVS_INTEGER, b HVS_INTEGER) RETURN HVS_INTEGER;\n"
    "  PROCEDURE bump(n IN OUT HVS_INTEGER, label VARCHAR2 := 'dflt');\n"
    "  FUNCTION next_digit(a HVS_INTEGER, b HVS_INTEGER) RETURN digit;\n"
    "  FUNCTION add_local(a HVS_INTEGER) RETURN HVS_INTEGER;\n"
    "END;\n";
// The shape GENERATE_FOREIGN writes: internal subprograms bound to the
// foreign-call slot, each taking a package variable first.
constexpr std::string_view kBody =
    "PACKAGE BODY fwd IS\n"                                                      // 1
    "  h HVS_INTEGER := 7;\n"                                                    // 2
    "  FUNCTION i_add(f HVS_INTEGER, a HVS_INTEGER, b HVS_INTEGER) RETURN HVS_INTEGER;\n"  // 3
    "  PRAGMA INTERFACE(C, i_add, 11265);\n"                                     // 4
    "  PROCEDURE i_bump(f HVS_INTEGER, n IN OUT HVS_INTEGER, label VARCHAR2);\n"  // 5
    "  PRAGMA INTERFACE(C, i_bump, 11266);\n"                                    // 6
    "  FUNCTION add(a HVS_INTEGER, b HVS_INTEGER) RETURN HVS_INTEGER IS\n"        // 7
    "  BEGIN\n"                                                                  // 8
    "    RETURN i_add(h, a, b);\n"                                               // 9
    "  END;\n"                                                                   // 10
    "  PROCEDURE bump(n IN OUT HVS_INTEGER, label VARCHAR2 := 'dflt') IS\n"       // 11
    "  BEGIN\n"                                                                  // 12
    "    i_bump(h, n, label);\n"                                                 // 13
    "  END;\n"                                                                   // 14
    "  FUNCTION next_digit(a HVS_INTEGER, b HVS_INTEGER) RETURN digit IS\n"      // 15
    "  BEGIN\n"                                                                  // 16
    "    RETURN i_add(h, a, b);\n"                                              // 17
    "  END;\n"                                                                   // 18
    "  FUNCTION add_local(a HVS_INTEGER) RETURN HVS_INTEGER IS\n"                // 19
    "    k HVS_INTEGER := a;\n"                                                  // 20
    "  BEGIN\n"                                                                  // 21
    "    RETURN i_add(k, a, k);\n"                                              // 22
    "  END;\n"                                                                   // 23
    "END;\n";
constexpr std::uint32_t kAddLine = 9;
constexpr std::int64_t kFails = 99;  // add(99, b) raises ZERO_DIVIDE

class FramelessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.addNative("SINK", "LINE", [this](std::span<Value> a, Value&) {
      lines.push_back(toText(a[0]));
      return 0;
    });
    session.addNative("SINK", "LOOK", [this](std::span<Value>, Value&) {
      if (look) look();
      return 0;
    });
    session.setForeignCall([this](native::NativeCall& c, std::uint16_t selector) {
      if (during) during();
      std::int64_t f = 0, a = 0, b = 0;
      c.getWhole(0, f);
      handles.push_back(f);
      if (selector == 11265) {
        if (!c.getWhole(1, a) || !c.getWhole(2, b)) return c.setNull(c.resultIndex()), 0;
        if (a == kFails) return c.raise(1476), 0;
        c.setWhole(c.resultIndex(), a + b);
        return 0;
      }
      if (selector == 11266) {
        std::string label;
        c.getWhole(1, a);
        c.getText(2, label);
        c.setWhole(1, a + static_cast<std::int64_t>(label.size()));
        return 0;
      }
      return 1;
    });
    load("PACKAGE sink IS PROCEDURE line(s VARCHAR2); PROCEDURE look; END;");
    load(kSpec);
    body = load(kBody);
  }
  std::shared_ptr<const CheckedUnit> load(std::string_view text) { return enginefx::loadUnit(session, units, text); }
  const Proto* block(std::string_view text) { return session.entry(*load(text), 1); }
  // Runs fwd.add once through the full call, which binds its foreign call.
  void bind() {
    ASSERT_EQ(session.run(block("BEGIN\n  sink.line(fwd.add(1, 2));\nEND;\n")).state, RunState::Finished);
    lines.clear();
  }

  enginefx::UnitMap units;
  Session session;
  std::shared_ptr<const CheckedUnit> body;
  std::vector<std::string> lines;
  std::vector<std::int64_t> handles;
  std::function<void()> during;  // runs inside each foreign call
  std::function<void()> look;    // sink.look
};

TEST_F(FramelessTest, ResultsOutValuesDefaultsAndNullsPassAsThroughTheFullCall) {
  const Proto* main = block(
      "DECLARE x HVS_INTEGER := 0; n HVS_INTEGER := 1; BEGIN\n"
      "  FOR i IN 1 .. 3 LOOP x := fwd.add(x, i); END LOOP;\n"
      "  sink.line(x);\n"
      "  sink.line(NVL(TO_CHAR(fwd.add(NULL, 1)), 'null'));\n"
      "  fwd.bump(n);\n"
      "  fwd.bump(n, 'abc');\n"
      "  sink.line(n);\n"
      "END;\n");
  ASSERT_EQ(session.run(main).state, RunState::Finished);
  EXPECT_EQ(lines, (std::vector<std::string>{"6", "null", "8"}));
  // The package variable reached every call.
  EXPECT_EQ(handles, std::vector<std::int64_t>(6, 7));
  // The first call of add binds its foreign call through the frame; bump,
  // with an IN OUT parameter to copy back, keeps its frame.
  EXPECT_EQ(session.framelessCalls(), 3u);
}

// The same trace, handler and exception stop whether the failing call is
// the one that binds (through the frame) or a later one (frameless until it
// fails).
TEST_F(FramelessTest, AForeignErrorNamesTheForwarderAndItsLine) {
  const Proto* fails = block("BEGIN\n  sink.line(fwd.add(99, 2));\nEND;\n");
  const std::vector<TraceEntry> trace{{"FWD.ADD", kAddLine}, {"", 2}};
  for (const char* when : {"binding", "bound"}) {
    SCOPED_TRACE(when);
    const RunResult r = session.run(fails);
    EXPECT_EQ(r.state, RunState::Unhandled);
    EXPECT_EQ(r.number, 1476);
    ASSERT_EQ(r.trace.size(), trace.size());
    for (std::size_t k = 0; k < trace.size(); ++k) {
      EXPECT_EQ(r.trace[k].unit, trace[k].unit);
      EXPECT_EQ(r.trace[k].line, trace[k].line);
    }
  }
  EXPECT_EQ(session.framelessCalls(), 0u);

  // Handled in the caller, which goes on calling.
  ASSERT_EQ(session.run(block("BEGIN\n  BEGIN sink.line(fwd.add(99, 2));\n"
                              "  EXCEPTION WHEN ZERO_DIVIDE THEN sink.line(SQLCODE); END;\n"
                              "  sink.line(fwd.add(40, 2));\nEND;\n"))
                .state,
            RunState::Finished);
  EXPECT_EQ(lines, (std::vector<std::string>{"-1476", "42"}));
  EXPECT_EQ(session.framelessCalls(), 1u);

  // A debugger that stops at exceptions stops in the forwarder, at its line.
  std::vector<StopEvent> events;
  setDebugHook(session, [&](const StopEvent& ev) { events.push_back(ev); });
  RunContext* run = session.createRun(fails, {}, true);
  run->setFlags(kStopOnException);
  EXPECT_EQ(session.resume(*run).state, RunState::Unhandled);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].subprogram, "FWD.ADD");
  EXPECT_EQ(events[0].line, kAddLine);
  EXPECT_EQ(events[0].depth, 2u);
  session.freeRun(run);
}

// The forwarder's conversion of the result: a result out of range fails at
// the RETURN with the forwarder in the trace.
TEST_F(FramelessTest, TheResultIsConvertedAndAFailedConversionNamesTheReturn) {
  const Proto* main = block(
      "BEGIN\n"
      "  FOR i IN 0 .. 8 LOOP sink.line(fwd.next_digit(i, 1)); END LOOP;\n"
      "  sink.line(fwd.next_digit(9, 1));\n"
      "END;\n");
  const RunResult r = session.run(main);
  EXPECT_EQ(r.state, RunState::Unhandled);
  EXPECT_EQ(r.number, 6502);
  ASSERT_EQ(r.trace.size(), 2u);
  EXPECT_EQ(r.trace[0].unit, "FWD.NEXT_DIGIT");
  EXPECT_EQ(r.trace[0].line, 17u);
  EXPECT_EQ(r.trace[1].line, 3u);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines.front(), "1");
  EXPECT_EQ(lines.back(), "9");
  EXPECT_EQ(session.framelessCalls(), 8u);
}

// A body with a variable of its own keeps its frame, so that a stop in it
// shows the variable's value (the same call twice: the second is bound).
TEST_F(FramelessTest, ABodyWithAVariableKeepsItsFrame) {
  const Proto* main = block("BEGIN\n  sink.line(fwd.add_local(1));\n  sink.line(fwd.add_local(99));\nEND;\n");
  std::string k;
  setDebugHook(session, [&](const StopEvent& ev) {
    if (readScalar(session, ev.run, 2, "K", k) != kScalarOk) k = "unreadable";
  });
  RunContext* run = session.createRun(main, {}, true);
  run->setFlags(kStopOnException);
  EXPECT_EQ(session.resume(*run).state, RunState::Unhandled);
  EXPECT_EQ(lines, std::vector<std::string>{"2"});
  // Not the value the first call left in the register.
  EXPECT_EQ(k, "99");
  EXPECT_EQ(session.framelessCalls(), 0u);
  session.freeRun(run);
}

// A break in the forwarder stops there with its frame and parameters, as
// does stepping into it; once the break is gone the call is frameless again.
TEST_F(FramelessTest, BreaksAndStepsStopInTheForwarder) {
  bind();
  const Proto* twice = block("BEGIN\n  sink.line(fwd.add(5, 6));\n  sink.line(fwd.add(7, 8));\nEND;\n");
  BreakId id = 0;
  ASSERT_EQ(breakAt(session, *body, kAddLine, id), kBreakOk);
  RunContext* run = session.createRun(twice, {}, true);
  for (const char* a : {"5", "7"}) {
    ASSERT_EQ(session.resume(*run).state, RunState::Suspended);
    const auto fr = session.frames(*run);
    ASSERT_EQ(fr.size(), 2u);
    EXPECT_EQ(fr[1].subprogram, "FWD.ADD");
    EXPECT_EQ(fr[1].line, kAddLine);
    std::string text;
    EXPECT_EQ(readScalar(session, run, 2, "A", text), kScalarOk);
    EXPECT_EQ(text, a);
  }
  EXPECT_EQ(session.resume(*run).state, RunState::Finished);
  EXPECT_EQ(lines, (std::vector<std::string>{"11", "15"}));
  session.freeRun(run);
  ASSERT_EQ(deleteBreak(session, id), kBreakOk);

  run = session.createRun(twice, {}, true);
  run->setFlags(kStepInto);
  ASSERT_EQ(session.resume(*run).state, RunState::Suspended);  // the block's first line
  ASSERT_EQ(session.resume(*run).state, RunState::Suspended);
  auto fr = session.frames(*run);
  ASSERT_EQ(fr.size(), 2u);
  EXPECT_EQ(fr[1].subprogram, "FWD.ADD");
  // Stepping over, the second call is frameless again.
  run->setFlags(0);
  EXPECT_EQ(session.resume(*run).state, RunState::Finished);
  session.freeRun(run);
  EXPECT_EQ(session.framelessCalls(), 1u);

  ASSERT_EQ(session.run(twice).state, RunState::Finished);
  EXPECT_EQ(session.framelessCalls(), 3u);
}

// While the foreign function runs, the forwarder's frame is there for
// whoever looks: a look at the run's frames from the call itself, or from
// Halvec code the call runs.
TEST_F(FramelessTest, CodeRunFromTheForeignCallFindsTheForwardersFrame) {
  bind();
  const Proto* calls = block("BEGIN\n  sink.line(fwd.add(1, 1));\n  sink.line(fwd.add(2, 2));\nEND;\n");
  const Proto* looks = block("BEGIN\n  sink.look;\nEND;\n");
  struct Case {
    const char* name;
    bool nested;  // look from a Halvec run the foreign call makes
  } cases[] = {{"from the call", false}, {"from a nested run", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    RunContext* run = session.createRun(calls, {}, true);
    std::vector<std::vector<FrameInfo>> seen;
    look = [&] { seen.push_back(session.frames(*run)); };
    during = [&] {
      if (!c.nested) {
        look();
      } else if (session.run(looks).state != RunState::Finished) {
        ADD_FAILURE() << "nested run";
      }
    };
    const std::uint64_t before = session.framelessCalls();
    EXPECT_EQ(session.resume(*run).state, RunState::Finished);
    during = nullptr;
    EXPECT_EQ(lines, (std::vector<std::string>{"2", "4"}));
    // Each call made its frame, so none counts as frameless.
    EXPECT_EQ(session.framelessCalls(), before);
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& fr : seen) {
      ASSERT_EQ(fr.size(), 2u);
      EXPECT_EQ(fr[1].subprogram, "FWD.ADD");
      EXPECT_EQ(fr[1].line, kAddLine);
    }
    session.freeRun(run);
  }
}

}  // namespace
}  // namespace engine::vm
