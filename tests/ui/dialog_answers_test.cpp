// Dialogs answering keys as a desktop user expects, driven through the
// window system from the main window's menus: Return on a check box is OK
// (Space toggles it), the finished Compiling dialog and the Cue Cards go on
// Return or Escape and their close box, the Attach Library dialog has its
// Help, one match is "1 match found.", and Delete on a unit of a library
// opened from a file deletes that unit.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

#include <fstream>

#include "dialogs/qzuad.h"
#include "dialogs/qzugs.h"
#include "dialogs/qzuld.h"
#include "dialogs/qzupa.h"
#include "foundation/qzpcx.h"
#include "ui/qzucxopen.h"
#include "ui/qzuic.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"
#include "window_input.h"
#include "windows_fixture.h"

using namespace uitest;

namespace {

struct DialogAnswers : Windows {
  void SetUp() override {
    Windows::SetUp();
    ASSERT_TRUE(main->show());
    QApplication::processEvents();
  }
  QWidget* view(dialogs::Dialog& d, int index) { return session->widget(d.control(index)); }
  nav::Navigator& m() { return *main->navigator(); }
};

// File > Load File...: its window says so; Return on the focused "Echo
// commands" box presses OK and keeps the box as clicked; Space toggles it.
TEST_F(DialogAnswers, ReturnOnACheckBoxPressesOkAndSpaceTogglesIt) {
  const std::string file = data.filePath("cmds.hvd").toStdString();
  std::ofstream(file) << "PROCEDURE loaded IS BEGIN NULL; END;\n";
  item(main->window(), "file/loadfile")->trigger();
  auto* d = dialogs::findModule<dialogs::LoadFileDialog>(*ui);
  ASSERT_TRUE(d && d->isOpen());
  QWidget* w = widget(d->window());
  EXPECT_EQ(w->windowTitle(), "Load File");
  clickThrough(view(*d, dialogs::FileCommandDialog::kFile));
  typeThrough(w, file);
  auto* echo = qobject_cast<QCheckBox*>(view(*d, 3));
  ASSERT_TRUE(echo);
  clickThrough(echo);
  ASSERT_TRUE(echo->isChecked());
  keyThrough(w, Qt::Key_Space);
  EXPECT_FALSE(echo->isChecked());
  keyThrough(w, Qt::Key_Space);
  ASSERT_TRUE(echo->isChecked());
  keyThrough(w, Qt::Key_Return);
  EXPECT_FALSE(d->isOpen()) << ui->errorAlertText();
  EXPECT_TRUE(echo->isChecked());
  EXPECT_NE(pane().find(".INPUT FILENAME \"" + file + "\" ECHO\n"), std::string::npos) << pane();
  EXPECT_TRUE(qz::qzppufind(ui->env(), *host->cx, "LOADED", qz::kQzppuProcedures)) << pane();
}

// Compile All from the Navigator menu: once "Compiled.", Return closes the
// dialog; the next time Escape does.
TEST_F(DialogAnswers, TheFinishedCompilingDialogGoesOnReturnAndOnEscape) {
  type({"PROCEDURE good IS BEGIN NULL; END;"});
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    click(m(), child(m(), m().root(), "Program Units"));
    item(main->window(), "navigator/compileall")->trigger();
    ASSERT_TRUE(ui->opened && ui->opened->compile) << ui->errorAlertText();
    ui::CompileDialog& c = *ui->opened->compile;
    for (int i = 0; i < 100 && !c.finished(); ++i) QApplication::processEvents();
    ASSERT_TRUE(c.finished());
    ASSERT_TRUE(session->isShown(c.window()));
    keyThrough(widget(c.window()), key);
    EXPECT_FALSE(session->isShown(c.window())) << key;
  }
}

// Help > Cue Cards: Escape puts them away, and so does the close box; the
// menu brings them back each time.
TEST_F(DialogAnswers, CueCardsGoOnEscapeAndOnTheirCloseBox) {
  item(main->window(), "help/cuecards")->trigger();
  const toolkit::Window cards = ui->cueCards;
  ASSERT_TRUE(session->widget(cards));
  ASSERT_TRUE(session->isShown(cards));
  // The window the user brought up is the active one.
  session->widget(cards)->activateWindow();
  QApplication::processEvents();
  keyThrough(session->widget(cards)->findChild<QTextBrowser*>(), Qt::Key_Escape);
  EXPECT_FALSE(session->isShown(cards));
  item(main->window(), "help/cuecards")->trigger();
  ASSERT_TRUE(session->isShown(cards));
  // What the window manager's close box (or Alt+F4) asks of the window.
  session->widget(cards)->close();
  EXPECT_FALSE(session->isShown(cards));
  item(main->window(), "help/cuecards")->trigger();
  EXPECT_TRUE(session->isShown(cards));
}

// File > Attach Library... has a Help button like the other dialogs; it
// opens the help, and Escape then cancels the dialog.
TEST_F(DialogAnswers, AttachLibraryHasItsHelp) {
  HelpTopics helpTopics(*ui);
  std::vector<std::string>& topics = helpTopics.asked;
  bool ran = false;
  QTimer::singleShot(0, [&] {
    auto* at = dialogs::findModule<dialogs::AttachDialog>(*ui);
    ASSERT_TRUE(at && at->isOpen());
    auto* help = qobject_cast<QPushButton*>(view(*at, dialogs::LibraryDialog::kHelp));
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisibleTo(widget(at->window())));
    clickThrough(help);
    EXPECT_EQ(topics, std::vector<std::string>{"qzual"});
    session->endHelp();
    keyThrough(widget(at->window()), Qt::Key_Escape);
    ran = !at->isOpen();
  });
  item(main->window(), "file/attach")->trigger();
  EXPECT_TRUE(ran);
}

// Debug > Attach... (to a program) has its Help, and its two fields line up.
TEST_F(DialogAnswers, AttachToProgramHasItsHelpAndItsFieldsLineUp) {
  HelpTopics helpTopics(*ui);
  QAction* attach = item(main->window(), "debug/attach");
  ASSERT_TRUE(attach && attach->isEnabled());
  attach->trigger();
  auto* d = dialogs::findModule<dialogs::AttachProgramDialog>(*ui);
  ASSERT_TRUE(d && d->isOpen());
  QWidget* w = widget(d->window());
  QWidget* address = view(*d, d->kAddress);
  QWidget* token = view(*d, d->kToken);
  ASSERT_TRUE(address && token);
  EXPECT_EQ(address->mapTo(w, QPoint()).x(), token->mapTo(w, QPoint()).x());
  auto* help = qobject_cast<QPushButton*>(view(*d, d->kHelp));
  ASSERT_TRUE(help && help->isVisibleTo(w));
  clickThrough(help);
  EXPECT_EQ(helpTopics.asked, std::vector<std::string>{"qzupa"});
  session->endHelp();
  keyThrough(w, Qt::Key_Escape);
  EXPECT_FALSE(d->isOpen());
}

// Edit > Search Program Units: one match is told in the singular.
TEST_F(DialogAnswers, OneMatchIsOneMatch) {
  type({"PROCEDURE one IS", "BEGIN", "  NULL; -- the only marker", "END;"});
  item(main->window(), "edit/search")->trigger();
  auto* g = dialogs::findModule<dialogs::GlobalSearch>(*ui);
  ASSERT_TRUE(g && g->isOpen());
  clickThrough(view(*g, g->kFind));
  typeThrough(widget(g->window()), "only marker");
  clickThrough(view(*g, g->kFindAll));
  EXPECT_EQ(g->text(g->kStatus), "1 match found.");
  g->cancel();
}

// A library opened from a file: List and Compile on one of its units name
// it by the library's path, and Delete makes the unit go from that library,
// after Yes; No keeps it.
TEST_F(DialogAnswers, ListCompileAndDeleteOnAUnitOfAFileLibraryActOnThatUnit) {
  const std::string file = data.filePath("o3.hvl").toStdString();
  type({"PROCEDURE greet IS BEGIN NULL; END;", ".create lib \"\" namespace /"});
  const std::size_t at = pane().rfind("LIB_");
  ASSERT_NE(at, std::string::npos) << pane();
  const std::string made = pane().substr(at, 7);
  type({".insert procedure greet body namespace /" + made, ".delete procedure greet body",
        ".save lib " + made + " as \"" + file + "\" filesystem", ".close lib o3",
        ".open lib \"" + file + "\" filesystem"});
  ASSERT_FALSE(qz::qzppufind(ui->env(), *host->cx, "GREET", qz::kQzppuProcedures)) << pane();
  Node libs = child(m(), m().root(), "Libraries");
  expand(m(), libs);
  Node o3 = child(m(), libs, "o3");
  expand(m(), o3);
  Node units = child(m(), o3, "Program Units");
  expand(m(), units);
  ASSERT_EQ(labels(m(), units).size(), 1u) << pane();
  click(m(), m().outline().next(units, Relation::FirstChild));
  // List and Compile name the unit by the library's path too.
  item(main->window(), "navigator/list")->trigger();
  EXPECT_NE(pane().find(".LIST PROCEDURE /\"o3\"/GREET BODY\n"), std::string::npos) << pane();
  EXPECT_NE(pane().find("PROCEDURE greet IS BEGIN NULL; END;"), std::string::npos) << pane();
  item(main->window(), "navigator/compile")->trigger();
  EXPECT_NE(pane().find(".COMPILE PROCEDURE /\"o3\"/GREET BODY\n"), std::string::npos) << pane();
  EXPECT_EQ(pane().find("QZIKP-5"), std::string::npos) << pane();
  QAction* del = item(main->window(), "navigator/delete");
  ASSERT_TRUE(del && del->isEnabled());
  answer = 0;
  del->trigger();
  EXPECT_EQ(labels(m(), units).size(), 1u);
  EXPECT_EQ(pane().find(".DELETE PROCEDURE /"), std::string::npos) << pane();
  answer = 1;
  del->trigger();
  EXPECT_NE(pane().find(".DELETE PROCEDURE /\"o3\"/GREET BODY\n"), std::string::npos) << pane();
  EXPECT_EQ(pane().find("QZIKP-5"), std::string::npos) << pane();
  EXPECT_TRUE(labels(m(), units).empty()) << pane();
}

// Open Library > Browse...: the file typed into the file dialog and Return;
// no completion list is left over it, so the next Return opens the library.
TEST_F(DialogAnswers, TheFileDialogLeavesNoCompletionListBehind) {
  const std::string file = data.filePath("mine.hvl").toStdString();
  type({".create lib \"\" namespace /"});
  const std::size_t at = pane().rfind("LIB_");
  ASSERT_NE(at, std::string::npos) << pane();
  const std::string made = pane().substr(at, 7);
  type({".save lib " + made + " as \"" + file + "\" filesystem", ".close lib mine"});
  ASSERT_TRUE(QFile::exists(QString::fromStdString(file))) << pane();
  item(main->window(), "file/openlib")->trigger();
  auto* open = dialogs::findModule<dialogs::OpenSaveDialog>(*ui);
  ASSERT_TRUE(open && open->isOpen());
  clickThrough(view(*open, dialogs::LibraryDialog::kFiles));
  bool typed = false;
  QTimer::singleShot(0, [&] {
    QWidget* fd = QApplication::activeModalWidget();
    auto* name = fd ? fd->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    ASSERT_TRUE(name);
    clickThrough(name);
    typeThrough(name, data.path().toStdString() + "/mi");
    // The completion list comes up as the folder is read.
    for (int i = 0; i < 200 && !QApplication::activePopupWidget(); ++i) QTest::qWait(5);
    typeThrough(name, "ne.hvl");
    keyThrough(name, Qt::Key_Return);
    if (fd->isVisible()) keyThrough(name, Qt::Key_Return);  // the list took the first
    typed = !fd->isVisible();
  });
  clickThrough(view(*open, dialogs::LibraryDialog::kBrowse));
  ASSERT_TRUE(typed);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(open->text(dialogs::LibraryDialog::kName), file);
  keyThrough(widget(open->window()), Qt::Key_Return);
  EXPECT_FALSE(open->isOpen()) << ui->errorAlertText();
  EXPECT_NE(pane().find(".OPEN LIB \"" + file + "\" FILESYSTEM\n"), std::string::npos) << pane();
}

}  // namespace
