/*
 * Drives a compile job one qzplcresume call at a time over units made from source text. The
 * attributes given to qzplccreate name the job's source, a namespace or an open library, and may
 * skip the invalidating pass. Between steps the tests read percent and line back through qzplcget,
 * where the line names the step that the next resume will run. A job ends at 100 percent and is
 * given back with qzplcdestroy, which must also free the units of its observers.
 */
#include "units/qzplc.h"

#include <gtest/gtest.h>

#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units_fixture.h"

namespace {

using namespace qz;

class CompileJobTest : public unitsfx::UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    cx->canCompile = true;
    qzpnsattrs a{kQzpnsName | kQzpnsParent, "JOB", 0, cx->rootNamespace};
    ns = qzpnscreate(env, *cx, a);
  }
  // Sets the mask before the call because qzplcget fills in just the attributes asked for there.
  qzplcattrs progress(const qzplc& job) {
    qzplcattrs a;
    a.mask = kQzplcPercent | kQzplcLine;
    EXPECT_EQ(qzplcget(env, job, a), 0u);
    return a;
  }
  qzpns* ns = nullptr;
};

TEST_F(CompileJobTest, TwoPassesCompileEveryUnitWithProgress) {
  qzppu* user = make("PROCEDURE u IS BEGIN pk.p; END;", ns);
  qzppu* bad = make("PROCEDURE bad IS BEGIN nosuch; END;", ns);
  qzppu* spec = make("PACKAGE pk IS PROCEDURE p; END;", ns);
  qzppu* body = make("PACKAGE BODY pk IS PROCEDURE p IS BEGIN NULL; END; END;", ns);
  qzppu* stub = make("PROCEDURE stub IS BEGIN NULL; END;", ns);
  stub->setFlag(kQzppuDependencyStub, true);
  // The spec starts out compiled, so the job has a unit whose state the first pass really changes.
  ASSERT_EQ(qzppucompile(env, *spec), kQzppuCompileOk);
  qzplcattrs a;
  a.mask = kQzplcNamespace;
  a.ns = ns;
  auto job = qzplccreate(env, *cx, a);
  ASSERT_TRUE(job);
  // Five units in two passes, invalidating and compiling, make 10 steps; the stub is counted in
  // both.
  EXPECT_EQ(job->total, 10u);
  EXPECT_EQ(progress(*job).percent, 0u);
  // The spec was made third but comes first, ahead of the units that depend on it.
  EXPECT_EQ(progress(*job).line, "Invalidating Package Spec PK");
  std::vector<std::string> lines;
  std::uint32_t last = 0;
  int steps = 0;
  while (progress(*job).percent < 100) {
    lines.push_back(progress(*job).line);
    ASSERT_EQ(qzplcresume(env, *job), 0u);
    EXPECT_GE(progress(*job).percent, last);
    last = progress(*job).percent;
    // The bound ends the test if a job stops short of 100 percent and would loop for good.
    ASSERT_LT(++steps, 20);
  }
  // Stubs are passed over: they count as steps without one of their own.
  EXPECT_EQ(steps, 8);
  EXPECT_EQ(lines[4], "Compiling Package Spec PK");
  for (qzppu* u : {user, spec, body}) EXPECT_TRUE(u->checked) << name(u);
  // Errors stay as the unit's messages; the job goes on.
  EXPECT_TRUE(bad->is(kQzppuCompiled));
  EXPECT_FALSE(bad->messages.empty());
  EXPECT_FALSE(stub->is(kQzppuCompiled));
  EXPECT_EQ(qzplcresume(env, *job), 0u);  // over: nothing more happens
  ASSERT_EQ(qzplcdestroy(env, job), 0u);
  EXPECT_EQ(spec->observers.count(), 0);
}

TEST_F(CompileJobTest, SkippedInvalidationAndUnitsDestroyedMeanwhile) {
  qzppu* a1 = make("PROCEDURE a1 IS BEGIN NULL; END;", ns);
  qzppu* a2 = make("PROCEDURE a2 IS BEGIN NULL; END;", ns);
  qzppu* a3 = make("PROCEDURE a3 IS BEGIN NULL; END;", ns);
  ASSERT_EQ(qzppucompile(env, *a1), kQzppuCompileOk);
  qzplcattrs a;
  a.mask = kQzplcNamespace | kQzplcSkip;
  a.ns = ns;
  // With the invalidating pass skipped, a1 keeps its compiled state and the total is one step for
  // each of the three units.
  a.skip = 1;
  auto job = qzplccreate(env, *cx, a);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->total, 3u);
  // A unit compiled already needs no step of its own: empty line.
  EXPECT_EQ(progress(*job).line, "");
  ASSERT_EQ(qzplcresume(env, *job), 0u);
  EXPECT_EQ(progress(*job).line, "Compiling Procedure Body A2");
  // The job is about to compile a2 when the unit goes away; it must drop it from its list and
  // carry on to a3.
  ASSERT_EQ(qzppudestroy(env, a2), 0u);
  int steps = 0;
  while (progress(*job).percent < 100 && ++steps < 10) ASSERT_EQ(qzplcresume(env, *job), 0u);
  EXPECT_TRUE(a3->checked);
  EXPECT_EQ(job->units.count(), 2u);
  qzplcdestroy(env, job);
  // No source given: no job, no error.
  EXPECT_EQ(qzplccreate(env, *cx, qzplcattrs{}), nullptr);
  EXPECT_EQ(env.errors().count(), 0);
}

TEST_F(CompileJobTest, OpenLibrarySourceCompilesTheLibrarysUnits) {
  qzpolattrs na;
  na.mask = kQzpolNew | kQzpolName;
  na.newLibrary = 1;
  na.name = "EDITED";
  qzpol* ol = qzpolcreate(env, *cx, na);
  ASSERT_TRUE(ol) << top();
  qzppu* spec = make("PACKAGE pk IS PROCEDURE p; END;", ol->ns);
  qzppu* user = make("PROCEDURE u IS BEGIN pk.p; END;", ol->ns);
  // Lives in another namespace and must not be counted: two library units in two passes give the
  // total of 4.
  make("PROCEDURE elsewhere IS BEGIN NULL; END;", ns);
  qzplcattrs a;
  a.mask = kQzplcOpenLibrary;
  a.library = ol;
  auto job = qzplccreate(env, *cx, a);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->total, 4u);
  int steps = 0;
  while (progress(*job).percent < 100 && ++steps < 10) ASSERT_EQ(qzplcresume(env, *job), 0u);
  EXPECT_TRUE(spec->is(kQzppuCompiled));
  EXPECT_TRUE(user->is(kQzppuCompiled));
  qzplcattrs got;
  got.mask = kQzplcOpenLibrary;
  ASSERT_EQ(qzplcget(env, *job, got), 0u);
  EXPECT_EQ(got.library, ol);
  qzplcdestroy(env, job);
  EXPECT_EQ(qzpoldestroy(env, ol, 1), 0u);
}

}  // namespace
