// The program-unit road end to end: units from text, compiled with their
// messages, a specification change invalidating its dependants, the units
// saved into a new library file, and the file attached in a fresh session
// where the procedure resolves through the namespace unchanged.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "library_fixture.h"
#include "units/qzpal.h"
#include "units/qzpep.h"
#include "units/qzpli.h"
#include "units/qzpliitem.h"
#include "units/qzplstore.h"
#include "units/qzpmg.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units/qzpsdfind.h"
#include "units_fixture.h"
#include "core/environment.h"
#include "db/session.h"
#include "foundation/qzpoc.h"
#include "units/qzpliat.h"
#include "units/qzplilock.h"
#include "units/qzplupurge.h"
#include "units/qzpol.h"

namespace {

using namespace qz;
namespace fs = std::filesystem;

// The counter specification changed through an edit copy (a new procedure):
// the body and the user that depend on it become invalid.
void changeCounterSpec(common::Env& env, qzppu* spec, qzppu* body, qzppu* user) {
  qzppu* copy = qzppuopen(env, *spec);
  ASSERT_TRUE(copy);
  qzppuattrs change;
  change.words(pa::kSource);
  change.source.text = "PACKAGE counter IS\n  PROCEDURE bump;\n  PROCEDURE reset;\n  total NUMBER := 0;\nEND counter;";
  ASSERT_EQ(qzppuset(env, *copy, change), kQzppuDone);
  ASSERT_EQ(qzppucompile(env, *copy), kQzppuCompileOk);
  ASSERT_EQ(qzppuaccept(env, *copy), kQzppuDone);
  EXPECT_TRUE(spec->is(kQzppuCompiled));
  EXPECT_FALSE(body->is(kQzppuCompiled));
  EXPECT_FALSE(user->is(kQzppuCompiled));
}

class ScenarioTest : public unitsfx::UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    std::string t = (fs::temp_directory_path() / "qzscenario-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir = t;
  }
  void TearDown() override {
    UnitTest::TearDown();
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(ScenarioTest, CompileChangeSaveReopenAttachResolve) {
  cx->canCompile = true;
  qzppu* spec = make("PACKAGE counter IS\n  PROCEDURE bump;\n  total NUMBER := 0;\nEND counter;");
  qzppu* body = make("PACKAGE BODY counter IS\n  PROCEDURE bump IS\n  BEGIN\n    total := total + 1\n  END;\nEND counter;");
  qzppu* user = make("PROCEDURE twice IS\nBEGIN\n  counter.bump;\n  counter.bump;\nEND;");
  ASSERT_EQ(qzppucompile(env, *spec), kQzppuCompileOk);
  // The body has a missing semicolon: compiled with errors, the message kept.
  ASSERT_EQ(qzppucompile(env, *body), kQzppuCompileErrors);
  ASSERT_FALSE(body->messages.empty());
  EXPECT_EQ(body->messages.front()->line, 5u);
  qzppuattrs fix;
  fix.words(pa::kSource);
  fix.source.text = "PACKAGE BODY counter IS\n  PROCEDURE bump IS\n  BEGIN\n    total := total + 1;\n  END;\nEND counter;";
  ASSERT_EQ(qzppuset(env, *body, fix), kQzppuDone);
  ASSERT_EQ(qzppucompile(env, *body), kQzppuCompileOk);
  EXPECT_EQ(unitsfx::compileProblems(*body), 0u);
  ASSERT_EQ(qzppucompile(env, *user), kQzppuCompileOk);

  // The specification changes through an edit: its dependants are invalid.
  changeCounterSpec(env, spec, body, user);
  if (HasFatalFailure()) return;

  // All three into a new library file.
  const std::string file = (dir / "counter.hvl").string();
  {
    qzpliattrs a;
    a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
    a.mode = kQzpliCreate;
    a.location = common::Location::file(file);
    a.name = "COUNTERS";
    auto h = qzpliopen(env, cx.get(), a);
    ASSERT_NE(h, nullptr) << env.errors().last();
    for (qzppu* u : {spec, body, user}) {
      auto bytes = qzpepencode(env, *u, qzpepoptions{});
      ASSERT_TRUE(bytes);
      ASSERT_EQ(qzpliinsert(env, *h, name(u), u->kind, *bytes), 0u);
    }
    ASSERT_EQ(qzplifrc(env, h.get()), 0u);
    ASSERT_EQ(qzpliclose(env, h, true), 0u);
  }

  // A fresh session attaches it and resolves the procedure by name.
  qzpcxattrs fa;
  fa.mask[0] = w1::kBuiltins;
  fa.builtins = &unitsfx::kStandard;
  fa.builtinCount = 1;
  qzpcxhandle fresh(qzpcccreate(env, fa));
  ASSERT_TRUE(fresh);
  fresh->canCompile = true;
  qzpalattrs at;
  at.mask = kQzpalLocation;
  at.location = common::Location::file(file);
  qzpal* al = qzpalcreate(env, *fresh, at);
  ASSERT_TRUE(al) << env.errors().last();
  EXPECT_EQ(al->name(), "COUNTERS");
  for (qzppu* original : {spec, body, user}) {
    const std::uint32_t kind = original->kind == kQzppuPackageBody ? kQzppuPackageBody : 0x200u;
    qzppu* found = qzpsdfindpu(env, *fresh, "/" + name(original), kind);
    ASSERT_TRUE(found) << name(original);
    EXPECT_EQ(found->kind, original->kind);
    EXPECT_EQ(found->source, original->source);
    EXPECT_EQ(qzppugname(env, *fresh, *found), name(original));
  }
  // And it compiles there against the library's specification.
  qzppu* again = qzpsdfindpu(env, *fresh, "TWICE", 0x200);
  ASSERT_TRUE(again);
  EXPECT_EQ(qzppucompile(env, *again), kQzppuCompileOk);
  EXPECT_EQ(again->dependsOn.count(), 1u);
}

// The same road through an open library, with the library kept in a file
// or in the tables of a database (an embedded database in a scratch data
// directory), and read back by a fresh session with a connection of its own.
class LibraryScenarioTest : public ScenarioTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool database() const { return GetParam(); }
  void SetUp() override {
    ScenarioTest::SetUp();
    if (!database()) return;
    core::setEnv("HALVEC_DATA_DIR", dir.string());
    ASSERT_TRUE(db::Session::logon("/", db::kLogonNormal, conn).ok());
    host.session = conn.get();
    cx->currentHost = &host;  // the database carries the library tables
  }
  void TearDown() override {
    if (cx) cx->currentHost = nullptr;
    ScenarioTest::TearDown();
    conn.reset();
    if (database()) core::unsetEnv("HALVEC_DATA_DIR");
  }
  common::LocationRef where() const {
    return database() ? common::Location::database("COUNTERS", 1)
                      : common::Location::file((dir / "counters.hvl").string());
  }

  std::unique_ptr<db::Session> conn;
  qzpochost host;
};

TEST_P(LibraryScenarioTest, CompileChangeSaveReopenAttachResolve) {
  cx->canCompile = true;
  qzpolattrs na;
  na.mask = kQzpolNew | kQzpolLocation | kQzpolName;
  na.newLibrary = 1;
  na.location = where();
  na.name = "COUNTERS";
  qzpol* ol = qzpolcreate(env, *cx, na);
  ASSERT_TRUE(ol) << env.errors().last();
  qzppu* spec = make("PACKAGE counter IS\n  PROCEDURE bump;\n  total NUMBER := 0;\nEND counter;", ol->ns);
  qzppu* body = make("PACKAGE BODY counter IS\n  PROCEDURE bump IS\n  BEGIN\n    total := total + 1\n  END;\nEND counter;", ol->ns);
  qzppu* user = make("PROCEDURE twice IS\nBEGIN\n  counter.bump;\n  counter.bump;\nEND;", ol->ns);
  ASSERT_EQ(qzppucompile(env, *spec), kQzppuCompileOk);
  ASSERT_EQ(qzppucompile(env, *body), kQzppuCompileErrors);
  ASSERT_FALSE(body->messages.empty());
  EXPECT_EQ(body->messages.front()->line, 5u);
  qzppuattrs fix;
  fix.words(pa::kSource);
  fix.source.text = "PACKAGE BODY counter IS\n  PROCEDURE bump IS\n  BEGIN\n    total := total + 1;\n  END;\nEND counter;";
  ASSERT_EQ(qzppuset(env, *body, fix), kQzppuDone);
  ASSERT_EQ(qzppucompile(env, *body), kQzppuCompileOk);
  ASSERT_EQ(qzppucompile(env, *user), kQzppuCompileOk);
  EXPECT_EQ(user->dependsOn.count(), 1u);

  // A recompile that leaves the specification as it was invalidates its
  // own body only.
  ASSERT_EQ(qzppucompile(env, *spec), kQzppuCompileOk);
  EXPECT_FALSE(body->is(kQzppuCompiled));
  EXPECT_TRUE(user->is(kQzppuCompiled));
  ASSERT_EQ(qzppucompile(env, *body), kQzppuCompileOk);
  // A changed specification, through an edit copy, invalidates its dependants.
  changeCounterSpec(env, spec, body, user);
  if (HasFatalFailure()) return;

  struct Kept {
    std::string name;
    std::uint32_t kind;
    std::optional<std::string> source;
  };
  std::vector<Kept> kept;
  for (qzppu* u : {spec, body, user}) kept.push_back({name(u), u->kind, u->source});
  ASSERT_EQ(qzpolsave(env, ol, 0, 0, 0), 0u) << env.errors().last();
  ASSERT_EQ(qzpoldestroy(env, ol, 1), 0u);

  // A fresh session, with a connection of its own, attaches the library.
  std::unique_ptr<db::Session> freshConn;
  qzpochost freshHost;
  qzpcxattrs fa;
  fa.mask[0] = w1::kBuiltins;
  fa.builtins = &unitsfx::kStandard;
  fa.builtinCount = 1;
  qzpcxhandle fresh(qzpcccreate(env, fa));
  ASSERT_TRUE(fresh);
  fresh->canCompile = true;
  if (database()) {
    ASSERT_TRUE(db::Session::logon("/", db::kLogonNormal, freshConn).ok());
    freshHost.session = freshConn.get();
    fresh->currentHost = &freshHost;
  }
  qzpalattrs at;
  at.mask = kQzpalLocation | kQzpalName;
  at.location = where();
  at.name = "COUNTERS";
  qzpal* al = qzpalcreate(env, *fresh, at);
  ASSERT_TRUE(al) << env.errors().last();
  for (const Kept& k : kept) {
    const std::uint32_t kind = k.kind == kQzppuPackageBody ? kQzppuPackageBody : 0x200u;
    qzppu* found = qzpsdfindpu(env, *fresh, "/" + k.name, kind);
    ASSERT_TRUE(found) << k.name;
    EXPECT_EQ(found->kind, k.kind);
    EXPECT_EQ(found->source, k.source);
    EXPECT_EQ(qzppugname(env, *fresh, *found), k.name);
  }
  qzppu* again = qzpsdfindpu(env, *fresh, "TWICE", 0x200);
  ASSERT_TRUE(again);
  EXPECT_EQ(qzppucompile(env, *again), kQzppuCompileOk);
  ASSERT_EQ(qzpaldestroy(env, al), 0u);

  // Opened for editing there, it holds the same units.
  qzpolattrs oa;
  oa.mask = kQzpolLocation | kQzpolName;
  oa.location = where();
  oa.name = "COUNTERS";
  qzpol* reopened = qzpolcreate(env, *fresh, oa);
  ASSERT_TRUE(reopened) << env.errors().last();
  EXPECT_EQ(reopened->ns->units.count(), 3u);
  for (const Kept& k : kept) {
    qzppu* u = qzpns05pufind(env, reopened->ns, k.name, k.kind);
    ASSERT_TRUE(u) << k.name;
    EXPECT_EQ(u->source, k.source);
  }
  EXPECT_EQ(qzpoldestroy(env, reopened, 1), 0u);
  fresh->currentHost = nullptr;
}

TEST_P(LibraryScenarioTest, SavedDatabaseLibrariesStayLockedAgainstOtherSessions) {
  if (!database()) GTEST_SKIP() << "database libraries only";
  auto openNew = [&](const char* name) {
    qzpolattrs a;
    a.mask = kQzpolNew | kQzpolLocation | kQzpolName;
    a.newLibrary = 1;
    a.location = common::Location::database(name, 1);
    a.name = name;
    qzpol* ol = qzpolcreate(env, *cx, a);
    EXPECT_TRUE(ol) << env.errors().last();
    if (ol) make("PROCEDURE p IS BEGIN NULL; END;", ol->ns);
    return ol;
  };
  qzpol* a = openNew("LIBA");
  qzpol* b = openNew("LIBB");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(qzpolsave(env, b, 0, 0, 0), 0u) << env.errors().last();
  // Saving A commits the connection's transaction, which held both locks.
  ASSERT_EQ(qzpolsave(env, a, 0, 0, 0), 0u) << env.errors().last();
  std::unique_ptr<db::Session> other;
  ASSERT_TRUE(db::Session::logon("/", db::kLogonNormal, other).ok());
  EXPECT_EQ(qzplilock(env, *other, *b->storage), kQzpliLock);
  EXPECT_EQ(qzplilock(env, *other, *a->storage), kQzpliLock);
  env.errors().clear();
  other.reset();
  EXPECT_EQ(qzpoldestroy(env, a, 1), 0u);
  EXPECT_EQ(qzpoldestroy(env, b, 1), 0u);
}

TEST_P(LibraryScenarioTest, LeavingADatabaseClosesItsOpenLibrariesAfterSaving) {
  if (!database()) GTEST_SKIP() << "database libraries only";
  int asked = 0;
  cx->confirmHook = [&](common::Env&, qzpcx&, common::MsgCode, std::span<const std::string_view>,
                        int& answer) {
    ++asked;
    answer = 1;
    return common::MsgCode{0};
  };
  qzpolattrs a;
  a.mask = kQzpolNew | kQzpolLocation | kQzpolName;
  a.newLibrary = 1;
  a.location = where();
  a.name = "COUNTERS";
  qzpol* ol = qzpolcreate(env, *cx, a);
  ASSERT_TRUE(ol) << env.errors().last();
  make("PROCEDURE p IS BEGIN NULL; END;", ol->ns);
  ASSERT_EQ(qzplupurgeolddb(env, *cx, conn.get()), 0u) << env.errors().last();
  EXPECT_EQ(qzpcx04ollfind(*cx, "COUNTERS"), nullptr);
  EXPECT_EQ(asked, 1);
  // What was asked to be saved is there.
  qzpliattrs r;
  r.mask = kQzpliMode | kQzpliLocation | kQzpliName;
  r.mode = kQzpliRead;
  r.location = where();
  r.name = "COUNTERS";
  auto h = qzpliopen(env, cx.get(), r);
  ASSERT_TRUE(h) << env.errors().last();
  EXPECT_EQ(h->items.size(), 1u);
  qzpliclose(env, h, false);
}

INSTANTIATE_TEST_SUITE_P(FileAndDatabase, LibraryScenarioTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Database" : "File"; });

}  // namespace

