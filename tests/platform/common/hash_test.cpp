/*
 * Checks a table that maps exact string keys to pointers and calls each entry's release function
 * when the entry is removed or the table destroyed, but not when it is taken out or its insertion
 * refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hash.h"

using common::HashTable;

TEST(HashTable, InsertFindRemoveReleaseAndWalk) {
  std::vector<int> released;
  int v1 = 1, v2 = 2, v3 = 3;
  auto rel = [&](int* p) { released.push_back(*p); };
  {
    HashTable<int> h;
    EXPECT_TRUE(h.insert("b", &v2, rel));
    EXPECT_TRUE(h.insert("a", &v1, rel));
    EXPECT_FALSE(h.insert("a", &v3, rel));  // key taken: refused, nothing released
    EXPECT_TRUE(h.insert("A", &v3, rel));   // keys are exact
    EXPECT_EQ(h.find("a"), &v1);
    EXPECT_EQ(h.find("zz"), nullptr);
    EXPECT_TRUE(released.empty());
    EXPECT_TRUE(h.remove("b"));
    EXPECT_FALSE(h.remove("b"));
    EXPECT_EQ(released, (std::vector<int>{2}));
    std::vector<std::string> keys;
    h.walk([&](std::string_view k, int*) { keys.emplace_back(k); return true; });
    // Keys come in byte order, A (65) before a (97), although a was inserted first.
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "a"}));
    EXPECT_EQ(h.take("A"), &v3);  // taken, not released
  }
  EXPECT_EQ(released, (std::vector<int>{2, 1}));  // the destructor released "a"
}
