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

// Open Library and Attach Library shown again start as new: the focus is
// in the name field whatever was used last time, so what is typed lands
// there (not in the radio button clicked before).
TEST_F(TypedNames, OpenAndAttachLibraryShownAgainTakeTheTypedName) {
  storedLibrary("dblib1");
  item(main->window(), "file/openlib")->trigger();
  auto* open = dialogs::findModule<dialogs::OpenSaveDialog>(*ui);
  ASSERT_TRUE(open && open->isOpen());
  clickThrough(view(*open, dialogs::LibraryDialog::kDatabase));
  keyThrough(widget(open->window()), Qt::Key_Escape);
  ASSERT_FALSE(open->isOpen());
  item(main->window(), "file/openlib")->trigger();
  ASSERT_TRUE(open->isOpen());
  clickThrough(view(*open, dialogs::LibraryDialog::kDatabase));
  keyThrough(widget(open->window()), Qt::Key_Escape);
  item(main->window(), "file/openlib")->trigger();
  typeThrough(widget(open->window()), "dblib1");
  EXPECT_EQ(open->text(dialogs::LibraryDialog::kName), "dblib1");
  keyThrough(widget(open->window()), Qt::Key_Escape);
  EXPECT_FALSE(open->isOpen());

  // Attach runs modal: Database clicked, Escape; shown again, a name with a
  // blank goes into the field.
  std::string typed;
  for (int round = 0; round < 2; ++round) {
    QTimer::singleShot(0, [&, round] {
      auto* at = dialogs::findModule<dialogs::AttachDialog>(*ui);
      ASSERT_TRUE(at && at->isOpen());
      QWidget* w = widget(at->window());
      if (round == 0) clickThrough(view(*at, dialogs::LibraryDialog::kDatabase));
      else typeThrough(w, "db lib"), typed = at->text(dialogs::LibraryDialog::kName);
      keyThrough(w, Qt::Key_Escape);
    });
    item(main->window(), "file/attach")->trigger();
  }
  EXPECT_EQ(typed, "db lib");
  EXPECT_EQ(pane().find(".ATTACH"), std::string::npos) << pane();
}

// The access dialog takes a user name as the prompt does: "reader" typed in
// lower case grants READER, who can then attach the library; blanks around
// the name go.
TEST_F(TypedNames, TheAccessDialogGrantsTheUserTypedInLowerCase) {
  type({"CREATE USER reader IDENTIFIED BY pw;", "GRANT CREATE SESSION TO reader;"});
  storedLibrary("mylib");
  dialogs::AccessDialog* d = dialogs::AccessDialog::openForLibrary(*ui, "MYLIB");
  ASSERT_TRUE(d && d->isOpen());
  QWidget* w = widget(d->window());
  clickThrough(view(*d, d->kUser));
  typeThrough(w, "reader ");
  clickThrough(view(*d, d->kAdd));
  EXPECT_EQ(d->grantees(), std::vector<std::string>{"READER"});
  keyThrough(w, Qt::Key_Return);
  EXPECT_FALSE(d->isOpen()) << ui->errorAlertText();
  EXPECT_NE(pane().find(".GRANT LIB MYLIB USER READER\n"), std::string::npos) << pane();
  const std::string attached = query(".connect database reader/pw");
  EXPECT_EQ(attached.find("QZ"), std::string::npos) << attached;
  const std::string got = query(".attach lib mylib database");
  EXPECT_EQ(got.find("QZCAT-5"), std::string::npos) << got;
  EXPECT_TRUE(qz::qzpalnamed(*host->cx, "MYLIB")) << got;
}

// A datatype typed into the Attribute and Method dialogs is the one taken,
// or refused with a message while the dialog stays open: NUMBER(8,2) and
// date are taken; 8 is no datatype; a method's return takes no size.
TEST_F(TypedNames, TheAttributeAndMethodDialogsTakeTheDatatypeTyped) {
  dialogs::TypeWizard* wizard = nullptr;
  auto wizardWindow = [&] { return widget(wizard->window()); };
  auto wizardButton = [&](const char* name) { return wizardWindow()->findChild<QPushButton*>(name); };
  auto wizardView = [&](const char* name) { return session->widget(wizard->view(name)); };
  auto page = [&] { return session->wizardCurrent(wizard->window()); };
  // Name, then the datatype box's text replaced by `datatype`, then Return.
  std::vector<std::string> refusedAt;
  auto attribute = [&](const char* name, const char* datatype, bool taken) {
    QTimer::singleShot(0, [&, name, datatype, taken] {
      auto* d = dialogs::findModule<dialogs::AttributeDialog>(*ui);
      ASSERT_TRUE(d && d->isOpen());
      QWidget* dw = widget(d->window());
      typeThrough(dw, name);
      auto* box = qobject_cast<QComboBox*>(session->widget(d->control(d->kDatatype)));
      ASSERT_TRUE(box);
      clickThrough(box);
      keyThrough(dw, Qt::Key_A, Qt::ControlModifier);
      typeThrough(dw, datatype);
      const std::size_t before = alerts.size();
      keyThrough(dw, Qt::Key_Return);
      EXPECT_EQ(d->isOpen(), !taken) << datatype << " " << ui->errorAlertText();
      if (!taken) {
        EXPECT_EQ(alerts.size(), before + 1) << datatype;
        if (alerts.size() > before) refusedAt.push_back(alerts.back());
        keyThrough(dw, Qt::Key_Escape);
        EXPECT_FALSE(d->isOpen());
      }
    });
    clickThrough(wizardView("qzutw_p2_pb0"));  // Add...
  };
  std::string review;
  QTimer::singleShot(0, [&] {
    wizard = dialogs::TypeWizard::running(*ui);
    ASSERT_TRUE(wizard);
    keyThrough(wizardWindow(), Qt::Key_Return);
    clickThrough(wizardView("qzutw_p1_fi"));
    typeThrough(wizardWindow(), "point_t");
    clickThrough(wizardButton("next"));
    ASSERT_EQ(page(), dialogs::kTwAttributes) << ui->errorAlertText();
    attribute("amount", "NUMBER(8,2)", true);
    attribute("x", "8", false);
    attribute("when1", "date", true);
    attribute("big", "NUMBER(99)", false);
    clickThrough(wizardButton("next"));
    ASSERT_EQ(page(), dialogs::kTwMethods);
    QTimer::singleShot(0, [&] {
      auto* d = dialogs::findModule<dialogs::MethodDialog>(*ui);
      ASSERT_TRUE(d && d->isOpen());
      QWidget* dw = widget(d->window());
      clickThrough(session->widget(d->view("mname_fi")));
      typeThrough(dw, "vol");
      auto* kind = qobject_cast<QComboBox*>(session->widget(d->view("mtype_pl")));
      kind->setFocus();
      keyThrough(dw, Qt::Key_Down);  // MEMBER FUNCTION
      auto* returns = qobject_cast<QComboBox*>(session->widget(d->view("return_pl")));
      ASSERT_TRUE(returns);
      clickThrough(returns);
      keyThrough(dw, Qt::Key_A, Qt::ControlModifier);
      typeThrough(dw, "NUMBER(10,2)");
      const std::size_t before = alerts.size();
      clickThrough(session->widget(d->control(d->kOk)));
      EXPECT_TRUE(d->isOpen());
      EXPECT_EQ(alerts.size(), before + 1);
      keyThrough(dw, Qt::Key_A, Qt::ControlModifier);
      typeThrough(dw, "number");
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
                    "  AMOUNT NUMBER(8, 2),\n"
                    "  WHEN1 DATE,\n"
                    "  MEMBER FUNCTION VOL RETURN NUMBER\n"
                    ");");
  ASSERT_EQ(refusedAt.size(), 2u);
  EXPECT_NE(refusedAt[0].find("8 is not a datatype"), std::string::npos) << refusedAt[0];
  EXPECT_NE(refusedAt[1].find("outside what its datatype takes"), std::string::npos) << refusedAt[1];
}

}  // namespace
