// Debug triggers on a stored procedure, typed into the interpreter window's
// command pane: the database runs the procedure, and the triggers' code runs
// at their lines, reading the procedure's variables as they stand there.
// Stops in stored code show in the window and its Stack heading; a debug
// trigger's DEBUG.BREAK stops as at the terminal.
#include <QTest>
#include <QTimer>

#include "windows_fixture.h"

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

namespace {

void typeLine(QPlainTextEdit* v, const char* line) {
  QTest::keyClicks(v, line);
  QTest::keyClick(v, Qt::Key_Return);
}

// A breakpoint in stored code stops the statement that called it: the
// window marks the place, and the commands typed at the stop run there
// (the procedure's variables as they stand) until Go lets the call finish.
TEST_F(Ide, ABreakpointInAStoredProcedureStopsAndTakesCommandsTypedAtTheStop) {
  QPlainTextEdit* v = commandView();
  ASSERT_TRUE(v);
  v->setFocus();
  for (const char* line : {"CREATE TABLE hits (n NUMBER);", "CREATE OR REPLACE PROCEDURE q IS", "  k NUMBER := 7;",
                           "BEGIN", "  k := k + 1;", "  INSERT INTO hits VALUES (k);", "END;",
                           ".disable release", ".connect database /", ".break procedure q line 5"}) {
    typeLine(v, line);
    QApplication::processEvents();
  }
  // The stop's commands are typed while the call stands, each once the stop
  // asks for it.
  bool asked[2] = {false, false};
  int markedAtStop = 0;
  QTimer::singleShot(0, v, [&] {
    asked[0] = true;
    markedAtStop = win->sourcePane().currentLine();
    QTimer::singleShot(0, v, [&] {
      asked[1] = true;
      typeLine(v, ".go");
    });
    typeLine(v, ".show locals");
  });
  typeLine(v, "CALL q();");
  QApplication::processEvents();
  EXPECT_TRUE(asked[0] && asked[1]);
  // At the stop the source pane marked the stored unit's line.
  EXPECT_EQ(markedAtStop, 5);
  typeLine(v, "SELECT n FROM hits;");
  QApplication::processEvents();
  const std::string out = pane();
  const std::size_t call = out.find("CALL q();");
  ASSERT_NE(call, std::string::npos) << out;
  const std::size_t stop = out.find("Breakpoint #1 reached in Q at line 5.", call);
  EXPECT_NE(stop, std::string::npos) << out;
  EXPECT_NE(out.find("K = 8", stop), std::string::npos) << out;
  // The call finished after Go: its row is there, and the prompt took the
  // next statement.
  EXPECT_NE(out.find("SELECT n FROM hits;\n", stop), std::string::npos) << out;
  EXPECT_NE(out.find("                                       8\n1 row.", stop), std::string::npos) << out;
  EXPECT_EQ(win->sourcePane().currentLine(), 0);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

}  // namespace

namespace {

// A stop in stored code, from the session's first logon, lists the block
// and the stored frame in the Stack heading while it waits (the stored
// call's stub and the block it sends are left out, and the frames listed
// are numbered without them, as the prompt numbers them); a debug trigger on a client procedure that raises DEBUG.BREAK
// stops there, as at the terminal, with the trigger's condition met.
TEST_F(Windows, StoredStopsFillTheStackAndADebugTriggerBreakStops) {
  QPlainTextEdit* v = commandView();
  ASSERT_TRUE(v);
  v->setFocus();
  for (const char* line : {"CREATE TABLE emp (id NUMBER, sal NUMBER);", "INSERT INTO emp VALUES (1, 100);",
                           "CREATE OR REPLACE PROCEDURE bump(p_id NUMBER, amt NUMBER) IS", "BEGIN",
                           "  UPDATE emp SET sal = sal + amt WHERE id = p_id;", "END;", ".disable release",
                           ".break procedure bump line 3"})
    typeLine(v, line);
  ASSERT_TRUE(win->navigator());
  nav::Navigator& n = *win->navigator();
  const Node stack = child(n, n.root(), "Stack");
  std::vector<std::string> frames;
  bool asked = false;
  QTimer::singleShot(0, v, [&] {
    asked = true;
    frames = labels(n, stack);
    typeLine(v, ".go");
  });
  typeLine(v, "BEGIN bump(1, 10); END;");
  QApplication::processEvents();
  ASSERT_TRUE(asked);
  ASSERT_EQ(frames.size(), 2u) << pane();
  EXPECT_EQ(frames.front().rfind("#0 Anonymous block", 0), 0u) << frames.front();
  EXPECT_EQ(frames.back().rfind("#1 ", 0), 0u) << frames.back();
  EXPECT_NE(frames.back().find("BUMP, line 3"), std::string::npos) << frames.back();
  EXPECT_TRUE(labels(n, stack).empty());

  for (const char* line : {"PROCEDURE greet(times NUMBER) IS", "  total NUMBER := 0;", "BEGIN",
                           "  FOR i IN 1..times LOOP", "  total := total + i;", "  END LOOP;",
                           "  TEXT_IO.PUT_LINE('total ' || total);", "END;",
                           ".trigger procedure greet line 5 source BEGIN IF DEBUG.GETN('TOTAL') = 3 THEN "
                           "RAISE DEBUG.BREAK; END IF; END;"})
    typeLine(v, line);
  const std::size_t before = pane().size();
  typeLine(v, "BEGIN greet(4); END;");
  typeLine(v, ".show locals");
  std::string out = pane().substr(before);
  EXPECT_EQ(out.find("300000"), std::string::npos) << out;
  EXPECT_NE(out.find("GREET at line 5"), std::string::npos) << out;
  EXPECT_NE(out.find("TOTAL = 3"), std::string::npos) << out;
  EXPECT_EQ(out.find("total 10"), std::string::npos) << out;
  typeLine(v, ".go");
  out = pane().substr(before);
  EXPECT_NE(out.find("total 10"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 8), "Halvec> ") << out;
}

}  // namespace
