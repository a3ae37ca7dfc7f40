// Server-side debugging of a database session: the probe's refusals and
// ids, and stored code stopping inside the database call for the attached
// debugger, which lets it go on, resets it (the statement's work undone) or
// detaches while it stands (the run finishes without stops).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/debug_link.h"
#include "db/session.h"
#include "engine/db_debug.h"
#include "engine/db_runners.h"
#include "engine/vm.h"
#include "db_fixture.h"

namespace {

using dbfx::Rows;

// Records where stored code stopped; `act` runs at each stop.
class Recorder final : public engine::ServerDebugger {
 public:
  // The stop is recorded before `act` runs, so it stays in `stops` even when `act` ends the run.
  // An entry is the unit's name and line, as in "P:3".
  void stopped(engine::vm::Session& engine, const engine::vm::StopEvent& ev) override {
    stops.push_back(std::string(ev.unitName) + ':' + std::to_string(ev.line));
    if (act) act(engine, ev);
  }
  // Tests clear `on` to play a debugger that has let go while its connection is still open.
  bool attached() const override { return on; }
  void ended(engine::vm::RunContext&) override { ++ends; }

  bool on = true;
  int ends = 0;
  std::vector<std::string> stops;
  std::function<void(engine::vm::Session&, const engine::vm::StopEvent&)> act;
};

// Two connections of the same user play the parts: s_ runs the stored code and is debugged,
// debugConn_ carries the probe that attaches to it. The recorder is shared by probe and tests, so
// a test can set `act` or read `stops` directly.
class DbDebug : public dbfx::ScottDatabase {
 protected:
  void install() override { engine::installDatabaseRunners(); }
  void SetUp() override {
    ScottDatabase::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(exec("CREATE TABLE t (n NUMBER)").ok());
    ASSERT_TRUE(exec("CREATE PROCEDURE p IS\nBEGIN\n  INSERT INTO t VALUES (1);\n  INSERT INTO t VALUES (2);\nEND;\n").ok());
    ASSERT_TRUE(db::Session::logon("scott/tiger", db::kLogonNormal, debugConn_).ok());
    recorder_ = std::make_shared<Recorder>();
    probe_ = std::make_unique<engine::DatabaseProbe>(*debugConn_, recorder_);
  }
  // The probe was built on *debugConn_, so it goes before the connection, and both go before the
  // base class drops s_ and removes the data directory.
  void TearDown() override {
    probe_.reset();
    debugConn_.reset();
    ScottDatabase::TearDown();
  }
  // Opening yields the id that attaching needs, so the order is fixed. A failed assertion leaves
  // only this helper; the calling test goes on.
  void attach() {
    std::string id;
    ASSERT_EQ(probe_->open(probe_->target(*s_), 600, id), engine::vm::kProbeOk);
    ASSERT_EQ(probe_->attach(id, 600), engine::vm::kProbeOk);
  }
  std::size_t count() { return rows("SELECT n FROM t").size(); }

  std::unique_ptr<db::Session> debugConn_;
  std::shared_ptr<Recorder> recorder_;
  std::unique_ptr<engine::DatabaseProbe> probe_;
};

TEST_F(DbDebug, IdsAreRandomHexAndStableWhileOpen) {
  std::string a, again, other;
  ASSERT_TRUE(db::openDebugSession(*s_, a).ok());
  ASSERT_TRUE(db::openDebugSession(*s_, again).ok());
  ASSERT_TRUE(db::openDebugSession(*debugConn_, other).ok());
  // The id belongs to the session, not to the call: opening s_ twice gives one id.
  EXPECT_EQ(a, again);
  EXPECT_NE(a, other);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_LE(a.size(), 100u);
  EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST_F(DbDebug, AttachIsRefusedWithTheServersMessages) {
  std::unique_ptr<db::Session> admin;
  ASSERT_TRUE(db::Session::logon("/", db::kLogonNormal, admin).ok());
  ASSERT_TRUE(admin->execute("CREATE USER eve IDENTIFIED BY apple").ok());
  ASSERT_TRUE(admin->execute("GRANT CREATE SESSION TO eve").ok());
  std::unique_ptr<db::Session> eve, third;
  ASSERT_TRUE(db::Session::logon("eve/apple", db::kLogonNormal, eve).ok());
  ASSERT_TRUE(db::Session::logon("scott/tiger", db::kLogonNormal, third).ok());
  std::string id;
  ASSERT_TRUE(db::openDebugSession(*s_, id).ok());

  struct Case {
    const char* what;
    db::Session* debugger;
    std::string id;
    int number;
    const char* words;
  };
  // The last two cases use the real id of s_, so their refusals depend on who attaches; the first
  // has the right form, 32 hex digits, but names no open session.
  const Case cases[] = {
      {"unknown id", debugConn_.get(), "0123456789ABCDEF0123456789ABCDEF", 6516, "no debug session"},
      {"another user", eve.get(), id, 6517, "DEBUG ANY SESSION"},
      {"itself", s_.get(), id, 6518, "its own"},
  };
  for (const Case& c : cases) {
    engine::DatabaseProbe probe(*c.debugger, recorder_);
    EXPECT_EQ(probe.attach(c.id, 600), engine::vm::kProbeServerRefused) << c.what;
    const auto messages = probe.takeMessages();
    ASSERT_EQ(messages.size(), 1u) << c.what;
    EXPECT_EQ(messages[0].number, c.number) << c.what;
    EXPECT_NE(messages[0].text.find(c.words), std::string::npos) << c.what << ": " << messages[0].text;
    EXPECT_TRUE(probe.takeMessages().empty()) << "reading takes them";
  }
  // Attached by one connection: a second is refused until the first lets go.
  ASSERT_TRUE(db::attachDebugSession(*debugConn_, id, recorder_).ok());
  EXPECT_EQ(db::attachDebugSession(*third, id, recorder_).number, 6518);
  db::detachDebugSession(*debugConn_);
  EXPECT_TRUE(db::attachDebugSession(*third, id, recorder_).ok());
  // The privilege lets another user in.
  db::detachDebugSession(*third);
  // Eve logged on before this grant and does not log on again, so the privilege has to count for a
  // session that is already open.
  ASSERT_TRUE(admin->execute("GRANT DEBUG ANY SESSION TO eve").ok());
  EXPECT_TRUE(db::attachDebugSession(*eve, id, recorder_).ok());
}

TEST_F(DbDebug, StoredCodeStopsOnlyWhileAttached) {
  ASSERT_TRUE(exec("CALL p()").ok());
  EXPECT_TRUE(recorder_->stops.empty());
  attach();
  ASSERT_TRUE(exec("CALL p()").ok());
  // Each statement of P in turn, between the stops of the CALL's own block.
  std::vector<std::string> inP;
  for (const std::string& s : recorder_->stops)
    if (s.rfind("P:", 0) == 0) inP.push_back(s);
  EXPECT_EQ(inP, (std::vector<std::string>{"P:3", "P:4", "P:5"}));
  EXPECT_EQ(recorder_->ends, 1);
  recorder_->stops.clear();
  ASSERT_EQ(probe_->detach(600), engine::vm::kProbeOk);
  ASSERT_TRUE(exec("BEGIN p; END;").ok());
  EXPECT_TRUE(recorder_->stops.empty());
  // Three runs of P, before, during and after the attachment, at two rows each make 6: stopping
  // changes nothing in the work done.
  EXPECT_EQ(count(), 6u);
}

TEST_F(DbDebug, OneConnectionDebugsSeveralSessionsAndLeavesOneById) {
  std::shared_ptr<db::Session> other;
  {
    std::unique_ptr<db::Session> made;
    ASSERT_TRUE(db::Session::logon("scott/tiger", db::kLogonNormal, made).ok());
    other = std::move(made);
  }
  std::string first, second;
  ASSERT_EQ(probe_->open(probe_->target(*s_), 600, first), engine::vm::kProbeOk);
  ASSERT_EQ(probe_->open(probe_->target(*other), 600, second), engine::vm::kProbeOk);
  ASSERT_EQ(probe_->attach(first, 600), engine::vm::kProbeOk);
  ASSERT_EQ(probe_->attach(second, 600), engine::vm::kProbeOk);
  EXPECT_NE(db::debuggerState(*s_), nullptr);
  EXPECT_NE(db::debuggerState(*other), nullptr);
  EXPECT_EQ(probe_->detach(first, 600), engine::vm::kProbeOk);
  EXPECT_EQ(db::debuggerState(*s_), nullptr);
  ASSERT_TRUE(exec("CALL p()").ok());
  EXPECT_TRUE(recorder_->stops.empty());
  ASSERT_TRUE(exec("COMMIT").ok());  // the other session writes the same table
  ASSERT_TRUE(other->execute("CALL p()").ok());
  EXPECT_FALSE(recorder_->stops.empty());
  // Leaving an id it is not attached to changes nothing; request 23 without
  // an id leaves them all.
  EXPECT_FALSE(db::detachDebugSession(*debugConn_, first));
  EXPECT_NE(db::debuggerState(*other), nullptr);
  EXPECT_EQ(probe_->detach(600), engine::vm::kProbeOk);
  EXPECT_EQ(db::debuggerState(*other), nullptr);
  // Only requests made through the probe count: detaching by id and detaching from all make two,
  // while the direct db::detachDebugSession call above adds none.
  EXPECT_EQ(probe_->sent().open, 2u);
  EXPECT_EQ(probe_->sent().attach, 2u);
  EXPECT_EQ(probe_->sent().detach, 2u);
}

TEST_F(DbDebug, ResetFailsTheStatementWithItsWorkUndone) {
  attach();
  ASSERT_TRUE(exec("INSERT INTO t VALUES (0)").ok());
  recorder_->act = [](engine::vm::Session& engine, const engine::vm::StopEvent& ev) {
    if (ev.unitName == "P" && ev.line == 4) engine.abort(*ev.run);
  };
  const db::Status st = exec("CALL p()");
  EXPECT_EQ(st.number, engine::vm::kRunAborted) << st.render();
  // The row P inserted before the stop is gone; the earlier statement's stays.
  EXPECT_EQ(rows("SELECT n FROM t"), (Rows{{"0"}}));
}

TEST_F(DbDebug, DetachWhileStoppedLetsTheRunFinish) {
  attach();
  recorder_->act = [this](engine::vm::Session&, const engine::vm::StopEvent& ev) {
    if (ev.line == 3) recorder_->on = false;
  };
  ASSERT_TRUE(exec("CALL p()").ok());
  EXPECT_EQ(recorder_->stops.back(), "P:3");
  EXPECT_EQ(count(), 2u);
  // The connection going away detaches too.
  recorder_->on = true;
  recorder_->stops.clear();
  probe_.reset();
  debugConn_.reset();
  ASSERT_TRUE(exec("CALL p()").ok());
  EXPECT_TRUE(recorder_->stops.empty());
  EXPECT_EQ(count(), 4u);
}

TEST_F(DbDebug, ExceptionsStopWhereRaised) {
  ASSERT_TRUE(exec("CREATE PROCEDURE boom IS\nBEGIN\n  RAISE NO_DATA_FOUND;\nEND;\n").ok());
  attach();
  int exception = 0;
  recorder_->act = [&](engine::vm::Session&, const engine::vm::StopEvent& ev) {
    // Stops for other reasons reach `act` as well, so the number is taken only from one made for
    // an exception.
    if (ev.reason == engine::vm::StopReason::Exception) exception = ev.exception;
  };
  // BOOM has no handler, so 1403 is seen twice: by the debugger at the raise and by the caller as
  // the statement's error.
  EXPECT_EQ(exec("CALL boom()").number, 1403);
  EXPECT_EQ(exception, 1403);
}

}  // namespace
