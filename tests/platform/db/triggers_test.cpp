// Triggers firing on DML through a stand-in runner: row and statement
// triggers, BEFORE changes to :NEW, UPDATE OF columns, SQL run by a body on
// the same session, failures undoing the statement, ENABLE/DISABLE, DROP.
#include <sqlite3.h>

#include <algorithm>

#include "db/units.h"
#include "db_fixture.h"

using namespace db;
using namespace dbtest;

namespace {

// Records each firing as "NAME TIMING EVENT old|new"; the bodies act by the
// trigger's name: *_UPPER upper-cases :NEW.V, *_LOG inserts into LOG on the
// firing session, a row whose V is "bad" fails with error 20001 and *_FAIL
// fails with 20002.
class StandInRunner : public TriggerRunner {
 public:
  Status fire(Session& session, TriggerFiring& f) override {
    std::string line = f.name + (f.timing == TriggerTiming::Before ? " B " : " A ") +
                       (f.event == TriggerEvent::Insert ? "I" : f.event == TriggerEvent::Update ? "U" : "D");
    if (f.name.ends_with("_FAIL")) return Status{20002, "refused"};
    if (f.forEachRow) {
      const auto v = std::find(f.columns.begin(), f.columns.end(), "V") - f.columns.begin();
      line += " " + toText(f.oldValues.at(v)) + "|" + toText(f.newValues.at(v));
      if (f.newValues.at(v) == Value{std::string("bad")}) return Status{20001, "bad value"};
      if (f.name.ends_with("_UPPER")) {
        std::string s = toText(f.newValues[v]);
        for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        f.newValues[v] = s;
      }
    }
    if (f.name.ends_with("_LOG")) {
      Statement st;
      Status s = st.prepare(session, "INSERT INTO log VALUES (:1)");
      if (s) s = st.bind(1, Value{line});
      if (s) s = st.execute();
      if (!s) return s;
    }
    fired.push_back(line);
    return {};
  }
  std::vector<std::string> fired;
};

class Triggers : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    runner_ = std::make_shared<StandInRunner>();
    installTriggerRunner(runner_);
    admin_ = adminWithScott();
    ASSERT_TRUE(admin_);
    scott_ = logon("scott/tiger");
    ASSERT_TRUE(scott_);
    for (const char* sql : {"CREATE TABLE t (id NUMBER(5), v VARCHAR2(10), w NUMBER)",
                            "CREATE TABLE log (line VARCHAR2(100))"})
      ASSERT_TRUE(scott_->execute(sql).ok()) << sql;
  }
  void TearDown() override {
    installTriggerRunner(nullptr);
    scott_.reset();
    admin_.reset();
    DbTest::TearDown();
  }
  void ok(std::string_view sql) {
    Status st = run(*scott_, sql);
    ASSERT_TRUE(st.ok()) << sql << ": " << st.render();
  }
  std::vector<std::string> take() { return std::exchange(runner_->fired, {}); }

  std::shared_ptr<StandInRunner> runner_;
  std::unique_ptr<Session> admin_, scott_;
};

TEST_F(Triggers, RowTriggersSeeAndChangeTheRow) {
  ok("CREATE TRIGGER t_upper BEFORE INSERT OR UPDATE ON t FOR EACH ROW BEGIN :new.v := upper(:new.v); END;");
  ok("CREATE TRIGGER t_after AFTER INSERT OR UPDATE OR DELETE ON t FOR EACH ROW BEGIN NULL; END;");
  ok("INSERT INTO t VALUES (1, 'abc', 0)");
  EXPECT_EQ(take(), (std::vector<std::string>{"T_UPPER B I |abc", "T_AFTER A I |ABC"}));
  EXPECT_EQ(rowsOf(*scott_, "SELECT id, v FROM t"), (Rows{{"1", "ABC"}}));
  ok("UPDATE t SET v = 'xy' WHERE id = 1");
  EXPECT_EQ(take(), (std::vector<std::string>{"T_UPPER B U ABC|xy", "T_AFTER A U ABC|XY"}));
  EXPECT_EQ(rowsOf(*scott_, "SELECT v FROM t"), (Rows{{"XY"}}));
  ok("INSERT INTO t SELECT id + 1, 'q', w FROM t");
  ok("DELETE FROM t");
  EXPECT_EQ(take(), (std::vector<std::string>{"T_UPPER B I |q", "T_AFTER A I |Q", "T_AFTER A D XY|",
                                              "T_AFTER A D Q|"}));
}

TEST_F(Triggers, StatementTriggersFireOncePerStatement) {
  ok("CREATE TRIGGER t_stmt_log AFTER UPDATE ON t BEGIN NULL; END;");
  ok("CREATE TRIGGER t_before BEFORE UPDATE ON t BEGIN NULL; END;");
  ok("INSERT INTO t VALUES (1, 'a', 0)");
  ok("INSERT INTO t VALUES (2, 'b', 0)");
  EXPECT_TRUE(take().empty());
  ok("UPDATE t SET w = 1");
  EXPECT_EQ(take(), (std::vector<std::string>{"T_BEFORE B U", "T_STMT_LOG A U"}));
  // The body's own SQL ran on the firing session, in its transaction.
  EXPECT_EQ(rowsOf(*scott_, "SELECT line FROM log"), (Rows{{"T_STMT_LOG A U"}}));
  ok("ROLLBACK");
  EXPECT_TRUE(rowsOf(*scott_, "SELECT line FROM log").empty());
}

// Whether a table has statement triggers is kept between statements: a
// trigger made, disabled or dropped later, by this session or another one,
// is seen by the next statement, also inside an open transaction.
TEST_F(Triggers, StatementTriggersMadeLaterOrElsewhereAreSeen) {
  std::unique_ptr<Session> other = logon("scott/tiger");
  ASSERT_TRUE(other);
  ok("INSERT INTO t VALUES (1, 'a', 0)");
  ok("COMMIT");
  ASSERT_TRUE(run(*other, "CREATE TRIGGER t_other AFTER UPDATE ON t BEGIN NULL; END;").ok());
  ok("UPDATE t SET w = 1");
  EXPECT_EQ(take(), (std::vector<std::string>{"T_OTHER A U"}));
  ok("CREATE TRIGGER t_own BEFORE UPDATE ON t BEGIN NULL; END;");
  ok("UPDATE t SET w = 2");
  ok("UPDATE t SET w = 3");
  EXPECT_EQ(take(), (std::vector<std::string>{"T_OWN B U", "T_OTHER A U", "T_OWN B U", "T_OTHER A U"}));
  ok("COMMIT");
  ASSERT_TRUE(run(*other, "ALTER TRIGGER t_other DISABLE").ok());
  ASSERT_TRUE(run(*other, "DROP TRIGGER t_own").ok());
  ok("UPDATE t SET w = 4");
  EXPECT_TRUE(take().empty());
  ok("COMMIT");
}

TEST_F(Triggers, UpdateOfColumnsAndEnableDisable) {
  ok("CREATE TRIGGER t_of AFTER UPDATE OF v ON t FOR EACH ROW BEGIN NULL; END;");
  ok("INSERT INTO t VALUES (1, 'a', 0)");
  ok("UPDATE t SET w = 5");
  EXPECT_TRUE(take().empty());
  ok("UPDATE t SET w = 6, v = 'b'");
  EXPECT_EQ(take(), (std::vector<std::string>{"T_OF A U a|b"}));
  EXPECT_EQ(rowsOf(*scott_, "SELECT column_name FROM all_trigger_cols WHERE trigger_name = 'T_OF'"), (Rows{{"V"}}));

  ok("ALTER TRIGGER t_of DISABLE");
  EXPECT_EQ(rowsOf(*scott_, "SELECT status FROM all_triggers WHERE trigger_name = 'T_OF'"), (Rows{{"DISABLED"}}));
  ok("UPDATE t SET v = 'c'");
  EXPECT_TRUE(take().empty());
  ok("ALTER TABLE t ENABLE ALL TRIGGERS");
  ok("UPDATE t SET v = 'd'");
  EXPECT_EQ(take(), (std::vector<std::string>{"T_OF A U c|d"}));
  ok("ALTER TABLE t DISABLE ALL TRIGGERS");
  ok("UPDATE t SET v = 'e'");
  EXPECT_TRUE(take().empty());
  ok("ALTER TRIGGER t_of ENABLE");
  ok("DROP TRIGGER t_of");
  ok("UPDATE t SET v = 'f'");
  EXPECT_TRUE(take().empty());
}

TEST_F(Triggers, AFailingBodyFailsTheStatementAndUndoesIt) {
  ok("CREATE TRIGGER t_check BEFORE INSERT OR UPDATE ON t FOR EACH ROW BEGIN NULL; END;");
  ok("INSERT INTO t VALUES (1, 'good', 0)");
  Status st = run(*scott_, "INSERT INTO t SELECT 2, 'fine', 0 FROM dual UNION ALL SELECT 3, 'bad', 0 FROM dual");
  EXPECT_EQ(st.number, 20001);
  EXPECT_EQ(st.text, "bad value");
  EXPECT_EQ(rowsOf(*scott_, "SELECT id FROM t ORDER BY id"), (Rows{{"1"}}));
  // A statement trigger's failure undoes its statement too.
  ok("CREATE TRIGGER t_fail AFTER DELETE ON t BEGIN NULL; END;");
  EXPECT_EQ(run(*scott_, "DELETE FROM t").number, 20002);
  EXPECT_EQ(rowsOf(*scott_, "SELECT id FROM t"), (Rows{{"1"}}));
  ok("COMMIT");
  EXPECT_EQ(rowsOf(*scott_, "SELECT id FROM t"), (Rows{{"1"}}));
}

TEST_F(Triggers, TableChangesCarryTheTriggers) {
  ok("CREATE TRIGGER t_row AFTER INSERT ON t FOR EACH ROW BEGIN NULL; END;");
  ok("ALTER TABLE t ADD (extra VARCHAR2(5))");
  ok("INSERT INTO t (id, v, extra) VALUES (1, 'a', 'x')");
  EXPECT_EQ(take(), (std::vector<std::string>{"T_ROW A I |a"}));
  // A view's INSTEAD OF trigger gets the rows written to the view.
  ok("CREATE VIEW tv AS SELECT id, v FROM t");
  ok("CREATE TRIGGER tv_io INSTEAD OF INSERT ON tv FOR EACH ROW BEGIN NULL; END;");
  ok("INSERT INTO tv VALUES (2, 'b')");
  EXPECT_EQ(take(), (std::vector<std::string>{"TV_IO A I |b"}));
  EXPECT_EQ(rowsOf(*scott_, "SELECT COUNT(*) FROM t"), (Rows{{"1"}}));
  // Dropping the table drops its triggers.
  ok("DROP VIEW tv");
  ok("DROP TABLE t");
  EXPECT_EQ(rowsOf(*scott_, "SELECT object_name FROM user_objects WHERE object_type = 'TRIGGER'"), (Rows{}));
}

TEST_F(Triggers, DictionaryRowsAndGeneratedTriggersStayPrivate) {
  ok("CREATE OR REPLACE TRIGGER t_when BEFORE UPDATE OF v, w ON t REFERENCING OLD AS o NEW AS n "
     "FOR EACH ROW WHEN (n.w > 0) BEGIN NULL; END;");
  EXPECT_EQ(rowsOf(*scott_, "SELECT trigger_type, triggering_event, table_owner, table_name, referencing_names, "
                            "when_clause, trigger_body, status FROM all_triggers"),
            (Rows{{"BEFORE EACH ROW", "UPDATE", "SCOTT", "T", "REFERENCING NEW AS N OLD AS O", "n.w > 0",
                   "BEGIN NULL; END;", "ENABLED"}}));
  EXPECT_EQ(rowsOf(*scott_, "SELECT referenced_name, referenced_type FROM user_dependencies WHERE name = 'T_WHEN'"),
            (Rows{{"T", "TABLE"}}));
  // A trigger needs its table; users cannot call the generated triggers' functions.
  EXPECT_EQ(run(*scott_, "CREATE TRIGGER x AFTER INSERT ON nowhere BEGIN NULL; END;").number, err::kNoSuchObject);
  EXPECT_EQ(run(*scott_, "SELECT HV_ROW_EVENT('SCOTT.T', 0, 1, 0) FROM dual").number,
            err::kInsufficientPrivileges);
  EXPECT_EQ(run(*scott_, "SELECT hv_pending_value(1) FROM dual").number, err::kInsufficientPrivileges);
}


// A data directory of the previous format holds row triggers generated in
// the earlier form (the changed row written back by the AFTER trigger);
// opening it makes them again, so a changed row is written once.
TEST_F(Triggers, AnEarlierFormatsGeneratedTriggersAreMadeAgain) {
  ok("CREATE TRIGGER t_upper BEFORE INSERT ON t FOR EACH ROW BEGIN NULL; END;");
  ok("COMMIT");
  scott_.reset();
  admin_.reset();
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "default" / "data.db").string().c_str(), &raw), SQLITE_OK);
    const char* earlier =
        R"(DROP TRIGGER "SYS.ROWTRG SCOTT.T BEFORE INSERT";
           CREATE TRIGGER "SYS.ROWTRG SCOTT.T BEFORE INSERT" BEFORE INSERT ON "SCOTT.T" FOR EACH ROW
             WHEN HV_ROW_TRIGGERS_ON() BEGIN
             SELECT HV_ROW_EVENT('SCOTT.T', 0, 0, 3, NULL, NULL, NULL, NEW."ID", NEW."V", NEW."W"); END;
           CREATE TRIGGER "SYS.ROWTRG SCOTT.T AFTER INSERT" AFTER INSERT ON "SCOTT.T" FOR EACH ROW
             WHEN HV_ROW_TRIGGERS_ON() BEGIN
             UPDATE "SCOTT.T" SET "ID" = HV_PENDING_VALUE(1), "V" = HV_PENDING_VALUE(2), "W" = HV_PENDING_VALUE(3)
               WHERE rowid = NEW.rowid AND HV_PENDING_TAKE('SCOTT.T'); END;
           UPDATE "SYS.META" SET value = '2' WHERE key = 'format';)";
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(raw, earlier, nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(raw);
  }
  scott_ = logon("scott/tiger");
  ASSERT_TRUE(scott_);
  ok("INSERT INTO t VALUES (1, 'abc', 0)");
  EXPECT_EQ(take(), (std::vector<std::string>{"T_UPPER B I |abc"}));
  EXPECT_EQ(rowsOf(*scott_, "SELECT id, v FROM t"), (Rows{{"1", "ABC"}}));
}

}  // namespace

