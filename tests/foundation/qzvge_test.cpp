#include <gtest/gtest.h>

#include "common/env.h"
#include "foundation/qzvge.h"

TEST(Version, PackedWordAndBanner) {
  common::Env env;
  auto v = qz::qzvget(env);
  EXPECT_EQ(v.packed >> 24, v.major);
  EXPECT_GE(v.packed, 0x01006000u);  // library files stay writable
  EXPECT_EQ(qz::qzvgepack(7, 3, 2, 0, 0), 0x7302000u);
  EXPECT_EQ(qz::qzvgepack(8, 1, 5, 0, 0), 0x8105000u);
  EXPECT_TRUE(v.banner.starts_with("Quorin Wrenwork V10.1.0.0.0 - "));
  EXPECT_TRUE(v.banner.ends_with("Production"));
  EXPECT_STREQ(qz::qzvgestatustext(9), "***UNKNOWN RELEASE STATUS***");
}
