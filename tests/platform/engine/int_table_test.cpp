// Tables with numeric keys against an ordered map as the model: random
// writes, deletes, trims and walks that move keys between the consecutive
// run and the map, and between packed integers and general values.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/value.h"

namespace engine::vm {
namespace {

// Every observable of the table equals the model's.
void expectSame(const IntTable& t, const std::map<std::int64_t, Value>& m) {
  ASSERT_EQ(t.size(), m.size());
  std::int64_t k = 0;
  ASSERT_EQ(t.first(k), !m.empty());
  if (!m.empty()) {
    EXPECT_EQ(k, m.begin()->first);
    std::int64_t last = 0;
    ASSERT_TRUE(t.last(last));
    EXPECT_EQ(last, m.rbegin()->first);
  }
  // Forward walk with NEXT and backward walk with PRIOR visit the model's keys.
  auto it = m.begin();
  for (bool more = !m.empty(); more; more = t.next(k, k)) {
    ASSERT_NE(it, m.end());
    EXPECT_EQ(k, it->first);
    Value v;
    ASSERT_TRUE(t.get(k, v));
    EXPECT_EQ(v.kind, it->second.kind);
    EXPECT_EQ(toText(v), toText(it->second));
    ++it;
  }
  EXPECT_EQ(it, m.end());
  auto rit = m.rbegin();
  for (bool more = t.last(k); more; more = t.prior(k, k)) {
    ASSERT_NE(rit, m.rend());
    EXPECT_EQ(k, rit->first);
    ++rit;
  }
  EXPECT_EQ(rit, m.rend());
}

TEST(IntTableTest, MatchesAnOrderedMapUnderRandomOperations) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    IntTable t;
    std::map<std::int64_t, Value> m;
    for (int step = 0; step < 300; ++step) {
      const int op = static_cast<int>(rng() % 10);
      // Keys cluster around a small range so runs form and break.
      const std::int64_t k = static_cast<std::int64_t>(rng() % 40) - 5;
      if (op < 6) {
        // Ascending fills most of the time, text values now and then.
        const std::int64_t key = op < 3 && !m.empty() ? m.rbegin()->first + 1 : k;
        const Value v = rng() % 8 == 0 ? Value::text("t" + std::to_string(key)) : Value::integer(key * 3);
        t.set(key, v);
        m[key] = v;
      } else if (op < 8) {
        t.erase(k);
        m.erase(k);
      } else if (op < 9) {
        t.eraseAbove(k + 20);
        m.erase(m.upper_bound(k + 20), m.end());
      } else {
        t.slot(k) = Value::integer(k);
        m[k] = Value::integer(k);
      }
      Value probe;
      EXPECT_EQ(t.contains(k), m.count(k) != 0);
      EXPECT_EQ(t.get(k, probe), m.count(k) != 0);
    }
    expectSame(t, m);
    t.clear();
    EXPECT_TRUE(t.empty());
    std::int64_t k = 0;
    EXPECT_FALSE(t.first(k));
  }
}

TEST(IntTableTest, EdgesOfTheKeyRange) {
  IntTable t;
  t.set(INT64_MAX, Value::integer(1));
  t.set(INT64_MIN, Value::integer(2));
  t.set(INT64_MAX - 1, Value::integer(3));
  std::int64_t k = 0;
  ASSERT_TRUE(t.first(k));
  EXPECT_EQ(k, INT64_MIN);
  ASSERT_TRUE(t.next(k, k));
  EXPECT_EQ(k, INT64_MAX - 1);
  ASSERT_TRUE(t.next(k, k));
  EXPECT_EQ(k, INT64_MAX);
  EXPECT_FALSE(t.next(k, k));
  EXPECT_EQ(t.size(), 3u);
  // An ascending fill up to the last key: every element stays readable.
  IntTable up;
  for (std::int64_t key = INT64_MAX - 3; key != INT64_MAX; ++key) up.set(key, Value::integer(key - (INT64_MAX - 3)));
  up.set(INT64_MAX, Value::integer(3));
  ASSERT_EQ(up.size(), 4u);
  for (std::int64_t d = 0; d < 4; ++d) {
    Value v;
    ASSERT_TRUE(up.get(INT64_MAX - 3 + d, v)) << d;
    EXPECT_EQ(v.i, d);
  }
  ASSERT_TRUE(up.last(k));
  EXPECT_EQ(k, INT64_MAX);
}

}  // namespace
}  // namespace engine::vm
