// Protected engine calls: a kernel error raised inside a call ends at the
// innermost protected frame, is shown or pushed as qzfca 1 (pushed after a
// shown reason only when it says nothing itself), and never goes
// further; frames nest and leave the instance as they found it.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/kernel_error.h"
#include "engine/vm.h"
#include "foundation/qzfca.h"
#include "foundation/qzhvs.h"
#include "session_fixture.h"

namespace {

using namespace qz;

class Protected : public fixtures::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    h = make();
    ASSERT_TRUE(h && h->instance);
    in = h->instance.get();
    capture(*h);
  }
  qzpcxhandle h;
  qzhvsinstance* in = nullptr;
};

// Raises from inside the compiler: the engine asks for a unit and the
// lookup fails with a kernel error.
class RaisingResolver : public engine::UnitResolver {
 public:
  std::shared_ptr<const engine::CheckedUnit> findUnit(std::string_view, std::string_view) override {
    engine::raiseKernelError(4043, "object P does not exist");
  }
};

TEST_F(Protected, ReportedErrorIsShownClearedAndGivesTheNeutralResult) {
  int r = qzfcaresult<int>(env, *h, -1, []() -> int { engine::raiseKernelError(1403, "no data"); });
  EXPECT_EQ(r, -1);
  EXPECT_NE(shown.find("KRN-01403: no data"), std::string::npos);
  EXPECT_TRUE(in->errors.empty());
  EXPECT_EQ(in->frameDepth, 0);
  EXPECT_EQ(in->topFrame, nullptr);
  EXPECT_EQ(env.errors().count(), 0);
  // A call that completes gives its own result and shows nothing.
  shown.clear();
  EXPECT_EQ(qzfcaresult<int>(env, *h, -1, [] { return 7; }), 7);
  EXPECT_TRUE(shown.empty());
}

TEST_F(Protected, PendingErrorsAreShownNewestFirst) {
  EXPECT_FALSE(qzfcaprotect(env, *h, qzfcaon::Report, [] {
    throw engine::KernelError({{600, "first"}, {601, "second"}});
  }));
  auto second = shown.find("KRN-00601: second"), first = shown.find("KRN-00600: first");
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(second, first);
  EXPECT_TRUE(in->errors.empty());
}

TEST_F(Protected, PushingWrapperLeavesTheKernelErrorsForTheNextReport) {
  RaisingResolver resolver;
  engine::CompileResult result;
  EXPECT_EQ(qzfca19pkamh2(env, *h, "BEGIN p; END;", {}, &resolver, result), kQzfcaKernel);
  EXPECT_EQ(env.errors().last(), kQzfcaKernel);
  EXPECT_TRUE(shown.empty());
  ASSERT_EQ(in->errors.size(), 1u);
  EXPECT_EQ(h->kernel->code(1), 4043u);
  EXPECT_EQ(in->frameDepth, 0);
  EXPECT_EQ(qzfcakgerr(env, *h), 0u);
  EXPECT_NE(shown.find("KRN-04043: object P does not exist"), std::string::npos);
  EXPECT_TRUE(in->errors.empty());
}

// Explain shows why, and says only that the engine raised an error when
// nothing could be shown: an error without a message, or no interpreter.
TEST_F(Protected, ExplainPushesTheVagueErrorOnlyWhenNothingSaysWhy) {
  EXPECT_FALSE(qzfcaprotect(env, *h, qzfcaon::Explain, [] { engine::raiseKernelError(6540, "P cannot be used"); }));
  EXPECT_NE(shown.find("KRN-06540: P cannot be used"), std::string::npos);
  EXPECT_EQ(env.errors().count(), 0);
  EXPECT_TRUE(in->errors.empty());

  // An error made without a message says nothing of its own.
  EXPECT_FALSE(qzfcaprotect(env, *h, qzfcaon::Explain, [] { throw engine::KernelError(std::vector<engine::KernelMessage>{}); }));
  EXPECT_EQ(env.errors().last(), kQzfcaKernel);
  env.errors().clear();
  qzfcakgerr(env, *h);

  MessageSink* interp = h->interpreter;
  h->interpreter = nullptr;
  shown.clear();
  EXPECT_FALSE(qzfcaprotect(env, *h, qzfcaon::Explain, [] { engine::raiseKernelError(1, "x"); }));
  h->interpreter = interp;
  EXPECT_EQ(env.errors().last(), kQzfcaKernel);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(in->errors.size(), 1u);
}

TEST_F(Protected, ReportWithoutInterpreterKeepsTheErrors) {
  MessageSink* interp = h->interpreter;
  h->interpreter = nullptr;
  EXPECT_FALSE(qzfcaprotect(env, *h, qzfcaon::Report, [] { engine::raiseKernelError(1, "x"); }));
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(in->errors.size(), 1u);
  h->interpreter = interp;
  qzfcakgerr(env, *h);
  EXPECT_NE(shown.find("KRN-00001: x"), std::string::npos);
}

TEST_F(Protected, FramesNestAndAnErrorEndsAtTheInnermost) {
  int innerDepth = 0;
  bool innerDone = true, outerContinued = false;
  bool outer = qzfcaprotect(env, *h, qzfcaon::Report, [&] {
    EXPECT_EQ(in->frameDepth, 1);
    // An engine callback calling into the engine again.
    innerDone = qzfcaprotect(env, *h, qzfcaon::Push, [&] {
      innerDepth = in->frameDepth;
      engine::raiseKernelError(20001, "inner");
    });
    EXPECT_EQ(in->frameDepth, 1);
    outerContinued = true;
  });
  EXPECT_TRUE(outer);
  EXPECT_FALSE(innerDone);
  EXPECT_TRUE(outerContinued);
  EXPECT_EQ(innerDepth, 2);
  EXPECT_EQ(in->frameDepth, 0);
  EXPECT_EQ(env.errors().last(), kQzfcaKernel);

  // An error raised in the outer frame after the inner one closed is the
  // outer frame's.
  bool innerOk = false;
  EXPECT_FALSE(qzfcaprotect(env, *h, qzfcaon::Report, [&] {
    innerOk = qzfcaprotect(env, *h, qzfcaon::Report, [] {});
    engine::raiseKernelError(20002, "outer");
  }));
  EXPECT_TRUE(innerOk);
  EXPECT_NE(shown.find("KRN-20002: outer"), std::string::npos);
  EXPECT_EQ(in->frameDepth, 0);
}

TEST_F(Protected, OtherExceptionsPassThroughAndTheFrameIsRemoved) {
  EXPECT_THROW(qzfcaprotect(env, *h, qzfcaon::Report, [] { throw std::runtime_error("not ours"); }),
               std::runtime_error);
  EXPECT_EQ(in->frameDepth, 0);
  EXPECT_EQ(in->topFrame, nullptr);
  EXPECT_TRUE(shown.empty());
}

TEST_F(Protected, CompileLoadAndRunThroughTheWrappers) {
  engine::CompileResult result;
  ASSERT_EQ(qzfca19pkamh2(env, *h, "BEGIN NULL; END;", {}, nullptr, result), 0u);
  ASSERT_TRUE(result.unit);
  engine::vm::Session& s = *in->currentSession();
  const void* main = qzfca00kgiinl(env, *h, s, result.unit);
  ASSERT_NE(main, nullptr);
  engine::vm::RunResult run;
  ASSERT_TRUE(qzfcarun(env, *h, s, main, run));
  EXPECT_EQ(run.state, engine::vm::RunState::Finished);
  qzfcakgisdl(env, *h, s);
  EXPECT_TRUE(shown.empty());
}

TEST_F(Protected, UnitBracketAndHostWrappers) {
  EXPECT_EQ(qzfca24kguutrb(env, *h, 1), 1);
  EXPECT_EQ(in->unitBrackets, 1);
  qzfca25kguutrc(env, *h);
  EXPECT_EQ(in->unitBrackets, 0);
  // Closing a bracket that is not open raises in the kernel: reported here.
  qzfca25kguutrc(env, *h);
  EXPECT_NE(shown.find("KRN-17098"), std::string::npos);
  EXPECT_EQ(in->unitBrackets, 0);

  qzfca26kguqsdh(env, *h, h->currentHost);
  EXPECT_EQ(in->host, h->currentHost);
  EXPECT_EQ(qzfca21puiswitchhst(env, *h, h->currentHost, nullptr, 1), 1);
  EXPECT_EQ(in->host, nullptr);
  qzfca23puiclosehst(env, *h);
  EXPECT_FALSE(in->hostBound);
}

}  // namespace

namespace {

using namespace qz;

TEST(QuotedBoolean, OnlyALiteralDirectlyAfterTheFirstAssignmentQualifies) {
  struct Case {
    std::string_view text;
    bool qualifies;
  } cases[] = {
      {"X:='TRUE';", true},       {"B:='False';", true},     {"X := 'true';", false},
      {"X:='true'; ", false},     {"X:= 'true';", false},    {"X='true';", false},
      {"X:='yes';", false},       {"X:=1; Y:='true';", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(qzfcaisquotedbool(c.text), c.qualifies) << c.text;
  EXPECT_EQ(qzfcaunquote("B:='False';"), "B:= False ;");
  EXPECT_EQ(qzfcaunquote("X:='TRUE';").size(), std::string_view("X:='TRUE';").size());
}

TEST_F(Protected, AFrameLeftOnTopIsRepairedAndReported) {
  const void* stray = &env;
  int r = qzfcaresult<int>(env, *h, 0, [&] {
    in->topFrame = stray;  // something inside left another frame on top
    return 5;
  });
  EXPECT_EQ(r, 5);  // the call's result stands
  EXPECT_EQ(in->topFrame, nullptr);
  EXPECT_EQ(in->frameDepth, 0);
  EXPECT_NE(shown.find("KRN-17099"), std::string::npos);
}

}  // namespace
