// Breakpoints outlive compiles that change no line: F7 in the editor of an
// unchanged compiled unit and Compile All from the tree keep them under
// their ids, and a run still stops there. A breakpoint's code is its own:
// never listed, counted at quit or offered for deletion as a unit.
#include <QTest>
#include <QWidget>

#include <fstream>
#include <QWidget>

#include <Qsci/qsciscintilla.h>

#include "alerts.h"
#include "windows_fixture.h"
#include "ui/qzucxopen.h"
#include "ui/qzuic.h"
#include "ui/qzuip.h"
#include "ui/qzupw.h"

using namespace uitest;

namespace {

struct KeptBreakpoints : Windows {
  void SetUp() override {
    Windows::SetUp();
    type({"PROCEDURE hi2 IS", "n NUMBER := 0;", "BEGIN", "n := 1;", "n := 2;", "END;",
          ".break procedure hi2 line 4"});
    ASSERT_NE(pane().find("Breakpoint #1 set at HI2 line 4."), std::string::npos) << pane();
  }
  std::string since(std::size_t from) { return pane().substr(from); }
  nav::Navigator& navigator() { return *main->navigator(); }
  Node units() { return child(navigator(), navigator().root(), "Program Units"); }
  // The breakpoint is listed, and a call stops at it.
  void stillStops() {
    std::size_t at = pane().size();
    type({".show actions"});
    EXPECT_NE(since(at).find("#1"), std::string::npos) << since(at);
    at = pane().size();
    type({"BEGIN hi2; END;"});
    EXPECT_NE(since(at).find("Breakpoint #1 reached in HI2 at line 4."), std::string::npos) << since(at);
    type({".reset"});
  }
};

TEST_F(KeptBreakpoints, F7OnAnUnchangedUnitKeepsThem) {
  expand(navigator(), units());
  click(navigator(), child(navigator(), units(), "HI2"));
  QTest::mouseClick(button(main->window(), "Open"), Qt::LeftButton);
  ui::ProgramUnitEditor* ed = navigator().currentEditor();
  ASSERT_TRUE(ed && ed->copy()) << ui->errorAlertText();
  auto* text = qobject_cast<QsciScintilla*>(session->widget(ed->editorView()));
  text->setFocus();
  const std::size_t at = pane().size();
  QTest::keyClick(text, Qt::Key_F7);
  EXPECT_EQ(ed->compileStatus(), "Compiled");
  EXPECT_EQ(since(at).find("removed"), std::string::npos) << since(at);
  stillStops();
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// F7 on changed text drops the breakpoints of the unit's lines and says so
// while the prompt waits: the line stands on its own, a fresh prompt after.
TEST_F(KeptBreakpoints, F7OnAChangedUnitTellsWhatWentOnALineOfItsOwn) {
  expand(navigator(), units());
  click(navigator(), child(navigator(), units(), "HI2"));
  QTest::mouseClick(button(main->window(), "Open"), Qt::LeftButton);
  ui::ProgramUnitEditor* ed = navigator().currentEditor();
  ASSERT_TRUE(ed && ed->copy()) << ui->errorAlertText();
  auto* text = qobject_cast<QsciScintilla*>(session->widget(ed->editorView()));
  text->setFocus();
  text->setCursorPosition(4, 0);
  QTest::keyClicks(text, "n := 3; ");
  const std::size_t at = pane().size();
  QTest::keyClick(text, Qt::Key_F7);
  EXPECT_EQ(since(at), "\nApplying HI2 removed the breakpoints and triggers placed in its lines: #1.\nHalvec> ");
}

TEST_F(KeptBreakpoints, CompileAllFromTheTreeKeepsThem) {
  expand(navigator(), units());
  click(navigator(), units());
  std::vector<std::string> offered;
  chooseInPopup("Co&mpile All", offered);
  QTest::keyClick(Windows::tree(navigator()), Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(ui->opened && ui->opened->compile) << ui->errorAlertText();
  ui::CompileDialog& compile = *ui->opened->compile;
  for (int i = 0; i < 400 && !compile.finished(); ++i) QTest::qWait(5);
  ASSERT_TRUE(compile.finished());
  const std::size_t at = pane().size();
  QTest::mouseClick(button(compile.window(), "&OK"), Qt::LeftButton);
  EXPECT_FALSE(compile.isOpen());
  EXPECT_EQ(since(at).find("removed"), std::string::npos) << since(at);
  stillStops();
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// A breakpoint with code: the block that holds the code is not listed
// under Program Units nor counted by the quit question, and the breakpoint
// stays.
TEST_F(KeptBreakpoints, ABreakpointsCodeIsNoUnitOfTheUsers) {
  type({".break procedure hi2 line 5 trigger TEXT_IO.PUT_LINE('at five');"});
  ASSERT_NE(pane().find("Breakpoint #2 set at HI2 line 5."), std::string::npos) << pane();
  expand(navigator(), units());
  EXPECT_EQ(labels(navigator(), units()), std::vector<std::string>{"HI2"});
  ui->confirmHook = nullptr;
  AlertScript script;
  script.answers = {2};
  item(main->window(), "file/quit")->trigger();
  QApplication::processEvents();
  ASSERT_EQ(script.texts.size(), 1u);
  EXPECT_NE(script.texts[0].find("in no library: 1."), std::string::npos) << script.texts[0];
  const std::size_t at = pane().size();
  type({".show actions"});
  EXPECT_NE(since(at).find("#2"), std::string::npos) << since(at);
  type({".show user programs"});
  EXPECT_NE(since(at).find("HI2"), std::string::npos) << since(at);
  EXPECT_EQ(since(at).find("BREAK_"), std::string::npos) << since(at);
}

}  // namespace

// Escape while Compile All runs stops the job early: the units it had not
// reached keep their breakpoints, and a call still stops at them.
TEST_F(KeptBreakpoints, CompileAllCancelledKeepsTheBreakpointsOfUnitsNotReached) {
  win->commandPane().lineLimit = ui::kCommandPaneLinesMax;  // the whole transcript stays to be read
  const std::string file = data.filePath("many.hvs").toStdString();
  {
    std::ofstream out(file);
    for (int i = 101; i <= 140; ++i)
      out << "PROCEDURE p" << i << " IS\n  m NUMBER := 0;\nBEGIN\n  m := m + " << i << ";\n  m := m * 2;\nEND;\n";
  }
  type({".connect database /", ".input file \"" + file + "\""});
  std::size_t at = pane().size();
  type({".break procedure p140 line 4"});
  ASSERT_NE(since(at).find("Breakpoint #2 set at P140 line 4."), std::string::npos) << since(at);
  expand(navigator(), units());
  click(navigator(), units());
  std::vector<std::string> offered;
  chooseInPopup("Co&mpile All", offered);
  QTest::keyClick(Windows::tree(navigator()), Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(ui->opened && ui->opened->compile) << ui->errorAlertText();
  ui::CompileDialog& compile = *ui->opened->compile;
  // Escape once every unit was invalidated and a few compiled again: the
  // rest, P140 among them, are not reached.
  for (int i = 0; i < 4000 && compile.status().find("Compiling Procedure Body P105") == std::string::npos; ++i)
    QTest::qWait(1);
  ASSERT_NE(compile.status().find("Compiling Procedure Body P105"), std::string::npos) << compile.status();
  ASSERT_FALSE(compile.finished());
  at = pane().size();
  QTest::keyClick(widget(compile.window()), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(compile.isOpen());
  EXPECT_TRUE(asked.empty()) << asked.front();
  EXPECT_EQ(since(at).find("removed"), std::string::npos) << since(at);
  at = pane().size();
  type({".show actions"});
  EXPECT_NE(since(at).find("#1"), std::string::npos) << since(at);
  EXPECT_NE(since(at).find("#2"), std::string::npos) << since(at);
  at = pane().size();
  type({"BEGIN p140; END;"});
  EXPECT_NE(since(at).find("Breakpoint #2 reached in P140 at line 4."), std::string::npos) << since(at);
  type({".reset"});
  stillStops();
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}
