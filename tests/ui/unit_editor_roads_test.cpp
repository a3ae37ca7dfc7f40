// The program-unit editor and the stored-unit editor as a user drives
// them: nothing is applied without a question, breakpoints of units not
// edited stay, the status after Revert, the unit poplist, New and Delete,
// a unit deleted elsewhere, and the usual keys.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <Qsci/qsciscintilla.h>

#include "fixture.h"
#include "common/env.h"
#include "dialogs/qzunu.h"
#include "ui/qzupw.h"
#include "ui/qzusrwin.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"

using namespace uitest;

namespace {

struct Units : Ide {
  std::unique_ptr<ui::ProgramUnitEditor> pw;
  std::vector<std::string> messages;
  void SetUp() override {
    Ide::SetUp();
    type({"PROCEDURE pa IS", "BEGIN", "  NULL;", "END;"});
    type({"PROCEDURE pb IS", "BEGIN", "  NULL;", "END;"});
    pw = std::make_unique<ui::ProgramUnitEditor>(*ui);
    ASSERT_TRUE(pw->loaded());
  }
  void TearDown() override {
    pw.reset();
    Ide::TearDown();
  }
  qz::qzppu* unit(const char* name) { return qz::qzppufind(ui->env(), *host->cx, name, qz::kQzppuProcedures); }
  void open(const char* name) {
    qz::qzppu* u = unit(name);
    ASSERT_TRUE(u) << name << pane();
    pw->open(*u);
    QApplication::processEvents();
    QWidget* w = session->widget(pw->window());
    w->activateWindow();
    QApplication::setActiveWindow(w);
  }
  QWidget* window() { return session->widget(pw->window()); }
  QsciScintilla* text() { return qobject_cast<QsciScintilla*>(session->widget(pw->editorView())); }
  // Typed at the start of a line; a line end is the Return key.
  void typeAt(int line, std::string_view what) {
    text()->setFocus();
    text()->setCursorPosition(line, 0);
    for (std::size_t at = 0; at <= what.size();) {
      const std::size_t nl = std::min(what.find('\n', at), what.size());
      QTest::keyClicks(text(), QString::fromUtf8(what.substr(at, nl - at)));
      if (nl < what.size()) QTest::keyClick(text(), Qt::Key_Return);
      at = nl + 1;
    }
  }
  void click(const char* button) {
    auto* b = window()->findChild<QPushButton*>(button);
    ASSERT_TRUE(b && b->isEnabled()) << button;
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  QComboBox* poplist() { return window()->findChild<QComboBox*>("qzupwv13"); }
  std::string source(const char* name) { return unit(name) ? unit(name)->source.value_or("") : std::string(); }
};

TEST_F(Units, CloseAsksAndOnlyTheAnswerDecides) {
  open("PA");
  int answer = 3;
  int asked = 0;
  ui->confirmHook = [&](common::MsgCode, std::string_view, int) {
    ++asked;
    return answer;
  };
  typeAt(2, "  -- one\n");
  // The close box with Cancel: the window and the edit stay, nothing applied.
  window()->close();
  QApplication::processEvents();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(pw->isOpen());
  EXPECT_EQ(source("PA").find("-- one"), std::string::npos);
  // Discard: closed, the unit as it was.
  answer = 2;
  click("qzupwv5");
  EXPECT_FALSE(pw->isOpen());
  EXPECT_EQ(source("PA").find("-- one"), std::string::npos);
  // Apply: closed, the unit has the edit.
  open("PA");
  typeAt(2, "  -- two\n");
  answer = 1;
  click("qzupwv5");
  EXPECT_FALSE(pw->isOpen());
  EXPECT_NE(source("PA").find("-- two"), std::string::npos) << source("PA");
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(Units, AnEditDropsOnlyTheBreakpointsOfItsOwnUnit) {
  type({".BREAK PROCEDURE pa LINE 3", ".BREAK PROCEDURE pb LINE 3"});
  open("PA");
  typeAt(2, "  NULL;\n");
  ui->confirmHook = [](common::MsgCode, std::string_view, int) { return 1; };
  const std::size_t closed = pane().size();
  click("qzupwv5");
  // The user is told which breakpoint went.
  const std::string told = pane().substr(closed);
  EXPECT_NE(told.find("PA removed the breakpoints and triggers placed in its lines: #1."), std::string::npos) << told;
  const std::size_t before = pane().size();
  type({".SHOW BREAKPOINTS"});
  const std::string shown = pane().substr(before);
  EXPECT_NE(shown.find(" PB at line 3"), std::string::npos) << pane();
  EXPECT_EQ(shown.find(" PA at line"), std::string::npos) << pane();
}

TEST_F(Units, RevertShowsTheStatusOfTheTextItGoesBackTo) {
  // A unit made from its template was never compiled.
  dialogs::CreatedUnit made;
  ASSERT_EQ(dialogs::makeUnit(*ui, {"qzunp", false, nullptr}, dialogs::kUnitProcedure, "fresh", made), 0)
      << ui->errorAlertText();
  ASSERT_TRUE(made.unit);
  pw->open(*made.unit);
  EXPECT_EQ(pw->compileStatus(), "Not compiled");
  const int last = text()->lines() - 2;  // inside the body, before END
  typeAt(last, "x := ;\n");
  click("qzupwv0");
  EXPECT_EQ(pw->compileStatus(), "Compiled with errors");
  click("qzupwv2");
  EXPECT_EQ(pw->compileStatus(), "Not compiled");
  EXPECT_EQ(pw->modifiedStatus(), "Not modified");
  // A compiled unit reverts to "Compiled".
  ui->confirmHook = [](common::MsgCode, std::string_view, int) { return 2; };
  open("PA");
  EXPECT_EQ(pw->compileStatus(), "Compiled");
  typeAt(2, "x := ;\n");
  click("qzupwv0");
  EXPECT_EQ(pw->compileStatus(), "Compiled with errors");
  click("qzupwv2");
  EXPECT_EQ(pw->compileStatus(), "Compiled");
}

TEST_F(Units, ThePoplistSwitchesUnitsAfterAskingAboutEdits) {
  open("PA");
  ASSERT_TRUE(poplist());
  ASSERT_EQ(poplist()->count(), 2) << pane();
  EXPECT_TRUE(window()->grab().save(QString(QZ_SHOTS) + "/qzupw_units.png"));
  EXPECT_EQ(poplist()->currentText().toStdString().find("PA") != std::string::npos, true);
  typeAt(2, "  -- kept\n");
  int answer = 3;
  ui->confirmHook = [&](common::MsgCode, std::string_view, int) { return answer; };
  // Cancel: still on PA with the edit, the poplist back on PA.
  poplist()->setFocus();
  QTest::keyClick(poplist(), Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(pw->original(), unit("PA"));
  EXPECT_NE(text()->text().toStdString().find("-- kept"), std::string::npos);
  EXPECT_NE(poplist()->currentText().toStdString().find("PA"), std::string::npos);
  // Apply: PB shown, PA has the edit.
  answer = 1;
  QTest::keyClick(poplist(), Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(pw->original(), unit("PB"));
  EXPECT_NE(source("PA").find("-- kept"), std::string::npos);
  // A unit another editor shows is raised there, not opened twice.
  ui::ProgramUnitEditor other(*ui);
  other.open(*unit("PA"));
  alerts.clear();
  QTest::keyClick(poplist(), Qt::Key_Up);
  QApplication::processEvents();
  EXPECT_EQ(pw->original(), unit("PB"));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts.front().find("PA is open in another editor"), std::string::npos) << alerts.front();
  // A unit made at the prompt joins the poplist.
  type({"PROCEDURE pc IS", "BEGIN", "  NULL;", "END;"});
  QApplication::processEvents();
  EXPECT_EQ(poplist()->count(), 3);
}

TEST_F(Units, DeleteAsksAndTheEditorMovesOnUntilNoUnitIsLeft) {
  open("PA");
  int answer = 0;
  ui->confirmHook = [&](common::MsgCode, std::string_view, int) { return answer; };
  click("qzupwv4");
  EXPECT_TRUE(unit("PA"));
  EXPECT_TRUE(pw->isOpen());
  answer = 1;
  click("qzupwv4");
  QApplication::processEvents();
  EXPECT_FALSE(unit("PA"));
  // The next unit is shown.
  EXPECT_TRUE(pw->isOpen());
  EXPECT_EQ(pw->original(), unit("PB"));
  // Deleted at the prompt while shown, with edits: no unit is left, and the
  // editor goes.
  open("PB");
  typeAt(2, "  -- lost with the unit\n");
  type({".DELETE PROCEDURE pb"});
  QApplication::processEvents();
  EXPECT_FALSE(unit("PB"));
  EXPECT_FALSE(pw->isOpen());
  EXPECT_FALSE(pw->copy());
}

TEST_F(Units, NewMakesAUnitInTheEditorsNamespace) {
  open("PA");
  // The new-unit dialog runs modally: named and accepted from within.
  QTimer::singleShot(0, [&] {
    auto* d = dialogs::findModule<dialogs::NewUnitDialog>(*ui);
    ASSERT_TRUE(d);
    auto* name = qobject_cast<QLineEdit*>(session->widget(d->control(d->kName)));
    ASSERT_TRUE(name);
    QTest::keyClicks(name, "made_here");
    QTest::keyClick(name, Qt::Key_Return);
  });
  click("qzupwv3");
  ASSERT_TRUE(pw->original()) << ui->errorAlertText();
  EXPECT_EQ(pw->original()->nameCache, "MADE_HERE");
  EXPECT_EQ(poplist()->count(), 3);
}

TEST_F(Units, AUnitReopensWhereItWasLeft) {
  open("PA");
  text()->setCursorPosition(2, 4);  // line 3, column 4
  window()->resize(900, 460);
  click("qzupwv5");
  open("PB");
  EXPECT_EQ(text()->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS), 0);
  window()->resize(850, 300);
  // Switching units in one editor keeps each unit's place.
  pw->switchTo(*unit("PA"));
  int line = 0, column = 0;
  text()->getCursorPosition(&line, &column);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 4);
  EXPECT_EQ(window()->size(), QSize(900, 460));
  pw->switchTo(*unit("PB"));
  EXPECT_EQ(window()->size(), QSize(850, 300));
}

TEST_F(Units, WhoeverReadsTheEditCopyGetsWhatIsTyped) {
  open("PA");
  typeAt(2, "  -- pending\n");
  ASSERT_TRUE(pw->copy());
  EXPECT_EQ(pw->copy()->source.value_or("").find("-- pending"), std::string::npos);
  // A reader of the copy's source (find and replace over units, say).
  qz::qzppuattrs a;
  a.words(qz::pa::kSource);
  ASSERT_EQ(qz::qzppuget(ui->env(), pw->copy(), a), 0);
  EXPECT_NE(pw->copy()->source.value_or("").find("-- pending"), std::string::npos);
  // Still not applied: the unit has its old text until Apply.
  EXPECT_EQ(source("PA").find("-- pending"), std::string::npos);
  EXPECT_EQ(pw->modifiedStatus(), "Modified");
}

TEST_F(Units, TheEditorsKeys) {
  open("PA");
  // Ctrl+F opens find and replace on this editor.
  text()->setFocus();
  QTest::keyClick(text(), Qt::Key_F, Qt::ControlModifier);
  QApplication::processEvents();
  auto* find = ui::FindReplaceWindow::find(*ui);
  ASSERT_TRUE(find);
  EXPECT_TRUE(find->isOpen());
  EXPECT_EQ(ui->currentSourceView, pw->editorView());
  find->close();
  // Cut, paste and undo through the keys.
  window()->activateWindow();
  text()->setFocus();
  text()->setSelection(2, 2, 2, 7);
  QTest::keyClick(text(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(text()->text(2).toStdString(), "  \n");
  text()->setCursorPosition(0, 0);
  QTest::keyClick(text(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(text()->text(0).toStdString().substr(0, 5), "NULL;");
  QTest::keyClick(text(), Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(text(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(text()->text(2).toStdString(), "  NULL;\n");
  // The same from the menu while the focus is elsewhere: Copy, then Paste.
  auto menu = [&](std::uint16_t id) {
    toolkit::Event e{toolkit::EventCode::MenuCommand};
    e.window = pw->window();
    e.word2 = id;
    session->send(e);
  };
  text()->setSelection(0, 0, 0, 9);
  poplist()->setFocus();
  menu(0x8014);
  text()->setCursorPosition(3, 0);
  menu(0x8015);
  EXPECT_EQ(text()->text(3).toStdString().substr(0, 13), "PROCEDUREEND;");
}

}  // namespace
