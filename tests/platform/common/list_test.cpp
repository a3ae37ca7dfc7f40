/*
 * Exercises a list that holds pointers to items owned by the caller; here they are local integers,
 * so the list must not free them. Items are found by address, or by binary search with a
 * comparison function. The list also has one built-in cursor, moved by first, next, last and prev,
 * which has to keep its place while items are added or removed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/codes.h"
#include "common/env.h"
#include "common/list.h"

using common::List;

namespace {
std::vector<int> values(const List<int>& l) {
  std::vector<int> out;
  for (int* p : l) out.push_back(*p);
  return out;
}
}  // namespace

TEST(List, InsertAtEndsAndIndexRemoveAndIdentity) {
  // The variable other has the same value as a but another address, so looking it up must fail.
  int a = 1, b = 2, c = 3, d = 4, other = 1;
  List<int> l;
  l.append(&a);
  l.append(&b);
  l.prepend(&c);
  EXPECT_EQ(values(l), (std::vector<int>{3, 1, 2}));
  EXPECT_TRUE(l.insertAt(1, &d));
  // Index 9 lies beyond the end: the call is refused and the list stays as it was.
  EXPECT_FALSE(l.insertAt(9, &d));
  EXPECT_EQ(values(l), (std::vector<int>{3, 4, 1, 2}));
  // Lookups are by identity, not by value.
  EXPECT_EQ(l.indexOf(&a), 2);
  EXPECT_EQ(l.indexOf(&other), -1);
  EXPECT_EQ(l.at(4), nullptr);
  common::Env env;
  EXPECT_EQ(l.get(env, 3), &b);
  EXPECT_EQ(env.errors().count(), 0);
  // Unlike at(), which just gives null, get() also records an error. Its arguments are both "4",
  // as the index asked for and the item count are both 4.
  EXPECT_EQ(l.get(env, 4), nullptr);
  EXPECT_EQ(env.errors().last(), common::codes::kListIndex);
  EXPECT_EQ(env.errors().entry(-1)->args, (std::vector<std::string>{"4", "4"}));
  EXPECT_EQ(l.removeLast(), &b);
  EXPECT_EQ(l.removeItem(&c), 0);
  EXPECT_EQ(l.removeItem(&c), -1);
  EXPECT_EQ(l.removeAt(5), nullptr);
  EXPECT_EQ(values(l), (std::vector<int>{4, 1}));
}

TEST(List, CursorSurvivesRemovalOfCurrentItem) {
  int v[6] = {0, 1, 2, 3, 4, 5};
  List<int> l;
  for (int& x : v) l.append(&x);
  // Forward walk removing the even items as it meets them.
  std::vector<int> seen;
  // Removing the item under the cursor must not make next() skip one: after 0 is removed, 1 comes
  // next.
  for (int* p = l.first(); p; p = l.next()) {
    seen.push_back(*p);
    if (*p % 2 == 0) l.removeItem(p);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(values(l), (std::vector<int>{1, 3, 5}));

  // Backward walk removing every item it meets.
  seen.clear();
  for (int* p = l.last(); p; p = l.prev()) {
    seen.push_back(*p);
    l.removeItem(p);
  }
  EXPECT_EQ(seen, (std::vector<int>{5, 3, 1}));
  EXPECT_TRUE(l.empty());
}

TEST(List, CursorKeepsItsItemWhenOthersChange) {
  int v[4] = {0, 1, 2, 3};
  int x = 9;
  List<int> l;
  for (int& i : v) l.append(&i);
  l.first();
  EXPECT_EQ(*l.next(), 1);
  // The items are now 9, 0, 1, 2, 3, with the cursor still on 1 although its index has changed.
  l.prepend(&x);       // before the cursor
  l.removeAt(3);       // after the cursor (item 2)
  EXPECT_EQ(*l.next(), 3);
  EXPECT_EQ(l.next(), nullptr);
  EXPECT_EQ(l.next(), nullptr);  // stays at the end
}

TEST(List, BinarySearchGivesMatchOrInsertionIndex) {
  std::vector<int> store = {10, 20, 20, 30};
  List<int> l;
  for (int& x : store) l.append(&x);
  // The key comes first, and a negative result means it sorts before the item.
  auto cmp = [](int key, const int* item) { return key < *item ? -1 : key > *item ? 1 : 0; };
  struct Case { int key; bool found; std::size_t index; };
  // For the two equal items 20 the expected index is 1, the first of them. A key that is not there
  // gives the place where it would go in, so 15 gives 1 and 35 gives 4, the item count.
  for (Case c : {Case{5, false, 0}, Case{10, true, 0}, Case{15, false, 1}, Case{20, true, 1},
                 Case{30, true, 3}, Case{35, false, 4}}) {
    auto r = l.bsearch(c.key, cmp);
    EXPECT_EQ(r.found, c.found) << c.key;
    EXPECT_EQ(r.index, c.index) << c.key;
  }
  List<int> empty;
  auto r = empty.bsearch(1, cmp);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.index, 0u);
}
