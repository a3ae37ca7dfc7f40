/*
 * Sets, reads back and removes one process environment variable, then checks that empty names and
 * names containing '=' are refused.
 */
#include <gtest/gtest.h>

#include "core/environment.h"

TEST(Environment, SetGetUnset) {
  ASSERT_TRUE(core::setEnv("QZ_TEST_VARIABLE", "value 1"));
  EXPECT_EQ(core::getEnv("QZ_TEST_VARIABLE"), "value 1");
  ASSERT_TRUE(core::unsetEnv("QZ_TEST_VARIABLE"));
  EXPECT_FALSE(core::getEnv("QZ_TEST_VARIABLE"));
  EXPECT_FALSE(core::setEnv("BAD=NAME", "x"));
  EXPECT_FALSE(core::setEnv("", "x"));
}
