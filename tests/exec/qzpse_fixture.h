// Registered database sessions under test: a session logged on to a fresh
// database with a stored procedure p inserting two rows into t, a remote
// debugger in server mode whose front end counts its stops, a debug
// connection the host hands over, and two further database sessions.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "../dbobjects/session_fixture.h"
#include "db/session.h"
#include "db/statement.h"
#include "engine/db_debug.h"
#include "exec/qzabp.h"
#include "exec/qzacx.h"
#include "exec/qzbcx.h"
#include "exec/qzppr.h"
#include "exec/qzpprstop.h"
#include "exec/qzpse.h"
#include "units/qzppucomp.h"

namespace qzpsefx {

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

inline constexpr const char* kProc =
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
    auto f = std::make_unique<Front>();
    front = f.get();
    qzbcxattrs a;
    a.cx = cx.get();
    a.mode = kQzbcxServer;
    a.frontend = std::move(f);
    bcx = qzbcxcreate(env, std::move(a));
    ASSERT_NE(bcx, nullptr);
    // The debug connection comes from the host: the session logs on again
    // with the host's callback in place (the first logon's link went over
    // a companion connection of its own).
    ASSERT_EQ(qzpocl0logoff(env, *cx), 0u);
    ASSERT_TRUE(db::Session::logon("/", db::kLogonNormal, debugConn).ok());
    cx->connectCallback = [this](common::Env&, qzpcx&, db::Session*& s, int flag) -> common::MsgCode {
      if (flag == 1) s = debugConn.get();
      return 0;
    };
    cx->mode |= kQzpcxFeatureDebugLink;
    ASSERT_EQ(qzpoclogon(env, *cx, "/", 0, 0), 0u);
    ASSERT_EQ(cx->connection->second.service, debugConn.get());
    ASSERT_EQ(qzpprconnect(env, *cx, nullptr), 0u);
    exec("CREATE TABLE t (n NUMBER)");
    exec(std::string("CREATE ") + kProc);
    probe = qzpprprobe(env, *cx);
    ASSERT_NE(probe, nullptr);
    cx->observers->add(kQzpseEvAttached | kQzpseEvDetached, &Qzpse::told, this);
    s1 = session();
    s2 = session();
  }
  void TearDown() override {
    if (bcx) {
      EXPECT_EQ(qzbcxdestroy(env, std::move(bcx)), 0u);
    }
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

}  // namespace qzpsefx
