// The acting user: while stored code of another owner runs, names resolve in
// the owner's schema and privileges are the owner's; USER stays the session
// user, and statements prepared for one acting user are not reused for another.
#include "db_fixture.h"

namespace {

using dbtest::Rows;
using dbtest::rowsOf;
using dbtest::run;

class ActingUserTest : public dbtest::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    admin_ = logon("/");
    ASSERT_TRUE(admin_);
    for (const char* u : {"ADAM", "EVE"}) {
      ASSERT_TRUE(admin_->createUser(u, db::Secret("pw")).ok());
      ASSERT_TRUE(admin_->grantSystemPrivilege("CREATE SESSION", u, false).ok());
      const std::string owner(u);
      ASSERT_TRUE(run(*admin_, "CREATE TABLE " + owner + ".T (v VARCHAR2(10))").ok());
      ASSERT_TRUE(run(*admin_, "INSERT INTO " + owner + ".T VALUES ('" + owner + "')").ok());
    }
    ASSERT_TRUE(admin_->commit().ok());
    eve_ = logon("eve/pw");
    ASSERT_TRUE(eve_);
  }
  std::unique_ptr<db::Session> admin_, eve_;
};

TEST_F(ActingUserTest, NamesAndPrivilegesAreTheOwnersWhileActing) {
  EXPECT_EQ(run(*eve_, "SELECT v FROM ADAM.T").number, db::err::kInsufficientPrivileges);
  {
    const db::Session::ActingUser adam(*eve_, "ADAM");
    EXPECT_EQ(eve_->currentUser(), "ADAM");
    EXPECT_EQ(eve_->user(), "EVE");
    EXPECT_EQ(rowsOf(*eve_, "SELECT v FROM T"), (Rows{{"ADAM"}}));
    EXPECT_TRUE(run(*eve_, "INSERT INTO T VALUES ('two')").ok());
    // Eve's own table is not Adam's to read; USER is still who logged on.
    EXPECT_EQ(run(*eve_, "SELECT v FROM EVE.T").number, db::err::kInsufficientPrivileges);
    EXPECT_EQ(rowsOf(*eve_, "SELECT USER FROM dual"), (Rows{{"EVE"}}));
    // The dictionary shows what the owner sees.
    EXPECT_EQ(rowsOf(*eve_, "SELECT COUNT(*) FROM user_tables WHERE table_name = 'T'"), (Rows{{"1"}}));
    EXPECT_EQ(rowsOf(*eve_, "SELECT COUNT(*) FROM all_tables WHERE owner = 'EVE'"), (Rows{{"0"}}));
    {
      // Nested: the innermost owner counts, and the outer one comes back.
      const db::Session::ActingUser self(*eve_, "");
      EXPECT_EQ(eve_->currentUser(), "EVE");
      EXPECT_EQ(rowsOf(*eve_, "SELECT v FROM T"), (Rows{{"EVE"}}));
    }
    EXPECT_EQ(rowsOf(*eve_, "SELECT COUNT(*) FROM T"), (Rows{{"2"}}));
  }
  EXPECT_EQ(eve_->currentUser(), "EVE");
  EXPECT_EQ(rowsOf(*eve_, "SELECT v FROM T"), (Rows{{"EVE"}}));
  EXPECT_EQ(run(*eve_, "SELECT v FROM ADAM.T").number, db::err::kInsufficientPrivileges);
}

TEST_F(ActingUserTest, AStatementPreparedForOneUserIsNotReusedForAnother) {
  db::Statement s;
  ASSERT_TRUE(s.prepare(*eve_, "SELECT v FROM T").ok());
  ASSERT_TRUE(s.execute().ok());
  s.reset();
  ASSERT_TRUE(s.reusable());
  {
    const db::Session::ActingUser adam(*eve_, "ADAM");
    EXPECT_FALSE(s.reusable());
  }
  EXPECT_TRUE(s.reusable());
}

}  // namespace
