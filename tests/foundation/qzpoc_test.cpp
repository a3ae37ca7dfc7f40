// The database connection of a session: connect strings, logon and log-off,
// switching with its observer events, the handle registry, and passwords
// that never come back out.
#include <gtest/gtest.h>

#include "db/session.h"
#include "db/statement.h"
#include "exec/qzppr.h"
#include "fixtures.h"
#include "foundation/qzpdi.h"
#include "foundation/qzper.h"
#include "foundation/qzphd.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpup.h"
#include "session_fixture.h"

namespace {

using namespace qz;
using fixtures::words;

TEST(ConnectString, Table) {
  struct Row {
    const char* text;
    bool ok;
    const char* user;      // null: absent
    const char* password;  // null: absent
    const char* database;  // null: absent
  };
  const Row rows[] = {
      {"scott/tiger@prod", true, "scott", "tiger", "prod"},
      {"scott/tiger", true, "scott", "tiger", nullptr},
      {"/", true, nullptr, nullptr, nullptr},
      {"/@prod", true, nullptr, nullptr, "prod"},
      {"scott/", true, "scott", "", nullptr},
      {"scott/@prod", true, "scott", "", "prod"},
      {"scott/ti/ger@a@b", true, "scott", "ti/ger", "a@b"},
      {"scott", false, nullptr, nullptr, nullptr},
      {"", false, nullptr, nullptr, nullptr},
      {"/tiger", false, nullptr, nullptr, nullptr},
      {"/@", false, nullptr, nullptr, nullptr},
      {"@prod", false, nullptr, nullptr, nullptr},
      // Hostile text is taken as it stands, never interpreted.
      {"a'; DROP USER x;--/p\"w@d b", true, "a'; DROP USER x;--", "p\"w", "d b"},
      {"u/p\n@\x01" "db", true, "u", "p\n", "\x01" "db"},
      {"\xc3\xa9/\xe2\x82\xac@\xf0\x9f\x98\x80", true, "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"},
      {"//", false, nullptr, nullptr, nullptr},
      {"/@@", true, nullptr, nullptr, "@"},
  };
  for (const Row& r : rows) {
    common::Env env;
    qzpocconnparts parts;
    common::MsgCode rc = qzpocconnstrparse(env, r.text, parts);
    EXPECT_EQ(rc == 0, r.ok) << r.text;
    if (!r.ok) {
      EXPECT_EQ(rc, kQzpocBadConnect) << r.text;
      EXPECT_TRUE(env.errors().entry(-1)->args.empty()) << r.text;  // the text is never quoted
      continue;
    }
    EXPECT_EQ(parts.user.has_value(), r.user != nullptr) << r.text;
    if (r.user) {
      EXPECT_EQ(*parts.user, r.user);
    }
    EXPECT_EQ(parts.password.has_value(), r.password != nullptr) << r.text;
    if (r.password) {
      EXPECT_EQ(std::string_view(parts.password->data(), parts.password->size()), r.password);
    }
    EXPECT_EQ(parts.database.has_value(), r.database != nullptr) << r.text;
    if (r.database) {
      EXPECT_EQ(*parts.database, r.database);
    }
  }
}

TEST(ConnectString, LongTextIsSplitWholly) {
  common::Env env;
  const std::string user(100000, 'u'), pw(100000, 'p'), dbname(100000, 'd');
  qzpocconnparts parts;
  ASSERT_EQ(qzpocconnstrparse(env, user + "/" + pw + "@" + dbname, parts), 0u);
  EXPECT_EQ(parts.user, user);
  ASSERT_TRUE(parts.password);
  EXPECT_EQ(parts.password->size(), pw.size());
  EXPECT_EQ(parts.database, dbname);
  EXPECT_EQ(qzpcxstrippassword(user + "/" + pw + "@" + dbname), user + "@" + dbname);
}

TEST(ConnectString, KeptWithoutPassword) {
  struct Row {
    const char* given;
    const char* kept;
  };
  for (Row r : {Row{"scott/tiger@prod", "scott@prod"}, Row{"scott/tiger", "scott"},
                Row{"/", "/"}, Row{"/@prod", "/@prod"}, Row{"scott/@prod", "scott@prod"},
                Row{"a/b/c", "a"}, Row{"scott", "scott"}, Row{"/x/y@z", "/@z"}})
    EXPECT_EQ(qzpcxstrippassword(r.given), r.kept) << r.given;
}

TEST(ServerVersion, ParseAndCompare) {
  EXPECT_EQ(qzpocparseversion("Halvec Database Release 8.1.7.0.0 - Production"), 0x8107000u);
  EXPECT_EQ(qzpocparseversion("7.3.2.0.0"), 0x7302000u);
  EXPECT_EQ(qzpocparseversion("no digits at all"), 0u);
  EXPECT_EQ(qzpocparseversion("Release-x 9.2"), 0x9200000u);
  // Parts that do not fit their fields are not packed into another version.
  EXPECT_EQ(qzpocparseversion("8.16.0.0.0"), 0u);
  EXPECT_EQ(qzpocparseversion("8.1.256.0.0"), 0u);
  EXPECT_EQ(qzpocparseversion("99999999999.1"), 0u);
  EXPECT_EQ(qzpocparseversion("255.15.255.15.255"), 0xffffffffu);

  const std::uint32_t v = 0x8105000, lo = 0x7302000, hi = 0x9000000;
  struct Row {
    int mode;
    std::uint32_t a, b;
    int want;
  };
  const Row rows[] = {{0, v, 0, 1},  {0, lo, 0, 0}, {1, hi, 0, 1}, {1, v, 0, 0}, {2, v, 0, 1},
                      {3, lo, 0, 1}, {3, v, 0, 0},  {4, v, 0, 1},  {4, hi, 0, 0}, {5, lo, hi, 1},
                      {5, hi, lo, 1}, {5, lo, v, 0}, {6, v, v, 0}};
  for (const Row& r : rows)
    EXPECT_EQ(qzpocvcompareversion(v, r.a, r.b, r.mode), r.want) << r.mode << " " << r.a;
  for (int mode = 0; mode < 6; ++mode) EXPECT_EQ(qzpocvcompareversion(0, 0, 0, mode), 0);
}

class Conn : public fixtures::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    h = make();
    cx = h.get();
    capture(*cx);
  }
  // Records the session's events in order.
  void watch() {
    cx->observers->add(0x400 | 0x200, [](common::Env&, void* data, std::uint32_t bits, void*, void*) {
      static_cast<std::vector<std::uint32_t>*>(data)->push_back(bits);
      return common::MsgCode{0};
    }, &events);
  }
  std::unique_ptr<db::Session> admin() {
    std::unique_ptr<db::Session> s;
    EXPECT_TRUE(db::Session::logon("/", 0, s).ok());
    return s;
  }

  fixtures::DbDir dir;
  qzpcxhandle h;
  qzpcx* cx = nullptr;
  std::vector<std::uint32_t> events;
};

TEST_F(Conn, LogonSwitchesAndNotifiesInOrder) {
  watch();
  ASSERT_EQ(qzpoclogon(env, *cx, "/", 0, 0), 0u) << shown;
  EXPECT_EQ(events, (std::vector<std::uint32_t>{0x200}));  // nothing was connected before
  EXPECT_EQ(qzpocisconnected(env, *cx, 0), 1);
  EXPECT_EQ(cx->logonWord, 1);
  EXPECT_NE(cx->databaseNode, nullptr);
  qzpcxattrs g;
  words(g, w1::kCurrentHost, 0, w3::kService);
  ASSERT_EQ(qzpcxget(*cx, g), 0u);
  ASSERT_NE(g.currentHost, nullptr);
  EXPECT_EQ(g.currentHost->session, g.service);
  EXPECT_EQ(shown, "");  // the stub check found nothing to say

  // A second connection given by the host: 0x400 before, 0x200 after.
  auto other = admin();
  events.clear();
  qzpcxattrs s;
  words(s, 0, 0, w3::kService);
  s.service = other.get();
  ASSERT_EQ(qzpcxset(*cx, s), 0u);
  EXPECT_EQ(events, (std::vector<std::uint32_t>{0x400, 0x200}));
  EXPECT_EQ(cx->connection->main.service, other.get());
  EXPECT_EQ(cx->logonWord, 0);  // the host's connection is not the session's to end

  // The same connection again: nothing, even while a run holds it.
  events.clear();
  cx->mode |= kQzpcxRunHoldsConnection;
  EXPECT_EQ(qzpcxset(*cx, s), 0u);
  EXPECT_TRUE(events.empty());
  s.service = nullptr;
  EXPECT_EQ(qzpcxset(*cx, s), kQzpcxRunHolds);
  EXPECT_TRUE(events.empty());
  cx->mode &= ~kQzpcxRunHoldsConnection;

  // No connection at all: the user name goes too.
  cx->userName = "ADMIN";
  ASSERT_EQ(qzpcxset(*cx, s), 0u);
  EXPECT_EQ(events, (std::vector<std::uint32_t>{0x400}));
  EXPECT_EQ(cx->currentHost, cx->defaultHost.get());
  EXPECT_EQ(cx->userName, "");
  EXPECT_EQ(cx->databaseNode, nullptr);
}

TEST_F(Conn, SecondConnectionLeavesTheMainOneAlone) {
  ASSERT_EQ(qzpoclogon(env, *cx, "/", 0, 1), 0u);
  EXPECT_EQ(qzpocisconnected(env, *cx, 0), 0);
  EXPECT_EQ(qzpocisconnected(env, *cx, 1), 1);
  EXPECT_EQ(cx->logonWord, 0);
  EXPECT_EQ(cx->secondHost->session, cx->connection->second.service);
  std::string user;
  ASSERT_EQ(qzpocorauser(env, *cx, user), 0u);
  EXPECT_FALSE(user.empty());
  ASSERT_EQ(qzpocl0logoff(env, *cx), 0u);
  EXPECT_EQ(qzpocisconnected(env, *cx, 1), 0);
  EXPECT_EQ(cx->secondHost, cx->defaultHost.get());
  EXPECT_EQ(qzpocorauser(env, *cx, user), kQzpocNoService);
}

TEST_F(Conn, LogoffCommitsTheSessionsOwnWork) {
  {
    auto a = admin();
    ASSERT_TRUE(a->createUser("SCOTT", db::Secret("tiger")).ok());
    ASSERT_TRUE(a->execute("GRANT CREATE SESSION, CREATE TABLE, CREATE VIEW, CREATE SEQUENCE, CREATE PROCEDURE, CREATE TRIGGER TO scott").ok());
  }
  ASSERT_EQ(qzpoclogon(env, *cx, "scott/tiger", 0, 0), 0u);
  db::Session* s = cx->connection->main.service;
  ASSERT_TRUE(s->execute(R"(CREATE TABLE "SCOTT.T"(x INTEGER))").ok());
  ASSERT_TRUE(s->execute(R"(INSERT INTO "SCOTT.T" VALUES (1))").ok());
  ASSERT_EQ(qzpocl0logoff(env, *cx), 0u);
  EXPECT_EQ(cx->currentHost, cx->defaultHost.get());
  EXPECT_EQ(cx->logonWord, 0);

  std::unique_ptr<db::Session> check;
  ASSERT_TRUE(db::Session::logon("scott/tiger", 0, check).ok());
  db::Statement st;
  ASSERT_TRUE(st.prepare(*check, R"(SELECT count(*) FROM "SCOTT.T")").ok());
  ASSERT_TRUE(st.execute().ok());
  ASSERT_TRUE(st.fetch().ok());
  EXPECT_EQ(db::toText(st.value(1)), "1");
}

TEST_F(Conn, TeardownEndsAnOwnedConnectionWithItsWorkCommitted) {
  {
    auto a = admin();
    ASSERT_TRUE(a->createUser("SCOTT", db::Secret("tiger")).ok());
    ASSERT_TRUE(a->execute("GRANT CREATE SESSION, CREATE TABLE, CREATE VIEW, CREATE SEQUENCE, CREATE PROCEDURE, CREATE TRIGGER TO scott").ok());
  }
  ASSERT_EQ(qzpoclogon(env, *cx, "scott/tiger", 0, 0), 0u);
  db::Session* s = cx->connection->main.service;
  ASSERT_TRUE(s->execute(R"(CREATE TABLE "SCOTT.T"(x INTEGER))").ok());
  ASSERT_TRUE(s->execute(R"(INSERT INTO "SCOTT.T" VALUES (7))").ok());
  EXPECT_EQ(qzpcxdestroy(h.release()), 0u);

  std::unique_ptr<db::Session> check;
  ASSERT_TRUE(db::Session::logon("scott/tiger", 0, check).ok());
  db::Statement st;
  ASSERT_TRUE(st.prepare(*check, R"(SELECT x FROM "SCOTT.T")").ok());
  ASSERT_TRUE(st.execute().ok());
  ASSERT_TRUE(st.fetch().ok());
  EXPECT_EQ(db::toText(st.value(1)), "7");
}

// A commit that fails at log-off is reported; the log-off still completes.
TEST_F(Conn, FailedCommitAtLogoffIsReported) {
  ASSERT_EQ(qzpoclogon(env, *cx, "/", 0, 0), 0u);
  ASSERT_TRUE(cx->connection->main.service->logoff().ok());  // ended behind the session's back
  EXPECT_EQ(qzpocl0logoff(env, *cx), kQzpocCommit);
  ASSERT_FALSE(env.errors().entry(-1)->args.empty());
  EXPECT_NE(env.errors().entry(-1)->args[0].find("1012"), std::string::npos);
  EXPECT_EQ(qzpocisconnected(env, *cx, 0), 0);
  EXPECT_EQ(cx->currentHost, cx->defaultHost.get());
  EXPECT_TRUE(cx->connection->owned.empty());
}

// The password goes to the database only: no get, error text or output
// shows it, whether the logon succeeds or fails.
TEST_F(Conn, PasswordIsNeverShown) {
  const std::string secret = "Zq7-very-secret-pw";
  {
    auto a = admin();
    ASSERT_TRUE(a->createUser("SCOTT", db::Secret(secret)).ok());
    ASSERT_TRUE(a->execute("GRANT CREATE SESSION TO scott").ok());
  }
  std::string good = "scott/" + secret;
  std::string bad = "scott/" + secret + "X";
  std::string badDb = "scott/" + secret + "@no/such/db";
  EXPECT_NE(qzpoclogon(env, *cx, bad, 0, 0), 0u);
  EXPECT_NE(qzpoclogon(env, *cx, badDb, 0, 0), 0u);
  EXPECT_NE(qzpoclogon(env, *cx, "/" + secret, 0, 0), 0u);
  ASSERT_EQ(qzpoclogon(env, *cx, good, 0, 0), 0u);

  qzpcxattrs a;
  words(a, 0, w2::kConnectString, 0);
  std::string given = good + "@default";
  a.connectString.text = given.c_str();
  ASSERT_EQ(qzpcxset(*cx, a), 0u);

  // Every text property, read back.
  qzpcxattrs g;
  words(g, w1::kLanguageName, w2::kConnectString, w3::kSessionName | w3::kUiText1 | w3::kUiText2);
  ASSERT_EQ(qzpcxget(*cx, g), 0u);
  EXPECT_EQ(g.connectString.copy, "scott@default");
  for (auto* t : {&g.languageName, &g.connectString, &g.sessionName, &g.uiText1, &g.uiText2})
    if (t->copy) {
      EXPECT_EQ(t->copy->find(secret), std::string::npos);
    }
  std::string user;
  ASSERT_EQ(qzpocorauser(env, *cx, user), 0u);
  EXPECT_EQ(user, "SCOTT");

  // Every error on the stack, raw and as the session prints it.
  ASSERT_GE(env.errors().count(), 3);
  for (int i = 0; i < env.errors().count(); ++i) {
    const common::ErrorEntry* e = env.errors().entry(i);
    EXPECT_EQ(common::errorText(*e).find(secret), std::string::npos);
    std::string out;
    bool tooLong = false;
    qzperformat(env, *cx, *e, out, 512, tooLong);
    EXPECT_EQ(out.find(secret), std::string::npos);
  }
  qzperperrors(env, *cx, true);
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(shown.find(secret), std::string::npos);
}

TEST_F(Conn, HandleRegistry) {
  ASSERT_EQ(qzpoclogon(env, *cx, "/", 0, 0), 0u);
  qzpochost* host = cx->currentHost;
  struct Seen {
    int calls = 0;
    std::uint32_t bits = 0;
    void* sender = nullptr;
  } one, two;
  auto fn = [](common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
    auto* s = static_cast<Seen*>(data);
    ++s->calls;
    s->bits = bits;
    s->sender = sender;
    return common::MsgCode{0};
  };
  ASSERT_EQ(qzphdaddobserver(env, *cx, host, 1, fn, &one), 0u);
  ASSERT_EQ(qzphdaddobserver(env, *cx, host, 1, fn, &two), 0u);
  EXPECT_EQ(qzphdremobserver(env, *cx, nullptr, &one), 0u);  // unknown host: nothing
  EXPECT_EQ(qzphdinvalidate(env, *cx, host), 0u);
  EXPECT_EQ(one.calls, 1);
  EXPECT_EQ(two.calls, 1);
  EXPECT_EQ(one.bits, kQzphdInvalid);
  EXPECT_EQ(one.sender, host);
  EXPECT_TRUE(cx->handles->empty());
  // The current host was invalidated: the session logged off.
  EXPECT_EQ(qzpocisconnected(env, *cx, 0), 0);

  // Shutdown tells each observer once.
  ASSERT_EQ(qzpoclogon(env, *cx, "/", 0, 0), 0u);
  ASSERT_EQ(qzphdaddobserver(env, *cx, cx->currentHost, 1, fn, &one), 0u);
  EXPECT_EQ(qzphdshutdown(env, *cx), 0u);
  EXPECT_EQ(one.calls, 2);
  EXPECT_EQ(cx->handles, nullptr);
  EXPECT_EQ(qzpocisconnected(env, *cx, 0), 0);
}

TEST_F(Conn, LayerChoiceAndSignatureMode) {
  EXPECT_EQ(qzpdivcompare(env, *cx, 0x7302000, 0, 4), 0);  // no connection
  ASSERT_EQ(qzpoclogon(env, *cx, "/", 0, 0), 0u);
  EXPECT_EQ(qzpdivcompare(env, *cx, 0x7302000, 0, 4), 1);
  EXPECT_EQ(qzpdivcompare(env, *cx, 0x8105000, 0, 4), 1);
  // The host interface compares a version of 0 like any other.
  EXPECT_EQ(qzpupvcompare(env, nullptr, 1, 0, 1), 1);
  // Without the call-interface flag, signature mode goes to the host layer.
  cx->mode &= ~kQzpcxCallInterface;
  EXPECT_EQ(qzpdivcompare(env, *cx, 0x8107000, 0, 0), 1);
}

// The debugging connection a logon's link opens: from the host's connect
// callback, else a companion of the main connection (same user and
// database), so that a password logon gets one too without the password
// being kept.
TEST_F(Conn, DebugConnectionAsksTheHostOrIsACompanion) {
  // External credentials.
  ASSERT_EQ(qzpoclogon(env, *cx, "/", 0, 0), 0u);
  ASSERT_EQ(qzpprconnect(env, *cx, cx->currentHost), 0u);
  ASSERT_EQ(qzpocisconnected(env, *cx, 1), 1);
  EXPECT_NE(cx->connection->second.service, cx->connection->main.service);
  EXPECT_EQ(cx->connection->second.service->user(), cx->connection->main.service->user());
  EXPECT_EQ(shown, "");
  ASSERT_EQ(qzpocl0logoff(env, *cx), 0u);
  EXPECT_EQ(qzpocisconnected(env, *cx, 1), 0);

  // A password logon: the companion is that user's, and no password is
  // kept for it.
  {
    auto a = admin();
    ASSERT_TRUE(a->createUser("SCOTT", db::Secret("tiger")).ok());
    ASSERT_TRUE(a->execute("GRANT CREATE SESSION, CREATE TABLE, CREATE VIEW, CREATE SEQUENCE, CREATE PROCEDURE, CREATE TRIGGER TO scott").ok());
  }
  ASSERT_EQ(qzpoclogon(env, *cx, "scott/tiger", 0, 0), 0u);
  ASSERT_EQ(qzpprconnect(env, *cx, cx->currentHost), 0u);
  ASSERT_EQ(qzpocisconnected(env, *cx, 1), 1);
  EXPECT_EQ(cx->connection->second.service->user(), "SCOTT");
  EXPECT_EQ(shown.find("tiger"), std::string::npos);
  EXPECT_EQ(env.errors().count(), 0);
  ASSERT_EQ(qzpocl0logoff(env, *cx), 0u);

  // The host's callback opens (flag 1) and ends (flag 0) the connection.
  auto debugSession = admin();
  std::vector<int> flags;
  cx->connectCallback = [&](common::Env&, qzpcx&, db::Session*& service, int flag) {
    flags.push_back(flag);
    if (flag == 1) service = debugSession.get();
    return common::MsgCode{0};
  };
  shown.clear();
  ASSERT_EQ(qzpoclogon(env, *cx, "/", 0, 0), 0u);
  EXPECT_EQ(cx->connection->second.service, debugSession.get());
  EXPECT_EQ(shown, "");
  ASSERT_EQ(qzpocl0logoff(env, *cx), 0u);
  EXPECT_EQ(flags, (std::vector<int>{1, 0}));
  EXPECT_EQ(qzpocisconnected(env, *cx, 1), 0);
  cx->connectCallback = nullptr;
}

TEST_F(Conn, LastDdlNameAndHandles) {
  std::string name;
  EXPECT_EQ(qzpoclastddlname(env, *cx, name), kQzpocNoService);
  qzpocdbkenv handles;
  ASSERT_EQ(qzpocgetdbkenv(env, *cx, handles), 0u);
  EXPECT_EQ(handles.main, nullptr);
  EXPECT_NE(handles.envHandle, nullptr);

  ASSERT_EQ(qzpoclogon(env, *cx, "/", 0, 0), 0u);
  ASSERT_TRUE(cx->connection->main.service->execute("CREATE TABLE DDL_T(x INTEGER)").ok());
  ASSERT_EQ(qzpoclastddlname(env, *cx, name), 0u) << shown;
  EXPECT_NE(name.find("DDL_T"), std::string::npos) << name;
  ASSERT_EQ(qzpocgetdbkenv(env, *cx, handles), 0u);
  EXPECT_EQ(handles.main, cx->connection->main.service);
  EXPECT_EQ(handles.flag, kQzpcxCallInterface);
}

}  // namespace

namespace {

// The host-interface road: a connection a host program made without the
// call interface. The shipped hosts always log on through the call
// interface, so only this test drives it.
TEST_F(Conn, HostInterfaceAnswersWithoutTheCallInterface) {
  ASSERT_EQ(qzpoclogon(env, *cx, "/", 0, 0), 0u) << shown;
  cx->mode &= ~kQzpcxCallInterface;
  ASSERT_NE(cx->currentHost, nullptr);
  std::string user, made;
  ASSERT_EQ(qzpuporauser(env, *cx, user), 0u) << env.errors().last();
  EXPECT_EQ(user, "ROOT");
  ASSERT_TRUE(cx->currentHost->session->execute("CREATE TABLE host_made (a NUMBER)").ok());
  ASSERT_EQ(qzpuplastddlname(env, *cx, made), 0u) << env.errors().last();
  EXPECT_EQ(made, "HOST_MADE");
  EXPECT_EQ(qzpupsigmode(env, *cx, cx->currentHost), 0u);
  EXPECT_EQ(env.errors().count(), 0);
  // What a host reports for a failed call, by what it gave.
  db::Status failed;
  failed.number = 942;
  failed.text = "table or view does not exist";
  struct Case {
    const qzpochost* host;
    db::Status status;
    common::MsgCode code;
  } cases[] = {
      {nullptr, failed, kQzpupNoHost},
      {cx->currentHost, failed, kQzpupFailed},
      {cx->currentHost, db::Status{942, ""}, kQzpupNoText},
  };
  for (const Case& c : cases) {
    qzpupierpush(env, c.host, c.status);
    EXPECT_EQ(env.errors().last(), c.code);
    env.errors().clear();
  }
  // Without a connected host (nor the debugging link's second one) the
  // name cannot be asked.
  qzpochost* host = cx->currentHost;
  qzpochost* second = cx->secondHost;
  cx->currentHost = nullptr;
  cx->secondHost = nullptr;
  EXPECT_EQ(qzpuporauser(env, *cx, user), kQzpupQueryFailed);
  ASSERT_GT(env.errors().count(), 0);
  EXPECT_EQ(env.errors().entry(0)->code, kQzpupNoHost);
  env.errors().clear();
  cx->currentHost = host;
  cx->secondHost = second;
  cx->mode |= kQzpcxCallInterface;
}

}  // namespace
