#include <gtest/gtest.h>

#include "common/env.h"
#include "foundation/qzxst.h"

TEST(Qzxstreplace, ReplacesInsertsAndCountsCharacters) {
  common::Env env;
  std::string out;
  ASSERT_EQ(qz::qzxstreplace(env, out, "0123456789", 2, 5, "x"), 0u);
  EXPECT_EQ(out, "01x56789");
  qz::qzxstreplace(env, out, "abc", 1, 1, "XY");
  EXPECT_EQ(out, "aXYbc");
  // Positions are characters: the two-byte e-acute counts once.
  qz::qzxstreplace(env, out, "\xC3\xA9t\xC3\xA9", 1, 2, "-");
  EXPECT_EQ(out, "\xC3\xA9-\xC3\xA9");
  qz::qzxstreplace(env, out, "ab", 1, 9, "");
  EXPECT_EQ(out, "a");
}
