// Kernel-call brackets and the engine sessions of a session context.
#include <gtest/gtest.h>

#include "exec/qzpxc.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpks.h"
#include "packages/qzpbu.h"
#include "session_fixture.h"

namespace {

using namespace qz;

// Each test starts with a fresh session context that already has an engine instance. The raw
// pointer `in` only borrows that instance, so it must not be used once h has let it go.
class Kernel : public fixtures::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    h = make();
    // A fatal failure in SetUp keeps gtest from running the test body, which is why the tests use
    // `in` without checking it.
    ASSERT_TRUE(h && h->instance);
    in = h->instance.get();
  }
  qzpcxhandle h;
  qzhvsinstance* in = nullptr;
};

TEST_F(Kernel, NestedBracketsGiveEachCallItsOwnState) {
  // All eight values differ, so a field lost or swapped while saving or restoring shows up in the
  // last comparison.
  const qzpkcstate before{1, 2, 3, 99, 4, 5, 6, 7};
  h->callState = before;
  ASSERT_EQ(qzpkccreate(env, *h, 1), 0u);
  EXPECT_EQ(h->callState, qzpkcstate{.user = in->userWord()});  // fresh state for the call
  const qzpkcstate outer{10, 0, 0, in->userWord(), 0, 1, 0, 0};
  h->callState = outer;
  {
    // This is the second open call, hence the count of 2. Its destructor restores the state saved
    // on entry, so the 77 written inside is gone afterwards.
    qzpkcbracket inner(env, *h);
    ASSERT_TRUE(inner.ok());
    EXPECT_EQ(in->userCalls, 2);
    h->callState.a = 77;
  }
  EXPECT_EQ(h->callState, outer);
  EXPECT_EQ(qzpkcdestroy(env, *h, 1, 1), 0u);
  EXPECT_EQ(h->callState, before);
  EXPECT_EQ(in->userCalls, 0);
  EXPECT_TRUE(h->savedCalls.empty());
}

TEST_F(Kernel, ClosingABracketClearsTheCachedKeys) {
  qzpxc* listed = qzpxccreate(env, *h, {});
  qzpxc* running = qzpxccreate(env, *h, {});
  ASSERT_TRUE(listed && running);
  h->runList->append(listed);
  // One record is reached through the run list and the other only as the running one, so both ways
  // to a cached key are tried.
  h->running = running;
  listed->cachedKey = running->cachedKey = &env;
  { qzpkcbracket b(env, *h); }
  EXPECT_EQ(listed->cachedKey, nullptr);
  EXPECT_EQ(running->cachedKey, nullptr);
  h->running = nullptr;
}

TEST_F(Kernel, FirstSessionIsTheInstancesOwnLaterOnesAreNew) {
  // With the list emptied, the next create counts as the first and takes up the engine's current
  // session.
  h->kernelSessions->clear();
  h->userName = "SCOTT";
  qzpks* first = qzpkscreate(env, *h);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->flags, kQzpksOwn);
  EXPECT_EQ(first->session, in->currentSession());
  EXPECT_EQ(in->userOf(first->session), "");  // the own session's user is not set here

  qzpks* second = qzpkscreate(env, *h);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->flags, 0u);
  EXPECT_NE(second->session, first->session);
  EXPECT_EQ(in->userOf(second->session), "SCOTT");
  EXPECT_EQ(in->currentSession(), first->session);  // the previous one is current again
  EXPECT_EQ(h->kernelSessions->count(), 2u);

  h->userName.clear();
  qzpks* third = qzpkscreate(env, *h);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(in->userOf(third->session), "");
  // The lookup goes by the engine's current session, not by the newest record, so the first of the
  // three is found.
  EXPECT_EQ(qzpkscurrent(env, *h), first);
  EXPECT_EQ(qzpksfind(env, *h, nullptr), nullptr);
}

TEST_F(Kernel, SwitchAndTheErrorsOfNullRecords) {
  EXPECT_EQ(qzpksswitch(env, *h, nullptr), kQzpksSwitch);
  qzpks stray;
  EXPECT_EQ(qzpksswitch(env, *h, &stray), kQzpksSwitch);
  EXPECT_EQ(qzpksreference(env, *h, nullptr), kQzpksNull);
  EXPECT_EQ(qzpksunreference(env, *h, nullptr), kQzpksNull);
  // Destroying null succeeds, while referencing or unreferencing it is an error.
  EXPECT_EQ(qzpksdestroy(env, *h, nullptr), 0u);
  // No record holds the kernel's current session.
  h->kernelSessions->clear();
  EXPECT_EQ(qzpkscurrent(env, *h), nullptr);
  EXPECT_EQ(env.errors().last(), kQzpksNoCurrent);
}

TEST_F(Kernel, ReferencesCountDownToTheClose) {
  h->kernelSessions->clear();
  // This record takes the instance's own session, so the next one gets a session whose closing
  // shows in sessionCount().
  ASSERT_NE(qzpkscreate(env, *h), nullptr);
  qzpks* s = qzpkscreate(env, *h);
  ASSERT_NE(s, nullptr);
  const std::size_t sessions = in->sessionCount();
  ASSERT_EQ(qzpksreference(env, *h, s), 0u);
  ASSERT_EQ(qzpksreference(env, *h, s), 0u);
  EXPECT_EQ(qzpksdestroy(env, *h, s), 0u);  // count 2 -> 1, stays open
  EXPECT_EQ(s->references, 1u);
  EXPECT_EQ(in->sessionCount(), sessions);
  EXPECT_EQ(qzpksunreference(env, *h, s), 0u);  // last reference: closed
  EXPECT_EQ(in->sessionCount(), sessions - 1);
  EXPECT_EQ(h->kernelSessions->count(), 1u);
}

TEST_F(Kernel, ChildKeepsTheSharedOwnSessionParentClosesIt) {
  qzpcx* child = qzpbuhalveccxinit(env, h.get(), "SECOND");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->instance, h->instance);  // bound to the parent's instance
  child->kernelSessions->clear();
  qzpks* own = qzpkscreate(env, *child);
  ASSERT_NE(own, nullptr);
  ASSERT_EQ(qzpksreference(env, *child, own), 0u);
  EXPECT_EQ(qzpksunreference(env, *child, own), 0u);
  EXPECT_EQ(child->kernelSessions->count(), 1u);  // kept, count zero

  h->kernelSessions->clear();
  // The same steps as in the child, but here the record goes with its last reference: the list
  // runs from 1 to 0.
  qzpks* parentOwn = qzpkscreate(env, *h);
  ASSERT_NE(parentOwn, nullptr);
  ASSERT_EQ(qzpksreference(env, *h, parentOwn), 0u);
  EXPECT_EQ(qzpksunreference(env, *h, parentOwn), 0u);
  EXPECT_EQ(h->kernelSessions->count(), 0u);
}

}  // namespace
