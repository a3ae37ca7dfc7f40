// The program-unit editor and the navigator as a user meets them in the
// main window: a failed compile from the tree, a unit whose editor is open
// elsewhere, a deleted unit, the unit poplist after a fix, the command
// pane's line limit, the Database Objects heading while not connected, the
// interpreter window hidden and shown again, and the menu that offers what
// the popup offers.
#include <QComboBox>
#include <QTest>

#include <Qsci/qsciscintilla.h>

#include "windows_fixture.h"
#include "dialogs/qzucn.h"
#include "ui/qzupw.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"

using namespace uitest;

namespace {

struct Editors : Windows {
  void SetUp() override {
    Windows::SetUp();
    ASSERT_TRUE(main->show());
  }
  nav::Navigator& tree() { return *main->navigator(); }
  qz::qzppu* unit(const char* name) { return qz::qzppufind(ui->env(), *host->cx, name, qz::kQzppuAnyKind); }
  Node units() { return child(tree(), tree().root(), "Program Units"); }
  // Whether the tree's row of the node shows an expander.
  bool expandable(Node node) {
    QAbstractItemView* t = Windows::tree(tree());
    const QModelIndex i = t->model()->match(t->model()->index(0, 0), Qt::DisplayRole,
                                            QString::fromStdString(label(tree(), node)), 1,
                                            Qt::MatchExactly | Qt::MatchRecursive)
                              .value(0);
    return i.isValid() && t->model()->hasChildren(i);
  }
  void popup(Node node, const char* choice, std::vector<std::string>* offered = nullptr) {
    std::vector<std::string> local;
    click(tree(), node);
    chooseInPopup(choice, offered ? *offered : local);
    QTest::keyClick(Windows::tree(tree()), Qt::Key_F10, Qt::ShiftModifier);
    QApplication::processEvents();
  }
  static QsciScintilla* text(toolkit::Session& s, ui::ProgramUnitEditor& e) {
    return qobject_cast<QsciScintilla*>(s.widget(e.editorView()));
  }
  QComboBox* poplist(ui::ProgramUnitEditor& e) { return widget(e.window())->findChild<QComboBox*>("qzupwv13"); }
};

// Compile from the tree on a unit with errors: the editor opens on it with
// its messages, and the unit shows nothing a compiled unit shows. Fixed
// there with F7, the poplist drops "(invalid)" and the node expands.
TEST_F(Editors, AFailedCompileFromTheTreeOpensTheEditor) {
  type({"PROCEDURE bad IS BEGIN x := ; END;"});
  expand(tree(), units());
  Node bad = child(tree(), units(), "BAD");
  popup(bad, "Co&mpile");
  ui::ProgramUnitEditor* e = tree().currentEditor();
  ASSERT_TRUE(e && e->copy()) << ui->errorAlertText();
  EXPECT_EQ(e->original(), unit("BAD"));
  EXPECT_GT(e->messageCount(), 0);
  EXPECT_EQ(e->compileStatus(), "Compiled with errors");
  EXPECT_FALSE(expandable(bad));
  EXPECT_TRUE(labels(tree(), bad).empty());
  ASSERT_TRUE(poplist(*e));
  EXPECT_NE(poplist(*e)->currentText().toStdString().find("(invalid)"), std::string::npos)
      << poplist(*e)->currentText().toStdString();

  QsciScintilla* t = text(*session, *e);
  t->setFocus();
  t->setText("PROCEDURE bad IS BEGIN NULL; END;");
  QTest::keyClick(t, Qt::Key_F7);
  QApplication::processEvents();
  EXPECT_EQ(e->compileStatus(), "Compiled");
  EXPECT_EQ(poplist(*e)->currentText().toStdString().find("(invalid)"), std::string::npos)
      << poplist(*e)->currentText().toStdString();
  EXPECT_TRUE(expandable(child(tree(), units(), "BAD")));

  // Closed, the editor is no longer the one Go to Line and Find act on.
  EXPECT_EQ(ui->currentSourceView, e->editorView());
  QTest::keyClick(t, Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(e->isOpen());
  EXPECT_FALSE(ui->currentSourceView);
}

// A unit shown in an editor opened from the interpreter window is raised
// there when the main window's tree opens it, with no error.
TEST_F(Editors, OpeningAUnitShownElsewhereRaisesItsEditor) {
  type({"PROCEDURE hello IS BEGIN NULL; END;", ".list procedure hello"});
  item(win->window(), "view/editunit")->trigger();
  QApplication::processEvents();
  ASSERT_EQ(ui->programUnitEditors.size(), 1u) << ui->errorAlertText();
  ui::ProgramUnitEditor* shown = ui->programUnitEditors.front();
  ASSERT_EQ(shown->original(), unit("HELLO"));
  shown->close();  // hidden; its unit stays shown by no one
  shown->open(*unit("HELLO"));

  expand(tree(), units());
  click(tree(), child(tree(), units(), "HELLO"));
  QTest::mouseClick(button(main->window(), "Open"), Qt::LeftButton);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  EXPECT_EQ(ui->programUnitEditors.size(), 1u);
  EXPECT_TRUE(shown->isOpen());
}

// A unit deleted from the editor moves the editor to the next unit no other
// editor shows; with none left it closes.
TEST_F(Editors, ADeletedUnitMovesTheEditorOn) {
  type({"PROCEDURE a1 IS BEGIN NULL; END;", "PROCEDURE a2 IS BEGIN NULL; END;",
        "PROCEDURE a3 IS BEGIN NULL; END;"});
  ui::ProgramUnitEditor first(*ui), second(*ui);
  first.open(*unit("A1"));
  second.open(*unit("A2"));
  answer = 1;
  QTest::mouseClick(widget(first.window())->findChild<QPushButton*>("qzupwv4"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(unit("A1"));
  // A2 is the other editor's: A3 is next.
  EXPECT_TRUE(first.isOpen());
  EXPECT_EQ(first.original(), unit("A3"));

  // No: nothing goes.
  answer = 0;
  QTest::mouseClick(widget(first.window())->findChild<QPushButton*>("qzupwv4"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(unit("A3"));

  answer = 1;
  type({".delete procedure a2"});
  QApplication::processEvents();
  EXPECT_EQ(second.original(), nullptr);
  EXPECT_FALSE(second.isOpen());  // A3 is the first editor's: nothing left
  EXPECT_EQ(first.original(), unit("A3"));
}

// One output longer than the line limit is kept whole; the next output
// pushes the oldest lines out.
TEST_F(Editors, TheCommandPaneKeepsTheHeadOfALongOutput) {
  win->commandPane().lineLimit = 100;
  type({"SELECT 'first' FROM dual;"});
  type({"BEGIN FOR i IN 1..150 LOOP TEXT_IO.PUT_LINE('row ' || i); END LOOP; END;"});
  std::string p = pane();
  EXPECT_NE(p.find("\nrow 1\n"), std::string::npos) << p.substr(0, 400);
  EXPECT_NE(p.find("\nrow 150\n"), std::string::npos);
  EXPECT_EQ(p.find("first"), std::string::npos);  // older output made room
  type({"SELECT 42 FROM dual;"});
  p = pane();
  EXPECT_EQ(p.find("\nrow 1\n"), std::string::npos);
  EXPECT_NE(p.find("\nrow 150\n"), std::string::npos);
  EXPECT_LE(commandView()->document()->blockCount(), 101);
}

// Not connected, Database Objects has nothing to expand and New opens the
// connect dialog; connected again, it expands into the owners.
TEST_F(Editors, DatabaseObjectsWhileNotConnected) {
  Node db = child(tree(), tree().root(), "Database Objects");
  EXPECT_TRUE(expandable(db));
  type({".disconnect"});
  QApplication::processEvents();
  db = child(tree(), tree().root(), "Database Objects");
  EXPECT_FALSE(expandable(db));
  click(tree(), db);
  QTest::keyClick(Windows::tree(tree()), Qt::Key_Right);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  EXPECT_TRUE(labels(tree(), db).empty());

  QTest::mouseClick(button(main->window(), "New"), Qt::LeftButton);
  dialogs::ConnectDialog* c = dialogs::ConnectDialog::find(*ui);
  ASSERT_TRUE(c && c->isOpen()) << ui->errorAlertText();
  c->cancel();

  type({".connect database /"});
  QApplication::processEvents();
  EXPECT_TRUE(expandable(db));
  expand(tree(), db);
  EXPECT_FALSE(labels(tree(), db).empty()) << ui->errorAlertText();
}

// Hidden by its close box and shown again from the main window, the
// interpreter window has its transcript and its history.
TEST_F(Editors, TheInterpreterWindowKeepsItsTranscriptWhileHidden) {
  commandView()->setFocus();
  QTest::keyClicks(commandView(), "SELECT 42 FROM dual;");
  QTest::keyClick(commandView(), Qt::Key_Return);
  widget(win->window())->close();
  QApplication::processEvents();
  ASSERT_FALSE(win->isOpen());
  item(main->window(), "window/interp")->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(win->isOpen());
  EXPECT_NE(pane().find("SELECT 42 FROM dual;\n"), std::string::npos) << pane();
  EXPECT_NE(pane().find("42"), std::string::npos);
  commandView()->setFocus();
  QTest::keyClick(commandView(), Qt::Key_Up);
  EXPECT_EQ(win->commandPane().pendingInput(), "SELECT 42 FROM dual;");
}

// With a unit selected, the Navigator menu enables what the unit's popup
// offers; Duplicate in a library copies the unit under a free name.
TEST_F(Editors, TheMenuOffersWhatThePopupOffersAndDuplicateCopies) {
  type({"PROCEDURE greet IS BEGIN NULL; END;"});
  expand(tree(), units());
  click(tree(), child(tree(), units(), "GREET"));
  for (const char* name : {"cut", "copy", "duplicate", "new", "delete"}) {
    QAction* a = item(main->window(), (std::string("navigator/") + name).c_str());
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->isEnabled()) << name;
  }
  item(main->window(), "navigator/duplicate")->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(asked.empty()) << asked.front();
  EXPECT_TRUE(unit("GREET"));
  const std::vector<std::string> now = labels(tree(), units());
  EXPECT_EQ(now.size(), 2u) << (now.empty() ? "" : now.back());
}

// A frame of a typed block is named as the prompt's stack names it.
TEST_F(Editors, TheStackNamesATypedBlockAsThePromptDoes) {
  type({"PROCEDURE r IS", "BEGIN", "  NULL;", "END;", ".break procedure r line 3", "BEGIN", "  r;", "END;"});
  ASSERT_NE(pane().find("Breakpoint #1 reached in R at line 3."), std::string::npos) << pane();
  nav::Navigator& n = *win->navigator();
  Node stack = child(n, n.root(), "Stack");
  expand(n, stack);
  const std::vector<std::string> frames = labels(n, stack);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], "#0 Anonymous block, line 2");
  EXPECT_NE(frames[1].find("R, line 3"), std::string::npos) << frames[1];
  type({".show stack"});
  EXPECT_NE(pane().find("Anonymous block"), std::string::npos) << pane();
  type({".reset"});
}

}  // namespace
