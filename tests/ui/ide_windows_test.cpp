// The main window and the interpreter window as a user drives them: the
// tool bar's buttons, the menus, the tree's keys and popups, the stop keys
// of a running program, the quit question.
// The engine's headers come before Qt's: they have members named like Qt's
// keyword macros.
#include "exec/qzacx.h"
#include "units/qzppu.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "windows_fixture.h"
#include "common/version.h"
#include "core/version.h"
#include "dialogs/qzuab.h"
#include "engine/version.h"
#include "outline/version.h"
#include "store/version.h"
#include "toolkit/editor.h"
#include "toolkit/version.h"
#include "dialogs/qzubk.h"
#include "dialogs/qzuow.h"
#include "dialogs/qzuwn.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "db/session.h"
#include "db/version.h"
#include "navigator/qzogn.h"
#include "navigator/qzonav.h"
#include "ui/qzucxopen.h"
#include "ui/qzupw.h"
#include "units/qzpns.h"
#include "units/qzppulookup.h"

using namespace uitest;
using outline::Node;
using outline::Relation;

namespace {

// The main window shows the navigator: the root's headings on show, one
// root however often it is shown, the tree gone while hidden and built
// again from the root; Open, New (through the heading) and Delete on the
// tool bar act on the selection.
TEST_F(Windows, MainWindowShowsTheNavigatorAndItsButtonsActOnTheSelection) {
  // The IDE starts with the main window shown.
  EXPECT_TRUE(session->isShown(main->window()));
  nav::Navigator* n = main->navigator();
  ASSERT_TRUE(n);
  const std::vector<std::string> headings = labels(*n, n->root());
  ASSERT_FALSE(headings.empty());
  EXPECT_EQ(headings.front(), "Program Units");
  EXPECT_TRUE(main->show());
  EXPECT_EQ(main->navigator(), n);  // raised, not rebuilt

  type({"PROCEDURE p1 IS BEGIN NULL; END;", "PROCEDURE p2 IS BEGIN TEXT_IO.PUT_LINE('two'); END;"});
  Node units = child(*n, n->root(), "Program Units");
  expand(*n, units);
  ASSERT_EQ(labels(*n, units).size(), 2u) << ui->errorAlertText();
  EXPECT_TRUE(widget(main->window())->grab().save(QString(QZ_SHOTS) + "/main_window_tree.png"));

  // Open on P2 opens the program-unit editor on it.
  click(*n, child(*n, units, "P2"));
  QTest::mouseClick(button(main->window(), "Open"), Qt::LeftButton);
  ASSERT_FALSE(n->editors().empty()) << ui->errorAlertText();
  ASSERT_TRUE(n->currentEditor());
  EXPECT_EQ(n->currentEditor()->original(), qz::qzppufind(ui->env(), *host->cx, "P2", qz::kQzppuAnyKind));

  // Delete on P1, the question answered yes: the unit goes.
  click(*n, child(*n, units, "P1"));
  QTest::mouseClick(button(main->window(), "Delete"), Qt::LeftButton);
  EXPECT_FALSE(qz::qzppufind(ui->env(), *host->cx, "P1", qz::kQzppuAnyKind)) << ui->errorAlertText();
  EXPECT_EQ(labels(*n, units).size(), 1u);

  // Hidden: no tree; shown again: a fresh root with its headings closed.
  main->hide();
  EXPECT_FALSE(main->navigator());
  ASSERT_TRUE(main->show());
  n = main->navigator();
  ASSERT_TRUE(n);
  EXPECT_EQ(labels(*n, n->root()), headings);
  EXPECT_EQ(n->outline().state(child(*n, n->root(), "Program Units")), 0);
}

// Navigator ▸ List and Compile from the main window's menu run their
// commands on the selected unit, each as a statement of its own even while
// the prompt holds a half-typed one.
TEST_F(Windows, MenuCommandsOnTheSelectionStartANewStatement) {
  ASSERT_TRUE(main->show());
  nav::Navigator& n = *main->navigator();
  type({"PROCEDURE sp IS BEGIN NULL; END;"});
  Node units = child(n, n.root(), "Program Units");
  expand(n, units);
  click(n, child(n, units, "SP"));
  // BEGIN typed and entered: the interpreter waits for the rest.
  QPlainTextEdit* cmd = commandView();
  cmd->setFocus();
  QTest::keyClicks(cmd, "BEGIN");
  QTest::keyClick(cmd, Qt::Key_Return);
  ASSERT_NE(pane().rfind("BEGIN\n"), std::string::npos);
  item(main->window(), "navigator/compile")->trigger();
  const std::string after = pane();
  EXPECT_NE(after.find("Halvec> .COMPILE PROCEDURE SP"), std::string::npos) << after;
  EXPECT_EQ(after.find("+> .COMPILE"), std::string::npos) << after;
  // The statement ran: a fresh prompt follows, and a new statement after
  // it runs by itself.
  EXPECT_EQ(after.substr(after.size() - 8), "Halvec> ") << after;
  item(main->window(), "navigator/list")->trigger();
  EXPECT_NE(pane().find("Halvec> .LIST PROCEDURE SP"), std::string::npos) << pane();
  EXPECT_NE(pane().find("BEGIN NULL; END;"), std::string::npos) << pane();
}

// A runaway block stops with Escape in the interpreter window, another one
// with the Debug menu's stop entry; while it runs the windows take their
// events and a command from a menu does not reach the interpreter.
TEST_F(Windows, EscapeAndTheDebugMenuStopARunningProgram) {
  QWidget* w = widget(win->window());
  w->activateWindow();
  QApplication::setActiveWindow(w);
  QPlainTextEdit* cmd = commandView();
  cmd->setFocus();
  bool ticked = false;
  std::string refused;
  // Typed first, so that the timer runs out while the program runs, however
  // slowly the keys go in.
  QTest::keyClicks(cmd, "BEGIN LOOP NULL; END LOOP; END;");
  QTimer::singleShot(300, [&] {
    ticked = true;
    // A command sent while the program runs is refused, not nested.
    win->sendCommand(".list\n");
    refused = pane();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Escape);
  });
  QTest::keyClick(cmd, Qt::Key_Return);
  EXPECT_TRUE(ticked);
  EXPECT_NE(refused.find("A program is running"), std::string::npos) << refused;
  // Suspended: the prompt counts the run, as after Ctrl-C at the terminal.
  std::string p = pane();
  EXPECT_EQ(p.substr(p.size() - 11), "Halvec(1)> ") << p;
  EXPECT_FALSE(item(win->window(), "debug/stoprun")->isEnabled());
  // The main window's Debug ▸ Reset is on while the run exists and ends it.
  ASSERT_TRUE(main->show());
  QAction* reset = item(main->window(), "debug/reset");
  ASSERT_TRUE(reset->isEnabled());
  reset->trigger();
  p = pane();
  EXPECT_EQ(p.substr(p.size() - 8), "Halvec> ") << p;
  EXPECT_FALSE(reset->isEnabled());

  // The Debug menu's entry does the same. A close request meanwhile keeps
  // the window until the statement is done, then hides it.
  QTest::keyClicks(cmd, "BEGIN LOOP NULL; END LOOP; END;");
  QTimer::singleShot(300, [&] {
    EXPECT_EQ(session->requestClose(win->window()), toolkit::Status::Refused);
    EXPECT_TRUE(win->isOpen());
    QAction* stop = item(win->window(), "debug/stoprun");
    EXPECT_TRUE(stop && stop->isEnabled());
    if (stop) stop->trigger();
  });
  QTest::keyClick(cmd, Qt::Key_Return);
  p = pane();
  EXPECT_EQ(p.substr(p.size() - 11), "Halvec(1)> ") << p;
  EXPECT_FALSE(win->isOpen());
  win->show();
  type({".reset"});
  p = pane();
  EXPECT_EQ(p.substr(p.size() - 8), "Halvec> ") << p;
}

// A stored procedure looping on its SQL, a client block calling it and a
// long query end on Escape in the interpreter window, the main window or an
// editor,
// and on the main window's Debug ▸ Break and Stop Program, which are on
// while the statement runs; then the next statement runs.
TEST_F(Windows, StopKeysAndTheMainWindowEndARunawayStoredCallAndALongQuery) {
  type({"CREATE TABLE t (n NUMBER);", "BEGIN FOR i IN 1..300 LOOP INSERT INTO t VALUES (i); END LOOP; COMMIT; END;",
        "CREATE OR REPLACE PROCEDURE spin(p_min NUMBER) IS", "  k NUMBER;", "BEGIN", "  LOOP",
        "    SELECT COUNT(*) INTO k FROM t WHERE n >= p_min;", "  END LOOP;", "END;"});
  ASSERT_TRUE(main->show());
  // An editor open beside: Escape there stops the run too.
  type({"PROCEDURE idle IS BEGIN NULL; END;"});
  qz::qzppu* idle = qz::qzppufind(ui->env(), *host->cx, "IDLE", qz::kQzppuAnyKind);
  ASSERT_TRUE(idle) << pane();
  ui::ProgramUnitEditor* editor = ui::openProgramUnitEditor(*ui, *idle);
  ASSERT_TRUE(editor) << ui->errorAlertText();
  enum How { Escape, MainEscape, EditorEscape, MainBreak, MainStop };
  struct Case {
    const char* statement;
    How how;
    const char* said;  // in the statement's report
  };
  const char* longQuery = "SELECT COUNT(*) FROM t a, t b, t c WHERE a.n + b.n > c.n;";
  const Case cases[] = {{"CALL spin(1);", Escape, "1013"},
                        {"BEGIN spin(2); END;", MainEscape, "1013"},
                        {"CALL spin(3);", EditorEscape, "1013"},
                        {longQuery, MainBreak, "1013"},
                        {longQuery, MainStop, "1013"},
                        // A client loop ends (not suspends) on Stop Program.
                        {"BEGIN LOOP NULL; END LOOP; END;", MainStop, "6543"}};
  QAction* pause = item(main->window(), "debug/pause");
  QAction* stop = item(main->window(), "debug/stopprog");
  ASSERT_TRUE(pause && stop);
  EXPECT_FALSE(pause->isEnabled());
  EXPECT_FALSE(stop->isEnabled());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    QPlainTextEdit* cmd = commandView();
    cmd->setFocus();
    QTest::keyClicks(cmd, c.statement);
    const std::size_t before = pane().size();
    bool ticked = false, armed = false;
    QTimer::singleShot(400, [&] {
      ticked = true;
      armed = pause->isEnabled() && stop->isEnabled();
      switch (c.how) {
        case Escape: QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : cmd, Qt::Key_Escape); break;
        case MainEscape: QTest::keyClick(widget(main->window()), Qt::Key_Escape); break;
        case EditorEscape: QTest::keyClick(session->widget(editor->editorView()), Qt::Key_Escape); break;
        case MainBreak: pause->trigger(); break;
        case MainStop: stop->trigger(); break;
      }
    });
    QTest::keyClick(cmd, Qt::Key_Return);
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(armed);
    std::string p = pane().substr(before);
    EXPECT_NE(p.find(c.said), std::string::npos) << p;
    EXPECT_EQ(p.substr(p.size() - 8), "Halvec> ") << p;
    EXPECT_FALSE(pause->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    type({"SELECT COUNT(*) + 42 AS answer FROM t WHERE n > 299;"});
    p = pane().substr(before);
    EXPECT_NE(p.find("43"), std::string::npos) << p;
  }
}

// After Disconnect and Connect the main window's Database Objects lists the
// owners again, as the interpreter window's does.
TEST_F(Windows, TheMainWindowsDatabaseObjectsRefillAfterAReconnect) {
  ASSERT_TRUE(main->show());
  nav::Navigator& n = *main->navigator();
  Node objects = child(n, n.root(), "Database Objects");
  expand(n, objects);
  const std::vector<std::string> owners = labels(n, objects);
  ASSERT_FALSE(owners.empty()) << ui->errorAlertText();
  type({".disconnect"});
  EXPECT_TRUE(labels(n, objects).empty());
  type({".connect database /"});
  objects = child(n, n.root(), "Database Objects");
  expand(n, objects);
  EXPECT_EQ(labels(n, objects), owners) << ui->errorAlertText() << pane();
}

// Popups on the interpreter window's tree, asked for with Shift+F10: a
// program unit's List; a breakpoint's Open edits it in the breakpoint
// dialog, and its Disable runs the command.
TEST_F(Windows, PopupsOfUnitsAndBreakpoints) {
  nav::Navigator& n = *win->navigator();
  type({"PROCEDURE r IS", "BEGIN", "  NULL;", "END;", ".break procedure r line 3"});
  Node units = child(n, n.root(), "Program Units");
  expand(n, units);
  click(n, child(n, units, "R"));
  std::vector<std::string> offered;
  chooseInPopup("&List", offered);
  QTest::keyClick(tree(n), Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_NE(std::find(offered.begin(), offered.end(), "Co&mpile"), offered.end());
  EXPECT_NE(pane().find("Halvec> .LIST PROCEDURE R"), std::string::npos) << pane();

  Node actions = child(n, n.root(), "Debug Actions");
  expand(n, actions);
  click(n, child(n, actions, "Breakpoint #1"));
  offered.clear();
  chooseInPopup("&Open", offered);
  QTest::keyClick(tree(n), Qt::Key_F10, Qt::ShiftModifier);
  // Enabled: Disable offered, Enable not.
  EXPECT_NE(std::find(offered.begin(), offered.end(), "D&isable"), offered.end());
  EXPECT_NE(std::find(offered.begin(), offered.end(), "&Enable (off)"), offered.end());
  auto* dlg = dialogs::findModule<dialogs::BreakpointDialog>(*ui);
  ASSERT_TRUE(dlg) << ui->errorAlertText();
  EXPECT_TRUE(dlg->isOpen());
  dlg->cancel();

  offered.clear();
  chooseInPopup("D&isable", offered);
  QTest::keyClick(tree(n), Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_NE(pane().find("Halvec> .DISABLE ACTION 1"), std::string::npos) << pane();
  EXPECT_EQ(labels(n, actions).at(0).rfind("*", 0), 0u) << labels(n, actions).at(0);
}

// View ▸ Navigator Pane closes and opens the pane; with it closed the
// Navigator menu's commands go to the main window's tree.
TEST_F(Windows, NavigatorPaneOpensAndClosesFromTheViewMenu) {
  QWidget* navPane = session->widget(session->findView(win->window(), "qzuiwv9"));
  ASSERT_TRUE(navPane);
  EXPECT_FALSE(navPane->isHidden());
  QAction* toggle = item(win->window(), "view/navigator");
  ASSERT_TRUE(toggle->isChecked());
  toggle->trigger();
  EXPECT_TRUE(navPane->isHidden());
  toggle->trigger();
  EXPECT_FALSE(navPane->isHidden());
  // The command pane closed and back.
  auto* split = qobject_cast<QSplitter*>(session->widget(session->findView(win->window(), "qzuiwv10")));
  ASSERT_TRUE(split);
  QAction* lower = item(win->window(), "view/lowersplit");
  lower->trigger();
  EXPECT_EQ(split->sizes().value(1), 0);
  lower->trigger();
  EXPECT_GT(split->sizes().value(1), 0);

  // Pane closed: Navigator ▸ List on the main window's selected unit.
  ASSERT_TRUE(main->show());
  type({"PROCEDURE q IS BEGIN NULL; END;"});
  nav::Navigator& m = *main->navigator();
  Node units = child(m, m.root(), "Program Units");
  expand(m, units);
  click(m, child(m, units, "Q"));
  toggle->trigger();
  item(win->window(), "navigator/list")->trigger();
  EXPECT_NE(pane().find("Halvec> .LIST PROCEDURE Q"), std::string::npos) << pane();
}

// Quit asks about the session's units in no library; no keeps everything.
TEST_F(Windows, QuitAsksAboutUnitsInNoLibrary) {
  type({"PROCEDURE keep_me IS BEGIN NULL; END;"});
  answer = 0;
  item(main->window(), "file/quit")->trigger();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("in no library: 1."), std::string::npos) << asked[0];
  EXPECT_FALSE(ui->quitting);
  EXPECT_TRUE(qz::qzppufind(ui->env(), *host->cx, "KEEP_ME", qz::kQzppuAnyKind));
  // Typed at the prompt the same question is put.
  type({".quit"});
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_FALSE(ui->quitting);
}

}  // namespace

namespace {

// The Libraries heading's popup makes a library; the library's popup
// closes it, asking first once it has changes: cancel keeps it open, no
// closes without saving.
TEST_F(Windows, LibraryPopupsCreateAndCloseWithTheThreeAnswerQuestion) {
  nav::Navigator& n = *win->navigator();
  if (labels(n, n.root()).at(1) != "Libraries") GTEST_SKIP() << "not a tool session";
  Node libs = child(n, n.root(), "Libraries");
  click(n, libs);
  std::vector<std::string> offered;
  chooseInPopup("&New Library", offered);
  QTest::keyClick(tree(n), Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_NE(pane().find("Halvec> .CREATE LIB \"\" NAMESPACE /"), std::string::npos) << pane();
  expand(n, libs);
  ASSERT_EQ(labels(n, libs).size(), 1u) << pane() << ui->errorAlertText();
  Node lib = n.outline().next(libs, Relation::FirstChild);
  const std::string name = label(n, lib);
  // A new library has never been saved: it counts as changed.
  auto close = [&] {
    offered.clear();
    click(n, lib);
    chooseInPopup("&Close", offered);
    QTest::keyClick(tree(n), Qt::Key_F10, Qt::ShiftModifier);
  };
  answer = 3;  // cancel
  asked.clear();
  close();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find(name), std::string::npos) << asked[0];
  EXPECT_EQ(pane().find(".CLOSE LIB"), std::string::npos) << pane();
  EXPECT_EQ(labels(n, libs).size(), 1u);
  answer = 2;  // no: closed without saving
  close();
  EXPECT_NE(pane().find(".CLOSE LIB " + name + " DISCARD"), std::string::npos) << pane();
  EXPECT_TRUE(labels(n, libs).empty()) << pane();
}

}  // namespace

namespace {

// Window > Interpreter: the shown window stays and a second one opens (it
// takes input); once hidden, the menu shows a window again instead of
// making another. Window > Log is on only while a log is open.
TEST_F(Windows, WindowMenuOpensASecondInterpreterAndTheLogOnlyWhenThereIsOne) {
  ASSERT_TRUE(main->show());
  ASSERT_EQ(ui->interpreters().size(), 1u);
  item(main->window(), "window/interp")->trigger();
  ASSERT_EQ(ui->interpreters().size(), 2u) << ui->errorAlertText();
  ui::InterpreterWindow* second = ui->activeInterpreter();
  ASSERT_NE(second, win);
  EXPECT_TRUE(win->isOpen() && second->isOpen());
  second->hide();
  item(main->window(), "window/interp")->trigger();
  EXPECT_EQ(ui->interpreters().size(), 2u);
  EXPECT_TRUE(second->isOpen());

  QAction* log = item(main->window(), "window/log");
  EXPECT_FALSE(log->isEnabled());
  QTemporaryDir dir;
  second->typeAtPrompt(".log file " + dir.path().toStdString() + "/session.log\n");
  EXPECT_TRUE(log->isEnabled()) << pane();
}

}  // namespace

namespace {

// The main window lists namespaces last: one made while it is shown joins
// the list with its own headings, a library's namespace does not, and the
// node's popup deletes it after the question.
TEST_F(Windows, NamespacesFollowTheSessionAndGoThroughThePopup) {
  ASSERT_TRUE(main->show());
  nav::Navigator& n = *main->navigator();
  EXPECT_EQ(labels(n, n.root()).back(), "Namespaces");
  Node spaces = child(n, n.root(), "Namespaces");
  expand(n, spaces);
  type({".create namespace /work"});
  ASSERT_EQ(labels(n, spaces), std::vector<std::string>{"WORK"}) << pane();
  type({".create lib \"\" namespace /"});
  EXPECT_EQ(labels(n, spaces), std::vector<std::string>{"WORK"}) << pane();
  Node work = child(n, spaces, "WORK");
  expand(n, work);
  EXPECT_EQ(labels(n, work), (std::vector<std::string>{"Program Units", "Attached Libraries", "Namespaces"}));
  std::vector<std::string> offered;
  answer = 1;
  asked.clear();
  click(n, work);
  chooseInPopup("&Delete", offered);
  QTest::keyClick(tree(n), Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("WORK"), std::string::npos);
  EXPECT_NE(pane().find("Halvec> .DELETE NAMESPACE /WORK"), std::string::npos) << pane();
  EXPECT_TRUE(labels(n, spaces).empty()) << pane();
}

}  // namespace

namespace {

// A database trigger's popup offers Disable while it is enabled and Enable
// while it is disabled, and Drop asks, runs DROP TRIGGER and the node goes.
TEST_F(Windows, TriggerPopupFollowsItsStateAndDrops) {
  ASSERT_EQ(qz::qzpoclogon(ui->env(), *host->cx, "/", 0, 0), 0u) << ui->errorAlertText();
  const std::string user = host->cx->connection->main.service->user();
  type({"CREATE TABLE emp (id NUMBER);",
        "CREATE TRIGGER emp_ins BEFORE INSERT ON emp FOR EACH ROW BEGIN NULL; END;"});
  nav::Navigator& n = *win->navigator();
  Node db = child(n, n.root(), "Database Objects");
  expand(n, db);
  Node me = child(n, db, user);
  expand(n, me);
  Node tables = child(n, me, "Tables");
  expand(n, tables);
  Node emp = child(n, tables, "EMP");
  expand(n, emp);
  Node triggers = child(n, emp, "Triggers");
  expand(n, triggers);
  auto popup = [&](const char* choice) {
    std::vector<std::string> offered;
    Node trg = {};
    for (Node c = n.outline().next(triggers, Relation::FirstChild); c; c = n.outline().next(c, Relation::After))
      if (label(n, c).find("EMP_INS") != std::string::npos) trg = c;
    if (!trg) {
      ADD_FAILURE() << "no trigger node";
      return offered;
    }
    click(n, trg);
    chooseInPopup(choice, offered);
    QTest::keyClick(tree(n), Qt::Key_F10, Qt::ShiftModifier);
    return offered;
  };
  std::vector<std::string> offered = popup("D&isable");
  EXPECT_NE(std::find(offered.begin(), offered.end(), "&Enable (off)"), offered.end());
  EXPECT_NE(pane().find("ALTER TRIGGER EMP_INS DISABLE;"), std::string::npos) << pane();
  offered = popup("&Enable");
  EXPECT_NE(std::find(offered.begin(), offered.end(), "D&isable (off)"), offered.end());
  EXPECT_NE(pane().find("ALTER TRIGGER EMP_INS ENABLE;"), std::string::npos) << pane();
  answer = 1;
  popup("&Drop");
  EXPECT_NE(pane().find("DROP TRIGGER EMP_INS;"), std::string::npos) << pane();
  for (const std::string& l : labels(n, triggers)) EXPECT_EQ(l.find("EMP_INS"), std::string::npos) << l;
}

// Help > About, chosen with the mouse: each component's line carries that
// component's own version, the server's banner indented on its continuation
// lines; Close puts the box away.
TEST_F(Windows, AboutFromTheHelpMenuShowsEachComponentsOwnVersion) {
  ASSERT_TRUE(main->show()) << ui->errorAlertText();
  db::setServerBanner("Halvec Database Release 8.1.7.0.0 - Production\nPartitioning option");
  QWidget* w = widget(main->window());
  auto* bar = w->findChild<QMenuBar*>();
  ASSERT_TRUE(bar);
  QAction* about = item(main->window(), "help/about");
  ASSERT_TRUE(about);
  QMenu* help = nullptr;
  for (QMenu* m : w->findChildren<QMenu*>())
    if (m->actions().contains(about)) help = m;
  ASSERT_TRUE(help);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(help->menuAction()).center());
  QTRY_VERIFY(help->isVisible());
  QTest::mouseClick(help, Qt::LeftButton, {}, help->actionGeometry(about).center());
  auto* box = dialogs::findModule<dialogs::AboutBox>(*ui);
  ASSERT_TRUE(box);
  ASSERT_TRUE(box->isOpen());
  const std::string shown = box->text(box->kText);
  db::setServerBanner("");

  auto dotted = [](const auto& v) {
    std::string t;
    for (std::size_t i = 0; i < v.size(); ++i) t += (i ? "." : "") + std::to_string(v[i]);
    return t;
  };
  const toolkit::Version qt = toolkit::version();
  const std::string expected = "Quorin Wrenwork V10.1.0.0.0 - Production\n" + engine::versionText() +
                               "\nHalvec Database Release 8.1.7.0.0 - Production\n   Partitioning option\n" +
                               "UI toolkit version " + dotted(std::array{qt[0], qt[1], qt[2]}) + "\n" +
                               toolkit::editor::versionText() + "\n" +
                               "Common services version " + dotted(common::kVersion) + "\n" +
                               "Help system version " + dotted(toolkit::kHelpVersion) + "\n" +
                               "Library store version " + dotted(store::kVersion) + "\n" +
                               "Outline control version " + dotted(outline::kVersion) + "\n" + core::versionBanner();
  EXPECT_EQ(shown, expected);
  // The toolkit's line is the Qt this process runs on.
  EXPECT_EQ(QString::fromStdString(dotted(std::array{qt[0], qt[1], qt[2]})), QString(qVersion()));
  EXPECT_TRUE(session->widget(box->window())->grab().save(QString(QZ_SHOTS) + "/qzuab.png"));
  QTest::mouseClick(button(box->window(), "&Close"), Qt::LeftButton);
  EXPECT_FALSE(box->isOpen());
}

}  // namespace
