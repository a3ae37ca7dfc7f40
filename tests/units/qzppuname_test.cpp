#include <gtest/gtest.h>

#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units_fixture.h"

namespace {

using namespace qz;
using unitsfx::UnitTest;

TEST(QzppuKinds, ClashMatrixReadFromTheCheckedSide) {
  const std::uint32_t kinds[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x400, 0x800, 0x1000, 0x2000};
  // Expected clashes, row = checked kind, column = other kind, in the order above.
  const char* matrix[] = {
      //  1 2 4 8 10 20 40 80 400 800 1000 2000
      "000000000000",  // unknown clashes with nothing
      "010101010000",  // anonymous block: bodies only
      "111011111111",  // package spec: specs, and every kind that is no package
      "110111111111",  // package body: bodies, and every kind that is no package
      "111110111111",  // function spec: specs, and every kind that is no function
      "111101111111",  // function body: bodies, and every kind that is no function
      "111111101111",  // procedure spec: specs, and every kind that is no procedure
      "111111011111",  // procedure body: bodies, and every kind that is no procedure
      "000000000000",  // object type spec
      "000000000000",  // object type body
      "000000000000",  // Java class
      "000000000000",  // Java source
  };
  for (std::size_t i = 0; i < 12; ++i)
    for (std::size_t j = 0; j < 12; ++j)
      EXPECT_EQ(qzppukindsclash(kinds[i], kinds[j]), matrix[i][j] == '1')
          << std::hex << kinds[i] << " vs " << kinds[j];
}

// A unit of the given kind and name, made without text.
qzppu* unitOf(common::Env& env, qzpcx& cx, std::uint32_t kind, const char* name, qzpns* ns = nullptr,
              bool storedStub = false) {
  qzppuattrs a;
  a.words(pa::kKind, pb::kExplicitName | pb::kNamespace | pb::kStoredStub);
  a.kind = kind;
  a.explicitName.text = name;
  a.ns = ns;
  a.storedStub = storedStub ? 1 : 0;
  return qzppucreate(env, cx, a);
}

TEST_F(UnitTest, ClashesInOneNamespace) {
  cx->mode |= kQzpcxClashCheck;
  qzppu* spec = unitOf(env, *cx, kQzppuPackageSpec, "P");
  qzppu* block = unitOf(env, *cx, kQzppuBlock, "B");
  ASSERT_TRUE(spec && block);
  struct {
    std::uint32_t kind;
    const char* name;
    qzppu* clashesWith;
  } cases[] = {
      {kQzppuPackageBody, "P", nullptr},
      {kQzppuProcedureBody, "P", spec},
      {kQzppuFunctionSpec, "P", spec},
      {kQzppuProcedureBody, "p", nullptr},  // case counts
      {kQzppuTypeSpec, "P", nullptr},
      {kQzppuBlock, "P", nullptr},        // read from the block's side
      {kQzppuPackageSpec, "B", block},    // read from the package's side
  };
  qzppu* probe = unitOf(env, *cx, kQzppuBlock, "PROBE");
  for (const auto& c : cases) {
    int found = 0;
    std::vector<qzppu*> list;
    ASSERT_EQ(qzppugclashes(env, *cx, *probe, c.name, c.kind, cx->currentNamespace, found, &list), 0u);
    EXPECT_EQ(found, c.clashesWith ? 1 : 0) << std::hex << c.kind << " " << c.name;
    if (c.clashesWith) {
      EXPECT_EQ(list, std::vector<qzppu*>{c.clashesWith});
    }
  }
  // A stored stub P does not clash with a session unit P.
  qzppu* stub = unitOf(env, *cx, kQzppuProcedureBody, "P", nullptr, true);
  ASSERT_TRUE(stub);
  int found = 0;
  ASSERT_EQ(qzppugclashes(env, *cx, *stub, std::nullopt, 0, nullptr, found, nullptr), 0u);
  EXPECT_EQ(found, 0);
  // Without the session's clash check nothing clashes.
  cx->mode &= ~kQzpcxClashCheck;
  ASSERT_EQ(qzppugclashes(env, *cx, *probe, "P", kQzppuProcedureBody, cx->currentNamespace, found, nullptr), 0u);
  EXPECT_EQ(found, 0);
}

TEST_F(UnitTest, SourceSetRemovesClashingUnitsWhenTheUserAgrees) {
  cx->mode |= kQzpcxClashCheck;
  int answer = 0;
  std::vector<common::MsgCode> asked;
  cx->confirmHook = [&](common::Env&, qzpcx&, common::MsgCode code, std::span<const std::string_view>,
                        int& a) {
    asked.push_back(code);
    a = answer;
    return common::MsgCode{0};
  };
  qzppu* old = make("PROCEDURE p IS BEGIN NULL; END;");
  qzppuattrs a;
  a.words(pa::kSource);
  a.source.text = "FUNCTION p RETURN NUMBER IS BEGIN RETURN 1; END;";
  EXPECT_EQ(qzppucreate(env, *cx, a), nullptr);  // declined: the create is cancelled
  EXPECT_TRUE(cx->currentNamespace->units.contains(old));
  answer = 1;
  qzppu* fresh = qzppucreate(env, *cx, a);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(cx->currentNamespace->units.contains(old));
  EXPECT_EQ(asked, (std::vector<common::MsgCode>{kQzppuAskRemove, kQzppuAskRemove}));
}

TEST_F(UnitTest, BuiltinPackageNamesAreProtectedOutsideOwnersNamespaces) {
  cx->mode |= kQzpcxClashCheck;
  qzppuattrs s;
  s.words(pa::kKind, pb::kBuiltin | pb::kExplicitName);
  s.builtin = 1;
  s.kind = kQzppuPackageSpec;
  s.explicitName.text = "STANDARD";
  ASSERT_TRUE(qzppucreate(env, *cx, s));
  qzpnsattrs lib{kQzpnsName | kQzpnsParent, "LIB1", 4, cx->rootNamespace};
  qzpns* lib1 = qzpnscreate(env, *cx, lib);
  qzpnsattrs own{kQzpnsName | kQzpnsParent, "SCOTT", 5, cx->ownersNamespace};
  qzpns* scott = qzpnscreate(env, *cx, own);
  EXPECT_NE(make("PACKAGE standard IS END;", scott), nullptr);
  for (qzpns* ns : {cx->rootNamespace, lib1}) {
    env.errors().clear();
    qzppuattrs a;
    a.words(pa::kSource, pb::kNamespace);
    a.source.text = "PACKAGE standard IS END;";
    a.ns = ns;
    EXPECT_EQ(qzppucreate(env, *cx, a), nullptr);
    EXPECT_EQ(env.errors().entry(0)->code, kQzppuBuiltinRefused);
  }
}

TEST_F(UnitTest, GeneratedNamesSkipLiveNamesAcrossTheWrap) {
  // The session's id counter gives 2 first: the first generated name is
  // PU_002, and an edit copy shows its parent's name.
  qzppu* a = make("BEGIN NULL; END;");
  EXPECT_EQ(name(a), "PU_002");
  qzppu* copy = qzppuopen(env, *a);
  ASSERT_TRUE(copy);
  EXPECT_EQ(name(copy), "PU_002");
  cx->idCounter = 999;
  EXPECT_EQ(name(make("BEGIN NULL; END;")), "PU_1000");
  EXPECT_EQ(name(make("BEGIN NULL; END;")), "PU_001");
  EXPECT_EQ(name(make("BEGIN NULL; END;")), "PU_003");  // PU_002 is still a's
}

TEST_F(UnitTest, GeneratedNamesRunOutCleanly) {
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(make("BEGIN NULL; END;")) << i;
  qzppuattrs a;
  a.words(pa::kSource);
  a.source.text = "BEGIN NULL; END;";
  EXPECT_EQ(qzppucreate(env, *cx, a), nullptr);
  EXPECT_EQ(env.errors().entry(0)->code, kQzppuNamesExhausted);
}

TEST_F(UnitTest, EngineNamesAndDisplayWords) {
  qzpnsattrs lib{kQzpnsName | kQzpnsParent, "LIB1", 4, cx->rootNamespace};
  qzpns* lib1 = qzpnscreate(env, *cx, lib);
  EXPECT_EQ(qzppugkgn(env, lib1, "P", std::nullopt), "/LIB1/P");
  EXPECT_EQ(qzppugkgn(env, cx->rootNamespace, "P", std::nullopt), "/P");
  EXPECT_EQ(qzppugkgn(env, lib1, "P", std::string_view("Hx\x01LIB\x01", 7)), "/Hx\x01LIB\x01P");
  EXPECT_EQ(qzppupkgn("/LIB1/P"), "P");
  EXPECT_EQ(qzppupkgn("P"), "P");
  EXPECT_EQ(qzppupkgn(std::string_view("/Hx\x01LIB\x01P", 9)), "P");
  EXPECT_EQ(qzpputname(env, *cx, 0x30fe), qzpputname(env, *cx, 0x100));
  EXPECT_EQ(qzpputname(env, *cx, 0x30fe), "Any Kind");
  EXPECT_EQ(qzpputname(env, *cx, 0x3000), qzpputname(env, *cx, 0x2000));
  EXPECT_EQ(qzpputname(env, *cx, 0x12345), "Unknown");
  qzppu* u = make("PROCEDURE p IS BEGIN NULL; END;", lib1);
  std::string full;
  ASSERT_EQ(qzppugfullname(env, *u, full), 0u);
  EXPECT_EQ(full, "/LIB1/\"P\"");
  EXPECT_EQ(qzpputvalidate(env, *cx, *u), 0u);
  u->allowedKinds = kQzppuPackages;
  EXPECT_EQ(qzpputvalidate(env, *cx, *u), kQzppuKindRefused);
  EXPECT_EQ(env.errors().entry(-1)->args.at(0), "Packages");
}

}  // namespace
