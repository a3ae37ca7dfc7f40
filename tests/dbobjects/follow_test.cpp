// The model follows what another process commits while it is held: DDL,
// grants and revokes show at the next look, a look with nothing changed
// reads nothing, and the session's own DDL stays followed exactly without
// hiding a change another process made before it.
#include <cstdlib>
#include <fstream>

#include "dbobjects/qzpdbfollow.h"
#include "dbobjects/qzpdbtree.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "session_fixture.h"

namespace {

using namespace qz;

class Follow : public dbobjfx::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    script("fixture.sql");
  }
  // Statements run by hvsql, a process of its own, on the same database.
  void elsewhere(const std::string& sql) {
    const std::filesystem::path in = dir / "elsewhere.sql", out = dir / "elsewhere.out";
    std::ofstream(in) << sql << "\n";
    const std::string command = std::string(HVSQL_PATH) + " / < '" + in.string() + "' > '" + out.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << sql;
    std::ifstream got(out);
    const std::string text((std::istreambuf_iterator<char>(got)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
  }
  // The model as a look shows it: what moved is followed first.
  std::string look(std::string_view owner = "SCOTT") {
    EXPECT_EQ(qzpdbfollow(env, node()), 0u);
    std::string out;
    EXPECT_EQ(qzpdbtree(env, node(), owner, out), 0u) << env.errors().last();
    return out;
  }
  std::vector<std::string> owners() {
    EXPECT_EQ(qzpdbosync(env, node()), 0u);
    std::vector<std::string> names;
    for (const auto& o : node().owners) names.push_back(o->name);
    return names;
  }
  std::vector<std::string> runs() {
    std::vector<std::string> r(node().runs.begin() + static_cast<std::ptrdiff_t>(seen), node().runs.end());
    seen = node().runs.size();
    return r;
  }
  static bool has(const std::string& text, std::string_view what) { return text.find(what) != std::string::npos; }
  std::size_t seen = 0;
};

TEST_F(Follow, AnotherProcessesDdlShowsAtTheNextLook) {
  const std::string first = look();
  runs();
  // Nothing changed: the next look reads nothing.
  EXPECT_EQ(look(), first);
  EXPECT_TRUE(runs().empty());

  elsewhere(
      "create table scott.newt (a number);\n"
      "alter table scott.emp add (bonus number);\n"
      "create or replace procedure scott.hello is begin nothing_here; end;\n/\n"
      "create user zed identified by z;\n"
      "create table zed.zt (a number);");
  const std::string second = look();
  EXPECT_TRUE(has(second, "    NEWT\n")) << second;
  EXPECT_TRUE(has(second, "BONUS (NUMBER)")) << second;
  // A unit that stays is read again with its details: now invalid, with
  // its message.
  EXPECT_TRUE(has(second, "HELLO* (Procedure)\n")) << second;
  EXPECT_TRUE(has(second, "nothing_here") || has(second, "NOTHING_HERE")) << second;
  const auto now = owners();
  EXPECT_NE(std::find(now.begin(), now.end(), "ZED"), now.end());
  EXPECT_TRUE(has(look("ZED"), "    ZT\n"));
}

// The session's own DDL is followed exactly (only what it touched is read);
// a change another process made before it still shows.
TEST_F(Follow, OwnDdlStaysExactAndHidesNoChangeOfAnotherProcess) {
  look();
  runs();
  exec("ALTER TABLE scott.dept ADD (budget NUMBER(10, 2))");
  EXPECT_TRUE(has(look(), "BUDGET (NUMBER(10, 2))"));
  EXPECT_EQ(runs(), (std::vector<std::string>{"ALL_COLUMNS SCOTT DEPT", "ALL_TRIGS SCOTT DEPT"}));

  elsewhere("create table scott.theirs (a number);");
  exec("CREATE TABLE scott.mine (a NUMBER)");
  const std::string after = look();
  EXPECT_TRUE(has(after, "    THEIRS\n")) << after;
  EXPECT_TRUE(has(after, "    MINE\n")) << after;
}

// Grants and revokes of another process change what a user sees of the
// database: the owner list and the lists follow them.
TEST_F(Follow, GrantsAndRevokesOfAnotherProcessShow) {
  exec("GRANT CREATE SESSION TO adam");
  ASSERT_EQ(qzpoclogon(env, *cx, "adam/pw", 0, 0), 0u) << env.errors().last();
  ASSERT_NE(cx->databaseNode, nullptr);
  // SYSTEM owns the public library sequence.
  EXPECT_EQ(owners(), (std::vector<std::string>{"ADAM", "SCOTT", "SYSTEM"}));
  const std::string before = look();
  EXPECT_TRUE(has(before, "    EMP\n")) << before;
  EXPECT_FALSE(has(before, "    DEPT\n")) << before;

  elsewhere("revoke select on scott.emp from adam;");
  EXPECT_EQ(qzpdbfollow(env, node()), 0u);
  EXPECT_EQ(owners(), (std::vector<std::string>{"ADAM", "SYSTEM"}));

  elsewhere("grant select on scott.dept to adam;");
  const std::string after = look();
  EXPECT_TRUE(has(after, "    DEPT\n")) << after;
  EXPECT_FALSE(has(after, "    EMP\n")) << after;
}

// A refresh reads everything again at the next look, and each record's
// watchers hear that it was invalidated.
TEST_F(Follow, ARefreshReadsEverythingAgain) {
  look();
  const std::vector<std::string> firstRead = runs();
  qzpow* scott = qzpowifind(node(), "SCOTT");
  ASSERT_NE(scott, nullptr);
  qzpso* point = qzptyifind(*scott, "POINT");
  ASSERT_NE(point, nullptr);
  std::vector<std::uint32_t> onNode, onScott, onPoint;
  const auto bits = [](common::Env&, void* data, std::uint32_t b, void*, void*) -> common::MsgCode {
    static_cast<std::vector<std::uint32_t>*>(data)->push_back(b);
    return 0;
  };
  node().listeners.add(kQzpdbEvOwnersInvalidated, bits, &onNode);
  scott->listeners.add(kQzpowEvUnitsInvalidated | kQzpowEvTablesInvalidated | kQzpowEvTypesInvalidated, bits,
                       &onScott);
  point->listeners.list().add(kQzptyEvInvalidated, bits, &onPoint);
  ASSERT_EQ(qzpdbrefresh(env, node()), 0u);
  EXPECT_EQ(onNode, std::vector<std::uint32_t>{kQzpdbEvOwnersInvalidated});
  EXPECT_EQ(onScott, (std::vector<std::uint32_t>{kQzpowEvUnitsInvalidated, kQzpowEvTablesInvalidated,
                                                 kQzpowEvTypesInvalidated}));
  EXPECT_EQ(onPoint, std::vector<std::uint32_t>{kQzptyEvInvalidated});
  look();
  EXPECT_EQ(runs(), firstRead);
}

}  // namespace
