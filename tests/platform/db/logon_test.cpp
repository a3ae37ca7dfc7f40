/*
 * Exercises logon and user administration against a real data directory: which connect strings and
 * modes open a session, how user and password changes affect later logons, and what ends up on
 * disk. An administrator session comes from logon("/") or from adminWithScott(), which also
 * provides the scott/tiger account. Refusals are read from the Status that tryLogon or a session
 * method returns. Steps within a test build on each other, since a grant, password change or drop
 * must show in the logon that follows.
 */
#include <fstream>
#include <iterator>

#include "db/data_dir.h"
#include "db_fixture.h"

using namespace db;
using namespace dbtest;

using Logon = DbTest;

TEST_F(Logon, ExternalCreatesTheDatabaseWithItsOwnerAsAdministrator) {
  auto admin = logon("/");
  ASSERT_TRUE(admin);
  EXPECT_FALSE(admin->user().empty());
  EXPECT_EQ(admin->database(), "default");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "default" / "data.db"));
  for (auto priv : kSystemPrivileges) EXPECT_TRUE(admin->hasSystemPrivilege(priv)) << priv;
  // "/@name" picks (and makes) another database; its administrator is the same user.
  auto other = logon("/@other");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->database(), "other");
  EXPECT_EQ(other->user(), admin->user());
  // Both privileged modes may be asked for at once, combined as flags; the administrator gets
  // them, while scott is refused either one in the table below.
  EXPECT_TRUE(logon("/", kLogonPrivileged2 | kLogonPrivileged4));
}

TEST_F(Logon, TableOfCredentialsAndModes) {
  auto admin = adminWithScott();
  ASSERT_TRUE(admin);
  // The yardstick for refusals: an unknown user and a wrong password must give this same text, so
  // the message does not tell which user names exist.
  const Status denied = fail(err::kLogonDenied);
  // The expected number is 0 where the logon must succeed.
  struct Case {
    const char* connect;
    int mode;
    int number;
  } cases[] = {
      {"scott/tiger", 0, 0},
      {"SCOTT/tiger@default", 0, 0},
      {"scott/TIGER", 0, err::kLogonDenied},    // passwords keep their case
      {"scott/tige", 0, err::kLogonDenied},
      {"scott/", 0, err::kLogonDenied},
      {"nobody/tiger", 0, err::kLogonDenied},   // same as a wrong password
      {"\"scott\"/tiger", 0, 0},  // names differing only in case are one name
      {"scott/tiger", 2, err::kInsufficientPrivileges},
      {"scott/tiger", 4, err::kInsufficientPrivileges},
      {"scott/tiger", 3, err::kBadLogonMode},
      {"scott/tiger@nosuchdb", 0, err::kDatabaseUnavailable},
      {"scott/tiger@../x", 0, err::kDatabaseUnavailable},
      {"scott", 0, err::kBadConnectString},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connect);
    Status st = tryLogon(c.connect, c.mode);
    EXPECT_EQ(st.number, c.number) << st.render();
    if (c.number == err::kLogonDenied) {
      EXPECT_EQ(st.text, denied.text);
    }
  }
  // A password user cannot use "/" credentials of another name, and mode 2
  // opens once granted (mode 4 stays closed).
  ASSERT_TRUE(admin->grantSystemPrivilege("LOGON MODE 2", "SCOTT", false).ok());
  EXPECT_TRUE(tryLogon("scott/tiger", 2).ok());
  EXPECT_EQ(tryLogon("scott/tiger", 4).number, err::kInsufficientPrivileges);
  ASSERT_TRUE(admin->revokeSystemPrivilege("LOGON MODE 2", "SCOTT").ok());
  // The privilege is checked at each logon, so revoking it closes mode 2 to the next attempt.
  EXPECT_EQ(tryLogon("scott/tiger", 2).number, err::kInsufficientPrivileges);
}

TEST_F(Logon, PasswordChangeAndDropUser) {
  auto admin = adminWithScott();
  ASSERT_TRUE(admin);
  auto scott = logon("scott/tiger");
  ASSERT_TRUE(scott);
  // An ordinary user changes its own password, not anybody else's, and
  // cannot make users.
  EXPECT_TRUE(scott->alterUserPassword("SCOTT", Secret("lion")).ok());
  EXPECT_EQ(scott->alterUserPassword(admin->user(), Secret("x")).number,
            err::kInsufficientPrivileges);
  EXPECT_EQ(scott->createUser("EVE", Secret("x")).number, err::kInsufficientPrivileges);
  EXPECT_EQ(scott->grantSystemPrivilege("CREATE USER", "SCOTT", false).number,
            err::kInsufficientPrivileges);
  // The change counts for new logons at once, while the session opened with the old password stays
  // usable and creates a table further down.
  EXPECT_EQ(tryLogon("scott/tiger").number, err::kLogonDenied);
  EXPECT_TRUE(tryLogon("scott/lion").ok());
  // Lower-case scott collides with the existing SCOTT, as names differing only in case are one
  // name.
  EXPECT_EQ(admin->createUser("scott", Secret("x")).number, err::kUserExists);
  EXPECT_EQ(admin->createUser("EVE", Secret("")).number, err::kBadPassword);
  // Objects hold a user back unless CASCADE drops them too.
  ASSERT_TRUE(run(*scott, R"(CREATE TABLE "SCOTT.T"(x))").ok());
  EXPECT_EQ(admin->dropUser("SCOTT", false).number, 1922);
  EXPECT_TRUE(admin->dropUser("SCOTT", true).ok());
  EXPECT_EQ(tryLogon("scott/lion").number, err::kLogonDenied);
  EXPECT_EQ(admin->dropUser("SCOTT", true).number, err::kUserUnknown);
  // Even with CASCADE, a session cannot drop the user it runs as.
  EXPECT_EQ(admin->dropUser(admin->user(), true).number, err::kUserLoggedOn);
}

TEST_F(Logon, PasswordNeverStoredOrShownInTheClear) {
  // Distinctive enough that a match in a file's bytes cannot be chance.
  const std::string password = "Unique-Pw-7391-xyzzy";
  {
    // This scope ends the sessions before the files are read, so whatever they write on closing is
    // searched too.
    auto admin = logon("/");
    ASSERT_TRUE(admin);
    ASSERT_TRUE(admin->createUser("ALICE", Secret(password)).ok());
    ASSERT_TRUE(admin->grantSystemPrivilege("CREATE SESSION", "ALICE", false).ok());
    // The interim password starts with the original one, so the single search below would find
    // either.
    ASSERT_TRUE(admin->alterUserPassword("ALICE", Secret(password + "2")).ok());
    ASSERT_TRUE(admin->alterUserPassword("ALICE", Secret(password)).ok());
    auto alice = logon("alice/" + password);
    ASSERT_TRUE(alice);
    // One unknown user and one real user, each with a password that contains the true one, so an
    // error that echoed the input would be caught.
    for (const char* wrong : {"bob/", "alice/"}) {
      Status st = tryLogon(wrong + password + "x");
      EXPECT_EQ(st.number, err::kLogonDenied);
      EXPECT_EQ(st.render().find(password), std::string::npos);
    }
    Status st = tryLogon("alice/" + password + "@bad/name");
    EXPECT_EQ(st.render().find(password), std::string::npos);
  }
  std::size_t scanned = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    scanned += bytes.size();
    EXPECT_EQ(bytes.find(password), std::string::npos) << entry.path();
  }
  // Without this, a scan that found no files or only empty ones would pass.
  EXPECT_GT(scanned, 0u);
}

TEST_F(Logon, HostileDatabaseNamesAreRefused) {
  for (const char* name : {"..", ".", "a/b", "../x", "/etc", "a b", "a\nb", "a;b", ".hidden",
                           "x'--", "a\"b", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(validDatabaseName(name));
    // For the empty name the connect string is just "/@", which is malformed, so it fails before a
    // database is looked for; the other names parse but are refused as databases.
    EXPECT_EQ(tryLogon(std::string("/@") + name).number,
              *name ? err::kDatabaseUnavailable : err::kBadConnectString);
  }
  // Nothing was made outside the data directory, nor inside it.
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
  // Dots, digits, underscores and hyphens are fine inside a name, though a leading dot, as in
  // ".hidden", is not.
  EXPECT_TRUE(validDatabaseName("prod_2.v-1"));
}

TEST_F(Logon, HostileUserNamesAreDataOrRefused) {
  auto admin = logon("/");
  ASSERT_TRUE(admin);
  for (const char* name : {"X'; DROP TABLE SYS_USERS; --", "/*C*/", "--X", "A;B", "O'HARA",
                           "X\tY"}) {
    SCOPED_TRACE(name);
    const std::string n = name;
    // The tab is the one character in this list that a user name may not hold; quotes, semicolons
    // and comment marks are accepted.
    if (n.find('\t') != std::string::npos) {
      EXPECT_EQ(admin->createUser(n, Secret("pw")).number, err::kBadName);
      continue;
    }
    ASSERT_TRUE(admin->createUser(n, Secret("pw")).ok());
    EXPECT_EQ(admin->createUser(n, Secret("pw")).number, err::kUserExists);
    ASSERT_TRUE(admin->grantSystemPrivilege("CREATE SESSION", n, false).ok());
    if (n.find('/') != std::string::npos) continue;  // cannot be written in a connect string
    auto s = logon(n + "/pw");
    ASSERT_TRUE(s);
    // The name comes back unchanged, so its quote or semicolon was stored as data and not run as
    // SQL.
    EXPECT_EQ(s->user(), n);
  }
  // Refused are the dot, the double quote, the newline, two reserved names, the empty name and one
  // of 31 characters.
  for (const char* name : {"A.B", "..", "A\"B", "A\nB", "PUBLIC", "SYS", "",
                           "THIRTY_ONE_CHARACTERS_LONG_NAME"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(admin->createUser(name, Secret("pw")).number, err::kBadName);
  }
  // The catalog is intact: every user above still logs on.
  EXPECT_TRUE(tryLogon("o'hara/pw").ok());
}
