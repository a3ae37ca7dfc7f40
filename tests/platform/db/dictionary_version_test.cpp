// The dictionary's version as a session sees it: every committed change of
// what the dictionary lists, made by another process, moves it; data, queries
// and a rolled-back change do not; an older data directory gets the count.
// The count of other connections' commits ignores the session's own.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db/schema_watch.h"
#include "db_fixture.h"

namespace {

using namespace dbtest;

class DictionaryVersion : public DbTest {
 protected:
  // Runs the statement in a process of its own, as another tool would.
  void elsewhere(const std::string& sql) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::unique_ptr<db::Session> s;
      if (!db::Session::logon("/", db::kLogonNormal, s).ok()) ::_exit(2);
      const db::Status st = run(*s, sql);
      if (!st.ok() || !s->commit().ok()) ::_exit(3);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << sql;
  }
};

TEST_F(DictionaryVersion, EveryChangeOfAnotherProcessMovesItAndDataDoesNot) {
  auto admin = adminWithScott();
  ASSERT_TRUE(admin);
  ASSERT_TRUE(run(*admin, "CREATE TABLE scott.t (a NUMBER)").ok());
  ASSERT_TRUE(run(*admin, "CREATE PROCEDURE scott.p IS BEGIN NULL; END;").ok());
  struct Case {
    std::string sql;
    bool moves;
  };
  const Case cases[] = {
      {"INSERT INTO scott.t VALUES (1)", false},
      {"SELECT * FROM ALL_OBJECTS", false},
      {"CREATE USER zed IDENTIFIED BY z", true},
      {"GRANT CREATE SESSION TO zed", true},
      {"REVOKE CREATE SESSION FROM zed", true},
      {"GRANT SELECT ON scott.t TO zed", true},
      {"REVOKE SELECT ON scott.t FROM zed", true},
      {"CREATE TABLE scott.u (a NUMBER)", true},
      {"ALTER TABLE scott.u ADD (b NUMBER)", true},
      {"CREATE OR REPLACE PROCEDURE scott.p IS BEGIN NULL; END;", true},
      {"CREATE PROCEDURE scott.q IS BEGIN NULL; END;", true},
      {"CREATE OR REPLACE VIEW scott.v AS SELECT a FROM scott.t", true},
      {"DROP PROCEDURE scott.q", true},
      {"DROP USER zed", true},
      {"UPDATE scott.t SET a = 2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const db::DictionaryVersion before = db::dictionaryVersion(*admin);
    ASSERT_GE(before.changes, 0);
    elsewhere(c.sql);
    const db::DictionaryVersion after = db::dictionaryVersion(*admin);
    EXPECT_EQ(after != before, c.moves);
  }
  // A change this session rolls back leaves it where it was.
  const db::DictionaryVersion before = db::dictionaryVersion(*admin);
  ASSERT_TRUE(run(*admin, "INSERT INTO scott.t VALUES (3)").ok());
  ASSERT_TRUE(admin->rollback().ok());
  EXPECT_EQ(db::dictionaryVersion(*admin), before);
  // The session's own commits leave the count of others' commits; any
  // commit of another process moves it, data too.
  const long long others = db::commitsElsewhere(*admin);
  ASSERT_TRUE(run(*admin, "CREATE TABLE scott.w (a NUMBER)").ok());
  ASSERT_TRUE(run(*admin, "INSERT INTO scott.w VALUES (1)").ok());
  ASSERT_TRUE(admin->commit().ok());
  EXPECT_EQ(db::commitsElsewhere(*admin), others);
  elsewhere("INSERT INTO scott.w VALUES (2)");
  EXPECT_NE(db::commitsElsewhere(*admin), others);
}

// A directory made before the count has neither it nor its triggers: the
// next logon adds both, and changes move it from then on.
TEST_F(DictionaryVersion, AnOlderDirectoryGetsTheCountWhenOpened) {
  const std::filesystem::path file = dir_ / "default" / "data.db";
  {
    auto admin = adminWithScott();
    ASSERT_TRUE(admin);
  }
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    std::string drop;
    {
      sqlite3_stmt* s = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT name FROM sqlite_schema WHERE type = 'trigger' AND name LIKE '% CHANGES %'",
                                   -1, &s, nullptr),
                SQLITE_OK);
      int found = 0;
      while (sqlite3_step(s) == SQLITE_ROW) {
        drop += "DROP TRIGGER \"" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) + "\";";
        ++found;
      }
      sqlite3_finalize(s);
      EXPECT_EQ(found, 12);
    }
    drop += R"(DELETE FROM "SYS.META" WHERE key = 'dictionary changes';
               UPDATE "SYS.META" SET value = '9' WHERE key = 'dictionary';)";
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(raw, drop.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(raw);
  }
  auto admin = logon("/");
  ASSERT_TRUE(admin);
  const db::DictionaryVersion before = db::dictionaryVersion(*admin);
  EXPECT_GE(before.changes, 0);
  elsewhere("GRANT SELECT ANY TABLE TO scott");
  EXPECT_NE(db::dictionaryVersion(*admin), before);
}

}  // namespace
