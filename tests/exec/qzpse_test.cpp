// Registered database sessions, debugged through the session's debug
// connection while a remote debugger in server mode is active: attach and
// detach requests sent once, the first attached record detached when no
// session is named, the server's refusal, and stored code of an attached
// session stopping for the debugger (go on, or abort with the work undone).
#include "qzpse_fixture.h"

#include "db/debug_link.h"
#include "engine/debug_probe.h"
#include "foundation/qzpoc.h"

namespace {

using namespace qz;
using qzpsefx::Qzpse;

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

TEST_F(Qzpse, OpenAndAttachRequestsPutTheSessionIntoSignatureModeFirst) {
  std::string id;
  ASSERT_TRUE(db::openDebugSession(*s2, id).ok());
  struct Case {
    const char* request;
    std::function<common::MsgCode()> send;
    common::MsgCode result;
  };
  const Case cases[] = {
      {"open, then attach, of a registered session", [&] { return qzpseregister(env, *cx, *s1); }, 0},
      {"attach again by id", [&] { return qzpprreattach(env, *cx, id); }, 0},
      {"attach again, refused", [&] { return qzpprreattach(env, *cx, std::string(32, '0')); }, kQzpprNotAttached},
      {"open and attach of the link", [&] { return qzpprattach(env, *cx, *debugConn, *s2); }, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(db().execute("ALTER SESSION SET REMOTE_DEPENDENCIES_MODE = TIMESTAMP").ok());
    EXPECT_EQ(c.send(), c.result) << c.request;
    EXPECT_EQ(db().setting("REMOTE_DEPENDENCIES_MODE"), "SIGNATURE") << c.request;
    env.errors().clear();
  }
}

TEST_F(Qzpse, TheAttachedBitNeverOutlivesTheAttachment) {
  auto attached = [&] { return (qzpprcallarea(*cx) & kQzpprCallAreaAttached) != 0; };
  // The link's own attach was left to the remote debugger.
  EXPECT_FALSE(attached());
  ASSERT_EQ(qzpseregister(env, *cx, *s1), 0u);
  EXPECT_TRUE(attached());
  std::string id;
  ASSERT_TRUE(db::openDebugSession(*s2, id).ok());
  // A refused attach again leaves no bit of the earlier attachment.
  EXPECT_EQ(qzpprreattach(env, *cx, std::string(32, '0')), kQzpprNotAttached);
  EXPECT_FALSE(attached());
  EXPECT_EQ(qzpprreattach(env, *cx, id), 0u);
  EXPECT_TRUE(attached());
  qzpprdetach(*cx);
  EXPECT_FALSE(attached());
  EXPECT_EQ(qzpprreattach(env, *cx, id), 0u);
  EXPECT_TRUE(attached());
  // Log-off ends the debug connection and the bit with it.
  env.errors().clear();
  EXPECT_EQ(qzpocl0logoff(env, *cx), 0u);
  EXPECT_FALSE(attached());
}

}  // namespace
