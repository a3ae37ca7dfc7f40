// The session's seam to the engine: what a session asks of an installed
// engine, and what it reports when none is installed.
#include <algorithm>
#include <gtest/gtest.h>

#include "foundation/qzpcxengine.h"
#include "foundation/qzpoc.h"
#include "session_fixture.h"

namespace {

using namespace qz;
using fixtures::standardAttrs;
using fixtures::words;

// Counts what the session asks of it and keeps arguments for the tests to check. The refuse flags
// start off, and a test turns one on between calls to make that request fail.
class RecordingEngine : public qzpcxengine {
 public:
  std::string version() override { return "Halvec Engine 1.0"; }
  common::MsgCode start(common::Env& env, qzpcx&) override {
    ++starts;
    if (refuseStart) env.errors().push(kQzpcxEngineRefused);
    return refuseStart ? kQzpcxEngineRefused : 0;
  }
  void stop(common::Env&, qzpcx&) override { ++stops; }
  common::MsgCode updateTables(common::Env&, qzpcx& cx) override {
    ++updates;
    lastBuiltins = cx.builtinRows ? cx.builtinRows->size() : 0;
    // Returns a bare 1 and pushes no error, so the kQzpcxEngineRefused that the tests see has to
    // come from the session's own handling.
    return refuseTables ? 1 : 0;
  }
  common::MsgCode setUserName(common::Env&, qzpcx&, std::string_view name) override {
    users.emplace_back(name);
    return refuseUser ? 1 : 0;
  }
  void bindHost(common::Env&, qzpcx&, qzpochost* host, int which) override {
    binds.push_back({host, which});
  }

  int starts = 0, stops = 0, updates = 0;
  std::size_t lastBuiltins = 0;
  bool refuseStart = false, refuseTables = false, refuseUser = false;
  std::vector<std::string> users;
  std::vector<std::pair<qzpochost*, int>> binds;
};

class Engine : public fixtures::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // The session layer gets the address of a member of this fixture, so TearDown has to uninstall
    // it before the object goes.
    qzpcxsetengine(&engine);
  }
  void TearDown() override {
    qzpcxsetengine(nullptr);
    SessionTest::TearDown();
  }
  RecordingEngine engine;
};

TEST_F(Engine, SessionUsesTheInstalledEngine) {
  {
    auto h = make();
    EXPECT_FALSE(h->engineAbsent);
    EXPECT_TRUE(h->canCompile);
    EXPECT_EQ(engine.starts, 1);
    EXPECT_GE(engine.updates, 1);
    EXPECT_EQ(engine.lastBuiltins, 1u);  // STANDARD reached the engine

    qzpcxattrs v;
    words(v, w1::kEngineVersion, 0, 0);
    ASSERT_EQ(qzpcxget(*h, v), 0u);
    EXPECT_EQ(v.engineVersion.copy, "Halvec Engine 1.0");

    qzpcxattrs u;
    words(u, 0, w2::kUserName, 0);
    u.userName.text = "SCOTT";
    ASSERT_EQ(qzpcxset(*h, u), 0u);
    EXPECT_EQ(engine.users, (std::vector<std::string>{"SCOTT"}));
    engine.refuseUser = true;
    u.userName.text = "OTHER";
    EXPECT_EQ(qzpcxset(*h, u), kQzpcxUserRefused);
    // The engine's refusal leaves the session on its earlier name.
    EXPECT_EQ(h->userName, "SCOTT");

    engine.refuseTables = true;
    qzpcxattrs w;
    words(w, 0, w2::kEngineWord, 0);
    w.engineWord = 12;
    EXPECT_EQ(qzpcxset(*h, w), kQzpcxEngineRefused);
    // Lifted before the block ends, so that nothing the teardown may ask of the engine is refused.
    engine.refuseTables = false;
  }
  // The handle went out of scope with the block, so the session has ended by now and its one start
  // is matched by one stop.
  EXPECT_EQ(engine.stops, 1);
}

TEST_F(Engine, RefusalsFailCreationAndReleaseEverything) {
  engine.refuseStart = true;
  auto a = standardAttrs();
  EXPECT_EQ(qzpcccreate(env, a), nullptr);
  EXPECT_EQ(env.errors().last(), kQzpcxEngineRefused);
  EXPECT_EQ(engine.stops, 0);  // nothing was started

  engine.refuseStart = false;
  engine.refuseTables = true;
  env.errors().clear();
  EXPECT_EQ(qzpcccreate(env, a), nullptr);
  EXPECT_EQ(env.errors().last(), kQzpcxEngineRefused);
  EXPECT_EQ(engine.stops, 1);  // what was started is ended
}

TEST_F(Engine, ConnectionsAreBoundToTheEngine) {
  fixtures::DbDir dir;
  auto h = make();
  ASSERT_EQ(qzpoclogon(env, *h, "/", 0, 0), 0u);
  // The main connection's bind (the debugging link's second connection is
  // bound after it).
  auto main = std::find_if(engine.binds.rbegin(), engine.binds.rend(), [](const auto& b) { return b.second == 1; });
  ASSERT_NE(main, engine.binds.rend());
  EXPECT_EQ(main->first, h->currentHost);
  ASSERT_EQ(qzpocl0logoff(env, *h), 0u);
  // The search runs backwards from the newest bind. If the logoff bound nothing, it would find the
  // logon's bind again and the comparison with the default host would fail.
  main = std::find_if(engine.binds.rbegin(), engine.binds.rend(), [](const auto& b) { return b.second == 1; });
  EXPECT_EQ(main->first, h->defaultHost.get());
}

}  // namespace
