// The statement interface: server attach, session begin and end, statements
// with caller buffers, attributes, error records and the version banner.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "core/number.h"
#include "db/client.h"
#include "db/host.h"
#include "db/version.h"
#include "db_fixture.h"

namespace {

using dbtest::DbTest;
using dbtest::rowsOf;
using dbtest::run;
using db::CallStatus;
namespace err = db::err;

// Gives each test an attached server and a service context that has no session yet; a test calls
// begin when it needs one. The separate admin session lets a test look at the same database from
// outside the context's transaction.
class ClientTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    admin_ = adminWithScott();
    ASSERT_TRUE(admin_);
    ASSERT_TRUE(admin_->grantSystemPrivilege("CREATE TABLE", "SCOTT", false).ok());
    ASSERT_EQ(server_.attach("", err_), CallStatus::Success);
    svc_.setServer(server_);
  }
  // Starts a password session on svc_ and leaves any error in err_. The UserSession is local, so a
  // session that has begun must not depend on it afterwards.
  CallStatus begin(std::string_view user, std::string_view password, int mode = 0) {
    db::UserSession u;
    u.setUser(user);
    u.setPassword(password);
    return svc_.beginSession(u, db::Credentials::Password, mode, err_);
  }
  std::unique_ptr<db::Session> admin_;
  db::Environment env_;
  db::ErrorRecord err_;
  db::Server server_;
  // Members are destroyed in reverse order, so the context goes before the server it was given.
  db::ServiceContext svc_;
};

TEST_F(ClientTest, SessionsBeginWithPasswordOrExternalCredentials) {
  EXPECT_EQ(begin("SCOTT", "wrong"), CallStatus::Error);
  EXPECT_EQ(err_.code(), err::kLogonDenied);
  EXPECT_NE(err_.text().find("ERROR 1017"), std::string_view::npos);
  // The message must not repeat the password that was tried.
  EXPECT_EQ(err_.text().find("wrong"), std::string_view::npos);
  // Name and password are right here, so the refusal comes from the requested mode, for which
  // SCOTT lacks the privilege.
  EXPECT_EQ(begin("SCOTT", "tiger", 2), CallStatus::Error);
  EXPECT_EQ(err_.code(), err::kInsufficientPrivileges);
  EXPECT_FALSE(svc_.connected());

  ASSERT_EQ(begin("SCOTT", "tiger"), CallStatus::Success) << err_.text();
  // A successful call clears the error left by the one before; otherwise a caller would read a
  // stale code.
  EXPECT_EQ(err_.code(), 0);
  EXPECT_EQ(svc_.session()->user(), "SCOTT");
  EXPECT_EQ(begin("SCOTT", "tiger"), CallStatus::Error);  // one session per context
  EXPECT_EQ(err_.code(), err::kAlreadyConnected);
  ASSERT_EQ(svc_.endSession(err_), CallStatus::Success);
  EXPECT_FALSE(svc_.connected());
  EXPECT_EQ(svc_.endSession(err_), CallStatus::Error);

  db::UserSession os;
  // Neither a user nor a password is set, so the identity has to come from the operating system
  // account.
  ASSERT_EQ(svc_.beginSession(os, db::Credentials::External, 0, err_), CallStatus::Success)
      << err_.text();
  EXPECT_NE(svc_.session()->user(), "SCOTT");
  ASSERT_EQ(svc_.endSession(err_), CallStatus::Success);

  // Another database by name; bad names never reach the file system.
  db::Server other;
  EXPECT_EQ(other.attach("../etc", err_), CallStatus::Error);
  EXPECT_EQ(err_.code(), err::kDatabaseUnavailable);
  // Attaching rejects a malformed name at once, but a well-formed name of a missing database
  // passes and fails when a session begins.
  ASSERT_EQ(other.attach("nosuchdb", err_), CallStatus::Success);
  db::ServiceContext svc2;
  svc2.setServer(other);
  db::UserSession scott;
  scott.setUser("SCOTT");
  scott.setPassword("tiger");
  EXPECT_EQ(svc2.beginSession(scott, db::Credentials::Password, 0, err_), CallStatus::Error);
  EXPECT_EQ(err_.code(), err::kDatabaseUnavailable);
  db::ServiceContext noServer;
  // A context without a server is a misuse of the handle and is reported by status, unlike a
  // database that can't be reached.
  EXPECT_EQ(noServer.beginSession(scott, db::Credentials::Password, 0, err_),
            CallStatus::InvalidHandle);
}

// Takes one query through bind, execute, describe, define and fetch, then runs it again with
// another bind value without preparing it anew.
TEST_F(ClientTest, QueryWithDefinesAttributesAndFetch) {
  ASSERT_EQ(begin("scott", "tiger"), CallStatus::Success) << err_.text();
  db::Session& s = *svc_.session();
  ASSERT_TRUE(run(s, "CREATE TABLE EMP (ID NUMBER(6) NOT NULL, NAME VARCHAR2(30), PAY NUMBER(8,2), "
                     "HIRED DATE)").ok());
  ASSERT_TRUE(run(s, "INSERT INTO EMP VALUES (1, 'ADA', 1234.5, TO_DATE('2001-02-03', 'YYYY-MM-DD'))").ok());
  ASSERT_TRUE(run(s, "INSERT INTO EMP VALUES (2, NULL, 99, NULL)").ok());
  ASSERT_TRUE(run(s, "INSERT INTO EMP VALUES (3, 'CYRUS THE GREAT', -1, NULL)").ok());

  db::ClientStatement q;
  ASSERT_EQ(q.prepare("SELECT ID, NAME, PAY, HIRED FROM EMP WHERE ID >= :LO ORDER BY ID", err_),
            CallStatus::Success);
  // The statement keeps the address of lo and reads it at each execute, so lo must outlive the
  // statement's use, and assigning to it is enough to change the bind.
  std::int32_t lo = 1, id = 0;
  // The name matches :LO in the query although it is in lower case. Type 3 with four bytes is a
  // native integer.
  ASSERT_EQ(q.bindByName(":lo", {std::span(reinterpret_cast<unsigned char*>(&lo), 4), 3}, err_),
            CallStatus::Success);
  // A row count of 0 runs the query without fetching, which is needed here because no output
  // buffers are defined yet.
  ASSERT_EQ(q.execute(svc_, 0, err_), CallStatus::Success) << err_.text();

  ASSERT_EQ(q.columnCount(), 4);
  struct Want {
    const char* name;
    int type, size, precision, scale;
    bool nullable;
  };
  const Want want[] = {{"ID", 2, 22, 6, 0, false},
                       {"NAME", 1, 30, 0, 0, true},
                       {"PAY", 2, 22, 8, 2, true},
                       {"HIRED", 12, 7, 0, 0, true}};
  for (int i = 0; i < 4; ++i) {
    db::ColumnInfo c;
    ASSERT_EQ(q.column(i + 1, c, err_), CallStatus::Success);
    EXPECT_EQ(c.name, want[i].name);
    EXPECT_EQ(c.type, want[i].type);
    EXPECT_EQ(c.size, want[i].size);
    EXPECT_EQ(c.precision, want[i].precision);
    EXPECT_EQ(c.scale, want[i].scale);
    EXPECT_EQ(c.nullable, want[i].nullable) << want[i].name;
  }
  db::ColumnInfo none;
  // The query has four columns, so position 5 is the first one out of range.
  EXPECT_EQ(q.column(5, none, err_), CallStatus::Error);
  EXPECT_EQ(err_.code(), err::kBadColumn);

  // Eight bytes hold seven characters and the closing NUL, which is short enough to cut the name
  // in the third row.
  std::array<char, 8> name{};
  std::array<unsigned char, 22> pay{};
  std::array<unsigned char, 7> hired{};
  std::int16_t nameInd = 0, hiredInd = 0;
  std::uint16_t nameLen = 0, payLen = 0;
  ASSERT_EQ(q.defineByPos(1, {std::span(reinterpret_cast<unsigned char*>(&id), 4), 3}, err_),
            CallStatus::Success);
  ASSERT_EQ(q.defineByPos(2,
                          {std::span(reinterpret_cast<unsigned char*>(name.data()), name.size()),
                           5, &nameInd, &nameLen},
                          err_),
            CallStatus::Success);
  // Type 2 delivers the NUMBER in its internal form of varying length, so payLen is needed to know
  // how many of the 22 bytes count.
  ASSERT_EQ(q.defineByPos(3, {pay, 2, nullptr, &payLen}, err_), CallStatus::Success);
  ASSERT_EQ(q.defineByPos(4, {hired, 12, &hiredInd}, err_), CallStatus::Success);

  ASSERT_EQ(q.fetch(1, err_), CallStatus::Success) << err_.text();
  EXPECT_EQ(id, 1);
  EXPECT_STREQ(name.data(), "ADA");
  auto n = core::Number::fromBytes(std::span(pay.data(), payLen));
  ASSERT_TRUE(n);
  EXPECT_EQ(n.value().toText(), "1234.5");
  // Century and year are stored with 100 added and hours, minutes and seconds with 1 added, so
  // 2001-02-03 at midnight becomes 120, 101, 2, 3, 1, 1, 1.
  EXPECT_EQ(hired, (std::array<unsigned char, 7>{120, 101, 2, 3, 1, 1, 1}));

  ASSERT_EQ(q.fetch(1, err_), CallStatus::Success);
  EXPECT_EQ(id, 2);
  // An indicator of -1 marks NULL; the caller must look at it before using the buffer.
  EXPECT_EQ(nameInd, -1);
  EXPECT_EQ(hiredInd, -1);

  // Cut to the buffer: done, with word of it.
  ASSERT_EQ(q.fetch(1, err_), CallStatus::SuccessWithInfo);
  EXPECT_EQ(err_.code(), err::kTruncated);
  EXPECT_STREQ(name.data(), "CYRUS T");
  // After a cut the indicator holds the full length, 15 for CYRUS THE GREAT, so the caller can
  // tell how large a buffer would have been enough.
  EXPECT_EQ(nameInd, 15);

  EXPECT_EQ(q.fetch(1, err_), CallStatus::NoData);
  // rowsFetched counts the rows of the last call, here none, while rowCount adds up all three
  // since the execute.
  EXPECT_EQ(q.rowsFetched(), 0);
  EXPECT_EQ(q.rowCount(), 3);

  // Again with the bind changed, fetching at execute. Single-row buffers
  // take one row a call; asking for more is refused, not written past them.
  lo = 2;
  EXPECT_EQ(q.execute(svc_, 5, err_), CallStatus::Error);
  EXPECT_EQ(err_.code(), err::kBadConversion);
  // The refused call leaves the statement and its defines usable. With lo now 2, the first row is
  // the one with ID 2, fetched within execute.
  ASSERT_EQ(q.execute(svc_, 1, err_), CallStatus::Success) << err_.text();
  EXPECT_EQ(q.rowsFetched(), 1);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(q.fetch(1, err_), CallStatus::SuccessWithInfo);
  EXPECT_EQ(id, 3);
  EXPECT_EQ(q.fetch(1, err_), CallStatus::NoData);
}

// Inserts 50 rows through one prepared statement, then reads them back through a host that shares
// the session and through the admin session, which must not see them before the commit.
TEST_F(ClientTest, DmlInOneTransactionAndTheHostOverTheSameSession) {
  ASSERT_EQ(begin("SCOTT", "tiger"), CallStatus::Success) << err_.text();
  ASSERT_TRUE(run(*svc_.session(), "CREATE TABLE T (N NUMBER, S VARCHAR2(10))").ok());
  db::ClientStatement ins;
  ASSERT_EQ(ins.prepare("INSERT INTO T VALUES (:1, :2)", err_), CallStatus::Success);
  std::int32_t n = 0;
  char text[10];
  std::int16_t textInd = 0;
  ASSERT_EQ(ins.bindByPos(1, {std::span(reinterpret_cast<unsigned char*>(&n), 4), 3}, err_),
            CallStatus::Success);
  ASSERT_EQ(ins.bindByPos(2, {std::span(reinterpret_cast<unsigned char*>(text), 10), 5, &textInd},
                          err_),
            CallStatus::Success);
  // The loop counter is the bound variable itself, so each execute picks up the new value without
  // another bind.
  for (n = 1; n <= 50; ++n) {
    const std::string v = "v" + std::to_string(n);
    std::memcpy(text, v.c_str(), v.size() + 1);
    // Every tenth row gets a NULL in S whatever the buffer holds. That makes five of 50, so
    // COUNT(S), which skips NULLs, gives 45.
    textInd = n % 10 == 0 ? -1 : 0;
    ASSERT_EQ(ins.execute(svc_, 1, err_), CallStatus::Success) << err_.text();
    EXPECT_EQ(ins.rowCount(), 1);
  }
  // Uncommitted, yet seen by a host made from this context: it is the same session.
  db::Host host;
  ASSERT_EQ(svc_.host(host, err_), CallStatus::Success);
  int c = 0;
  ASSERT_EQ(host.open(c), 0);
  ASSERT_EQ(host.parse(c, "SELECT COUNT(*), COUNT(S) FROM T"), 0);
  std::int32_t all = 0, named = 0;
  ASSERT_EQ(host.define(c, 1, {std::span(reinterpret_cast<unsigned char*>(&all), 4), 3}), 0);
  ASSERT_EQ(host.define(c, 2, {std::span(reinterpret_cast<unsigned char*>(&named), 4), 3}), 0);
  ASSERT_EQ(host.executeFetch(c, 1, true), 0) << host.lastMessage();
  EXPECT_EQ(all, 50);
  EXPECT_EQ(named, 45);
  // The admin is a separate session and sees 0 rows until the commit, then 50.
  EXPECT_EQ(rowsOf(*admin_, "SELECT COUNT(*) FROM SCOTT.T"), dbtest::Rows{{"0"}});
  ASSERT_EQ(svc_.commit(err_), CallStatus::Success);
  EXPECT_EQ(rowsOf(*admin_, "SELECT COUNT(*) FROM SCOTT.T"), dbtest::Rows{{"50"}});
  // Ending the host leaves the context's session alone.
  EXPECT_EQ(host.logoff(), 0);
  EXPECT_TRUE(svc_.connected());
}

TEST_F(ClientTest, ErrorRecordsKeepNumberAndAtMost511Bytes) {
  db::ClientStatement q;
  // The context has no session here either, so the result also shows that a missing prepare is
  // reported ahead of a missing logon.
  EXPECT_EQ(q.execute(svc_, 0, err_), CallStatus::Error);
  EXPECT_EQ(err_.code(), err::kNotPrepared);
  ASSERT_EQ(q.prepare("SELECT 1 FROM DUAL", err_), CallStatus::Success);
  // Preparing needs no session; the lack of one comes out at execute.
  EXPECT_EQ(q.execute(svc_, 0, err_), CallStatus::Error);
  EXPECT_EQ(err_.code(), err::kNotLoggedOn);
  EXPECT_EQ(q.prepare("   ", err_), CallStatus::Error);

  ASSERT_EQ(begin("SCOTT", "tiger"), CallStatus::Success);
  // The text is accepted unchecked, and the unknown table is found when the statement runs.
  ASSERT_EQ(q.prepare("SELECT * FROM NOWHERE", err_), CallStatus::Success);
  EXPECT_EQ(q.execute(svc_, 0, err_), CallStatus::Error);
  EXPECT_EQ(err_.code(), err::kNoSuchObject);

  // A long name in the message: the record keeps 511 bytes and a NUL.
  const std::string longName(600, 'X');
  ASSERT_EQ(q.prepare("SELECT 1 FROM DUAL WHERE 1 = :A", err_), CallStatus::Success);
  std::int32_t one = 1;
  // Binding a name that isn't in the statement succeeds as well, since names are matched at
  // execute.
  ASSERT_EQ(q.bindByName(longName, {std::span(reinterpret_cast<unsigned char*>(&one), 4), 3}, err_),
            CallStatus::Success);
  EXPECT_EQ(q.execute(svc_, 1, err_), CallStatus::Error);
  EXPECT_EQ(err_.code(), err::kBindUnknown);
  EXPECT_EQ(err_.text().size(), 511u);
  std::array<char, 512> buf{};
  // Filling the buffer first proves that the NUL at index 511 was written and wasn't there from
  // the start.
  buf.fill('#');
  EXPECT_EQ(err_.get(buf), err::kBindUnknown);
  EXPECT_EQ(buf[511], '\0');
  EXPECT_EQ(std::strlen(buf.data()), 511u);
  // Ten bytes take nine characters and a NUL. The return value still carries the whole error
  // number, so callers shouldn't read it from text that may be cut.
  std::array<char, 10> tiny{};
  EXPECT_EQ(err_.get(tiny), err::kBindUnknown);
  EXPECT_STREQ(tiny.data(), "ERROR 100");

  // Hostile values through binds by name are data.
  ASSERT_EQ(q.prepare("SELECT :A FROM DUAL", err_), CallStatus::Success);
  std::string hostile = "1' FROM DUAL; DROP TABLE X; --";
  std::array<char, 64> out{};
  // Type 1 takes its length from the span, so no closing NUL is needed and the quote in the value
  // ends nothing.
  ASSERT_EQ(q.bindByName("A", {std::span(reinterpret_cast<unsigned char*>(hostile.data()),
                                         hostile.size()), 1},
                         err_),
            CallStatus::Success);
  ASSERT_EQ(q.defineByPos(1, {std::span(reinterpret_cast<unsigned char*>(out.data()), out.size()), 5},
                          err_),
            CallStatus::Success);
  ASSERT_EQ(q.execute(svc_, 1, err_), CallStatus::Success) << err_.text();
  // The whole text comes back unchanged, so it was passed as a value and not run as SQL.
  EXPECT_EQ(std::string(out.data()), hostile);
}

TEST_F(ClientTest, ServerVersionBanner) {
  std::array<char, 1024> banner{};
  // The banner is asked for through a session, so the same call fails before begin and succeeds
  // after it.
  EXPECT_EQ(svc_.serverVersion(banner, err_), CallStatus::Error);
  ASSERT_EQ(begin("SCOTT", "tiger"), CallStatus::Success);
  ASSERT_EQ(svc_.serverVersion(banner, err_), CallStatus::Success);
  EXPECT_EQ(std::string(banner.data()), db::serverBanner());
  EXPECT_EQ(svc_.packedVersion(), db::packVersion(banner.data()));
  // The parts of the version are packed with the most significant one highest, here 8, 1 and 7 at
  // bits 24, 20 and 12, so plain integer comparison orders versions.
  EXPECT_GE(svc_.packedVersion(), (8u << 24) | (1u << 20) | (7u << 12));
}

}  // namespace
