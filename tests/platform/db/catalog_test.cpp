/*
 * Runs statements through database sessions and then reads the SQLite file behind them over a
 * separate connection, so the checks see what was stored and committed, not what a session
 * reports. The upgrade tests share one path: a first logon creates the directory, its session is
 * closed, raw SQL sets the file back to an older state, and the next logon has to repair it.
 * Sessions are closed before such an edit so that none holds the file or works from what it read
 * earlier. Other tests cover wiping passwords after a logon attempt and what survives when a
 * process dies inside a transaction.
 */
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db/library_tables.h"
#include "db_fixture.h"

using namespace db;
using namespace dbtest;

namespace {

// Reads the catalog file the way an outsider would, read-only.
Rows peek(const std::filesystem::path& file, const char* sql) {
  sqlite3* raw = nullptr;
  Rows rows;
  if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << file;
    // SQLite usually hands back a handle even when opening fails, and it must be closed; closing a
    // null handle does nothing.
    sqlite3_close(raw);
    return rows;
  }
  sqlite3_stmt* stmt = nullptr;
  // An ASSERT can't be used in a function that returns a value. If prepare fails, stmt stays null,
  // which the loop condition checks and finalize accepts.
  EXPECT_EQ(sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      auto t = sqlite3_column_text(stmt, i);
      // SQL NULL comes back as a null pointer and is turned into an empty string, so callers that
      // must tell the two apart ask with IS NULL in the query. The text is copied because SQLite
      // may free it at the next step.
      row.push_back(t ? reinterpret_cast<const char*>(t) : "");
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(raw);
  return rows;
}

}  // namespace

using Catalog = DbTest;

// Follows a table, an index and a view from creation through the catalog rows and the described
// columns to the drop, after checking the users that a new directory starts with.
TEST_F(Catalog, UsersPrivilegesObjectsAndColumns) {
  auto admin = adminWithScott();
  ASSERT_TRUE(admin);
  const auto file = dir_ / "default" / "data.db";
  // Ten characters are just enough for the prefix $argon2id$. The rest of the hash depends on a
  // random salt and can't be compared with a fixed text.
  auto users = peek(file, R"(SELECT name, external, password_hash IS NULL,
                             substr(password_hash, 1, 10) FROM "SYS.USERS" ORDER BY user_id)");
  ASSERT_EQ(users.size(), 3u);
  // The administrator comes from outside the database: external is 1 and there is no password
  // hash. The name is taken from the session because it differs from machine to machine.
  EXPECT_EQ(users[0], (std::vector<std::string>{admin->user(), "1", "1", ""}));
  // The owner of the library tables: no password, not external.
  EXPECT_EQ(users[1], (std::vector<std::string>{"SYSTEM", "0", "1", ""}));
  EXPECT_EQ(users[2], (std::vector<std::string>{"SCOTT", "0", "0", "$argon2id$"}));
  EXPECT_EQ(peek(file, R"(SELECT admin_option FROM "SYS.SYSTEM_PRIVS"
                          WHERE privilege = 'LOGON MODE 4' AND grantee = (SELECT name FROM "SYS.USERS" WHERE user_id = 1))"),
            (Rows{{"1"}}));

  auto scott = logon("scott/tiger");
  ASSERT_TRUE(scott);
  ASSERT_TRUE(run(*scott, R"(CREATE TABLE SCOTT.EMP(empno NUMBER(4) NOT NULL PRIMARY KEY,
                               ename VARCHAR2(10), sal NUMBER(7,2), hired DATE DEFAULT '2000-01-01 00:00:00'))").ok());
  ASSERT_TRUE(run(*scott, R"(CREATE INDEX SCOTT.EMP_NAME ON SCOTT.EMP(ename))").ok());
  ASSERT_TRUE(run(*scott, R"(CREATE VIEW SCOTT.RICH AS SELECT ename FROM SCOTT.EMP WHERE sal > 1000)").ok());
  // The database's own packages aside (owned by SYS, SYSTEM and PUBLIC).
  EXPECT_EQ(peek(file, R"(SELECT owner, name, type, status FROM "SYS.OBJECTS" WHERE owner = 'SCOTT' ORDER BY object_id)"),
            (Rows{{"SCOTT", "EMP", "TABLE", "VALID"},
                  {"SCOTT", "EMP_NAME", "INDEX", "VALID"},
                  {"SCOTT", "RICH", "VIEW", "VALID"}}));
  // The catalog leaves the length of NUMBER and DATE columns blank, and a default is kept as its
  // source text, quotes included. The sizes 22 and 7 appear when a statement is described, as
  // checked below.
  EXPECT_EQ(peek(file, R"(SELECT c.column_id, c.name, c.data_type, c.data_length, c.data_precision,
                                 c.data_scale, c.nullable, c.data_default
                          FROM "SYS.COLUMNS" c JOIN "SYS.OBJECTS" o USING (object_id)
                          WHERE o.name = 'EMP' ORDER BY c.column_id)"),
            // Unquoted names fold to upper case.
            (Rows{{"1", "EMPNO", "NUMBER", "", "4", "0", "N", ""},
                  {"2", "ENAME", "VARCHAR2", "10", "", "", "Y", ""},
                  {"3", "SAL", "NUMBER", "", "7", "2", "Y", ""},
                  {"4", "HIRED", "DATE", "", "", "", "Y", "'2000-01-01 00:00:00'"}}));
  Statement desc;
  // Preparing is enough to describe the columns; the statement isn't executed, and the table is
  // empty.
  ASSERT_TRUE(desc.prepare(*scott, R"(SELECT empno, ename, sal, hired, sal * 2 FROM SCOTT.EMP)").ok());
  struct Expected {
    int type, size, precision, scale;
    bool nullable;
  } expected[] = {{type::kNumber, 22, 4, 0, false},  {type::kVarchar2, 10, 0, 0, true},
                  {type::kNumber, 22, 7, 2, true},   {type::kDate, 7, 0, 0, true},
                  {type::kNumber, 22, 0, 0, true}};  // an expression: the type of what it computes
  ASSERT_EQ(desc.columnCount(), 5);
  // Columns are numbered from 1, the array from 0.
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    const ColumnInfo c = desc.column(i);
    const Expected& e = expected[i - 1];
    EXPECT_EQ(c.type, e.type);
    EXPECT_EQ(c.size, e.size);
    EXPECT_EQ(c.precision, e.precision);
    EXPECT_EQ(c.scale, e.scale);
    EXPECT_EQ(c.nullable, e.nullable);
  }
  // Dropping takes the catalog rows with it.
  ASSERT_TRUE(run(*scott, R"(DROP VIEW SCOTT.RICH)").ok());
  ASSERT_TRUE(run(*scott, R"(DROP TABLE SCOTT.EMP)").ok());
  // The index was not dropped by name, so a count of 0 also shows that it went with its table.
  EXPECT_EQ(peek(file, R"(SELECT count(*) FROM "SYS.OBJECTS" WHERE owner = 'SCOTT')"), (Rows{{"0"}}));
  // NOT IN also finds column rows whose object is gone, which a join to the objects would miss.
  // The columns of SYSTEM's own tables are left out because they are meant to stay.
  EXPECT_EQ(peek(file, R"(SELECT count(*) FROM "SYS.COLUMNS" WHERE object_id NOT IN
                          (SELECT object_id FROM "SYS.OBJECTS" WHERE owner = 'SYSTEM'))"),
            (Rows{{"0"}}));
}

// The connect strings end at different points: a good logon, a wrong password, an unknown user, a
// missing database and a malformed database name. Whatever the outcome, the password has to be
// gone from the caller's spec.
TEST_F(Catalog, PasswordBuffersAreWipedOnEveryPath) {
  auto admin = adminWithScott();
  ASSERT_TRUE(admin);
  for (const char* connect : {"scott/tiger", "scott/wrong", "nobody/tiger", "scott/tiger@nosuchdb",
                              "scott/tiger@../x"}) {
    SCOPED_TRACE(connect);
    ConnectSpec spec;
    ASSERT_TRUE(parseConnectString(connect, spec).ok());
    // Without this check the test would also pass if parsing had never filled in the password.
    ASSERT_FALSE(spec.password.empty());
    std::unique_ptr<Session> s;
    (void)Session::logon(spec, kLogonNormal, s);
    EXPECT_TRUE(spec.password.empty());
    // An empty length alone could leave the old characters in the buffer; a null pointer shows
    // that the buffer itself was given up.
    EXPECT_EQ(spec.password.data(), nullptr);
  }
  ConnectSpec spec;
  ASSERT_TRUE(parseConnectString("scott/tiger", spec).ok());
  std::unique_ptr<Session> s;
  // An unknown mode is refused with its own error even though name and password are right, and the
  // wipe must happen on this path too.
  EXPECT_EQ(Session::logon(spec, 5, s).number, err::kBadLogonMode);
  EXPECT_EQ(spec.password.data(), nullptr);
}

TEST_F(Catalog, ACrashKeepsCommittedWorkAndDropsTheRest) {
  {
    // These sessions end with the block, before the fork, because an SQLite connection must not be
    // carried into a child process.
    auto admin = adminWithScott();
    ASSERT_TRUE(admin);
    auto scott = logon("scott/tiger");
    ASSERT_TRUE(scott);
    ASSERT_TRUE(run(*scott, R"(CREATE TABLE SCOTT.T(x))").ok());
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, which skips destructors and exit handlers, so the session gets
  // no chance to roll back or close. The exit codes 2, 3 and 4 tell the parent which step failed,
  // since a test failure recorded in the child would be lost with it.
  if (child == 0) {
    // Commits one row, leaves another uncommitted with the write lock held,
    // and dies without any clean-up.
    std::unique_ptr<Session> s;
    if (!Session::logon("scott/tiger", kLogonNormal, s).ok()) ::_exit(2);
    if (!run(*s, R"(INSERT INTO SCOTT.T VALUES (1))").ok() || !s->commit().ok()) ::_exit(3);
    if (!run(*s, R"(INSERT INTO SCOTT.T VALUES (2))").ok()) ::_exit(4);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status means something only if the child ended by itself rather than by a signal, so
  // this is checked first.
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  auto scott = logon("scott/tiger");
  ASSERT_TRUE(scott);
  // With no waiting allowed, a lock left over from the child would make the insert below fail at
  // once instead of stalling the test.
  scott->setLockTimeout(0);
  // Row 1 was committed and stays; row 2 was not and must be gone.
  EXPECT_EQ(rowsOf(*scott, R"(SELECT x FROM SCOTT.T)"), (Rows{{"1"}}));
  EXPECT_TRUE(run(*scott, R"(INSERT INTO SCOTT.T VALUES (3))").ok());  // the lock died with it
  EXPECT_TRUE(scott->commit().ok());
}

// A data directory whose dictionary is version 7 (before the server's Java
// packages) gets them when it is next opened: made VALID, executable by
// every user through their public synonyms.
TEST_F(Catalog, AVersion7DirectoryGetsTheJavaPackagesWhenOpened) {
  const std::filesystem::path file = dir_ / "default" / "data.db";
  const char* packages =
      R"(SELECT o.owner, o.name, o.status FROM "SYS.OBJECTS" o WHERE o.type = 'PACKAGE'
         AND ((o.owner = 'SYS' AND o.name = 'DB_JAVA') OR (o.owner = 'SYSTEM' AND o.name = 'QNT_QZ_REFLECTION'))
         ORDER BY 1)";
  const char* marker = R"(SELECT value FROM "SYS.META" WHERE key = 'dictionary')";
  {
    auto admin = adminWithScott();
    ASSERT_TRUE(admin);
  }
  // Shows that a new directory starts at the current dictionary version, so the later check for 10
  // proves an upgrade and not merely an untouched file.
  ASSERT_EQ(peek(file, marker), (Rows{{"10"}}));
  // Back to what a version-7 dictionary held: no packages, their grants
  // and synonyms, and the version-7 marker.
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    char* msg = nullptr;
    // The dependent rows go first because they are found through the object ids; with the rows of
    // SYS.OBJECTS deleted earlier, the subqueries would match nothing. Selecting by name alone
    // also catches the public synonyms, which share the packages' names.
    const int rc = sqlite3_exec(raw, R"(
        DELETE FROM "SYS.SOURCE" WHERE object_id IN (SELECT object_id FROM "SYS.OBJECTS"
          WHERE name IN ('DB_JAVA', 'QNT_QZ_REFLECTION'));
        DELETE FROM "SYS.OBJECT_PRIVS" WHERE object_id IN (SELECT object_id FROM "SYS.OBJECTS"
          WHERE name IN ('DB_JAVA', 'QNT_QZ_REFLECTION'));
        DELETE FROM "SYS.SYNONYMS" WHERE object_id IN (SELECT object_id FROM "SYS.OBJECTS"
          WHERE name IN ('DB_JAVA', 'QNT_QZ_REFLECTION'));
        DELETE FROM "SYS.OBJECTS" WHERE name IN ('DB_JAVA', 'QNT_QZ_REFLECTION');
        UPDATE "SYS.META" SET value = '7' WHERE key = 'dictionary';)",
                                nullptr, nullptr, &msg);
    // SQLite leaves msg null on success, so it is replaced before being streamed; sqlite3_free
    // accepts null.
    EXPECT_EQ(rc, SQLITE_OK) << (msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(raw);
  }
  // Confirms that the packages are really gone, or the check after the logon would prove nothing.
  ASSERT_TRUE(peek(file, packages).empty());

  // An ordinary user's logon is enough to bring the directory up to date; no administrator has to
  // come first.
  auto scott = logon("scott/tiger");
  ASSERT_TRUE(scott);
  EXPECT_EQ(peek(file, marker), (Rows{{"10"}}));
  EXPECT_EQ(peek(file, packages), (Rows{{"SYS", "DB_JAVA", "VALID"}, {"SYSTEM", "QNT_QZ_REFLECTION", "VALID"}}));
  // Another user sees and may run both, by their public names.
  EXPECT_EQ(rowsOf(*scott, "SELECT COUNT(*) FROM ALL_OBJECTS WHERE OBJECT_TYPE = 'PACKAGE' AND STATUS = 'VALID' "
                           "AND OBJECT_NAME IN ('DB_JAVA', 'QNT_QZ_REFLECTION')"),
            (Rows{{"2"}}));
  EXPECT_EQ(peek(file, R"(SELECT name FROM "SYS.OBJECTS" WHERE owner = 'PUBLIC' AND type = 'SYNONYM'
                         AND name IN ('DB_JAVA', 'QNT_QZ_REFLECTION') ORDER BY 1)"),
            (Rows{{"DB_JAVA"}, {"QNT_QZ_REFLECTION"}}));
}

TEST_F(Catalog, TheLibraryTablesComeWithEveryDirectoryAndOlderOnesGetThem) {
  const std::filesystem::path file = dir_ / "default" / "data.db";
  const char* tables = R"(SELECT name FROM "SYS.OBJECTS" WHERE owner = 'SYSTEM' AND type IN ('TABLE', 'SEQUENCE')
                          ORDER BY 1)";
  // Five tables and the sequence TOOL_MODID, in the name order that the query asks for.
  const Rows all{{"QZ_ATTACHED_LIBS"}, {"TOOL_ACCESS"}, {"TOOL_HALVEC"}, {"TOOL_LRAW"}, {"TOOL_MODID"}, {"TOOL_MODULE"}};
  {
    auto admin = adminWithScott();
    ASSERT_TRUE(admin);
  }
  ASSERT_EQ(peek(file, tables), all);
  // A directory made before them: no tables, no sequence, no marker.
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    char* msg = nullptr;
    // Each library table exists twice over: as an SQLite table named with its owner, and as rows
    // in the catalog. Both must go, and the objects last, since the other deletes look up their
    // ids there. Removing the marker makes the directory look as if the tables had never been
    // installed.
    const int rc = sqlite3_exec(raw, R"(
        DROP TABLE "SYSTEM.TOOL_MODULE"; DROP TABLE "SYSTEM.TOOL_HALVEC"; DROP TABLE "SYSTEM.TOOL_LRAW";
        DROP TABLE "SYSTEM.TOOL_ACCESS"; DROP TABLE "SYSTEM.QZ_ATTACHED_LIBS";
        DELETE FROM "SYS.SEQUENCES" WHERE object_id IN (SELECT object_id FROM "SYS.OBJECTS"
          WHERE owner = 'SYSTEM' AND type IN ('TABLE', 'SEQUENCE'));
        DELETE FROM "SYS.OBJECT_PRIVS" WHERE object_id IN (SELECT object_id FROM "SYS.OBJECTS"
          WHERE owner = 'SYSTEM' AND type IN ('TABLE', 'SEQUENCE'));
        DELETE FROM "SYS.COLUMNS" WHERE object_id IN (SELECT object_id FROM "SYS.OBJECTS"
          WHERE owner = 'SYSTEM' AND type IN ('TABLE', 'SEQUENCE'));
        DELETE FROM "SYS.OBJECTS" WHERE owner = 'SYSTEM' AND type IN ('TABLE', 'SEQUENCE');
        DELETE FROM "SYS.META" WHERE key = 'library tables';)",
                                nullptr, nullptr, &msg);
    EXPECT_EQ(rc, SQLITE_OK) << (msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(raw);
  }
  ASSERT_TRUE(peek(file, tables).empty());
  auto scott = logon("scott/tiger");
  ASSERT_TRUE(scott);
  EXPECT_EQ(peek(file, tables), all);
  // The tables hold every user's libraries: closed to user SQL, and a
  // refused write changes nothing. Any user draws library ids; no one logs
  // on as their owner.
  EXPECT_EQ(scott->execute("INSERT INTO system.tool_module (modname, owner, modid) VALUES ('L', USER, 1)").number,
            err::kInsufficientPrivileges);
  // Read from the file and not through scott, who may not see the table.
  EXPECT_EQ(peek(file, R"(SELECT COUNT(*) FROM "SYSTEM.TOOL_MODULE")"), (Rows{{"0"}}));
  // The first number is 1, as the sequence was made anew with the tables.
  EXPECT_EQ(rowsOf(*scott, "SELECT system.tool_modid.nextval FROM dual"), (Rows{{"1"}}));
  EXPECT_TRUE(rowsOf(*scott, "SELECT table_name FROM all_tables WHERE owner = 'SYSTEM'").empty());
  // SYSTEM has no password hash, so neither an empty password nor the user's own name may match.
  EXPECT_FALSE(tryLogon("system/").ok());
  EXPECT_FALSE(tryLogon("system/system").ok());
}

// A directory made while the library tables were open to every user: its
// grants are taken away at the first logon, and the rows already there stay.
TEST_F(Catalog, LibraryTablesOpenedByAnOlderDirectoryAreClosedOnOpen) {
  const std::filesystem::path file = dir_ / "default" / "data.db";
  {
    auto admin = adminWithScott();
    ASSERT_TRUE(admin);
    // Kept in a named object so that it lasts until the end of the block, over both the insert and
    // the commit; a temporary would be gone before the insert runs.
    const LibraryTablesAccess store(*admin);
    ASSERT_TRUE(admin->execute("INSERT INTO system.tool_module (modname, owner) VALUES ('KEPT', 'ADAM')").ok());
    ASSERT_TRUE(admin->commit().ok());
  }
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    char* msg = nullptr;
    // The join pairs every SYSTEM table with four privileges, all granted to PUBLIC, and the
    // marker goes back to 1 so that the next logon sees an older state.
    const int rc = sqlite3_exec(raw, R"(
        INSERT INTO "SYS.OBJECT_PRIVS"(object_id, grantee, grantor, privilege)
          SELECT o.object_id, 'PUBLIC', 'SYSTEM', p.privilege FROM "SYS.OBJECTS" o,
            (SELECT 'SELECT' AS privilege UNION ALL SELECT 'INSERT' UNION ALL SELECT 'UPDATE'
             UNION ALL SELECT 'DELETE') p
          WHERE o.owner = 'SYSTEM' AND o.type = 'TABLE';
        UPDATE "SYS.META" SET value = '1' WHERE key = 'library tables';)",
                                nullptr, nullptr, &msg);
    ASSERT_EQ(rc, SQLITE_OK) << (msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(raw);
  }
  const char* grants = R"(SELECT COUNT(*) FROM "SYS.OBJECT_PRIVS" p JOIN "SYS.OBJECTS" o
                          ON o.object_id = p.object_id WHERE o.owner = 'SYSTEM' AND o.type = 'TABLE')";
  // Five tables times four privileges gives 20. The exact number also shows that there were no
  // other grants on these tables beforehand.
  ASSERT_EQ(peek(file, grants), (Rows{{"20"}}));
  auto scott = logon("scott/tiger");
  ASSERT_TRUE(scott);
  EXPECT_EQ(peek(file, grants), (Rows{{"0"}}));
  // The marker moves on together with the grants, from 1 to 2.
  EXPECT_EQ(peek(file, R"(SELECT value FROM "SYS.META" WHERE key = 'library tables')"), (Rows{{"2"}}));
  EXPECT_EQ(scott->execute("DELETE FROM system.tool_module").number, err::kInsufficientPrivileges);
  // The row written before the change is still there, so closing the tables neither rebuilt nor
  // emptied them, and the refused DELETE took nothing.
  EXPECT_EQ(peek(file, R"(SELECT MODNAME, OWNER FROM "SYSTEM.TOOL_MODULE")"), (Rows{{"KEPT", "ADAM"}}));
  // The library ids stay open to every user.
  EXPECT_EQ(rowsOf(*scott, "SELECT system.tool_modid.nextval FROM dual"), (Rows{{"1"}}));
}
