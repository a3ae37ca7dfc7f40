// The interpreter window as a user drives it: a procedure typed at the
// prompt, a breakpoint set by a click in the source pane's icon column, a
// run stopped there, a step and GO; the console's prompt, echo and history.
// The engine's headers come before Qt's: they have members named like Qt's
// keyword macros.
#include "exec/qzpxc.h"

#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <Qsci/qsciscintilla.h>

#include "exec/qzacx.h"
#include "fixture.h"
#include "interp/qziin.h"
#include "ui/qzusrwin.h"
#include "foundation/qzpcx.h"
#include "toolkit/editor.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"

using namespace uitest;
namespace ed = toolkit::editor;

namespace {

struct Window : Ide {
  QsciScintilla* source() { return qobject_cast<QsciScintilla*>(session->widget(win->sourcePane().view())); }
  // A real click in the icon column beside a line (from 1).
  void clickMargin(int line) {
    QsciScintilla* e = source();
    long pos = e->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1));
    int y = static_cast<int>(e->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, pos)) + 2;
    QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, QPoint(e->marginWidth(0) + 3, y));
  }
  std::string sourceLine(int line) { return source()->text(line - 1).toStdString(); }
  std::uint32_t icons(int line) {
    std::uint32_t f = 0;
    ed::lineIcons(*session, win->sourcePane().view(), line, f);
    return f;
  }
  void toolButton(const char* name) {
    auto* b = session->widget(win->window())->findChild<QPushButton*>(name);
    ASSERT_TRUE(b) << name;
    ASSERT_TRUE(b->isEnabled()) << name;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // An event of the window itself, as its menu or close box sends it.
  void send(toolkit::EventCode code, toolkit::Command command = {}) {
    toolkit::Event e;
    e.code = code;
    e.window = win->window();
    e.word2 = toolkit::id(command);
    session->send(e);
  }
  qz::qzppu* procedure(const char* name) {
    return qz::qzppufind(ui->env(), *host->cx, name, qz::kQzppuProcedures);
  }
};

TEST_F(Window, BreakpointFromTheMarginStopsTheRunThenStepAndGo) {
  type({"PROCEDURE p IS", "BEGIN", "  TEXT_IO.PUT_LINE('one');", "  TEXT_IO.PUT_LINE('two');", "END;"});
  qz::qzppu* p = procedure("P");
  ASSERT_TRUE(p) << pane();
  win->showUnit(p);
  EXPECT_EQ(sourceLine(1), "    1  PROCEDURE p IS\n");
  EXPECT_EQ(sourceLine(3), "    3    TEXT_IO.PUT_LINE('one');\n");

  clickMargin(3);
  std::string text = pane();
  EXPECT_NE(text.find("Halvec> .BREAK PROCEDURE P BODY LINE 3\nBreakpoint #1 set at P line 3.\nHalvec> "),
            std::string::npos)
      << text;
  EXPECT_EQ(sourceLine(3).substr(0, 7), "B( 1)  ");
  EXPECT_EQ(icons(3), ed::kIconEnabledAction);

  type({"BEGIN p; END;"});
  text = pane();
  EXPECT_NE(text.find("Breakpoint #1 reached in P at line 3.\nHalvec(1)> "), std::string::npos) << text;
  EXPECT_EQ(win->sourcePane().currentLine(), 3);
  EXPECT_EQ(icons(3), ed::kIconEnabledAction | ed::kIconCurrentLine);
  shot("qzuiw_stopped");

  toolButton("over");
  EXPECT_EQ(win->sourcePane().currentLine(), 4) << pane();
  EXPECT_EQ(icons(3), ed::kIconEnabledAction);
  EXPECT_NE(pane().find(".STEP OVER\none\n"), std::string::npos) << pane();

  toolButton("go");
  text = pane();
  EXPECT_NE(text.find(".GO\ntwo\nHalvec> "), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 8), "Halvec> ");
  EXPECT_EQ(win->sourcePane().currentLine(), 0);
  EXPECT_FALSE(session->widget(win->window())->findChild<QPushButton*>("go")->isEnabled());

  // A second click on the marked line deletes the breakpoint.
  clickMargin(3);
  EXPECT_NE(pane().find(".DELETE ACTION 1\n"), std::string::npos) << pane();
  EXPECT_EQ(sourceLine(3).substr(0, 7), "    3  ");
  EXPECT_EQ(icons(3), 0u);
  EXPECT_TRUE(alerts.empty());
}

TEST_F(Window, ARunStartedFromTheWindowLoopsWhileSuspended) {
  type({"PROCEDURE r IS", "BEGIN", "  TEXT_IO.PUT_LINE('a');", "  TEXT_IO.PUT_LINE('b');", "END;",
        ".break procedure r line 4"});
  win->hide();
  qz::qzpxcattrs attrs;
  qz::qzpxc* xc = qz::qzpxccreate(ui->env(), *host->cx, attrs);
  ASSERT_TRUE(xc);
  ASSERT_EQ(qz::qzpxcinit(ui->env(), *xc, *procedure("R")), 0u);
  int stops = 0;
  QTimer::singleShot(0, [&] {
    ++stops;
    EXPECT_TRUE(win->isOpen());
    EXPECT_EQ(win->sourcePane().currentLine(), 4);
    win->typeAtPrompt(".go\n");
  });
  EXPECT_EQ(win->run(*xc), 0);
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(win->isOpen());
  EXPECT_FALSE(win->running());
  EXPECT_NE(pane().find("a\n"), std::string::npos) << pane();
  qz::qzpxcdestroy(ui->env(), xc);
}

TEST_F(Window, MarkersFollowActionsChangedAtThePrompt) {
  type({"PROCEDURE q IS", "BEGIN", "  NULL;", "  NULL;", "END;"});
  win->showUnit(procedure("Q"));
  type({".break procedure q line 3", ".break procedure q line 4", ".disable breakpoint 2"});
  EXPECT_EQ(sourceLine(3).substr(0, 7), "B( 1)  ");
  EXPECT_EQ(sourceLine(4).substr(0, 7), "B( 2)  ");
  EXPECT_EQ(icons(4), ed::kIconDisabledAction);
  type({".delete action 1"});
  EXPECT_EQ(sourceLine(3).substr(0, 7), "    3  ");
  EXPECT_EQ(icons(3), 0u);
  // A unit that goes empties the pane.
  type({".delete procedure q"});
  EXPECT_EQ(win->sourcePane().unit(), nullptr);
  EXPECT_EQ(source()->text().toStdString(), "");
}

TEST_F(Window, ListShowsThePlaceInTheSourcePaneAndCursorTakesTheCaret) {
  type({"PROCEDURE r IS", "BEGIN", "  NULL;", "  NULL;", "END;"});
  const std::size_t before = pane().size();
  type({".list procedure r line 4"});
  // Shown in the pane, not printed.
  EXPECT_EQ(pane().find("NULL", before), std::string::npos) << pane();
  ASSERT_EQ(win->sourcePane().unit(), procedure("R"));
  int line = 0, column = 0;
  win->sourcePane().caret(line, column);
  EXPECT_EQ(line, 4);
  // A click on a line of the text moves the caret: CURSOR names that line.
  QsciScintilla* e = source();
  long pos = e->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, 2UL);
  int y = static_cast<int>(e->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, pos)) + 2;
  QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, QPoint(e->viewport()->width() / 2, y));
  type({".break cursor"});
  EXPECT_NE(pane().find("Breakpoint #1 set at R line 3.\n"), std::string::npos) << pane();
  // With nothing shown there is no place.
  win->showUnit(nullptr);
  type({".list cursor"});
  EXPECT_NE(pane().find("QZIKP-8"), std::string::npos) << pane();
}

TEST_F(Window, AUnitThatLosesItsCompiledStateIsAnnouncedAtThePrompt) {
  ui->confirmHook = [](common::MsgCode, std::string_view, int) { return 1; };  // replace the package
  type({"PACKAGE s IS", "  n NUMBER := 1;", "END;", "PROCEDURE uses_s IS", "BEGIN", "  s.n := 2;", "END;",
        "BEGIN uses_s; END;"});
  const std::size_t compiled = pane().size();
  EXPECT_EQ(pane().find("no longer compiled"), std::string::npos) << pane();
  // A new specification of the package invalidates the procedure that uses
  // it (the package itself is replaced, not announced).
  type({"PACKAGE s IS", "  n NUMBER := 1;", "  m NUMBER;", "END;"});
  const std::string after = pane().substr(compiled);
  EXPECT_NE(after.find("Procedure Body USES_S is no longer compiled.\n"), std::string::npos) << after;
  EXPECT_EQ(after.find("Package"), std::string::npos) << after;
  // With no interpreter window taking input, nothing is announced.
  type({"BEGIN uses_s; END;"});
  win->hide();
  const std::size_t hidden = pane().size();
  type({"PACKAGE s IS", "  n NUMBER := 1;", "END;"});
  win->show();
  EXPECT_EQ(pane().find("no longer compiled", hidden), std::string::npos) << pane();
}

TEST_F(Window, OutputBeforeThePromptIsReadOnlyAndHistoryRecalls) {
  QPlainTextEdit* v = commandView();
  v->setFocus();
  QTest::keyClicks(v, ".help go");
  QTest::keyClick(v, Qt::Key_Return);
  const std::string before = pane();
  EXPECT_NE(before.find("Halvec> .help go\n"), std::string::npos) << before;
  // Typing with the caret in old output goes to the end; deleting there does nothing.
  v->moveCursor(QTextCursor::Start);
  QTest::keyClick(v, Qt::Key_Delete);
  QTest::keyClick(v, Qt::Key_Backspace);
  EXPECT_EQ(pane(), before);
  QTest::keyClicks(v, "x");
  EXPECT_EQ(pane(), before + "x");
  QTest::keyClick(v, Qt::Key_Backspace);
  QTest::keyClick(v, Qt::Key_Backspace);  // at the input start: refused
  EXPECT_EQ(pane(), before);
  QTest::keyClick(v, Qt::Key_Up);
  EXPECT_EQ(win->commandPane().pendingInput(), ".help go");
}

TEST_F(Window, PasswordsNeverShowInThePaneOrHistory) {
  QPlainTextEdit* v = commandView();
  QTest::keyClicks(v, ".connect scott/tiger@nowhere");
  QTest::keyClick(v, Qt::Key_Return);
  EXPECT_EQ(pane().find("tiger"), std::string::npos) << pane();
  QTest::keyClick(v, Qt::Key_Up);
  EXPECT_EQ(win->commandPane().pendingInput().find("tiger"), std::string::npos);
  // The password after IDENTIFIED BY, on the statement's line or on a line
  // of its own, is masked in the echo and in what Up recalls.
  QTest::keyClick(v, Qt::Key_Down);
  for (const char* line : {"CREATE USER pia IDENTIFIED BY \"Pia1First\";", "ALTER USER pia IDENTIFIED BY",
                           "Pia2Second;", "alter user pia", "identified by Pia3Third;"}) {
    QTest::keyClicks(v, line);
    QTest::keyClick(v, Qt::Key_Return);
  }
  for (const char* password : {"Pia1First", "Pia2Second", "Pia3Third"})
    EXPECT_EQ(pane().find(password), std::string::npos) << pane();
  const std::deque<std::string>& history = ui->interpreter().history;
  ASSERT_GE(history.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(history.end() - 5, history.end()),
            (std::vector<std::string>{"CREATE USER pia IDENTIFIED BY ********;", "ALTER USER pia IDENTIFIED BY",
                                      "********;", "alter user pia", "identified by ********;"}));
}

// Up recalls the lines typed, newest first, from the interpreter's history:
// no further back than its limit.
TEST_F(Window, UpRecallsNoFurtherThanTheHistoryLimit) {
  QPlainTextEdit* v = commandView();
  qz::qziin& in = ui->interpreter();
  qz::qziinsethistorylimit(in, 2);
  for (const char* line : {"-- one", "-- two", "-- three"}) {
    QTest::keyClicks(v, line);
    QTest::keyClick(v, Qt::Key_Return);
  }
  ASSERT_EQ(in.history.size(), 2u);
  QTest::keyClick(v, Qt::Key_Up);
  EXPECT_EQ(win->commandPane().pendingInput(), "-- three");
  QTest::keyClick(v, Qt::Key_Up);
  EXPECT_EQ(win->commandPane().pendingInput(), "-- two");
  QTest::keyClick(v, Qt::Key_Up);  // "-- one" went with the limit
  EXPECT_EQ(win->commandPane().pendingInput(), "-- two");
  QTest::keyClick(v, Qt::Key_Down);
  QTest::keyClick(v, Qt::Key_Down);
  EXPECT_EQ(win->commandPane().pendingInput(), "");
}

TEST_F(Window, OldLinesAreDroppedAtTheLimit) {
  win->commandPane().lineLimit = 10;
  for (int i = 0; i < 30; ++i) win->message("line " + std::to_string(i) + "\n");
  const std::string text = pane();
  EXPECT_EQ(text.find("line 5\n"), std::string::npos);
  EXPECT_NE(text.find("line 29\n"), std::string::npos);
  EXPECT_LE(commandView()->document()->blockCount(), 11);
}

TEST_F(Window, HelpShowsTheWindowsTopic) {
  send(toolkit::EventCode::MenuCommand, toolkit::Command::Help);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  QTextBrowser* text = nullptr;
  for (toolkit::Window w : session->windows())
    if (QWidget* top = session->widget(w)) text = text ? text : top->findChild<QTextBrowser*>("helptext");
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->toPlainText().contains("The interpreter window"));
}

TEST_F(Window, CloseBoxHidesAndMenuCommandsReachTheDispatcher) {
  send(toolkit::EventCode::MenuCommand, static_cast<toolkit::Command>(0x6052));  // find and replace window
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  auto* fr = ui::FindReplaceWindow::find(*ui);
  ASSERT_TRUE(fr);
  EXPECT_TRUE(fr->isOpen());
  send(toolkit::EventCode::CloseBox);
  EXPECT_FALSE(win->isOpen());
  EXPECT_EQ(ui->activeInterpreter(), nullptr);
}

}  // namespace
