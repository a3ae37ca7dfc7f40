// The library actions on database libraries from the navigator's popups:
// a stored library's Rename, and the Stored Libraries heading's Rename,
// Remove and Grant through their choosers, each chooser run modal and
// driven through the window system; Cancel changes nothing. Names typed in
// lower case are taken as the prompt takes them.
#include <QListWidget>
#include <QTimer>

#include <functional>

#include "dialogs/qzudd.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "units/qzpol.h"
#include "window_input.h"
#include "windows_fixture.h"

using namespace uitest;

namespace {

struct StoredLibraries : Windows {
  std::string user;
  void SetUp() override {
    Windows::SetUp();
    ASSERT_EQ(qz::qzpoclogon(ui->env(), *host->cx, "/", 0, 0), 0u) << ui->errorAlertText();
    user = host->cx->connection->main.service->user();
  }
  nav::Navigator& n() { return *win->navigator(); }
  // The session user's schema under Database Objects, opened as a user
  // opens it, in the navigator of either window.
  Node schema(nav::Navigator& m) {
    Node db = child(m, m.root(), "Database Objects");
    expand(m, db);
    Node me = child(m, db, user);
    expand(m, me);
    return me;
  }
  Node heading(nav::Navigator& m) {
    Node libs = child(m, schema(m), "Stored Libraries");
    expand(m, libs);
    return libs;
  }
  Node heading() { return heading(n()); }
  // Chooses a popup item of the node; `inChooser` runs once the chooser of
  // that resource is up (it must end it).
  void popup(Node node, const char* choice, const char* chooser, std::function<void(dialogs::Dialog&)> inChooser) {
    bool ran = false;
    std::function<void()> wait = [&, chooser] {
      dialogs::Dialog* d = dialogs::find(*ui, chooser);
      if (!d || !d->isOpen()) return QTimer::singleShot(5, wait);
      EXPECT_TRUE(isModalWindow(widget(d->window())));
      QApplication::processEvents();  // the chooser laid out as the user sees it
      ran = true;
      inChooser(*d);
    };
    QTimer::singleShot(5, wait);
    click(n(), node);
    std::vector<std::string> offered;
    chooseInPopup(choice, offered);
    QTest::keyClick(tree(n()), Qt::Key_F10, Qt::ShiftModifier);
    std::string menu;
    for (const std::string& o : offered) menu += o + "; ";
    EXPECT_TRUE(ran) << choice << " in " << menu;
  }
  QWidget* view(dialogs::Dialog& d, int index) { return session->widget(d.control(index)); }
};

TEST_F(StoredLibraries, RenameRemoveAndGrantFromThePopups) {
  type({".CREATE LIB zlib DATABASE", ".SAVE LIB zlib", ".CLOSE LIB zlib"});
  Node libs = heading();
  ASSERT_EQ(labels(n(), libs), std::vector<std::string>{"ZLIB"}) << pane();

  // Rename from the library's popup: Cancel leaves it, OK renames it.
  using C = dialogs::Chooser;
  popup(child(n(), libs, "ZLIB"), "Rena&me...", "qzudd_rename", [&](dialogs::Dialog& d) {
    clickThrough(view(d, C::kSecond));
    typeThrough(widget(d.window()), "ylib");
    clickThrough(view(d, C::kCancel));
  });
  EXPECT_EQ(labels(n(), libs), std::vector<std::string>{"ZLIB"});
  EXPECT_EQ(pane().find(".RENAME"), std::string::npos) << pane();
  popup(child(n(), libs, "ZLIB"), "Rena&me...", "qzudd_rename", [&](dialogs::Dialog& d) {
    EXPECT_EQ(d.text(C::kName), "ZLIB");
    clickThrough(view(d, C::kSecond));
    typeThrough(widget(d.window()), "YLIB");
    clickThrough(view(d, C::kOk));
    EXPECT_FALSE(d.isOpen()) << ui->errorAlertText();
  });
  EXPECT_NE(pane().find(".RENAME LIB ZLIB"), std::string::npos) << pane();
  EXPECT_EQ(labels(n(), libs), std::vector<std::string>{"YLIB"}) << pane();

  // Grant from the heading: the chooser, then the access dialog.
  popup(libs, "&Grant Library...", "qzudd_grant", [&](dialogs::Dialog& d) {
    clickThrough(view(d, C::kName));
    typeThrough(widget(d.window()), "YLIB");
    clickThrough(view(d, C::kOk));
  });
  auto* access = dialogs::findModule<dialogs::AccessDialog>(*ui);
  ASSERT_TRUE(access && access->isOpen()) << ui->errorAlertText();
  EXPECT_EQ(access->object(), "YLIB");
  access->cancel();

  // Remove from the heading: Cancel keeps it, OK deletes it.
  popup(libs, "&Remove Library...", "qzudd_remove", [&](dialogs::Dialog& d) {
    keyThrough(widget(d.window()), Qt::Key_Escape);
    EXPECT_FALSE(d.isOpen());
  });
  EXPECT_EQ(labels(n(), libs), std::vector<std::string>{"YLIB"});
  popup(libs, "&Remove Library...", "qzudd_remove", [&](dialogs::Dialog& d) {
    auto* list = qobject_cast<QListWidget*>(view(d, C::kList));
    ASSERT_TRUE(list);
    const QList<QListWidgetItem*> rows = list->findItems("YLIB", Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    clickThrough(list->viewport(), list->visualItemRect(rows[0]).center());
    clickThrough(view(d, C::kOk));
  });
  EXPECT_TRUE(labels(n(), libs).empty()) << pane() << ui->errorAlertText();
}

// The main window's Navigator menu offers Rename only on a stored library
// and runs the same chooser for it.
TEST_F(StoredLibraries, NavigatorMenuRenamesTheSelectedLibrary) {
  type({".CREATE LIB zlib DATABASE", ".SAVE LIB zlib", ".CLOSE LIB zlib"});
  ASSERT_TRUE(main->show());
  nav::Navigator& m = *main->navigator();
  Node me = schema(m);
  Node libs = child(m, me, "Stored Libraries");
  expand(m, libs);
  QAction* rename = item(main->window(), "navigator/rename");
  ASSERT_TRUE(rename);
  click(m, me);
  EXPECT_FALSE(rename->isEnabled());
  click(m, child(m, libs, "ZLIB"));
  ASSERT_TRUE(rename->isEnabled());
  bool ran = false;
  QTimer::singleShot(0, [&] {
    dialogs::Dialog* d = dialogs::find(*ui, "qzudd_rename");
    ASSERT_TRUE(d && d->isOpen());
    EXPECT_EQ(d->text(dialogs::Chooser::kName), "ZLIB");
    clickThrough(view(*d, dialogs::Chooser::kSecond));
    typeThrough(widget(d->window()), "QLIB");
    keyThrough(widget(d->window()), Qt::Key_Return);
    ran = !d->isOpen();
  });
  rename->trigger();
  EXPECT_TRUE(ran);
  EXPECT_EQ(labels(m, libs), std::vector<std::string>{"QLIB"}) << pane() << ui->errorAlertText();
}

// The rename chooser's fields say what they hold (the library, its new
// name); a new name typed in lower case is folded as at the prompt, so the
// renamed library opens by that name. A double-click on a row of the list
// chooses that library at once.
TEST_F(StoredLibraries, RenameTakesALowerCaseNewNameAndADoubleClickedRow) {
  type({".CREATE LIB dblib1 DATABASE", ".SAVE LIB dblib1", ".CLOSE LIB dblib1"});
  type({".CREATE LIB mylib DATABASE", ".SAVE LIB mylib", ".CLOSE LIB mylib"});
  Node libs = heading();
  ASSERT_EQ(labels(n(), libs), (std::vector<std::string>{"DBLIB1", "MYLIB"})) << pane();
  using C = dialogs::Chooser;
  popup(child(n(), libs, "DBLIB1"), "Rena&me...", "qzudd_rename", [&](dialogs::Dialog& d) {
    EXPECT_EQ(d.text(4), "&Library:");
    EXPECT_EQ(d.text(C::kName), "DBLIB1");
    EXPECT_EQ(d.text(6), "&New name:");
    clickThrough(view(d, C::kSecond));
    typeThrough(widget(d.window()), "dblib2");
    keyThrough(widget(d.window()), Qt::Key_Return);
    EXPECT_FALSE(d.isOpen()) << ui->errorAlertText();
  });
  EXPECT_NE(pane().find(".RENAME LIB DBLIB1 TO dblib2\n"), std::string::npos) << pane();
  EXPECT_EQ(labels(n(), libs), (std::vector<std::string>{"DBLIB2", "MYLIB"})) << pane();
  type({".open lib dblib2 database"});
  EXPECT_EQ(pane().find("QZPLI-18"), std::string::npos) << pane();
  EXPECT_TRUE(qz::qzpcx04ollfind(*host->cx, "DBLIB2")) << pane();
  type({".close lib dblib2"});

  // The Remove chooser from the heading: a double-click on MYLIB removes it,
  // as a click and OK would.
  popup(libs, "&Remove Library...", "qzudd_remove", [&](dialogs::Dialog& d) {
    auto* list = qobject_cast<QListWidget*>(view(d, C::kList));
    ASSERT_TRUE(list);
    const QList<QListWidgetItem*> rows = list->findItems("MYLIB", Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    doubleClickThrough(list->viewport(), list->visualItemRect(rows[0]).center());
    EXPECT_FALSE(d.isOpen());
  });
  EXPECT_NE(pane().find(".DELETE LIB MYLIB\n"), std::string::npos) << pane();
  EXPECT_EQ(labels(n(), libs), std::vector<std::string>{"DBLIB2"}) << pane();
}

// Navigator > Delete is offered on a stored library, as its popup offers it,
// and deletes it once the question is answered Yes (No keeps it).
TEST_F(StoredLibraries, NavigatorMenuDeletesTheSelectedLibrary) {
  type({".CREATE LIB zlib DATABASE", ".SAVE LIB zlib", ".CLOSE LIB zlib"});
  ASSERT_TRUE(main->show());
  nav::Navigator& m = *main->navigator();
  Node libs = heading(m);
  QAction* del = item(main->window(), "navigator/delete");
  ASSERT_TRUE(del);
  click(m, child(m, libs, "ZLIB"));
  ASSERT_TRUE(del->isEnabled());
  answer = 0;
  del->trigger();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("ZLIB"), std::string::npos) << asked[0];
  EXPECT_EQ(labels(m, libs), std::vector<std::string>{"ZLIB"});
  answer = 1;
  del->trigger();
  EXPECT_TRUE(labels(m, libs).empty()) << pane() << ui->errorAlertText();
}

}  // namespace
