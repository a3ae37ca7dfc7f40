// A running statement told to end by the session's interrupt check: a
// runaway stored call, a stored function looping inside a query, a long
// query and a long write each end with 1013, the check having been asked
// while they ran; the session then runs the next statement. Quick
// statements never ask, and the session refuses statements from inside the
// check.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "db/session.h"
#include "db/statement.h"
#include "engine/db_runners.h"
#include "db_fixture.h"

namespace {

using dbfx::Rows;

class DbInterrupt : public dbfx::ScottDatabase {
 protected:
  void install() override { engine::installDatabaseRunners(); }
  void SetUp() override {
    ScottDatabase::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(exec("CREATE TABLE t (n NUMBER)").ok());
    ASSERT_TRUE(exec("CREATE TABLE log_t (n NUMBER)").ok());
    ASSERT_TRUE(exec("BEGIN FOR i IN 1..400 LOOP INSERT INTO t VALUES (i); END LOOP; COMMIT; END;").ok());
    ASSERT_TRUE(exec("CREATE PROCEDURE spin(p_from NUMBER) IS\n  k NUMBER := p_from;\n"
                     "BEGIN\n  LOOP\n    k := k + 1;\n  END LOOP;\nEND;\n")
                    .ok());
    ASSERT_TRUE(exec("CREATE FUNCTION slow(p_n NUMBER) RETURN NUMBER IS\n  k NUMBER := 0;\n"
                     "BEGIN\n  WHILE k >= 0 LOOP\n    k := k + p_n;\n  END LOOP;\n  RETURN k;\nEND;\n")
                    .ok());
  }
};

TEST_F(DbInterrupt, LongStatementsEndWhenTheCheckSaysSoAndTheSessionGoesOn) {
  struct Case {
    const char* what;
    const char* sql;
  };
  const Case cases[] = {
      {"a runaway stored call", "CALL spin(1)"},
      {"a block calling it", "BEGIN INSERT INTO log_t VALUES (1); spin(1); END;"},
      {"a stored function in a query", "SELECT slow(n) FROM t WHERE n = 3"},
      {"a long query", "SELECT COUNT(*) FROM t a, t b, t c WHERE a.n + b.n + c.n > 0"},
      {"a long write", "INSERT INTO log_t SELECT a.n FROM t a, t b, t c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int asked = 0;
    const auto start = std::chrono::steady_clock::now();
    s_->setInterruptCheck([&] { return ++asked >= 3; });
    db::Statement st;
    ASSERT_TRUE(st.prepare(*s_, c.sql).ok());
    db::Status r = st.execute();
    if (r && st.isQuery()) r = st.fetch();
    EXPECT_EQ(r.number, 1013) << r.render();
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(s_->interrupted());
    // Asked for the first time after a moment, not on every step.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    // The next statement runs, and nothing of the ended one stays.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM log_t"), (Rows{{"0"}}));
    EXPECT_FALSE(s_->interrupted());
  }
  // A statement that ends quickly never hands out a moment.
  int asked = 0;
  s_->setInterruptCheck([&] { return ++asked > 0; });
  EXPECT_EQ(rows("SELECT COUNT(*) FROM t WHERE n > 10"), (Rows{{"390"}}));
  EXPECT_EQ(asked, 0);
}

TEST_F(DbInterrupt, TheSessionTakesNoStatementWhileItsCheckRuns) {
  db::Status inside;
  bool once = false;
  s_->setInterruptCheck([&] {
    if (once) return true;
    once = true;
    db::Statement st;
    inside = st.prepare(*s_, "SELECT COUNT(*) FROM t");
    return false;
  });
  const db::Status r = exec("CALL spin(1)");
  EXPECT_EQ(r.number, 1013) << r.render();
  EXPECT_EQ(inside.number, 51) << inside.render();
  EXPECT_NE(inside.text.find("running a statement"), std::string::npos) << inside.text;
}

}  // namespace
