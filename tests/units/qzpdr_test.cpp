// Dependency descriptors: the objects a compiled unit depends on, described
// by kind code, name, second part and display word, looked up afresh.
#include "units/qzpdr.h"

#include <gtest/gtest.h>

#include "engine/unit_view.h"
#include "foundation/qzpcxengine.h"
#include "foundation/qzpcxhvs.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units_fixture.h"

namespace {

using namespace qz;

class DependencyTest : public unitsfx::UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    cx->canCompile = true;
  }
};

TEST_F(DependencyTest, TypeTableAndBytesOutsideIt) {
  struct Case {
    std::uint8_t type;
    std::uint32_t kind;
    unsigned word;
  } cases[] = {{0, 4, 5}, {2, 1, 1}, {7, 7, 8}, {9, 5, 6}, {10, 0, 4}, {11, 6, 7}, {16, 3, 2},
               {18, 18, 19}, {19, 0, 4}, {255, 0, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(qzpdrkind(c.type), c.kind) << int(c.type);
    EXPECT_EQ(qzpdrwordnumber(c.type), c.word) << int(c.type);
  }
  EXPECT_EQ(qzpdrtype(kQzppuPackageBody), kQzpdrPackageBody);
  EXPECT_EQ(qzpdrtype(kQzppuProcedureSpec), kQzpdrProcedure);
  EXPECT_EQ(qzpdrtype(kQzppuBlock), kQzpdrMissing);
}

TEST_F(DependencyTest, DescriptorsOfACompiledUnitDescribeWhatItUses) {
  qzppu* spec = make("PACKAGE pk IS PROCEDURE p; END;");
  qzppu* user = make("PROCEDURE u IS BEGIN pk.p; END;");
  ASSERT_EQ(qzppucompile(env, *spec), kQzppuCompileOk);
  ASSERT_EQ(qzppucompile(env, *user), kQzppuCompileOk);
  qzppuattrs g;
  g.words(0, pb::kDependencyDescriptors);
  ASSERT_EQ(qzppuget(env, user, g), 0u);
  ASSERT_TRUE(g.dependencyDescriptors);
  ASSERT_EQ(g.dependencyDescriptors->size(), 1u);
  const qzpdr& d = g.dependencyDescriptors->front();

  qzpdrattrs a;
  a.mask = kQzpdrKind | kQzpdrName | kQzpdrWord;
  ASSERT_EQ(qzpdrget(env, *cx, &d, a), 0u) << top();
  EXPECT_EQ(a.kind, 5u);
  EXPECT_EQ(a.name, "PK");
  EXPECT_EQ(a.word, "Package");
  // A short room cuts the name; the word's length alone leaves no text.
  qzpdrattrs cut;
  cut.mask = kQzpdrName | kQzpdrNameLength | kQzpdrWordLength;
  cut.nameLength = 1;
  ASSERT_EQ(qzpdrget(env, *cx, &d, cut), 0u);
  EXPECT_EQ(cut.name, "P");
  EXPECT_EQ(cut.nameLength, 1u);
  EXPECT_EQ(cut.wordLength, 7u);
  EXPECT_TRUE(cut.word.empty());
  // Null descriptors describe nothing.
  qzpdrattrs none;
  none.mask = kQzpdrKind;
  EXPECT_EQ(qzpdrget(env, *cx, nullptr, none), 0u);

  // Invalidated, then gone: the description says so instead of guessing.
  ASSERT_EQ(qzppuinvalidate(env, *spec, false, false), 0u);
  EXPECT_EQ(qzpdrget(env, *cx, &d, a), kQzpdrNoBody);
  ASSERT_EQ(qzppudestroy(env, spec), 0u);
  EXPECT_EQ(qzpdrget(env, *cx, &d, a), kQzpdrNotThere);
  env.errors().clear();
}

// The host's describe call runs in a kernel-call bracket: the session has
// the engine.
class DescribeTest : public DependencyTest {
 protected:
  void SetUp() override {
    installed = qzpcxinstalledengine() == nullptr;
    qzpcxhvsinstall();
    DependencyTest::SetUp();
  }
  void TearDown() override {
    DependencyTest::TearDown();
    if (installed) qzpcxsetengine(nullptr);
  }
  bool installed = false;
};

// Found as the compiler finds it (compiled on demand, in upper case),
// described from the compiled form.
TEST_F(DescribeTest, DescribeCallReadsTheCompiledUnit) {
  make("PACKAGE pk IS x NUMBER := 1; PROCEDURE p(a IN VARCHAR2, b OUT NUMBER); END;");
  make("FUNCTION f(n NUMBER DEFAULT 2) RETURN DATE IS BEGIN RETURN NULL; END;");
  engine::view::UnitView v;
  ASSERT_EQ(qzpdpu(env, *cx, "pk", v), 0u) << top();
  EXPECT_EQ(v.name, "PK");
  ASSERT_EQ(v.declarations.size(), 2u);
  EXPECT_EQ(v.declarations[0].name, "X");
  EXPECT_EQ(v.declarations[1].kind, engine::view::DeclKind::Procedure);
  ASSERT_EQ(v.declarations[1].params.size(), 2u);
  EXPECT_EQ(v.declarations[1].params[1].mode, engine::ParamMode::Out);

  engine::view::UnitView f;
  ASSERT_EQ(qzpdpu(env, *cx, "/F", f), 0u) << top();
  ASSERT_EQ(f.heading.size(), 1u);
  EXPECT_EQ(f.heading[0].returnType, "DATE");
  ASSERT_EQ(f.heading[0].params.size(), 1u);
  EXPECT_EQ(f.heading[0].params[0].defaultText, "2");
  EXPECT_TRUE(cx->savedCalls.empty());  // the bracket is closed again
}

TEST_F(DescribeTest, DescribeCallRefusals) {
  make("PROCEDURE broken IS BEGIN nothing_here; END;");
  engine::view::UnitView v;
  EXPECT_EQ(qzpdpu(env, *cx, "missing", v), kQzpdrNotThere);
  EXPECT_EQ(qzpdpu(env, *cx, "broken", v), kQzpdrNoBody);
  EXPECT_EQ(qzpdpu(env, *cx, std::string(kQzpdpuNameMax + 1, 'A'), v), kQzpdrNameTooLong);
  EXPECT_EQ(qzpdpu(env, *cx, std::string(kQzpdpuNameMax, 'A'), v), kQzpdrNotThere);
  EXPECT_TRUE(cx->savedCalls.empty());
  env.errors().clear();
}

}  // namespace
