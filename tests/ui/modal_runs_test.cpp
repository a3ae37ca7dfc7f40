// Modal runs driven only through the window system: while a dialog runs
// modal it is the one window taking input (the wizard behind it and the
// main window drop clicks), a dialog it opens takes input in turn, and the
// object type wizard makes a type from File -> New with mouse and keys.
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>

#include <functional>

#include "dialogs/qzund.h"
#include "dialogs/qzuta.h"
#include "dialogs/qzutm.h"
#include "dialogs/qzutw.h"
#include "foundation/qzpoc.h"
#include "toolkit/controls.h"
#include "window_input.h"
#include "windows_fixture.h"

using namespace uitest;

namespace {

struct ModalRuns : Windows {
  void SetUp() override {
    Windows::SetUp();
    ASSERT_EQ(qz::qzpoclogon(ui->env(), *host->cx, "/", 0, 0), 0u) << ui->errorAlertText();
    ASSERT_TRUE(main->show());
    QApplication::processEvents();
  }
  dialogs::TypeWizard* wizard() { return dialogs::TypeWizard::running(*ui); }
  QWidget* wizardWindow() { return wizard() ? widget(wizard()->window()) : nullptr; }
  QWidget* wizardView(const char* name) { return session->widget(wizard()->view(name)); }
  QPushButton* wizardButton(const char* name) {
    QWidget* w = wizardWindow();
    return w ? w->findChild<QPushButton*>(name) : nullptr;
  }
  int page() { return session->wizardCurrent(wizard()->window()); }
  // Runs `steps` once the modal loop the next click starts is running.
  static void inNextLoop(std::function<void()> steps) { QTimer::singleShot(0, std::move(steps)); }
  std::string query(const std::string& sql) {
    const std::size_t before = pane().size();
    win->typeAtPrompt(sql + "\n");
    return pane().substr(before);
  }
};

// The wizard from File -> New, every step a click or a key: an attribute
// typed into the attribute dialog, a method into the method dialog, a
// default restriction ticked in the options dialog, then Finish. While each
// of those dialogs runs, the wizard and the main window take no click.
TEST_F(ModalRuns, ObjectTypeMadeWithTheWizardFromNewWithMouseAndKeys) {
  item(main->window(), "file/new")->trigger();
  auto* nd = dialogs::findModule<dialogs::NewDialog>(*ui);
  ASSERT_TRUE(nd && nd->isOpen());
  QWidget* ndw = widget(nd->window());
  QTableWidget* table = nullptr;
  QTableWidgetItem* row = nullptr;
  for (QTableWidget* t : ndw->findChildren<QTableWidget*>())
    for (QTableWidgetItem* i : t->findItems(QString::fromStdString(nd->labelOf(dialogs::kNewObjectType)), Qt::MatchExactly))
      if (t->isVisible()) table = t, row = i;
  ASSERT_TRUE(row);
  clickThrough(table->viewport(), table->visualItemRect(row).center());

  std::string review;
  bool stepsRan = false;
  inNextLoop([&] {
    ASSERT_TRUE(wizard());
    EXPECT_TRUE(isModalWindow(wizardWindow()));
    // The main window behind takes no click: its tree keeps its current row.
    auto* navTree = qobject_cast<QTreeView*>(tree(*main->navigator()));
    ASSERT_TRUE(navTree);
    const QModelIndex current = navTree->currentIndex();
    const QModelIndex other = navTree->indexBelow(current.isValid() ? current : navTree->model()->index(0, 0));
    ASSERT_TRUE(other.isValid());
    clickThrough(navTree->viewport(), navTree->visualRect(other).center());
    EXPECT_EQ(navTree->currentIndex(), current);
    clickThrough(wizardButton("next"));  // welcome
    ASSERT_EQ(page(), dialogs::kTwName);
    clickThrough(wizardView("qzutw_p1_fi"));
    typeThrough(wizardWindow(), "pt_t");
    clickThrough(wizardButton("next"));
    ASSERT_EQ(page(), dialogs::kTwAttributes) << ui->errorAlertText();

    inNextLoop([&] {
      auto* d = dialogs::findModule<dialogs::AttributeDialog>(*ui);
      ASSERT_TRUE(d && d->isOpen());
      QWidget* dw = widget(d->window());
      EXPECT_TRUE(isModalWindow(dw));
      // The wizard's Cancel behind the dialog is blocked.
      clickThrough(wizardButton("cancel"));
      EXPECT_TRUE(d->isOpen());
      ASSERT_TRUE(wizard() && session->isShown(wizard()->window()));
      // OK without a name keeps the dialog open; then a name typed.
      clickThrough(session->widget(d->control(d->kOk)));
      EXPECT_TRUE(d->isOpen());
      ui->env().errors().clear();
      alerts.clear();
      clickThrough(session->widget(d->control(d->kName)));
      typeThrough(dw, "SIDE");
      clickThrough(session->widget(d->control(d->kOk)));
      EXPECT_FALSE(d->isOpen()) << ui->errorAlertText();
    });
    clickThrough(wizardView("qzutw_p2_pb0"));  // Add...
    auto* attrs = qobject_cast<QListWidget*>(wizardView("qzutw_p2_tl"));
    ASSERT_TRUE(attrs);
    ASSERT_EQ(attrs->count(), 1);
    EXPECT_TRUE(attrs->item(0)->text().startsWith("SIDE")) << attrs->item(0)->text().toStdString();
    EXPECT_TRUE(isModalWindow(wizardWindow()));

    clickThrough(wizardButton("next"));
    ASSERT_EQ(page(), dialogs::kTwMethods);
    inNextLoop([&] {
      auto* d = dialogs::findModule<dialogs::MethodDialog>(*ui);
      ASSERT_TRUE(d && d->isOpen());
      QWidget* dw = widget(d->window());
      EXPECT_TRUE(isModalWindow(dw));
      clickThrough(session->widget(d->view("mname_fi")));
      typeThrough(dw, "GROW");
      keyThrough(dw, Qt::Key_Return);  // OK
      EXPECT_FALSE(d->isOpen()) << ui->errorAlertText();
    });
    clickThrough(wizardView("qzutw_p3_pb0"));  // Add...
    auto* methods = qobject_cast<QListWidget*>(wizardView("qzutw_p3_tl"));
    ASSERT_TRUE(methods);
    ASSERT_EQ(methods->count(), 1);

    inNextLoop([&] {
      auto* d = dialogs::findModule<dialogs::TypeOptionsDialog>(*ui);
      ASSERT_TRUE(d && d->isOpen());
      EXPECT_TRUE(isModalWindow(widget(d->window())));
      auto* rnds = qobject_cast<QCheckBox*>(session->widget(d->control(d->kRnds)));
      ASSERT_TRUE(rnds);
      const bool was = rnds->isChecked();
      clickThrough(rnds);
      EXPECT_NE(rnds->isChecked(), was);
      clickThrough(session->widget(d->control(d->kOk)));
      EXPECT_FALSE(d->isOpen());
    });
    clickThrough(wizardView("qzutw_p3_pb"));  // Options...

    clickThrough(wizardButton("next"));
    ASSERT_EQ(page(), dialogs::kTwReview);
    review = wizard()->review();
    stepsRan = true;
    clickThrough(wizardButton("finish"));
  });
  clickThrough(ndw->findChild<QPushButton*>("qzundv1"));  // OK: the wizard runs
  ASSERT_TRUE(stepsRan);
  EXPECT_FALSE(wizard());
  EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
  EXPECT_NE(review.find(".PT_T AS OBJECT (\n  SIDE VARCHAR2("), std::string::npos) << review;
  EXPECT_NE(review.find("MEMBER PROCEDURE GROW"), std::string::npos) << review;
  EXPECT_NE(review.find("PRAGMA RESTRICT_REFERENCES (DEFAULT, RNDS)"), std::string::npos) << review;
  EXPECT_NE(query("SELECT object_type, status FROM all_objects WHERE object_name = 'PT_T';").find("\nTYPE"),
            std::string::npos)
      << pane();
}

// The collection road with mouse and keys: a VARRAY of ten VARCHAR2(20).
TEST_F(ModalRuns, CollectionTypeMadeWithMouseAndKeys) {
  std::string review;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(wizard());
    clickThrough(wizardButton("next"));
    clickThrough(wizardView("qzutw_p1_fi"));
    typeThrough(wizardWindow(), "NAMES_T");
    clickThrough(wizardView("qzutw_p1_rb1"));  // Collection type
    clickThrough(wizardButton("next"));
    ASSERT_EQ(page(), dialogs::kTwCollection) << ui->errorAlertText();
    clickThrough(wizardView("qzutw_p4_rb1"));  // VARRAY
    QWidget* limit = wizardView("qzutw_p4_sn0");
    ASSERT_TRUE(limit->isEnabled());
    clickThrough(limit);
    keyThrough(wizardWindow(), Qt::Key_A, Qt::ControlModifier);
    typeThrough(wizardWindow(), "10");
    clickThrough(wizardView("qzutw_p4_sn2"));  // Length
    keyThrough(wizardWindow(), Qt::Key_A, Qt::ControlModifier);
    typeThrough(wizardWindow(), "20");
    clickThrough(wizardButton("next"));
    ASSERT_EQ(page(), dialogs::kTwReview) << ui->errorAlertText();
    review = wizard()->review();
    clickThrough(wizardButton("finish"));
  });
  dialogs::TypeWizard::open(*ui, nullptr, [](const dialogs::CreatedUnit&) {});
  EXPECT_FALSE(wizard());
  EXPECT_NE(review.find(".NAMES_T AS VARRAY(10) OF VARCHAR2(20);"), std::string::npos) << review;
  EXPECT_NE(query("SELECT object_type FROM all_objects WHERE object_name = 'NAMES_T';").find("\nTYPE"),
            std::string::npos)
      << pane();
}

// Cancel in each of the wizard's dialogs (and Escape) leaves the type as
// it was; the wizard's own Cancel, reached once the dialog is gone, ends it
// without a type.
TEST_F(ModalRuns, CancelledDialogsChangeNothingAndTheWizardCancels) {
  bool ran = false;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(wizard());
    clickThrough(wizardButton("next"));
    clickThrough(wizardView("qzutw_p1_fi"));
    typeThrough(wizardWindow(), "nt_t");
    clickThrough(wizardButton("next"));
    ASSERT_EQ(page(), dialogs::kTwAttributes);
    inNextLoop([&] {
      auto* d = dialogs::findModule<dialogs::AttributeDialog>(*ui);
      ASSERT_TRUE(d && d->isOpen());
      typeThrough(widget(d->window()), "gone");
      clickThrough(session->widget(d->control(d->kCancel)));
      EXPECT_FALSE(d->isOpen());
    });
    clickThrough(wizardView("qzutw_p2_pb0"));
    EXPECT_EQ(qobject_cast<QListWidget*>(wizardView("qzutw_p2_tl"))->count(), 0);
    inNextLoop([&] {
      auto* d = dialogs::findModule<dialogs::AttributeDialog>(*ui);
      ASSERT_TRUE(d && d->isOpen());
      typeThrough(widget(d->window()), "gone");
      keyThrough(widget(d->window()), Qt::Key_Escape);
      EXPECT_FALSE(d->isOpen());
    });
    clickThrough(wizardView("qzutw_p2_pb0"));
    EXPECT_EQ(qobject_cast<QListWidget*>(wizardView("qzutw_p2_tl"))->count(), 0);
    // With no dialog up the wizard takes its own clicks again.
    EXPECT_TRUE(isModalWindow(wizardWindow()));
    ran = true;
    clickThrough(wizardButton("cancel"));
  });
  dialogs::TypeWizard::open(*ui, nullptr, [](const dialogs::CreatedUnit&) {});
  EXPECT_TRUE(ran);
  EXPECT_FALSE(wizard());
  const std::string listed = query("SELECT object_type FROM all_objects WHERE object_name = 'NT_T';");
  EXPECT_NE(listed.find("No rows."), std::string::npos) << listed;
}

// Help asked from inside a modal run comes up above it and takes input;
// once it is closed the wizard is the modal window again.
TEST_F(ModalRuns, HelpFromTheWizardTakesInput) {
  bool ran = false;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(wizard());
    clickThrough(wizardButton("help"));
    QWidget* help = QApplication::activeModalWidget();
    ASSERT_TRUE(help && help != wizardWindow());
    EXPECT_TRUE(isModalWindow(help));
    // The wizard behind the help takes no click.
    clickThrough(wizardButton("next"));
    EXPECT_EQ(page(), dialogs::kTwWelcome);
    help->close();
    QApplication::processEvents();
    EXPECT_TRUE(isModalWindow(wizardWindow()));
    clickThrough(wizardButton("next"));
    EXPECT_EQ(page(), dialogs::kTwName);
    ran = true;
    clickThrough(wizardButton("cancel"));
  });
  dialogs::TypeWizard::open(*ui, nullptr, [](const dialogs::CreatedUnit&) {});
  EXPECT_TRUE(ran);
  // Help later, with no modal run, is an ordinary window again.
  ui->help("qzuow");
  QWidget* help = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle().contains("Help")) help = w;
  ASSERT_TRUE(help);
  EXPECT_EQ(help->windowModality(), Qt::NonModal);
  EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
  help->close();
}

}  // namespace
