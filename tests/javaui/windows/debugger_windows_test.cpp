// The debugger UI in the windowed environment (the Java frames are not
// shown). Single-process, driven through the Java session's model: a stop
// opens the unit's editor on the line shifted by the unit's leading text,
// with the current-line mark and Go and the steps enabled in the main
// window's menu; a breakpoint set from the editor appears in its margin; a
// step moves the mark; exit clears it and enables Attach again. Then the
// same with halvec --debug-server in its own process, attached through the
// Attach dialog with its printed address and token: the Variables and Watch
// panes show the stop's values, and a stop in a unit only the program holds
// opens a copy of its source fetched over the link.
#include <QAction>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>
#include <Qsci/qsciscintilla.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <span>
#include <vector>

#include "dialogs/qzuow.h"
#include "dialogs/qzupa.h"
#include "fixture.h"
#include "toolkit/codes.h"
#include "toolkit/editor.h"
#include "ui/qzucxopen.h"
#include "ui/qzudshw.h"
#include "ui/qzudshwf.h"
#include "ui/qzupw.h"
#include "ui/qzusw.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"

using namespace uitest;
using java::JType;
using java::JValue;
using java::Ref;
namespace ed = toolkit::editor;

namespace {

// A press of the mouse on the icon margin of an editor's line.
void clickMargin(toolkit::Session& s, toolkit::Control view, int line) {
  auto* e = qobject_cast<QsciScintilla*>(s.widget(view));
  ASSERT_TRUE(e);
  const long pos = e->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1));
  const int y = static_cast<int>(e->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, pos)) + 2;
  QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, QPoint(e->marginWidth(0) + 3, y));
}
void clickMargin(toolkit::Session& s, const ui::ProgramUnitEditor& editor, int line) {
  clickMargin(s, editor.editorView(), line);
}

struct Debugger : Ide {
  dialogs::MainWindow* main = nullptr;  // the IDE's own
  ui::DebuggerUi* debugger = nullptr;
  qz::qzppu* work = nullptr;

  void SetUp() override {
    Ide::SetUp();
    main = &ide->main();
    debugger = &ide->debugger();
    std::string listenHost, listenPort;
    ASSERT_TRUE(debugger->start(listenHost, listenPort)) << ui->errorAlertText();
    EXPECT_EQ(listenHost, "127.0.0.1");
    // A unit whose leading text has three line breaks, which its editor
    // does not show.
    const std::string leading = "-- one\n-- two\n-- three\n";
    const std::string source = "PROCEDURE work IS\nBEGIN\n  NULL;\n  NULL;\n  NULL;\nEND;\n";
    qz::qzppuattrs a;
    a.words(qz::pa::kSource | qz::pa::kSourceLength | qz::pa::kLeading | qz::pa::kLeadingLength);
    a.source.text = source.c_str();
    a.source.length = source.size();
    a.leading.text = leading.c_str();
    a.leading.length = leading.size();
    work = qz::qzppucreate(ui->env(), *host->cx, a);
    ASSERT_TRUE(work);
  }
  qz::qzuds& dbg() { return *debugger->session(); }
  // Runs the event loop until the session's queue is empty.
  void pump() {
    QElapsedTimer t;
    t.start();
    do QApplication::processEvents(QEventLoop::AllEvents, 20);
    while ((dbg().queue->size() > 0) && t.elapsed() < 5000);
    QApplication::processEvents();
  }
  // A menu item of the main window, by its text in the layout.
  QAction* action(std::uint16_t id) {
    static const std::map<std::uint16_t, QString> texts{
        {qz::kCmdAttach, "&Attach..."}, {qz::kCmdGo, "&Go"},        {qz::kCmdInto, "Step &Into"},
        {qz::kCmdOver, "Step &Over"},   {qz::kCmdOut, "Step O&ut"}, {0x6201, "Debug &Console"},
        {0x6202, "&Stack"}};
    for (QAction* a : session_widget()->findChildren<QAction*>())
      if (a->text() == texts.at(id)) return a;
    ADD_FAILURE() << "no menu item " << id;
    static QAction none;
    return &none;
  }
  QWidget* session_widget() { return session->widget(main->window()); }
  bool enabled(std::uint16_t id) { return action(id)->isEnabled(); }
  void menu(std::uint16_t id) {
    toolkit::Event e;
    e.code = toolkit::EventCode::MenuCommand;
    e.window = main->window();
    e.word2 = id;
    session->send(e);
  }
  void modelCall(std::string_view method, std::span<const JValue> args = {}) {
    JValue m = JValue::result(JType::Object, "quorin/tbz/debugger/ui/DebugUIModel");
    ASSERT_EQ(dbg().call("getModel", {}, m), 0u);
    JValue v;
    EXPECT_EQ(dbg().callOn(m.object, method, args, v), 0u) << method;
  }
  // The Java side stops at a line of the unit WORK (over its whole source).
  void stopAt(int line) {
    JValue sargs[] = {JValue::num(2), JValue::str("WORK"), JValue::str(""), JValue::num(0), JValue::str("")};
    stopIn("client", sargs, line);
  }
  // The Java side stops at a line of the source a DbgSource factory makes.
  void stopIn(const char* factory, std::span<const JValue> sargs, int line) {
    java::Helper& h = dbg().helper;
    Ref src, loc, coll;
    ASSERT_EQ(h.findClass("quorin/tbz/debugger/api/DbgSource", src), 0);
    JValue s = JValue::result(JType::Object, "quorin/tbz/debugger/api/DbgSource");
    ASSERT_EQ(h.call(src, {}, factory, sargs, s), 0);
    ASSERT_EQ(h.findClass("quorin/tbz/debugger/api/DbgLocation", loc), 0);
    Ref l;
    JValue largs[] = {JValue::obj("quorin/tbz/debugger/api/DbgSource", s.object), JValue::num(line)};
    ASSERT_EQ(h.newObject(loc, largs, l), 0);
    ASSERT_EQ(h.findClass("java/util/Collections", coll), 0);
    JValue e = JValue::result(JType::Object, "java/util/List");
    ASSERT_EQ(h.call(coll, {}, "emptyList", {}, e), 0);
    JValue args[] = {JValue::obj("quorin/tbz/debugger/api/DbgLocation", l), JValue::obj("java/util/List", e.object),
                     JValue::obj("java/util/List", e.object)};
    modelCall("suspendedAt", args);
    pump();
  }
  // The lines a Java pane shows, as the list's text ("[a, b]").
  std::string paneText(std::string_view pane) {
    JValue m = JValue::result(JType::Object, "quorin/tbz/debugger/ui/DebugUIModel");
    if (dbg().call("getModel", {}, m)) return "(no model)";
    JValue l = JValue::result(JType::Object, "java/util/List");
    JValue args[] = {JValue::str(pane)};
    if (dbg().callOn(m.object, "paneLines", args, l)) return "(no lines)";
    JValue text = JValue::result(JType::Text);
    if (dbg().callOn(l.object, "toString", {}, text)) return "(no text)";
    return text.text;
  }
  std::uint32_t icons(int line) {
    ui::ProgramUnitEditor* e = debugger->editorOf(*work);
    std::uint32_t f = 0;
    if (e) ed::lineIcons(*session, e->editorView(), line, f);
    return f;
  }
  int caretLine() {
    ed::Attributes a;
    a.mask = ed::Caret;
    ed::get(*session, debugger->editorOf(*work)->editorView(), a);
    return a.caret.line;
  }
};

TEST_F(Debugger, StopMarksTheShiftedLineStepMovesItExitClearsIt) {
  // Listening, nothing attached: Attach on, Go and the steps off.
  EXPECT_TRUE(enabled(qz::kCmdAttach));
  EXPECT_FALSE(enabled(qz::kCmdGo));
  EXPECT_FALSE(enabled(qz::kCmdInto));
  // Go is the interpreter's while no program is suspended.
  EXPECT_FALSE(debugger->command(qz::kCmdGo));

  // Java line 5 is editor line 2.
  stopAt(5);
  ASSERT_TRUE(debugger->editorOf(*work));
  EXPECT_EQ(dbg().state, qz::qzudsstate::Suspended);
  EXPECT_EQ(caretLine(), 2);
  EXPECT_EQ(icons(2), ed::kIconCurrentLine);
  EXPECT_TRUE(enabled(qz::kCmdGo) && enabled(qz::kCmdInto) && enabled(qz::kCmdOver) && enabled(qz::kCmdOut));
  EXPECT_FALSE(enabled(qz::kCmdAttach));
  // The console pane was marked shown on the stop.
  EXPECT_TRUE(action(0x6201)->isChecked());

  // A breakpoint set by a click in the margin of the editor's line 4.
  clickMargin(*session, *debugger->editorOf(*work), 4);
  pump();
  EXPECT_EQ(icons(4), ed::kIconEnabledAction);
  // A pane toggled from the menu: its item is checked.
  menu(0x6202);
  pump();
  EXPECT_TRUE(action(0x6202)->isChecked());
  // Offscreen nothing can be embedded: the Java side shows its own frames.
  EXPECT_FALSE(dbg().hostFrames);
  EXPECT_EQ(debugger->frames().count(), 0u);

  // A step: resumed, then stopped two lines further.
  modelCall("resumed");
  pump();
  EXPECT_EQ(icons(2), 0u);
  EXPECT_FALSE(enabled(qz::kCmdGo));
  stopAt(7);
  EXPECT_EQ(icons(4), ed::kIconEnabledAction | ed::kIconCurrentLine);
  EXPECT_EQ(caretLine(), 4);

  // Exit: the mark goes, the breakpoint stays, Attach comes back.
  modelCall("exited");
  pump();
  EXPECT_EQ(icons(4), ed::kIconEnabledAction);
  EXPECT_EQ(dbg().state, qz::qzudsstate::None);
  EXPECT_TRUE(enabled(qz::kCmdAttach));
  EXPECT_FALSE(enabled(qz::kCmdGo));
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(Debugger, StoredUnitEditorMarginTogglesBreakpointsAndShowsTheStop) {
  ui::StoredUnitEditor* sw = ui::openStoredUnitEditor(*ui);
  ASSERT_TRUE(sw);
  ASSERT_EQ(sw->newUnit(), 0);
  auto* text = qobject_cast<QsciScintilla*>(session->widget(sw->editorView()));
  ASSERT_TRUE(text);
  text->setText("PROCEDURE sp IS\nBEGIN\n  NULL;\n  NULL;\nEND;");
  ASSERT_EQ(sw->save(), 0u) << ui->errorAlertText();
  ASSERT_TRUE(sw->hasUnit());
  ASSERT_EQ(sw->unitName(), "SP");
  auto icon = [&](int line) {
    std::uint32_t f = 0;
    ed::lineIcons(*session, sw->editorView(), line, f);
    return f;
  };
  auto breaks = [&] {
    std::vector<qz::qzudsbp> list;
    EXPECT_EQ(qz::qzudsgetbreaks(dbg(), ui::DebuggerUi::storedLocator(sw->owner(), "SP", 0), list), 0u);
    std::vector<int> lines;
    for (const qz::qzudsbp& b : list)
      if (b.enabled) lines.push_back(b.line);
    return lines;
  };
  // Nothing attached: a click in the margin sets the prompt's breakpoint,
  // and the debugger UI's session gets none.
  std::size_t at = pane().size();
  clickMargin(*session, sw->editorView(), 3);
  EXPECT_NE(pane().substr(at).find("Breakpoint #1 set"), std::string::npos) << pane().substr(at);
  EXPECT_EQ(icon(3), ed::kIconEnabledAction);
  pump();
  EXPECT_TRUE(breaks().empty());
  // A stop in the stored unit of an attached program marks its line in the
  // editor showing it; while the program is attached the margin is the
  // session's: a click sets its breakpoint at the line as the stored source
  // counts it, and a text loaded again shows it again.
  JValue sargs[] = {JValue::num(0), JValue::str("SP"), JValue::str(sw->owner())};
  stopIn("stored", sargs, 4);
  EXPECT_TRUE(icon(4) & ed::kIconCurrentLine);
  at = pane().size();
  clickMargin(*session, sw->editorView(), 4);
  pump();
  EXPECT_EQ(icon(4), ed::kIconEnabledAction | ed::kIconCurrentLine);
  EXPECT_EQ(breaks(), std::vector<int>{4});
  EXPECT_EQ(pane().substr(at).find("Breakpoint #"), std::string::npos) << pane().substr(at);
  ed::setLineIcons(*session, sw->editorView(), 4, 0);
  sw->refresh();
  EXPECT_TRUE(icon(4) & ed::kIconEnabledAction);
  modelCall("exited");
  pump();
  EXPECT_FALSE(icon(4) & ed::kIconCurrentLine);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(Debugger, AStopInAUnitTheSessionLacksIsReported) {
  java::Helper& h = dbg().helper;
  Ref src;
  ASSERT_EQ(h.findClass("quorin/tbz/debugger/api/DbgSource", src), 0);
  // Only the name differs from WORK's locator.
  qz::qzudsloc loc = ui::DebuggerUi::locator(ui->env(), *host->cx, *work, 5);
  loc.name = "GONE";
  EXPECT_EQ(debugger->editorFor(loc, false), nullptr);
  EXPECT_EQ(debugger->editorFor(loc, true), nullptr);
  EXPECT_EQ(ui->env().errors().last(), common::msgcode("qzuds", 3));
  ui->env().errors().clear();
  // A stored object is never opened from here.
  loc.owner = "SCOTT";
  EXPECT_EQ(debugger->editorFor(loc, true), nullptr);
  EXPECT_EQ(ui->env().errors().count(), 0);
}

// A program that halvec --debug-server runs, with its printed address line.
struct Program {
  QTemporaryDir work;
  QProcess process;
  QString printed;
  std::string out;

  bool start() {
    QDir(work.path()).mkpath("data");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", work.path());
    env.insert("HALVEC_DATA_DIR", work.path() + "/data");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(work.path());
    process.start(QZ_HALVEC, {"--debug-server"});
    if (!process.waitForStarted(30000)) return false;
    QByteArray first;
    QElapsedTimer t;
    t.start();
    while (!first.contains('\n') && t.elapsed() < 60000) {
      process.waitForReadyRead(500);
      first += process.readAllStandardError();
    }
    printed = QString::fromUtf8(first.left(first.indexOf('\n')));
    return printed.startsWith("Debugger: address ");
  }
  // Everything the program printed so far.
  const std::string& output() {
    out += process.readAllStandardOutput().toStdString();
    out += process.readAllStandardError().toStdString();
    return out;
  }
};

// Stop Program at a stop ends the attached program's run at once (6543)
// and the program takes its next statement; attached to a second program,
// a stop in a unit of the same name shows that program's text, not the
// copy the first one gave. A port that takes the connection and never
// answers is given up within seconds, saying so.
TEST_F(Debugger, StopProgramEndsTheRunAndTheNextProgramShowsItsOwnUnits) {
  auto waitFor = [&](const std::function<bool()>& done) {
    QElapsedTimer w;
    w.start();
    while (!done() && w.elapsed() < 60000) pump();
    return done();
  };
  menu(qz::kCmdAttach);
  auto* dialog = dialogs::findModule<dialogs::AttachProgramDialog>(*ui);
  ASSERT_TRUE(dialog && dialog->isOpen());
  QWidget* address = session->widget(dialog->control(dialogs::AttachProgramDialog::kAddress));
  QWidget* token = session->widget(dialog->control(dialogs::AttachProgramDialog::kToken));
  QWidget* attach = session->widget(dialog->control(dialogs::AttachProgramDialog::kOk));
  ASSERT_TRUE(address && token && attach);

  // A listener that takes connections (the kernel's backlog does) and
  // never writes.
  const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&at), &len), 0);
  QTest::keyClicks(address, QString("127.0.0.1:%1").arg(ntohs(at.sin_port)));
  QTest::keyClicks(token, QString(48, QChar('a')));
  QElapsedTimer took;
  took.start();
  QTest::mouseClick(attach, Qt::LeftButton);
  pump();
  EXPECT_LT(took.elapsed(), 20000);
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.back().rfind("QZUDS-4: The program could not be attached: nothing answered", 0), 0u) << alerts.back();
  EXPECT_EQ(alerts.back().find("token"), std::string::npos) << alerts.back();
  EXPECT_TRUE(dialog->isOpen());
  alerts.clear();
  ::close(silent);

  struct Round {
    std::string source;
    int line;
    std::string mark;  // a text only this program's P has
  };
  const Round rounds[] = {
      {"PROCEDURE p IS\n  x NUMBER := 1;\nBEGIN\n  x := x + 1;\n  TEXT_IO.PUT_LINE('one ' || x);\nEND;\n", 4,
       "'one '"},
      {"PROCEDURE p IS\n  -- two\n  a NUMBER := 10;\n  x NUMBER := 1;\nBEGIN\n  x := a + x;\n"
       "  TEXT_IO.PUT_LINE('two ' || x);\nEND;\n",
       6, "'two '"}};
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.mark);
    Program program;
    ASSERT_TRUE(program.start()) << program.printed.toStdString();
    if (!dialog->isOpen()) {
      menu(qz::kCmdAttach);
      dialog = dialogs::findModule<dialogs::AttachProgramDialog>(*ui);
      ASSERT_TRUE(dialog && dialog->isOpen());
      address = session->widget(dialog->control(dialogs::AttachProgramDialog::kAddress));
      attach = session->widget(dialog->control(dialogs::AttachProgramDialog::kOk));
    }
    dialog->setText(dialogs::AttachProgramDialog::kAddress, "");
    dialog->setText(dialogs::AttachProgramDialog::kToken, "");
    QTest::keyClicks(address, program.printed);
    QTest::mouseClick(attach, Qt::LeftButton);
    pump();
    ASSERT_TRUE(alerts.empty()) << alerts.front();
    program.process.write((r.source + ".break procedure p line " + std::to_string(r.line) + "\n.execute procedure p\n").c_str());
    ASSERT_TRUE(waitFor([&] { return dbg().state == qz::qzudsstate::Suspended; })) << program.output();
    qz::qzppu* p = qz::qzppufind(ui->env(), *host->cx, "P", qz::kQzppuAnyKind);
    ASSERT_TRUE(p);
    ui::ProgramUnitEditor* shown = debugger->editorOf(*p);
    ASSERT_TRUE(shown);
    auto* text = qobject_cast<QsciScintilla*>(session->widget(shown->editorView()));
    ASSERT_TRUE(text);
    EXPECT_NE(text->text().toStdString().find(r.mark), std::string::npos) << text->text().toStdString();
    std::uint32_t f = 0;
    ed::lineIcons(*session, shown->editorView(), r.line, f);
    EXPECT_TRUE(f & ed::kIconCurrentLine);
    // The stack names a unit of the program's session without a module.
    EXPECT_EQ(paneText("Stack"), "[P line " + std::to_string(r.line) + "]");

    // Stop Program: the run ends at once, the program takes the next
    // statement, and the console says so.
    menu(qz::kCmdStop);
    EXPECT_TRUE(waitFor([&] { return program.output().find("6543") != std::string::npos; })) << program.output();
    EXPECT_NE(paneText("Debug Console").find("Stop Program: the run ends"), std::string::npos)
        << paneText("Debug Console");
    program.process.write("TEXT_IO.PUT_LINE('after ' || 6 * 7);\n");
    EXPECT_TRUE(waitFor([&] { return program.output().find("after 42") != std::string::npos; })) << program.output();
    // P never printed its line.
    EXPECT_EQ(program.output().find(r.mark.substr(1, 4)), std::string::npos) << program.output();
    program.process.write(".quit noconfirm\n");
    program.process.closeWriteChannel();
    ASSERT_TRUE(waitFor([&] { return dbg().state == qz::qzudsstate::None; }));
    ASSERT_TRUE(program.process.waitForFinished(60000));
    // A program that quits has ended; its link was not lost.
    ASSERT_TRUE(waitFor([&] { return paneText("Debug Console").find("The program ended.") != std::string::npos; }))
        << paneText("Debug Console");
    EXPECT_EQ(paneText("Debug Console").find("was lost"), std::string::npos) << paneText("Debug Console");
  }
}

// Attached to a program, a stop in its stored code opens a copy of the
// stored source the program sends, with the current line marked.
TEST_F(Debugger, AStopInStoredCodeOfAnAttachedProgramShowsItsSource) {
  auto waitFor = [&](const std::function<bool()>& done) {
    QElapsedTimer w;
    w.start();
    while (!done() && w.elapsed() < 60000) pump();
    return done();
  };
  Program program;
  ASSERT_TRUE(program.start()) << program.printed.toStdString();
  menu(qz::kCmdAttach);
  auto* dialog = dialogs::findModule<dialogs::AttachProgramDialog>(*ui);
  ASSERT_TRUE(dialog && dialog->isOpen());
  QWidget* address = session->widget(dialog->control(dialogs::AttachProgramDialog::kAddress));
  QWidget* attach = session->widget(dialog->control(dialogs::AttachProgramDialog::kOk));
  ASSERT_TRUE(address && attach);
  QTest::keyClicks(address, program.printed);
  QTest::mouseClick(attach, Qt::LeftButton);
  pump();
  ASSERT_TRUE(alerts.empty()) << alerts.front();
  program.process.write(
      "CREATE TABLE emp (id NUMBER, sal NUMBER);\nINSERT INTO emp VALUES (1, 100);\n"
      "CREATE OR REPLACE PROCEDURE bump(p_id NUMBER, amt NUMBER) IS\n  old NUMBER;\nBEGIN\n"
      "  SELECT sal INTO old FROM emp WHERE id = p_id;\n  UPDATE emp SET sal = sal + amt WHERE id = p_id;\nEND;\n/\n"
      ".break procedure bump line 6\nBEGIN bump(1, 10); END;\n");
  ASSERT_TRUE(waitFor([&] { return dbg().state == qz::qzudsstate::Suspended; })) << program.output();
  qz::qzppu* copy = qz::qzppufind(ui->env(), *host->cx, "BUMP", qz::kQzppuAnyKind);
  ASSERT_TRUE(copy) << alerts.size();
  ui::ProgramUnitEditor* shown = debugger->editorOf(*copy);
  ASSERT_TRUE(shown);
  auto* text = qobject_cast<QsciScintilla*>(session->widget(shown->editorView()));
  ASSERT_TRUE(text);
  EXPECT_NE(text->text().toStdString().find("UPDATE emp SET sal = sal + amt"), std::string::npos)
      << text->text().toStdString();
  std::uint32_t f = 0;
  ed::lineIcons(*session, shown->editorView(), 6, f);
  EXPECT_TRUE(f & ed::kIconCurrentLine);
  // The copy is the program's: not editable, and none of the IDE's own units.
  EXPECT_TRUE(text->isReadOnly());
  EXPECT_TRUE(copy->is(qz::kQzppuReadOnly));
  EXPECT_FALSE(qz::qzppulisted(*copy));
  text->setFocus();
  QTest::keyClicks(text, "zz");
  EXPECT_EQ(text->text().toStdString().find("zz"), std::string::npos);
  EXPECT_TRUE(alerts.empty()) << alerts.front();

  // Step Over back into the calling block: its copy shows the stop. At the
  // next stop in BUMP the block's copy keeps no current-line mark.
  auto currentAt = [&](toolkit::Control view, int line) {
    std::uint32_t flags = 0;
    ed::lineIcons(*session, view, line, flags);
    return (flags & ed::kIconCurrentLine) != 0;
  };
  auto blockEditor = [&]() -> ui::ProgramUnitEditor* {
    for (ui::ProgramUnitEditor* e : ui->programUnitEditors) {
      auto* t = qobject_cast<QsciScintilla*>(session->widget(e->editorView()));
      if (t && t->text().startsWith("BEGIN bump(1, 10); END;")) return e;
    }
    return nullptr;
  };
  // F10 typed in the Interpreter window steps the attached program, not the
  // IDE's own interpreter (which has no run).
  QWidget* interpreter = session->widget(win->window());
  interpreter->activateWindow();
  pump();
  QWidget* typedAt = interpreter->focusWidget() ? interpreter->focusWidget() : interpreter;
  const std::size_t before = win->commandPane().text().size();
  QTest::keyClick(typedAt, Qt::Key_F10);
  ASSERT_TRUE(waitFor([&] { return blockEditor() && currentAt(blockEditor()->editorView(), 1); })) << program.output();
  EXPECT_EQ(win->commandPane().text().find("QZPCX-2", before), std::string::npos) << win->commandPane().text();
  const toolkit::Control block = blockEditor()->editorView();
  menu(qz::kCmdGo);
  ASSERT_TRUE(waitFor([&] { return dbg().state != qz::qzudsstate::Suspended; }));
  program.process.write("BEGIN bump(1, 10); END;\n");
  ASSERT_TRUE(waitFor([&] { return dbg().state == qz::qzudsstate::Suspended && currentAt(shown->editorView(), 6); }))
      << program.output();
  EXPECT_FALSE(currentAt(block, 1));
  EXPECT_TRUE(alerts.empty()) << alerts.front();

  // Killed at the stop: the console tells a lost program, not an ended one.
  program.process.kill();
  ASSERT_TRUE(program.process.waitForFinished(60000));
  ASSERT_TRUE(waitFor([&] { return dbg().state == qz::qzudsstate::None; }));
  ASSERT_TRUE(waitFor([&] { return paneText("Debug Console").find("was lost") != std::string::npos; }))
      << paneText("Debug Console");
  EXPECT_EQ(paneText("Debug Console").find("The program ended."), std::string::npos) << paneText("Debug Console");
}

TEST_F(Debugger, AttachedProgramStopsAtAMarginBreakpointStepsRunsToTheCursorAndExits) {
  const std::string source =
      "PROCEDURE p IS\n  n NUMBER := 7;\nBEGIN\n  TEXT_IO.PUT_LINE('one');\n  TEXT_IO.PUT_LINE('two');\n"
      "  TEXT_IO.PUT_LINE('three');\nEND;\n";
  qz::qzppuattrs a;
  a.words(qz::pa::kSource | qz::pa::kSourceLength);
  a.source.text = source.c_str();
  a.source.length = source.size();
  qz::qzppu* p = qz::qzppucreate(ui->env(), *host->cx, a);
  ASSERT_TRUE(p);
  ui::ProgramUnitEditor* editor = debugger->open(*p);
  ASSERT_TRUE(editor);
  // The margin's breakpoint, set by a click before the program is there.
  clickMargin(*session, *editor, 4);
  pump();
  auto icon = [&](int line) {
    std::uint32_t f = 0;
    ed::lineIcons(*session, editor->editorView(), line, f);
    return f;
  };
  EXPECT_EQ(icon(4), ed::kIconEnabledAction);

  QTemporaryDir work;
  QDir(work.path()).mkpath("data");
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", work.path());
  env.insert("HALVEC_DATA_DIR", work.path() + "/data");
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(work.path());
  program.start(QZ_HALVEC, {"--debug-server"});
  ASSERT_TRUE(program.waitForStarted(30000));
  QByteArray first;
  QElapsedTimer t;
  t.start();
  while (!first.contains('\n') && t.elapsed() < 60000) {
    program.waitForReadyRead(500);
    first += program.readAllStandardError();
  }
  const QString printed = QString::fromUtf8(first.left(first.indexOf('\n')));
  ASSERT_TRUE(printed.startsWith("Debugger: address ")) << first.toStdString();

  // Debug > Attach... asks for the address and token in a dialog.
  menu(qz::kCmdAttach);
  auto* dialog = dialogs::findModule<dialogs::AttachProgramDialog>(*ui);
  ASSERT_TRUE(dialog && dialog->isOpen());
  QWidget* address = session->widget(dialog->control(dialogs::AttachProgramDialog::kAddress));
  QWidget* token = session->widget(dialog->control(dialogs::AttachProgramDialog::kToken));
  QWidget* attach = session->widget(dialog->control(dialogs::AttachProgramDialog::kOk));
  ASSERT_TRUE(address && token && attach);
  // A wrong token: the reason is shown, the dialog stays, Attach stays usable.
  const QString wrong = QString(printed).replace(QRegularExpression("token \\S+$"), "token " + QString(48, 'a'));
  QTest::keyClicks(address, wrong);
  QTest::mouseClick(attach, Qt::LeftButton);
  pump();
  ASSERT_FALSE(alerts.empty());
  EXPECT_NE(alerts.back().find("refused the token"), std::string::npos) << alerts.back();
  EXPECT_TRUE(dialog->isOpen());
  EXPECT_TRUE(enabled(qz::kCmdAttach));
  alerts.clear();
  // The printed line pasted whole into Address attaches.
  dialog->setText(dialogs::AttachProgramDialog::kAddress, "");
  dialog->setText(dialogs::AttachProgramDialog::kToken, "");
  QTest::keyClicks(address, printed);
  QTest::mouseClick(attach, Qt::LeftButton);
  pump();
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  EXPECT_FALSE(dialog->isOpen());
  ASSERT_EQ(qz::qzudswatch(dbg(), "n"), 0u);
  program.write((source + ".execute procedure p\n").c_str());

  // Stopped at line 4: the current line with Go and Step on, the Variables
  // and Watch panes filled.
  auto waitFor = [&](const std::function<bool()>& done) {
    QElapsedTimer w;
    w.start();
    while (!done() && w.elapsed() < 60000) pump();
    return done();
  };
  ASSERT_TRUE(waitFor([&] { return dbg().state == qz::qzudsstate::Suspended; }))
      << program.readAllStandardError().toStdString();
  EXPECT_EQ(icon(4), ed::kIconEnabledAction | ed::kIconCurrentLine);
  EXPECT_TRUE(enabled(qz::kCmdGo) && enabled(qz::kCmdOver));
  EXPECT_EQ(paneText("Variables"), "[N = 7]");
  EXPECT_EQ(paneText("Watch"), "[n = 7]");
  // An assignment in the frame shows in both.
  ASSERT_EQ(qz::qzudsassign(dbg(), "n := 8"), 0u);
  EXPECT_EQ(paneText("Variables"), "[N = 8]");
  EXPECT_EQ(paneText("Watch"), "[n = 8]");
  // A step moves the mark to line 5.
  menu(qz::kCmdOver);
  ASSERT_TRUE(waitFor([&] { return dbg().state == qz::qzudsstate::Suspended && (icon(5) & ed::kIconCurrentLine); }));
  EXPECT_EQ(icon(4), ed::kIconEnabledAction);
  // Run to Cursor from the editor: the run stops at the caret's line,
  // which gets the current-line mark and no breakpoint.
  ed::Attributes caret;
  caret.mask = ed::Caret;
  caret.caret = {6, 2};
  ASSERT_EQ(ed::set(*session, editor->editorView(), caret), toolkit::Status::Ok);
  toolkit::Event run;
  run.code = toolkit::EventCode::MenuCommand;
  run.window = editor->window();
  run.word2 = static_cast<std::int32_t>(toolkit::Command::RunToCursor);
  session->send(run);
  ASSERT_TRUE(waitFor([&] { return dbg().state == qz::qzudsstate::Suspended && (icon(6) & ed::kIconCurrentLine); }));
  EXPECT_EQ(icon(6), ed::kIconCurrentLine);
  EXPECT_EQ(icon(5), 0u);
  // A second click on the margin removes the breakpoint of line 4.
  clickMargin(*session, *editor, 4);
  pump();
  EXPECT_EQ(icon(4), 0u);
  // Go runs to the end; a second run passes lines 4 and 6 without a stop.
  // Then a stop in a unit only the program holds: its source comes over
  // the link and the stop shows in a copy of it, with no alert.
  menu(qz::kCmdGo);
  const std::string other = "PROCEDURE q IS\nBEGIN\n  TEXT_IO.PUT_LINE('q');\nEND;\n";
  program.write((".execute procedure p\n" + other + ".break procedure q line 3\n.execute procedure q\n").c_str());
  ASSERT_TRUE(waitFor([&] {
    return dbg().state == qz::qzudsstate::Suspended && qz::qzppufind(ui->env(), *host->cx, "Q", qz::kQzppuAnyKind);
  }));
  qz::qzppu* q = qz::qzppufind(ui->env(), *host->cx, "Q", qz::kQzppuAnyKind);
  ASSERT_TRUE(q);
  ui::ProgramUnitEditor* shown = debugger->editorOf(*q);
  ASSERT_TRUE(shown);
  std::uint32_t qIcons = 0;
  ed::lineIcons(*session, shown->editorView(), 3, qIcons);
  EXPECT_TRUE(qIcons & ed::kIconCurrentLine);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  // Go, then the program quits: the mark goes, Attach is back.
  menu(qz::kCmdGo);
  program.write(".quit noconfirm\n");
  program.closeWriteChannel();
  ASSERT_TRUE(waitFor([&] { return dbg().state == qz::qzudsstate::None; }));
  EXPECT_EQ(icon(6), 0u);
  EXPECT_TRUE(enabled(qz::kCmdAttach));
  EXPECT_FALSE(enabled(qz::kCmdGo));
  ASSERT_TRUE(program.waitForFinished(60000));
  const std::string out = program.readAllStandardOutput().toStdString();
  EXPECT_NE(out.find("one\ntwo\nthree\n"), std::string::npos) << out;
  EXPECT_NE(out.find("three\none\ntwo\nthree\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nq\n"), std::string::npos) << out;
}

}  // namespace
