// Stored units and triggers saved, compiled and dropped through the
// interpreter on the session's database: the statements sent are the
// builders' byte for byte, and the database then holds (or no longer holds)
// the objects.
#include "fixture.h"
#include "common/env.h"
#include "ui/qzuswops.h"
#include "ui/qzuswstmt.h"

using namespace uitest;

namespace {

// Drives the save, compile, drop and trigger builders against a live session, then checks both the
// statement text and what the database holds afterwards. Each test sends its statement first and
// reads the catalog or a table second, through a query typed at the prompt. The pane only grows
// during these steps, so the query helper returns just the text added since its own start, and
// earlier output can't satisfy or spoil a check.
struct Stored : Ide {
  // What a query typed at the prompt printed.
  std::string query(const std::string& sql) {
    const std::size_t before = pane().size();
    win->typeAtPrompt(sql + "\n");
    return pane().substr(before);
  }
};

TEST_F(Stored, ProcedureSavedCompiledAndDropped) {
  std::string sent;
  const std::string text = "PROCEDURE sp IS\nBEGIN\n  NULL;\nEND;";
  ASSERT_EQ(ui::saveStoredText(*ui, text, {"", true}, sent), 0u) << pane();
  EXPECT_EQ(sent, "CREATE OR REPLACE\n" + text + "\n");
  // The query's own text never says PROCEDURE, so an echo of it can't make this match; only a
  // returned row can.
  EXPECT_NE(query("SELECT object_type FROM all_objects WHERE object_name = 'SP';").find("PROCEDURE"),
            std::string::npos)
      << pane();

  ASSERT_EQ(ui::compileStored(*ui, ui::kStoredProcedure, "", "SP", true), 0u) << pane();
  EXPECT_NE(pane().find("ALTER PROCEDURE SP COMPILE;\n"), std::string::npos) << pane();

  int asked = 0;
  ui->confirmHook = [&](common::MsgCode, std::string_view q, int) {
    ++asked;
    EXPECT_EQ(q, "Drop PROCEDURE SP?");
    // 1 lets the drop go ahead.
    return 1;
  };
  ASSERT_EQ(ui::dropStored(*ui, ui::kStoredProcedure, "", "SP", true), 0u) << pane();
  EXPECT_EQ(asked, 1);
  EXPECT_NE(pane().find("DROP PROCEDURE SP;\n"), std::string::npos) << pane();
  EXPECT_EQ(query("SELECT object_type FROM all_objects WHERE object_name = 'SP';").find("PROCEDURE"),
            std::string::npos)
      << pane();
  EXPECT_TRUE(alerts.empty());
}

TEST_F(Stored, OwnerInsertedQuotedAndATextWithoutANameRefused) {
  std::string sent;
  // The result is ignored because this test creates no such owner; only the text built matters.
  // The name is quoted for its space and lower case, while sp stays as typed.
  ui::saveStoredText(*ui, "PROCEDURE sp IS BEGIN NULL; END;", {"other one", false}, sent);
  EXPECT_EQ(sent, "CREATE OR REPLACE\nPROCEDURE \"other one\".sp IS BEGIN NULL; END;\n");
  ui->env().errors().clear();
  EXPECT_EQ(ui::saveStoredText(*ui, "BEGIN NULL; END;", {"", true}, sent), ui::kUswNoName);
  // sent still held the previous statement, so this shows that a refused text empties it.
  EXPECT_EQ(sent, "");
  ui->env().errors().clear();
}

TEST_F(Stored, RowLevelInsteadOfTriggerOnAViewFires) {
  ASSERT_EQ(ui::runStatement(*ui, "CREATE TABLE log_t (n NUMBER);\n"), 0) << pane();
  ASSERT_EQ(ui::runStatement(*ui, "CREATE TABLE base_t (n NUMBER);\n"), 0) << pane();
  ASSERT_EQ(ui::runStatement(*ui, "CREATE VIEW \"lower_v\" AS SELECT n FROM base_t;\n"), 0) << pane();
  ui::TriggerDefinition t;
  t.name = "v_ins";
  t.baseName = "lower_v";
  t.onView = true;
  // With onView set, the insert event becomes INSTEAD OF INSERT, and rowLevel adds FOR EACH ROW,
  // which :NEW.n relies on.
  t.onInsert = true;
  t.rowLevel = true;
  t.body = "BEGIN\n  INSERT INTO log_t VALUES (:NEW.n);\nEND;";
  std::string why;
  const std::string statement = ui::triggerStatement(t, true, why);
  EXPECT_EQ(statement,
            "CREATE OR REPLACE TRIGGER \"v_ins\" INSTEAD OF INSERT ON \"lower_v\" FOR EACH ROW\n"
            "BEGIN\n  INSERT INTO log_t VALUES (:NEW.n);\nEND;\n");
  ASSERT_EQ(ui::runStatement(*ui, statement), 0) << pane();
  ASSERT_EQ(ui::runStatement(*ui, "INSERT INTO \"lower_v\" VALUES (42);\n"), 0) << pane();
  // The trigger writes to log_t, not to the view's base_t, so finding 42 here proves that it
  // fired.
  EXPECT_NE(query("SELECT n FROM log_t;").find("42"), std::string::npos) << pane();
  EXPECT_EQ(ui::runStatement(*ui, ui::triggerDropStatement("", "v_ins", true)), 0) << pane();
}

}  // namespace
