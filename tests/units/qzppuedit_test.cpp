/*
 * Tests of the edit copies of program units. qzppuopen hangs a copy on its parent through
 * openCopy, and a copy can be opened in turn, so a unit and its copies form one line. Text is set
 * on a copy and then goes up by apply or accept, or is dropped by cancel or revert. The tests
 * check both ends after each step: the parent's text, flags and link, and the copy's modified
 * flag. Success is kQzppuDone for set, apply and accept but 0 for get, cancel and revert.
 */
#include <gtest/gtest.h>

#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units_fixture.h"

namespace {

using namespace qz;
using unitsfx::UnitTest;

// The ASSERT here ends only this helper, not the calling test, so after a failed set the test runs
// on and its later checks fail too.
void setText(common::Env& env, qzppu& u, const char* text) {
  qzppuattrs a;
  a.words(pa::kSource);
  a.source.text = text;
  ASSERT_EQ(qzppuset(env, u, a), kQzppuDone);
}

// Vetoes an open: the nonzero return makes qzppuopen give null. The pushed error stays on the
// stack until the test clears it.
common::MsgCode refuseOpen(common::Env& env, void*, std::uint32_t, void*, void*) {
  env.errors().push(common::msgcode("qzppu", 5));
  return common::msgcode("qzppu", 5);
}

TEST_F(UnitTest, CopyThatCannotBeCompletedLeavesTheUnitOpenable) {
  qzppu* u = make("PROCEDURE p IS BEGIN NULL; END;");
  int guard = 0;
  // The address of guard is the key under which the observer is registered, and remove() below
  // finds it by that same address.
  u->observers.add(kQzppuEvOpened, refuseOpen, &guard);
  EXPECT_EQ(qzppuopen(env, *u), nullptr);
  EXPECT_EQ(u->openCopy, nullptr);
  env.errors().clear();
  u->observers.remove(&guard);
  qzppu* c = qzppuopen(env, *u);
  ASSERT_TRUE(c);
  EXPECT_EQ(u->openCopy, c);
}

TEST_F(UnitTest, OpenGivesAChain) {
  qzppu* u = make("PROCEDURE p IS BEGIN NULL; END;");
  qzppu* c1 = qzppuopen(env, *u);
  ASSERT_TRUE(c1);
  EXPECT_EQ(*c1->source, *u->source);
  EXPECT_EQ(c1->kind, u->kind);
  EXPECT_FALSE(c1->is(kQzppuModified));
  EXPECT_FALSE(cx->currentNamespace->units.contains(c1));  // copies are not registered
  // A unit has at most one open copy. A second open on u is refused, while c1, which has none yet,
  // can still be opened.
  EXPECT_EQ(qzppuopen(env, *u), nullptr);
  EXPECT_EQ(top(), kQzppuCopyOpen);
  qzppu* c2 = qzppuopen(env, *c1);
  ASSERT_TRUE(c2);
  qzppuattrs d;
  d.words(pa::kEditDepth);
  ASSERT_EQ(qzppuget(env, u, d), 0u);
  // Depth counts the copies below the unit: c1 and c2 give 2.
  EXPECT_EQ(d.editDepth, 2u);
  EXPECT_EQ(qzppuzero(c2), u);
  EXPECT_EQ(qzppulast(u), c2);
  // A copy with a copy of its own can be neither applied nor cancelled.
  EXPECT_EQ(qzppuapply(env, *c1), kQzppuFailed);
  // Cancel and revert return the reason itself, whereas apply returns the general kQzppuFailed.
  EXPECT_EQ(qzppucancel(env, *c1), kQzppuCopyOpen);
  EXPECT_EQ(qzppurevert(env, *c1), kQzppuCopyOpen);
}

TEST_F(UnitTest, AcceptOfAnUnmodifiedCopyChangesNothing) {
  qzppu* u = make("PROCEDURE p IS BEGIN NULL; END;");
  qzppu* c = qzppuopen(env, *u);
  ASSERT_TRUE(c);
  EXPECT_EQ(qzppuaccept(env, *c), kQzppuDone);
  EXPECT_EQ(u->openCopy, nullptr);
  EXPECT_EQ(*u->source, "PROCEDURE p IS BEGIN NULL; END;");
  EXPECT_FALSE(u->is(kQzppuModified));
  // Applying a changed copy gives the parent a location, as the next test shows; null here means
  // that the accept applied nothing.
  EXPECT_EQ(u->location, nullptr);
}

TEST_F(UnitTest, ApplyMovesTheTextAndInvalidatesDependants) {
  cx->canCompile = true;
  qzppu* spec = make("PACKAGE pk IS x NUMBER; END;");
  qzppu* user = make("PROCEDURE p IS BEGIN pk.x := 1; END;");
  for (qzppu* u : {spec, user}) {
    // The compiled state is set by hand, so a flag found cleared later was cleared by the apply.
    u->setFlag(kQzppuCompiled, true);
    u->image = {1};
  }
  user->dependsOn.append(spec);
  qzppu* c = qzppuopen(env, *spec);
  ASSERT_TRUE(c);
  setText(env, *c, "PACKAGE pk IS x NUMBER; y DATE; END;");
  EXPECT_TRUE(c->is(kQzppuModified));
  EXPECT_EQ(*spec->source, "PACKAGE pk IS x NUMBER; END;");  // the parent keeps its text
  EXPECT_EQ(qzppuapply(env, *c), kQzppuDone);
  EXPECT_EQ(*spec->source, "PACKAGE pk IS x NUMBER; y DATE; END;");
  // The copy was never compiled, so the parent has no valid result for its new text, and the user
  // that depends on it falls with it.
  EXPECT_FALSE(spec->is(kQzppuCompiled));
  EXPECT_FALSE(user->is(kQzppuCompiled));
  EXPECT_FALSE(c->is(kQzppuModified));
  EXPECT_EQ(spec->openCopy, c);  // apply leaves the copy open
  ASSERT_TRUE(spec->location);
  EXPECT_EQ(spec->location->kind, common::Location::Kind::SessionOnly);
  EXPECT_EQ(spec->location->subKind, 2u);
}

TEST_F(UnitTest, ApplyOfACompiledCopyKeepsDependantsWhenTheSpecificationStays) {
  cx->canCompile = true;
  qzppu* body = make("PROCEDURE q IS BEGIN NULL; END;");
  qzppu* user = make("PROCEDURE p IS BEGIN q; END;");
  for (qzppu* u : {body, user}) {
    u->setFlag(kQzppuCompiled, true);
    u->image = {1};
  }
  body->specText = "PROCEDURE q;";
  user->dependsOn.append(body);
  qzppu* c = qzppuopen(env, *body);
  ASSERT_TRUE(c);
  setText(env, *c, "PROCEDURE q IS BEGIN x := 2; END;");
  // The copy was compiled: its image and results go to the parent.
  c->setFlag(kQzppuCompiled, true);
  c->image = {7, 7};
  // Differs from the parent's "PROCEDURE q;" only in case and spacing. The dependant stays
  // compiled, so such differences do not count as a changed specification.
  c->specText = "procedure  Q ;";
  ASSERT_EQ(qzppuaccept(env, *c), kQzppuDone);
  EXPECT_EQ(body->openCopy, nullptr);
  EXPECT_EQ(body->image, (std::vector<std::uint8_t>{7, 7}));
  EXPECT_TRUE(body->is(kQzppuCompiled));
  EXPECT_TRUE(user->is(kQzppuCompiled));
  // A changed specification invalidates the dependant.
  c = qzppuopen(env, *body);
  ASSERT_TRUE(c);
  setText(env, *c, "PROCEDURE q (a NUMBER) IS BEGIN NULL; END;");
  c->setFlag(kQzppuCompiled, true);
  c->image = {8};
  c->specText = "PROCEDURE q (a NUMBER);";
  user->dependsOn.append(body);
  ASSERT_EQ(qzppuaccept(env, *c), kQzppuDone);
  EXPECT_FALSE(user->is(kQzppuCompiled));
}

TEST_F(UnitTest, ApplyAsksWhenTheNameClashes) {
  cx->mode |= kQzpcxClashCheck;
  int answer = 0;
  cx->confirmHook = [&](common::Env&, qzpcx&, common::MsgCode code, std::span<const std::string_view>,
                        int& a) {
    // Agrees to remove the clashing unit but answers 0 to every other question, so the cancel
    // expected below has to come from a question other than the removal.
    a = code == kQzppuAskRemove ? 1 : answer;
    return common::MsgCode{0};
  };
  qzppu* u = make("PROCEDURE p IS BEGIN NULL; END;");
  make("FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END;");
  qzppu* c = qzppuopen(env, *u);
  ASSERT_TRUE(c);
  setText(env, *c, "PROCEDURE f IS BEGIN NULL; END;");
  EXPECT_EQ(qzppuapply(env, *c), kQzppuCancelled);
  EXPECT_EQ(*u->source, "PROCEDURE p IS BEGIN NULL; END;");
  // A cancelled apply loses nothing: the parent has its old text and the copy still holds the
  // edit.
  EXPECT_TRUE(c->is(kQzppuModified));
}

TEST_F(UnitTest, CancelTakesAnEmptyUnitWithItUnlessKept) {
  // No attribute is selected, so the unit is created without source, which is what makes it empty.
  qzppuattrs a;
  qzppu* empty = qzppucreate(env, *cx, a);
  ASSERT_TRUE(empty);
  qzppu* c = qzppuopen(env, *empty);
  ASSERT_TRUE(c);
  EXPECT_EQ(qzppucancel(env, *c), 0u);
  // The pointer is only looked up, not followed, since the cancel has taken the unit away.
  EXPECT_FALSE(cx->currentNamespace->units.contains(empty));
  qzppuattrs k;
  k.words(0, pb::kKeep);
  k.keep = 1;
  qzppu* kept = qzppucreate(env, *cx, k);
  ASSERT_TRUE(kept);
  c = qzppuopen(env, *kept);
  ASSERT_TRUE(c);
  EXPECT_EQ(qzppucancel(env, *c), 0u);
  EXPECT_TRUE(cx->currentNamespace->units.contains(kept));
  EXPECT_EQ(kept->openCopy, nullptr);
}

TEST_F(UnitTest, UnmodifiedCopiesFollowTheirParent) {
  qzppu* u = make("PROCEDURE p IS BEGIN NULL; END;");
  qzppu* follower = qzppuopen(env, *u);
  ASSERT_TRUE(follower);
  setText(env, *u, "PROCEDURE p IS BEGIN x := 1; END;");
  EXPECT_EQ(*follower->source, "PROCEDURE p IS BEGIN x := 1; END;");
  // Text received from the parent is not an edit. The flag stays clear, and so the copy goes on
  // following.
  EXPECT_FALSE(follower->is(kQzppuModified));
  setText(env, *follower, "PROCEDURE p IS BEGIN x := 2; END;");
  setText(env, *u, "PROCEDURE p IS BEGIN x := 3; END;");
  EXPECT_EQ(*follower->source, "PROCEDURE p IS BEGIN x := 2; END;");  // a modified copy keeps its text
  // Revert takes the parent's text again.
  ASSERT_EQ(qzppurevert(env, *follower), 0u);
  // Revert takes the parent's present text, x := 3, not the text from when the copy was opened.
  EXPECT_EQ(*follower->source, "PROCEDURE p IS BEGIN x := 3; END;");
  EXPECT_FALSE(follower->is(kQzppuModified));
}

TEST_F(UnitTest, ChainOperations) {
  qzppu* u = make("PROCEDURE p IS BEGIN NULL; END;");
  qzppu* c1 = qzppuopen(env, *u);
  qzppu* c2 = qzppuopen(env, *c1);
  qzppu* c3 = qzppuopen(env, *c2);
  ASSERT_TRUE(c3);
  int flag = 0;
  ASSERT_EQ(qzppummodified(env, *u, 1, flag), 0u);
  // At this point no copy has been edited, so the answer from depth 1 down is 0.
  EXPECT_EQ(flag, 0);
  setText(env, *c3, "PROCEDURE p IS BEGIN x := 3; END;");
  ASSERT_EQ(qzppummodified(env, *u, 2, flag), 0u);
  // The edit is in c3, at depth 3, and asking from depth 2 still finds it.
  EXPECT_EQ(flag, 1);
  // Accepting down to depth 2 folds c3 into c2 and c2 into c1.
  EXPECT_EQ(qzppumaccept(env, *u, 2), kQzppuDone);
  EXPECT_EQ(c1->openCopy, nullptr);
  EXPECT_EQ(*c1->source, "PROCEDURE p IS BEGIN x := 3; END;");
  // The folding stops at c1, which now differs from u and so counts as modified, while u keeps its
  // text.
  EXPECT_TRUE(c1->is(kQzppuModified));
  EXPECT_EQ(*u->source, "PROCEDURE p IS BEGIN NULL; END;");
  ASSERT_TRUE(qzppuopen(env, *c1));
  // qzppulast(u) is the copy just opened on c1, so the chain is three deep again.
  ASSERT_TRUE(qzppuopen(env, *qzppulast(u)));
  // Cancelling from depth 1 drops every copy, including c1 with its accepted x := 3, so that text
  // never reaches u.
  ASSERT_EQ(qzppumcancel(env, *u, 1), 0u);
  EXPECT_EQ(u->openCopy, nullptr);
  EXPECT_EQ(*u->source, "PROCEDURE p IS BEGIN NULL; END;");
}

}  // namespace
