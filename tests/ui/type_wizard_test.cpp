// The object type wizard driven through its buttons: an object type with a
// NUMBER(8, 2) attribute, a method with parameters and a default pragma
// created on the database with its body skeleton opened, a VARRAY, and the
// record dropped when the wizard is cancelled.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <optional>

#include <algorithm>

#include "common/env.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "dialogs/qzuta.h"
#include "dialogs/qzudt.h"
#include "dialogs/qzutm.h"
#include "dialogs/qzuts.h"
#include "dialogs/qzutw.h"
#include "fixture.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "toolkit/controls.h"
#include "toolkit/images.h"
#include "dialogs/qzutwpic.h"

using namespace uitest;
namespace tc = toolkit::controls;

namespace {

// Drives the wizard from inside its own call. TypeWizard::open returns when the wizard has closed,
// so runWizard queues the steps first, and the steps reach the controls through w(), press, set,
// check and spin. What a test wants to compare afterwards it copies into a local inside the steps,
// because w() finds a running wizard and there is none once runWizard has returned.
struct Wizard : Ide {
  void SetUp() override {
    Ide::SetUp();
    // The logon comes before any test body because the wizard's owner, its name check and its
    // CREATE all need a connected user. A fatal failure in SetUp makes googletest skip the body,
    // so no test runs against a missing connection.
    ASSERT_EQ(qz::qzpoclogon(ui->env(), *host->cx, "/", 0, 0), 0u) << ui->errorAlertText();
  }
  // Filled by the callback that runWizard hands to the wizard. It belongs to the fixture object,
  // which googletest makes anew for each test, so a test starts with an empty list and can compare
  // its size with an exact count.
  std::vector<dialogs::CreatedUnit> opened;
  // Returns just the text the pane gained from this statement, by cutting at the length it had
  // before. This relies on the pane growing: if earlier text were trimmed, the cut would fall in
  // the wrong place, or substr would throw once the pane was shorter than before.
  std::string query(const std::string& sql) {
    const std::size_t before = pane().size();
    win->typeAtPrompt(sql + "\n");
    return pane().substr(before);
  }
  // Looks the wizard up afresh on each call, so no test holds a pointer to one that has closed.
  // The result is null when none is running, which runWizard tests before it touches the window.
  dialogs::TypeWizard* w() { return dialogs::TypeWizard::running(*ui); }
  // Finds the button by its object name. The ASSERT leaves this helper but not the steps that
  // called it, so a wrong name is reported and the steps carry on. Qt's click() does nothing on a
  // disabled button, so a press that has no effect shows up in the caller's next check of the
  // page.
  void press(const char* button) {
    auto* b = session->widget(w()->window())->findChild<QPushButton*>(button);
    ASSERT_TRUE(b) << button;
    b->click();
  }
  int page() { return session->wizardCurrent(w()->window()); }
  void set(const char* view, std::string_view text) { tc::setText(*session, w()->view(view), text); }
  // Sets one button and nothing else. For a pair of radio buttons the tests clear the partner
  // themselves and then send RadioChanged.
  void check(const char* view) { tc::setChecked(*session, w()->view(view), true); }
  // QSpinBox::setValue pulls a value outside the control's range back to the nearest limit without
  // an error, so a test has to choose numbers inside the range to get them into the generated
  // text.
  void spin(const char* view, int v) { qobject_cast<QSpinBox*>(session->widget(w()->view(view)))->setValue(v); }
  void shotWizard(const std::string& name) {
    EXPECT_TRUE(session->widget(w()->window())->grab().save(QString::fromStdString(std::string(QZ_SHOTS) + "/" + name + ".png")));
  }
  // Runs the wizard; `steps` drives it once it is up.
  common::MsgCode runWizard(std::function<void()> steps) {
    // Queued before open is called, because open blocks; the timer then fires in the event loop
    // that open runs. An ASSERT that fails inside the steps returns from the steps alone, so the
    // cancel below still runs and open can return. After a successful finish the wizard is gone or
    // hidden and cancel is left out. Cancelling also gives 0, so the result by itself does not
    // tell whether a type was created.
    QTimer::singleShot(0, [this, steps] {
      ASSERT_TRUE(w());
      steps();
      if (w() && session->isShown(w()->window())) press("cancel");
    });
    return dialogs::TypeWizard::open(*ui, nullptr, [this](const dialogs::CreatedUnit& u) { opened.push_back(u); });
  }
  qz::qzpow* me() { return dialogs::userOwner(*ui); }
  // The page's title and whether its picture area shows the library's
  // picture of that name.
  std::string title() { return session->widget(w()->window())->windowTitle().toStdString(); }
  // True when three things hold: the page has a picture area, the wizard's picture currently sits
  // in that very area, and its image equals the one loaded from the named file. QImage compares
  // contents, so a different picture of the same size fails. Page 0 looks at the view qzutw_p0_dn.
  bool shows(int page, const char* picture) {
    QWidget* area = session->widget(w()->view("qzutw_p" + std::to_string(page) + "_dn"));
    const std::optional<std::string> path = dialogs::wizardPicturePath(*ui, picture);
    return area && path && w()->picture().area() == area &&
           w()->picture().image() == QImage(QString::fromStdString(*path), "BMP");
  }
};

// What the user does to a poplist: pick a row.
void pick(toolkit::Session& s, toolkit::Control poplist, int row) {
  auto* c = qobject_cast<QComboBox*>(s.widget(poplist));
  ASSERT_TRUE(c);
  c->setCurrentIndex(row);
  // Qt emits activated for a choice made by the user and not for setCurrentIndex, so the signal is
  // raised by hand. Without it the row would change but handlers that wait for a user's choice
  // would not run.
  Q_EMIT c->activated(row);
}

// The length is passed as 0 since a NUMBER has none. number(8, 2) appears in the generated text as
// NUMBER(8, 2), number(1, 0) as NUMBER(1), and number(0, 0) as plain NUMBER.
qz::qzptd number(int p, int s) { return dialogs::sizedDatatype("NUMBER", 0, p, s); }

// Walks the pages in order and builds the type through addAttribute and addMethod, so it is the
// generated text and the database that are under test here rather than the dialogs. The review is
// copied before finish and compared once the wizard has closed.
TEST_F(Wizard, ObjectTypeWithMethodCreatedAndItsBodyOpened) {
  std::string review;
  const common::MsgCode rc = runWizard([&] {
    EXPECT_EQ(page(), dialogs::kTwWelcome);
    EXPECT_EQ(title(), "Object Type Wizard: Welcome");
    EXPECT_TRUE(shows(dialogs::kTwWelcome, "qzutw0"));
    press("next");
    // An empty name stays on the page; a qualified lower-case one gives its
    // last part in upper case.
    press("next");
    EXPECT_EQ(page(), dialogs::kTwName);
    set("qzutw_p1_fi", "someone.shape_t");
    press("next");
    ASSERT_EQ(page(), dialogs::kTwAttributes) << ui->errorAlertText();
    w()->addAttribute({"SIDE", number(8, 2)});
    // Two rules in one attribute: the length 99999 is cut to 4000, and the mixed-case name has to
    // be quoted, so the review shows "Label" VARCHAR2(4000).
    w()->addAttribute({"Label", dialogs::sizedDatatype("VARCHAR2", 99999, 0, 0)});
    shotWizard("type_wizard_attributes");
    press("next");
    ASSERT_EQ(page(), dialogs::kTwMethods);
    qz::qzptm area;
    area.name = "AREA";
    area.kind = 2;
    // The number after a parameter's name is its direction: 1 is written as IN, and the 3 used for
    // GROW below as IN OUT. The last field is the default's source text, copied as it stands, so a
    // string brings its own quotes. The length 10 does not reach the signature, where a
    // parameter's type carries no size.
    area.parameters = {{"SCALE", 1, number(0, 0), "1"}, {"UNIT", 1, dialogs::sizedDatatype("VARCHAR2", 10, 0, 0), "'cm'"}};
    area.returnType = number(0, 0);
    area.purity = qz::kQzptmPragma | 0xf;
    w()->addMethod(area);
    qz::qzptm grow;  // a procedure never returns, whatever was held
    grow.name = "GROW";
    grow.kind = 1;
    grow.parameters = {{"BY", 3, number(0, 0), ""}};
    grow.returnType = number(0, 0);
    w()->addMethod(grow);
    w()->setDefaultPurity(qz::kQzptmRnds | qz::kQzptmWnds);
    press("next");
    ASSERT_EQ(page(), dialogs::kTwReview);
    review = w()->review();
    std::string shown;
    tc::text(*session, w()->view("qzutw_p5_text"), shown);
    EXPECT_EQ(shown, review);
    EXPECT_EQ(title(), "Object Type Wizard: Review the Object Type");
    EXPECT_TRUE(shows(dialogs::kTwReview, "qzutw5"));
    shotWizard("type_wizard_review");
    press("finish");
  });
  ASSERT_EQ(rc, 0u) << ui->errorAlertText();
  const std::string owner = dialogs::connectedUser(*ui);
  // The qualifier typed with the name is dropped: someone.shape_t becomes SHAPE_T under the
  // connected user. BY is upper case already but is a reserved word, so it is quoted while SCALE
  // and UNIT are not. GROW shows no RETURN although its record holds a return type.
  EXPECT_EQ(review, "CREATE TYPE " + owner + ".SHAPE_T AS OBJECT (\n"
                    "  SIDE NUMBER(8, 2),\n"
                    "  \"Label\" VARCHAR2(4000),\n"
                    "  MEMBER FUNCTION AREA(SCALE IN NUMBER DEFAULT 1, UNIT IN VARCHAR2 DEFAULT 'cm') RETURN NUMBER,\n"
                    "  PRAGMA RESTRICT_REFERENCES (AREA, WNPS, RNPS, WNDS, RNDS),\n"
                    "  MEMBER PROCEDURE GROW(\"BY\" IN OUT NUMBER),\n"
                    "  PRAGMA RESTRICT_REFERENCES (DEFAULT, WNDS, RNDS)\n"
                    ");")
      << review;
  EXPECT_NE(query("SELECT object_type FROM all_objects WHERE object_name = 'SHAPE_T';").find("TYPE"),
            std::string::npos)
      << pane();
  // Finishing opens exactly one unit. For an object type with methods it is the body, stored kind
  // 0x800, and the same value finds the record in the owner's model below; a collection has no
  // body and opens as 0x400.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].storedKind, 0x800u) << query("SELECT object_type, status FROM all_objects WHERE object_name = 'SHAPE_T';");
  const qz::qzpso* body = qz::qzpsoifind(*me(), "SHAPE_T", 0x800);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->source.at(0), "TYPE BODY SHAPE_T AS\n"
                                "  MEMBER FUNCTION AREA(SCALE IN NUMBER DEFAULT 1, UNIT IN VARCHAR2 DEFAULT 'cm') RETURN NUMBER IS\n"
                                "  BEGIN\n    \n  END;\n"
                                "\n"
                                "  MEMBER PROCEDURE GROW(\"BY\" IN OUT NUMBER) IS\n"
                                "  BEGIN\n    \n  END;\n"
                                "END;")
      << body->source.at(0);
}

TEST_F(Wizard, VarrayGoesStraightToTheCollectionPage) {
  std::string review;
  ASSERT_EQ(runWizard([&] {
              press("next");
              set("qzutw_p1_fi", "nums");
              check("qzutw_p1_rb1");
              tc::setChecked(*session, w()->view("qzutw_p1_rb0"), false);
              // Sent after both buttons have their new state, so whoever handles the event reads a
              // consistent pair. The choice decides where next leads: the collection page instead
              // of the attributes.
              session->send({toolkit::EventCode::RadioChanged, w()->window(), w()->view("qzutw_p1_rb1")});
              press("next");
              ASSERT_EQ(page(), dialogs::kTwCollection) << ui->errorAlertText();
              EXPECT_EQ(title(), "Object Type Wizard: Collection");
              EXPECT_TRUE(shows(dialogs::kTwCollection, "qzutw4"));
              check("qzutw_p4_rb1");
              tc::setChecked(*session, w()->view("qzutw_p4_rb0"), false);
              spin("qzutw_p4_sn0", 10);
              // Row 1 of the datatype list is NUMBER, the same row the other tests pick. It is a
              // named local because setSelected takes a span, which needs an array that lives
              // through the call.
              const int numberRow = 1;
              tc::setSelected(*session, w()->view("qzutw_p4_pl1"), std::span<const int>(&numberRow, 1));
              spin("qzutw_p4_sn3", 5);
              shotWizard("type_wizard_collection");
              press("next");
              ASSERT_EQ(page(), dialogs::kTwReview);
              EXPECT_EQ(title(), "Object Type Wizard: Review the Collection Type");
              EXPECT_TRUE(shows(dialogs::kTwReview, "qzutw6"));
              // Shows that the review page really changes its picture with the kind of type:
              // qzutw5 for an object and qzutw6 for a collection. It would also fail if the two
              // files held the same image, in which case the check above would prove nothing.
              EXPECT_FALSE(shows(dialogs::kTwReview, "qzutw5"));
              shotWizard("type_wizard_review_collection");
              review = w()->review();
              press("finish");
            }),
            0u)
      << ui->errorAlertText();
  // The spin values end up in two places: 10 is the limit of the VARRAY and 5 the precision of its
  // element. The name typed as nums is folded to upper case.
  EXPECT_EQ(review, "CREATE TYPE " + dialogs::connectedUser(*ui) + ".NUMS AS VARRAY(10) OF NUMBER(5);");
  EXPECT_NE(query("SELECT object_type FROM all_objects WHERE object_name = 'NUMS';").find("TYPE"),
            std::string::npos)
      << pane();
  // A collection opens the editor on the type itself.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].storedKind, 0x400u);
}

TEST_F(Wizard, CancelDropsTheRecordAndARenameKeepsTheListSorted) {
  // Made before the wizard starts, so that the first name tried is already used by a stored unit
  // of another kind. The clash has to be noticed on the name page, with an alert and no change of
  // page.
  type({"CREATE PROCEDURE taken IS BEGIN NULL; END;"});
  std::vector<std::string> names;
  // The wizard is a registry entry, open while it runs.
  auto wizardOpen = [&] {
    // The answer has three states: empty when the registry has no such entry, otherwise whether it
    // is open. The last check of this test expects false and not empty, so the entry must remain
    // after the wizard has closed.
    for (const ui::RegistryEntry& e : ui->entries())
      if (e.kind == ui::RegistryKind::Wizard && e.name == "qzutw") return std::optional<bool>(e.open);
    return std::optional<bool>();
  };
  ASSERT_EQ(runWizard([&] {
              EXPECT_EQ(wizardOpen(), std::optional<bool>(true));
              press("next");
              set("qzutw_p1_fi", "taken");
              press("next");
              EXPECT_EQ(page(), dialogs::kTwName);
              ASSERT_FALSE(alerts.empty());
              EXPECT_NE(alerts.back().find("stored unit named TAKEN"), std::string::npos) << alerts.back();
              set("qzutw_p1_fi", "zz_t");
              press("next");
              ASSERT_EQ(page(), dialogs::kTwAttributes);
              // Added under the first name so that the rename has something to lose. Going back
              // and typing a quoted name must rename the same record, keeping this attribute and
              // the lower case, and not start a second one beside ZZ_T.
              w()->addAttribute({"A", number(3, 0)});
              press("back");
              set("qzutw_p1_fi", "\"aa_t\"");
              press("next");
              ASSERT_EQ(page(), dialogs::kTwAttributes);
              // Copied while the wizard still runs, because its record leaves the model on cancel.
              // The sort check uses byte order, where upper case comes before lower: ZZ_T sorts
              // before aa_t, so a rename that kept the old position could break the order.
              for (const qz::qzpso& t : me()->types) names.push_back(t.name);
              ASSERT_TRUE(w()->type());
              EXPECT_EQ(w()->type()->attributes.size(), 1u);  // kept over the rename
            }),
            0u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << ::testing::PrintToString(names);
  EXPECT_NE(std::find(names.begin(), names.end(), "aa_t"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "ZZ_T"), names.end());
  EXPECT_EQ(qz::qzptyifind(*me(), "aa_t"), nullptr);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(wizardOpen(), std::optional<bool>(false));
}

// The attribute dialog, the options dialog and delete, from the wizard's
// buttons; the chooser's size rules and its held datatype.
TEST_F(Wizard, AttributeAndOptionsDialogsChangeTheRecord) {
  int asked = 0;
  // Counts the questions and answers 1, which lets the deletion of the attribute GONE go ahead.
  // The count shows that neither adding nor editing an attribute asks anything.
  ui->confirmHook = [&](common::MsgCode, std::string_view, int) {
    ++asked;
    return 1;
  };
  std::string review;
  ASSERT_EQ(runWizard([&] {
              press("next");
              set("qzutw_p1_fi", "pt");
              press("next");
              ASSERT_EQ(page(), dialogs::kTwAttributes);
              auto enabled = [&](dialogs::AttributeDialog* d, int i) { return session->widget(d->control(i))->isEnabled(); };
              auto range = [&](dialogs::AttributeDialog* d, int i) {
                auto* b = qobject_cast<QSpinBox*>(session->widget(d->control(i)));
                return std::pair{b->minimum(), b->maximum()};
              };
              // Queued before the button is pressed, since the press does not return until the
              // dialog has closed; the count right after it relies on that. The captures by
              // reference are valid because the enclosing steps are still waiting in press when
              // this runs.
              QTimer::singleShot(0, [&] {
                auto* d = dialogs::findModule<dialogs::AttributeDialog>(*ui);
                ASSERT_TRUE(d);
                using A = dialogs::AttributeDialog;
                EXPECT_EQ(d->text(A::kName), "");
                EXPECT_TRUE(enabled(d, A::kLength));
                EXPECT_EQ(range(d, A::kLength), (std::pair{1, 4000}));
                EXPECT_FALSE(enabled(d, A::kPrecision));
                pick(*session, d->control(A::kDatatype), 1);  // NUMBER
                EXPECT_FALSE(enabled(d, A::kLength));
                EXPECT_EQ(range(d, A::kPrecision), (std::pair{0, 38}));
                EXPECT_EQ(range(d, A::kScale), (std::pair{-84, 127}));
                pick(*session, d->control(A::kDatatype), 7);  // DECIMAL
                // DECIMAL allows a precision but no scale, so its range shrinks to the single
                // value 0. SizeRules checks the same limit on sizedDatatype, where DECIMAL with 8
                // and 2 comes back as 8 and 0; the two have to agree.
                EXPECT_EQ(range(d, A::kScale), (std::pair{0, 0}));
                pick(*session, d->control(A::kDatatype), 2);  // DATE
                EXPECT_FALSE(enabled(d, A::kPrecision) || enabled(d, A::kScale) || enabled(d, A::kLength));
                // A held object type goes when the user picks a list item.
                qz::qzptd addr;
                addr.owner = "HR";
                addr.name = "ADDR_T";
                // A type from outside the list cannot be shown by a row, so the chooser holds it
                // and displays its qualified name. While it holds one, the poplist's row does not
                // tell the datatype; picking a row ends that.
                EXPECT_EQ(d->chooser()->set(addr), dialogs::kDatatypeOther);
                EXPECT_EQ(d->text(A::kDatatype), "HR.ADDR_T");
                pick(*session, d->control(A::kDatatype), 1);
                EXPECT_FALSE(d->chooser()->holds());
                d->accept();  // no name: stays open
                EXPECT_TRUE(d->isOpen());
                d->setText(A::kName, "SIDE");
                qobject_cast<QSpinBox*>(session->widget(d->control(A::kPrecision)))->setValue(8);
                qobject_cast<QSpinBox*>(session->widget(d->control(A::kScale)))->setValue(2);
                shot("type_attribute_dialog");
                d->accept();
              });
              press("qzutw_p2_pb0");
              ASSERT_EQ(w()->type()->attributes.size(), 1u);
              // Edit without a selected row adds; OK without changes keeps the sizes.
              const int first = 0;
              // With row 0 selected the button edits SIDE in place, so the count stays at 1. The
              // comparison with number(8, 2) shows that the sizes survive being loaded into the
              // dialog and read back.
              tc::setSelected(*session, w()->view("qzutw_p2_tl"), std::span<const int>(&first, 1));
              QTimer::singleShot(0, [&] { dialogs::findModule<dialogs::AttributeDialog>(*ui)->accept(); });
              press("qzutw_p2_pb1");
              ASSERT_EQ(w()->type()->attributes.size(), 1u);
              EXPECT_EQ(w()->type()->attributes[0].type, number(8, 2));
              w()->addAttribute({"GONE", number(1, 0)});
              const int second = 1;
              tc::setSelected(*session, w()->view("qzutw_p2_tl"), std::span<const int>(&second, 1));
              press("qzutw_p2_pb2");
              EXPECT_EQ(asked, 1);
              ASSERT_EQ(w()->type()->attributes.size(), 1u);
              press("next");
              QTimer::singleShot(0, [&] {
                auto* o = dialogs::findModule<dialogs::TypeOptionsDialog>(*ui);
                ASSERT_TRUE(o);
                o->setChecked(o->kRnds, true);
                // The box after kRnds is the one for WNDS, as the label checked below shows. The
                // label and the review both name WNDS first, whatever order the boxes were ticked
                // in.
                o->setChecked(o->kRnds + 1, true);
                o->accept();
              });
              press("qzutw_p3_pb");
              std::string purity;
              tc::text(*session, w()->view("qzutw_p3_lb"), purity);
              EXPECT_EQ(purity, "WNDS, RNDS");
              press("next");
              review = w()->review();
            }),
            0u);
  EXPECT_EQ(review, "CREATE TYPE " + dialogs::connectedUser(*ui) +
                        ".PT AS OBJECT (\n  SIDE NUMBER(8, 2),\n  PRAGMA RESTRICT_REFERENCES (DEFAULT, WNDS, RNDS)\n);");
}

// The method dialog: kinds and their return type, parameters added,
// updated, moved and kept without a default when not IN, its own pragma,
// and Cancel taking back a method it made.
TEST_F(Wizard, MethodDialogEditsTheMethodList) {
  std::string review;
  std::vector<std::string> rows;
  ASSERT_EQ(runWizard([&] {
              press("next");
              set("qzutw_p1_fi", "pm");
              press("next");
              w()->addAttribute({"X", number(0, 0)});
              press("next");
              ASSERT_EQ(page(), dialogs::kTwMethods);
              QTimer::singleShot(0, [&] {
                auto* d = dialogs::findModule<dialogs::MethodDialog>(*ui);
                ASSERT_TRUE(d);
                auto v = [&](const char* name) { return d->view(name); };
                tc::setText(*session, v("mname_fi"), "AREA");
                pick(*session, v("mtype_pl"), 3);  // ORDER: returns INTEGER
                std::string shown;
                tc::text(*session, v("return_pl"), shown);
                EXPECT_EQ(shown, "INTEGER");
                // No parameter name has been typed yet, so the add is refused with its own code.
                // The refusal's errors are cleared right after, so the adds that follow start from
                // an empty list.
                EXPECT_EQ(d->addParameter(), dialogs::kTmNoParameter);
                ui->env().errors().clear();
                tc::setText(*session, v("pname_fi"), "OTHER");
                pick(*session, v("datatype_pl"), 1);
                tc::setText(*session, v("default_fi"), "1");
                EXPECT_EQ(d->addParameter(), 0u);
                tc::setText(*session, v("pname_fi"), "BY");
                pick(*session, v("direction_pl"), 1);  // OUT: no default
                EXPECT_FALSE(session->widget(v("default_fi"))->isEnabled());
                // Text is forced into the disabled field to show that the direction decides and
                // not the field: BY is OUT, and the review must not contain a DEFAULT 7.
                tc::setText(*session, v("default_fi"), "7");
                EXPECT_EQ(d->addParameter(), 0u);
                tc::setText(*session, v("pname_fi"), "OTHER");
                pick(*session, v("direction_pl"), 0);
                tc::setText(*session, v("default_fi"), "2");
                EXPECT_EQ(d->addParameter(), 0u);  // the same name: updated
                // The second add of OTHER changed its default from 1 to 2 without adding a row, so
                // the list is OTHER, BY. Moving row 1 to row 0 puts BY first, which is the order
                // expected in both the rows and the signature.
                d->moveParameter(1, 0);
                rows = d->parameterRows();
                pick(*session, v("mtype_pl"), 0);  // a procedure now
                tc::setChecked(*session, v("override_cb"), true);
                tc::setChecked(*session, v("rnds_cb"), true);
                shot("type_method_dialog");
                d->accept();
              });
              press("qzutw_p3_pb0");
              // Cancel takes back a method the dialog made.
              QTimer::singleShot(0, [&] {
                auto* d = dialogs::findModule<dialogs::MethodDialog>(*ui);
                tc::setText(*session, d->view("mname_fi"), "GONE");
                tc::setText(*session, d->view("pname_fi"), "P");
                d->addParameter();
                d->cancel();
              });
              press("qzutw_p3_pb0");
              press("next");
              review = w()->review();
            }),
            0u);
  EXPECT_EQ(rows, (std::vector<std::string>{"BY", "OTHER"}));
  EXPECT_EQ(review, "CREATE TYPE " + dialogs::connectedUser(*ui) +
                        ".PM AS OBJECT (\n  X NUMBER,\n  MEMBER PROCEDURE AREA(\"BY\" OUT NUMBER, OTHER IN NUMBER DEFAULT 2),\n"
                        "  PRAGMA RESTRICT_REFERENCES (AREA, RNDS)\n);");
}

// Dragging a row of the attribute or method list moves that element of the
// type; the rows and the generated text follow. The pointer drag of the
// list reports the same two steps.
TEST_F(Wizard, DraggingARowReordersTheType) {
  std::string review;
  std::vector<std::string> rows;
  ASSERT_EQ(runWizard([&] {
              press("next");
              set("qzutw_p1_fi", "dr");
              press("next");
              ASSERT_EQ(page(), dialogs::kTwAttributes);
              for (const char* n : {"A", "B", "C"}) w()->addAttribute({n, number(1, 0)});
              const toolkit::Control list = w()->view("qzutw_p2_tl");
              // Takes row 2 out and puts it in at row 0: A, B, C becomes C, A, B. The selection
              // goes along with the moved row, so row 0 is selected afterwards. With three rows
              // the last valid target is 2, which is why 3 is refused below.
              ASSERT_EQ(tc::dragRow(*session, list, 2, 0), toolkit::Status::Ok);
              tc::items(*session, list, rows);
              EXPECT_EQ(rows, (std::vector<std::string>{"C NUMBER(1)", "A NUMBER(1)", "B NUMBER(1)"}));
              std::vector<int> selected;
              tc::selected(*session, list, selected);
              EXPECT_EQ(selected, std::vector<int>{0});
              EXPECT_EQ(tc::dragRow(*session, list, 0, 3), toolkit::Status::BadValue);
              // The pointer: press on row 0, move, release on row 2.
              auto* l = qobject_cast<QListWidget*>(session->widget(list));
              const QPoint from = l->visualItemRect(l->item(0)).center();
              const QPoint to = l->visualItemRect(l->item(2)).center();
              QTest::mousePress(l->viewport(), Qt::LeftButton, {}, from);
              // Built by hand so that the event says the left button is held during the move,
              // which is what makes it a drag. The changing button is NoButton because a move
              // presses nothing. Dropping C on row 2 turns C, A, B back into A, B, C, the order
              // the review expects.
              QMouseEvent move(QEvent::MouseMove, to, l->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
              QApplication::sendEvent(l->viewport(), &move);
              QTest::mouseRelease(l->viewport(), Qt::LeftButton, {}, to);
              press("next");
              ASSERT_EQ(page(), dialogs::kTwMethods);
              for (const char* n : {"M1", "M2"}) {
                qz::qzptm m;
                m.name = n;
                m.kind = 1;
                w()->addMethod(m);
              }
              ASSERT_EQ(tc::dragRow(*session, w()->view("qzutw_p3_tl"), 1, 0), toolkit::Status::Ok);
              press("next");
              review = w()->review();
            }),
            0u)
      << ui->errorAlertText();
  EXPECT_EQ(review, "CREATE TYPE " + dialogs::connectedUser(*ui) +
                        ".DR AS OBJECT (\n  A NUMBER(1),\n  B NUMBER(1),\n  C NUMBER(1),\n"
                        "  MEMBER PROCEDURE M2,\n  MEMBER PROCEDURE M1\n);");
}

TEST_F(Wizard, SizeRules) {
  // Values out of range are moved to the nearest limit and sizes a datatype does not have become
  // 0. A VARCHAR2 length of 0 becomes 1 and 5000 becomes 4000; a NUMBER of 39 and -85 becomes 38
  // and -84 and loses its length of 9.
  struct Row {
    const char* name;
    int length, precision, scale;
    qz::qzptd want;
  } rows[] = {
      {"VARCHAR2", 0, 5, 5, {"", "VARCHAR2", "", 1, 0, 0}},
      {"VARCHAR2", 5000, 0, 0, {"", "VARCHAR2", "", 4000, 0, 0}},
      {"CHAR", 2001, 0, 0, {"", "CHAR", "", 2000, 0, 0}},
      {"FLOAT", 2001, 3, 0, {"", "FLOAT", "", 2000, 0, 0}},
      {"NUMBER", 9, 39, -85, {"", "NUMBER", "", 0, 38, -84}},
      {"NUMBER", 0, 8, 128, {"", "NUMBER", "", 0, 8, 127}},
      {"DECIMAL", 0, 8, 2, {"", "DECIMAL", "", 0, 8, 0}},
      {"DATE", 7, 7, 7, {"", "DATE", "", 0, 0, 0}},
  };
  for (const Row& r : rows) EXPECT_EQ(dialogs::sizedDatatype(r.name, r.length, r.precision, r.scale), r.want) << r.name;
}

}  // namespace

namespace {

// The type selector over two types of the user and a spec-only type put in
// the model: kinds, owners, REF only for a type with a body, and the pick.
TEST_F(Wizard, TypeSelectorFiltersAndHandsOverItsPick) {
  type({"CREATE TYPE addr_t AS OBJECT (street VARCHAR2(30));", "CREATE TYPE nums_t AS VARRAY(3) OF NUMBER;"});
  qz::qzpow* mine = me();
  ASSERT_TRUE(mine);
  // Brings the types just created on the database into the owner's model. It has to come before
  // the insert below, which needs ADDR_T at the front: a place at begin() + 1 does not exist in an
  // empty list, and there B_SPEC falls between ADDR_T and NUMS_T, in name order.
  ASSERT_EQ(qz::qzpowysync(ui->env(), *mine), 0u);
  qz::qzpso spec;  // an object type without a body cannot be referenced
  spec.name = "B_SPEC";
  spec.kind = 0x400;
  spec.state = 1;
  spec.typeKind = 1;
  mine->types.insert(mine->types.begin() + 1, spec);
  const std::string user = dialogs::connectedUser(*ui);

  using S = dialogs::TypeSelector;
  std::vector<qz::qzptd> picks;
  common::MsgCode answer = 0;
  const int tag = 0;
  // The last argument limits the selector to object types. With false it offers three kinds and
  // starts on objects; with true, as in the second open below, Object is the single choice.
  S* d = S::open(*ui, &tag, [&](const qz::qzptd& t) {
    picks.push_back(t);
    return answer;
  }, mine, false);
  ASSERT_TRUE(d) << ui->errorAlertText();
  auto enabled = [&](int i) { return session->widget(d->control(i))->isEnabled(); };
  auto select = [&](int row) { tc::setSelected(*session, d->control(S::kTypes), std::span<const int>(&row, 1)); };
  std::vector<std::string> kinds;
  tc::items(*session, d->control(S::kKind), kinds);
  EXPECT_EQ(kinds, (std::vector<std::string>{"Object", "Collection", "<ALL>"}));
  EXPECT_EQ(d->rows(), (std::vector<std::string>{"ADDR_T", "B_SPEC"}));
  EXPECT_FALSE(enabled(S::kOk));
  select(1);
  EXPECT_TRUE(enabled(S::kOk));
  EXPECT_FALSE(enabled(S::kRef));  // kind 1 under the object filter
  pick(*session, d->control(S::kKind), S::kCollections);
  EXPECT_EQ(d->rows(), (std::vector<std::string>{"NUMS_T (VARRAY)"}));
  pick(*session, d->control(S::kKind), S::kAllKinds);
  // The kind is written after the name once different kinds share the list. Under the object
  // filter the rows are bare names, so B_SPEC looks like ADDR_T there and just the disabled REF
  // box tells them apart.
  EXPECT_EQ(d->rows(), (std::vector<std::string>{"ADDR_T (Object)", "B_SPEC (Object Spec)", "NUMS_T (VARRAY)"}));
  select(2);
  EXPECT_FALSE(enabled(S::kRef));
  select(0);
  EXPECT_TRUE(enabled(S::kRef));
  // "<ALL>" owners: every row starts with its owner.
  std::vector<std::string> owners;
  tc::items(*session, d->control(S::kOwner), owners);
  ASSERT_EQ(owners.back(), "<ALL>");
  pick(*session, d->control(S::kOwner), static_cast<int>(owners.size()) - 1);
  const std::vector<std::string> all = d->rows();
  EXPECT_NE(std::find(all.begin(), all.end(), user + ".ADDR_T (Object)"), all.end()) << ::testing::PrintToString(all);
  EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](const std::string& r) { return r.find('.') != std::string::npos; }));
  pick(*session, d->control(S::kOwner),
       static_cast<int>(std::find(owners.begin(), owners.end(), user) - owners.begin()));
  pick(*session, d->control(S::kKind), S::kObjects);
  // REF on an object type with a body; a refusing opener keeps it open.
  select(0);
  d->setChecked(S::kRef, true);
  // A code other than 0 from the opener refuses the pick. The callback has already stored it by
  // then, so the refused accept and the accepted one leave two entries in picks, and the second is
  // the one examined.
  answer = common::msgcode("qzuta", 2);
  d->accept();
  EXPECT_TRUE(d->isOpen());
  answer = 0;
  EXPECT_TRUE(session->widget(d->window())->grab().save(QString(QZ_SHOTS) + "/qzuts.png"));
  d->accept();
  EXPECT_FALSE(d->isOpen());
  ASSERT_EQ(picks.size(), 2u);
  EXPECT_EQ(qz::qzptdtext(picks[1], true), "REF " + user + ".ADDR_T");
  // OK with nothing selected only closes; an unknown owner shows all.
  qz::qzpow stranger;
  stranger.name = "NOBODY";
  d = S::open(*ui, &tag, [&](const qz::qzptd& t) {
    picks.push_back(t);
    return 0u;
  }, &stranger, true);
  kinds.clear();
  tc::items(*session, d->control(S::kKind), kinds);
  EXPECT_EQ(kinds, (std::vector<std::string>{"Object"}));
  std::vector<int> ownerRow;
  tc::selected(*session, d->control(S::kOwner), ownerRow);
  EXPECT_EQ(ownerRow, (std::vector<int>{static_cast<int>(owners.size()) - 1}));
  // Clears the selection so that accept has nothing to hand over. The count of picks staying at 2
  // proves that the callback was not called.
  tc::setSelected(*session, d->control(S::kTypes), {});
  d->accept();
  EXPECT_FALSE(d->isOpen());
  EXPECT_EQ(picks.size(), 2u);
}

// From the wizard: the attribute dialog's selector button puts the pick into
// its chooser, and the collection page's (object types only) makes a nested
// table of an object type that the database creates.
TEST_F(Wizard, TypeSelectorFromTheWizardsPages) {
  type({"CREATE TYPE addr_t AS OBJECT (street VARCHAR2(30));"});
  const std::string user = dialogs::connectedUser(*ui);
  using S = dialogs::TypeSelector;
  // Works on the selector that is already open. Unlike the attribute dialog, the selector does not
  // block its opener: the click that opens it returns at once, so this can be called on the next
  // line without a timer.
  auto choose = [&](int row) {
    S* s = dialogs::findModule<S>(*ui);
    ASSERT_TRUE(s && s->isOpen());
    tc::setSelected(*session, s->control(S::kTypes), std::span<const int>(&row, 1));
    s->accept();
  };
  std::string review;
  ASSERT_EQ(runWizard([&] {
              press("next");
              set("qzutw_p1_fi", "holder");
              press("next");
              ASSERT_EQ(page(), dialogs::kTwAttributes);
              QTimer::singleShot(0, [&] {
                auto* a = dialogs::findModule<dialogs::AttributeDialog>(*ui);
                ASSERT_TRUE(a);
                a->setText(a->kName, "HOME");
                qobject_cast<QPushButton*>(session->widget(a->control(a->kSelect)))->click();
                choose(0);
                EXPECT_TRUE(a->chooser()->holds());
                EXPECT_EQ(a->text(a->kDatatype), user + ".ADDR_T");
                EXPECT_FALSE(session->widget(a->control(a->kPrecision))->isEnabled());
                EXPECT_FALSE(session->widget(a->control(a->kLength))->isEnabled());
                // Left open, the selector goes with the dialog.
                qobject_cast<QPushButton*>(session->widget(a->control(a->kSelect)))->click();
                a->accept();
              });
              press("qzutw_p2_pb0");
              EXPECT_FALSE(dialogs::findModule<S>(*ui)->isOpen());
              // Goes back with the attribute HOME already in the record and turns the type into a
              // collection. The review must then show a plain TABLE OF statement with no trace of
              // the attribute.
              press("back");
              check("qzutw_p1_rb1");
              tc::setChecked(*session, w()->view("qzutw_p1_rb0"), false);
              session->send({toolkit::EventCode::RadioChanged, w()->window(), w()->view("qzutw_p1_rb1")});
              set("qzutw_p1_fi", "addrs");
              press("next");
              ASSERT_EQ(page(), dialogs::kTwCollection) << ui->errorAlertText();
              press("qzutw_p4_pb1");
              std::vector<std::string> kinds;
              tc::items(*session, dialogs::findModule<S>(*ui)->control(S::kKind), kinds);
              EXPECT_EQ(kinds, (std::vector<std::string>{"Object"}));
              choose(0);
              press("next");
              review = w()->review();
              press("finish");
            }),
            0u)
      << ui->errorAlertText();
  EXPECT_EQ(review, "CREATE TYPE " + user + ".ADDRS AS TABLE OF " + user + ".ADDR_T;");
  EXPECT_NE(query("SELECT object_type FROM all_objects WHERE object_name = 'ADDRS';").find("TYPE"), std::string::npos)
      << pane();
}

}  // namespace

namespace {

TEST_F(Wizard, PicturesComeFromTheirFilesAndSitCentredAThirdDown) {
  struct Case {
    QSize area, picture;
    QPoint at;
  };
  // Across, the place is half the space left over, and down it is a third. For 200 by 300 that is
  // (200 - 96) / 2 = 52 and (300 - 192) / 3 = 36. For 50 by 100 it is -46 / 2 = -23 and -92 / 3 =
  // -30, since integer division cuts towards zero.
  const Case cases[] = {
      {{96, 192}, {96, 192}, {0, 0}},
      {{200, 300}, {96, 192}, {52, 36}},
      {{50, 100}, {96, 192}, {-23, -30}},  // larger than the area: overlaps both sides
      {{97, 194}, {96, 192}, {0, 0}},      // quotients truncated
  };
  for (const Case& c : cases) EXPECT_EQ(dialogs::picturePlace(c.area, c.picture), c.at);
  // Every page's picture is a file of ours with its own colour table.
  for (int n = 0; n <= 6; ++n) {
    const std::optional<std::string> path = dialogs::wizardPicturePath(*ui, "qzutw" + std::to_string(n));
    ASSERT_TRUE(path) << n;
    const QImage im(QString::fromStdString(*path), "BMP");
    EXPECT_EQ(im.size(), QSize(96, 192));
    EXPECT_EQ(im.format(), QImage::Format_Indexed8);
  }
  EXPECT_FALSE(dialogs::wizardPicturePath(*ui, "qzutw9"));
  ASSERT_EQ(runWizard([&] {
              QWidget* area = session->widget(w()->view("qzutw_p0_dn"));
              ASSERT_TRUE(area);
              // A size larger than the picture, so that the offset can be seen in the drawing:
              // (120 - 96) / 2 = 12 and (300 - 192) / 3 = 36. The two pixels compared below are
              // the first and the last of the 96 by 192 image, which together fix both its
              // position and its scale.
              area->resize(120, 300);
              const QImage drawn = area->grab().toImage();
              const QImage& im = w()->picture().image();
              const QPoint at = dialogs::picturePlace(area->size(), im.size());
              EXPECT_EQ(at, QPoint(12, 36));
              // The picture's corners land where the place says.
              EXPECT_EQ(drawn.pixelColor(at), im.pixelColor(0, 0));
              EXPECT_EQ(drawn.pixelColor(at + QPoint(95, 191)), im.pixelColor(95, 191));
              // A page without a picture area drops the previous picture.
              press("next");
              EXPECT_TRUE(shows(dialogs::kTwName, "qzutw1"));
            }),
            0u);
}

TEST_F(Wizard, TheWelcomePageLeftClearStaysPassedOverOnTheNextOpen) {
  ASSERT_EQ(runWizard([&] {
              ASSERT_EQ(page(), dialogs::kTwWelcome);
              auto* box = session->widget(w()->window())->findChild<QWidget*>("qzutw_p0_cb");
              ASSERT_TRUE(box);
              // Aimed near the left edge, at the box itself. Without a position QTest clicks the
              // middle of the widget, which may lie beyond the label and miss.
              QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
              press("next");
              EXPECT_EQ(page(), dialogs::kTwName);
            }),
            0u);
  // The first run ended in a cancel, so the choice must be kept even when no type is made. This
  // run presses nothing and has to start on the name page.
  ASSERT_EQ(runWizard([&] { EXPECT_EQ(page(), dialogs::kTwName); }), 0u);
}

TEST_F(Wizard, ADoubleClickedAttributeOrMethodIsEdited) {
  std::vector<std::string> editing;
  ASSERT_EQ(runWizard([&] {
              press("next");
              set("qzutw_p1_fi", "dc");
              press("next");
              w()->addAttribute({"X", number(0, 0)});
              w()->addAttribute({"Y", number(0, 0)});
              auto* list = qobject_cast<QListWidget*>(session->widget(w()->view("qzutw_p2_tl")));
              ASSERT_TRUE(list && list->count() == 2);
              QTimer::singleShot(0, [&] {
                auto* d = dialogs::findModule<dialogs::AttributeDialog>(*ui);
                ASSERT_TRUE(d);
                editing.push_back(d->text(d->kName));
                d->cancel();
              });
              QListWidgetItem* second = list->item(1);
              const QPoint at = list->visualItemRect(second).center();
              // The single click comes first, as it does with a real mouse, and selects the row.
              // The double click then opens the dialog, whose event loop fires the timer queued
              // above; the timer notes the name and cancels. The final list has the single entry
              // Y, so one dialog opened and it was for the clicked row.
              QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
              QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            }),
            0u);
  EXPECT_EQ(editing, (std::vector<std::string>{"Y"}));
}

}  // namespace
