// What a session drops of a database when its connection changes: the
// stubs standing for database objects, the compiled units the library cache
// read from the database, and the invalidation of units that depend on
// database objects; restricted mode keeps all but the dependency stubs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "core/environment.h"
#include "engine/image.h"
#include "foundation/qzfcakgl.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcxengine.h"
#include "foundation/qzpcxhvs.h"
#include "foundation/qzpoc.h"
#include "units/qzplupurge.h"
#include "units/qzpns.h"
#include "units_fixture.h"

namespace {

using namespace qz;
using engine::cache::Entry;
using engine::cache::Key;
using engine::cache::Namespace;
using engine::cache::Part;

class Purge : public unitsfx::UnitTest {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qzpgXXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    core::setEnv("HALVEC_DATA_DIR", dir.string());
    // The session needs its engine instance (its library cache); the
    // engine is installed for this test only.
    installed = qzpcxinstalledengine() == nullptr;
    qzpcxhvsinstall();
    UnitTest::SetUp();
    ASSERT_TRUE(cx->instance);
  }
  void TearDown() override {
    UnitTest::TearDown();
    if (installed) qzpcxsetengine(nullptr);
    core::unsetEnv("HALVEC_DATA_DIR");
    std::filesystem::remove_all(dir);
  }
  qzppu* stub(const char* name, std::uint32_t which) {
    qzppuattrs a;
    std::uint32_t wa = pa::kKind, wb = pb::kExplicitName;
    if (which == kQzppuDependencyStub) wa |= pa::kDependencyStub;
    if (which == kQzppuStoredStub) wb |= pb::kStoredStub;
    if (which == kQzppuDebugStub) wb |= pb::kDebugStub;
    a.words(wa, wb);
    a.kind = kQzppuProcedureSpec;
    a.explicitName.text = name;
    a.dependencyStub = a.storedStub = a.debugStub = 1;
    qzppu* u = qzppucreate(env, *cx, a);
    EXPECT_NE(u, nullptr) << name << " " << top();
    return u;
  }
  bool alive(const qzppu* u) { return cx->rootNamespace->units.contains(const_cast<qzppu*>(u)); }
  void cache(const std::string& name, Entry::Origin origin) {
    auto unit = std::make_shared<engine::image::CompiledUnit>();
    qzfca04kglgob(env, *cx, key(name), unit, origin);
  }
  static Key key(const std::string& name) { return {Namespace::Code, "SCOTT", name, Part::Spec}; }
  bool cached(const std::string& name) { return static_cast<bool>(cx->instance->cache.find(key(name))); }
  common::MsgCode disconnect() {
    qzpcxattrs s;
    s.mask = {kQzpcxMore, kQzpcxMore, w3::kService};
    s.service = nullptr;
    return qzpcxset(*cx, s);
  }

  std::filesystem::path dir;
  bool installed = false;
};

TEST_F(Purge, SwitchDropsWhatCameFromTheOldDatabase) {
  qzppu* dep = stub("DEP", kQzppuDependencyStub);
  qzppu* stored = stub("STORED", kQzppuStoredStub);
  qzppu* debug = stub("DBG", kQzppuDebugStub);
  qzppu* user = make("PROCEDURE USER_P IS BEGIN NULL; END;");
  qzppu* plain = make("PROCEDURE PLAIN IS BEGIN NULL; END;");
  ASSERT_TRUE(dep && stored && debug && user && plain);
  user->depDependsOn.append(stored);
  user->setFlag(kQzppuCompiled, true);
  plain->setFlag(kQzppuCompiled, true);
  cache("FROM_DB", Entry::Origin::Database);
  cache("LOCAL", Entry::Origin::Client);

  ASSERT_EQ(qzpoclogon(env, *cx, "/", 0, 0), 0u) << top();
  ASSERT_EQ(disconnect(), 0u) << top();
  EXPECT_FALSE(alive(dep));
  EXPECT_FALSE(alive(stored));
  EXPECT_FALSE(alive(debug));
  ASSERT_TRUE(alive(user));
  EXPECT_FALSE(user->is(kQzppuCompiled));  // it depended on a database object
  EXPECT_TRUE(plain->is(kQzppuCompiled));
  EXPECT_FALSE(cached("FROM_DB"));
  EXPECT_TRUE(cached("LOCAL"));
}

TEST_F(Purge, RestrictedModeKeepsTheOldDatabasesUnits) {
  qzppu* dep = stub("DEP", kQzppuDependencyStub);
  qzppu* stored = stub("STORED", kQzppuStoredStub);
  cache("FROM_DB", Entry::Origin::Database);
  ASSERT_EQ(qzpoclogon(env, *cx, "/", 0, 0), 0u) << top();
  cx->mode |= kQzpcxRestricted | kQzpcxFeaturePurge;
  ASSERT_EQ(disconnect(), 0u) << top();
  EXPECT_FALSE(alive(dep));  // dependency stubs always go with the database
  EXPECT_TRUE(alive(stored));
  EXPECT_FALSE(cached("FROM_DB"));
}

TEST_F(Purge, UsersOfAPurgedDependencyStubLoseTheirCompiledForm) {
  // As a session purges without the old-database pass: the stub's users
  // would otherwise keep a form compiled against the old table.
  cx->mode &= ~kQzpcxFeaturePurge;
  qzppu* dep = stub("EMP", kQzppuDependencyStub);
  qzppu* user = make("PROCEDURE READS_EMP IS BEGIN NULL; END;");
  qzppu* plain = make("PROCEDURE PLAIN IS BEGIN NULL; END;");
  ASSERT_TRUE(dep && user && plain);
  user->depDependsOn.append(dep);
  user->setFlag(kQzppuCompiled, true);
  plain->setFlag(kQzppuCompiled, true);
  ASSERT_EQ(qzplupurgedblus(env, *cx), 0u) << top();
  EXPECT_FALSE(alive(dep));
  ASSERT_TRUE(alive(user));
  EXPECT_FALSE(user->is(kQzppuCompiled));
  EXPECT_TRUE(user->depDependsOn.empty());
  EXPECT_TRUE(plain->is(kQzppuCompiled));
}

TEST_F(Purge, PinnedDatabaseUnitGoesStaleAndLeavesWithItsPin) {
  auto unit = std::make_shared<engine::image::CompiledUnit>();
  engine::cache::Pin held = qzfca04kglgob(env, *cx, key("HELD"), unit, Entry::Origin::Database);
  ASSERT_EQ(qzplupurgedblus(env, *cx), 0u);
  EXPECT_TRUE(held.stale());
  EXPECT_FALSE(cached("HELD"));
  held.release();
  EXPECT_EQ(cx->instance->cache.purge(), 1u);
}

}  // namespace
