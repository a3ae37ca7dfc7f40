// Quitting as a user does, every question answered through its own alert:
// a quit refused at any question leaves the session as it was (the editor
// keeps its edits, every later question is asked, the prompt is fresh), and
// a quit agreed to asks one final question.
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <vector>

#include <Qsci/qsciscintilla.h>

#include "alerts.h"
#include "windows_fixture.h"
#include "ui/qzucxopen.h"
#include "ui/qzuic.h"
#include "ui/qzuiwstop.h"
#include "ui/qzupw.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"

using namespace uitest;

namespace {

struct Quit : Windows {
  void SetUp() override {
    Windows::SetUp();
    ui->confirmHook = nullptr;  // the real alerts, answered by the script
    ASSERT_TRUE(main->show());
  }
  qz::qzppu* unit(const char* name) { return qz::qzppufind(ui->env(), *host->cx, name, qz::kQzppuAnyKind); }
  bool endsWithPrompt() {
    const std::string p = pane();
    return p.size() >= 8 && p.compare(p.size() - 8, 8, "Halvec> ") == 0;
  }
};

TEST_F(Quit, ARefusedQuitKeepsTheSessionAndEveryLaterQuestion) {
  type({"PROCEDURE p IS BEGIN NULL; END;", "PROCEDURE q IS BEGIN NULL; END;"});
  nav::Navigator& n = *main->navigator();
  Node units = child(n, n.root(), "Program Units");
  expand(n, units);

  // The compile dialog opened once (Compile All from the heading's popup)
  // and put away with its close box.
  click(n, units);
  std::vector<std::string> offered;
  chooseInPopup("Co&mpile All", offered);
  QTest::keyClick(tree(n), Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(ui->opened && ui->opened->compile) << ui->errorAlertText();
  ui::CompileDialog& compile = *ui->opened->compile;
  for (int i = 0; i < 200 && !compile.finished(); ++i) QTest::qWait(5);
  QWidget* dialog = session->widget(compile.window());
  ASSERT_TRUE(dialog && dialog->isVisible());
  dialog->close();
  QApplication::processEvents();
  EXPECT_FALSE(session->isShown(compile.window()));
  // Put away, never refused.
  EXPECT_EQ(session->requestClose(compile.window()), toolkit::Status::Ok);

  // P in an editor, a comment typed and not applied.
  click(n, child(n, units, "P"));
  QTest::mouseClick(button(main->window(), "Open"), Qt::LeftButton);
  ui::ProgramUnitEditor* ed = n.currentEditor();
  ASSERT_TRUE(ed && ed->copy()) << ui->errorAlertText();
  ed->applyWithoutAsking = false;
  auto* text = qobject_cast<QsciScintilla*>(session->widget(ed->editorView()));
  text->setFocus();
  text->setCursorPosition(0, 0);
  QTest::keyClicks(text, "-- kept");
  QTest::keyClick(text, Qt::Key_Return);
  ASSERT_EQ(ed->modifiedStatus(), "Modified");

  AlertScript script;
  // File > Quit, Cancel at the editor's question: nothing else is asked
  // and nothing changes.
  script.answers = {3};
  item(main->window(), "file/quit")->trigger();
  QApplication::processEvents();
  ASSERT_EQ(script.texts.size(), 1u);
  EXPECT_NE(script.texts[0].find("The program unit P has changes that are not applied."), std::string::npos)
      << script.texts[0];
  EXPECT_FALSE(ui->quitting);
  EXPECT_TRUE(win->isOpen());
  EXPECT_TRUE(ed->isOpen() && ed->copy());
  EXPECT_EQ(ed->modifiedStatus(), "Modified");
  EXPECT_TRUE(endsWithPrompt()) << pane();

  // The next question of the session is asked: Delete on Q, answered No.
  click(n, child(n, units, "Q"));
  script.answers = {2};
  QTest::mouseClick(button(main->window(), "Delete"), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(script.texts.size(), 2u);
  EXPECT_NE(script.texts[1].find("Q"), std::string::npos) << script.texts[1];
  EXPECT_TRUE(unit("Q"));

  // .quit typed at the prompt: No at the editor (the edits are left to go
  // with the window), then No at the final question: still nothing changed.
  script.answers = {2, 2};
  type({".quit"});
  QApplication::processEvents();
  ASSERT_EQ(script.texts.size(), 4u);
  EXPECT_NE(script.texts[2].find("The program unit P has changes"), std::string::npos) << script.texts[2];
  EXPECT_NE(script.texts[3].find("in no library: 2."), std::string::npos) << script.texts[3];
  EXPECT_FALSE(ui->quitting);
  EXPECT_EQ(text->text(0).toStdString(), "-- kept\n");
  EXPECT_EQ(ed->modifiedStatus(), "Modified");
  EXPECT_EQ(pane().find("QZICD-3"), std::string::npos) << pane();
  EXPECT_TRUE(endsWithPrompt()) << pane();
  // The refused quit printed nothing after its echo: the next prompt is
  // on a line of its own.
  EXPECT_NE(pane().find("Halvec> .quit\nHalvec> "), std::string::npos) << pane();

  // Yes and Yes: the edits are applied, the session's windows go, and no
  // second "End the session?" follows.
  script.answers = {1, 1};
  item(main->window(), "file/quit")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(script.texts.size(), 6u);
  EXPECT_TRUE(ui->quitting);
  EXPECT_TRUE(ui->registry().empty());
  EXPECT_NE(unit("P")->source.value_or("").find("-- kept"), std::string::npos);
}

// A session with nothing to lose is asked once whether to end; No keeps it.
TEST_F(Quit, AnEmptySessionIsAskedOnce) {
  AlertScript script;
  script.answers = {2};
  item(main->window(), "file/quit")->trigger();
  QApplication::processEvents();
  ASSERT_EQ(script.texts.size(), 1u);
  EXPECT_EQ(script.texts[0], "End the session?");
  EXPECT_FALSE(ui->quitting);
  EXPECT_TRUE(endsWithPrompt()) << pane();
  script.answers = {1};
  type({".quit"});
  QApplication::processEvents();
  EXPECT_EQ(script.texts.size(), 2u);
  EXPECT_TRUE(ui->quitting);
  EXPECT_TRUE(ui->registry().empty());
}

// A library with changes is asked about first; a refusal at any later
// question (an editor's, the final one) leaves it open with its changes,
// and it is asked about again.
TEST_F(Quit, ARefusedQuitKeepsTheLibrariesOpen) {
  type({".create lib \"\" namespace /", "PROCEDURE p IS BEGIN NULL; END;"});
  qz::qzpns* root = host->cx->rootNamespace;
  ASSERT_TRUE(root && root->open.count() == 1) << pane();
  ui::ProgramUnitEditor ed(*ui);
  ed.applyWithoutAsking = false;
  ed.open(*unit("P"));
  auto* text = qobject_cast<QsciScintilla*>(session->widget(ed.editorView()));
  text->setFocus();
  QTest::keyClicks(text, "-- typed ");
  AlertScript script;
  struct Round {
    std::deque<int> answers;
    std::vector<const char*> asked;
  } rounds[] = {
      {{2, 3}, {"has changes that are not saved", "The program unit P has changes"}},
      {{2, 2, 2}, {"has changes that are not saved", "The program unit P has changes", "in no library: 1."}},
      {{3}, {"has changes that are not saved"}},
  };
  for (Round& r : rounds) {
    const std::size_t before = script.texts.size();
    script.answers = r.answers;
    type({".quit"});
    ASSERT_EQ(script.texts.size() - before, r.asked.size());
    for (std::size_t i = 0; i < r.asked.size(); ++i)
      EXPECT_NE(script.texts[before + i].find(r.asked[i]), std::string::npos) << script.texts[before + i];
    EXPECT_FALSE(ui->quitting);
    ASSERT_EQ(root->open.count(), 1u);
    EXPECT_TRUE(root->open.at(0)->modified());
    EXPECT_EQ(ed.modifiedStatus(), "Modified");
    EXPECT_TRUE(endsWithPrompt()) << pane();
  }
}

// File > Quit while a statement runs: No lets the run go on; Yes stops it
// and the session ends once the prompt is back.
TEST_F(Quit, QuitDuringARun) {
  AlertScript script;
  script.answers = {2};
  QTimer::singleShot(50, [&] { item(main->window(), "file/quit")->trigger(); });
  QTimer::singleShot(400, [&] { ui::stopRun(*ui); });
  type({"BEGIN LOOP NULL; END LOOP; END;"});
  ASSERT_EQ(script.texts.size(), 1u);
  EXPECT_EQ(script.texts[0], "End the session?");
  QTest::qWait(50);
  EXPECT_FALSE(ui->quitting);
  type({".reset"});

  script.answers = {1};
  QTimer::singleShot(50, [&] { item(main->window(), "file/quit")->trigger(); });
  type({"BEGIN LOOP NULL; END LOOP; END;"});
  for (int i = 0; i < 300 && !ui->quitting; ++i) QTest::qWait(10);
  EXPECT_EQ(script.texts.size(), 2u);
  EXPECT_TRUE(ui->quitting);
  EXPECT_TRUE(ui->registry().empty());
}

}  // namespace
