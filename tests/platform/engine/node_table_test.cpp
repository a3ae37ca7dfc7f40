// The facts table of a checked unit keeps its slot arrays for the next
// table of the thread, as the arena keeps its blocks: a new tree's node may
// sit where an old node with facts sat, in an array that still holds them.
#include "engine/symbols.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(NodeTableTest, OnlyFactsRecordedInThisTableCount) {
  Symbol old;
  const void* where = nullptr;
  {
    Arena arena;
    NodeTable facts;
    facts.attach(&arena);
    const Node* n = arena.node(NodeKind::Empty, {});
    facts.at(n).symbol = &old;
    facts.at(n).bind = true;
    ASSERT_EQ(facts.find(n)->symbol, &old);
    where = n;
  }
  Arena arena;
  NodeTable facts;
  facts.attach(&arena);
  const Node* first = arena.node(NodeKind::Empty, {});
  const Node* second = arena.node(NodeKind::Empty, {});
  // The freed block came back: the same place, the same slot array.
  ASSERT_EQ(static_cast<const void*>(first), where);
  EXPECT_EQ(facts.find(first), nullptr);
  // Recording one fact starts from empty facts, not the old node's.
  facts.at(first).type = nullptr;
  EXPECT_EQ(facts.at(first).symbol, nullptr);
  EXPECT_FALSE(facts.at(first).bind);
  EXPECT_EQ(facts.find(first), nullptr);  // nothing known yet
  Symbol now;
  facts.at(second).symbol = &now;
  EXPECT_EQ(facts.find(second)->symbol, &now);
  EXPECT_EQ(facts.find(first), nullptr);
  // A node of another tree is kept aside.
  Arena other;
  const Node* outside = other.node(NodeKind::Empty, {});
  EXPECT_EQ(facts.find(outside), nullptr);
  facts.at(outside).bind = true;
  EXPECT_TRUE(facts.find(outside)->bind);
}

}  // namespace
}  // namespace engine
