#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <sqlite3.h>

#include "db_fixture.h"

using namespace db;
using namespace dbtest;

namespace {

class SessionTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    admin_ = adminWithScott();
    ASSERT_TRUE(admin_);
    a_ = logon("scott/tiger");
    b_ = logon("scott/tiger");
    ASSERT_TRUE(a_ && b_);
    ASSERT_TRUE(run(*a_, R"(CREATE TABLE SCOTT.T(id INTEGER PRIMARY KEY, v VARCHAR2(20)))").ok());
  }
  std::vector<std::string> ids(Session& s) {
    std::vector<std::string> out;
    for (auto& row : rowsOf(s, R"(SELECT id FROM SCOTT.T ORDER BY id)")) out.push_back(row[0]);
    return out;
  }
  using Ids = std::vector<std::string>;
  std::unique_ptr<Session> admin_, a_, b_;
};

}  // namespace

TEST_F(SessionTest, UncommittedRowsStayPrivateAndCommitShowsThem) {
  ASSERT_TRUE(run(*a_, R"(INSERT INTO SCOTT.T VALUES (1, 'one'))").ok());
  EXPECT_TRUE(a_->inTransaction());
  EXPECT_EQ(ids(*a_), Ids{"1"});
  EXPECT_EQ(ids(*b_), Ids{});
  ASSERT_TRUE(a_->commit().ok());
  EXPECT_FALSE(a_->inTransaction());
  EXPECT_EQ(ids(*b_), Ids{"1"});
  // ROLLBACK undoes, and a session that ends without logoff rolls back.
  ASSERT_TRUE(run(*a_, R"(INSERT INTO SCOTT.T VALUES (2, 'two'))").ok());
  ASSERT_TRUE(run(*a_, "ROLLBACK").ok());
  EXPECT_EQ(ids(*a_), Ids{"1"});
  ASSERT_TRUE(run(*a_, R"(INSERT INTO SCOTT.T VALUES (3, 'three'))").ok());
  a_.reset();
  EXPECT_EQ(ids(*b_), Ids{"1"});
  // logoff commits.
  ASSERT_TRUE(run(*b_, R"(INSERT INTO SCOTT.T VALUES (4, 'four'))").ok());
  ASSERT_TRUE(b_->logoff().ok());
  EXPECT_EQ(run(*b_, "SELECT 1").number, err::kNotLoggedOn);
  EXPECT_EQ(ids(*admin_), (Ids{"1", "4"}));
}

// A statement's temporary b-trees (an IN list, DISTINCT, a sort) take their
// pages one at a time: a block of many pages allocated and freed by every
// such statement makes the heap shrink and grow again each time.
TEST_F(SessionTest, TemporaryTablesOfAStatementTakeNoLargeBlock) {
  ASSERT_TRUE(run(*a_, R"(INSERT INTO SCOTT.T VALUES (1, 'one'))").ok());
  ASSERT_TRUE(run(*a_, R"(INSERT INTO SCOTT.T VALUES (2, 'two'))").ok());
  sqlite3_int64 now = 0, largest = 0;
  sqlite3_status64(SQLITE_STATUS_MALLOC_SIZE, &now, &largest, 1);
  Rows rows;
  ASSERT_TRUE(run(*a_, R"(SELECT DISTINCT v FROM SCOTT.T WHERE id IN (1, 2, 5) ORDER BY v)", &rows).ok());
  EXPECT_EQ(rows.size(), 2u);
  sqlite3_status64(SQLITE_STATUS_MALLOC_SIZE, &now, &largest, 0);
  EXPECT_LT(largest, 16 * 1024);
}

TEST_F(SessionTest, SecondWriterWaitsOrFailsAtOnceWithNowait) {
  ASSERT_TRUE(run(*a_, R"(INSERT INTO SCOTT.T VALUES (1, 'one'))").ok());
  // Readers are never blocked.
  EXPECT_EQ(ids(*b_), Ids{});
  b_->setLockTimeout(100);
  Status st = run(*b_, R"(INSERT INTO SCOTT.T VALUES (2, 'two'))");
  EXPECT_EQ(st.number, err::kResourceBusy) << st.render();
  b_->setLockTimeout(30000);
  const auto start = std::chrono::steady_clock::now();
  st = run(*b_, R"(SELECT id FROM SCOTT.T FOR UPDATE NOWAIT)");
  EXPECT_EQ(st.number, err::kResourceBusy) << st.render();
  EXPECT_NE(st.text.find("NOWAIT"), std::string::npos);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));  // did not wait
  EXPECT_FALSE(b_->inTransaction());
  // Once the first commits, the second locks and writes.
  ASSERT_TRUE(a_->commit().ok());
  Rows rows;
  ASSERT_TRUE(run(*b_, R"(select id from SCOTT.T for update of v nowait)", &rows).ok());
  EXPECT_EQ(rows, (Rows{{"1"}}));
  EXPECT_TRUE(b_->inTransaction());
  a_->setLockTimeout(0);
  EXPECT_EQ(run(*a_, R"(DELETE FROM SCOTT.T)").number, err::kResourceBusy);
  ASSERT_TRUE(run(*b_, R"(UPDATE SCOTT.T SET v = 'uno')").ok());
  ASSERT_TRUE(b_->commit().ok());
  EXPECT_EQ(rowsOf(*a_, R"(SELECT v FROM SCOTT.T)"), (Rows{{"uno"}}));
}

TEST_F(SessionTest, Savepoints) {
  // A savepoint set before the first write marks the start of the transaction.
  ASSERT_TRUE(run(*a_, "SAVEPOINT start").ok());
  ASSERT_TRUE(run(*a_, R"(INSERT INTO SCOTT.T VALUES (1, 'one'))").ok());
  ASSERT_TRUE(run(*a_, "SAVEPOINT a").ok());
  ASSERT_TRUE(run(*a_, R"(INSERT INTO SCOTT.T VALUES (2, 'two'))").ok());
  ASSERT_TRUE(a_->savepoint("x'); COMMIT; --").ok());  // any name is data
  ASSERT_TRUE(run(*a_, R"(INSERT INTO SCOTT.T VALUES (3, 'three'))").ok());
  ASSERT_TRUE(run(*a_, "SAVEPOINT b").ok());
  ASSERT_TRUE(run(*a_, R"(INSERT INTO SCOTT.T VALUES (4, 'four'))").ok());
  ASSERT_TRUE(a_->rollbackTo("x'); COMMIT; --").ok());
  EXPECT_EQ(ids(*a_), (Ids{"1", "2"}));
  EXPECT_EQ(ids(*b_), Ids{});  // nothing was committed on the way
  // b is gone with the rollback past it; a stays and can be used again.
  EXPECT_EQ(run(*a_, "ROLLBACK TO SAVEPOINT b").number, err::kSavepointUnknown);
  ASSERT_TRUE(run(*a_, "rollback work to a").ok());
  EXPECT_EQ(ids(*a_), Ids{"1"});
  ASSERT_TRUE(run(*a_, R"(INSERT INTO SCOTT.T VALUES (5, 'five'))").ok());
  ASSERT_TRUE(run(*a_, "ROLLBACK TO a").ok());
  ASSERT_TRUE(run(*a_, "ROLLBACK TO start").ok());
  EXPECT_EQ(ids(*a_), Ids{});
  EXPECT_TRUE(a_->inTransaction());
  ASSERT_TRUE(run(*a_, "COMMIT WORK").ok());
  // Savepoints end with the transaction.
  EXPECT_EQ(run(*a_, "ROLLBACK TO start").number, err::kSavepointUnknown);
  // A failing statement undoes only itself.
  ASSERT_TRUE(run(*a_, R"(INSERT INTO SCOTT.T VALUES (7, 'seven'))").ok());
  EXPECT_EQ(run(*a_, R"(INSERT INTO SCOTT.T VALUES (7, 'again'))").number, err::kUniqueViolated);
  ASSERT_TRUE(a_->commit().ok());
  EXPECT_EQ(ids(*b_), Ids{"7"});
}

TEST_F(SessionTest, DdlCommitsOpenWork) {
  ASSERT_TRUE(run(*a_, R"(INSERT INTO SCOTT.T VALUES (1, 'one'))").ok());
  ASSERT_TRUE(run(*a_, R"(CREATE TABLE SCOTT.U(x))").ok());
  EXPECT_FALSE(a_->inTransaction());
  EXPECT_EQ(ids(*b_), Ids{"1"});
  // A failed DDL leaves nothing behind.
  EXPECT_FALSE(run(*a_, R"(CREATE TABLE SCOTT.U(x))").ok());
  ASSERT_TRUE(run(*a_, R"(DROP TABLE SCOTT.U)").ok());
}

TEST_F(SessionTest, PrivilegesAreCheckedOnEveryTable) {
  ASSERT_TRUE(admin_->createUser("ADAM", Secret("pw")).ok());
  grantDeveloper(*admin_, "ADAM");
  auto adam = logon("adam/pw");
  ASSERT_TRUE(adam);
  ASSERT_TRUE(run(*a_, R"(INSERT INTO SCOTT.T VALUES (1, 'one'))").ok());
  ASSERT_TRUE(a_->commit().ok());
  const char* select = R"(SELECT v FROM SCOTT.T)";
  EXPECT_EQ(run(*adam, select).number, err::kInsufficientPrivileges);
  EXPECT_EQ(run(*adam, R"(SELECT 1 FROM scott.t)").number, err::kInsufficientPrivileges);
  EXPECT_EQ(adam->grantObjectPrivilege("SELECT", "SCOTT", "T", "ADAM", false).number,
            err::kInsufficientPrivileges);
  ASSERT_TRUE(a_->grantObjectPrivilege("SELECT", "SCOTT", "T", "ADAM", false).ok());
  EXPECT_EQ(rowsOf(*adam, select), (Rows{{"one"}}));
  EXPECT_EQ(run(*adam, R"(DELETE FROM SCOTT.T)").number, err::kInsufficientPrivileges);
  EXPECT_EQ(run(*adam, R"(DROP TABLE SCOTT.T)").number, err::kInsufficientPrivileges);
  EXPECT_EQ(run(*adam, R"(CREATE TABLE SCOTT.X(y))").number, err::kInsufficientPrivileges);
  ASSERT_TRUE(a_->revokeObjectPrivilege("SELECT", "SCOTT", "T", "ADAM").ok());
  EXPECT_EQ(run(*adam, select).number, err::kInsufficientPrivileges);
  // PUBLIC grants reach everybody; ANY privileges reach every schema.
  ASSERT_TRUE(a_->grantObjectPrivilege("INSERT", "SCOTT", "T", "PUBLIC", false).ok());
  EXPECT_TRUE(run(*adam, R"(INSERT INTO SCOTT.T(id, v) VALUES (2, 'two'))").ok());
  ASSERT_TRUE(adam->commit().ok());  // the grant below needs the write lock
  ASSERT_TRUE(admin_->grantSystemPrivilege("SELECT ANY TABLE", "ADAM", false).ok());
  EXPECT_EQ(rowsOf(*adam, R"(SELECT count(*) FROM SCOTT.T)"), (Rows{{"2"}}));
  // A view reads its owner's tables; others need the view.
  ASSERT_TRUE(run(*a_, R"(CREATE VIEW SCOTT.V AS SELECT v FROM SCOTT.T)").ok());
  EXPECT_EQ(rowsOf(*a_, R"(SELECT v FROM SCOTT.V ORDER BY v)"), (Rows{{"one"}, {"two"}}));
  ASSERT_TRUE(admin_->revokeSystemPrivilege("SELECT ANY TABLE", "ADAM").ok());
  EXPECT_EQ(run(*adam, R"(SELECT v FROM SCOTT.V)").number, err::kInsufficientPrivileges);
  ASSERT_TRUE(a_->grantObjectPrivilege("SELECT", "SCOTT", "V", "ADAM", false).ok());
  EXPECT_EQ(rowsOf(*adam, R"(SELECT v FROM SCOTT.V WHERE v = 'two')"), (Rows{{"two"}}));
  EXPECT_EQ(run(*adam, select).number, err::kInsufficientPrivileges);  // the table stays closed
  EXPECT_EQ(run(*adam, R"(CREATE TABLE ADAM.T AS SELECT * FROM SCOTT.T)").number,
            err::kInsufficientPrivileges);
}

TEST_F(SessionTest, StorageInternalsAreClosedToUsers) {
  // Even the administrator reaches the catalog only through the typed interface.
  for (const char* sql : {R"(SELECT * FROM SYS.USERS)", R"(SELECT name FROM sqlite_master)",
                          R"(UPDATE SYS.USERS SET password_hash = NULL)",
                          "PRAGMA journal_mode = DELETE", "ATTACH DATABASE '/tmp/x.db' AS x",
                          "CREATE TEMP TABLE SCOTT.TMP(x)",
                          R"(CREATE TRIGGER SCOTT.TR AFTER INSERT ON SCOTT.T WHEN 1 BEGIN SELECT 1; END)",
                          "BEGIN", "END", "RELEASE sp1", "UPDATE sqlite_master SET sql = ''",
                          "DELETE FROM sqlite_master", R"(SELECT * FROM pragma_table_info('SYS.USERS'))",
                          "SELECT * FROM dbstat", "SELECT fts3_tokenizer('simple')",
                          "SELECT load_extension('x')",
                          R"(CREATE VIRTUAL TABLE SCOTT.F USING fts5(a))"}) {
    SCOPED_TRACE(sql);
    Status st = run(*admin_, sql);
    EXPECT_FALSE(st.ok());
    // Refused, or not found: the storage's own tables are no names of the dialect.
    EXPECT_TRUE(st.number == err::kInsufficientPrivileges || st.number == err::kInvalidStatement ||
                st.number == err::kNoSuchObject || st.number == err::kInvalidIdentifier)
        << st.render();
  }
  // One statement per prepare: a second one is never run.
  Status st = run(*a_, R"(SELECT 1; DROP TABLE SCOTT.T)");
  EXPECT_EQ(st.number, err::kInvalidStatement);
  EXPECT_EQ(ids(*a_), Ids{});
  // A double-quoted word is a name, never a string.
  EXPECT_EQ(run(*a_, R"(SELECT "nosuchcolumn" FROM SCOTT.T)").number, err::kInvalidIdentifier);
}

TEST_F(SessionTest, HostileValuesAreData) {
  const std::vector<std::string> values = {
      "'); DROP TABLE T; --", "a;b", "/* c */", "-- d", "line\nend", "\"q\"", "' OR 1=1"};
  Statement ins;
  ASSERT_TRUE(ins.prepare(*a_, R"(INSERT INTO SCOTT.T VALUES (:id, :v))").ok());
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_TRUE(ins.bind(":ID", Value{std::int64_t(i)}).ok());
    ASSERT_TRUE(ins.bind("v", Value{values[i]}).ok());
    ASSERT_TRUE(ins.execute().ok());
    EXPECT_EQ(ins.rowCount(), 1);
  }
  Rows rows = rowsOf(*a_, R"(SELECT v FROM SCOTT.T ORDER BY id)");
  ASSERT_EQ(rows.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(rows[i][0], values[i]);
  EXPECT_EQ(rowsOf(*a_, R"(SELECT count(*) FROM SCOTT.T WHERE v = :1)", {values.back()}),
            (Rows{{"1"}}));
}

TEST_F(SessionTest, StatementInterface) {
  Statement s;
  EXPECT_EQ(s.execute().number, err::kNotPrepared);
  ASSERT_TRUE(run(*a_, R"(INSERT INTO SCOTT.T VALUES (1, 'one'), (2, NULL), (3, '42'))").ok());
  ASSERT_TRUE(s.prepare(*a_, R"(SELECT id, v, x'00ff' AS r FROM SCOTT.T WHERE id >= :lo ORDER BY id)").ok());
  EXPECT_EQ(s.fetch().number, err::kFetchOutOfSequence);
  EXPECT_EQ(s.bindCount(), 1);
  EXPECT_EQ(s.bind(2, Value{std::int64_t{1}}).number, err::kBindUnknown);
  EXPECT_EQ(s.bind("hi", Value{std::int64_t{1}}).number, err::kBindUnknown);
  ASSERT_TRUE(s.bind("lo", Value{std::int64_t{2}}).ok());
  ASSERT_EQ(s.columnCount(), 3);
  EXPECT_EQ(s.column(1).name, "ID");
  EXPECT_EQ(s.column(1).type, type::kNumber);
  EXPECT_EQ(s.column(1).size, 22);
  EXPECT_EQ(s.column(2).type, type::kVarchar2);
  EXPECT_EQ(s.column(2).size, 20);
  EXPECT_TRUE(s.column(2).nullable);
  EXPECT_EQ(s.define(4, 1).number, err::kBadColumn);
  ASSERT_TRUE(s.define(1, 1).ok());          // the number as text
  ASSERT_TRUE(s.define(2, type::kNumber).ok());
  ASSERT_TRUE(s.execute().ok());
  EXPECT_EQ(s.column(3).type, type::kRaw);
  ASSERT_TRUE(s.fetch().ok());
  EXPECT_EQ(s.value(1), Value{std::string("2")});
  EXPECT_TRUE(isNull(s.value(2)));
  EXPECT_EQ(toText(s.value(3)), "00FF");
  ASSERT_TRUE(s.fetch().ok());
  EXPECT_EQ(s.value(2), Value{core::Number::fromInt64(42)});
  EXPECT_EQ(s.fetch().number, err::kNoDataFound);
  EXPECT_EQ(s.fetch().number, err::kNoDataFound);
  EXPECT_EQ(s.rowCount(), 2);
  // Executed again with another bind: from the start.
  ASSERT_TRUE(s.bind(":LO", Value{std::int64_t{3}}).ok());
  ASSERT_TRUE(s.execute().ok());
  ASSERT_TRUE(s.fetch().ok());
  EXPECT_EQ(s.value(1), Value{std::string("3")});
  EXPECT_EQ(s.fetch().number, err::kNoDataFound);
  // Errors carry a number and a text.
  Status st = s.prepare(*a_, R"(SELECT * FROM SCOTT.NOPE)");
  EXPECT_EQ(st.number, err::kNoSuchObject);
  EXPECT_EQ(st.render().rfind("ERROR 942: ", 0), 0u);
}

TEST_F(SessionTest, WritesAndCommitsWhileACursorIsOpen) {
  ASSERT_TRUE(run(*a_, R"(INSERT INTO SCOTT.T VALUES (1, 'a'), (2, 'b'), (3, 'c'))").ok());
  ASSERT_TRUE(a_->commit().ok());
  // The usual loop: fetch a row, change it, commit now and then.
  Statement cursor;
  ASSERT_TRUE(cursor.prepare(*a_, R"(SELECT id FROM SCOTT.T ORDER BY id)").ok());
  ASSERT_TRUE(cursor.execute().ok());
  Statement upd;
  ASSERT_TRUE(upd.prepare(*a_, R"(UPDATE SCOTT.T SET v = upper(v) WHERE id = :id)").ok());
  int seen = 0;
  Status st;
  while ((st = cursor.fetch())) {
    ++seen;
    ASSERT_TRUE(upd.bind("id", cursor.value(1)).ok());
    st = upd.execute();
    ASSERT_TRUE(st.ok()) << st.render();
    EXPECT_EQ(upd.rowCount(), 1);
    st = a_->commit();
    ASSERT_TRUE(st.ok()) << st.render();
  }
  EXPECT_EQ(st.number, err::kNoDataFound);
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(rowsOf(*b_, R"(SELECT v FROM SCOTT.T ORDER BY id)"), (Rows{{"A"}, {"B"}, {"C"}}));
  // A reader's open cursor keeps its view while the other session commits.
  Statement reader;
  ASSERT_TRUE(reader.prepare(*b_, R"(SELECT id FROM SCOTT.T ORDER BY id)").ok());
  ASSERT_TRUE(reader.execute().ok());
  ASSERT_TRUE(reader.fetch().ok());
  ASSERT_TRUE(run(*a_, R"(DELETE FROM SCOTT.T)").ok());
  ASSERT_TRUE(a_->commit().ok());
  int rest = 0;
  while (reader.fetch()) ++rest;
  EXPECT_EQ(rest, 2);
  EXPECT_EQ(rowsOf(*b_, R"(SELECT count(*) FROM SCOTT.T)"), (Rows{{"0"}}));
}

TEST_F(SessionTest, HostileNamesThroughEveryNamedEntryPoint) {
  const char* hostile[] = {"X'; DROP TABLE SCOTT.T; --", "A\" OR \"1\"=\"1", "/* C */ D",
                           "-- E", "F\nG", "..", "/", "H;I", "\"SCOTT.T\"", "SCOTT' OR 'A'='A"};
  ASSERT_TRUE(run(*a_, R"(INSERT INTO SCOTT.T VALUES (1, 'one'))").ok());
  ASSERT_TRUE(a_->commit().ok());
  Statement stmt;
  ASSERT_TRUE(stmt.prepare(*a_, R"(SELECT v FROM SCOTT.T WHERE id = :id)").ok());
  for (const char* h : hostile) {
    SCOPED_TRACE(h);
    EXPECT_EQ(admin_->alterUserPassword(h, Secret("pw")).number, err::kUserUnknown);
    EXPECT_EQ(admin_->dropUser(h, true).number, err::kUserUnknown);
    EXPECT_EQ(admin_->grantSystemPrivilege("CREATE ANY TABLE", h, false).number, err::kUserUnknown);
    EXPECT_EQ(admin_->grantSystemPrivilege(h, "SCOTT", false).number, 990);
    EXPECT_EQ(admin_->revokeSystemPrivilege("CREATE ANY TABLE", h).number, 1952);
    EXPECT_EQ(a_->grantObjectPrivilege("SELECT", "SCOTT", h, "SCOTT", false).number,
              err::kNoSuchObject);
    EXPECT_EQ(a_->grantObjectPrivilege("SELECT", h, "T", "SCOTT", false).number, err::kNoSuchObject);
    EXPECT_EQ(a_->grantObjectPrivilege(h, "SCOTT", "T", "SCOTT", false).number, 990);
    EXPECT_EQ(a_->grantObjectPrivilege("SELECT", "SCOTT", "T", h, false).number, err::kUserUnknown);
    EXPECT_EQ(stmt.bind(h, Value{std::int64_t{1}}).number, err::kBindUnknown);
    EXPECT_EQ(tryLogon(std::string(h) + "/tiger").number,
              std::string_view(h).starts_with("/") ? err::kBadConnectString : err::kLogonDenied);
  }
  // Nothing moved: the table, its row and both users are as they were.
  EXPECT_EQ(ids(*admin_), Ids{"1"});
  EXPECT_TRUE(tryLogon("scott/tiger").ok());
  EXPECT_FALSE(a_->hasSystemPrivilege("CREATE ANY TABLE"));
}

TEST_F(SessionTest, LockTableHoldsTheWriteLockToTheEndOfTheTransaction) {
  ASSERT_TRUE(run(*a_, "LOCK TABLE SCOTT.T IN ROW EXCLUSIVE MODE").ok());
  EXPECT_TRUE(a_->inTransaction());
  b_->setLockTimeout(0);
  EXPECT_EQ(run(*b_, R"(INSERT INTO SCOTT.T VALUES (1, 'one'))").number, err::kResourceBusy);
  b_->setLockTimeout(30000);
  const auto start = std::chrono::steady_clock::now();
  Status st = run(*b_, "lock table t in share mode nowait");
  EXPECT_EQ(st.number, err::kResourceBusy) << st.render();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(b_->inTransaction());
  ASSERT_TRUE(run(*a_, "ROLLBACK").ok());
  EXPECT_FALSE(a_->inTransaction());
  ASSERT_TRUE(run(*b_, "LOCK TABLE T, SCOTT.T IN SHARE ROW EXCLUSIVE MODE NOWAIT").ok());
  EXPECT_TRUE(b_->inTransaction());
  ASSERT_TRUE(b_->commit().ok());

  // The tables are checked as a query's are; a refused lock leaves no transaction.
  ASSERT_TRUE(admin_->createUser("OTHER", Secret("pw")).ok());
  ASSERT_TRUE(admin_->grantSystemPrivilege("CREATE SESSION", "OTHER", false).ok());
  auto other = logon("other/pw");
  ASSERT_TRUE(other);
  EXPECT_FALSE(run(*other, "LOCK TABLE SCOTT.T IN EXCLUSIVE MODE").ok());
  EXPECT_FALSE(other->inTransaction());
  EXPECT_EQ(run(*a_, "LOCK TABLE NOPE IN EXCLUSIVE MODE").number, err::kNoSuchObject);
  EXPECT_FALSE(a_->inTransaction());
  for (const char* bad : {"LOCK TABLE T", "LOCK TABLE T IN MODE", "LOCK TABLE T IN SHARED MODE",
                          "LOCK TABLE IN SHARE MODE", "LOCK TABLE T IN SHARE MODE WAIT",
                          "LOCK TABLE T IN EXCLUSIVE MODE NOWAIT NOWAIT"})
    EXPECT_EQ(run(*a_, bad).number, err::kInvalidStatement) << bad;
  EXPECT_FALSE(a_->inTransaction());
}

TEST_F(SessionTest, ReadOnlyTransactionSeesOneSnapshotAndRefusesWrites) {
  ASSERT_TRUE(run(*a_, R"(INSERT INTO SCOTT.T VALUES (1, 'one'))").ok());
  ASSERT_TRUE(a_->commit().ok());
  ASSERT_TRUE(run(*a_, "SET TRANSACTION READ ONLY NAME 'report'").ok());
  for (const char* write : {R"(INSERT INTO SCOTT.T VALUES (2, 'two'))", "UPDATE T SET v = 'x'",
                            "DELETE FROM T", "SELECT id FROM T FOR UPDATE",
                            "LOCK TABLE T IN SHARE MODE"}) {
    Status st = run(*a_, write);
    EXPECT_EQ(st.number, err::kReadOnlyTransaction) << write << ": " << st.render();
  }
  EXPECT_EQ(run(*a_, "SET TRANSACTION READ WRITE").number, err::kSetTransactionNotFirst);
  // Another session's committed change stays out of sight until the end.
  ASSERT_TRUE(run(*b_, R"(INSERT INTO SCOTT.T VALUES (3, 'three'))").ok());
  ASSERT_TRUE(b_->commit().ok());
  EXPECT_EQ(ids(*a_), Ids{"1"});
  ASSERT_TRUE(run(*a_, "COMMIT").ok());
  EXPECT_EQ(ids(*a_), (Ids{"1", "3"}));
  ASSERT_TRUE(run(*a_, R"(INSERT INTO SCOTT.T VALUES (2, 'two'))").ok());
  // Once the transaction has begun it is too late to set it.
  EXPECT_EQ(run(*a_, "SET TRANSACTION READ ONLY").number, err::kSetTransactionNotFirst);
  ASSERT_TRUE(run(*a_, "ROLLBACK").ok());
  ASSERT_TRUE(run(*a_, "SET TRANSACTION READ ONLY").ok());
  ASSERT_TRUE(run(*a_, "ROLLBACK").ok());
  ASSERT_TRUE(run(*a_, "DELETE FROM T WHERE id = 3").ok());
  ASSERT_TRUE(a_->commit().ok());
  EXPECT_EQ(ids(*b_), Ids{"1"});
}

TEST_F(SessionTest, SetTransactionOptions) {
  // SERIALIZABLE holds the write lock from the start; the others change nothing.
  ASSERT_TRUE(run(*a_, "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE").ok());
  EXPECT_TRUE(a_->inTransaction());
  ASSERT_TRUE(a_->commit().ok());
  for (const char* ok : {"SET TRANSACTION READ WRITE", "set transaction isolation level read committed",
                         "SET TRANSACTION USE ROLLBACK SEGMENT rbs1", "SET TRANSACTION NAME 'x'"}) {
    EXPECT_TRUE(run(*a_, ok).ok()) << ok;
    EXPECT_FALSE(a_->inTransaction()) << ok;
  }
  for (const char* bad : {"SET TRANSACTION", "SET TRANSACTION READ", "SET TRANSACTION READ ONLY WRITE",
                          "SET TRANSACTION ISOLATION LEVEL", "SET TRANSACTION NAME x"})
    EXPECT_EQ(run(*a_, bad).number, err::kInvalidStatement) << bad;
}

TEST_F(SessionTest, ForUpdateQueriesOfOneTableReadRowAddresses) {
  ASSERT_TRUE(run(*a_, R"(INSERT INTO T VALUES (1, 'same'))").ok());
  ASSERT_TRUE(run(*a_, R"(INSERT INTO T VALUES (2, 'same'))").ok());
  Statement q;
  ASSERT_TRUE(q.prepare(*a_, "SELECT v FROM T t1 WHERE id > 0 ORDER BY id FOR UPDATE").ok());
  EXPECT_TRUE(q.hasRowAddress());
  EXPECT_EQ(q.columnCount(), 1);  // the address is not one of the columns
  ASSERT_TRUE(q.execute().ok());
  EXPECT_TRUE(isNull(q.rowAddress()));  // no row yet
  ASSERT_TRUE(q.fetch().ok());
  const Value first = q.rowAddress();
  ASSERT_TRUE(q.fetch().ok());
  const Value second = q.rowAddress();
  EXPECT_NE(toText(first), toText(second));
  ASSERT_FALSE(isNull(second));
  // The address names that row alone.
  ASSERT_TRUE(run(*a_, "UPDATE T SET v = 'other' WHERE ROWID = :1", nullptr, {second}).ok());
  EXPECT_EQ(rowsOf(*a_, "SELECT id FROM T WHERE v = 'other'"), (Rows{{"2"}}));
  EXPECT_EQ(q.fetch().number, err::kNoDataFound);
  EXPECT_TRUE(isNull(q.rowAddress()));
  // Queries where a row has no single address read none, and run as written.
  ASSERT_TRUE(run(*a_, "CREATE VIEW TV AS SELECT id FROM T").ok());
  for (const char* sql : {"SELECT id FROM T", "SELECT DISTINCT v FROM T FOR UPDATE",
                          "SELECT a.id FROM T a, T b WHERE a.id = b.id FOR UPDATE",
                          "SELECT v, COUNT(*) FROM T GROUP BY v FOR UPDATE",
                          "SELECT id FROM (SELECT id FROM T) FOR UPDATE"}) {
    Statement s;
    ASSERT_TRUE(s.prepare(*a_, sql).ok()) << sql;
    EXPECT_FALSE(s.hasRowAddress()) << sql;
    ASSERT_TRUE(s.execute().ok()) << sql;
  }
  // A view's rows have no address: NULL on every row.
  Statement v;
  ASSERT_TRUE(v.prepare(*a_, "SELECT id FROM TV FOR UPDATE").ok());
  ASSERT_TRUE(v.execute().ok());
  ASSERT_TRUE(v.fetch().ok());
  EXPECT_EQ(v.columnCount(), 1);
  EXPECT_TRUE(isNull(v.rowAddress()));
}

namespace {

// A process of its own that waits for a byte on `go`, then logs on to the
// same data directory, runs `sql` and ends; its exit status says how it went.
pid_t otherProcess(int go, std::string sql) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  char byte = 0;
  if (::read(go, &byte, 1) != 1) ::_exit(2);
  std::unique_ptr<Session> s;
  if (!Session::logon("/", kLogonNormal, s).ok()) ::_exit(3);
  if (!run(*s, sql).ok() || !s->commit().ok()) ::_exit(4);
  s.reset();
  ::_exit(0);
}

}  // namespace

// A second connection of this process (the debugging link's companion)
// must not take away the first one's hold on the database. Without that
// hold, the first process to end after a write removes the log, the next
// one writes a new log the first connection cannot see, and that connection
// goes on reading the old one: a dropped table still gives its rows.
TEST_F(DbTest, AnotherProcessesDdlIsSeenWhileASecondConnectionIsOpen) {
  int first[2], second[2];
  ASSERT_EQ(::pipe(first), 0);
  ASSERT_EQ(::pipe(second), 0);
  // Forked before this process opens the database, so the children start
  // with no storage state of their own.
  const pid_t writer = otherProcess(first[0], "INSERT INTO T VALUES (2)");
  ASSERT_GT(writer, 0);
  const pid_t dropper = otherProcess(second[0], "DROP TABLE T");
  ASSERT_GT(dropper, 0);
  auto ends = [](int go, pid_t child) {
    if (::write(go, "x", 1) != 1) return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  };
  auto main = logon("/");
  ASSERT_TRUE(main);
  ASSERT_TRUE(run(*main, "CREATE TABLE T (id NUMBER)").ok());
  ASSERT_TRUE(run(*main, "INSERT INTO T VALUES (1)").ok());
  ASSERT_TRUE(main->commit().ok());
  EXPECT_EQ(rowsOf(*main, "SELECT id FROM T"), Rows{{"1"}});
  std::unique_ptr<Session> companion;
  ASSERT_TRUE(main->companion(companion).ok());
  ASSERT_EQ(ends(first[1], writer), 0);
  EXPECT_EQ(rowsOf(*main, "SELECT id FROM T ORDER BY id"), (Rows{{"1"}, {"2"}}));
  ASSERT_EQ(ends(second[1], dropper), 0);
  Rows rows;
  const Status st = run(*main, "SELECT id FROM T", &rows);
  EXPECT_FALSE(st.ok()) << "the dropped table still gave " << rows.size() << " rows";
  for (int fd : {first[0], first[1], second[0], second[1]}) ::close(fd);
}

// An open query gives the rows as they stood when it opened: what the
// session changes, adds, removes or rolls back meanwhile is not seen, a
// FOR UPDATE query still names its rows, and a row that fails to read
// fails the fetch that reaches it, after the rows before it.
TEST_F(SessionTest, OpenQueriesKeepTheRowsTheyOpenedOn) {
  for (const char* sql : {"INSERT INTO T VALUES (1, 'one')", "INSERT INTO T VALUES (2, 'two')",
                          "INSERT INTO T VALUES (3, 'x3')"})
    ASSERT_TRUE(run(*a_, sql).ok()) << sql;
  auto rest = [](Statement& q) {
    std::vector<std::string> out;
    while (q.fetch().ok()) out.push_back(toText(q.value(1)) + "=" + toText(q.value(2)));
    return out;
  };
  Statement q, lock;
  ASSERT_TRUE(q.prepare(*a_, "SELECT id, v FROM T ORDER BY id").ok());
  ASSERT_TRUE(q.execute().ok());
  ASSERT_TRUE(q.fetch().ok());
  ASSERT_TRUE(lock.prepare(*a_, "SELECT v FROM T ORDER BY id FOR UPDATE").ok());
  ASSERT_TRUE(lock.execute().ok());
  for (const char* sql : {"INSERT INTO T VALUES (4, 'four')", "UPDATE T SET v = 'new' WHERE id = 2",
                          "DELETE FROM T WHERE id = 3"})
    ASSERT_TRUE(run(*a_, sql).ok()) << sql;
  EXPECT_EQ(toText(q.value(2)), "one");  // the current row stays current
  EXPECT_EQ(rest(q), (std::vector<std::string>{"2=two", "3=x3"}));
  // The held rows still name theirs.
  ASSERT_TRUE(lock.fetch().ok());
  ASSERT_TRUE(lock.fetch().ok());
  EXPECT_EQ(toText(lock.value(1)), "two");
  ASSERT_TRUE(run(*a_, "UPDATE T SET v = 'by address' WHERE ROWID = :1", nullptr, {lock.rowAddress()}).ok());
  EXPECT_EQ(rowsOf(*a_, "SELECT id FROM T WHERE v = 'by address'"), (Rows{{"2"}}));
  // ROLLBACK: the rows as the query opened on them.
  Statement after;
  ASSERT_TRUE(after.prepare(*a_, "SELECT id, v FROM T ORDER BY id").ok());
  ASSERT_TRUE(after.execute().ok());
  ASSERT_TRUE(run(*a_, "ROLLBACK").ok());
  EXPECT_EQ(rest(after), (std::vector<std::string>{"1=one", "2=by address", "4=four"}));
  // A failure on the way comes at its own row.
  ASSERT_TRUE(run(*a_, "INSERT INTO T VALUES (1, 'a7')").ok());
  ASSERT_TRUE(run(*a_, "INSERT INTO T VALUES (2, 'bad')").ok());
  Statement bad;
  ASSERT_TRUE(bad.prepare(*a_, "SELECT id, TO_NUMBER(SUBSTR(v, 2)) FROM T ORDER BY id").ok());
  ASSERT_TRUE(bad.execute().ok());
  ASSERT_TRUE(run(*a_, "INSERT INTO T VALUES (5, '58')").ok());
  ASSERT_TRUE(bad.fetch().ok());
  EXPECT_EQ(toText(bad.value(2)), "7");
  const Status failed = bad.fetch();
  EXPECT_EQ(failed.number, 1722) << failed.text;
  EXPECT_EQ(bad.fetch().number, err::kNoDataFound);
}
