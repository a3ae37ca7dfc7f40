// Named sessions: a family of sessions sorted by name, one default and one active.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "foundation/qzpcl.h"
#include "foundation/qzpoc.h"
#include "interp/qziin.h"
#include "session_fixture.h"

namespace {

using namespace qz;
using fixtures::standardAttrs;
using fixtures::words;

// The tests build families through these two helpers: child adds a session under an existing one,
// and names turns the member list into plain strings, so that order and membership are checked in
// one comparison.
class Named : public fixtures::SessionTest {
 protected:
  // A session of the family of `parent`, named `name`; null with the error
  // on the stack when it cannot be made.
  qzpcx* child(qzpcx& parent, const char* name) {
    auto a = standardAttrs();
    // The parent and the name need their mask bits as well as their values, because a descriptor's
    // properties are picked by its mask.
    words(a, w1::kBuiltins, w2::kParent, w3::kSessionName);
    a.parent = &parent;
    a.sessionName.text = name;
    // The pointer comes back without an owner. A child ends through qzpcldelete or with its
    // family, so wrapping it in a qzpcxhandle would end it a second time.
    return qzpcccreate(env, a);
  }
  // Reads the names in list order without sorting them, so the result shows the order the list
  // itself keeps. A member must have a name, since sessionName is dereferenced unchecked.
  std::vector<std::string> names(qzpcl& list) {
    std::vector<std::string> out;
    for (qzpcx* m : list.members) out.push_back(*m->sessionName);
    return out;
  }
};

TEST_F(Named, MembersAreKeptInNameOrder) {
  auto first = make();
  qzpcl& list = *first->sessionList;
  ASSERT_NE(child(*first, "ZETA"), nullptr);
  ASSERT_NE(child(*first, "ALPHA"), nullptr);
  ASSERT_NE(child(*first, "alpha"), nullptr);  // case makes another name
  // Names compare by character code: capitals come before small letters, so "alpha" lands after
  // "ZETA". The first session was given no name here and appears as DEFAULT.
  EXPECT_EQ(names(list), (std::vector<std::string>{"ALPHA", "DEFAULT", "ZETA", "alpha"}));
  // A name already in the family is refused with a null session and kQzpclDuplicate on the stack.
  // The count stays at 4, so the failed session is not left behind in the list.
  EXPECT_EQ(child(*first, "ZETA"), nullptr);
  EXPECT_EQ(env.errors().last(), kQzpclDuplicate);
  EXPECT_EQ(list.members.count(), 4u);

  qzpcx* found = nullptr;
  ASSERT_EQ(qzpclfindcxbyname(env, list, "ZETA", found), 0u);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found->sessionName, "ZETA");
  EXPECT_EQ(found->sessionList, &list);
  EXPECT_EQ(found->defaultHost, first->defaultHost);  // shared by the family
  // A name that is not there is no error: the call returns 0 and sets found to null, overwriting
  // the ZETA session from the search before. Callers must test the pointer, not the code.
  ASSERT_EQ(qzpclfindcxbyname(env, list, "NONE", found), 0u);
  EXPECT_EQ(found, nullptr);
  // The first session's teardown ends the whole family (checked for leaks).
}

TEST_F(Named, SwitchMovesTheActiveFlag) {
  auto first = make();
  qzpcl& list = *first->sessionList;
  qzpcx* work = child(*first, "WORK");
  ASSERT_NE(work, nullptr);
  // Joining the family does not activate a session; that takes the qzpclset below.
  EXPECT_FALSE(work->mode & kQzpcxActiveSession);

  qzpclattrs a;
  a.mask = kQzpclActive;
  a.activeSession = work;
  ASSERT_EQ(qzpclset(env, list, a), 0u);
  EXPECT_EQ(list.active, work);
  EXPECT_TRUE(work->mode & kQzpcxActiveSession);
  EXPECT_FALSE(first->mode & kQzpcxActiveSession);
  // Asked through the first session, qzpcxactivectx still answers with the active member, and
  // qzpcxfindctx finds the same one without being given a session.
  EXPECT_EQ(qzpcxactivectx(first.get()), work);
  EXPECT_EQ(qzpcxfindctx(), work);

  ASSERT_EQ(qzpclset(env, list, a), 0u);  // already active: nothing happens
  EXPECT_EQ(list.active, work);

  // The question goes to the child, yet both answers concern the family: the active session has
  // moved to WORK while the default is still the first one.
  qzpcxattrs g;
  words(g, 0, 0, w3::kActiveSession | w3::kDefaultSession);
  ASSERT_EQ(qzpcxget(*work, g), 0u);
  EXPECT_EQ(g.activeSession, work);
  EXPECT_EQ(g.defaultSession, first.get());
}

TEST_F(Named, DeleteRules) {
  auto first = make();
  qzpcl& list = *first->sessionList;
  qzpcx* work = child(*first, "WORK");
  ASSERT_NE(work, nullptr);
  qzpclattrs a;
  a.mask = kQzpclActive;
  a.activeSession = work;
  // WORK is made active so that deleting it further down also has to find a new active session.
  ASSERT_EQ(qzpclset(env, list, a), 0u);

  EXPECT_EQ(qzpcldelete(env, list, first.get()), kQzpclDeleteDefault);
  // This pointer does not lead to a session at all, so membership has to be decided by comparing
  // addresses, before anything is read through it.
  EXPECT_EQ(qzpcldelete(env, list, reinterpret_cast<qzpcx*>(&a)), kQzpclNotMember);
  ASSERT_EQ(qzpcldelete(env, list, work), 0u);
  // When the active member is deleted, the default session takes its place and gets the mode bit
  // back. The default can therefore not be deleted itself.
  EXPECT_EQ(list.active, first.get());
  EXPECT_TRUE(first->mode & kQzpcxActiveSession);
  EXPECT_EQ(names(list), (std::vector<std::string>{"DEFAULT"}));
}

// A member whose destroy fails no longer exists: it leaves the list all the same.
TEST_F(Named, FailedDestroyStillRemovesTheMember) {
  // Declared before the session handle and so destroyed after it.
  fixtures::DbDir dir;
  auto first = make();
  qzpcl& list = *first->sessionList;
  qzpcx* work = child(*first, "WORK");
  ASSERT_NE(work, nullptr);
  ASSERT_EQ(qzpoclogon(env, *work, "/", 0, 0), 0u);
  // The observer makes the destroy fail: it pushes qzpcx 2 and returns it, and qzpcldelete hands
  // that same code to its caller.
  work->observers->add(0x400, [](common::Env& e, void*, std::uint32_t, void*, void*) {
    e.errors().push(common::msgcode("qzpcx", 2));
    return common::msgcode("qzpcx", 2);
  }, nullptr);
  EXPECT_EQ(qzpcldelete(env, list, work), common::msgcode("qzpcx", 2));
  EXPECT_EQ(names(list), (std::vector<std::string>{"DEFAULT"}));
}

TEST_F(Named, SharedInterpreterFollowsTheActiveSession) {
  fixtures::ScopedEnv share("HALVEC_SHARED_INTERPRETER", "TRUE");
  auto a = standardAttrs();
  words(a, w1::kBuiltins, 0, w3::kSharedInterpreter);
  a.sharedInterpreter = 1;
  qzpcxhandle first(qzpcccreate(env, a));
  ASSERT_TRUE(first);
  qzpcx* work = child(*first, "WORK");
  ASSERT_NE(work, nullptr);
  // The child's own descriptor does not ask for sharing. It gets the interpreter and the mode bit
  // from its parent.
  EXPECT_EQ(work->interp, first->interp);
  EXPECT_TRUE(work->mode & kQzpcxSharedInterpreter);

  qzpclattrs sw;
  sw.mask = kQzpclActive;
  sw.activeSession = work;
  ASSERT_EQ(qzpclset(env, *first->sessionList, sw), 0u);
  // One interpreter serves both sessions, so a switch must also point it at the newly active one;
  // otherwise it would go on working for the session left behind.
  EXPECT_EQ(&first->interp->session(), work);
  sw.activeSession = first.get();
  ASSERT_EQ(qzpclset(env, *first->sessionList, sw), 0u);
  // Deleting the child leaves the interpreter alive for the family.
  ASSERT_EQ(qzpcldelete(env, *first->sessionList, work), 0u);
  ASSERT_NE(first->interp, nullptr);
  EXPECT_EQ(&first->interp->session(), first.get());
}

TEST_F(Named, CreateNeedsASession) {
  qzpclattrs a;
  // The mask is empty, so no session is named for the new list to belong to.
  EXPECT_EQ(qzpclcreate(env, a), nullptr);
  EXPECT_EQ(env.errors().last(), kQzpclNoHandle);
}

}  // namespace

namespace {

using namespace qz;

class Family : public fixtures::SessionTest {};

TEST_F(Family, EndingTheFirstSessionWithAChildActive) {
  fixtures::ScopedEnv share("HALVEC_SHARED_INTERPRETER", "TRUE");
  auto a = fixtures::standardAttrs();
  fixtures::words(a, w1::kBuiltins, 0, w3::kSharedInterpreter);
  a.sharedInterpreter = 1;
  // Held as a bare pointer because the test destroys the session itself; a handle would do so
  // again at the end of the scope.
  qzpcx* first = qzpcccreate(env, a);
  ASSERT_NE(first, nullptr);
  auto c = fixtures::standardAttrs();
  fixtures::words(c, w1::kBuiltins, w2::kParent, w3::kSessionName);
  c.parent = first;
  c.sessionName.text = "WORK";
  qzpcx* work = qzpcccreate(env, c);
  ASSERT_NE(work, nullptr);
  qzpclattrs sw;
  sw.mask = kQzpclActive;
  sw.activeSession = work;
  ASSERT_EQ(qzpclset(env, *first->sessionList, sw), 0u);
  // This is the state that makes the teardown delicate: the shared interpreter is bound to the
  // child at the moment the first session is destroyed.
  ASSERT_EQ(&first->interp->session(), work);
  std::vector<int> steps;
  qzpcxsetteardowntrace([&](int s) { steps.push_back(s); });
  EXPECT_EQ(qzpcxdestroy(first), 0u);
  EXPECT_EQ(steps.size(), 68u);  // the child's teardown ran inside the first one's
}

}  // namespace
