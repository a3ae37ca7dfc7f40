// Names typed into the dialogs in lower case, as a user types them at the
// prompt: Open Library and Attach Library find the stored library under its
// upper-case name, and the object type wizard folds its members' names so
// that the type and the body it generates use the names as typed.
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>

#include <functional>

#include "dbobjects/qzpow.h"
#include "dialogs/qzuad.h"
#include "dialogs/qzudd.h"
#include "dialogs/qzund.h"
#include "dialogs/qzunu.h"
#include "dialogs/qzuta.h"
#include "dialogs/qzutm.h"
#include "dialogs/qzutw.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "units/qzpal.h"
#include "units/qzpol.h"
#include "window_input.h"
#include "windows_fixture.h"

using namespace uitest;

namespace {

struct TypedNames : Windows {
  void SetUp() override {
    Windows::SetUp();
    ASSERT_EQ(qz::qzpoclogon(ui->env(), *host->cx, "/", 0, 0), 0u) << ui->errorAlertText();
    ASSERT_TRUE(main->show());
    QApplication::processEvents();
  }
  std::string query(const std::string& sql) {
    const std::size_t before = pane().size();
    win->typeAtPrompt(sql + "\n");
    return pane().substr(before);
  }
  // A library stored in the database under `name`, closed again.
  void storedLibrary(const std::string& name) {
    const std::string made = query(".create lib \"\" namespace /");
    const QRegularExpressionMatch m = QRegularExpression("LIB_[0-9]+").match(QString::fromStdString(made));
    ASSERT_TRUE(m.hasMatch()) << made;
    type({".save lib " + m.captured().toStdString() + " as " + name + " database", ".close lib " + name});
  }
  QWidget* view(dialogs::Dialog& d, int index) { return session->widget(d.control(index)); }
  // Database chosen, the name typed into the name field, Return.
  void typeLibrary(dialogs::Dialog& d, const char* name) {
    QWidget* w = widget(d.window());
    clickThrough(view(d, dialogs::LibraryDialog::kDatabase));
    clickThrough(view(d, dialogs::LibraryDialog::kName));
    keyThrough(w, Qt::Key_A, Qt::ControlModifier);
    typeThrough(w, name);
    keyThrough(w, Qt::Key_Return);
  }
};

TEST_F(TypedNames, OpenAndAttachLibraryTakeALowerCaseNameAsThePromptDoes) {
  storedLibrary("mylib");
  qz::qzpcx& cx = *host->cx;
  ASSERT_FALSE(qz::qzpcx04ollfind(cx, "MYLIB"));

  // File > Open Library..., Database, "mylib", Return.
  item(main->window(), "file/openlib")->trigger();
  auto* open = dialogs::findModule<dialogs::OpenSaveDialog>(*ui);
  ASSERT_TRUE(open && open->isOpen());
  typeLibrary(*open, "mylib");
  EXPECT_FALSE(open->isOpen()) << ui->errorAlertText();
  EXPECT_NE(pane().find(".OPEN LIB mylib DATABASE\n"), std::string::npos) << pane();
  EXPECT_EQ(pane().find("QZPLI-18"), std::string::npos) << pane();
  EXPECT_TRUE(qz::qzpcx04ollfind(cx, "MYLIB")) << pane();
  type({".close lib mylib"});
  ASSERT_FALSE(qz::qzpcx04ollfind(cx, "MYLIB")) << pane();

  // File > Attach Library... runs modal: Cancel first attaches nothing,
  // then the name typed in lower case attaches MYLIB.
  QTimer::singleShot(0, [&] {
    auto* at = dialogs::findModule<dialogs::AttachDialog>(*ui);
    ASSERT_TRUE(at && at->isOpen());
    EXPECT_TRUE(isModalWindow(widget(at->window())));
    clickThrough(view(*at, dialogs::LibraryDialog::kName));
    typeThrough(widget(at->window()), "mylib");
    clickThrough(view(*at, dialogs::LibraryDialog::kCancel));
    EXPECT_FALSE(at->isOpen());
  });
  item(main->window(), "file/attach")->trigger();
  EXPECT_EQ(pane().find(".ATTACH"), std::string::npos) << pane();
  EXPECT_FALSE(qz::qzpalnamed(cx, "MYLIB"));
  QTimer::singleShot(0, [&] {
    auto* at = dialogs::findModule<dialogs::AttachDialog>(*ui);
    ASSERT_TRUE(at && at->isOpen());
    typeLibrary(*at, "mylib");
    EXPECT_FALSE(at->isOpen()) << ui->errorAlertText();
  });
  item(main->window(), "file/attach")->trigger();
  EXPECT_NE(pane().find(".ATTACH LIB mylib DATABASE START\n"), std::string::npos) << pane();
  EXPECT_EQ(pane().find("QZCAT-6"), std::string::npos) << pane();
  EXPECT_TRUE(qz::qzpalnamed(cx, "MYLIB")) << pane();
}

// Browse... with Database chosen lists the stored libraries; a double-click
// on one chooses it (the chooser closes as on OK) and the name field holds
// it as it would be typed.
TEST_F(TypedNames, ADoubleClickedLibraryInTheDatabaseChooserIsChosen) {
  storedLibrary("mylib");
  item(main->window(), "file/openlib")->trigger();
  auto* open = dialogs::findModule<dialogs::OpenSaveDialog>(*ui);
  ASSERT_TRUE(open && open->isOpen());
  clickThrough(view(*open, dialogs::LibraryDialog::kDatabase));
  bool chose = false;
  QTimer::singleShot(0, [&] {
    dialogs::Dialog* c = dialogs::find(*ui, "qzudd_select");
    ASSERT_TRUE(c && c->isOpen());
    EXPECT_TRUE(isModalWindow(widget(c->window())));
    auto* list = qobject_cast<QListWidget*>(view(*c, dialogs::Chooser::kList));
    ASSERT_TRUE(list);
    const QList<QListWidgetItem*> rows = list->findItems("MYLIB", Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    doubleClickThrough(list->viewport(), list->visualItemRect(rows[0]).center());
    chose = !c->isOpen();
  });
  clickThrough(view(*open, dialogs::LibraryDialog::kBrowse));
  EXPECT_TRUE(chose);
  EXPECT_EQ(open->text(dialogs::LibraryDialog::kName), "MYLIB");
  keyThrough(widget(open->window()), Qt::Key_Return);
  EXPECT_TRUE(qz::qzpcx04ollfind(*host->cx, "MYLIB")) << pane() << ui->errorAlertText();
}

// The wizard from File > New with lower-case attribute, method and
// parameter names: the type has them in upper case, a new attribute starts
// from no length (not the one used last), and the body skeleton, filled in
// with the names as typed, compiles.
TEST_F(TypedNames, WizardMembersTypedInLowerCaseAreFoldedAndTheBodyCompiles) {
  dialogs::TypeWizard* wizard = nullptr;
  auto wizardWindow = [&] { return widget(wizard->window()); };
  auto wizardButton = [&](const char* name) { return wizardWindow()->findChild<QPushButton*>(name); };
  auto wizardView = [&](const char* name) { return session->widget(wizard->view(name)); };
  auto page = [&] { return session->wizardCurrent(wizard->window()); };
  auto attribute = [&](const char* name, int length) {
    QTimer::singleShot(0, [&, name, length] {
      auto* d = dialogs::findModule<dialogs::AttributeDialog>(*ui);
      ASSERT_TRUE(d && d->isOpen());
      QWidget* dw = widget(d->window());
      auto* box = qobject_cast<QSpinBox*>(session->widget(d->control(d->kLength)));
      ASSERT_TRUE(box);
      // Each new attribute starts from the least length, whatever came before.
      EXPECT_EQ(box->value(), 1) << name;
      typeThrough(dw, name);  // the name field has the focus
      if (length) {
        clickThrough(box);
        keyThrough(dw, Qt::Key_A, Qt::ControlModifier);
        typeThrough(dw, std::to_string(length));
      }
      keyThrough(dw, Qt::Key_Return);
      EXPECT_FALSE(d->isOpen()) << ui->errorAlertText();
    });
    clickThrough(wizardView("qzutw_p2_pb0"));  // Add...
  };
  std::string review;
  QTimer::singleShot(0, [&] {
    wizard = dialogs::TypeWizard::running(*ui);
    ASSERT_TRUE(wizard);
    // Return on the welcome page goes on, as Next.
    ASSERT_EQ(page(), dialogs::kTwWelcome);
    keyThrough(wizardWindow(), Qt::Key_Return);
    ASSERT_EQ(page(), dialogs::kTwName);
    clickThrough(wizardView("qzutw_p1_fi"));
    typeThrough(wizardWindow(), "point_t");
    clickThrough(wizardButton("next"));
    ASSERT_EQ(page(), dialogs::kTwAttributes) << ui->errorAlertText();
    attribute("label", 20);
    attribute("q", 0);
    clickThrough(wizardButton("next"));
    ASSERT_EQ(page(), dialogs::kTwMethods);
    QTimer::singleShot(0, [&] {
      auto* d = dialogs::findModule<dialogs::MethodDialog>(*ui);
      ASSERT_TRUE(d && d->isOpen());
      QWidget* dw = widget(d->window());
      clickThrough(session->widget(d->view("mname_fi")));
      typeThrough(dw, "scaled");
      // A poplist's next row with the Down key: MEMBER FUNCTION after
      // MEMBER PROCEDURE, NUMBER after VARCHAR2.
      auto down = [&](const char* name) {
        auto* box = qobject_cast<QComboBox*>(session->widget(d->view(name)));
        ASSERT_TRUE(box) << name;
        box->setFocus();
        keyThrough(dw, Qt::Key_Down);
        EXPECT_EQ(box->currentIndex(), 1) << name;
      };
      down("mtype_pl");
      down("return_pl");
      clickThrough(session->widget(d->view("pname_fi")));
      typeThrough(dw, "factor");
      down("datatype_pl");
      for (QPushButton* b : dw->findChildren<QPushButton*>())
        if (b->text() == "A&dd" && b->isVisible()) clickThrough(b);
      clickThrough(session->widget(d->control(d->kOk)));
      EXPECT_FALSE(d->isOpen()) << ui->errorAlertText();
    });
    clickThrough(wizardView("qzutw_p3_pb0"));  // Add...
    clickThrough(wizardButton("next"));
    ASSERT_EQ(page(), dialogs::kTwReview);
    review = wizard->review();
    clickThrough(wizardButton("finish"));
  });
  dialogs::TypeWizard::open(*ui, nullptr, [](const dialogs::CreatedUnit&) {});
  const std::string owner = dialogs::connectedUser(*ui);
  EXPECT_EQ(review, "CREATE TYPE " + owner + ".POINT_T AS OBJECT (\n"
                    "  LABEL VARCHAR2(20),\n"
                    "  Q VARCHAR2(1),\n"
                    "  MEMBER FUNCTION SCALED(FACTOR IN NUMBER) RETURN NUMBER\n"
                    ");");
  const std::string attrs = query("SELECT attr_name FROM all_type_attrs WHERE type_name = 'POINT_T' ORDER BY 1;");
  EXPECT_NE(attrs.find("LABEL"), std::string::npos) << attrs;
  EXPECT_EQ(attrs.find("label"), std::string::npos) << attrs;

  // The skeleton body with a return written with the names as typed.
  const qz::qzpso* body = qz::qzpsoifind(*dialogs::userOwner(*ui), "POINT_T", 0x800);
  ASSERT_TRUE(body);
  std::string text = body->source.at(0);
  const std::size_t hole = text.find("BEGIN\n    \n");
  ASSERT_NE(hole, std::string::npos) << text;
  text.replace(hole, 11, "BEGIN\n    RETURN factor * LENGTH(label);\n");
  win->typeAtPrompt("CREATE OR REPLACE " + text + "\n");
  EXPECT_EQ(pane().find("no declaration found"), std::string::npos) << pane();
  EXPECT_NE(query("SELECT status FROM all_objects WHERE object_name = 'POINT_T' AND object_type = 'TYPE BODY';")
                .find("VALID"),
            std::string::npos)
      << pane();
}

}  // namespace
