/*
 * Checks a table that gives out ids for shared objects of several kinds. One test follows ids
 * through add, look-up, take and reuse; the other lets the table go out of scope with objects
 * still in it and records which release callbacks run, and in what order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "packages/builtin/blthandles.h"

namespace builtin {
namespace {

TEST(HandleTable, IdsNameOneLiveObjectOfOneKind) {
  HandleTable t;
  const HandleId a = t.add(HandleKind::List, std::make_shared<std::string>("a"));
  const HandleId b = t.add(HandleKind::File, std::make_shared<std::string>("b"));
  ASSERT_NE(a, 0);
  ASSERT_NE(a, b);
  EXPECT_EQ(*t.get<std::string>(a, HandleKind::List), "a");
  EXPECT_EQ(t.get<std::string>(a, HandleKind::File), nullptr);  // another kind
  // None of these may find the object: zero, a negative id, a small number, the neighbour of a,
  // and a with bit 32 flipped, which leaves its low 32 bits as they were.
  for (HandleId bad : {HandleId{0}, HandleId{-1}, HandleId{1}, a + 1, a ^ (HandleId{1} << 32)}) {
    EXPECT_EQ(t.find(bad, HandleKind::List), nullptr) << bad;
  }
  // Taken: the id is dead, and a new object in the same slot gets another id.
  ASSERT_NE(t.take(a, HandleKind::List), nullptr);
  EXPECT_EQ(t.find(a, HandleKind::List), nullptr);
  EXPECT_EQ(t.take(a, HandleKind::List), nullptr);
  const HandleId c = t.add(HandleKind::List, std::make_shared<std::string>("c"));
  EXPECT_NE(c, a);
  EXPECT_EQ(t.find(a, HandleKind::List), nullptr);
  EXPECT_EQ(*t.get<std::string>(c, HandleKind::List), "c");
  EXPECT_EQ(t.live(HandleKind::List), 1u);
  EXPECT_EQ(t.live(HandleKind::File), 1u);
}

TEST(HandleTable, TeardownReleasesNewestFirstThroughEachKindsCallback) {
  // Declared outside the block because the callbacks append to it while the table is being
  // destroyed.
  std::vector<std::string> released;
  std::weak_ptr<std::string> file;
  {
    HandleTable t;
    t.setRelease(HandleKind::Connection, [&](void* o) { released.push_back("logoff " + *static_cast<std::string*>(o)); });
    t.setRelease(HandleKind::Cursor, [&](void* o) { released.push_back("close " + *static_cast<std::string*>(o)); });
    t.add(HandleKind::Connection, std::make_shared<std::string>("c1"));
    const HandleId gone = t.add(HandleKind::Cursor, std::make_shared<std::string>("k0"));
    t.add(HandleKind::Cursor, std::make_shared<std::string>("k1"));
    auto f = std::make_shared<std::string>("f");
    file = f;
    t.add(HandleKind::File, std::move(f));
    t.take(gone, HandleKind::Cursor);  // closed by its owner: no callback
  }
  // Added as c1, k0, k1, f. With k0 taken, newest first gives f (no callback), k1, then c1.
  EXPECT_EQ(released, (std::vector<std::string>{"close k1", "logoff c1"}));
  EXPECT_TRUE(file.expired());  // freed without a callback of its own
}

}  // namespace
}  // namespace builtin
