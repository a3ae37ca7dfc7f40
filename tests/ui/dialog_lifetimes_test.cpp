// Dialogs that hold a library or namespace of the session while they are up:
// when it goes, they drop it and say so instead of reading it after it was
// freed; input reaches them only through the window system.
#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>

#include "common/env.h"
#include "dialogs/qzuad.h"
#include "dialogs/qzugs.h"
#include "dialogs/qzumn.h"
#include "toolkit/controls.h"
#include "window_input.h"
#include "windows_fixture.h"

using namespace uitest;
namespace tc = toolkit::controls;

namespace {

struct Lifetimes : Windows {
  void SetUp() override {
    Windows::SetUp();
    ASSERT_TRUE(main->show());
    QApplication::processEvents();
  }
  QWidget* view(dialogs::Dialog& d, int index) { return session->widget(d.control(index)); }
};

// Navigator -> Save Library As on a library that is then closed behind the
// dialog: the main window takes no click meanwhile, and OK refuses with
// the library's name instead of reading the closed library; Cancel ends it.
TEST_F(Lifetimes, SaveAsRefusesALibraryClosedWhileItRuns) {
  nav::Navigator& n = *main->navigator();
  if (labels(n, n.root()).at(1) != "Libraries") GTEST_SKIP() << "not a tool session";
  dialogs::dispatch(*ui, 0x6002);  // File -> New Library
  Node libs = child(n, n.root(), "Libraries");
  expand(n, libs);
  Node lib = n.outline().next(libs, Relation::FirstChild);
  ASSERT_TRUE(lib) << pane();
  const std::string name = label(n, lib);
  click(n, lib);
  bool ran = false;
  QTimer::singleShot(0, [&] {
    auto* d = dialogs::findModule<dialogs::OpenSaveDialog>(*ui);
    ASSERT_TRUE(d && d->isOpen() && d->saving());
    QWidget* dw = widget(d->window());
    EXPECT_TRUE(isModalWindow(dw));
    // The name field's label carries the mnemonic; no "&" is shown.
    auto* label = dw->findChild<QLabel*>("qzuolv0");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "&Save as:");
    EXPECT_EQ(label->buddy(), view(*d, d->kName));
    // The tree behind takes no click.
    auto* t = qobject_cast<QTreeView*>(tree(n));
    const QModelIndex current = t->currentIndex();
    clickThrough(t->viewport(), t->visualRect(t->model()->index(0, 0)).center());
    EXPECT_EQ(t->currentIndex(), current);
    // The library goes behind the dialog (as a program run may close it).
    type({".CLOSE LIB " + name + " DISCARD"});
    ASSERT_TRUE(labels(n, libs).empty()) << pane();
    alerts.clear();
    clickThrough(view(*d, d->kOk));
    EXPECT_TRUE(d->isOpen());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("The library " + name + " was closed"), std::string::npos) << alerts[0];
    EXPECT_EQ(pane().find(".SAVE LIB"), std::string::npos) << pane();
    ran = true;
    clickThrough(view(*d, d->kCancel));
  });
  item(main->window(), "navigator/saveas")->trigger();
  EXPECT_TRUE(ran);
  EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
}

// Open Library reuses the same window: it shows its own label and offers
// the file systems' library files (what Save As writes) under the first
// filter; after Browse the name field has the focus.
TEST_F(Lifetimes, OpenLibraryShowsItsLabelAndFilter) {
  auto* d = dialogs::OpenSaveDialog::open(*ui);
  ASSERT_TRUE(d && !d->saving());
  QWidget* dw = widget(d->window());
  auto* label = dw->findChild<QLabel*>("qzuolv0");
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "&Library name:");
  auto* lookIn = dw->findChild<QLabel*>("qzuolv3");
  ASSERT_TRUE(lookIn);
  EXPECT_EQ(lookIn->text().indexOf('&'), -1) << lookIn->text().toStdString();
  std::string filters;
  QTimer::singleShot(0, [&] {
    auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(fd);
    filters = fd->nameFilters().join('|').toStdString();
    fd->reject();
  });
  clickThrough(view(*d, d->kBrowse));
  EXPECT_EQ(filters.rfind("Halvec libraries (*.hvl *.hvd)|", 0), 0u) << filters;
  EXPECT_EQ(dw->focusWidget(), view(*d, d->kName));
  d->cancel();
}

// Edit -> Search Program Units, then a listed namespace deleted at the
// prompt: its row goes, the others keep their selection, and Find All
// searches only what is left.
TEST_F(Lifetimes, SearchDropsADeletedNamespacesRow) {
  type({".create namespace gsx", ".set namespace gsx", "PROCEDURE z1 IS BEGIN NULL; END;", ".set namespace /",
        "PROCEDURE z2 IS BEGIN NULL; END;"});
  dialogs::dispatch(*ui, 0x6053);
  auto* g = dialogs::findModule<dialogs::GlobalSearch>(*ui);
  ASSERT_TRUE(g && g->isOpen());
  auto rows = [&] {
    std::vector<std::string> out;
    tc::items(*session, g->control(g->kNamespaces), out);
    return out;
  };
  auto chosen = [&] {
    std::vector<int> out;
    tc::selected(*session, g->control(g->kNamespaces), out);
    return out;
  };
  const std::vector<std::string> before = rows();
  ASSERT_NE(std::find(before.begin(), before.end(), "/GSX"), before.end());
  ASSERT_EQ(chosen().size(), before.size());
  type({".delete namespace gsx"});
  std::vector<std::string> after = before;
  std::erase(after, "/GSX");
  EXPECT_EQ(rows(), after) << pane();
  EXPECT_EQ(chosen().size(), after.size());
  clickThrough(view(*g, g->kFind));
  typeThrough(widget(g->window()), "NULL");
  clickThrough(view(*g, g->kFindAll));
  ASSERT_EQ(g->results().size(), 1u) << ui->errorAlertText();
  EXPECT_NE(g->results()[0].name.find("Z2"), std::string::npos) << g->results()[0].name;
  g->cancel();
}

}  // namespace
