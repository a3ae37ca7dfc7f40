// Long fields: created empty, written whole, measured, read and deleted by
// (table, module id, id).
#include <string>
#include <vector>

#include "store_fixture.h"

using namespace store;
using storetest::StoreTest;

namespace {

// Exercises long fields through a session: create, write, measure, read back and delete, within
// one session and across a reopen. The generator here fills n bytes from a linear congruential
// sequence, taking bits 16 to 23 of the state after each step. Equal sizes and seeds give equal
// bytes, so a test keeps just the field id, uses it as the seed and rebuilds the expected content
// when it compares.
Bytes pattern(std::size_t n, std::uint32_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    b[i] = static_cast<std::uint8_t>(seed >> 16);
  }
  return b;
}

TEST_F(StoreTest, LongFieldsOfEverySizeReadBackByteForByte) {
  // Covers the empty field, a single byte, both sides of 4096 and a 10 MiB field.
  const std::vector<std::size_t> sizes = {0, 1, 4095, 4096, 4097, 10 * 1024 * 1024};
  std::vector<std::uint32_t> ids;
  {
    // The writer lives in this block, so it is gone before the read session opens and the checks
    // below see committed data.
    auto s = fresh();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      auto id = s->createLong(env, "TOOL_LRAW", 100865u);
      ASSERT_TRUE(id);
      EXPECT_EQ(s->longLength(env, "TOOL_LRAW", 100865u, *id), std::optional<std::uint64_t>(0));
      ASSERT_EQ(s->writeLong(env, "TOOL_LRAW", 100865u, *id, pattern(sizes[i], *id)), 0u);
      ids.push_back(*id);
    }
    ASSERT_EQ(s->commit(env), 0u);
  }
  auto r = open(Access::Read);
  ASSERT_NE(r, nullptr);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    EXPECT_EQ(r->longLength(env, "TOOL_LRAW", 100865u, ids[i]),
              std::optional<std::uint64_t>(sizes[i]));
    // Starts non-empty so that the size 0 case fails if the read leaves old bytes in the buffer.
    Bytes back{1, 2, 3};
    ASSERT_EQ(r->readLong(env, "TOOL_LRAW", 100865u, ids[i], back), 0u);
    EXPECT_TRUE(back == pattern(sizes[i], ids[i]));
  }
  EXPECT_EQ(env.errors().count(), 0);
}

TEST_F(StoreTest, LongFieldIdsAreNewPerTableAndModuleAndNeverReused) {
  auto s = fresh();
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 500; ++i) {
    auto id = s->createLong(env, "TOOL_LRAW", 7u);
    ASSERT_TRUE(id);
    ASSERT_EQ(s->writeLong(env, "TOOL_LRAW", 7u, *id, pattern(16, *id)), 0u);
    ids.push_back(*id);
  }
  // Ids start at 1 and rise by one, so ids[499] is 500.
  for (std::size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], i + 1);
  // Another module and another table count on their own.
  EXPECT_EQ(s->createLong(env, "TOOL_LRAW", 8u), std::optional<std::uint32_t>(1));
  EXPECT_EQ(s->createLong(env, "GRESKLFDESC", 7u), std::optional<std::uint32_t>(1));
  // The same id under another module is another field.
  Bytes other;
  ASSERT_EQ(s->readLong(env, "TOOL_LRAW", 8u, 1u, other), 0u);
  EXPECT_TRUE(other.empty());
  // Deleting the newest field does not give its id again.
  ASSERT_EQ(s->deleteLong(env, "TOOL_LRAW", 7u, ids.back()), 0u);
  // Field 500 was just deleted, yet the next id is 501.
  EXPECT_EQ(s->createLong(env, "TOOL_LRAW", 7u), std::optional<std::uint32_t>(501));
  Bytes b;
  ASSERT_EQ(s->readLong(env, "TOOL_LRAW", 7u, 250u, b), 0u);
  // The content was seeded with the field's own id, 250 here, so a neighbour's bytes would not
  // match.
  EXPECT_TRUE(b == pattern(16, 250));
}

TEST_F(StoreTest, MissingLongFieldsAreReportedByName) {
  auto s = fresh();
  auto id = s->createLong(env, "TOOL_LRAW", 1u);
  ASSERT_TRUE(id);
  ASSERT_EQ(s->deleteLong(env, "TOOL_LRAW", 1u, *id), 0u);
  Bytes b;
  EXPECT_EQ(s->readLong(env, "TOOL_LRAW", 1u, *id, b), codes::kNoLongField);
  const common::ErrorEntry* e = env.errors().entry(-1);
  ASSERT_NE(e, nullptr);
  // The error carries the table, the module id and the field id, the numbers as decimal text.
  EXPECT_EQ(e->args, (std::vector<std::string>{"TOOL_LRAW", "1", "1"}));
  env.errors().clear();
  EXPECT_FALSE(s->longLength(env, "TOOL_LRAW", 1u, *id));
  EXPECT_EQ(takeError(), codes::kNoLongField);
  EXPECT_EQ(s->writeLong(env, "TOOL_LRAW", 1u, *id, b), codes::kNoLongField);
  EXPECT_EQ(s->deleteLong(env, "TOOL_LRAW", 1u, *id), codes::kNoLongField);
  env.errors().clear();
  // Rewriting a field replaces its whole content, a shorter one included.
  auto id2 = s->createLong(env, "TOOL_LRAW", 1u);
  ASSERT_EQ(s->writeLong(env, "TOOL_LRAW", 1u, *id2, pattern(1000, 1)), 0u);
  ASSERT_EQ(s->writeLong(env, "TOOL_LRAW", 1u, *id2, pattern(10, 2)), 0u);
  ASSERT_EQ(s->readLong(env, "TOOL_LRAW", 1u, *id2, b), 0u);
  // Had the second write kept the tail of the first, 1000 bytes would come back instead of 10.
  EXPECT_TRUE(b == pattern(10, 2));
}

}  // namespace
