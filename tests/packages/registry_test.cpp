/*
 * Checks what a new package session holds before any user code runs: the ordered rows of specs and
 * bodies, the ordered tables of native functions, and the lookup that tells built-in packages from
 * others. A last test goes the whole way, from a block of user code through name lookup to the
 * native functions behind it. Each test builds its own engine, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "packages/builtin/bltcatalog.h"

namespace builtin {
namespace {

TEST(Registry, StartUpLeavesTheRowsInTheirOrder) {
  testing::PackageEngine plain;
  std::vector<std::string> got;
  for (const RegistryRow& r : plain.packages->rows()) {
    // Folds a row into one string, name, then /s or /b, then @owner if there is one. The owned
    // spec of STANDARD reads STANDARD/s@SYS, and the unowned body of LIST reads LIST/b.
    got.push_back(r.name + (r.kind == kRowSpec ? "/s" : "/b") + (r.owner.empty() ? "" : "@" + r.owner));
    EXPECT_EQ(r.database, "DEFAULT_DATABASE");
  }
  const std::vector<std::string> want = {
      "STANDARD/s@SYS", "STANDARD/b@SYS", "HVITBLM/s", "DEBUG/s", "DDE/s", "OLE2/s", "LIST/s", "LIST/b",
      "STPROC/s", "STPROC/b", "TOOL_ERR/s", "TOOL_ERR/b", "TEXT_IO/s", "TEXT_IO/b", "TOOL_ENV/s",
      "TOOL_RES/s", "TOOL_RES/b", "QNT_NLS/s", "QNT_PROF/s", "QNT_PROF/b", "QNT_QZ/s", "QNT_QZ/b",
      "QNT_FFI/s", "QNT_FFI/b", "TOOL_SQL/s", "EXEC_SQL/s", "EXEC_SQL/b", "QNT_QZ_CTXDBG/s",
      "QNT_QZ_CTXDBG/b"};
  EXPECT_EQ(got, want);

  auto icds = [](const PackageSession& s) {
    std::vector<std::string> names;
    for (const NativeTableRow& r : s.nativeRows()) names.push_back(r.package);
    return names;
  };
  const std::vector<std::string> allIcds = {"STANDARD", "HVITBLM", "DDE",      "OLE2",     "DEBUG",    "LIST",
                                            "STPROC",   "TOOL_ERR", "TEXT_IO",  "TOOL_RES", "QNT_NLS",  "TOOL_SQL",
                                            "QZPTI",    "QNT_PROF", "QNT_QZ",   "TOOL_ENV", "QNT_FFI",  "QNT_JAVA",
                                            "JNI",      "QZQA",     "EXEC_SQL", "QNT_QZ_CTXDBG"};
  testing::PackageEngine forTests(PackageSession::Options{.testSession = true});
  EXPECT_EQ(icds(*forTests.packages), allIcds);
  std::vector<std::string> withoutQa = allIcds;
  // Index 19, counted from zero, is QZQA, the one table that only a test session gets. Inserting a
  // package before it in the list above means changing this index too.
  withoutQa.erase(withoutQa.begin() + 19);
  EXPECT_EQ(icds(*plain.packages), withoutQa);
}

TEST(Registry, IsBuiltinByOwnerNameAndKind) {
  testing::PackageEngine e;
  struct Case {
    const char* owner;
    const char* name;
    std::uint32_t mask;
    bool want;
  };
  // The owner has to match as well as the name: STANDARD belongs to SYS and is not found under an
  // empty owner, while LIST is found there. DEBUG has a spec row but no body row, so asking for
  // its body fails.
  const Case cases[] = {
      {"SYS", "STANDARD", kAskSpecs, true}, {"", "DEBUG", kAskBodies, false}, {"", "LIST", 0x8, true},
      {"", "LIST", kAskSpecs, true},        {"", "STANDARD", kAskSpecs, false}, {"", "QZQA", kAskSpecs, false},
      {"", "QNT_JAVA", kAskSpecs, false},  // described, but start-up registers no image of it
      {"", "TOOL_SQL", 0x4, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(e.packages->isBuiltin(c.owner, c.name, c.mask), c.want) << c.owner << "." << c.name;
  }
}

TEST(Registry, UserCodeFindsThePackagesByNameAndTheirNativesRun) {
  testing::PackageEngine e;
  // The variable starts as 'kept' and must still say so after GETVAR asks for a setting that does
  // not exist. NERRORS gives 0 because nothing is added to the error stack after CLEAR.
  const auto r = e.run(
      "DECLARE v VARCHAR2(100) := 'kept'; BEGIN TOOL_ERR.CLEAR; TOOL_ENV.GETVAR('NO_SUCH_SETTING_HERE', v);"
      " TEXT_IO.PUT_LINE(v || ' ' || TOOL_ERR.NERRORS); END;");
  ASSERT_EQ(r.state, engine::vm::RunState::Finished) << r.message;
  EXPECT_EQ(e.output(), "kept 0\n");
}

}  // namespace
}  // namespace builtin
