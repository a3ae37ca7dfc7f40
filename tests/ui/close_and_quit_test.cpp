// Closing the IDE's windows as a user does, every question answered through
// its own alert: the main window's close box quits as File ▸ Quit does; the
// interpreter's hides it unless it is the last window on screen, when it
// quits; the main window can be brought back from the interpreter's Window
// menu. A refused quit leaves the windows and the work as they were.
#include <QTest>
#include <QWidget>

#include "alerts.h"
#include "windows_fixture.h"
#include "units/qzpns.h"
#include "units/qzpol.h"

using namespace uitest;

namespace {

struct CloseAndQuit : Windows {
  void SetUp() override {
    Windows::SetUp();
    ui->confirmHook = nullptr;  // the real alerts, answered by the script
    type({"PROCEDURE greet IS BEGIN NULL; END;"});
  }
  bool shown(toolkit::Window w) { return session->isShown(w); }
  // The window's close box, as the window manager delivers it.
  void closeBox(toolkit::Window w) {
    widget(w)->close();
    QApplication::processEvents();
  }
  bool endsWithPrompt() {
    const std::string p = pane();
    return p.size() >= 8 && p.compare(p.size() - 8, 8, "Halvec> ") == 0;
  }
};

// Interpreter first: it only hides, nothing asked. Then the main window's
// close box asks; No keeps both windows and the unit; Yes ends the session.
TEST_F(CloseAndQuit, TheInterpreterHidesThenTheMainWindowQuitsAsking) {
  AlertScript script;
  closeBox(win->window());
  EXPECT_FALSE(shown(win->window()));
  EXPECT_TRUE(shown(main->window()));
  EXPECT_TRUE(script.texts.empty());
  item(main->window(), "window/interp")->trigger();
  EXPECT_TRUE(shown(win->window()));

  script.answers = {2};
  closeBox(main->window());
  ASSERT_EQ(script.texts.size(), 1u);
  EXPECT_NE(script.texts[0].find("in no library: 1."), std::string::npos) << script.texts[0];
  EXPECT_FALSE(ui->quitting);
  EXPECT_TRUE(shown(main->window()) && shown(win->window()));
  EXPECT_TRUE(main->navigator());
  EXPECT_TRUE(endsWithPrompt()) << pane();

  script.answers = {1};
  closeBox(main->window());
  EXPECT_EQ(script.texts.size(), 2u);
  EXPECT_TRUE(ui->quitting);
  EXPECT_TRUE(ui->registry().empty());
}

// Main window first, with a library that has changes: Cancel at the
// library's question asks nothing more; No there, then No at the final
// question, stays too; No and Yes quit without saving it.
TEST_F(CloseAndQuit, TheMainWindowsCloseBoxAsksAboutALibraryYesNoAndCancel) {
  type({".create lib \"\" namespace /"});
  qz::qzpns* root = host->cx->rootNamespace;
  ASSERT_TRUE(root && root->open.count() == 1) << pane();
  AlertScript script;
  script.answers = {3};
  closeBox(main->window());
  ASSERT_EQ(script.texts.size(), 1u);
  EXPECT_NE(script.texts[0].find("has changes that are not saved"), std::string::npos) << script.texts[0];
  EXPECT_FALSE(ui->quitting);
  EXPECT_TRUE(shown(main->window()) && shown(win->window()));
  EXPECT_TRUE(root->open.at(0)->modified());

  script.answers = {2, 2};
  closeBox(main->window());
  ASSERT_EQ(script.texts.size(), 3u);
  EXPECT_NE(script.texts[2].find("in no library: 1."), std::string::npos) << script.texts[2];
  EXPECT_FALSE(ui->quitting);
  EXPECT_TRUE(shown(main->window()) && shown(win->window()));
  EXPECT_EQ(pane().find("Saving library"), std::string::npos) << pane();

  script.answers = {2, 1};
  closeBox(main->window());
  EXPECT_EQ(script.texts.size(), 5u);
  EXPECT_TRUE(ui->quitting);
  EXPECT_TRUE(ui->registry().empty());
}

// The interpreter as the last window on screen: its close box quits,
// asking; No keeps it, and the interpreter's Window menu brings the main
// window back with its tree. Yes ends the session.
TEST_F(CloseAndQuit, TheLastWindowsCloseBoxQuitsAndTheMainWindowComesBack) {
  main->hide();
  ASSERT_FALSE(shown(main->window()));
  AlertScript script;
  script.answers = {2};
  closeBox(win->window());
  ASSERT_EQ(script.texts.size(), 1u);
  EXPECT_NE(script.texts[0].find("in no library: 1."), std::string::npos) << script.texts[0];
  EXPECT_FALSE(ui->quitting);
  EXPECT_TRUE(shown(win->window()));

  item(win->window(), "window/main")->trigger();
  EXPECT_TRUE(shown(main->window()));
  ASSERT_TRUE(main->navigator());
  nav::Navigator& n = *main->navigator();
  EXPECT_EQ(labels(n, n.root()).front(), "Program Units");

  main->hide();
  script.answers = {1};
  closeBox(win->window());
  EXPECT_EQ(script.texts.size(), 2u);
  EXPECT_TRUE(ui->quitting);
  EXPECT_TRUE(ui->registry().empty());
}

}  // namespace
