// The dialog module protocol, the menu command dispatcher, and the connect,
// go-to-line, server-debug name and About dialogs, driven offscreen.
#include "exec/qzpxc.h"

#include <regex>
#include <QFile>
#include <functional>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/env.h"
#include "dialogs/qzuab.h"
#include "dialogs/qzuad.h"
#include "dialogs/qzubk.h"
#include "dialogs/qzudd.h"
#include "dialogs/qzugs.h"
#include "dialogs/qzuld.h"
#include "dialogs/qzucn.h"
#include "dialogs/qzugl.h"
#include "dialogs/qzumn.h"
#include "dialogs/qzuow.h"
#include "dialogs/qzuwn.h"
#include "fixture.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "interp/qziin.h"
#include "toolkit/controls.h"
#include "toolkit/editor.h"
#include "ui/qzucxopen.h"
#include "ui/qzupw.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"
#include "ui/qzusw.h"
#include "ui/qzutg.h"

using namespace uitest;
namespace tc = toolkit::controls;

namespace {

// A module over the go-to-line layout that counts what the protocol does.
struct Probe : dialogs::Dialog {
  static const dialogs::ModuleInfo kInfo;
  // Static, because the record that freed() counts is gone once it has run, and the tests read the
  // count after that. All probes share it, so a test that checks it sets it to 0 first.
  static inline int frees = 0;
  // These count per record. A closed dialog keeps its record, so the numbers go on across close
  // and reopen: a second cancel after a reopen reads 2, not 1.
  int cancels = 0, accepts = 0, menuCommands = 0;
  bool refuse = false;
  explicit Probe(ui::UiContext& ui) : Dialog(ui, kInfo) {}
  // The call is counted before refuse is looked at, so a refused attempt counts too. A refusal
  // returns 0, the same as a successful close, so only isOpen() tells the two apart.
  common::MsgCode cancel() override {
    ++cancels;
    return refuse ? 0 : close();
  }
  common::MsgCode accept() override {
    ++accepts;
    return close();
  }
  void freed() override { ++frees; }
  // The count goes up before the command is handed on. dispatch() gives a command it does not know
  // to the focused view, which can bring it back here, so a count of 1 proves that the round ends
  // after one pass.
  void other(toolkit::Event& e) override {
    if (e.code != toolkit::EventCode::MenuCommand) return;
    ++menuCommands;
    // A window hands what it does not know back to the dispatcher.
    dialogs::dispatch(owner(), static_cast<std::uint16_t>(e.word2), e.view, e.word3);
  }
};
// Control 7 does not exist in the layout.
const dialogs::ModuleInfo Probe::kInfo{"qzugl", 8, 2, 3, -1};

// click and typeInto drive the real Qt widgets, so the dialog's own handlers run as they do for a
// user. Tests that call setText or accept directly skip that route, mostly to read the returned
// code.
struct Dialogs : Ide {
  // A control that is missing or is no push button casts to null and fails here. The assertion
  // leaves only this helper, so the calling test runs on after the failure.
  void click(dialogs::Dialog& d, int index) {
    auto* b = qobject_cast<QPushButton*>(session->widget(d.control(index)));
    ASSERT_TRUE(b) << index;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // The field is emptied first because a reopened dialog may still hold earlier text, and the keys
  // would be added to it.
  void typeInto(dialogs::Dialog& d, int index, const std::string& text) {
    auto* f = qobject_cast<QLineEdit*>(session->widget(d.control(index)));
    ASSERT_TRUE(f) << index;
    f->clear();
    QTest::keyClicks(f, QString::fromStdString(text));
  }
  // Only the code and the window are filled in. The callers check the dialog straight after this
  // call, so they rely on send() handling the event before it returns.
  void frame(dialogs::Dialog& d, toolkit::EventCode code) {
    toolkit::Event e;
    e.code = code;
    e.window = d.window();
    session->send(e);
  }
  // Pending events run first so that the picture shows the finished window. Saving does not create
  // the directory, so QZ_SHOTS has to exist already or the test fails here.
  void shotOf(dialogs::Dialog& d, const std::string& name) {
    QApplication::processEvents();
    EXPECT_TRUE(session->widget(d.window())->grab().save(QString::fromStdString(std::string(QZ_SHOTS) + "/" + name + ".png")));
  }
  int errors() { return ui->env().errors().count(); }
  common::MsgCode lastError() { return ui->env().errors().last(); }
  // While a probe is registered this returns that same record, shown again. Only after a
  // successful destroy() does it make a new one.
  Probe* probe() { return dialogs::openModule<Probe>(*ui); }
};

TEST_F(Dialogs, OpenTwiceShowsOneWindowAndReappliesTheDescriptor) {
  const std::size_t before = session->windows().size();
  Probe* a = probe();
  ASSERT_TRUE(a);
  dialogs::Descriptor d;
  // The mask names the members that count. Here only user is applied, so the second open leaves
  // everything else about the dialog as it was.
  d.mask = dialogs::kUser;
  d.user = 42;
  Probe* b = dialogs::openModule<Probe>(*ui, d);
  EXPECT_EQ(a, b);
  EXPECT_EQ(session->windows().size(), before + 1);
  dialogs::Descriptor g;
  // For get() the mask works the other way round and names the members to be filled in.
  g.mask = dialogs::kUser | dialogs::kOwner | dialogs::kOpen;
  a->get(g);
  EXPECT_EQ(g.user, 42u);
  EXPECT_EQ(g.owner, ui);
  EXPECT_TRUE(g.open);
  // A control the layout lacks is a null handle; reading it is harmless.
  EXPECT_FALSE(a->control(7));
  EXPECT_EQ(a->text(7), "");
}

TEST_F(Dialogs, CloseRequestsCancelAnOpenDialogAndNothingElse) {
  Probe* p = probe();
  ASSERT_TRUE(p);
  frame(*p, toolkit::EventCode::CloseBox);  // the frame's close box is Cancel
  EXPECT_EQ(p->cancels, 1);
  EXPECT_FALSE(p->isOpen());
  EXPECT_FALSE(session->isShown(p->window()));
  frame(*p, toolkit::EventCode::CloseRequest);  // closed: nothing
  EXPECT_EQ(p->cancels, 1);
  // Closing a dialog that is already closed is no error.
  EXPECT_EQ(p->close(), 0);
  // Reopening reuses the window with what was typed.
  p->setText(1, "12");
  // The text was set while the window was hidden; that it survives shows that opening does not
  // load the layout again.
  ASSERT_EQ(probe(), p);
  EXPECT_EQ(p->text(1), "12");
  click(*p, 3);
  // One cancel came from the close box and one from this click; the close request sent in between,
  // to the closed dialog, added none.
  EXPECT_EQ(p->cancels, 2);
  EXPECT_FALSE(p->isOpen());
}

TEST_F(Dialogs, DestroyClosesThenFreesTheRecordOnce) {
  Probe::frees = 0;
  Probe* p = probe();
  ASSERT_TRUE(p);
  // A dialog that refuses to close stays registered.
  p->refuse = true;
  // destroy() asks the dialog to cancel first and gives up if it is still open afterwards, so the
  // record and its registration stay usable.
  p->destroy();
  EXPECT_EQ(Probe::frees, 0);
  EXPECT_EQ(dialogs::findModule<Probe>(*ui), p);
  p->refuse = false;
  // The handle is copied now because p points to a freed record after the next call.
  const toolkit::Window w = p->window();
  p->destroy();
  // Events run before the count is read, so a release left to the event loop is included.
  QApplication::processEvents();
  EXPECT_EQ(Probe::frees, 1);
  EXPECT_EQ(dialogs::findModule<Probe>(*ui), nullptr);
  EXPECT_FALSE(session->widget(w));
  // Loaded again after: a fresh record; the context's end frees it once more.
  ASSERT_TRUE(probe());
  // This ends the whole context, so neither ui nor session may be used below it. The static
  // counter can still be read: one release from destroy() and one from here make 2.
  ide.reset();
  EXPECT_EQ(Probe::frees, 2);
}

TEST_F(Dialogs, TheHookSeesEveryEventAlsoThoseSwallowed) {
  std::vector<toolkit::EventCode> seen;
  dialogs::Descriptor d;
  d.mask = dialogs::kHook;
  d.hook = [&](toolkit::Session&, toolkit::Event& e) { seen.push_back(e.code); };
  Probe* p = dialogs::openModule<Probe>(*ui, d);
  ASSERT_TRUE(p);
  // The flag works for one event only: the first close box clears it and goes no further, and the
  // second reaches cancel().
  ui->swallowNextEvent = true;
  frame(*p, toolkit::EventCode::CloseBox);
  EXPECT_EQ(p->cancels, 0);  // swallowed after the hook
  EXPECT_FALSE(ui->swallowNextEvent);
  frame(*p, toolkit::EventCode::CloseBox);
  EXPECT_EQ(p->cancels, 1);
  // Only close boxes are counted, since the hook is also given whatever other events the window
  // receives.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), toolkit::EventCode::CloseBox), 2);
}

TEST_F(Dialogs, AMissingLayoutIsAnError) {
  // This calls the lower-level open with a layout name of its own, because openModule would take
  // the name from Probe::kInfo. The failure shows as a null result with the error left pending.
  EXPECT_EQ(dialogs::open(*ui, "qzno_such", &dialogs::make<Probe>, {}), nullptr);
  EXPECT_EQ(lastError(), ui::kUcxNoLayout);
}

TEST_F(Dialogs, EveryDialogOpenedAndClosedAHundredTimesKeepsOneWindow) {
  // Run under the sanitizers, this is the leak check of every dialog.
  const std::size_t before = session->windows().size();
  // Even rounds destroy the dialog and odd rounds only cancel it, so each even round after the
  // first destroys the window that the round before left hidden. Round 99 is odd, so every dialog
  // ends hidden but still loaded.
  auto cycle = [&](auto open) {
    for (int i = 0; i < 100; ++i) {
      dialogs::Dialog* d = open();
      ASSERT_TRUE(d);
      if (i % 2) d->cancel();
      else d->destroy();
    }
  };
  cycle([&] { return dialogs::ConnectDialog::open(*ui); });
  cycle([&] { return dialogs::AboutBox::open(*ui); });
  cycle([&] { return dialogs::GoToLineDialog::open(*ui); });
  cycle([&] { return dialogs::LoadDialog::open(*ui); });
  cycle([&] { return dialogs::LoadFileDialog::open(*ui); });
  cycle([&] { return dialogs::LogDialog::open(*ui); });
  cycle([&] { return dialogs::AttachDialog::open(*ui); });
  cycle([&] { return dialogs::OpenSaveDialog::open(*ui); });
  cycle([&] { return dialogs::AccessDialog::openForLibrary(*ui, "LIB"); });
  cycle([&] { return dialogs::BreakpointDialog::open(*ui); });
  cycle([&] { return dialogs::TriggerDialog::open(*ui); });
  cycle([&] { return dialogs::GlobalSearch::open(*ui); });
  // Twelve dialogs were cycled and each leaves the one window of its last, cancelled round. A
  // higher number means that some round made a second window.
  EXPECT_EQ(session->windows().size(), before + 12);
  EXPECT_EQ(ui->env().errors().count(), 0);
}

// --- The dispatcher.

TEST_F(Dialogs, AnUnknownCommandReachesTheFocusedViewOnce) {
  Probe* p = probe();
  ASSERT_TRUE(p);
  // The dispatcher passes unknown commands to the focused view, so the probe's window must be
  // active and its field focused, with the events run, before anything is dispatched.
  session->widget(p->window())->activateWindow();
  tc::focusSelect(*session, p->control(1));
  QApplication::processEvents();
  ASSERT_EQ(session->focusView(), p->control(1));
  // The path is dispatch, focused view, Probe::other, then dispatch again, which has to drop the
  // command this time instead of sending it round once more.
  dialogs::dispatch(*ui, 0x7123);
  EXPECT_EQ(p->menuCommands, 1);  // handed back, and dropped
  dialogs::dispatch(*ui, 0x6047);  // consumed
  dialogs::dispatch(*ui, 0x6076);  // debugger rows: nothing without a debugger session
  EXPECT_EQ(p->menuCommands, 1);
  EXPECT_EQ(errors(), 0);
}

TEST_F(Dialogs, TheInterpreterCommandReopensAHiddenWindowElseOpensAnother) {
  const std::size_t before = session->windows().size();
  // With its only window hidden, the command has something to reopen, so the window count stays
  // the same. The second dispatch finds none hidden and adds one.
  win->hide();
  ASSERT_FALSE(win->isOpen());
  dialogs::dispatch(*ui, 0x6054);
  EXPECT_TRUE(win->isOpen());
  EXPECT_EQ(session->windows().size(), before);
  dialogs::dispatch(*ui, 0x6054);  // every one shown: a second window
  EXPECT_EQ(session->windows().size(), before + 1);
  EXPECT_EQ(ui->interpreters().size(), 2u);
}

TEST_F(Dialogs, MenuRowsOpenTheirDialogs) {
  EXPECT_EQ(dialogs::dispatch(*ui, 0x6055), 0);
  ASSERT_TRUE(dialogs::ConnectDialog::find(*ui));
  EXPECT_TRUE(dialogs::ConnectDialog::find(*ui)->isOpen());
  EXPECT_EQ(dialogs::dispatch(*ui, 0x6112), 0);
  ASSERT_TRUE(dialogs::findModule<dialogs::GoToLineDialog>(*ui));
  // The interpreter window hands its unknown commands to the dispatcher.
  toolkit::Event e;
  // The command number travels in word2. The event goes to the interpreter's window and not to
  // dispatch(), so this tests the hand-over between them.
  e.code = toolkit::EventCode::MenuCommand;
  e.window = win->window();
  e.word2 = 0x6056;  // disconnect, at the prompt
  session->send(e);
  EXPECT_NE(pane().find(".DISCONNECT\n"), std::string::npos) << pane();
}

TEST_F(Dialogs, EditorRowsOpenTheirWindowsOnTheirObjects) {
  // The CREATE statements below need a connected session, so the logon comes before them.
  ASSERT_EQ(qz::qzpoclogon(ui->env(), *host->cx, "/", 0, 0), 0u) << ui->errorAlertText();
  type({"CREATE PROCEDURE sp IS BEGIN NULL; END;", "CREATE TABLE emp (id NUMBER);",
        "CREATE TRIGGER emp_ins BEFORE INSERT ON emp FOR EACH ROW BEGIN NULL; END;"});
  // Each row: its window, shown, and what it shows.
  struct Row {
    // The window and its text are read through functions because neither exists until the row's
    // command has been dispatched.
    std::uint16_t id;
    std::function<toolkit::Window()> window;
    std::function<std::string()> shows;
  };
  const Row rows[] = {
      {0x6043, [&] { return ui->opened->stored.back()->window(); },
       [&] { return ui->opened->stored.back()->unitName(); }},
      {0x6044, [&] { return ui->opened->triggers.back()->window(); },
       [&] { return ui->opened->triggers.back()->base() + "." + ui->opened->triggers.back()->trigger(); }},
      {0x6045, [&] { return ui->cueCards; }, [] { return std::string(); }},
  };
  // Same order as the rows. The names were typed in lower case and unquoted, so they come back in
  // upper case: emp_ins on emp gives EMP.EMP_INS.
  const std::string expected[] = {"SP", "EMP.EMP_INS", ""};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].id);
    EXPECT_EQ(dialogs::dispatch(*ui, rows[i].id), 0u);
    EXPECT_EQ(errors(), 0) << ui->errorAlertText();
    // The functions of the first two rows go through ui->opened, so it is checked before they are
    // called. The cue card row does not use it.
    ASSERT_TRUE(ui->opened || rows[i].id == 0x6045);
    const toolkit::Window w = rows[i].window();
    ASSERT_TRUE(w);
    EXPECT_TRUE(session->isShown(w));
    EXPECT_EQ(rows[i].shows(), expected[i]);
    // Again: the same window, no second one.
    const std::size_t windows = session->windows().size();
    dialogs::dispatch(*ui, rows[i].id);
    EXPECT_EQ(rows[i].window(), w);
    EXPECT_EQ(session->windows().size(), windows);
  }
}

TEST_F(Dialogs, TheNamespaceEditorRowShowsTheEditorOfTheCurrentNamespace) {
  type({"PROCEDURE p1 IS BEGIN NULL; END;"});
  // The unit was typed as p1 but is looked up as P1, because unquoted names are stored in upper
  // case.
  qz::qzppu* p1 = qz::qzppufind(ui->env(), *host->cx, "P1", qz::kQzppuAnyKind);
  ASSERT_TRUE(p1);
  host->cx->currentUnit = p1;
  // None open: a new editor on the current unit.
  dialogs::dispatch(*ui, 0x6038);
  ASSERT_EQ(ui->programUnitEditors.size(), 1u) << ui->errorAlertText();
  ui::ProgramUnitEditor* e = ui->programUnitEditors.front();
  EXPECT_EQ(e->original(), p1);
  EXPECT_TRUE(session->isShown(e->window()));
  // An editor of the namespace, even one opened elsewhere and hidden, is
  // shown again rather than a second one made.
  session->hide(e->window());
  // With no current unit, the command can find the hidden editor only through the namespace of the
  // unit it edits.
  host->cx->currentUnit = nullptr;
  dialogs::dispatch(*ui, 0x6038);
  EXPECT_EQ(ui->programUnitEditors.size(), 1u);
  EXPECT_TRUE(session->isShown(e->window()));
  // An editor on no unit of the namespace does not count.
  ui::ProgramUnitEditor empty(*ui);
  ui->toFront(empty.window());
  dialogs::dispatch(*ui, 0x6038);
  EXPECT_EQ(ui->programUnitEditors.size(), 2u);
  EXPECT_FALSE(session->isShown(empty.window()));
}

TEST_F(Dialogs, CreateLibraryRunsItsLineAtThePrompt) {
  dialogs::dispatch(*ui, 0x6002);
  EXPECT_NE(pane().find(".CREATE LIB \"\" NAMESPACE /\n"), std::string::npos) << pane();
}

// --- Connect.

TEST(ConnectString, JoinsAndSplitsItsParts) {
  // An empty part loses its separator as well: no password gives scott@db, with no slash. In the
  // last case the user ends at the first slash and the database starts after the last @, so the
  // password ti@ger/x comes back whole.
  struct Case {
    const char *user, *password, *database, *joined;
  } cases[] = {
      {"scott", "tiger", "db", "scott/tiger@db"},
      {"scott", "", "db", "scott@db"},
      {"scott", "tiger", "", "scott/tiger"},
      {"scott", "", "", "scott"},
      {"scott", "ti@ger/x", "db", "scott/ti@ger/x@db"},
  };
  for (const Case& c : cases) {
    const std::string j = dialogs::joinConnect({c.user, c.password, c.database}, "/", "@");
    EXPECT_EQ(j, c.joined);
    const dialogs::ConnectParts p = dialogs::splitConnect(j, "/", "@");
    EXPECT_EQ(p.user, c.user) << j;
    EXPECT_EQ(p.password, c.password) << j;
    EXPECT_EQ(p.database, c.database) << j;
  }
}

struct Connect : Dialogs {
  QTemporaryDir logs;
  std::string logFile;
  // Callers pass the password with its double quotes, which keep its case and allow the dot.
  // Without the CREATE SESSION grant the new user could not log on.
  void makeUser(const char* user, const char* sqlPassword) {
    type({std::string("CREATE USER ") + user + " IDENTIFIED BY " + sqlPassword + ";",
          std::string("GRANT CREATE SESSION TO ") + user + ";"});
  }
};

TEST_F(Connect, ThePasswordNeverShowsInTheWindowTheLogOrTheHistory) {
  makeUser("marta", "\"Zq9.secret\"");
  logFile = logs.filePath("session.log").toStdString();
  type({".LOG FILENAME \"" + logFile + "\""});
  // Echo is switched on so that a connect line run like a typed one would show up in the pane.
  ui->interpreter().flags |= qz::kQziinEcho;
  const std::size_t before = pane().size();  // the user was made with the password typed
  auto* c = dialogs::ConnectDialog::open(*ui);
  ASSERT_TRUE(c);
  typeInto(*c, c->kUser, "marta");
  typeInto(*c, c->kPassword, "Zq9.secret");
  shotOf(*c, "qzucn");
  click(*c, c->kOk);
  ASSERT_TRUE(alerts.empty()) << alerts.front() << pane();
  EXPECT_FALSE(c->isOpen());
  EXPECT_TRUE(qz::qzpocisconnected(ui->env(), *host->cx, 0)) << pane();
  EXPECT_EQ(c->text(c->kUser), "marta");
  EXPECT_EQ(c->text(c->kPassword), "");
  // Closing the log completes the file before it is read back.
  type({".LOG CLOSE"});
  QFile f(QString::fromStdString(logFile));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const std::string log = f.readAll().toStdString();
  // This proves that the log was being written. The searches below expect to find nothing, so they
  // would also pass on an empty file.
  EXPECT_NE(log.find("LOG CLOSE"), std::string::npos) << log;
  for (const std::string& where : {pane().substr(before), log}) {
    EXPECT_EQ(where.find("Zq9"), std::string::npos) << where;
    EXPECT_EQ(where.find(".CONNECT"), std::string::npos) << where;
  }
  // Walking back through the history finds no connect line.
  for (int i = 0; i < 2; ++i) {
    QTest::keyClick(commandView(), Qt::Key_Up);
    EXPECT_EQ(win->commandPane().pendingInput().find("Zq9"), std::string::npos);
  }
  EXPECT_EQ(ui->interpreter().input.find("Zq9"), std::string::npos);
}

TEST_F(Connect, TheMainWindowIsRetitledOnConnectAndDisconnect) {
  const toolkit::Window main = ui->load("qzuow");
  ASSERT_TRUE(main);
  dialogs::NavigatorTitle title(*ui, main);
  // The handler holds title by reference, so it must be removed before this test returns.
  session->addWindowHandler(main, [&](toolkit::Session&, toolkit::Event& e) {
    if (e.code == toolkit::EventCode::RefreshTitle) title.refresh();
  });
  makeUser("vera", "\"Pw.2\"");
  // The user was created over a connected session; leaving it gives the plain title to compare
  // with.
  type({".DISCONNECT"});
  // The title changes in answer to an event, so pending events run before it is read.
  QApplication::processEvents();
  std::string t;
  session->title(main, t);
  EXPECT_EQ(t, "Halvec Development Environment");
  auto* c = dialogs::ConnectDialog::open(*ui);
  ASSERT_TRUE(c);
  typeInto(*c, c->kUser, "vera");
  typeInto(*c, c->kPassword, "Pw.2");
  click(*c, c->kOk);
  QApplication::processEvents();
  session->title(main, t);
  EXPECT_EQ(t, "Halvec Development Environment - vera") << pane();
  // The handlers go first, so that destroying the window cannot call into title. forget() then
  // drops the context's own note of the handle.
  session->removeHandlers(main);
  session->destroy(main);
  ui->forget(main);
}

TEST_F(Connect, BadInputIsRefusedAndTheDialogKeepsWhatWasTyped) {
  auto* c = dialogs::ConnectDialog::open(*ui);
  ASSERT_TRUE(c);
  click(*c, c->kOk);  // no user name
  EXPECT_EQ(alerts.size(), 1u);
  EXPECT_TRUE(c->isOpen());
  typeInto(*c, c->kUser, "nobody");
  typeInto(*c, c->kPassword, std::string(32, 'p'));  // one byte too long: refused, not cut
  EXPECT_EQ(c->accept(), dialogs::kCnTooLong);
  EXPECT_TRUE(c->isOpen());
  // All 32 bytes are still in the field, so the user can correct the password instead of typing it
  // again.
  EXPECT_EQ(c->text(c->kPassword).size(), 32u);
  // Calling accept() directly leaves its error pending, so it is cleared here and does not carry
  // over into the next attempt.
  ui->env().errors().clear();
  // The double quote would end a quoted password early, and DATABASE x would then read as part of
  // the connect command.
  typeInto(*c, c->kPassword, "a\" DATABASE x");  // never sent in another form
  EXPECT_EQ(c->accept(), dialogs::kCnCharacters);
  EXPECT_EQ(pane().find("DATABASE x"), std::string::npos);
  ui->env().errors().clear();
  typeInto(*c, c->kPassword, "wrong");
  EXPECT_NE(c->accept(), 0);  // the interpreter's failure
  EXPECT_TRUE(c->isOpen());
  EXPECT_EQ(c->text(c->kUser), "nobody");
  EXPECT_EQ(pane().find("wrong"), std::string::npos);
  ui->env().errors().clear();
  // Cancel and reopen: the password is gone, the user name stays.
  click(*c, c->kCancel);
  EXPECT_FALSE(c->isOpen());
  ASSERT_EQ(dialogs::ConnectDialog::open(*ui), c);
  EXPECT_EQ(c->text(c->kPassword), "");
  EXPECT_EQ(c->text(c->kUser), "nobody");
}

TEST_F(Connect, AWholeConnectStringInTheUserFieldIsSplitAfterward) {
  makeUser("ivo", "\"pw1\"");
  auto* c = dialogs::ConnectDialog::open(*ui);
  ASSERT_TRUE(c);
  // The password field stays empty. The slash in the user field is what separates ivo from pw1,
  // and after the connect only ivo may remain visible.
  typeInto(*c, c->kUser, "ivo/pw1");
  ASSERT_EQ(c->accept(), 0) << ui->errorAlertText() << pane();
  EXPECT_EQ(c->text(c->kUser), "ivo");
  EXPECT_EQ(c->text(c->kPassword), "");
  EXPECT_EQ(c->text(c->kDatabase), "");
}

// --- Go to line, server-debug name, About.

TEST_F(Dialogs, GoToLineMovesTheCaretOfTheLastActiveEditor) {
  auto* g = dialogs::GoToLineDialog::open(*ui);
  ASSERT_TRUE(g);
  g->setText(g->kField, "3");
  // Unlike the input errors below, this one closes the dialog, since no other line number would
  // help.
  EXPECT_EQ(g->accept(), dialogs::kGlNoEditor);  // no editor: closes, error pending
  EXPECT_FALSE(g->isOpen());
  ui->env().errors().clear();
  ui::ProgramUnitEditor editor(*ui);
  ASSERT_TRUE(editor.loaded());
  const toolkit::Control view = session->findView(editor.window(), "qzupwv14");
  // Set by hand in place of a user activating the editor; the dialog takes its target from here.
  ui->currentSourceView = view;
  toolkit::editor::Attributes a;
  a.mask = toolkit::editor::Text;
  a.text = "one\ntwo\nthree\nfour\n";
  ASSERT_EQ(toolkit::editor::set(*session, view, a), toolkit::Status::Ok);
  struct Case {
    const char* typed;
    common::MsgCode error;
    int line;
  } cases[] = {{"", dialogs::kGlEmpty, 0}, {"0", dialogs::kGlBelowOne, 0}, {"-2", dialogs::kGlBelowOne, 0},
               {"x1", dialogs::kGlBelowOne, 0}, {" 3 ", 0, 3}, {"99", 0, 5}};
  for (const Case& c : cases) {
    alerts.clear();
    ASSERT_TRUE(dialogs::GoToLineDialog::open(*ui));
    EXPECT_EQ(g->text(g->kField), "");  // every open empties the field
    g->setText(g->kField, c.typed);
    EXPECT_EQ(g->accept(), c.error) << c.typed;
    // Refused input keeps the dialog open with one alert, while a good number closes it without
    // any. The next round therefore sometimes opens a dialog that is still up, and its field must
    // be emptied all the same.
    EXPECT_EQ(g->isOpen(), c.error != 0) << c.typed;
    EXPECT_EQ(alerts.size(), c.error ? 1u : 0u) << c.typed;
    if (c.error) continue;
    toolkit::editor::Attributes r;
    r.mask = toolkit::editor::Caret;
    toolkit::editor::get(*session, view, r);
    // Lines count from 1 and columns from 0, so a jump ends at the start of the line. Blanks
    // around the number, as in " 3 ", do not matter.
    EXPECT_EQ(r.caret.line, c.line) << c.typed;
    EXPECT_EQ(r.caret.column, 0);
  }
  // The view belongs to the local editor, which is gone when the test returns, so the context must
  // not keep its handle.
  ui->currentSourceView = {};
}

// The main window's close box takes the quit path whatever else is shown:
// hiding it would leave the session running behind windows without its
// menus. A quit that does not happen leaves it shown.
TEST_F(Dialogs, TheMainWindowsCloseBoxTakesTheQuitPath) {
  const toolkit::Window w = ide->main().window();
  ASSERT_TRUE(session->isShown(w) && session->isShown(win->window()));
  std::vector<std::string> lines;
  // The hook receives the command line, so the test can see the quit being asked for while the
  // session stays alive.
  ui->commandHook = [&](std::string_view l) {
    lines.emplace_back(l);
    return 0;  // the quit does not happen here
  };
  toolkit::Event e;
  e.code = toolkit::EventCode::MenuCommand;
  e.window = w;
  e.word2 = dialogs::MainWindow::kAbout;
  session->send(e);
  ASSERT_TRUE(dialogs::findModule<dialogs::AboutBox>(*ui));
  dialogs::findModule<dialogs::AboutBox>(*ui)->close();
  e.code = toolkit::EventCode::CloseBox;
  session->send(e);
  // Exactly one line: opening and closing the About box sent no command, and the close box sent
  // the quit once.
  EXPECT_EQ(lines, std::vector<std::string>{".QUIT\n"});
  EXPECT_TRUE(session->isShown(w));
  EXPECT_TRUE(session->isShown(win->window()));
  // The hook refers to the local lines, so it is removed before they go out of scope and before
  // the fixture is torn down.
  ui->commandHook = nullptr;
}

TEST_F(Dialogs, TheServerDebugNameLosesItsWhiteSpace) {
  // This only loads the dialog, so it has to be shown separately before isOpen() can mean anything
  // below.
  auto* s = dialogs::instantiateModule<dialogs::ServerDebugNameDialog>(*ui);
  ASSERT_TRUE(s);
  s->show();
  EXPECT_EQ(s->accept(), dialogs::kSiEmpty);
  EXPECT_TRUE(s->isOpen());
  // Blanks and tabs go from the middle as well as the ends, leaving mysession.
  s->setText(s->kField, " my \tsess ion ");
  EXPECT_EQ(s->accept(), 0);
  EXPECT_FALSE(s->isOpen());
  ASSERT_TRUE(host->cx->uiText1);
  EXPECT_EQ(*host->cx->uiText1, "mysession");
}

TEST_F(Dialogs, TheAboutBoxShowsTheServerLineOnlyWhenConnected) {
  type({".DISCONNECT"});
  ASSERT_FALSE(qz::qzpocisconnected(ui->env(), *host->cx, 0));
  auto* a = dialogs::AboutBox::open(*ui);
  ASSERT_TRUE(a);
  // A copy of the text without a connection, kept to compare with the text rebuilt later.
  const std::string off = a->text(a->kText);
  EXPECT_NE(off.find("UI toolkit version 6."), std::string::npos) << off;
  EXPECT_NE(off.find("Library store version"), std::string::npos) << off;
  // Each header label has its number beside it.
  const std::pair<int, std::string> header[] = {
      {a->kVersion, "Version "}, {a->kToolkitVersion, "Toolkit version "}, {a->kStoreVersion, "Library store version "}};
  // The pattern wants five numbers joined by dots right after the label, such as 1.2.3.4.5; four
  // would fail. What follows them is not checked.
  for (const auto& [index, label] : header)
    EXPECT_TRUE(std::regex_search(a->text(index), std::regex("^" + label + "[0-9]+(\\.[0-9]+){4}"))) << a->text(index);
  type({".CONNECT DATABASE /"});
  ASSERT_TRUE(qz::qzpocisconnected(ui->env(), *host->cx, 0)) << pane();
  // The box is still open from before, so this also shows that opening it again refreshes its text
  // without a close in between.
  ASSERT_EQ(dialogs::AboutBox::open(*ui), a);  // open again: rebuilt
  const std::string on = a->text(a->kText);
  EXPECT_EQ(on.size() > off.size(), true) << on;
  click(*a, a->kClose);
  EXPECT_FALSE(a->isOpen());
}

}  // namespace
