// The dictionary runner in a session: entries run in execution contexts on
// the second connection when there is one, and the switch to it is undone
// on every path, also for nested runs.
#include <functional>

#include "dbobjects/qzddeicd.h"
#include "dbobjects/qzdderun.h"
#include "foundation/qzhvs.h"
#include "session_fixture.h"

namespace {

using namespace qz;

// What the session looks like from inside a row callback.
struct Seen {
  std::uint16_t mode = 0;
  qzpochost* host = nullptr;
  db::Session* mainService = nullptr;
  qzpochost* kernelHost = nullptr;
  bool operator==(const Seen&) const = default;
};

class RunnerTest : public dbobjfx::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    exec("CREATE USER scott IDENTIFIED BY tiger");
    exec("GRANT CREATE SESSION TO scott");
    for (const char* t : {"a", "b", "c"}) exec(std::string("CREATE TABLE scott.") + t + " (x NUMBER)");
  }
  void TearDown() override {
    detachSecond();
    SessionTest::TearDown();
  }

  // A second connection of the session, as the connect callback makes it.
  void attachSecond() {
    std::unique_ptr<db::Session> s;
    ASSERT_TRUE(db::Session::logon("scott/tiger", db::kLogonNormal, s).ok());
    second = std::move(s);
    secondHost.session = second.get();
    cx->connection->second.service = second.get();
    cx->secondHost = &secondHost;
  }
  void detachSecond() {
    if (!second) return;
    cx->connection->second.service = nullptr;
    cx->secondHost = nullptr;
    second->logoff();
    second.reset();
  }
  Seen now() {
    qzhvsinstance* in = qzhvsof(*cx);
    return {cx->hostMode, cx->currentHost, cx->connection->main.service, in ? in->host : nullptr};
  }

  std::unique_ptr<db::Session> second;
  qzpochost secondHost;
};

// Records the tables and what the session looked like at each row; can
// refuse a row or run a nested listing from one.
class Tables : public qzddesink {
 public:
  explicit Tables(RunnerTest& t) : test(t) {}
  int table(qzddecontext*, std::string_view name, std::string_view, std::string_view) override {
    names.emplace_back(name);
    seen.push_back(probe());
    if (nested && names.size() == 1) {
      Tables inner(test);
      inner.probe = probe;
      // The columns of the first table, as a row callback that opens it
      // would read them.
      nestedRc = qzdde4run(*envp, *cxp, "ALL_COLUMNS", inner, nullptr, "SCOTT", "A");
      nestedRows = inner.columns;
      afterNested = probe();
    }
    return names.size() == refuseAt ? 1 : 0;
  }
  int column(qzddecontext*, std::string_view, std::unique_ptr<qzptd>&) override {
    ++columns;
    seen.push_back(probe());
    return 0;
  }
  std::size_t columns = 0;
  RunnerTest& test;
  std::function<Seen()> probe;
  common::Env* envp = nullptr;
  qzpcx* cxp = nullptr;
  std::vector<std::string> names;
  std::vector<Seen> seen;
  std::size_t refuseAt = 0;
  bool nested = false;
  common::MsgCode nestedRc = 0;
  std::size_t nestedRows = 0;
  Seen afterNested;
};

TEST_F(RunnerTest, WithoutASecondConnectionNothingIsSwitched) {
  // The logon's debugging link is a second connection: this run goes
  // without one.
  cx->connection->second.service = nullptr;
  cx->secondHost = nullptr;
  const Seen before = now();
  Tables t(*this);
  t.probe = [this] { return now(); };
  ASSERT_EQ(qzdde5run(env, *cx, "ALL_DBTABLES", t, nullptr, "SCOTT"), 0u);
  EXPECT_EQ(t.names, (std::vector<std::string>{"A", "B", "C"}));
  for (const Seen& s : t.seen) EXPECT_TRUE(s == before);
  EXPECT_TRUE(now() == before);
}

TEST_F(RunnerTest, TheSwitchHoldsForTheRunAndIsUndoneOnEveryPath) {
  attachSecond();
  const Seen before = now();
  const Seen switched{2, &secondHost, second.get(), &secondHost};
  struct Case {
    const char* what;
    const char* entry;
    std::size_t refuseAt;
    bool fails;
    std::size_t rows;
  };
  const Case cases[] = {
      {"a run that finishes", "ALL_DBTABLES", 0, false, 3},
      {"a refusing callback", "ALL_DBTABLES", 2, true, 2},
      {"an entry that does not exist", "NO_SUCH_ENTRY", 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tables t(*this);
    t.probe = [this] { return now(); };
    t.refuseAt = c.refuseAt;
    const common::MsgCode rc = qzdde5run(env, *cx, c.entry, t, nullptr, "SCOTT");
    EXPECT_EQ(rc != 0, c.fails);
    EXPECT_EQ(t.names.size(), c.rows);
    for (const Seen& s : t.seen) EXPECT_TRUE(s == switched);
    EXPECT_TRUE(now() == before);
    env.errors().clear();
  }
}

TEST_F(RunnerTest, ANestedRunRestoresTheEnclosingRunsState) {
  attachSecond();
  const Seen before = now();
  const Seen switched{2, &secondHost, second.get(), &secondHost};
  Tables t(*this);
  t.probe = [this] { return now(); };
  t.nested = true;
  t.envp = &env;
  t.cxp = cx.get();
  ASSERT_EQ(qzdde5run(env, *cx, "ALL_DBTABLES", t, nullptr, "SCOTT"), 0u);
  EXPECT_EQ(t.nestedRc, 0u) << common::errorText(*env.errors().entry(-1));
  EXPECT_EQ(t.nestedRows, 1u);
  EXPECT_TRUE(t.afterNested == switched);
  EXPECT_EQ(t.names.size(), 3u);
  EXPECT_TRUE(now() == before);
}

TEST_F(RunnerTest, KindMasksChooseTheTypeArguments) {
  Tables t(*this);
  // No kind that names a type, or only the partial kinds: nothing runs.
  EXPECT_EQ(qzdde1run(env, *cx, "SOME_PROGUNITS", t, nullptr, std::nullopt, 0), 0u);
  EXPECT_EQ(qzdde1run(env, *cx, "SOME_PROGUNITS", t, nullptr, std::nullopt, 0x50), 0u);
  // Eight kinds are too many.
  EXPECT_EQ(qzdde1run(env, *cx, "SOME_PROGUNITS", t, nullptr, std::nullopt, 0x3CAC), kQzddeTooManyTypes);
  EXPECT_EQ(env.errors().last(), kQzddeTooManyTypes);
}

// Every database is made with its Java packages.
TEST_F(RunnerTest, JavaIsPresentAndInitAgrees) {
  int flag = 7;
  EXPECT_EQ(qzddeisjavapresent(env, *cx, flag), 0u);
  EXPECT_EQ(flag, 1);
  const int depth = env.errors().count();
  EXPECT_EQ(qzddeinit(env, *cx), 0u);
  EXPECT_EQ(env.errors().count(), depth);
}

}  // namespace
