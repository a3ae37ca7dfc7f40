#include <gtest/gtest.h>
// Replaced by the resource-search tests.
TEST(Prefs, Builds) { SUCCEED(); }
