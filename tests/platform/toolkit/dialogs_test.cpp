// Alerts and file dialogs answered by a scripted user, also from inside a
// handler's modal loop.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include "fixture.h"
#include "toolkit/session.h"

using namespace toolkit;

namespace {

// Runs act on the modal widget of that object name once it is up.
void whenUp(const QString& name, std::function<void(QWidget*)> act) {
  // The zero timer fires once an event loop runs, so this must be called before the blocking call
  // that opens the dialog; the action then runs inside that dialog's modal loop. Name and action
  // are captured by copy because the caller's may be gone by then.
  QTimer::singleShot(0, [name, act] {
    QWidget* w = QApplication::activeModalWidget();
    // Tries again on the next turn of the loop while another widget, or none, is up.
    if (!w || w->objectName() != name || !w->isVisible()) return whenUp(name, act);
    act(w);
  });
}

std::unique_ptr<prefs::ResourceFile> bm() {
  prefs::LoadError e;
  auto f = prefs::ResourceFile::open(QZ_LAYOUTS, e);
  EXPECT_TRUE(f) << e.describe();
  return f;
}

TEST(Dialogs, AlertAnswersTheButtonNumber) {
  tktest::app();
  auto file = bm();
  Session s;
  struct Case {
    const char* alert;
    std::function<void(QWidget*)> user;
    int want;
  };
  auto click = [](const char* b) {
    // Captures the button name by value, since the returned action runs after the outer call has
    // ended.
    return [b](QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>(b), Qt::LeftButton); };
  };
  auto key = [](Qt::Key k) { return [k](QWidget* w) { QTest::keyClick(w, k); }; };
  const Case cases[] = {
      {"qzucx_confirmbox", click("button1"), 1},
      {"qzucx_confirmbox", click("button2"), 2},
      {"qzucx_3confirmbox", click("button3"), 3},
      {"qzucx_3confirmbox", key(Qt::Key_Escape), 3},  // Escape is the last button
      {"qzupw_unsaved", key(Qt::Key_Return), 1},      // Enter is the first
      {"qzupw_unsaved", key(Qt::Key_R), 2},           // access key of &Revert
  };
  for (const Case& c : cases) {
    // Queued first, because runAlert blocks until the box is answered.
    whenUp(c.alert, c.user);
    // No button has the number -1, so an answer that was not set cannot pass.
    int button = -1;
    prefs::LoadError e;
    EXPECT_EQ(s.runAlert(*file, c.alert, "", button, e), Status::Ok) << e.describe();
    EXPECT_EQ(button, c.want) << c.alert;
  }
}

// An alert shown again starts from its first button: a No answered by Tab
// and Space the first time leaves no focus behind for the next Return.
TEST(Dialogs, AnAlertShownAgainStartsOnItsDefaultButton) {
  tktest::app();
  auto file = bm();
  Session s;
  prefs::LoadError e;
  // The box is made once and run three times, so focus left over from one run could reach the
  // next.
  const Window box = s.instantiateAlert(*file, "qzucx_confirmbox", e);
  ASSERT_TRUE(box) << e.describe();
  auto focused = [](Qt::Key k) {
    // Sends the key to the widget that has focus, as a keyboard would; sent to the box itself it
    // would not test where focus is.
    return [k](QWidget* w) { QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, k); };
  };
  whenUp("qzucx_confirmbox", [&](QWidget* w) {
    // Tab moves from button 1 to button 2 and Space presses it, hence the answer 2.
    focused(Qt::Key_Tab)(w);
    focused(Qt::Key_Space)(w);
  });
  int button = -1;
  EXPECT_EQ(s.runAlert(box, "Quit?", button), Status::Ok);
  EXPECT_EQ(button, 2);
  // The first pass follows an answer by button 2, the second an answer by button 1; Return must
  // give 1 both times.
  for (int run = 0; run < 2; ++run) {
    whenUp("qzucx_confirmbox", focused(Qt::Key_Return));
    EXPECT_EQ(s.runAlert(box, "Quit?", button), Status::Ok);
    EXPECT_EQ(button, 1) << "run " << run;
  }
  s.destroy(box);
}

TEST(Dialogs, AlertInsideAHandlerOfAModalWindow) {
  tktest::app();
  auto file = bm();
  // The button sits two levels below the window, so the handler needs Coverage::Descendants to
  // receive its event.
  auto form = tktest::layouts("[window w]\n[box w/root]\n[button w/root/ok]\ntext = &OK\n");
  Session s;
  prefs::LoadError e;
  Window w = s.instantiateWindow(*form, "w", e);
  ASSERT_TRUE(w);
  int answer = 0;
  std::string shown;
  s.addWindowHandler(w, [&](Session& ss, Event& ev) {
    if (ev.code != EventCode::Button) return;
    // Queued from inside the handler, so it runs in the alert's own loop, nested in the window's.
    whenUp("qzucx_ackbox", [&](QWidget* box) {
      shown = static_cast<QMessageBox*>(box)->text().toStdString();
      QTest::keyClick(box, Qt::Key_Return);
    });
    prefs::LoadError err;
    // Returns after the alert is answered, and the window is hidden after that, so the inner loop
    // ends before the outer one.
    ss.runAlert(*file, "qzucx_ackbox", "Saved.", answer, err);
    ss.hide(ev.window);  // ends the window's modal loop
  }, Coverage::Descendants);
  // The user presses OK once the modal window is up.
  QTimer::singleShot(0, [&] { QTest::mouseClick(s.widget(w)->findChild<QPushButton*>("ok"), Qt::LeftButton); });
  EXPECT_EQ(s.runModal(w), Status::Ok);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(shown, "Saved.");
}

TEST(Dialogs, FileDialogGivesThePathOrCancelled) {
  tktest::app();
  auto file = bm();
  Session s;
  QTemporaryDir dir;
  QString target = dir.filePath("out.hvs");
  whenUp("qzute_export", [&](QWidget* d) {
    // Finds the name field by the object name that Qt's own file dialog gives it.
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    name->setText(target);
    QTest::keyClick(name, Qt::Key_Return);
  });
  std::string path;
  prefs::LoadError e;
  EXPECT_EQ(s.runFileDialog(*file, "qzute_export", path, e), Status::Ok);
  EXPECT_EQ(path, target.toStdString());
  whenUp("qzute_import", [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); });
  EXPECT_EQ(s.runFileDialog(*file, "qzute_import", path, e), Status::Cancelled);
  // The path still held the export's result; cancelling must empty it.
  EXPECT_TRUE(path.empty());
}

TEST(Dialogs, BadLayoutsAreErrorsWithTheLine) {
  tktest::app();
  auto file = tktest::layouts(
      "[alert a]\nbuttons = A|B|C|D\n[alert b]\nkind = loud\n[filedlg f]\nmode = both\n[alert c]\ncolour = red\n");
  Session s;
  int button;
  std::string path;
  prefs::LoadError e;
  EXPECT_EQ(s.runAlert(*file, "a", "", button, e), Status::LayoutError);
  EXPECT_EQ(e.line, 1);
  EXPECT_EQ(s.runAlert(*file, "b", "", button, e), Status::LayoutError);
  EXPECT_EQ(e.line, 3);
  EXPECT_EQ(s.runFileDialog(*file, "f", path, e), Status::LayoutError);
  EXPECT_EQ(e.line, 5);
  EXPECT_EQ(s.runAlert(*file, "c", "", button, e), Status::LayoutError);
  // An unknown key is named in the message.
  EXPECT_NE(e.message.find("colour"), std::string::npos);
  EXPECT_EQ(s.runAlert(*file, "none", "", button, e), Status::LayoutError);
  // A section that does not exist has no line to point to, so the line is 0.
  EXPECT_EQ(e.line, 0);
}

}  // namespace
