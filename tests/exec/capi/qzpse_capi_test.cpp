// Registered database sessions through the C interface, as a host calls it:
// the session's own database session registered and unregistered, a kept
// debug-session id attached again, and the errors of a missing session, a
// refused id and a null id in the host's environment.
#include "../qzpse_fixture.h"

#include "db/debug_link.h"
#include "foundation/qzpoc.h"
#include "qz.h"

namespace {

using namespace qz;

class QzpseApi : public qzpsefx::Qzpse {
 protected:
  void SetUp() override {
    Qzpse::SetUp();
    host = qzenvcreate();
    session = reinterpret_cast<qzsession*>(cx.get());
  }
  void TearDown() override {
    qzenvdestroy(host);
    Qzpse::TearDown();
  }
  // Stored code the session runs in the database.
  void call() { ASSERT_TRUE(db().execute("CALL p()").ok()); }

  qzenv* host = nullptr;
  qzsession* session = nullptr;
};

TEST_F(QzpseApi, TheSessionsDatabaseSessionRegisteredStopsUntilUnregistered) {
  qzdbsession* main = qzsessiondatabase(session);
  ASSERT_EQ(reinterpret_cast<db::Session*>(main), &db());
  breakAtLine3();
  ASSERT_EQ(qzpseregister(host, session, main), 0u) << qzenverror(host);
  call();
  EXPECT_EQ(front->stops, 1);
  // Disconnect is a no-op: the debug connection stays attached.
  EXPECT_EQ(qzpprdisconnect(host, session), 0);
  call();
  EXPECT_EQ(front->stops, 2);
  ASSERT_EQ(qzpseunregister(host, session, main), 0u) << qzenverror(host);
  call();
  EXPECT_EQ(front->stops, 2);
  EXPECT_EQ(qzpsefind(*cx, db()), nullptr);
  // No session given: the host's environment holds the error.
  EXPECT_EQ(qzpseregister(host, session, nullptr), kQzpseNoSession);
  EXPECT_EQ(qzpseunregister(host, session, nullptr), kQzpseNoSession);
  EXPECT_NE(std::string(qzenverror(host)).find("QZPSE-00003"), std::string::npos) << qzenverror(host);
  // Logged off, the session has no database session to give.
  ASSERT_EQ(qzpocl0logoff(env, *cx), 0u);
  EXPECT_EQ(qzsessiondatabase(session), nullptr);
}

TEST_F(QzpseApi, AKeptIdIsAttachedAgainAndARefusalReachesTheHost) {
  std::string id;
  ASSERT_TRUE(db::openDebugSession(*s1, id).ok());
  breakAtLine3();
  ASSERT_EQ(qzpprreattach(host, session, id.c_str()), 0u) << qzenverror(host);
  ASSERT_TRUE(s1->execute("CALL p()").ok());
  EXPECT_EQ(front->stops, 1);
  const char* refused[] = {"0123456789ABCDEF0123456789ABCDEF", "", nullptr};
  for (const char* bad : refused) {
    EXPECT_EQ(qzpprreattach(host, session, bad), kQzpprNotAttached) << (bad ? bad : "null");
    EXPECT_NE(std::string(qzenverror(host)).find("QZPPR-5: The debug session could not be attached."), std::string::npos) << qzenverror(host);
    EXPECT_EQ(env.errors().count(), 0) << "the session keeps no copy";
  }
  EXPECT_NE(out.find("6516"), std::string::npos) << out;
}

}  // namespace
