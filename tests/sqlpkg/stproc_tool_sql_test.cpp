// STPROC's statement cache and binds, TOOL_SQL's DO_SQL, and the non-native
// adapter (the stand-in library built beside the tests).
#include <gtest/gtest.h>

#include "core/environment.h"
#include "db/host.h"
#include "db/session.h"
#include "packages/sqzod.h"
#include "sql_fixture.h"

namespace {

using Rows = dbfx::Rows;

class StprocTest : public sqlfx::SqlPackages {
 protected:
  void SetUp() override {
    SqlPackages::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(exec("CREATE FUNCTION shout (s VARCHAR2, n NUMBER) RETURN VARCHAR2 IS BEGIN "
                     "RETURN UPPER(s) || n; END;")
                    .ok());
  }
  std::size_t cached() { return state->stproc() ? state->stproc()->records().size() : 0; }
};

TEST_F(StprocTest, CallsAStoredFunctionAndParsesOnce) {
  const std::string call = R"(DECLARE r VARCHAR2(50); n NUMBER; BEGIN
  STPROC.INIT('BEGIN :1 := shout(:2, :3); :4 := :4 + 1; END;');
  STPROC.BIND_O(r);
  STPROC.BIND_I('abc');
  STPROC.BIND_I(7);
  STPROC.BIND_IO(41);
  STPROC.EXECUTE;
  STPROC.RETRIEVE(1, r);
  SINK.LINE(r);
  STPROC.RETRIEVE(4, n);
  SINK.LINE(n);
  BEGIN
    STPROC.RETRIEVE(4, r);  -- a NUMBER position read as text
  EXCEPTION WHEN OTHERS THEN
    SINK.LINE(SQLCODE);
  END;
END;)";
  ASSERT_EQ(run(call), 0);
  ASSERT_EQ(run(call), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"ABC7", "42", "-301000", "ABC7", "42", "-301000"}));
  EXPECT_EQ(cached(), 1u);
  // Another statement key gets its own record.
  qz::qzdstsnotify(*state, {5, 1}, 0);
  ASSERT_EQ(run(call), 0);
  EXPECT_EQ(cached(), 2u);
  qz::qzdstsnotify(*state, {9, 9}, 1);  // a key no record has: nothing goes
  EXPECT_EQ(cached(), 2u);
  qz::qzdstsnotify(*state, {5, 1}, 1);
  EXPECT_EQ(cached(), 1u);
  qz::qzdstsnotify(*state, {}, 2);
  EXPECT_EQ(cached(), 0u);
  qz::qzdstsnotify(*state, {}, 2);  // no state: nothing to do
}

TEST_F(StprocTest, FailuresRaiseTheirNumbers) {
  struct Case {
    const char* block;
    int raised;
  };
  const Case cases[] = {
      {"BEGIN STPROC.INIT(''); END;", 301003},
      {"BEGIN STPROC.INIT('SELEC nothing'); END;", 301002},
      {"DECLARE v NUMBER; BEGIN STPROC.RETRIEVE(1, v); END;", 301000},  // no INIT yet
      // Positions outside the binds of this call cannot be read.
      {"DECLARE v NUMBER; BEGIN STPROC.INIT('BEGIN :1 := 1; END;'); STPROC.BIND_O(v); STPROC.EXECUTE;"
       " STPROC.RETRIEVE(2, v); END;",
       301000},
      {"DECLARE v NUMBER; BEGIN STPROC.INIT('BEGIN :1 := 1; END;'); STPROC.BIND_O(v); STPROC.EXECUTE;"
       " STPROC.RETRIEVE(0, v); END;",
       301000},
      // More arguments than the statement has placeholders.
      {"BEGIN STPROC.INIT('BEGIN NULL; END;'); STPROC.BIND_I(1); END;", 301000},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.block), c.raised) << c.block;
  connected = false;
  EXPECT_EQ(run("BEGIN STPROC.INIT('BEGIN NULL; END;'); END;"), 301001);
}

TEST_F(StprocTest, MoreBindsThanTheFirstCallAndTheLimit) {
  // The first call binds one argument, a later one two: new buffers, no overrun.
  ASSERT_EQ(run(R"(DECLARE a NUMBER; b NUMBER; BEGIN
  STPROC.INIT('BEGIN :1 := 1; END;'); STPROC.BIND_O(a); STPROC.EXECUTE;
  STPROC.INIT('BEGIN :1 := 1; END;'); STPROC.BIND_O(a); STPROC.EXECUTE;
  STPROC.RETRIEVE(1, a); SINK.LINE(a);
END;)"),
            0);
  std::string many = "DECLARE v NUMBER; BEGIN STPROC.INIT('BEGIN NULL; END;');";
  many += " FOR i IN 1 .. 257 LOOP STPROC.BIND_I(i); END LOOP; END;";
  pushed.clear();
  EXPECT_EQ(run(many), 301000);
  EXPECT_EQ(lines, (std::vector<std::string>{"1"}));
}

TEST_F(StprocTest, GivingBackACursorTakesTheOldestOfTheCurrentKey) {
  bool closed = true;
  EXPECT_EQ(qz::qzdstcclose(*state, closed), 0);
  EXPECT_FALSE(closed);
  ASSERT_EQ(run("BEGIN STPROC.INIT('BEGIN NULL; END;'); END;"), 0);  // oldest, key 0
  qz::qzdstsnotify(*state, {7, 0}, 0);
  ASSERT_EQ(run("BEGIN STPROC.INIT('BEGIN NULL; NULL; END;'); END;"), 0);  // key 7
  ASSERT_EQ(run("BEGIN STPROC.INIT('BEGIN NULL; NULL; NULL; END;'); END;"), 0);
  ASSERT_EQ(qz::qzdstcclose(*state, closed), 0);
  EXPECT_TRUE(closed);
  std::vector<std::string> open;
  for (const qz::qzdstcurs& r : state->stproc()->records()) {
    if (r.cursor != -1) open.push_back(r.text);
  }
  // The key-0 record keeps its cursor; of key 7 the older one gave it back.
  EXPECT_EQ(open, (std::vector<std::string>{"BEGIN NULL; NULL; NULL; END;", "BEGIN NULL; END;"}));
}

TEST_F(StprocTest, DoSql) {
  ASSERT_EQ(run("BEGIN TOOL_SQL.DO_SQL('CREATE TABLE t (x NUMBER)'); END;"), 0);
  EXPECT_TRUE(rows("SELECT COUNT(*) FROM t") == Rows{{"0"}});
  EXPECT_EQ(run("BEGIN TOOL_SQL.DO_SQL('CREATE TABLE (x NUMBER)'); END;"), 302000);
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_NE(pushed[0].find("ERROR"), std::string::npos) << pushed[0];
  connected = false;
  pushed.clear();
  EXPECT_EQ(run("BEGIN TOOL_SQL.DO_SQL('CREATE TABLE u (x NUMBER)'); END;"), 302000);
  EXPECT_TRUE(pushed.empty());
}

TEST_F(StprocTest, NonNativeConnectionsGoThroughTheAdapter) {
  EXPECT_EQ(qz::sqzodconnection(nullptr, "Server over ODBC 3"), 1);
  EXPECT_EQ(qz::sqzodconnection(nullptr, "Server over odbc 3"), 0);
  EXPECT_EQ(qz::sqzodconnection(nullptr, nullptr), 0);
  // STPROC's bind kinds 1 IN, 2 OUT, 3 IN OUT as the adapter's direction bytes.
  EXPECT_EQ(static_cast<int>(qz::sqzoddirection(1)), 1);
  EXPECT_EQ(static_cast<int>(qz::sqzoddirection(2)), 4);
  EXPECT_EQ(static_cast<int>(qz::sqzoddirection(3)), 2);
  // A native session asks no adapter.
  EXPECT_FALSE(qz::sqzodpufind(false, nullptr, "VOX_P").has_value());
  qz::sqzodsetpath("relative/libqzvox.so");
  EXPECT_FALSE(qz::sqzodpufind(true, nullptr, "VOX_P").has_value());
  qz::sqzodsetpath(QZ_ADAPTER_PATH);
  const auto stub = qz::sqzodpufind(true, nullptr, "VOX_P");
  ASSERT_TRUE(stub.has_value());
  EXPECT_NE(stub->find("PROCEDURE VOX_P"), std::string::npos);
  EXPECT_FALSE(qz::sqzodpufind(true, nullptr, "OTHER").has_value());

  const std::string block = R"(DECLARE
  c EXEC_SQL.CONNTYPE := EXEC_SQL.CURR_CONNECTION;
  k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR(c);
BEGIN
  SINK.LINE(CASE WHEN EXEC_SQL.IS_VOX_CONNECTION(c) THEN 'vox' ELSE 'native' END);
  FOR i IN 1 .. 2 LOOP
    SINK.LINE(CASE WHEN EXEC_SQL.MORE_RESULT_SETS(k) THEN 'more' ELSE 'none' END);
  END LOOP;
END;)";
  ASSERT_EQ(run(block), 0);
  s_->setNonNative(true);
  ASSERT_EQ(run(block), 0);
  s_->setNonNative(false);
  EXPECT_EQ(lines, (std::vector<std::string>{"native", "none", "none", "vox", "more", "none"}));
}

TEST_F(StprocTest, BindDirectionsOfABlock) {
  // An OUT bind goes in NULL whatever its buffer holds, and comes back NULL
  // when the block leaves it so; an IN bind is never written back.
  db::Host host_;
  ASSERT_EQ(host_.attach(s_), 0);
  auto text = [](std::string& v) {
    return db::ValueBuffer{std::span(reinterpret_cast<unsigned char*>(v.data()), v.size())};
  };
  int c = 0;
  ASSERT_EQ(host_.open(c), 0);
  ASSERT_EQ(host_.parse(c, "DECLARE v VARCHAR2(20); BEGIN v := NVL(:1, 'was null'); :1 := 'changed'; "
                           ":2 := v; :3 := :3; END;"),
            0)
      << host_.lastMessage();
  std::string in = "input     ", outText(20, ' '), kept = "stale     ";
  std::int16_t inInd = 0, outInd = 0, keptInd = 0;
  db::ValueBuffer ib = text(in), ob = text(outText), kb = text(kept);
  ib.indicator = &inInd;
  ob.indicator = &outInd;
  kb.indicator = &keptInd;
  ib.direction = db::BindDirection::In;
  ob.direction = db::BindDirection::Out;
  kb.direction = db::BindDirection::Out;
  // :1 bound OUT first: it goes in NULL.
  std::string held = "held      ";
  db::ValueBuffer probe = text(held);
  probe.direction = db::BindDirection::Out;
  ASSERT_EQ(host_.bind(c, 1, probe), 0);
  ASSERT_EQ(host_.bind(c, 2, ob), 0);
  ASSERT_EQ(host_.bind(c, 3, kb), 0);
  ASSERT_EQ(host_.execute(c), 0) << host_.lastMessage();
  EXPECT_EQ(outText.substr(0, 8), "was null");
  EXPECT_EQ(keptInd, -1);
  // As IN, :1 is read and keeps its bytes although the block assigned it.
  ASSERT_EQ(host_.bind(c, 1, ib), 0);
  ASSERT_EQ(host_.execute(c), 0) << host_.lastMessage();
  EXPECT_EQ(outText.substr(0, 10), "input     ");
  EXPECT_EQ(in, "input     ");
}

}  // namespace
