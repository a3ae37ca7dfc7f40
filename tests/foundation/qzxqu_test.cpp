/*
 * Checks a queue of word pairs that can be pushed and popped at either end. Storage starts at a
 * given capacity and doubles when full, while popped slots are used again. Two helpers push a
 * series and drain the queue, so the tests can compare whole orders as well as capacities and the
 * error for an empty pop.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/env.h"
#include "foundation/qzxqu.h"

using namespace qz;
using Word = qzxqu::Word;

namespace {
void pushAll(common::Env& env, qzxqu& q, int end, std::vector<Word> items) {
  // The second word is ten times the item, which lets popAll notice a pair that was mixed up. A
  // failed assertion leaves this helper but not the calling test.
  for (Word w : items) ASSERT_EQ(qzxqupush(env, q, end, &w, w * 10), 0u);
}
std::vector<Word> popAll(common::Env& env, qzxqu& q, int end) {
  std::vector<Word> out;
  Word item = 0, second = 0;
  while (qzxqunitems(env, q) > 0) {
    EXPECT_EQ(qzxqupop(env, q, end, &item, &second), 0u);
    EXPECT_EQ(second, item * 10);
    out.push_back(item);
  }
  return out;
}
}  // namespace

TEST(Queue, GrowsByDoublingAndPopsFromEitherEnd) {
  common::Env env;
  auto q = qzxqucreate(env, 1, 0);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->capacity(), 1u);
  pushAll(env, *q, kQueueBack, {1, 2});
  EXPECT_EQ(q->capacity(), 2u);
  pushAll(env, *q, kQueueBack, {3});
  EXPECT_EQ(q->capacity(), 4u);
  EXPECT_EQ(qzxqunitems(env, *q), 3u);
  EXPECT_EQ(popAll(env, *q, kQueueFront), (std::vector<Word>{1, 2, 3}));
  pushAll(env, *q, kQueueBack, {1, 2, 3});
  EXPECT_EQ(popAll(env, *q, kQueueBack), (std::vector<Word>{3, 2, 1}));
  // Pushing at the front stores 3, 2, 1 from front to back, so popping at the back gives 1, 2, 3.
  pushAll(env, *q, kQueueFront, {1, 2, 3});  // A, B, C at the front
  EXPECT_EQ(popAll(env, *q, kQueueBack), (std::vector<Word>{1, 2, 3}));
  EXPECT_EQ(q->capacity(), 4u);  // freed slots are reused
  EXPECT_EQ(qzxqudestroy(env, std::move(q)), 0u);
}

TEST(Queue, MixedEndsAfterGrowthKeepLinksIntact) {
  common::Env env;
  auto q = qzxqucreate(env, 2, 1);
  // 4 at the back, 3 at the front, interleaved pops, then many more pushes.
  pushAll(env, *q, kQueueBack, {4, 5, 6, 7});
  pushAll(env, *q, kQueueFront, {3, 2, 1});
  Word item, second;
  // The second output may be null when the caller does not need that word.
  ASSERT_EQ(qzxqupop(env, *q, kQueueBack, &item, nullptr), 0u);
  EXPECT_EQ(item, 7u);
  ASSERT_EQ(qzxqupop(env, *q, kQueueFront, &item, &second), 0u);
  EXPECT_EQ(item, 1u);
  std::vector<Word> more;
  for (Word w = 8; w < 40; ++w) more.push_back(w);
  pushAll(env, *q, kQueueBack, more);
  std::vector<Word> expect = {2, 3, 4, 5, 6};
  expect.insert(expect.end(), more.begin(), more.end());
  EXPECT_EQ(popAll(env, *q, kQueueFront), expect);
  // Five items remain after the two pops and 32 are added, making 37. Doubling from 2 passes 32
  // and stops at 64.
  EXPECT_EQ(q->capacity(), 64u);
}

TEST(Queue, EmptyPopIsQueueErrorOneAndChangesNothing) {
  common::Env env;
  auto q = qzxqucreate(env, 4, 0);
  Word item = 77, second = 88;
  EXPECT_EQ(qzxqupop(env, *q, kQueueFront, &item, &second), common::msgcode("qzxqu", 1));
  EXPECT_EQ(env.errors().last(), common::msgcode("qzxqu", 1));
  EXPECT_EQ(item, 77u);
  EXPECT_EQ(second, 88u);
  EXPECT_EQ(qzxqunitems(env, *q), 0u);
  EXPECT_EQ(q->capacity(), 4u);
  Word w = 5;
  // The queue must still work after the failed pop.
  EXPECT_EQ(qzxqupush(env, *q, kQueueBack, &w, 6), 0u);
  EXPECT_EQ(qzxqupop(env, *q, kQueueBack, &item, &second), 0u);
  EXPECT_EQ(item, 5u);
  EXPECT_EQ(qzxqupop(env, *q, kQueueBack, &item, &second), common::msgcode("qzxqu", 1));
}

TEST(Queue, KindsWithoutItemWordKeepOnlyTheSecondWord) {
  common::Env env;
  auto q = qzxqucreate(env, 0, 2);  // capacity 0 is taken as 1
  EXPECT_EQ(q->capacity(), 1u);
  // This kind stores no item word, so a null item pointer is accepted.
  EXPECT_EQ(qzxqupush(env, *q, kQueueBack, nullptr, 9), 0u);
  Word item = 123, second = 0;
  EXPECT_EQ(qzxqupop(env, *q, kQueueFront, &item, &second), 0u);
  EXPECT_EQ(item, 123u);  // untouched
  EXPECT_EQ(second, 9u);
}
