// Protected debugger calls over the engine's debugger seam, with a fake
// debugger: the scalar assignment's results and quoted-boolean retry, the
// date-error mode around it, and the one mechanism every call shares.
#include <gtest/gtest.h>

#include <deque>

#include "engine/kernel_error.h"
#include "foundation/qzfcadbg.h"
#include "foundation/qzhvs.h"
#include "session_fixture.h"

namespace {

using namespace qz;

// Answers the scalar assignments from a script; -1 raises a kernel error.
class FakeDebugger : public qzfcadebugger {
 public:
  int setScalar(const qzfcascalar& s, std::string_view text) override {
    seen.emplace_back(text);
    dateModeOn.push_back((cx->mode & kQzpcxEngineRun) != 0);
    target = s.name;
    int answer = answers.empty() ? 0 : answers.front();
    if (!answers.empty()) answers.pop_front();
    if (answer < 0) engine::raiseKernelError(6502, "numeric or value error");
    return answer;
  }
  int enableLocation(std::uint32_t location) override { return location == 7 ? 0 : 12; }
  int stopLocation(const engine::vm::StopEvent& event, qzfcastop& where) override {
    if (event.line == 0) engine::raiseKernelError(6550, "no stop");
    where.line = 12;
    where.name = "P";
    return 0;
  }

  qzpcx* cx = nullptr;
  std::deque<int> answers;
  std::vector<std::string> seen;
  std::vector<bool> dateModeOn;
  std::string target;
};

class DebugCalls : public fixtures::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    h = make();
    ASSERT_TRUE(h && h->instance);
    capture(*h);
    fake.cx = h.get();
    h->instance->debugger = &fake;
  }
  void TearDown() override {
    if (h && h->instance) h->instance->debugger = h->instance->engineDebugger.get();
    SessionTest::TearDown();
  }
  qzpcxhandle h;
  FakeDebugger fake;
  qzfcascalar b{nullptr, 0, "", "B"};
};

TEST_F(DebugCalls, ScalarAssignmentAndItsRetry) {
  struct Case {
    std::string text;
    std::deque<int> answers;
    int want;
    std::vector<std::string> calls;
    bool shows;
  };
  const Case cases[] = {
      {"B:=5;", {0}, 0, {"B:=5;"}, false},
      {"B:=5;", {3}, 3, {"B:=5;"}, false},  // the engine's own result
      {"B:='False';", {5, 0}, 0, {"B:='False';", "B:= False ;"}, false},
      {"B:='TRUE';", {5, 4}, 5, {"B:='TRUE';", "B:= TRUE ;"}, false},
      {"B := 'false';", {5}, 5, {"B := 'false';"}, false},  // blanks: no retry
      {"B:='true'; ", {5}, 5, {"B:='true'; "}, false},      // not at the end
      {"B:='x';", {5}, 5, {"B:='x';"}, false},
      {"B:=1/0;", {-1}, 8, {"B:=1/0;"}, true},              // first call raised
      {"B:='true';", {5, -1}, 5, {"B:='true';", "B:= true ;"}, true},  // the retry raised
  };
  for (const Case& c : cases) {
    fake.answers = c.answers;
    fake.seen.clear();
    fake.dateModeOn.clear();
    shown.clear();
    EXPECT_EQ(qzfca33pbvsetscalar(env, *h, b, c.text), c.want) << c.text;
    EXPECT_EQ(fake.seen, c.calls) << c.text;
    EXPECT_EQ(fake.target, "B");
    for (bool on : fake.dateModeOn) EXPECT_TRUE(on) << c.text;
    EXPECT_EQ(h->mode & kQzpcxEngineRun, 0u) << c.text;
    EXPECT_EQ(shown.find("KRN-06502") != std::string::npos, c.shows) << c.text;
    EXPECT_TRUE(h->instance->errors.empty());
    EXPECT_EQ(h->instance->frameDepth, 0);
  }
  EXPECT_EQ(env.errors().count(), 0);
}

TEST_F(DebugCalls, OtherCallsShareTheMechanism) {
  EXPECT_EQ(qzfca13pbbenable(env, *h, 7), 0);
  EXPECT_EQ(qzfca13pbbenable(env, *h, 8), 12);  // a debug-request result passes through
  qzfcastop where;
  engine::vm::StopEvent event;
  event.line = 3;
  EXPECT_EQ(qzfca10pbbget(env, *h, event, where), 0);
  EXPECT_EQ(where.line, 12u);
  EXPECT_EQ(where.name, "P");
  event.line = 0;
  EXPECT_EQ(qzfca10pbbget(env, *h, event, where), 0);
  EXPECT_NE(shown.find("KRN-06550: no stop"), std::string::npos);
  shown.clear();
  // A call the debugger does not offer is a reported kernel error.
  std::string text = "unchanged";
  EXPECT_EQ(qzfca34pbvgetscalar(env, *h, b, text), 0);
  EXPECT_NE(shown.find("KRN-17093"), std::string::npos);
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(env.errors().count(), 0);

  // Without a debugger nothing is called and qzpcx 26 says why.
  h->instance->debugger = nullptr;
  fake.seen.clear();
  EXPECT_EQ(qzfca33pbvsetscalar(env, *h, b, "B:=1;"), 8);
  EXPECT_EQ(qzfca13pbbenable(env, *h, 7), 0);
  EXPECT_TRUE(fake.seen.empty());
  EXPECT_EQ(env.errors().count(), 2);
  EXPECT_EQ(env.errors().last(), kQzpcxNoEngine);
  EXPECT_EQ(h->mode & kQzpcxEngineRun, 0u);
}

// The date-error mode is put back as it was: a run that had it on keeps it.
TEST_F(DebugCalls, DateErrorModeIsRestored) {
  h->mode |= kQzpcxEngineRun;
  fake.answers = {-1};
  EXPECT_EQ(qzfca33pbvsetscalar(env, *h, b, "B:=1;"), 8);
  EXPECT_NE(h->mode & kQzpcxEngineRun, 0u);
  h->mode &= ~kQzpcxEngineRun;
}

}  // namespace
