// Enter and Escape in dialogs, and the connect strings the Connect dialog
// takes: what a user types at the prompt works in the dialog too.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <Qsci/qsciscintilla.h>

#include "fixture.h"
#include "common/env.h"
#include "dialogs/qzucn.h"
#include "dialogs/qzugl.h"
#include "dialogs/qzugs.h"
#include "foundation/qzpoc.h"
#include "toolkit/editor.h"
#include "toolkit/controls.h"
#include "ui/qzupw.h"
#include "ui/qzusw.h"

using namespace uitest;

namespace {

struct DialogKeys : Ide {
  QLineEdit* field(dialogs::Dialog& d, int index) { return qobject_cast<QLineEdit*>(session->widget(d.control(index))); }
  void typeInto(dialogs::Dialog& d, int index, const std::string& text) {
    QLineEdit* f = field(d, index);
    ASSERT_TRUE(f) << index;
    f->setFocus();
    f->clear();
    QTest::keyClicks(f, QString::fromStdString(text));
  }
  void makeUser(const std::string& user, const std::string& password) {
    type({"CREATE USER " + user + " IDENTIFIED BY \"" + password + "\";", "GRANT CREATE SESSION TO " + user + ";"});
  }
  std::string connectedAs() { return host->cx->connectString.value_or(""); }
};

TEST_F(DialogKeys, EnterIsOkAndEscapeIsCancel) {
  // Go to line on an editor: Enter in the field moves the caret and closes.
  ui::ProgramUnitEditor editor(*ui);
  ui->currentSourceView = editor.editorView();
  toolkit::editor::Attributes text;
  text.mask = toolkit::editor::Text;
  text.text = "a\nb\nc\nd\n";
  toolkit::editor::set(*session, editor.editorView(), text);
  auto* g = dialogs::GoToLineDialog::open(*ui);
  ASSERT_TRUE(g);
  typeInto(*g, g->kField, "3");
  QTest::keyClick(field(*g, g->kField), Qt::Key_Return);
  EXPECT_FALSE(g->isOpen());
  toolkit::editor::Attributes caret;
  caret.mask = toolkit::editor::Caret;
  toolkit::editor::get(*session, editor.editorView(), caret);
  EXPECT_EQ(caret.caret.line, 3);

  // Escape cancels, whatever has the focus; so does Enter on Cancel.
  g = dialogs::GoToLineDialog::open(*ui);
  typeInto(*g, g->kField, "1");
  QTest::keyClick(field(*g, g->kField), Qt::Key_Escape);
  EXPECT_FALSE(g->isOpen());
  toolkit::editor::get(*session, editor.editorView(), caret);
  EXPECT_EQ(caret.caret.line, 3);
  g = dialogs::GoToLineDialog::open(*ui);
  typeInto(*g, g->kField, "1");
  auto* cancel = qobject_cast<QPushButton*>(session->widget(g->control(g->kCancel)));
  ASSERT_TRUE(cancel);
  cancel->setFocus();
  QTest::keyClick(cancel, Qt::Key_Return);
  EXPECT_FALSE(g->isOpen());
  toolkit::editor::get(*session, editor.editorView(), caret);
  EXPECT_EQ(caret.caret.line, 3);
  // Keypad Enter is Enter; Ctrl+Enter is not the dialog's.
  g = dialogs::GoToLineDialog::open(*ui);
  typeInto(*g, g->kField, "2");
  QTest::keyClick(field(*g, g->kField), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(g->isOpen());
  QTest::keyClick(field(*g, g->kField), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_FALSE(g->isOpen());
  toolkit::editor::get(*session, editor.editorView(), caret);
  EXPECT_EQ(caret.caret.line, 2);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(DialogKeys, TheConnectDialogTakesWhatThePromptTakes) {
  makeUser("tig", "tig!er");
  makeUser("pun", "a;b%c&d'e");
  const std::size_t made = pane().size();  // the passwords were typed to make the users
  struct Case {
    const char *user, *password, *as;
  } cases[] = {
      {"tig", "tig!er", "tig"},
      {"pun", "a;b%c&d'e", "pun"},
      {"/", "", "/"},          // the operating system's logon
      {"tig/tig!er", "", "tig"},  // a whole string in the user field
  };
  for (const Case& c : cases) {
    auto* d = dialogs::ConnectDialog::open(*ui);
    ASSERT_TRUE(d);
    typeInto(*d, d->kUser, c.user);
    typeInto(*d, d->kPassword, c.password);
    QTest::keyClick(field(*d, d->kPassword), Qt::Key_Return);
    EXPECT_FALSE(d->isOpen()) << c.user << ": " << ui->errorAlertText();
    EXPECT_TRUE(alerts.empty()) << c.user << ": " << alerts.front();
    EXPECT_EQ(connectedAs(), c.as) << c.user;
    ui->env().errors().clear();
  }
  EXPECT_EQ(pane().substr(made).find("tig!er"), std::string::npos) << pane();

  // What the command line would change is refused, never sent changed: an
  // empty part ("//") would log on with another password.
  auto* d = dialogs::ConnectDialog::open(*ui);
  typeInto(*d, d->kUser, "tig");
  for (const char* bad : {"/tig!er", "tig er", "a,b"}) {
    typeInto(*d, d->kPassword, bad);
    EXPECT_EQ(d->accept(), dialogs::kCnCharacters) << bad;
    EXPECT_TRUE(d->isOpen());
    ui->env().errors().clear();
  }
  EXPECT_EQ(connectedAs(), "tig");

  // The three fields start at one column.
  const int x = field(*d, d->kUser)->mapTo(session->widget(d->window()), QPoint()).x();
  for (int f : {d->kPassword, d->kDatabase})
    EXPECT_EQ(field(*d, f)->mapTo(session->widget(d->window()), QPoint()).x(), x) << f;
}

TEST_F(DialogKeys, GlobalSearchOffersOnlyTheDevelopersNamespaces) {
  auto* g = dialogs::GlobalSearch::open(*ui);
  ASSERT_TRUE(g);
  std::vector<std::string> rows;
  toolkit::controls::items(*session, g->control(g->kNamespaces), rows);
  ASSERT_FALSE(rows.empty());
  for (const std::string& r : rows) EXPECT_EQ(r.find("QNT_TBZ_OWNERS_NAMESPACES"), std::string::npos) << r;
  // Escape closes it as every dialog.
  QTest::keyClick(session->widget(g->control(g->kFind)), Qt::Key_Escape);
  EXPECT_FALSE(g->isOpen());
}

TEST_F(DialogKeys, CtrlSSavesTheStoredUnit) {
  ui::StoredUnitEditor sw(*ui);
  ASSERT_TRUE(sw.loaded());
  sw.open();
  QWidget* w = session->widget(sw.window());
  w->activateWindow();
  QApplication::setActiveWindow(w);
  auto* b = w->findChild<QPushButton*>("qzuswv0");  // New
  ASSERT_TRUE(b);
  QTest::mouseClick(b, Qt::LeftButton);
  auto* text = qobject_cast<QsciScintilla*>(session->widget(sw.editorView()));
  ASSERT_TRUE(text);
  text->setFocus();
  const std::string typed = "PROCEDURE keyed IS\nBEGIN\n  NULL;\nEND;";
  text->setText(QString::fromStdString(typed));
  ASSERT_TRUE(sw.modified());
  QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(sw.lastSent(), "CREATE OR REPLACE\n" + typed + "\n");
  EXPECT_FALSE(sw.modified());
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

}  // namespace
