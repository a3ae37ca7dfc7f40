/*
 * Checks a property list that maps numeric keys to untyped pointers, each with an optional release
 * callback. The first set creates the list, and replacing, removing or destroying then calls the
 * callback of the value being dropped. A recorder supplies callbacks that note what was released
 * or fail on request, which lets the tests check order and error handling.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env.h"
#include "foundation/qzxpr.h"

using namespace qz;

namespace {
// The callbacks capture this and read the value as a string, so the recorder and the strings must
// live until the list is done with them.
struct Recorder {
  std::vector<std::string> released;
  common::MsgCode failWith = 0;
  qzxprRelease release() {
    return [this](common::Env& env, void* v) -> common::MsgCode {
      if (failWith) {
        // A failing release both pushes its code and returns it.
        env.errors().push(failWith);
        return failWith;
      }
      released.push_back(*static_cast<std::string*>(v));
      return 0;
    };
  }
};
}  // namespace

TEST(PropertyList, SetTwiceReleasesTheFirstValueAndKeepsOneEntry) {
  common::Env env;
  Recorder rec;
  std::string a = "a", b = "b";
  std::unique_ptr<qzxpr> list;
  ASSERT_EQ(qzxprset(env, list, 7, &a, rec.release()), 0u);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(qzxprset(env, list, 7, &b, rec.release()), 0u);
  EXPECT_EQ(rec.released, (std::vector<std::string>{"a"}));
  EXPECT_EQ(list->entries().size(), 1u);
  void* v = nullptr;
  bool found = false;
  qzxprget(env, list.get(), 7, &v, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(v, &b);
  qzxprdestroy(env, list);
}

TEST(PropertyList, NullListReadsEmptyAndAbsentRemoveIsFine) {
  common::Env env;
  int x;
  // Both outputs start out wrong for an absent key, so the checks prove that the get clears them.
  void* v = &x;
  bool found = true;
  EXPECT_EQ(qzxprget(env, nullptr, 1, &v, &found), 0u);
  EXPECT_FALSE(found);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(qzxprremove(env, nullptr, 1), 0u);
  std::unique_ptr<qzxpr> none;
  EXPECT_EQ(qzxprdestroy(env, none), 0u);
  std::unique_ptr<qzxpr> list;
  qzxprset(env, list, 1, nullptr, {});
  EXPECT_EQ(qzxprremove(env, list.get(), 2), 0u);
  EXPECT_EQ(env.errors().count(), 0);
}

TEST(PropertyList, FailingReleaseKeepsTheEntry) {
  common::Env env;
  Recorder rec;
  std::string a = "a", b = "b";
  std::unique_ptr<qzxpr> list;
  qzxprset(env, list, 1, &a, rec.release());
  rec.failWith = common::msgcode("qztst", 1);
  // The old value is released before the new one is stored, so a failed release leaves the entry
  // as it was.
  EXPECT_EQ(qzxprset(env, list, 1, &b, rec.release()), rec.failWith);
  EXPECT_EQ(qzxprremove(env, list.get(), 1), rec.failWith);
  void* v = nullptr;
  bool found = false;
  qzxprget(env, list.get(), 1, &v, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(v, &a);  // the old value stays
  rec.failWith = 0;
  EXPECT_EQ(qzxprremove(env, list.get(), 1), 0u);
  qzxprget(env, list.get(), 1, &v, &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(rec.released, (std::vector<std::string>{"a"}));
}

TEST(PropertyList, DestroyReleasesInListOrderAndReportsFailure) {
  common::Env env;
  Recorder rec;
  std::string v1 = "first", v2 = "second", v3 = "third";
  std::unique_ptr<qzxpr> list;
  // Keys are out of numeric order on purpose: release follows insertion, not key value.
  qzxprset(env, list, 30, &v1, rec.release());
  qzxprset(env, list, 10, &v2, rec.release());
  qzxprset(env, list, 20, &v3, rec.release());
  qzxprset(env, list, 40, &v3, {});  // no callback: nothing to release
  EXPECT_EQ(qzxprdestroy(env, list), 0u);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(rec.released, (std::vector<std::string>{"first", "second", "third"}));

  // An error already on the stack is not taken for a failed release.
  env.errors().push(common::msgcode("qztst", 9));
  // The emptied pointer is reused, and this set creates a new list.
  qzxprset(env, list, 1, &v1, rec.release());
  EXPECT_EQ(qzxprdestroy(env, list), 0u);
  rec.failWith = common::msgcode("qztst", 2);
  qzxprset(env, list, 1, &v1, rec.release());
  EXPECT_EQ(qzxprdestroy(env, list), rec.failWith);
  // The list is gone even when a release failed.
  EXPECT_EQ(list, nullptr);
}
