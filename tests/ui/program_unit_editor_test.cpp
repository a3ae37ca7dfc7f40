// The program-unit editor as a user drives it: an error typed into a unit,
// Compile, the message list, a click on a message, the fix, Compile again.
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <Qsci/qsciscintilla.h>

#include "fixture.h"
#include "margin.h"
#include "toolkit/editor.h"
#include "ui/qzupw.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"
#include "units/qzpns.h"

using namespace uitest;
namespace ed = toolkit::editor;

namespace {

struct Editor : Ide {
  std::unique_ptr<ui::ProgramUnitEditor> pw;
  qz::qzppu* unit = nullptr;
  void SetUp() override {
    Ide::SetUp();
    type({"PROCEDURE greet IS", "BEGIN", "  TEXT_IO.PUT_LINE('hello');", "END;"});
    unit = qz::qzppufind(ui->env(), *host->cx, "GREET", qz::kQzppuProcedures);
    ASSERT_TRUE(unit) << pane();
    pw = std::make_unique<ui::ProgramUnitEditor>(*ui);
    ASSERT_TRUE(pw->loaded());
    pw->open(*unit);
    QApplication::processEvents();
  }
  void TearDown() override {
    pw.reset();
    Ide::TearDown();
  }
  QsciScintilla* text() { return qobject_cast<QsciScintilla*>(session->widget(pw->editorView())); }
  ed::Position caret() {
    ed::Attributes a;
    a.mask = ed::Caret;
    ed::get(*session, pw->editorView(), a);
    return a.caret;
  }
  void click(const char* button) {
    auto* b = session->widget(pw->window())->findChild<QPushButton*>(button);
    ASSERT_TRUE(b && b->isEnabled()) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }
};

TEST_F(Editor, CompileErrorsOpenTheMessagesAndAClickFindsThePlace) {
  EXPECT_EQ(pw->modifiedStatus(), "Not modified");
  EXPECT_EQ(pw->messageShare(), 0);
  // The user types a broken statement at the start of line 3.
  text()->setFocus();
  text()->setCursorPosition(2, 2);
  QTest::keyClicks(text(), "x := ;");
  EXPECT_EQ(pw->modifiedStatus(), "Modified");
  click("qzupwv0");
  EXPECT_EQ(pw->compileStatus(), "Compiled with errors");
  ASSERT_GT(pw->messageCount(), 0);
  EXPECT_EQ(pw->selectedMessage(), 0);
  EXPECT_NEAR(pw->messageShare(), 40, 2);
  const ed::Position first = caret();
  EXPECT_EQ(first.line, 3);
  auto* list = session->widget(pw->window())->findChild<QListWidget*>("qzupwv16");
  ASSERT_TRUE(list);
  QApplication::processEvents();
  EXPECT_TRUE(session->widget(pw->window())->grab().save(QString(QZ_SHOTS) + "/qzupw_errors.png"));

  // Elsewhere, then a click on the message: the caret is back on its line.
  text()->setCursorPosition(0, 0);
  list->setCurrentRow(-1);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
  EXPECT_EQ(caret(), first);
  // Enter on the selected message goes there again and gives the text the focus.
  text()->setCursorPosition(0, 0);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(caret(), first);

  // The fix, and Compile: compiled, applied, not modified.
  text()->setSelection(2, 2, 2, 8);
  QTest::keyClicks(text(), "NULL;");
  click("qzupwv0");
  EXPECT_EQ(pw->compileStatus(), "Compiled");
  EXPECT_EQ(pw->modifiedStatus(), "Not modified");
  EXPECT_EQ(pw->messageCount(), 0) << text()->text().toStdString() << list->item(0)->text().toStdString();
  EXPECT_EQ(pw->messageShare(), 0);
  EXPECT_NE(unit->source.value_or("").find("NULL;"), std::string::npos) << unit->source.value_or("");
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(Editor, CloseAsksAboutEditsAndCancelKeepsThem) {
  pw->applyWithoutAsking = false;
  int asked = 0;
  ui->confirmHook = [&](common::MsgCode, std::string_view, int) {
    ++asked;
    return 3;  // Cancel
  };
  text()->setCursorPosition(0, 0);
  QTest::keyClicks(text(), "-- note");
  QTest::keyClick(text(), Qt::Key_Return);
  EXPECT_EQ(pw->close(), qz::kQzppuCancelled);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(pw->copy());
  EXPECT_EQ(text()->text(0).toStdString(), "-- note\n");
  // Revert (answer 2) drops the edit and closes.
  ui->confirmHook = [](common::MsgCode, std::string_view, int) { return 2; };
  EXPECT_EQ(pw->close(), 0);
  EXPECT_EQ(pw->copy(), nullptr);
  EXPECT_EQ(unit->source.value_or("").find("-- note"), std::string::npos);
}

TEST_F(Editor, CancelDuringAQuitKeepsTheEditsAndStopsTheQuit) {
  pw->applyWithoutAsking = false;
  int answer = 3;  // Cancel
  // The editor's question at the quit gets the answer; quitting with the
  // session's units is agreed to.
  ui->confirmHook = [&](common::MsgCode code, std::string_view, int) {
    return code == ui::kUpwQuitQuestion ? answer : 1;
  };
  text()->setCursorPosition(0, 0);
  QTest::keyClicks(text(), "-- kept");
  win->typeAtPrompt(".quit\n");
  QApplication::processEvents();
  ASSERT_TRUE(pw->loaded());
  EXPECT_TRUE(pw->copy());
  EXPECT_EQ(text()->text(0).toStdString().substr(0, 7), "-- kept");
  EXPECT_TRUE(win->loaded() && win->isOpen());
  // No this time: the edits go with the window, and so does every window.
  answer = 2;
  win->typeAtPrompt(".quit\n");
  QApplication::processEvents();
  EXPECT_FALSE(pw->loaded());
  EXPECT_FALSE(win->loaded());
  EXPECT_TRUE(ui->registry().empty());
}

// The editor's keys, pressed in its source text, go through the key map:
// compile, the message moves (the bell at either end), revert, apply, Escape
// closing as Close does (asking about edits), Ctrl+Return applying and
// closing.
TEST_F(Editor, KeysCompileMoveRevertApplyAndClose) {
  pw->applyWithoutAsking = false;
  pw->applyAfterCompile = false;
  int asked = 0;
  ui->confirmHook = [&](common::MsgCode, std::string_view, int) {
    ++asked;
    return 3;  // Cancel: keep editing
  };
  text()->setFocus();
  text()->setCursorPosition(2, 2);
  QTest::keyClicks(text(), "x := 1; y := 2;");
  QTest::keyClick(text(), Qt::Key_F7);
  EXPECT_EQ(pw->compileStatus(), "Compiled with errors");
  ASSERT_EQ(pw->messageCount(), 2);
  EXPECT_EQ(pw->selectedMessage(), 0);
  // Up at the first message and Down at the last stay where they are.
  struct Move { Qt::KeyboardModifiers with; int expected; };
  for (const Move& m : {Move{Qt::ShiftModifier, 0}, Move{{}, 1}, Move{{}, 1}, Move{Qt::ShiftModifier, 0}}) {
    QTest::keyClick(text(), Qt::Key_F4, m.with);
    EXPECT_EQ(pw->selectedMessage(), m.expected);
  }
  EXPECT_EQ(text()->text(2).toStdString().substr(0, 17), "  x := 1; y := 2;");  // no key reached the text

  QTest::keyClick(text(), Qt::Key_F8, Qt::ShiftModifier);
  EXPECT_EQ(pw->modifiedStatus(), "Not modified");
  EXPECT_EQ(text()->text(2).toStdString(), "  TEXT_IO.PUT_LINE('hello');\n");

  text()->setCursorPosition(0, 0);
  QTest::keyClicks(text(), "-- one");
  QTest::keyClick(text(), Qt::Key_F8);
  EXPECT_EQ(pw->modifiedStatus(), "Not modified");
  EXPECT_EQ(unit->source.value_or("").rfind("-- one", 0), 0u) << unit->source.value_or("");

  QTest::keyClicks(text(), " two");
  QTest::keyClick(text(), Qt::Key_Escape);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(pw->isOpen());
  EXPECT_EQ(unit->source.value_or("").find("two"), std::string::npos);

  QTest::keyClick(text(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_FALSE(pw->isOpen());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(unit->source.value_or("").rfind("-- one two", 0), 0u) << unit->source.value_or("");
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  // The Unit menu names the same keys beside its items.
  std::vector<std::string> items;
  for (QMenu* m : session->widget(pw->window())->findChildren<QMenu*>())
    if (m->objectName().endsWith("unit"))
      for (QAction* a : m->actions()) items.push_back(a->text().toStdString());
  for (const char* shown : {"&Compile\tF7, Ctrl+K", "&Apply\tF8, Ctrl+S", "&Revert\tShift+F8", "&Next Message\tF4"})
    EXPECT_NE(std::find(items.begin(), items.end(), shown), items.end()) << shown;
}

// The icon margin and F9 set and delete the prompt's own breakpoints on the
// unit; the marks follow breakpoints made, disabled and deleted at the
// prompt, and a run stops at a breakpoint set by a click.
TEST_F(Editor, MarginClicksAndF9SetThePromptsBreakpoints) {
  const auto flag = [&](int line) { return iconFlags(*session, pw->editorView()).at(static_cast<std::size_t>(line)); };
  const auto since = [&](std::size_t from) { return pane().substr(from); };
  std::size_t at = pane().size();
  clickIconMargin(text(), 3);
  EXPECT_NE(since(at).find("Breakpoint #1 set at GREET line 3."), std::string::npos) << since(at);
  EXPECT_EQ(flag(3), ed::kIconEnabledAction);
  // A line without code: the prompt says so, and nothing is marked.
  at = pane().size();
  clickIconMargin(text(), 2);
  EXPECT_EQ(flag(2), 0u);
  EXPECT_EQ(since(at).find("set at"), std::string::npos) << since(at);

  at = pane().size();
  type({"BEGIN greet; END;"});
  EXPECT_NE(since(at).find("Breakpoint #1 reached in GREET at line 3."), std::string::npos) << since(at);
  type({".go"});
  EXPECT_NE(pane().find("hello"), std::string::npos);

  // A click on the marked line deletes it.
  clickIconMargin(text(), 3);
  EXPECT_EQ(flag(3), 0u);
  at = pane().size();
  type({".show breakpoints"});
  EXPECT_EQ(since(at).find("GREET"), std::string::npos) << since(at);

  // F9 toggles on the caret's line; the Unit menu lists it with its key.
  text()->setFocus();
  text()->setCursorPosition(2, 4);
  at = pane().size();
  QTest::keyClick(text(), Qt::Key_F9);
  EXPECT_NE(since(at).find("set at GREET line 3."), std::string::npos) << since(at);
  EXPECT_EQ(flag(3), ed::kIconEnabledAction);
  QTest::keyClick(text(), Qt::Key_F9);
  EXPECT_EQ(flag(3), 0u);
  QAction* toggle = nullptr;
  for (QAction* a : session->widget(pw->window())->findChildren<QAction*>())
    if (a->text() == "Toggle &Breakpoint") toggle = a;
  ASSERT_TRUE(toggle);
  EXPECT_EQ(toggle->shortcut(), QKeySequence(Qt::Key_F9));

  // Made, disabled and deleted at the prompt: the margin follows.
  at = pane().size();
  type({".break procedure greet line 3"});
  EXPECT_EQ(flag(3), ed::kIconEnabledAction);
  const std::string made = since(at);
  const std::size_t hash = made.find("Breakpoint #");
  ASSERT_NE(hash, std::string::npos) << made;
  const std::string id = std::to_string(std::stoi(made.substr(hash + 12)));
  type({".disable breakpoint " + id});
  EXPECT_EQ(flag(3), ed::kIconDisabledAction) << pane();
  type({".delete action " + id});
  EXPECT_EQ(flag(3), 0u) << pane();
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// A unit the prompt cannot name from where it stands (another namespace's)
// still gets its breakpoint from the margin, and a run stops there.
TEST_F(Editor, AUnitOfAnotherNamespaceGetsItsBreakpointFromTheMargin) {
  type({".create namespace n1", ".set namespace n1", "PROCEDURE pp IS", "BEGIN", "  TEXT_IO.PUT_LINE('pp');",
        "END;", ".set namespace /"});
  qz::qzpns* n1 = qz::qzpnschild(*host->cx->rootNamespace, "N1");
  ASSERT_TRUE(n1 && n1->units.count() == 1) << pane();
  pw->open(*n1->units.at(0));
  QApplication::processEvents();
  std::size_t at = pane().size();
  clickIconMargin(text(), 3);
  EXPECT_NE(pane().substr(at).find("Breakpoint #1 set at PP line 3."), std::string::npos) << pane().substr(at);
  EXPECT_EQ(iconFlags(*session, pw->editorView()).at(3), ed::kIconEnabledAction);
  at = pane().size();
  type({".set namespace n1", "BEGIN pp; END;"});
  EXPECT_NE(pane().substr(at).find("Breakpoint #1 reached in PP at line 3."), std::string::npos) << pane().substr(at);
  type({".go"});
  clickIconMargin(text(), 3);
  EXPECT_EQ(iconFlags(*session, pw->editorView()).at(3), 0u);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

}  // namespace
