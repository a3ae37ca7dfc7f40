// Sessions of a family share one engine instance, bound to one session at a
// time: creation binds the new session, qzpcxswitch rebinds, and a session
// that goes gives the instance back to the one it was shared with.
#include <gtest/gtest.h>

#include "foundation/qzpcxbind.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcl.h"
#include "session_fixture.h"

namespace {

using namespace qz;

class Binding : public fixtures::SessionTest {};

TEST_F(Binding, CreationSwitchAndTeardownRebind) {
  qzpcxhandle first = make();
  ASSERT_TRUE(first);
  EXPECT_EQ(qzpcxhvsp2context(*first), first.get());

  auto a = fixtures::standardAttrs();
  fixtures::words(a, a.mask[0], w2::kParent, w3::kSessionName);
  a.parent = first.get();
  a.sessionName.text = "CHILD";
  qzpcx* child = qzpcccreate(env, a);
  ASSERT_NE(child, nullptr) << env.errors().last();
  ASSERT_EQ(child->instance, first->instance);
  EXPECT_EQ(qzpcxhvsp2context(*first), child);

  // Rebinding answers the session bound before; without a target it only asks.
  EXPECT_EQ(qzpcxswitch(*child, first.get()), child);
  EXPECT_EQ(qzpcxswitch(*child, nullptr), first.get());
  EXPECT_EQ(qzpcxswitch(*first, child), first.get());

  // The child goes while bound: the instance goes back to the first session.
  qzpcxattrs del;
  fixtures::words(del, 0, 0, w3::kSessionList);
  ASSERT_EQ(qzpcxget(*first, del), 0u);
  ASSERT_EQ(qzpcldelete(env, *del.sessionList, child), 0u);
  EXPECT_EQ(qzpcxhvsp2context(*first), first.get());
}

}  // namespace
