// Hostile names and values through the SQL forms of every entry point that
// takes one: quoted identifiers (tables, columns, units, users, grantees,
// sequences, synonyms, savepoints), settings, unit names and dictionary
// lookups; each is data, or refused as a whole. Passwords given in SQL never
// reach the catalog, an error text or any file in the clear.
#include <filesystem>
#include <fstream>

#include "db/units.h"
#include "db_fixture.h"

using namespace db;
using namespace dbtest;

namespace {

// Hostile texts without '"' (a quoted name holds it doubled; see kQuote).
const std::vector<std::string> kHostile = {
    "X'; DROP TABLE SCOTT.T; --", "/* C */ D", "-- E", "H;I", "SCOTT' OR 'A'='A", "%_*",
    "a\\b", "END; BEGIN NULL"};

std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

class Injection : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    admin_ = adminWithScott();
    ASSERT_TRUE(admin_);
    scott_ = logon("scott/tiger");
    ASSERT_TRUE(scott_);
    ASSERT_TRUE(scott_->execute("CREATE TABLE t (id NUMBER, v VARCHAR2(100))").ok());
    ASSERT_TRUE(scott_->execute("INSERT INTO t VALUES (1, 'one')").ok());
    ASSERT_TRUE(scott_->commit().ok());
  }
  void intact() {
    EXPECT_EQ(rowsOf(*scott_, "SELECT id, v FROM t"), (Rows{{"1", "one"}}));
    EXPECT_TRUE(tryLogon("scott/tiger").ok());
  }
  std::unique_ptr<Session> admin_, scott_;
};

TEST_F(Injection, QuotedIdentifiersAreNames) {
  std::vector<std::string> names = kHostile;
  names.push_back("A\"B");  // a quote inside, doubled when written
  for (const std::string& h : names) {
    SCOPED_TRACE(h);
    const std::string q = quoted(h);
    ASSERT_TRUE(run(*scott_, "CREATE TABLE " + q + " (" + q + " VARCHAR2(50))").ok());
    ASSERT_TRUE(run(*scott_, "INSERT INTO " + q + " (" + q + ") VALUES (:1)", nullptr, {Value{h}}).ok());
    EXPECT_EQ(rowsOf(*scott_, "SELECT " + q + " FROM " + q), (Rows{{h}}));
    // The dictionary finds it by a bound name, and only it.
    EXPECT_EQ(rowsOf(*scott_, "SELECT table_name FROM all_tables WHERE owner = :1 AND table_name = :2",
                     {Value{std::string("SCOTT")}, Value{h}}),
              (Rows{{h}}));
    EXPECT_EQ(rowsOf(*scott_, "SELECT column_name FROM all_tab_columns WHERE table_name = :1", {Value{h}}),
              (Rows{{h}}));
    Status st = run(*scott_, "GRANT SELECT ON " + q + " TO PUBLIC");
    ASSERT_TRUE(st.ok()) << st.render();
    EXPECT_EQ(run(*scott_, "CREATE SEQUENCE " + q).number, 955);  // the table's name
    ASSERT_TRUE(run(*scott_, "CREATE SEQUENCE " + quoted(h + "S")).ok());
    ASSERT_TRUE(run(*scott_, "DROP SEQUENCE " + quoted(h + "S")).ok());
    ASSERT_TRUE(run(*scott_, "SAVEPOINT " + q).ok());
    ASSERT_TRUE(run(*scott_, "ROLLBACK TO " + q).ok());
    ASSERT_TRUE(run(*scott_, "ALTER SESSION SET NLS_X = '" + [&] {
                  std::string s;
                  for (char c : h) s += c == '\'' ? std::string("''") : std::string(1, c);
                  return s;
                }() + "'").ok());
    EXPECT_EQ(scott_->setting("NLS_X"), h);
    ASSERT_TRUE(run(*scott_, "DROP TABLE " + q).ok());
  }
  intact();
}

TEST_F(Injection, UsersGrantsAndPasswordsInSql) {
  // No '/', '@' or '"': those end the parts of a connect string.
  const std::string password = "Pw'; DROP--x;y 7781";
  for (const std::string& h : kHostile) {
    SCOPED_TRACE(h);
    const std::string q = quoted(h);
    Status st = run(*admin_, "CREATE USER " + q + " IDENTIFIED BY " + quoted(password));
    if (h.find('.') != std::string::npos) {  // no user name holds a '.': refused whole
      EXPECT_EQ(st.number, err::kBadName);
      EXPECT_EQ(st.render().find(password), std::string::npos);
      continue;
    }
    ASSERT_TRUE(st.ok()) << st.render();
    // The same again fails, and the error shows no password.
    st = run(*admin_, "CREATE USER " + q + " IDENTIFIED BY " + quoted(password));
    EXPECT_EQ(st.number, err::kUserExists);
    EXPECT_EQ(st.render().find(password), std::string::npos);
    ASSERT_TRUE(run(*admin_, "GRANT CREATE SESSION TO " + q).ok());
    ASSERT_TRUE(run(*scott_, "GRANT SELECT ON t TO " + q).ok());
    if (h.find('/') != std::string::npos) {  // cannot be written in a connect string
      ASSERT_TRUE(run(*admin_, "DROP USER " + q + " CASCADE").ok());
      continue;
    }
    auto s = logon(q + "/" + password);
    ASSERT_TRUE(s);
    EXPECT_EQ(rowsOf(*s, "SELECT username FROM user_users"), (Rows{{h}}));
    EXPECT_EQ(rowsOf(*s, "SELECT v FROM scott.t"), (Rows{{"one"}}));
    EXPECT_EQ(rowsOf(*admin_, "SELECT username FROM all_users WHERE username = :1", {Value{h}}), (Rows{{h}}));
    st = tryLogon(q + "/" + password + "x");
    EXPECT_EQ(st.number, err::kLogonDenied);
    EXPECT_EQ(st.render().find(password), std::string::npos);
    s.reset();
    ASSERT_TRUE(run(*scott_, "REVOKE SELECT ON t FROM " + q).ok());
    ASSERT_TRUE(run(*admin_, "DROP USER " + q + " CASCADE").ok());
  }
  // An unknown user's password change names no password either.
  Status st = run(*admin_, "ALTER USER nobody IDENTIFIED BY " + quoted(password));
  EXPECT_EQ(st.number, err::kUserUnknown);
  EXPECT_EQ(st.render().find(password), std::string::npos);
  intact();
  admin_.reset();
  scott_.reset();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes.find("7781"), std::string::npos) << entry.path();
  }
}

TEST_F(Injection, UnitNamesAndLookups) {
  for (const std::string& h : kHostile) {
    SCOPED_TRACE(h);
    const std::string q = quoted(h);
    ASSERT_TRUE(run(*scott_, "CREATE OR REPLACE PROCEDURE " + q + " IS BEGIN NULL; END;").ok());
    EXPECT_EQ(rowsOf(*scott_, "SELECT object_type FROM all_objects WHERE owner = 'SCOTT' AND object_name = :1", {Value{h}}),
              (Rows{{"PROCEDURE"}}));
    EXPECT_EQ(rowsOf(*scott_, "SELECT text FROM all_source WHERE name = :1", {Value{h}}),
              (Rows{{"PROCEDURE " + q + " IS BEGIN NULL; END;"}}));
    ASSERT_TRUE(run(*scott_, "ALTER PROCEDURE " + q + " COMPILE;").ok());
    ASSERT_TRUE(run(*scott_, "DROP PROCEDURE " + q + ";").ok());
    // Lookups by hostile owner and name find nothing and fail nothing.
    for (const char* sql : {"SELECT text FROM all_source WHERE owner = :1 AND name = :1",
                            "SELECT status FROM all_objects WHERE owner = :1 AND object_name = :1",
                            "SELECT line FROM all_errors WHERE owner = :1 AND name = :1",
                            "SELECT trigger_name FROM all_triggers WHERE table_name = :1 AND table_owner = :1"})
      EXPECT_TRUE(rowsOf(*scott_, sql, {Value{h}, Value{h}}).empty()) << sql;
  }
  intact();
}

}  // namespace
