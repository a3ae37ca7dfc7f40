// QNT_PROF: timer states and their table, time credited by the run loop for
// the slices between the operations, and no debugger stop on the way.
#include <gtest/gtest.h>

#include <chrono>

#include "exec/qzpxc.h"
#include "misc_fixture.h"
#include "packages/qzdop.h"

namespace {

class ProfTest : public miscfx::MiscTest {
 protected:
  void SetUp() override {
    MiscTest::SetUp();
    compile("qnt_prof.hvs");
    compile("qnt_prof_body.hvs");
    line("PROCEDURE spin(n NUMBER) IS x NUMBER := 0; BEGIN FOR i IN 1 .. n LOOP x := x + i; END LOOP; END;");
    take();
  }
  std::uint64_t elapsed(std::string_view name) {
    line("BEGIN TEXT_IO.PUT_LINE(QNT_PROF.ELAPSED_TIME('" + std::string(name) + "')); END;");
    return std::stoull(take());
  }
};

TEST_F(ProfTest, OperationsRefuseUnknownNamesAndKeepTheRunningCountExact) {
  struct Case {
    const char* block;
    const char* out;
  };
  const Case cases[] = {
      {"QNT_PROF.CREATE_TIMER('t'); TEXT_IO.PUT_LINE(QNT_PROF.ELAPSED_TIME('t'));", "0\n"},
      {"TEXT_IO.PUT_LINE(QNT_PROF.ELAPSED_TIME('never'));", "-303001\n"},
      {"QNT_PROF.CREATE_TIMER('');", "-303001\n"},
      {"QNT_PROF.START_TIMER(NULL);", "-303001\n"},
      {"QNT_PROF.CREATE_TIMER('t');", "-302000\n"},  // already there
      {"QNT_PROF.STOP_TIMER('nope');", "-303001\n"},
      // Starting twice counts once; stopping an idle timer changes nothing.
      {"QNT_PROF.START_TIMER('t'); QNT_PROF.START_TIMER('t'); QNT_PROF.STOP_TIMER('t'); QNT_PROF.STOP_TIMER('t');",
       ""},
      {"QNT_PROF.DESTROY_TIMER('t'); QNT_PROF.RESET_TIMER('t');", "-303001\n"},
  };
  for (const Case& c : cases) {
    line("BEGIN " + std::string(c.block) +
         " EXCEPTION WHEN OTHERS THEN TEXT_IO.PUT_LINE(SQLCODE); END;");
    EXPECT_EQ(take(), c.out) << c.block;
    EXPECT_EQ(cx->profilerWord, 0u) << c.block;
  }
  // Destroying a running timer lowers the count.
  line("BEGIN QNT_PROF.CREATE_TIMER('r'); QNT_PROF.START_TIMER('r'); END;");
  EXPECT_EQ(cx->profilerWord, 1u);
  line("BEGIN QNT_PROF.DESTROY_TIMER('r'); END;");
  EXPECT_EQ(cx->profilerWord, 0u);
  EXPECT_EQ(take(), "");
}

TEST_F(ProfTest, SlicesBetweenStartAndStopAreCredited) {
  line("BEGIN QNT_PROF.CREATE_TIMER('a'); QNT_PROF.CREATE_TIMER('idle'); END;");
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(line("BEGIN QNT_PROF.START_TIMER('a'); spin(1000000); QNT_PROF.STOP_TIMER('a'); spin(1000000); END;"), 0);
  const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
  const std::uint64_t a = elapsed("a");
  EXPECT_GT(a, 0u);
  // Only the first spin counts: well under the whole line's time.
  EXPECT_LT(a, static_cast<std::uint64_t>(wall.count()));
  EXPECT_EQ(elapsed("idle"), 0u);
  // Stopped: more work adds nothing.
  line("BEGIN spin(1000000); END;");
  EXPECT_EQ(elapsed("a"), a);
  // The operations ended slices without a stop: nothing is left suspended.
  EXPECT_TRUE(!cx->runList || cx->runList->empty());
}

TEST_F(ProfTest, ResetClearsTheTimeOfARunningTimerWhichKeepsRunning) {
  line("BEGIN QNT_PROF.CREATE_TIMER('r'); QNT_PROF.START_TIMER('r'); spin(1000000); END;");
  const std::uint64_t first = elapsed("r");
  EXPECT_GT(first, 0u);
  line("BEGIN QNT_PROF.RESET_TIMER('r'); END;");
  EXPECT_EQ(elapsed("r"), 0u);
  line("BEGIN spin(1000000); QNT_PROF.STOP_TIMER('r'); END;");
  EXPECT_GT(elapsed("r"), 0u);
  EXPECT_EQ(cx->profilerWord, 0u);
}

TEST(ProfCredit, StatesDecideWhatASliceAdds) {
  qz::qzpxctimer running{qz::kQzpxcTimerRunning, 0}, pending{qz::kQzpxcTimerStopPending, 5},
      idle{qz::kQzpxcTimerIdle, 7};
  for (qz::qzpxctimer* t : {&running, &pending, &idle}) qz::qzpxctimeradd(*t, 10);
  EXPECT_EQ(running.us, 10u);
  EXPECT_EQ(running.state, qz::kQzpxcTimerRunning);
  EXPECT_EQ(pending.us, 15u);
  EXPECT_EQ(pending.state, qz::kQzpxcTimerIdle);
  EXPECT_EQ(idle.us, 7u);
}

}  // namespace
