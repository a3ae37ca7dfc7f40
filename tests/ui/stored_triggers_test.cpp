// Debug triggers on a stored procedure, typed into the interpreter window's
// command pane: the database runs the procedure, and the triggers' code runs
// at their lines, reading the procedure's variables as they stand there.
#include <QTest>

#include "fixture.h"

using namespace uitest;

namespace {

TEST_F(Ide, DebugTriggersOnAStoredProcedureRunTheirCodeAtTheirLines) {
  QPlainTextEdit* v = commandView();
  ASSERT_TRUE(v);
  v->setFocus();
  const char* lines[] = {
      "CREATE OR REPLACE PROCEDURE q IS",
      "  k NUMBER := 7;",
      "BEGIN",
      "  k := k + 1;",
      "  k := k * 10;",
      "END;",
      ".disable release",
      ".connect database /",
      ".trigger procedure q line 4 source BEGIN TEXT_IO.PUT_LINE('k is ' || DEBUG.GETN('k')); END;",
      ".trigger procedure q line 5 source BEGIN TEXT_IO.PUT_LINE('k is now ' || DEBUG.GETN('k')); END;",
      "CALL q();",
  };
  for (const char* line : lines) {
    QTest::keyClicks(v, line);
    QTest::keyClick(v, Qt::Key_Return);
    QApplication::processEvents();
  }
  const std::string out = pane();
  const std::size_t call = out.find("CALL q();");
  ASSERT_NE(call, std::string::npos) << out;
  EXPECT_NE(out.find("k is 7\nk is now 8\n", call), std::string::npos) << out;
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

}  // namespace
