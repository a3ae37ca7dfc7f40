// The stored-unit editor as a developer drives it: a procedure typed into
// the editor, Save, Compile and Drop, each sending its statement (the tables
// of the statement builders), the database then holding the unit or not; a
// save into another owner's schema; an invalid text kept in the editor.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <Qsci/qsciscintilla.h>

#include "alerts.h"
#include "fixture.h"
#include "margin.h"
#include "common/env.h"
#include "toolkit/controls.h"
#include "ui/qzuswops.h"
#include "ui/qzuswstmt.h"
#include "ui/qzusw.h"
#include "ui/qzute.h"

using namespace uitest;

namespace {

struct StoredEditor : Ide {
  std::unique_ptr<ui::StoredUnitEditor> sw;
  void SetUp() override {
    Ide::SetUp();
    sw = std::make_unique<ui::StoredUnitEditor>(*ui);
    ASSERT_TRUE(sw->loaded());
  }
  void TearDown() override {
    sw.reset();
    Ide::TearDown();
  }
  QsciScintilla* text() { return qobject_cast<QsciScintilla*>(session->widget(sw->editorView())); }
  void click(const char* button) {
    auto* b = session->widget(sw->window())->findChild<QPushButton*>(button);
    ASSERT_TRUE(b && b->isEnabled()) << button;
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  std::string query(const std::string& sql) {
    const std::size_t before = pane().size();
    win->typeAtPrompt(sql + "\n");
    return pane().substr(before);
  }
  bool stored(const std::string& owner, const std::string& name) {
    return query("SELECT COUNT(*) AS n FROM all_objects WHERE owner = '" + owner + "' AND object_name = '" + name +
                 "';")
               .find(" 1") != std::string::npos;
  }
};

TEST_F(StoredEditor, NewSaveCompileAndDropAProcedure) {
  sw->open();
  ASSERT_TRUE(sw->isOpen());
  click("qzuswv0");  // New
  text()->setFocus();
  const std::string typed = "PROCEDURE sp IS\nBEGIN\n  NULL;\nEND;";
  text()->setText(QString::fromStdString(typed));
  EXPECT_EQ(sw->modifiedStatus(), "Modified");
  click("qzuswv1");  // Save
  EXPECT_EQ(sw->lastSent(), "CREATE OR REPLACE\n" + typed + "\n");
  EXPECT_EQ(sw->unitName(), "SP");
  EXPECT_FALSE(sw->modified());
  EXPECT_EQ(sw->modifiedStatus(), "Not modified");
  EXPECT_EQ(text()->text().toStdString().substr(0, 15), "PROCEDURE sp IS");
  EXPECT_TRUE(stored(sw->owner(), "SP")) << pane();
  // The Name poplist says the kind as the tree does.
  auto* names = session->widget(sw->window())->findChild<QComboBox*>("qzuswv9");
  ASSERT_TRUE(names);
  EXPECT_GE(names->findText("SP (Procedure)"), 0) << names->currentText().toStdString();
  QApplication::processEvents();
  EXPECT_TRUE(session->widget(sw->window())->grab().save(QString(QZ_SHOTS) + "/qzusw_saved.png"));

  // Compile from the menu: echoed at the prompt.
  toolkit::Event e{toolkit::EventCode::MenuCommand};
  e.window = sw->window();
  e.word2 = 0x6424;
  session->send(e);
  EXPECT_NE(pane().find("ALTER PROCEDURE SP COMPILE;\n"), std::string::npos) << pane();
  EXPECT_EQ(sw->compileStatus(), "Compiled");

  // Drop asks first; no keeps the unit, yes drops it and the editor shows none.
  int answer = 0;
  ui->confirmHook = [&](common::MsgCode, std::string_view q, int) {
    EXPECT_EQ(q, "Drop PROCEDURE SP?");
    return answer;
  };
  click("qzuswv3");
  EXPECT_TRUE(stored(sw->owner(), "SP"));
  answer = 1;
  click("qzuswv3");
  EXPECT_NE(pane().find("DROP PROCEDURE SP;\n"), std::string::npos) << pane();
  EXPECT_FALSE(stored(sw->owner(), "SP")) << pane();
  EXPECT_TRUE(sw->unitName().empty() || sw->unitName() != "SP");
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(StoredEditor, ErrorsShowBelowAndAClickFindsThePlace) {
  sw->open();
  click("qzuswv0");
  text()->setText("PROCEDURE broken IS\nBEGIN\n  nosuch;\nEND;");
  int asked = 0;
  ui->confirmHook = [&](common::MsgCode, std::string_view, int) {
    ++asked;
    return 0;
  };
  click("qzuswv1");
  EXPECT_EQ(sw->unitName(), "BROKEN");
  ASSERT_GT(sw->messageCount(), 0) << pane();
  EXPECT_EQ(sw->compileStatus(), "Compiled with errors");
  EXPECT_NEAR(sw->messageShare(), 40, 2);
  // The stored text is the text sent: kept, nothing asked.
  EXPECT_EQ(asked, 0);
  text()->setCursorPosition(0, 0);
  auto* list = session->widget(sw->window())->findChild<QListWidget*>("qzuswv12");
  ASSERT_TRUE(list);
  list->setFocus();
  list->setCurrentRow(0);
  QTest::keyClick(list, Qt::Key_Return);
  int line = 0, index = 0;
  text()->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 2);
  EXPECT_TRUE(session->widget(sw->window())->grab().save(QString(QZ_SHOTS) + "/qzusw_errors.png"));
  ui->env().errors().clear();
}

TEST_F(StoredEditor, SaveIntoAnotherOwnersSchemaPassesTheCheck) {
  ASSERT_EQ(ui::runStatement(*ui, "CREATE USER \"other one\" IDENTIFIED BY pw;\n"), 0) << pane();
  sw->open("other one");
  ASSERT_EQ(sw->owner(), "other one");
  click("qzuswv0");
  const std::string typed = "PROCEDURE lower_p IS\nBEGIN\n  nosuch;\nEND;";
  text()->setText(QString::fromStdString(typed));
  int asked = 0;
  ui->confirmHook = [&](common::MsgCode, std::string_view, int) {
    ++asked;
    return 0;
  };
  click("qzuswv1");
  EXPECT_EQ(sw->lastSent(), "CREATE OR REPLACE\nPROCEDURE \"other one\".lower_p IS\nBEGIN\n  nosuch;\nEND;\n");
  EXPECT_TRUE(stored("other one", "LOWER_P")) << pane();
  // Invalid, and stored as sent: no "not stored" question, the text stays.
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(sw->unitName(), "LOWER_P");
  EXPECT_FALSE(sw->modified());
  ui->env().errors().clear();
}

TEST_F(StoredEditor, ATextWithoutANameIsKeptAndUnsavedEditsAreAskedAbout) {
  sw->open();
  click("qzuswv0");
  text()->setText("BEGIN NULL; END;");
  click("qzuswv1");
  EXPECT_TRUE(sw->modified());
  EXPECT_EQ(text()->text().toStdString(), "BEGIN NULL; END;");
  ASSERT_FALSE(alerts.empty());
  alerts.clear();
  // Cancel on close keeps the window and the text.
  ui->confirmHook = [](common::MsgCode, std::string_view, int) { return 3; };
  EXPECT_EQ(sw->close(), 3);
  EXPECT_TRUE(sw->isOpen());
  EXPECT_EQ(text()->text().toStdString(), "BEGIN NULL; END;");
  ui->confirmHook = [](common::MsgCode, std::string_view, int) { return 2; };
  EXPECT_EQ(sw->close(), 0);
  EXPECT_FALSE(sw->isOpen());
}

// The keys of the program-unit editor: Escape closes (asking about edits,
// Cancel keeps the window), Ctrl+W closes, F7 compiles, Ctrl+Return saves
// and closes; the help window goes with Escape.
TEST_F(StoredEditor, TheEditorsKeys) {
  int asked = 0;
  ui->confirmHook = [&](common::MsgCode, std::string_view, int) {
    ++asked;
    return 3;  // Cancel
  };
  sw->open();
  click("qzuswv0");  // New
  text()->setFocus();
  text()->setText("PROCEDURE kp IS\nBEGIN\n  NULL;\nEND;");
  QTest::keyClick(text(), Qt::Key_Escape);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(sw->isOpen());
  QTest::keyClick(text(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_FALSE(sw->isOpen());
  EXPECT_EQ(sw->lastSent(), "CREATE OR REPLACE\nPROCEDURE kp IS\nBEGIN\n  NULL;\nEND;\n");

  sw->open(sw->owner(), "KP");
  ASSERT_TRUE(sw->isOpen());
  text()->setFocus();
  QTest::keyClick(text(), Qt::Key_F7);
  EXPECT_NE(pane().find("ALTER PROCEDURE KP COMPILE;\n"), std::string::npos) << pane();
  QTest::keyClick(text(), Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(sw->isOpen());
  sw->open(sw->owner(), "KP");
  QTest::keyClick(text(), Qt::Key_Escape);
  EXPECT_FALSE(sw->isOpen());
  EXPECT_EQ(asked, 1);  // nothing modified: nothing asked

  ui->help("qzusw");
  QWidget* help = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "help" && w->isVisible()) help = w;
  if (!help) GTEST_SKIP() << "no help file";
  help->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(help));
  QTest::keyClick(help, Qt::Key_Escape);
  EXPECT_FALSE(help->isVisible());
}

// A Java source is saved under its name with the Java head (its closing
// brace ends the statement); the database compiles it.
TEST_F(StoredEditor, AJavaSourceIsSavedWithTheJavaHead) {
  const std::string text = "public class Hello {\n  int answer() { return 42; }\n}";
  std::string sent;
  EXPECT_EQ(ui::saveJavaText(*ui, text, ui::kStoredJavaSource, "\"Hello\"", sent), 0) << ui->errorAlertText();
  EXPECT_EQ(sent, "CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED \"Hello\" AS\n" + text + "\n");
  const std::string status =
      query("SELECT status FROM user_objects WHERE object_name = 'Hello' AND object_type = 'JAVA SOURCE';");
  EXPECT_NE(status.find("VALID"), std::string::npos) << pane();
  EXPECT_EQ(status.find("INVALID"), std::string::npos) << query("SELECT text FROM user_errors WHERE name = 'Hello';");
}

std::string fileText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<none>");
}

TEST_F(StoredEditor, ImportAndExportFromTheMenu) {
  QTemporaryDir dir;
  sw->open();
  click("qzuswv0");  // New
  text()->setText("PROCEDURE sp IS\nBEGIN\nEND;");
  auto command = [&](std::uint16_t id) {
    toolkit::Event e{toolkit::EventCode::MenuCommand};
    e.window = sw->window();
    e.word2 = id;
    session->send(e);
  };
  // A file longer than any read block goes in whole at the caret.
  std::string body;
  while (body.size() < 700) body += "  x := 'äöü€';\n";
  QFile in(dir.filePath("body.hvs"));
  ASSERT_TRUE(in.open(QIODevice::WriteOnly));
  in.write(body.data(), static_cast<qint64>(body.size()));
  in.close();
  text()->setCursorPosition(2, 0);
  answerFileDialog("qzute_import", in.fileName());
  command(0x6050);
  EXPECT_EQ(text()->text().toStdString(), "PROCEDURE sp IS\nBEGIN\n" + body + "END;");
  EXPECT_TRUE(alerts.empty());
  // Bytes that are no UTF-8 text: refused, the editor unchanged.
  const std::string kept = text()->text().toStdString();
  QFile bad(dir.filePath("bad.hvs"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("x := '\xff\xfe';\n");
  bad.close();
  answerFileDialog("qzute_import", bad.fileName());
  command(0x6050);
  EXPECT_EQ(text()->text().toStdString(), kept);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("holds no text"), std::string::npos) << alerts[0];
  // Export of a selection of multibyte text, to a name without extension.
  text()->setSelection(2, 8, 2, 12);
  answerFileDialog("qzute_export", dir.filePath("part"));
  command(0x6051);
  EXPECT_EQ(fileText(dir.filePath("part.hvs")), "äöü€");
  // Nothing selected: the whole text, over the old file.
  text()->setCursorPosition(0, 0);
  answerFileDialog("qzute_export", dir.filePath("part.hvs"));
  answerYes();  // the dialog's own question about replacing the file
  command(0x6051);
  EXPECT_EQ(fileText(dir.filePath("part.hvs")), kept);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);  // no temporary file left
}

TEST(TextFiles, AFailedWriteKeepsWhatWasThere) {
  common::Env env;
  QTemporaryDir dir;
  const std::string target = dir.filePath("sub").toStdString();
  ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
  // A directory cannot be replaced by the text; a missing folder cannot
  // take it. Either way nothing is left behind.
  for (const std::string& path : {target, dir.filePath("none/x.hvs").toStdString()}) {
    EXPECT_EQ(ui::writeTextFile(env, path, "text"), ui::kUteCannotWrite) << path;
    env.errors().clear();
  }
  EXPECT_TRUE(QFileInfo(QString::fromStdString(target)).isDir());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 0);
  // Extensions: added only where the name has none.
  EXPECT_EQ(ui::withDefaultExtension("/a/b"), "/a/b.hvs");
  EXPECT_EQ(ui::withDefaultExtension("/a.d/b", "hvd"), "/a.d/b.hvd");
  EXPECT_EQ(ui::withDefaultExtension("/a/b.sql"), "/a/b.sql");
}

// A stored procedure's breakpoints from the margin and F9 are the prompt's:
// a call at the prompt stops there, by CALL and from a block, and the marks
// follow a breakpoint deleted at the prompt.
TEST_F(StoredEditor, MarginClicksAndF9SetBreakpointsThatStopACall) {
  // A connect made at the prompt opens the server's debugging link.
  type({"CREATE OR REPLACE PROCEDURE bump IS", "  k NUMBER := 7;", "BEGIN", "  k := k + 1;", "END;",
        ".connect database /"});
  sw->open("", "BUMP");
  ASSERT_EQ(sw->unitName(), "BUMP");
  QApplication::processEvents();
  const auto flag = [&](int line) { return iconFlags(*session, sw->editorView()).at(static_cast<std::size_t>(line)); };
  const auto since = [&](std::size_t from) { return pane().substr(from); };
  std::size_t at = pane().size();
  clickIconMargin(text(), 4);
  EXPECT_NE(since(at).find("Breakpoint #"), std::string::npos) << since(at);
  EXPECT_NE(since(at).find("line 4."), std::string::npos) << since(at);
  EXPECT_EQ(flag(4), toolkit::editor::kIconEnabledAction);
  EXPECT_EQ(flag(2), 0u);

  // A stop in stored code holds the call: Go is typed at the stop's prompt.
  QPlainTextEdit* v = commandView();
  const auto typeLine = [&](const char* line) {
    v->setFocus();
    QTest::keyClicks(v, line);
    QTest::keyClick(v, Qt::Key_Return);
    QApplication::processEvents();
  };
  for (const char* call : {"CALL bump();", "BEGIN bump; END;"}) {
    at = pane().size();
    bool stopped = false;
    QTimer::singleShot(0, v, [&] {
      stopped = since(at).find("reached in BUMP at line 4.") != std::string::npos;
      typeLine(".go");
    });
    typeLine(call);
    QApplication::processEvents();
    EXPECT_TRUE(stopped) << call << since(at);
  }

  // A click on the marked line deletes the breakpoint: the call runs through.
  clickIconMargin(text(), 4);
  EXPECT_EQ(flag(4), 0u);
  at = pane().size();
  typeLine("CALL bump();");
  EXPECT_EQ(since(at).find("reached"), std::string::npos) << since(at);

  // F9 on the caret's line; deleted at the prompt, the mark goes.
  text()->setFocus();
  text()->setCursorPosition(3, 2);
  at = pane().size();
  QTest::keyClick(text(), Qt::Key_F9);
  const std::string made = since(at);
  const std::size_t hash = made.find("Breakpoint #");
  ASSERT_NE(hash, std::string::npos) << made;
  EXPECT_EQ(flag(4), toolkit::editor::kIconEnabledAction);
  type({".delete action " + std::to_string(std::stoi(made.substr(hash + 12)))});
  EXPECT_EQ(flag(4), 0u) << pane();
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

}  // namespace
