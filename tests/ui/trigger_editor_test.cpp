// The trigger editor as a developer drives it: a new row-level INSTEAD OF
// trigger on a view, named by typing, saved (the statement the builder
// makes from the controls) and then firing; an AFTER trigger on a table of
// another owner, lower-case names quoted; a change without a trigger
// refused; drop.
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "alerts.h"
#include "fixture.h"
#include "common/env.h"
#include "toolkit/controls.h"
#include "ui/qzuswops.h"
#include "ui/qzutg.h"

using namespace uitest;
namespace ctl = toolkit::controls;

namespace {

struct Triggers : Ide {
  std::unique_ptr<ui::TriggerEditor> tg;
  void SetUp() override {
    Ide::SetUp();
    tg = std::make_unique<ui::TriggerEditor>(*ui);
    ASSERT_TRUE(tg->loaded());
  }
  void TearDown() override {
    tg.reset();
    Ide::TearDown();
  }
  toolkit::Control v(int n) { return session->findView(tg->window(), "qzutgv" + std::to_string(n)); }
  template <class W>
  W* w(int n) {
    return qobject_cast<W*>(session->widget(v(n)));
  }
  void click(int n) {
    auto* b = w<QPushButton>(n);
    ASSERT_TRUE(b && b->isEnabled()) << n;
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  std::string query(const std::string& sql) {
    const std::size_t before = pane().size();
    win->typeAtPrompt(sql + "\n");
    return pane().substr(before);
  }
  void run(const std::string& sql) { ASSERT_EQ(ui::runStatement(*ui, sql), 0) << sql << pane(); }
};

TEST_F(Triggers, NewInsteadOfTriggerOnAViewIsSavedAndFires) {
  run("CREATE TABLE log_t (n NUMBER);\n");
  run("CREATE TABLE base_t (n NUMBER);\n");
  run("CREATE VIEW \"lower_v\" AS SELECT n FROM base_t;\n");
  tg->open({}, "lower_v", true);
  ASSERT_TRUE(tg->isOpen());
  EXPECT_EQ(tg->base(), "lower_v");
  EXPECT_TRUE(tg->trigger().empty());
  // No trigger: the definition is closed to changes, New is open.
  EXPECT_FALSE(w<QCheckBox>(8)->isEnabled());
  EXPECT_FALSE(w<QPlainTextEdit>(26)->isEnabled());
  EXPECT_TRUE(w<QPushButton>(27)->isEnabled());

  click(27);  // New: INSTEAD OF, row level, a free name typed over
  ASSERT_TRUE(tg->isNew());
  EXPECT_TRUE(w<QRadioButton>(4)->isChecked());
  EXPECT_TRUE(w<QRadioButton>(17)->isChecked());
  EXPECT_FALSE(w<QRadioButton>(2)->isEnabled());
  auto* name = w<QComboBox>(13);
  ASSERT_TRUE(name && name->isEditable());
  name->lineEdit()->selectAll();
  QTest::keyClicks(name->lineEdit(), "v_ins");
  QTest::mouseClick(w<QCheckBox>(8), Qt::LeftButton);  // INSERT
  auto* body = w<QPlainTextEdit>(26);
  body->setPlainText("BEGIN\n  INSERT INTO log_t VALUES (:NEW.n);\nEND;");
  EXPECT_TRUE(tg->modified());
  click(28);  // Save
  EXPECT_EQ(tg->lastStatement(),
            "CREATE OR REPLACE TRIGGER \"v_ins\" INSTEAD OF INSERT ON \"lower_v\" FOR EACH ROW\n"
            "BEGIN\n  INSERT INTO log_t VALUES (:NEW.n);\nEND;\n");
  ASSERT_TRUE(alerts.empty()) << alerts.front();
  EXPECT_FALSE(tg->isNew());
  EXPECT_FALSE(tg->modified());
  EXPECT_EQ(tg->trigger(), "v_ins");
  EXPECT_TRUE(session->widget(tg->window())->grab().save(QString(QZ_SHOTS) + "/qzutg_saved.png"));
  // Read back from the database, then fired by an insert into the view.
  EXPECT_TRUE(w<QCheckBox>(8)->isChecked());
  EXPECT_NE(body->toPlainText().toStdString().find("INSERT INTO log_t"), std::string::npos);
  run("INSERT INTO \"lower_v\" VALUES (42);\n");
  EXPECT_NE(query("SELECT n FROM log_t;").find("42"), std::string::npos) << pane();

  // Export from the menu: the statement, into a file named without an
  // extension, which gets hvd.
  QTemporaryDir dir;
  answerFileDialog("qzute_export", dir.filePath("v_ins"));
  toolkit::Event e{toolkit::EventCode::MenuCommand};
  e.window = tg->window();
  e.word2 = 0x6051;
  session->send(e);
  QFile exported(dir.filePath("v_ins.hvd"));
  ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
  EXPECT_EQ(exported.readAll().toStdString(), tg->lastStatement());

  ui->confirmHook = [](common::MsgCode, std::string_view q, int) {
    EXPECT_EQ(q, "Drop the trigger v_ins?");
    return 1;
  };
  click(30);
  EXPECT_NE(pane().find("DROP TRIGGER \"v_ins\";\n"), std::string::npos) << pane();
  EXPECT_TRUE(tg->trigger().empty());
  EXPECT_NE(query("SELECT COUNT(*) AS n FROM all_triggers WHERE trigger_name = 'v_ins';").find(" 0\n"),
            std::string::npos)
      << pane();
}

TEST_F(Triggers, AfterTriggerOnAnotherOwnersTableQuotesItsNames) {
  run("CREATE USER \"other one\" IDENTIFIED BY pw;\n");
  run("CREATE TABLE \"other one\".\"lower_t\" (n NUMBER, sal NUMBER);\n");
  run("CREATE TABLE audit_t (n NUMBER);\n");
  tg->open("other one", "lower_t", false);
  ASSERT_EQ(tg->owner(), "other one");
  click(27);
  EXPECT_TRUE(w<QRadioButton>(2)->isChecked());   // BEFORE
  EXPECT_TRUE(w<QRadioButton>(16)->isChecked());  // statement level
  QTest::mouseClick(w<QRadioButton>(3), Qt::LeftButton);  // AFTER
  QTest::mouseClick(w<QCheckBox>(8), Qt::LeftButton);
  w<QComboBox>(13)->lineEdit()->setText("t_aud");
  w<QPlainTextEdit>(26)->setPlainText("BEGIN\n  INSERT INTO audit_t VALUES (1);\nEND;");
  click(28);
  ASSERT_TRUE(alerts.empty()) << alerts.front();
  EXPECT_EQ(tg->lastStatement(),
            "CREATE OR REPLACE TRIGGER \"t_aud\" AFTER INSERT ON \"other one\".\"lower_t\"\n"
            "BEGIN\n  INSERT INTO audit_t VALUES (1);\nEND;\n");
  run("INSERT INTO \"other one\".\"lower_t\" VALUES (1, 2);\n");
  EXPECT_NE(query("SELECT COUNT(*) AS n FROM audit_t;").find(" 1"), std::string::npos) << pane();
}

TEST_F(Triggers, UnsavedEditsAreKeptOnCancelAndANewTriggerLeftUnchangedGoes) {
  run("CREATE TABLE t1 (n NUMBER);\n");
  tg->open({}, "T1", false);
  click(27);
  const std::string generated = tg->trigger();
  EXPECT_FALSE(generated.empty());
  // Left unchanged: it goes with the switch, nothing is asked.
  int asked = 0;
  ui->confirmHook = [&](common::MsgCode, std::string_view, int) {
    ++asked;
    return 3;
  };
  tg->open({}, "T1", false);
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(tg->isNew());
  click(27);
  QTest::mouseClick(w<QCheckBox>(9), Qt::LeftButton);
  EXPECT_EQ(tg->close(), 3);  // Cancel: the window and the edit stay
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(tg->isOpen() && tg->modified() && w<QCheckBox>(9)->isChecked());
  ui->confirmHook = [](common::MsgCode, std::string_view, int) { return 2; };
  EXPECT_EQ(tg->close(), 0);
  EXPECT_FALSE(tg->isOpen());
}

}  // namespace
