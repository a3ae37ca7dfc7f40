// The interpreter window's panes as the main window's View menu shows and
// hides them, the tree buttons that come with the navigator pane, the log
// window from the Window menu, and an opened library's node driven from its
// popup and keys: save asks where a new library goes, a save under another
// name relabels the node, Enter makes a unit in it, Generate and Compile.
// The engine's headers come before Qt's: they have members named like Qt's
// keyword macros.
#include "units/qzppu.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTreeView>

#include <functional>

#include "windows_fixture.h"
#include "dialogs/qzuad.h"
#include "dialogs/qzulw.h"
#include "dialogs/qzunu.h"
#include "toolkit/editor.h"
#include "ui/qzucxopen.h"
#include "ui/qzuic.h"
#include "ui/qzupw.h"
#include "ui/qzusw.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppulookup.h"

using namespace uitest;

namespace {

struct Panes : Windows {
  QSplitter* splitter(const char* name) {
    return qobject_cast<QSplitter*>(session->widget(session->findView(win->window(), name)));
  }
  bool visibleButton(const char* text) {
    for (QPushButton* b : widget(win->window())->findChildren<QPushButton*>())
      if (b->text() == text) return b->isVisible();
    return false;
  }
};

// View ▸ Navigator Pane, Source Pane and Command Pane chosen in the main
// window show and hide the interpreter window's panes, and both windows'
// ticks follow (Go and Reset stay off while nothing runs); the tree's buttons show only with the navigator pane, and
// its Compile button compiles the selected unit.
TEST_F(Panes, MainWindowViewMenuShowsAndHidesTheInterpreterPanes) {
  // The environment shows the interpreter window after the main window.
  ASSERT_TRUE(main->show());
  win->hide();
  win->show();
  // Nothing runs: Go and Reset are off in the main window's Debug menu.
  EXPECT_FALSE(item(main->window(), "debug/reset")->isEnabled());
  EXPECT_FALSE(item(main->window(), "debug/go")->isEnabled());
  widget(win->window())->resize(700, 600);
  QApplication::processEvents();
  QWidget* navPane = session->widget(session->findView(win->window(), "qzuiwv9"));
  ASSERT_TRUE(navPane);
  ASSERT_FALSE(navPane->isHidden());
  EXPECT_TRUE(visibleButton("Compile"));
  QAction* mainNav = item(main->window(), "view/navigator");
  QAction* ownNav = item(win->window(), "view/navigator");
  ASSERT_TRUE(mainNav->isChecked());

  mainNav->trigger();
  EXPECT_TRUE(navPane->isHidden());
  EXPECT_FALSE(ownNav->isChecked());
  EXPECT_FALSE(mainNav->isChecked());
  EXPECT_FALSE(visibleButton("Compile"));
  EXPECT_FALSE(visibleButton("New"));
  // Closed from the window's own menu, opened again from the main window's.
  mainNav->trigger();
  EXPECT_FALSE(navPane->isHidden());
  EXPECT_TRUE(ownNav->isChecked() && mainNav->isChecked());
  EXPECT_TRUE(visibleButton("Compile"));
  ownNav->trigger();
  EXPECT_FALSE(mainNav->isChecked());
  mainNav->trigger();
  EXPECT_FALSE(navPane->isHidden());

  // The source pane closed and back; the command pane closed and back.
  QAction* source = item(main->window(), "view/sourcesplit");
  source->trigger();
  EXPECT_EQ(splitter("qzuiwv8")->sizes().value(0), 0);
  EXPECT_FALSE(item(win->window(), "view/sourcesplit")->isChecked());
  source->trigger();
  EXPECT_GT(splitter("qzuiwv8")->sizes().value(0), 0);
  QAction* lower = item(main->window(), "view/lowersplit");
  lower->trigger();
  EXPECT_EQ(splitter("qzuiwv10")->sizes().value(1), 0);
  lower->trigger();
  EXPECT_GT(splitter("qzuiwv10")->sizes().value(1), 0);

  // The pane's Compile button on the selected unit.
  type({"PROCEDURE pc IS BEGIN NULL; END;"});
  nav::Navigator& n = *win->navigator();
  Node units = child(n, n.root(), "Program Units");
  expand(n, units);
  click(n, child(n, units, "PC"));
  QTest::mouseClick(button(win->window(), "Compile"), Qt::LeftButton);
  EXPECT_NE(pane().find(".COMPILE PROCEDURE PC"), std::string::npos) << pane();
}

// Hiding the navigator pane and showing it again keeps its tree as it was:
// the opened headings stay open and the selected unit stays selected.
TEST_F(Panes, NavigatorPaneShownAgainKeepsItsTree) {
  type({"PROCEDURE kept_open IS BEGIN NULL; END;"});
  nav::Navigator& n = *win->navigator();
  Node units = child(n, n.root(), "Program Units");
  expand(n, units);
  Node unit = child(n, units, "KEPT_OPEN");
  click(n, unit);
  ASSERT_EQ(n.outline().state(units), 1);
  ASSERT_EQ(n.outline().selection(), std::vector<Node>{unit});
  QAction* toggle = item(win->window(), "view/navigator");
  toggle->trigger();
  QApplication::processEvents();
  type({"PROCEDURE typed_meanwhile IS BEGIN NULL; END;"});
  toggle->trigger();
  QApplication::processEvents();
  EXPECT_EQ(n.outline().state(units), 1);
  EXPECT_EQ(n.outline().selection(), std::vector<Node>{unit});
  ASSERT_TRUE(main->show());
  QTest::mouseClick(button(win->window(), "Hide"), Qt::LeftButton);
  QApplication::processEvents();
  item(main->window(), "window/interp")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(n.outline().state(units), 1);
  EXPECT_EQ(n.outline().selection(), std::vector<Node>{unit});
  QAbstractItemView* t = tree(n);
  EXPECT_EQ(t->currentIndex().data().toString().toStdString(), "KEPT_OPEN");
  auto* view = qobject_cast<QTreeView*>(t);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->isExpanded(t->currentIndex().parent()));
  // Its commands still act on the selected unit.
  item(win->window(), "navigator/list")->trigger();
  EXPECT_NE(pane().find("Halvec> .LIST PROCEDURE KEPT_OPEN"), std::string::npos) << pane();
}

// Window ▸ Log opens the log window on the open log, which shows what was
// logged.
TEST_F(Panes, WindowLogOpensTheLogWindow) {
  QTemporaryDir dir;
  type({".log file " + dir.path().toStdString() + "/session.log", "BEGIN TEXT_IO.PUT_LINE('logged'); END;"});
  QAction* open = item(main->window(), "window/log");
  ASSERT_TRUE(open->isEnabled());
  open->trigger();
  auto* w = dialogs::findModule<dialogs::LogWindow>(*ui);
  ASSERT_TRUE(w) << ui->errorAlertText();
  EXPECT_TRUE(w->isOpen());
}

// View ▸ Edit Shown Unit is off while the source pane shows nothing; on a
// shown unit it opens the program-unit editor with the caret on the source
// pane's line.
TEST_F(Panes, EditShownUnitOpensTheEditorAtTheSourcePanesLine) {
  QAction* edit = item(win->window(), "view/editunit");
  EXPECT_FALSE(edit->isEnabled());
  type({"PROCEDURE shown IS", "BEGIN", "  NULL;", "END;"});
  qz::qzppu* unit = qz::qzppufind(ui->env(), *host->cx, "SHOWN", qz::kQzppuAnyKind);
  ASSERT_TRUE(unit);
  win->showUnit(unit);
  ASSERT_TRUE(edit->isEnabled());
  toolkit::editor::Attributes a;
  a.mask = toolkit::editor::Caret;
  a.caret = {3, 0};
  ASSERT_EQ(toolkit::editor::set(*session, win->sourcePane().view(), a), toolkit::Status::Ok);
  edit->trigger();
  ASSERT_FALSE(ui->programUnitEditors.empty()) << ui->errorAlertText();
  ui::ProgramUnitEditor* e = ui->programUnitEditors.back();
  EXPECT_EQ(e->original(), unit);
  toolkit::editor::Attributes got;
  got.mask = toolkit::editor::Caret;
  ASSERT_EQ(toolkit::editor::get(*session, e->editorView(), got), toolkit::Status::Ok);
  EXPECT_EQ(got.caret.line, 3);
}

// A stored unit listed into the source pane is edited where it is kept:
// Edit Shown Unit opens the stored-unit editor on the database's text.
TEST_F(Panes, EditShownUnitOfAStoredUnitOpensTheStoredUnitEditor) {
  type({".connect database /", "CREATE OR REPLACE PROCEDURE kept IS", "BEGIN", "  NULL;", "END;",
        ".list procedure kept"});
  QAction* edit = item(win->window(), "view/editunit");
  ASSERT_TRUE(edit->isEnabled()) << pane();
  edit->trigger();
  ASSERT_TRUE(ui->opened && !ui->opened->stored.empty()) << ui->errorAlertText();
  EXPECT_EQ(ui->opened->stored.back()->unitName(), "KEPT");
  EXPECT_TRUE(ui->programUnitEditors.empty());
}

// An opened library's node, reached with the mouse and its popup (tool
// sessions show the Libraries heading).
struct Library : Panes {
  Node libs, lib;
  std::string name;
  void SetUp() override {
    Panes::SetUp();
    nav::Navigator& n = *win->navigator();
    if (labels(n, n.root()).at(1) != "Libraries") GTEST_SKIP() << "not a tool session";
    libs = child(n, n.root(), "Libraries");
    type({".create lib \"\" namespace /"});
    expand(n, libs);
    ASSERT_EQ(labels(n, libs).size(), 1u) << pane();
    lib = n.outline().next(libs, Relation::FirstChild);
    name = label(n, lib);
  }
  std::vector<std::string> popup(const char* choice) {
    nav::Navigator& n = *win->navigator();
    std::vector<std::string> offered;
    click(n, lib);
    chooseInPopup(choice, offered);
    QTest::keyClick(tree(n), Qt::Key_F10, Qt::ShiftModifier);
    return offered;
  }
};

// Save on a library that was never saved opens the save dialog. A close
// answered "save" asks where too: Cancel there keeps the library open; the
// place typed saves it there, and then it closes.
TEST_F(Library, SavingANewLibraryAsksWhereAndACloseClosesItOnceSaved) {
  QTemporaryDir dir;
  popup("&Save");
  QApplication::processEvents();
  auto* save = dialogs::findModule<dialogs::OpenSaveDialog>(*ui);
  ASSERT_TRUE(save && save->isOpen() && save->saving()) << pane() << ui->errorAlertText();
  QTest::mouseClick(session->widget(save->control(save->kCancel)), Qt::LeftButton);
  EXPECT_FALSE(save->isOpen());

  // The save dialog runs while the close waits for it: driven from the
  // event loop once it is up.
  const std::string file = dir.path().toStdString() + "/kept";
  std::function<void(bool, int)> drive = [&](bool ok, int tries) {
    QTimer::singleShot(5, [&, ok, tries] {
      auto* d = dialogs::findModule<dialogs::OpenSaveDialog>(*ui);
      if (!d || !d->isOpen()) {
        if (tries > 0) drive(ok, tries - 1);
        else ADD_FAILURE() << "no save dialog";
        return;
      }
      if (!ok) {
        QTest::mouseClick(session->widget(d->control(d->kCancel)), Qt::LeftButton);
        return;
      }
      auto* field = qobject_cast<QLineEdit*>(session->widget(d->control(d->kName)));
      field->clear();
      QTest::keyClicks(field, QString::fromStdString(file));
      if (auto* files = qobject_cast<QCheckBox*>(session->widget(d->control(d->kFiles))); files && !files->isChecked())
        QTest::mouseClick(files, Qt::LeftButton);
      QTest::mouseClick(session->widget(d->control(d->kOk)), Qt::LeftButton);
    });
  };
  answer = 1;  // save
  asked.clear();
  drive(false, 400);
  popup("&Close");
  QApplication::processEvents();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(ui->cx().rootNamespace->open.count(), 1u);
  EXPECT_EQ(labels(*win->navigator(), libs).size(), 1u) << pane();

  asked.clear();
  drive(true, 400);
  popup("&Close");
  QApplication::processEvents();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(file + ".hvl")) || QFile::exists(QString::fromStdString(file)))
      << pane();
  EXPECT_TRUE(labels(*win->navigator(), libs).empty()) << pane() << ui->errorAlertText();
  EXPECT_EQ(ui->cx().rootNamespace->open.count(), 0u);
}

// Quit asks about the modified library; cancel keeps everything.
TEST_F(Library, QuitAsksAboutTheModifiedLibrary) {
  answer = 3;  // cancel
  asked.clear();
  item(main->window(), "file/quit")->trigger();
  ASSERT_FALSE(asked.empty());
  EXPECT_NE(asked[0].find(name), std::string::npos) << asked[0];
  EXPECT_FALSE(ui->quitting);
  EXPECT_EQ(ui->cx().rootNamespace->open.count(), 1u);
}

// Enter on the library makes a unit in it through the new-unit dialog and
// opens the editor on it; Generate and Compile run on the library.
TEST_F(Library, EnterMakesAUnitGenerateAndCompileRunOnIt) {
  nav::Navigator& n = *win->navigator();
  click(n, lib);
  QTimer::singleShot(0, [&] {
    auto* d = dialogs::findModule<dialogs::NewUnitDialog>(*ui);
    ASSERT_TRUE(d);
    auto* field = qobject_cast<QLineEdit*>(session->widget(d->control(d->kName)));
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "in_lib");
    d->accept();
  });
  QTest::keyClick(tree(n), Qt::Key_Return);
  qz::qzpol* ol = ui->cx().rootNamespace->open.at(0);
  ASSERT_TRUE(ol && ol->ns);
  qz::qzppu* made = nullptr;
  for (qz::qzppu* u : ol->ns->units)
    if (u && qz::qzppugname(ui->env(), *host->cx, *u).value_or("") == "IN_LIB") made = u;
  ASSERT_TRUE(made) << ui->errorAlertText();
  EXPECT_FALSE(qz::qzppufind(ui->env(), *host->cx, "IN_LIB", qz::kQzppuAnyKind));
  ASSERT_TRUE(n.currentEditor());
  EXPECT_EQ(n.currentEditor()->original(), made);

  // The executable library is written beside the session's files.
  QTemporaryDir out;
  const QString was = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(out.path()));
  popup("&Generate");
  QDir::setCurrent(was);
  EXPECT_NE(pane().find(".GENERATE LIB " + name), std::string::npos) << pane();
  EXPECT_FALSE(QDir(out.path()).entryList(QDir::Files).isEmpty()) << pane();
  popup("Co&mpile");
  ASSERT_TRUE(ui->opened && ui->opened->compile) << ui->errorAlertText();
  EXPECT_TRUE(session->isShown(ui->opened->compile->window()));
}

}  // namespace
