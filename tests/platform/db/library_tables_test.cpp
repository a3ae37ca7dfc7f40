// The library tables are closed to user SQL, whoever the user, and open to
// the library store's own statements only; stored code those set off runs
// with them closed.
#include <sqlite3.h>

#include "db/library_tables.h"
#include "db/units.h"
#include "db_fixture.h"

using namespace db;
using namespace dbtest;

namespace {

constexpr const char* kTables[] = {"TOOL_MODULE", "TOOL_HALVEC", "TOOL_LRAW", "TOOL_ACCESS",
                                   "QZ_ATTACHED_LIBS"};

// Each stored routine or trigger body reads the module table on the session
// it runs on and keeps the error number it got (0: it read).
class Prober : public RoutineRunner, public TriggerRunner {
 public:
  Status call(Session& s, const RoutineCall&, Value& result) override {
    result = std::int64_t{probe(s)};
    return {};
  }
  Status fire(Session& s, TriggerFiring&) override {
    seen.push_back(probe(s));
    return {};
  }
  static int probe(Session& s) { return run(s, "SELECT COUNT(*) FROM system.tool_module").number; }
  std::vector<int> seen;
};

class CleanCompiler : public UnitCompiler {
 public:
  UnitCompileResult compile(const UnitSource&, UnitCatalog&) override { return {}; }
};

class LibraryTables : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    admin_ = adminWithScott();
    ASSERT_TRUE(admin_);
    ASSERT_TRUE(admin_->execute("ALTER USER system IDENTIFIED BY manager").ok());
    ASSERT_TRUE(admin_->execute("GRANT CREATE SESSION TO system").ok());
    scott_ = logon("scott/tiger");
    system_ = logon("system/manager");
    ASSERT_TRUE(scott_ && system_);
    ASSERT_TRUE(scott_->execute("CREATE TABLE copy (modid NUMBER)").ok());
    // One library of SCOTT's, written on the store's road.
    const LibraryTablesAccess store(*scott_);
    for (const char* sql :
         {"INSERT INTO system.tool_module (product, modtype, owner, modname, modid) "
          "VALUES ('Halvec QZ', 'Halvec Library', 'SCOTT', 'LIB', 7)",
          "INSERT INTO system.tool_halvec (modid, name, owner, itemid) VALUES (7, 'P', 'SCOTT', 8)",
          "INSERT INTO system.tool_lraw (modid, lfid, lraw) VALUES (7, 1, '414243')",
          "INSERT INTO system.tool_access VALUES ('Halvec QZ', 'SCOTT', 7, 'ADAM')",
          "INSERT INTO system.qz_attached_libs (modid, owner, libname, itemid) VALUES (7, 'SCOTT', 'X', 1)",
          "COMMIT"})
      ASSERT_TRUE(scott_->execute(sql).ok()) << sql;
  }
  void TearDown() override {
    system_.reset();
    scott_.reset();
    admin_.reset();
    DbTest::TearDown();
  }
  // Every table's rows, read the way an outsider would.
  Rows contents() {
    sqlite3* raw = nullptr;
    Rows rows;
    EXPECT_EQ(sqlite3_open_v2((dir_ / "default" / "data.db").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    for (const char* t : kTables) {
      sqlite3_stmt* stmt = nullptr;
      const std::string sql = std::string(R"(SELECT COUNT(*), COUNT(DISTINCT modid) FROM "SYSTEM.)") + t + "\"";
      EXPECT_EQ(sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
      if (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        rows.push_back({t, std::to_string(sqlite3_column_int(stmt, 0)), std::to_string(sqlite3_column_int(stmt, 1))});
      sqlite3_finalize(stmt);
    }
    sqlite3_close(raw);
    return rows;
  }

  std::unique_ptr<Session> admin_, scott_, system_;
};

// The owner of the library, the holder of every ANY privilege and the
// tables' own schema user are all refused, and nothing changes.
TEST_F(LibraryTables, UserSqlIsRefusedWhoeverTheUser) {
  const Rows before = contents();
  ASSERT_EQ(before.size(), 5u);
  for (Session* s : {scott_.get(), admin_.get(), system_.get()}) {
    for (const char* t : kTables) {
      const std::string table = std::string("system.") + t;
      for (const std::string& sql :
           {"SELECT * FROM " + table, "SELECT COUNT(*) FROM " + table,
            "INSERT INTO " + table + " (modid) VALUES (99)", "UPDATE " + table + " SET modid = 99",
            "DELETE FROM " + table, "INSERT INTO scott.copy SELECT modid FROM " + table,
            "LOCK TABLE " + table + " IN EXCLUSIVE MODE"}) {
        SCOPED_TRACE(s->user() + ": " + sql);
        EXPECT_EQ(run(*s, sql).number, err::kInsufficientPrivileges);
      }
    }
    ASSERT_TRUE(s->commit().ok());
  }
  // Nor does DDL open them: a view over them reads nothing, even one of
  // the tables' own schema user, whose views its owner's readers may read.
  for (const char* view : {"scott.peek", "system.peek"}) {
    SCOPED_TRACE(view);
    if (!run(*admin_, std::string("CREATE VIEW ") + view + " AS SELECT * FROM system.tool_lraw").ok()) continue;
    for (Session* s : {scott_.get(), admin_.get(), system_.get()})
      EXPECT_EQ(run(*s, std::string("SELECT * FROM ") + view).number, err::kInsufficientPrivileges) << s->user();
    ASSERT_TRUE(run(*admin_, std::string("DROP VIEW ") + view).ok());
  }
  // No trigger on them, no change to them, no grant of them, even for the
  // holder of every ANY privilege.
  for (const char* sql : {"CREATE TRIGGER scott.spy AFTER INSERT ON system.tool_lraw FOR EACH ROW BEGIN NULL; END;",
                          "CREATE TRIGGER system.spy AFTER INSERT ON tool_lraw FOR EACH ROW BEGIN NULL; END;",
                          "ALTER TABLE system.tool_module ADD (extra NUMBER)", "DROP TABLE system.tool_access",
                          "GRANT SELECT ON system.tool_lraw TO scott"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(run(*admin_, sql).number, err::kInsufficientPrivileges);
  }
  for (const char* sql : {"CREATE TRIGGER spy AFTER DELETE ON tool_access BEGIN NULL; END;",
                          "GRANT SELECT ON tool_lraw TO scott"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(run(*system_, sql).number, err::kInsufficientPrivileges);
  }
  EXPECT_EQ(contents(), before);
  EXPECT_TRUE(rowsOf(*admin_, "SELECT owner FROM all_objects WHERE object_name IN ('SPY', 'PEEK')").empty());
  EXPECT_TRUE(rowsOf(*scott_, "SELECT table_name FROM all_tables WHERE owner = 'SYSTEM'").empty());
}

// The store's road reads and writes; a function its statement calls and a
// trigger its statement fires are the user's code, and find the tables
// closed. The road ends with its scope.
TEST_F(LibraryTables, StoredCodeSetOffOnTheStoresRoadFindsThemClosed) {
  auto prober = std::make_shared<Prober>();
  installUnitCompiler(std::make_shared<CleanCompiler>());
  installRoutineRunner(prober);
  installTriggerRunner(prober);
  struct Uninstall {
    ~Uninstall() {
      installUnitCompiler(nullptr);
      installRoutineRunner(nullptr);
      installTriggerRunner(nullptr);
    }
  } uninstall;
  for (const char* sql : {"CREATE TABLE t (n NUMBER)",
                          "CREATE FUNCTION probe(n NUMBER) RETURN NUMBER IS BEGIN RETURN n; END;",
                          "CREATE TRIGGER t_probe AFTER INSERT ON t FOR EACH ROW BEGIN NULL; END;"})
    ASSERT_TRUE(run(*scott_, sql).ok()) << sql;
  {
    const LibraryTablesAccess store(*scott_);
    EXPECT_EQ(rowsOf(*scott_, "SELECT modname, owner FROM system.tool_module"), (Rows{{"LIB", "SCOTT"}}));
    EXPECT_EQ(rowsOf(*scott_, "SELECT scott.probe(modid) FROM system.tool_module"),
              (Rows{{std::to_string(err::kInsufficientPrivileges)}}));
    ASSERT_TRUE(run(*scott_, "INSERT INTO t SELECT modid FROM system.tool_module").ok());
    EXPECT_EQ(prober->seen, (std::vector<int>{err::kInsufficientPrivileges}));
    {
      const LibraryTablesAccess nested(*scott_);
    }
    EXPECT_TRUE(run(*scott_, "UPDATE system.tool_module SET mod_ver = 1").ok());
  }
  EXPECT_EQ(run(*scott_, "SELECT COUNT(*) FROM system.tool_module").number, err::kInsufficientPrivileges);
  ASSERT_TRUE(scott_->rollback().ok());
}

}  // namespace
