// Breakpoints from the editors in the IDE as halvec-ide builds it (its
// debugger UI listening for programs to attach): a unit opened from the main
// window's tree takes breakpoints from its margin, F9 and its popup, its
// margin shows those made at the prompt, and a run stops there; the
// stored-unit editor's margin shows a breakpoint made at the prompt.
#include <QAbstractItemView>
#include <QTest>
#include <QWindow>

#include <Qsci/qsciscintilla.h>

#include "margin.h"
#include "windows_fixture.h"
#include "ui/qzucxopen.h"
#include "ui/qzudshw.h"
#include "ui/qzupw.h"
#include "ui/qzusw.h"

using namespace uitest;
namespace ed = toolkit::editor;

namespace {

struct EditorBreakpoints : Windows {
  void SetUp() override {
    Windows::SetUp();
    // The construction the program uses makes the debugger UI.
    ASSERT_TRUE(ui::debuggerUiOf(*ui));
  }
  std::string since(std::size_t from) { return pane().substr(from); }
  // A double click on the node's row, as a user opens a unit.
  void doubleClick(nav::Navigator& n, Node node) {
    click(n, node);
    QAbstractItemView* t = tree(n);
    const QModelIndex i = t->currentIndex();
    ASSERT_TRUE(i.isValid());
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(i).center());
    QApplication::processEvents();
  }
  // The point of a line's text in the editor's window (1 first).
  static QPoint linePoint(QsciScintilla* e, int line) {
    const long pos = e->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1));
    const long y = e->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, pos) +
                   e->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, static_cast<unsigned long>(line - 1)) / 2;
    const long x = e->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, pos) + 4;
    return e->viewport()->mapTo(e->window(), QPoint(static_cast<int>(x), static_cast<int>(y)));
  }
};

TEST_F(EditorBreakpoints, AUnitOpenedFromTheTreeTakesBreakpointsFromItsMarginF9AndPopup) {
  type({"PROCEDURE greet(times NUMBER) IS", "total NUMBER := 0;", "BEGIN", "FOR i IN 1..times LOOP",
        "total := total + i;", "END LOOP;", "TEXT_IO.PUT_LINE('total ' || total);", "END;"});
  nav::Navigator& n = *main->navigator();
  Node units = child(n, n.root(), "Program Units");
  expand(n, units);
  doubleClick(n, child(n, units, "GREET"));
  ui::ProgramUnitEditor* pw = n.currentEditor();
  ASSERT_TRUE(pw && pw->copy()) << ui->errorAlertText();
  auto* text = qobject_cast<QsciScintilla*>(session->widget(pw->editorView()));
  ASSERT_TRUE(text);
  const auto flag = [&](int line) { return iconFlags(*session, pw->editorView()).at(static_cast<std::size_t>(line)); };

  // The margin on line 5, then F9 with the caret on line 4.
  std::size_t at = pane().size();
  clickIconMargin(text, 5);
  EXPECT_NE(since(at).find("Breakpoint #1 set at GREET line 5."), std::string::npos) << since(at);
  EXPECT_EQ(flag(5), ed::kIconEnabledAction);
  text->setFocus();
  text->setCursorPosition(3, 2);
  at = pane().size();
  QTest::keyClick(text, Qt::Key_F9);
  EXPECT_NE(since(at).find("Breakpoint #2 set at GREET line 4."), std::string::npos) << since(at);
  EXPECT_EQ(flag(4), ed::kIconEnabledAction);
  at = pane().size();
  type({".show actions"});
  EXPECT_NE(since(at).find("#1"), std::string::npos) << since(at);
  EXPECT_NE(since(at).find("#2"), std::string::npos) << since(at);

  // Deleted and made again at the prompt: the margin follows.
  type({".delete action 1"});
  EXPECT_EQ(flag(5), 0u) << pane();
  at = pane().size();
  type({".break procedure greet line 5"});
  ASSERT_NE(since(at).find("Breakpoint #3 set at GREET line 5."), std::string::npos) << since(at);
  EXPECT_EQ(flag(5), ed::kIconEnabledAction);

  // The popup's Toggle Breakpoint on line 5 (the caret put there, then a
  // right click through the window) deletes #3.
  QTest::mouseClick(text->window()->windowHandle(), Qt::LeftButton, {}, linePoint(text, 5));
  std::vector<std::string> offered;
  chooseInPopup("Toggle &Breakpoint", offered);
  QTest::mouseClick(text->window()->windowHandle(), Qt::RightButton, {}, linePoint(text, 5));
  QApplication::processEvents();
  EXPECT_NE(std::find(offered.begin(), offered.end(), "Toggle &Breakpoint"), offered.end());
  EXPECT_EQ(flag(5), 0u) << pane();
  at = pane().size();
  type({".show actions"});
  EXPECT_EQ(since(at).find("#3"), std::string::npos) << since(at);

  // A run stops at the breakpoint F9 made.
  at = pane().size();
  type({"BEGIN greet(3); END;"});
  EXPECT_NE(since(at).find("Breakpoint #2 reached in GREET at line 4."), std::string::npos) << since(at);
  type({".delete action 2", ".go"});
  EXPECT_NE(since(at).find("total 6"), std::string::npos) << since(at);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// The stored-unit editor of the IDE marks a breakpoint made at the prompt,
// and its Toggle Breakpoint (the Unit menu's F9) deletes it.
TEST_F(EditorBreakpoints, TheStoredUnitEditorMarksTheBreakpointsOfThePrompt) {
  type({"CREATE OR REPLACE PROCEDURE bump IS", "  k NUMBER := 7;", "BEGIN", "  k := k + 1;", "END;",
        ".connect database /"});
  ui::StoredUnitEditor* sw = ui::openStoredUnitEditor(*ui);
  ASSERT_TRUE(sw);
  sw->open("", "BUMP");
  ASSERT_EQ(sw->unitName(), "BUMP");
  QApplication::processEvents();
  const auto flag = [&](int line) { return iconFlags(*session, sw->editorView()).at(static_cast<std::size_t>(line)); };
  std::size_t at = pane().size();
  type({".break procedure bump line 4"});
  ASSERT_NE(since(at).find("Breakpoint #1 set"), std::string::npos) << since(at);
  EXPECT_EQ(flag(4), ed::kIconEnabledAction);
  EXPECT_EQ(flag(3), 0u);
  auto* text = qobject_cast<QsciScintilla*>(session->widget(sw->editorView()));
  text->setFocus();
  text->setCursorPosition(3, 2);
  QTest::keyClick(text, Qt::Key_F9);
  EXPECT_EQ(flag(4), 0u);
  at = pane().size();
  type({".show actions"});
  EXPECT_EQ(since(at).find("#1"), std::string::npos) << since(at);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// The popup's Toggle Breakpoint acts on the line right-clicked, not the
// caret's; and once the text has edits the unit does not hold, the margin
// and F9 refuse (the line clicked is not the unit's line of that number)
// and the breakpoints stay as they were.
TEST_F(EditorBreakpoints, ThePopupTogglesTheLineClickedAndEditedTextTakesNoBreakpoint) {
  type({"PROCEDURE greet(times NUMBER) IS", "total NUMBER := 0;", "BEGIN", "FOR i IN 1..times LOOP",
        "total := total + i;", "END LOOP;", "TEXT_IO.PUT_LINE('total ' || total);", "END;",
        ".break procedure greet line 4", ".break procedure greet line 7"});
  nav::Navigator& n = *main->navigator();
  Node units = child(n, n.root(), "Program Units");
  expand(n, units);
  doubleClick(n, child(n, units, "GREET"));
  ui::ProgramUnitEditor* pw = n.currentEditor();
  ASSERT_TRUE(pw && pw->copy()) << ui->errorAlertText();
  auto* text = qobject_cast<QsciScintilla*>(session->widget(pw->editorView()));
  const auto flag = [&](int line) { return iconFlags(*session, pw->editorView()).at(static_cast<std::size_t>(line)); };
  ASSERT_EQ(flag(4), ed::kIconEnabledAction);
  ASSERT_EQ(flag(7), ed::kIconEnabledAction);

  // Caret on line 4, right click on line 7: line 7's breakpoint goes.
  QTest::mouseClick(text->window()->windowHandle(), Qt::LeftButton, {}, linePoint(text, 4));
  std::vector<std::string> offered;
  chooseInPopup("Toggle &Breakpoint", offered);
  QTest::mouseClick(text->window()->windowHandle(), Qt::RightButton, {}, linePoint(text, 7));
  QApplication::processEvents();
  EXPECT_EQ(flag(7), 0u) << pane();
  EXPECT_EQ(flag(4), ed::kIconEnabledAction) << pane();
  std::size_t at = pane().size();
  type({".show actions"});
  EXPECT_NE(since(at).find("#1"), std::string::npos) << since(at);
  EXPECT_EQ(since(at).find("#2"), std::string::npos) << since(at);

  // Two lines typed above: the margin and F9 refuse, and say why.
  text->setFocus();
  text->setCursorPosition(0, 0);
  QTest::keyClicks(text, "-- note one");
  QTest::keyClick(text, Qt::Key_Return);
  QTest::keyClicks(text, "-- note two");
  QTest::keyClick(text, Qt::Key_Return);
  ASSERT_EQ(text->text(6).trimmed().toStdString(), "total := total + i;");
  at = pane().size();
  clickIconMargin(text, 7);
  text->setCursorPosition(6, 0);
  QTest::keyClick(text, Qt::Key_F9);
  EXPECT_EQ(since(at).find(".BREAK"), std::string::npos) << since(at);
  EXPECT_EQ(since(at).find(".DELETE"), std::string::npos) << since(at);
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_NE(alerts[0].find("apply (or save) them before setting or deleting a breakpoint"), std::string::npos)
      << alerts[0];
  alerts.clear();
  at = pane().size();
  type({".show actions"});
  EXPECT_NE(since(at).find("#1"), std::string::npos) << since(at);
  EXPECT_EQ(since(at).find("#3"), std::string::npos) << since(at);
}

// The stored-unit editor's popup offers Toggle Breakpoint on the line
// clicked; after the session disconnects the editor shows no unit and its
// margin sets nothing for the unit it showed.
TEST_F(EditorBreakpoints, TheStoredUnitEditorsPopupTogglesTheLineClickedAndABlankEditorTakesNone) {
  type({"CREATE OR REPLACE PROCEDURE bump IS", "  k NUMBER := 7;", "BEGIN", "  k := k + 1;", "  k := k + 2;", "END;",
        ".connect database /"});
  ui::StoredUnitEditor* sw = ui::openStoredUnitEditor(*ui);
  ASSERT_TRUE(sw);
  sw->open("", "BUMP");
  ASSERT_EQ(sw->unitName(), "BUMP");
  QApplication::processEvents();
  auto* text = qobject_cast<QsciScintilla*>(session->widget(sw->editorView()));
  const auto flag = [&](int line) { return iconFlags(*session, sw->editorView()).at(static_cast<std::size_t>(line)); };
  QTest::mouseClick(text->window()->windowHandle(), Qt::LeftButton, {}, linePoint(text, 4));
  std::vector<std::string> offered;
  chooseInPopup("Toggle &Breakpoint", offered);
  std::size_t at = pane().size();
  QTest::mouseClick(text->window()->windowHandle(), Qt::RightButton, {}, linePoint(text, 5));
  QApplication::processEvents();
  EXPECT_NE(std::find(offered.begin(), offered.end(), "Toggle &Breakpoint"), offered.end());
  EXPECT_NE(since(at).find("Breakpoint #1 set at"), std::string::npos) << since(at);
  EXPECT_NE(since(at).find("LINE 5"), std::string::npos) << since(at);
  EXPECT_EQ(flag(5), ed::kIconEnabledAction);
  EXPECT_EQ(flag(4), 0u);

  type({".disconnect"});
  QApplication::processEvents();
  EXPECT_FALSE(sw->hasUnit());
  at = pane().size();
  clickIconMargin(text, 1);
  EXPECT_EQ(since(at).find(".BREAK"), std::string::npos) << since(at);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// Debug > Toggle Breakpoint of the main window acts on the caret's line of
// the source editor active last; with none, it says so.
TEST_F(EditorBreakpoints, TheMainWindowsToggleBreakpointActsOnTheEditorActiveLast) {
  type({"PROCEDURE g2(n NUMBER) IS", "t NUMBER := 0;", "BEGIN", "FOR i IN 1..n LOOP", "t := t + i;", "END LOOP;",
        "END;"});
  std::size_t at = pane().size();
  item(main->window(), "debug/breakpoint")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(since(at).find(".BREAK"), std::string::npos) << since(at);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("No source editor"), std::string::npos) << alerts[0];
  alerts.clear();

  nav::Navigator& n = *main->navigator();
  Node units = child(n, n.root(), "Program Units");
  expand(n, units);
  doubleClick(n, child(n, units, "G2"));
  ui::ProgramUnitEditor* pw = n.currentEditor();
  ASSERT_TRUE(pw && pw->copy()) << ui->errorAlertText();
  auto* text = qobject_cast<QsciScintilla*>(session->widget(pw->editorView()));
  QTest::mouseClick(text->window()->windowHandle(), Qt::LeftButton, {}, linePoint(text, 4));
  QApplication::processEvents();
  ASSERT_EQ(ui->currentSourceView, pw->editorView());
  at = pane().size();
  item(main->window(), "debug/breakpoint")->trigger();
  QApplication::processEvents();
  EXPECT_NE(since(at).find("Breakpoint #1 set at G2 line 4."), std::string::npos) << since(at);
  EXPECT_EQ(iconFlags(*session, pw->editorView()).at(4), ed::kIconEnabledAction);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

}  // namespace
