// Long statements and lock waits: long IN lists and arithmetic chains are
// rewritten as before at small sizes and work at 100,000 items, a long
// chain gives what the nested calls give, the rewriting ends on the
// interrupt check, and a write waiting for a lock is refused at once when
// this thread holds the lock, and ends on the interrupt check otherwise.
#include <atomic>
#include <string>
#include <thread>

#include "db/dialect.h"
#include "db_fixture.h"

using namespace db;
using namespace dbtest;

namespace {

class LongStatements : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    s_ = logon("/");
    ASSERT_TRUE(s_);
    ASSERT_TRUE(s_->execute("CREATE TABLE t4 (n NUMBER)").ok());
  }
  std::string sqlOf(std::string_view text) {
    Translation tr;
    const Status st = Dialect::translate(s_->connection(), text, tr);
    EXPECT_TRUE(st.ok()) << st.render();
    return tr.sql;
  }
  static std::string joined(int n, std::string_view item, std::string_view sep) {
    std::string out;
    for (int k = 0; k < n; ++k) {
      if (k) out += sep;
      out += item;
    }
    return out;
  }
  std::unique_ptr<Session> s_;
};

TEST_F(LongStatements, ShortListsAndChainsAreRewrittenAsBefore) {
  const std::string t4 = "\"" + s_->user() + ".T4\" AS \"T4\"";
  const std::pair<std::string, std::string> cases[] = {
      {"SELECT COUNT(*) FROM dual WHERE 1 IN (0, -1, 2)",
       "SELECT HV_NUM(COUNT(*)) AS \"COUNT(*)\" FROM \"SYS.DUAL\" AS \"DUAL\" WHERE X'C102' IN (X'80', "
       "X'3E6466', X'C103')"},
      {"SELECT 1+2-3 AS s FROM dual",
       "SELECT HV_SUB(HV_ADD(X'C102',X'C103'),X'C104') AS S FROM \"SYS.DUAL\" AS \"DUAL\""},
      {"SELECT 2*3/4+1 AS s FROM dual",
       "SELECT HV_ADD(HV_DIV(HV_MUL(X'C103',X'C104'),X'C105'),X'C102') AS S FROM \"SYS.DUAL\" AS \"DUAL\""},
      {"SELECT n FROM t4 ORDER BY 1, -2, n + 3",
       "SELECT N FROM " + t4 + " ORDER BY 1 NULLS LAST, -2 NULLS LAST, HV_ADD(N, X'C104') NULLS LAST"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(sqlOf(text), want) << text;
  // Sixteen operands still nest; from seventeen on one chain takes them all.
  EXPECT_EQ(sqlOf("SELECT " + joined(16, "1", "+") + " FROM dual").find("HV_CHAIN"), std::string::npos);
  EXPECT_EQ(sqlOf("SELECT " + joined(17, "1", "+") + " FROM dual").find("HV_ADD"), std::string::npos);
}

TEST_F(LongStatements, LongChainsGiveWhatNestedCallsGive) {
  const std::string ones = " + " + joined(16, "1", " + ");  // sixteen more terms
  const std::pair<std::string, Rows> cases[] = {
      {"SELECT 1.5*" + joined(17, "2", "*") + " - 1 + 0.25 AS r FROM dual", {{"196607.25"}}},
      {"SELECT 10 - 1 - 2" + ones + " AS r FROM dual", {{"23"}}},
      {"SELECT 1/3" + ones + " AS r FROM dual", {{"16.333333333333333333333333333333333333"}}},
      {"SELECT TO_CHAR(DATE '2024-01-01'" + ones + ", 'YYYY-MM-DD') AS r FROM dual", {{"2024-01-17"}}},
      {"SELECT DATE '2024-02-01'" + ones + " - DATE '2024-01-01' AS r FROM dual", {{"47"}}},
      {"SELECT 1 + NULL" + ones + " AS r FROM dual", {{""}}},
  };
  for (const auto& [sql, rows] : cases) {
    ASSERT_NE(sqlOf(sql).find("HV_CHAIN"), std::string::npos) << sql;
    EXPECT_EQ(rowsOf(*s_, sql), rows) << sql;
  }
  const std::pair<std::string, int> errors[] = {
      {"SELECT 1/0" + ones + " AS r FROM dual", 1476},
      {"SELECT 1 - DATE '2024-01-01'" + ones + " AS r FROM dual", 1722},
      {"SELECT DATE '2024-01-01' + DATE '2024-01-01'" + ones + " AS r FROM dual", 1722},
  };
  for (const auto& [sql, number] : errors) EXPECT_EQ(run(*s_, sql).number, number) << sql;
  // Lists the rewriting did not make are refused, not read past their end.
  EXPECT_NE(run(*s_, "SELECT HV_CHAIN('+', X'4D') FROM dual").number, 0);
  EXPECT_NE(run(*s_, "SELECT HV_CHAIN('++', HV_TERMS(1, 2)) FROM dual").number, 0);
}

TEST_F(LongStatements, HundredThousandItemsWork) {
  std::string list;
  for (int k = 0; k < 100000; ++k) list += (k ? ", " : "") + std::to_string(k % 2 ? -k : k);
  EXPECT_EQ(rowsOf(*s_, "SELECT COUNT(*) FROM dual WHERE -99999 IN (" + list + ")"), (Rows{{"1"}}));
  EXPECT_EQ(rowsOf(*s_, "SELECT " + joined(100000, "1", "+") + " AS s FROM dual"), (Rows{{"100000"}}));
  EXPECT_EQ(rowsOf(*s_, "SELECT " + joined(100000, "2", "-") + " AS s FROM dual"), (Rows{{"-199996"}}));
}

TEST_F(LongStatements, TheRewritingEndsOnTheInterruptCheck) {
  int asked = 0;
  s_->setInterruptCheck([&] { return ++asked > 0; });
  // Long enough that its rewriting outlasts the moment before the first ask.
  const std::string sql = "SELECT COUNT(*) FROM dual WHERE 1 IN (" + joined(1000000, "7", ",") + ")";
  Statement st;
  EXPECT_EQ(st.prepare(*s_, sql).number, 1013);
  EXPECT_GE(asked, 1);
  EXPECT_TRUE(s_->interrupted());
  EXPECT_EQ(rowsOf(*s_, "SELECT 1 FROM dual"), (Rows{{"1"}}));
}

using LockWaits = LongStatements;

TEST_F(LockWaits, AHolderOnTheWaitingThreadIsRefusedAtOnce) {
  std::unique_ptr<Session> second;
  ASSERT_TRUE(s_->companion(second).ok());
  ASSERT_TRUE(s_->execute("INSERT INTO t4 VALUES (1)").ok());
  // Waiting the whole timeout would end with the plain busy message.
  const Status r = second->execute("INSERT INTO t4 VALUES (2)");
  EXPECT_EQ(r.number, err::kResourceBusy);
  EXPECT_NE(r.text.find("this program"), std::string::npos) << r.render();
  // Either way round, and once the holder commits the write goes through.
  ASSERT_TRUE(s_->commit().ok());
  ASSERT_TRUE(second->execute("INSERT INTO t4 VALUES (2)").ok());
  EXPECT_EQ(s_->execute("INSERT INTO t4 VALUES (3)").number, err::kResourceBusy);
  ASSERT_TRUE(second->commit().ok());
  EXPECT_TRUE(s_->execute("INSERT INTO t4 VALUES (3)").ok());
  ASSERT_TRUE(s_->commit().ok());
  EXPECT_EQ(rowsOf(*s_, "SELECT COUNT(*) FROM t4"), (Rows{{"3"}}));
}

TEST_F(LockWaits, AWaitForAnotherThreadsLockEndsOnTheInterruptCheck) {
  std::atomic<int> stage{0};
  std::thread holder([&] {
    auto other = logon("/");
    if (other && other->execute("INSERT INTO t4 VALUES (1)").ok()) stage = 1;
    else stage = -1;
    while (stage == 1) std::this_thread::yield();
    if (other) (void)other->rollback();
  });
  while (stage == 0) std::this_thread::yield();
  ASSERT_EQ(stage, 1);
  int asked = 0;
  s_->setInterruptCheck([&] { return ++asked >= 3; });
  const Status r = s_->execute("INSERT INTO t4 VALUES (2)");
  stage = 2;
  holder.join();
  EXPECT_EQ(r.number, err::kCancelled) << r.render();
  EXPECT_EQ(asked, 3);
  // The lock gone, the session writes again.
  EXPECT_TRUE(s_->execute("INSERT INTO t4 VALUES (2)").ok());
}

}  // namespace
