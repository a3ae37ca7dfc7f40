// Registered database sessions, debugged through the session's debug
// connection while a remote debugger in server mode is active: attach and
// detach requests sent once, the first attached record detached when no
// session is named, the server's refusal, and stored code of an attached
// session stopping for the debugger (go on, or abort with the work undone).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../dbobjects/session_fixture.h"
#include "db/debug_link.h"
#include "db/session.h"
#include "db/statement.h"
#include "engine/db_debug.h"
#include "engine/debug_probe.h"
#include "exec/qzabp.h"
#include "exec/qzacx.h"
#include "exec/qzbcx.h"
#include "exec/qzppr.h"
#include "exec/qzpprstop.h"
#include "exec/qzpse.h"
#include "units/qzppucomp.h"

namespace {

using namespace qz;

class Front final : public qzbcxfrontend {
 public:
  std::function<void()> onStop;
  int stops = 0;
  common::MsgCode suspended(common::Env&, qzbcx&) override {
    ++stops;
    if (onStop) onStop();
    return 0;
  }
  common::MsgCode processPackets(common::Env&, qzbcx&) override { return 0; }
  common::MsgCode breakpointAltered(common::Env&, qzbcx&) override { return 0; }
  common::MsgCode quitting(common::Env&, qzbcx&) override { return 0; }
};

constexpr const char* kProc =
    "PROCEDURE p IS\n"
    "BEGIN\n"
    "  INSERT INTO t VALUES (1);\n"  // 3
    "  INSERT INTO t VALUES (2);\n"
    "END;\n";

class Qzpse : public dbobjfx::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (HasFatalFailure()) return;
    cx->messageHook = [this](common::Env&, qzpcx&, std::string_view t) -> common::MsgCode {
      out += std::string(t);
      return 0;
    };
    exec("CREATE TABLE t (n NUMBER)");
    exec(std::string("CREATE ") + kProc);
    auto f = std::make_unique<Front>();
    front = f.get();
    qzbcxattrs a;
    a.cx = cx.get();
    a.mode = kQzbcxServer;
    a.frontend = std::move(f);
    bcx = qzbcxcreate(env, std::move(a));
    ASSERT_NE(bcx, nullptr);
    // The debug connection comes from the host.
    ASSERT_TRUE(db::Session::logon("/", db::kLogonNormal, debugConn).ok());
    cx->connectCallback = [this](common::Env&, qzpcx&, db::Session*& s, int flag) -> common::MsgCode {
      if (flag == 1) s = debugConn.get();
      return 0;
    };
    cx->mode |= kQzpcxFeatureDebugLink;
    ASSERT_EQ(qzpprconnect(env, *cx, nullptr), 0u);
    probe = qzpprprobe(env, *cx);
    ASSERT_NE(probe, nullptr);
    cx->observers->add(kQzpseEvAttached | kQzpseEvDetached, &Qzpse::told, this);
    s1 = session();
    s2 = session();
  }
  void TearDown() override {
    if (bcx) EXPECT_EQ(qzbcxdestroy(env, std::move(bcx)), 0u);
    if (cx) qzpprclose(*cx);
    SessionTest::TearDown();
    s1.reset();
    s2.reset();
    debugConn.reset();
  }
  static common::MsgCode told(common::Env&, void* data, std::uint32_t bits, void*, void*) {
    auto& t = *static_cast<Qzpse*>(data);
    if (bits & kQzpseEvAttached) ++t.attachedEvents;
    if (bits & kQzpseEvDetached) ++t.detachedEvents;
    return 0;
  }
  std::unique_ptr<db::Session> session(const char* connect = "/") {
    std::unique_ptr<db::Session> s;
    EXPECT_TRUE(db::Session::logon(connect, db::kLogonNormal, s).ok()) << connect;
    return s;
  }
  std::uint32_t flags(db::Session& s) {
    const qzpse* r = qzpsefind(*cx, s);
    return r ? r->flags : 0xffu;
  }
  // A breakpoint on the stored procedure's line 3, through a unit of the
  // session of the same name.
  void breakAtLine3() {
    qzppu* u = make(kProc);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(qzppucompile(env, *u), kQzppuCompileOk);
    qzabpattrs a;
    a.unit = u;
    a.line = 3;
    ASSERT_NE(qzabpcreate(env, *cx->debugActions, a), nullptr);
  }
  std::size_t rows(db::Session& s) {
    db::Statement st;
    std::size_t n = 0;
    db::Status r = st.prepare(s, "SELECT n FROM t");
    if (r) r = st.execute();
    while (r && (r = st.fetch())) ++n;
    EXPECT_EQ(r.number, db::err::kNoDataFound) << r.render();
    return n;
  }

  Front* front = nullptr;
  std::unique_ptr<qzbcx> bcx;
  std::unique_ptr<db::Session> debugConn, s1, s2;
  engine::DatabaseProbe* probe = nullptr;
  int attachedEvents = 0, detachedEvents = 0;
  std::string out;
};

TEST_F(Qzpse, AttachingARegisteredSessionTwiceSendsOneRequest) {
  ASSERT_EQ(qzpseregister(env, *cx, *s1), 0u);
  EXPECT_EQ(flags(*s1), kQzpseOpened | kQzpseAttached);
  EXPECT_EQ(probe->sent().open, 1u);
  EXPECT_EQ(probe->sent().attach, 1u);
  EXPECT_EQ(attachedEvents, 1);
  EXPECT_EQ(qzpseattach(env, *cx, *s1), 0u);
  EXPECT_EQ(qzpseregister(env, *cx, *s1), 0u);
  EXPECT_EQ(probe->sent().open, 1u);
  EXPECT_EQ(probe->sent().attach, 1u);
  EXPECT_EQ(attachedEvents, 1);
  EXPECT_EQ(cx->serverDebugSessions->count(), 1u);
}

TEST_F(Qzpse, StoredCodeOfAnAttachedSessionStopsForTheDebugger) {
  breakAtLine3();
  ASSERT_EQ(qzpseregister(env, *cx, *s1), 0u);
  std::size_t runsAtStop = 0;
  front->onStop = [&] { runsAtStop = cx->runList->count(); };
  ASSERT_TRUE(s1->execute("CALL p()").ok());
  EXPECT_EQ(front->stops, 1);
  EXPECT_EQ(runsAtStop, 1u) << "the stopped server-side run stands on the run list";
  EXPECT_EQ(cx->runList->count(), 0u);
  EXPECT_EQ(rows(*s1), 2u);
  // An abort the front end asks for fails the statement, its work undone.
  front->onStop = [&] { bcx->request.store(kQzbcxAbort); };
  EXPECT_FALSE(s1->execute("CALL p()").ok());
  EXPECT_EQ(front->stops, 2);
  EXPECT_EQ(rows(*s1), 2u);
  EXPECT_EQ(cx->runList->count(), 0u);
}

TEST_F(Qzpse, DetachWithoutASessionDetachesTheFirstAttachedOnly) {
  breakAtLine3();
  ASSERT_EQ(qzpseregister(env, *cx, *s1), 0u);
  ASSERT_EQ(qzpseregister(env, *cx, *s2), 0u);
  EXPECT_EQ(qzpsedetach(env, *cx, nullptr), 0u);
  EXPECT_EQ(flags(*s1), kQzpseOpened);
  EXPECT_EQ(flags(*s2), kQzpseOpened | kQzpseAttached);
  EXPECT_EQ(probe->sent().detach, 1u);
  EXPECT_EQ(detachedEvents, 1);
  // The server detached the first session alone.
  ASSERT_TRUE(s1->execute("CALL p()").ok());
  EXPECT_EQ(front->stops, 0);
  ASSERT_TRUE(s1->execute("COMMIT").ok());  // s2 writes the same table
  ASSERT_TRUE(s2->execute("CALL p()").ok());
  EXPECT_EQ(front->stops, 1);
  EXPECT_EQ(qzpsedetach(env, *cx, nullptr), 0u);
  EXPECT_EQ(flags(*s2), kQzpseOpened);
  EXPECT_EQ(qzpsedetach(env, *cx, nullptr), 0u);  // none attached: nothing sent
  EXPECT_EQ(probe->sent().detach, 2u);
  // Attaching again reuses the debug session opened before.
  EXPECT_EQ(qzpseattach(env, *cx, *s1), 0u);
  EXPECT_EQ(probe->sent().open, 2u);
  EXPECT_EQ(probe->sent().attach, 3u);
  EXPECT_EQ(flags(*s1), kQzpseOpened | kQzpseAttached);
}

TEST_F(Qzpse, UnregisterDetachesAndFreeingSendsNothing) {
  breakAtLine3();
  ASSERT_EQ(qzpseregister(env, *cx, *s1), 0u);
  EXPECT_EQ(qzpseunregister(env, *cx, *s1), 0u);
  EXPECT_EQ(qzpsefind(*cx, *s1), nullptr);
  EXPECT_EQ(probe->sent().detach, 1u);
  ASSERT_TRUE(s1->execute("CALL p()").ok());
  EXPECT_EQ(front->stops, 0);
  EXPECT_EQ(qzpseunregister(env, *cx, *s1), 0u);  // not registered: nothing
  ASSERT_EQ(qzpseregister(env, *cx, *s1), 0u);
  ASSERT_EQ(qzpseregister(env, *cx, *s2), 0u);
  EXPECT_EQ(qzpsefreesessions(env, *cx), 0u);
  EXPECT_TRUE(cx->serverDebugSessions->empty());
  EXPECT_EQ(probe->sent().detach, 1u);
}

TEST_F(Qzpse, UnknownInactiveAndRefusedSessions) {
  // Not registered.
  EXPECT_EQ(qzpseattach(env, *cx, *s1), kQzpseUnknown);
  EXPECT_EQ(qzpsedetach(env, *cx, s1.get()), kQzpseUnknown);
  env.errors().clear();
  // Without a remote debugger in server mode the record is kept, nothing sent.
  bcx->mode = kQzbcxSingleProcess;
  EXPECT_EQ(qzpseregister(env, *cx, *s1), 0u);
  EXPECT_EQ(flags(*s1), 0u);
  EXPECT_EQ(qzpsedetach(env, *cx, s1.get()), 0u);
  EXPECT_EQ(probe->sent().open + probe->sent().attach + probe->sent().detach, 0u);
  bcx->mode = kQzbcxServer;
  // Another user's session: the server refuses, its message is shown and
  // the record stays detached.
  exec("CREATE USER eve IDENTIFIED BY apple");
  exec("GRANT CREATE SESSION TO eve");
  std::unique_ptr<db::Session> eve = session("eve/apple");
  ASSERT_TRUE(eve);
  // The debug connection is the target's own user's here; the refusal comes
  // from a debug connection of another user.
  std::unique_ptr<db::Session> other = session("eve/apple");
  debugConn.swap(other);
  qzpcxattrs a;
  a.mask = {kQzpcxMore, kQzpcxMore, w3::kSecondService};
  a.secondService = debugConn.get();
  ASSERT_EQ(qzpcxset(*cx, a), 0u);
  engine::DatabaseProbe* eveProbe = qzpprprobe(env, *cx);
  ASSERT_NE(eveProbe, nullptr);
  EXPECT_NE(eveProbe, probe) << "a new debug connection gets its own probe";
  EXPECT_EQ(qzpseregister(env, *cx, *s2), kQzpseRefused);
  EXPECT_EQ(flags(*s2), kQzpseOpened);
  EXPECT_NE(out.find("6517"), std::string::npos) << out;
  EXPECT_EQ(attachedEvents, 0);
  other.reset();
}

TEST_F(Qzpse, ServerMessagesAreShownUpToTheFirstOtherNumber) {
  const std::vector<engine::vm::ProbeMessage> messages = {
      {6517, "may not debug"}, {6516, "no such id"}, {1013, "other"}, {6518, "attached elsewhere"}};
  EXPECT_EQ(qzpprmessages(env, *cx, messages), 2u);
  const std::size_t first = out.find("6517: may not debug");
  const std::size_t second = out.find("6516: no such id");
  ASSERT_NE(first, std::string::npos) << out;
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_LT(first, second);
  EXPECT_EQ(out.find("1013"), std::string::npos);
  EXPECT_EQ(out.find("6518"), std::string::npos);
}

TEST_F(Qzpse, ReattachTakesAKnownIdAndRefusesAnUnknownOne) {
  std::string id;
  ASSERT_TRUE(db::openDebugSession(*s1, id).ok());
  breakAtLine3();
  EXPECT_EQ(qzpprreattach(env, *cx, id), 0u);
  ASSERT_TRUE(s1->execute("CALL p()").ok());
  EXPECT_EQ(front->stops, 1);
  EXPECT_EQ(qzpprreattach(env, *cx, "0123456789ABCDEF0123456789ABCDEF"), kQzpprNotAttached);
  EXPECT_NE(out.find("6516"), std::string::npos) << out;
  EXPECT_EQ(qzpprreattach(env, *cx, std::string(101, 'A')), kQzpprNotAttached);
}

}  // namespace
