// Execution contexts and the run loop: results and their messages, stops at
// breakpoints and resumption, deferred destruction, runs made not runnable.
#include "exec/qzpxc.h"

#include "engine/run.h"
#include "exec/qzabp.h"
#include "exec/qzpms.h"
#include "exec_fixture.h"
#include "foundation/qzhvs.h"

namespace {

using namespace qz;

// Adds nothing to its base. env, cx, compiled, prepared, top, arg and runs are inherited from
// ExecTest.
class RunTest : public execfx::ExecTest {};

// Runs each body once to its end and once more. The first run returns 0 with no message or 2 with
// one; the second must be refused whatever the first gave.
TEST_F(RunTest, ResultsBecomeStatesAndMessages) {
  struct Case {
    const char* body;
    int result;
    qzpxc::State state;
    common::MsgCode code;
    // Null skips the exact comparison. The application error uses it, and its argument is searched
    // for "boom" instead.
    const char* arg;
  };
  const Case cases[] = {
      {"NULL;", 0, qzpxc::Finished, 0, ""},
      {"RAISE NO_DATA_FOUND;", 2, qzpxc::Failed, kQzpxcUnhandled, "1403"},
      {"RAISE_APPLICATION_ERROR(-20001, 'boom');", 2, qzpxc::Failed, kQzpxcApplication, nullptr},
  };
  for (const Case& c : cases) {
    // Without this, top() could still report a message left by the case before.
    env.errors().clear();
    qzppu* u = compiled(std::string("BEGIN ") + c.body + " END;");
    ASSERT_NE(u, nullptr);
    qzpxc* xc = prepared(u);
    ASSERT_NE(xc, nullptr);
    EXPECT_EQ(xc->state, qzpxc::Ready);
    EXPECT_EQ(qzpxcrun(env, *xc), c.result) << c.body;
    EXPECT_EQ(xc->state, c.state) << c.body;
    EXPECT_EQ(top(), c.code) << c.body;
    if (c.arg) {
      EXPECT_EQ(arg(), c.arg) << c.body;
    }
    if (c.code == kQzpxcApplication) {
      EXPECT_NE(arg().find("boom"), std::string::npos);
    }
    EXPECT_EQ(runs(), 0u);
    // A context that ended cannot be resumed.
    env.errors().clear();
    // The refusal also changes the state: the NULL case goes from Finished to Failed here,
    // although its first run succeeded.
    EXPECT_EQ(qzpxcrun(env, *xc), 2);
    EXPECT_EQ(top(), kQzpxcNotReady);
    EXPECT_EQ(xc->state, qzpxc::Failed);
    qzpxcdestroy(env, xc);
  }
}

// A block run at the prompt leaves nothing behind in the engine: its unit
// goes with its context, and the engine drops the compiled block.
TEST_F(RunTest, BlockRunLeavesNothingLoaded) {
  qzppu* block = compiled("BEGIN NULL; END;");
  ASSERT_NE(block, nullptr);
  // The copied shared_ptr keeps the checked unit alive through the run, so its address can still
  // be passed to loaded() when the block itself is gone.
  const std::shared_ptr<const engine::CheckedUnit> checked = block->checked;
  engine::vm::Session& engine = *qzhvsof(*cx)->currentSession();
  EXPECT_EQ(qzpxcrunblock(env, *cx, *block), 0);
  EXPECT_FALSE(engine.loaded(checked.get()));
  EXPECT_EQ(runs(), 0u);
}

TEST_F(RunTest, PreparationRefusals) {
  qzppu* block = compiled("BEGIN NULL; END;");
  qzpxcattrs a;
  qzpxc* xc = qzpxccreate(env, *cx, a);
  const engine::vm::Value one = engine::vm::Value::integer(1);
  // The block declares no parameters, so one argument is one too many. The context is left
  // NotRunnable, and the run below returns 2 with a message of its own instead of starting.
  EXPECT_EQ(qzpxcinit(env, *xc, *block, {&one, 1}), kQzpxcArgsRefused);
  EXPECT_EQ(xc->state, qzpxc::NotRunnable);
  EXPECT_EQ(qzpxcrun(env, *xc), 2);
  EXPECT_EQ(top(), kQzpxcNotRunnable);

  // The assignment has no expression, so compilation fails. Its result is not looked at here: the
  // point is that qzpxcinit notices the uncompiled unit by itself.
  qzppu* broken = make("BEGIN x := ; END;");
  qzppucompile(env, *broken);
  qzpxc* other = qzpxccreate(env, *cx, a);
  EXPECT_EQ(qzpxcinit(env, *other, *broken), kQzpxcNotCompiled);

  qzppu* pkg = compiled("PACKAGE k IS PROCEDURE p(n NUMBER); PROCEDURE p(s VARCHAR2); END;");
  std::uint16_t entry = 0;
  const engine::TypeKind text[] = {engine::TypeKind::Varchar};
  // Both overloads are called P, so the argument types must decide. Varchar selects the second
  // declaration, and entry goes from 0 to 3.
  EXPECT_EQ(qzpxcfindentrypt(env, *cx, *pkg, "P", entry, text, 2), 0u);
  EXPECT_EQ(entry, 3);
  const engine::TypeKind date[] = {engine::TypeKind::Boolean};
  // Boolean fits neither NUMBER nor VARCHAR2. The failed lookup sets entry back to 0, so the 3
  // found before does not survive in it.
  EXPECT_EQ(qzpxcfindentrypt(env, *cx, *pkg, "P", entry, date, 2), kQzpxcNoMatch);
  EXPECT_EQ(entry, 0);
}

TEST_F(RunTest, BreakpointStopsAndGoFinishes) {
  qzppu* p = compiled("PROCEDURE p IS\n  n NUMBER := 0;\nBEGIN\n  n := 1;\n  n := 2;\nEND;");
  qzabpattrs b;
  b.unit = p;
  b.line = 4;
  qzabp* bp = qzabpcreate(env, *cx->debugActions, b);
  ASSERT_NE(bp, nullptr) << top();
  EXPECT_EQ(bp->id, 1);
  qzpxc* xc = prepared(p);
  // A result of 1 means suspended, neither finished nor failed. The context stays among the runs,
  // so runs() is 1, and current names the breakpoint that stopped it.
  EXPECT_EQ(qzpxcrun(env, *xc), 1);
  EXPECT_EQ(xc->state, qzpxc::Suspended);
  EXPECT_EQ(xc->current, bp);
  EXPECT_EQ(runs(), 1u);
  qzpmsframe f;
  ASSERT_EQ(qzpmsget(env, cx->machineState.get(), -2, f), 0u);
  EXPECT_EQ(f.frame.line, 4u);
  EXPECT_EQ(f.xc, xc);
  EXPECT_EQ(qzpxcrun(env, *xc), 0);
  EXPECT_EQ(runs(), 0u);

  // Disabled, it lets the run through; deleted, its location goes too.
  ASSERT_EQ(qzaacset(env, *bp, 0), 0u);
  // A new context is needed, since the first one has ended and would be refused.
  qzpxc* again = prepared(p);
  EXPECT_EQ(qzpxcrun(env, *again), 0);
  EXPECT_EQ(qzaacdestroy(env, bp), 0u);
  EXPECT_EQ(qzaacfind(*cx->debugActions, 1), nullptr);
}

TEST_F(RunTest, LineWithoutCodeIsRefused) {
  qzppu* p = compiled("PROCEDURE p IS\nBEGIN\n  NULL;\n\nEND;");
  qzabpattrs b;
  b.unit = p;
  b.line = 4;
  EXPECT_EQ(qzabpcreate(env, *cx->debugActions, b), nullptr);
  EXPECT_EQ(top(), common::msgcode("qzpsx", 17));
  // With -1 for the line the breakpoint is created even though b.unit is still set, but its stop
  // carries no location.
  b.line = -1;
  qzabp* none = qzabpcreate(env, *cx->debugActions, b);
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(none->stop->location.has_value());
}

// Contexts go in reverse order of creation. Destroying A and B while C exists only marks them and
// leaves the count alone; destroying C then removes C, B and A together, hence before - 3.
TEST_F(RunTest, DestructionWaitsForLaterContexts) {
  qzpxcattrs a;
  qzpxc* A = qzpxccreate(env, *cx, a);
  qzpxc* B = qzpxccreate(env, *cx, a);
  qzpxc* C = qzpxccreate(env, *cx, a);
  const std::size_t before = cx->allRuns->count();
  qzpxcdestroy(env, A);
  qzpxcdestroy(env, B);
  EXPECT_EQ(cx->allRuns->count(), before);
  EXPECT_TRUE(A->is(kQzpxcMarked) && B->is(kQzpxcMarked));
  qzpxcdestroy(env, C);
  EXPECT_EQ(cx->allRuns->count(), before - 3);
}

TEST_F(RunTest, UnitOfASuspendedRunIsKeptUntilTheRunEnds) {
  qzppu* p = compiled("PROCEDURE p IS\nBEGIN\n  NULL;\nEND;");
  qzabpattrs b;
  b.unit = p;
  b.line = 3;
  ASSERT_NE(qzabpcreate(env, *cx->debugActions, b), nullptr);
  qzpxc* xc = prepared(p);
  ASSERT_EQ(qzpxcrun(env, *xc), 1);
  // While the run is paused in it, the unit is neither destroyed,
  // invalidated nor compiled.
  EXPECT_EQ(qzppudestroy(env, p), kQzppuRunning);
  EXPECT_EQ(qzppuinvalidate(env, *p, true, true), kQzppuRunning);
  // Unlike the two calls above, compilation returns its general failure code, and the reason,
  // kQzppuRunning, is found as the top message.
  EXPECT_EQ(qzppucompile(env, *p), kQzppuCompileFailed);
  EXPECT_EQ(top(), kQzppuRunning);
  EXPECT_EQ(xc->state, qzpxc::Suspended);
  ASSERT_NE(qzaacfind(*cx->debugActions, 1), nullptr);
  EXPECT_EQ(qzpxcreset(env, *xc), 0u);
  env.errors().clear();
  // Once the run is reset, it goes, and the breakpoint with it.
  ASSERT_EQ(qzppudestroy(env, p), 0u);
  EXPECT_EQ(qzaacfind(*cx->debugActions, 1), nullptr);
}

TEST_F(RunTest, ResetAbandonsSuspendedRun) {
  qzppu* p = compiled("PROCEDURE p IS\nBEGIN\n  NULL;\nEND;");
  qzabpattrs b;
  b.unit = p;
  b.line = 3;
  ASSERT_NE(qzabpcreate(env, *cx->debugActions, b), nullptr);
  qzpxcattrs a;
  a.mask = kQzpxcSelfDestroy;
  a.selfDestroy = 1;
  qzpxc* xc = qzpxccreate(env, *cx, a);
  ASSERT_EQ(qzpxcinit(env, *xc, *p), 0u);
  // Counted after creation, so the context itself is included. Reset destroys it, which is why xc
  // is not read again below.
  const std::size_t all = cx->allRuns->count();
  ASSERT_EQ(qzpxcrun(env, *xc), 1);
  EXPECT_EQ(qzpxcreset(env, *xc), 0u);
  EXPECT_EQ(runs(), 0u);
  // Made to be destroyed after its run: reset destroyed it.
  EXPECT_EQ(cx->allRuns->count(), all - 1);
}

TEST_F(RunTest, SuspendingTriggerRunIsRefused) {
  qzpxcattrs a;
  qzpxc* xc = qzpxccreate(env, *cx, a);
  // The flag is set by hand, so no trigger has to be fired to reach the refusal.
  xc->flags |= kQzpxcTriggerRun;
  EXPECT_EQ(qzpxcsuspend(env, *xc, {}), kQzpxcTriggerSuspend);
}

TEST_F(RunTest, ArmingAddsOnlyNewBitsAndTakesThemOff) {
  qzppu* p = compiled("PROCEDURE p IS\nBEGIN\n  NULL;\nEND;");
  qzpxc* xc = prepared(p);
  qzabpattrs b;
  // A breakpoint on exception -1 makes arming ask for the stop-on-exception bit. The run's word
  // below has that bit already, so arming adds nothing and disarming must not clear it.
  b.exceptions = std::vector<std::int32_t>{-1};
  ASSERT_NE(qzabpcreate(env, *cx->debugActions, b), nullptr);
  const std::uint32_t before = engine::vm::kStopOnException | engine::vm::kStepOut;
  xc->run->setFlags(before);
  ASSERT_EQ(qzpxcarm(env, *cx, *xc), 0u);
  EXPECT_EQ(xc->armed, 0u);  // the exception bit was on already
  qzpxcdisarm(*xc);
  EXPECT_EQ(xc->run->flags(), before);
  // With a trace hook the word is exactly the trace bits during the call,
  // and the whole word comes back afterwards.
  cx->traceHook = [](common::Env&, qzpcx&, int, qzpxc*) {};
  ASSERT_EQ(qzpxcarm(env, *cx, *xc), 0u);
  EXPECT_EQ(xc->run->flags(), engine::vm::kTraceAll);
  qzpxcdisarm(*xc);
  EXPECT_EQ(xc->run->flags(), before);
  cx->traceHook = nullptr;
}

}  // namespace
