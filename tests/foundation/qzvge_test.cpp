/*
 * Checks the version word and banner, the millisecond clock and a group of system hooks that have
 * no effect. The version tests compare the packed word with its separate parts, the clock test
 * measures a short sleep, and the hook tests look at return values and outputs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/env.h"
#include "foundation/qzvge.h"
#include "foundation/sqzsys.h"
#include "foundation/sqztm.h"

TEST(Version, PackedWordAndBanner) {
  common::Env env;
  auto v = qz::qzvget(env);
  EXPECT_EQ(v.packed >> 24, v.major);
  EXPECT_EQ((v.packed >> 20) & 0xf, v.minor);
  EXPECT_GE(v.packed, 0x01006000u);  // library files stay writable
  // The major number starts at bit 24, the minor at bit 20 and the third at bit 12, so 7.3.2 gives
  // 0x7302000.
  EXPECT_EQ(qz::qzvgepack(7, 3, 2, 0, 0), 0x7302000u);
  EXPECT_EQ(qz::qzvgepack(8, 1, 5, 0, 0), 0x8105000u);
  EXPECT_EQ(v.banner, "Quorin Wrenwork V10.1.0.0.0 - Production");
  EXPECT_EQ(env.errors().count(), 0);
  const char* status[] = {"Production", "Beta", "Alpha", "Development", "Limited Production",
                          "***UNKNOWN RELEASE STATUS***"};
  for (int s = 0; s < 6; ++s) EXPECT_STREQ(qz::qzvgestatustext(s), status[s]);
  EXPECT_STREQ(qz::qzvgestatustext(-1), status[5]);
}

TEST(Clock, MillisecondsWrapEveryTenThousandSeconds) {
  std::uint32_t a = qz::sqztmgtm();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::uint32_t b = qz::sqztmgtm();
  EXPECT_LT(a, 10000u * 1000u);
  // Allows for one wrap between readings: a = 9999980 and b = 30 give 50.
  std::uint32_t diff = b >= a ? b - a : b + 10000u * 1000u - a;
  EXPECT_GE(diff, 45u);
  EXPECT_LT(diff, 5000u);
}

TEST(SystemHooks, DoNothingAndSaySo) {
  // A nonzero start value shows that the hook itself writes the 0.
  std::intptr_t out = 77;
  EXPECT_EQ(qz::sqzquis_data(5, out), 0);
  EXPECT_EQ(out, 0);
  out = 77;
  EXPECT_EQ(qz::sqzqustart_data(5, out), 0);
  EXPECT_EQ(out, 0);
  out = 77;
  EXPECT_EQ(qz::sqzqustop_data(5, out), 0);
  EXPECT_EQ(out, 0);
  common::Env env;
  bool called = false;
  EXPECT_EQ(qz::sqzscprocess(env, 3, 1, [&](common::Env&) { called = true; return 0u; }, 3), 0u);
  EXPECT_FALSE(called);
  EXPECT_EQ(qz::sqzscinit(), 1);
  EXPECT_EQ(qz::sqzscclose(), 0);
  EXPECT_EQ(qz::sqzvwup(), 0);
}
