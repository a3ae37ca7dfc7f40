// Debug actions on real runs: steps, debug triggers, action ids, the stack
// over nested runs and the debug scope.
#include "exec/qzabp.h"
#include "exec/qzast.h"
#include "exec/qzatr.h"
#include "exec/qzpms.h"
#include "exec_fixture.h"

namespace {

using namespace qz;

constexpr const char* kCaller =
    "PROCEDURE outer IS\n"   // 1
    "  n NUMBER;\n"          // 2
    "BEGIN\n"                // 3
    "  inner;\n"             // 4
    "  n := 1;\n"            // 5
    "  n := 2;\n"            // 6
    "  n := 3;\n"            // 7
    "END;";
constexpr const char* kCallee =
    "PROCEDURE inner IS\n"   // 1
    "  m NUMBER;\n"          // 2
    "BEGIN\n"                // 3
    "  m := 1;\n"            // 4
    "  m := 2;\n"            // 5
    "END;";

class ActionTest : public execfx::ExecTest {
 protected:
  void SetUp() override {
    ExecTest::SetUp();
    // The callee is compiled first because the caller's text refers to it.
    inner = compiled(kCallee);
    outer = compiled(kCaller);
    acx = cx->debugActions.get();
  }
  qzabp* breakAt(qzppu* u, int line) {
    qzabpattrs b;
    b.unit = u;
    b.line = line;
    qzabp* bp = qzabpcreate(env, *acx, b);
    EXPECT_NE(bp, nullptr) << top();
    return bp;
  }
  // Index -2 yields the innermost frame, whichever run it belongs to; -1 stands for a failed
  // look-up, which no real line can equal.
  int stoppedLine() {
    qzpmsframe f;
    if (qzpmsget(env, cx->machineState.get(), -2, f)) return -1;
    return static_cast<int>(f.frame.line);
  }
  // Enables the step action again on each call, since a completed step switches itself off. A
  // failed ASSERT here leaves only this helper, not the calling test.
  void step(int mode, int count = 1) {
    ASSERT_EQ(qzaacset(env, *acx->step, 1), 0u);
    qzastattrs a;
    a.mode = mode;
    a.count = count;
    ASSERT_EQ(qzastset(env, *acx->step, a), 0u);
  }
  qzppu* inner = nullptr;
  qzppu* outer = nullptr;
  qzacx* acx = nullptr;
};

TEST_F(ActionTest, StepsFromABreakpoint) {
  struct Case {
    int mode, count;
    int line;  // where the step stops
    int depth;
  };
  const Case cases[] = {
      {kQzastInto, 1, 2, 2},  // into the call: its declarations first
      {kQzastOver, 1, 5, 1},  // over it
      {kQzastOver, 2, 6, 1},
      {kQzastInto, 2, 4, 2},  // two statements on: the callee's first statement
  };
  breakAt(outer, 4);
  for (const Case& c : cases) {
    qzpxc* xc = prepared(outer);
    // A result of 1 means the run stopped and can be resumed; 0 means it ran to its end.
    ASSERT_EQ(qzpxcrun(env, *xc), 1);
    step(c.mode, c.count);
    ASSERT_EQ(qzpxcrun(env, *xc), 1) << c.mode << "/" << c.count;
    EXPECT_EQ(xc->current, acx->step);
    EXPECT_EQ(stoppedLine(), c.line) << c.mode << "/" << c.count;
    EXPECT_EQ(qzpmsdepth(env, *cx->machineState), c.depth);
    // A complete step disables itself.
    EXPECT_FALSE(acx->step->enabled());
    // The run is still stopped here, so it is reset before it is destroyed; frames left behind
    // would spoil the next case's depth.
    EXPECT_EQ(qzpxcreset(env, *xc), 0u);
    qzpxcdestroy(env, xc);
  }
}

TEST_F(ActionTest, StepOutOfTheCallee) {
  breakAt(inner, 4);
  qzpxc* xc = prepared(outer);
  ASSERT_EQ(qzpxcrun(env, *xc), 1);
  EXPECT_EQ(qzpmsdepth(env, *cx->machineState), 2);
  step(kQzastOut);
  ASSERT_EQ(qzpxcrun(env, *xc), 1);
  EXPECT_EQ(stoppedLine(), 5);
  EXPECT_EQ(qzpmsdepth(env, *cx->machineState), 1);
}

TEST_F(ActionTest, PendingStepEndsWithItsRun) {
  breakAt(outer, 7);
  qzpxc* xc = prepared(outer);
  ASSERT_EQ(qzpxcrun(env, *xc), 1);
  // Stepping over the last statement: the run ends before the step completes.
  step(kQzastOver, 5);
  EXPECT_EQ(qzpxcrun(env, *xc), 0);
  EXPECT_FALSE(acx->step->enabled());
  EXPECT_EQ(acx->step->stop, nullptr);
}

TEST_F(ActionTest, TriggerAtEveryEventStopsOnItsThirdRun) {
  compiled("PACKAGE cnt IS n NUMBER := 0; END;");
  // The count lives in a package, so it survives from one firing to the next, and the package must
  // be compiled before this code. Raising the exception bound to -300000 is what stops the run.
  // The test is for equality, so counts from 4 on let the resumed run finish.
  qzatr* trg = qzatrcreate(env, *acx, 0, nullptr, 0,
                           "DECLARE brk EXCEPTION; PRAGMA EXCEPTION_INIT(brk, -300000);\n"
                           "BEGIN cnt.n := cnt.n + 1; IF cnt.n = 3 THEN RAISE brk; END IF; END;");
  ASSERT_NE(trg, nullptr) << top();
  qzpxc* xc = prepared(outer);
  ASSERT_EQ(qzpxcrun(env, *xc), 1);
  EXPECT_EQ(xc->current, trg);
  // Events at the declarations (line 2) and line 4 of outer, then inner's
  // declarations: the third stops.
  EXPECT_EQ(stoppedLine(), 2);
  EXPECT_EQ(qzpmsdepth(env, *cx->machineState), 2);
  EXPECT_EQ(qzpxcrun(env, *xc), 0);
  EXPECT_EQ(runs(), 0u);
}

TEST_F(ActionTest, TriggerCodeThatDoesNotCompileIsRefused) {
  EXPECT_EQ(qzatrcreate(env, *acx, 0, nullptr, 0, "BEGIN x := ; END;"), nullptr);
  EXPECT_EQ(top(), kQzatrBadCode);
  // This code is valid; the refusal comes from the null unit, which the 0 passed in the test above
  // allowed.
  EXPECT_EQ(qzatrcreate(env, *acx, 2, nullptr, 3, "BEGIN NULL; END;"), nullptr);
  EXPECT_EQ(top(), kQzatrNoUnit);
}

TEST_F(ActionTest, IdsFollowTheHighestLiveId) {
  EXPECT_EQ(acx->step->id, 0);
  EXPECT_FALSE(acx->step->enabled());
  qzabp* a = breakAt(outer, 4);
  qzabp* b = breakAt(outer, 5);
  EXPECT_EQ(a->id, 1);
  EXPECT_EQ(b->id, 2);
  // With id 2 gone the highest live id is 1, so the next breakpoint receives 2 again.
  qzaacdestroy(env, b);
  EXPECT_EQ(breakAt(outer, 6)->id, 2);
  int told = 0;
  a->listeners.add(kQzaacEvDestroy,
                   [](common::Env&, void* d, std::uint32_t, void*, void*) -> common::MsgCode {
                     ++*static_cast<int*>(d);
                     return 0;
                   },
                   &told);
  qzaacdestroy(env, a);
  EXPECT_EQ(told, 1);
}

TEST_F(ActionTest, StackSpansNestedRunsAndScopeMoves) {
  qzppu* third = compiled("PROCEDURE third IS\nBEGIN\n  NULL;\nEND;");
  breakAt(inner, 4);
  breakAt(third, 3);
  qzpxc* first = prepared(outer);
  ASSERT_EQ(qzpxcrun(env, *first), 1);
  // Starts while the first run is still stopped, so the stack holds outer as 0, inner as 1 and
  // third as 2.
  qzpxc* second = prepared(third);
  ASSERT_EQ(qzpxcrun(env, *second), 1);
  qzpms* ms = cx->machineState.get();
  EXPECT_EQ(qzpmsdepth(env, *ms), 3);
  qzpmsframe f;
  ASSERT_EQ(qzpmsget(env, ms, -2, f), 0u);
  EXPECT_EQ(f.number, 2);
  EXPECT_EQ(f.xc, second);
  ASSERT_EQ(qzpmsget(env, ms, 1, f), 0u);
  EXPECT_EQ(f.xc, first);
  EXPECT_EQ(f.frame.line, 4u);
  EXPECT_EQ(qzpmsget(env, ms, 3, f), kQzpmsRange);

  ASSERT_EQ(qzpmsresetscope(env, ms), 0u);
  EXPECT_EQ(ms->scope, 2);
  // Only two frames lie above frame 2, so moving up 5 fails and leaves the scope where it was.
  EXPECT_EQ(qzpmsscope(env, ms, kQzpmsUp, 5), kQzpmsBeyondTop);
  EXPECT_EQ(ms->scope, 2);
  ASSERT_EQ(qzpmsscope(env, ms, kQzpmsUp, 1, "OUTER", kQzppuAnyKind), 0u);
  EXPECT_EQ(ms->scope, 0);
  // Frame 0 is the only frame of OUTER, so a second match does not exist.
  EXPECT_EQ(qzpmsscope(env, ms, kQzpmsUp, 2, "OUTER", kQzppuAnyKind), kQzpmsNotOutward);
  EXPECT_EQ(arg(), "OUTER");
  EXPECT_EQ(ms->scope, 0);
  // A search by name starting on a frame of that unit counts it.
  ASSERT_EQ(qzpmsscope(env, ms, kQzpmsDown, 1, "OUTER", kQzppuAnyKind), 0u);
  EXPECT_EQ(ms->scope, 0);
  ASSERT_EQ(qzpmsscope(env, ms, kQzpmsBottom, 0), 0u);
  EXPECT_EQ(ms->scope, 2);

  // The inner run ends: the scope comes back within the stack.
  EXPECT_EQ(qzpxcrun(env, *second), 0);
  ASSERT_EQ(qzpmsget(env, ms, -1, f), 0u);
  EXPECT_EQ(f.xc, first);
  EXPECT_EQ(qzpxcrun(env, *first), 0);
  EXPECT_EQ(qzpmsget(env, ms, -2, f), kQzpmsNoStack);
}

}  // namespace
