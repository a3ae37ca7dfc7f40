// File -> New: the New dialog's kinds and their checks, the library page's
// exact CREATE line, the unit page's templates, carets and stored units,
// and the clash rules of new stored units.
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include "common/env.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpow.h"
#include "dialogs/qzumn.h"
#include "dialogs/qzund.h"
#include "dialogs/qzunl.h"
#include "dialogs/qzunu.h"
#include "fixture.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "toolkit/editor.h"
#include "ui/qzucxopen.h"
#include "ui/qzupw.h"
#include "ui/qzusw.h"
#include "ui/qzutg.h"
#include "units/qzppu.h"
#include "units/qzpns.h"
#include "window_input.h"

using namespace uitest;

namespace {

// Drives the New dialog and its pages in a running UI, logged on before each test. A page opened
// from the dialog runs a modal loop, so a test first queues its answers with whenModal and then
// accepts the dialog; the queued code finds the page, fills it in and closes it, and only then
// does the accept return. Outcomes are read back from the recorded command lines, the editors
// opened, the stored units or the error stack.
struct NewObjects : Ide {
  void SetUp() override {
    Ide::SetUp();
    ASSERT_EQ(qz::qzpoclogon(ui->env(), *host->cx, "/", 0, 0), 0u) << ui->errorAlertText();
  }
  std::vector<std::string> lines;
  void record() {
    // The hook gets a view that does not own its text, so each line is copied into a string before
    // the hook returns.
    ui->commandHook = [this](std::string_view l) {
      lines.emplace_back(l);
      return 0;
    };
  }
  // Runs `act` once the next modal loop is running.
  void whenModal(std::function<void()> act) { QTimer::singleShot(0, [act] { act(); }); }
  // ASSERT works only in functions returning void, so this uses EXPECT and still hands a null
  // dialog back after recording the failure.
  dialogs::NewDialog* openNew() {
    dialogs::NewDialog* d = dialogs::NewDialog::open(*ui);
    EXPECT_TRUE(d);
    return d;
  }
  // Chooses the kind's row and presses OK.
  void choose(dialogs::NewDialog* d, int tab, int row) {
    d->select(tab, row);
    d->accept();
  }
  qz::qzpow* me() {
    return dialogs::userOwner(*ui);
  }
};

TEST_F(NewObjects, KindPreconditions) {
  using P = dialogs::NewPreconditions;
  // P's flags are positional, and those left out keep their defaults. The first flag alone is
  // enough for a trigger, an object type needs the first two, and a Java source fails when either
  // the second or the third is missing. Procedures and libraries pass with the defaults.
  struct Row {
    int kind;
    P p;
    bool allowed;
  } rows[] = {
      {dialogs::kNewProcedure, {}, true},           {dialogs::kNewLibrary, {}, true},
      {dialogs::kNewObjectType, {true, true}, true}, {dialogs::kNewObjectType, {true, false}, false},
      {dialogs::kNewObjectType, {false, true}, false}, {dialogs::kNewTrigger, {true, false}, true},
      {dialogs::kNewTrigger, {false, true}, false},  {dialogs::kNewJavaSource, {true, true, true}, true},
      {dialogs::kNewJavaSource, {true, true, false}, false}, {dialogs::kNewJavaSource, {true, false, true}, false},
  };
  for (const Row& r : rows) EXPECT_EQ(dialogs::newKindAllowed(r.kind, r.p), r.allowed) << r.kind;

  // Without a connection the dialog closes and refuses the kind.
  type({".DISCONNECT"});
  // Empties the stack so that last() below can only report what the dialog itself raised.
  ui->env().errors().clear();
  alerts.clear();
  // With no host tab the built-in tabs start at 0: rows 4 and 5 are the last two of the first
  // tab's six, and (1, 0) is the Java source.
  for (auto [tab, row] : {std::pair{0, 4}, {0, 5}, {1, 0}}) {
    dialogs::NewDialog* d = openNew();
    ASSERT_TRUE(d);
    choose(d, tab, row);
    EXPECT_FALSE(d->isOpen());
    EXPECT_EQ(ui->env().errors().last(), dialogs::kNdRefused);
    ui->env().errors().clear();
  }
}

TEST_F(NewObjects, TabsHostFirstAndFirstRowChosen) {
  dialogs::NewDialog* d = dialogs::NewDialog::create(*ui);
  ASSERT_TRUE(d);
  // The host's tab goes in front of the two built-in ones and moves each up by one, so the Java
  // source row is at (2, 0) here instead of (1, 0).
  d->addTab({"Host", {{"<qz.dll>qzopu", "Host thing", 42}}});
  int made = 0;
  // Stands in for the built-in creation: it only notes the kind and returns 0 for success. As 42
  // occurs only in the host's row, it shows which row was accepted.
  d->setCreation([&](ui::UiContext&, int kind) {
    made = kind;
    return 0u;
  });
  d->run();
  ASSERT_EQ(d->tabCount(), 3);
  EXPECT_EQ(d->tab(0).label, "Host");
  EXPECT_EQ(d->tab(1).rows.size(), 6u);  // no row without an action
  EXPECT_EQ(d->tab(2).rows.at(0).kind, dialogs::kNewJavaSource);
  EXPECT_EQ(d->currentTab(), 0);
  shot("new_dialog");
  d->accept();
  EXPECT_EQ(made, 42);
  // Every show starts again at the first row of the first tab.
  d->run();
  // Moves the choice away before the next show. If it survived that show, accept would pass this
  // row's kind and overwrite the 42.
  d->select(1, 2);
  d->run();
  d->accept();
  EXPECT_EQ(made, 42);
}

TEST_F(NewObjects, LibraryLineExactAndCancelRunsNothing) {
  qz::qzpcx& cx = ui->cx();
  qz::qzpnsattrs a;
  a.mask = 0x1 | 0x4;
  a.name = "my ns";
  a.parent = cx.rootNamespace;
  qz::qzpns* ns = qz::qzpnscreate(ui->env(), cx, a);
  ASSERT_TRUE(ns);
  ASSERT_EQ(qz::qzpnscurrent(ui->env(), ns), 0u);
  // Recording starts after the namespace is set up, so the count below covers only what the
  // library page sends.
  record();

  dialogs::NewDialog* d = openNew();
  ASSERT_TRUE(d);
  // Must be queued before choose, which does not return until the page has closed. Capturing by
  // reference works because the locals outlive that call.
  whenModal([&] {
    auto* p = dialogs::findModule<dialogs::NewLibraryPage>(*ui);
    ASSERT_TRUE(p);
    p->accept();  // empty: refused, stays open
    EXPECT_TRUE(p->isOpen());
    p->setText(p->kName, "my lib");
    p->accept();
  });
  choose(d, 0, 3);
  ASSERT_EQ(lines.size(), 1u);
  // Both names contain a space and so come out quoted, and the current namespace is written as a
  // path from the root "/".
  EXPECT_EQ(lines[0], ".CREATE LIB \"my lib\" NAMESPACE /\"my ns\"\n");

  // Cancel after a good run hands back no name: nothing runs.
  whenModal([&] { dialogs::findModule<dialogs::NewLibraryPage>(*ui)->cancel(); });
  choose(openNew(), 0, 3);
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(NewObjects, ProcedureOpensTheEditorAtItsCaret) {
  dialogs::NewDialog* d = openNew();
  ASSERT_TRUE(d);
  whenModal([&] {
    auto* p = dialogs::findModule<dialogs::NewUnitPage>(*ui);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->checked(p->kClient));
    p->setText(p->kName, "new_proc");
    shot("new_unit_page");
    p->accept();
  });
  d->accept();  // the first row: a procedure
  ASSERT_EQ(d->editors().size(), 1u) << ui->errorAlertText();
  ui::ProgramUnitEditor& e = *d->editors().back();
  toolkit::editor::Attributes a;
  a.mask = toolkit::editor::Text | toolkit::editor::Caret;
  ASSERT_EQ(toolkit::editor::get(*session, e.editorView(), a), toolkit::Status::Ok);
  EXPECT_EQ(a.text, "PROCEDURE new_proc IS\nBEGIN\n  \nEND;");
  EXPECT_EQ(a.caret.line, 3);
  EXPECT_EQ(a.caret.column, 2);
  ASSERT_TRUE(e.original());
  // The unquoted name is folded to upper case as the unit's name, while the source text keeps it
  // as typed.
  EXPECT_EQ(qz::qzppugname(ui->env(), ui->cx(), *e.original()).value_or(""), "NEW_PROC");
}

TEST_F(NewObjects, DatabasePackageBodyFirstThenSpec) {
  dialogs::NewDialog* d = openNew();
  ASSERT_TRUE(d);
  std::vector<dialogs::CreatedUnit> opened;
  d->openStored = [&](const dialogs::CreatedUnit& u) { opened.push_back(u); };
  whenModal([&] {
    auto* p = dialogs::findModule<dialogs::NewUnitPage>(*ui);
    ASSERT_TRUE(p);
    p->setChecked(p->kClient, false);
    p->setChecked(p->kDatabase, true);
    p->refill();
    p->setText(p->kName, "pk");
    p->accept();
  });
  choose(d, 0, 2);
  // Two units are stored, but the opener is called once, with the specification.
  ASSERT_EQ(opened.size(), 1u) << ui->errorAlertText();
  EXPECT_EQ(opened[0].storedName, "PK");
  EXPECT_EQ(opened[0].storedKind, dialogs::kUnitPackage);
  qz::qzpow* owner = me();
  ASSERT_TRUE(owner);
  ASSERT_TRUE(qz::qzpsoifind(*owner, "PK", dialogs::kUnitPackageBody));
  EXPECT_EQ(qz::qzpsoifind(*owner, "PK", dialogs::kUnitPackage)->source.at(0), "PACKAGE pk IS\n  \nEND;");
}

TEST_F(NewObjects, StoredClashRules) {
  ASSERT_TRUE(me());
  const dialogs::UnitPlace db{"qzunp", true};
  // Takes the return code before emptying the error stack, so an expected clash leaves nothing
  // behind for the next call.
  auto make = [&](std::uint32_t kind, std::string_view name) {
    dialogs::CreatedUnit made;
    const common::MsgCode rc = dialogs::makeUnit(*ui, db, kind, name, made);
    ui->env().errors().clear();
    return rc;
  };
  const common::MsgCode clash = common::msgcode("qzunp", 2);
  // The order matters, since each call meets the units stored by those before it. A specification
  // and a body may share a name once each; a repeat of either half clashes.
  EXPECT_EQ(make(dialogs::kUnitPackage, "pair"), 0u);
  EXPECT_EQ(make(dialogs::kUnitPackage, "pair"), clash);      // a second specification
  EXPECT_EQ(make(dialogs::kUnitPackageBody, "pair"), 0u);     // its body
  EXPECT_EQ(make(dialogs::kUnitPackageBody, "pair"), clash);  // both listed already
  EXPECT_EQ(make(dialogs::kUnitProcedure, "p1"), 0u);
  EXPECT_EQ(make(dialogs::kUnitFunction, "p1"), clash);
  EXPECT_EQ(make(dialogs::kUnitTypeBody, "\"Mixed\""), 0u);
  // A package specification is not the other half of a type body, so the shared name clashes even
  // though only a body exists.
  EXPECT_EQ(make(dialogs::kUnitPackage, "\"Mixed\""), clash);
  // A Java source takes the last part of a dotted name.
  dialogs::CreatedUnit made;
  // The dot inside the quotes does not split the name, so the last part is Tool.Box, stored
  // without its quotes and with its case kept.
  EXPECT_EQ(dialogs::makeUnit(*ui, db, dialogs::kUnitJavaSource, "com.acme.\"Tool.Box\"", made), 0u);
  EXPECT_EQ(made.storedName, "Tool.Box");
  // The empty part between the two dots is refused with a message of its own, not as a clash.
  EXPECT_EQ(make(dialogs::kUnitJavaSource, "com..x"), common::msgcode("qzunp", 3));
}

TEST_F(NewObjects, DialogKindsFollowThePlace) {
  auto* d = dialogs::NewUnitDialog::instantiate(*ui, {"qzunp", false});
  ASSERT_TRUE(d);
  whenModal([&] {
    // The place given above has its second field false, unlike the database place in
    // StoredClashRules, and these three controls are disabled for it.
    for (int i : {6, 7, 8}) EXPECT_FALSE(session->widget(d->control(i))->isEnabled()) << i;
    d->setChecked(2, false);
    d->setChecked(3, true);
    d->setText(d->kName, "f1");
    d->accept();
  });
  const dialogs::CreatedUnit made = d->run();
  ASSERT_TRUE(made.unit) << ui->errorAlertText();
  EXPECT_EQ(qz::qzppugname(ui->env(), ui->cx(), *made.unit).value_or(""), "F1");
}

// Return on a clicked row opens that kind, as a double click and OK do.
TEST_F(NewObjects, ReturnOnAClickedRowOpensItsKind) {
  dialogs::NewDialog* d = openNew();
  ASSERT_TRUE(d);
  auto* tabs = qobject_cast<QTabWidget*>(session->widget(d->control(d->kTabs)));
  ASSERT_TRUE(tabs);
  auto* table = qobject_cast<QTableWidget*>(tabs->currentWidget());
  ASSERT_TRUE(table && table->rowCount() > 1);
  const int row = 1;  // a function
  // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to the
  // table.
  clickThrough(table->viewport(), table->visualRect(table->model()->index(row, 1)).center());
  ASSERT_EQ(table->currentRow(), row);
  bool opened = false;
  whenModal([&] {
    auto* p = dialogs::findModule<dialogs::NewUnitPage>(*ui);
    opened = p && p->isOpen();
    // Escape ends the page's modal loop; without it the Return key call below would not come back.
    if (p) keyThrough(session->widget(p->window()), Qt::Key_Escape);
  });
  keyThrough(table, Qt::Key_Return);
  EXPECT_TRUE(opened);
}

TEST_F(NewObjects, MenuNewOpensTheDialog) {
  // The dispatch returns with the dialog still open, so it can be checked directly without
  // whenModal.
  dialogs::dispatch(*ui, 0x6001);
  dialogs::NewDialog* d = dialogs::findModule<dialogs::NewDialog>(*ui);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->isOpen());
}

}  // namespace

namespace {

// Without a host's own opener, what the New dialog makes in the database
// opens in the context's stored-unit or trigger editor.
TEST_F(NewObjects, DatabaseObjectsOpenInTheContextsEditors) {
  dialogs::NewDialog* d = openNew();
  ASSERT_TRUE(d);
  whenModal([&] {
    auto* p = dialogs::findModule<dialogs::NewUnitPage>(*ui);
    ASSERT_TRUE(p);
    p->setChecked(p->kClient, false);
    p->setChecked(p->kDatabase, true);
    p->refill();
    p->setText(p->kName, "made_proc");
    p->accept();
  });
  choose(d, 0, 0);
  // The pointer is tested first so that a null one fails the assertion instead of being
  // dereferenced.
  ASSERT_TRUE(ui->opened && ui->opened->stored.size() == 1u) << ui->errorAlertText();
  const ui::StoredUnitEditor& sw = *ui->opened->stored[0];
  EXPECT_TRUE(sw.isOpen());
  EXPECT_EQ(sw.owner(), me()->name);
  EXPECT_EQ(sw.unitName(), "MADE_PROC");

  // Gives the schema a table for the trigger editor to start on; its unquoted name comes back as
  // EMP.
  type({"CREATE TABLE emp (id NUMBER);"});
  EXPECT_EQ(dialogs::builtinCreation(*ui, dialogs::kNewTrigger), 0u) << ui->errorAlertText();
  ASSERT_EQ(ui->opened->triggers.size(), 1u);
  const ui::TriggerEditor& tg = *ui->opened->triggers[0];
  EXPECT_TRUE(tg.isOpen());
  EXPECT_TRUE(tg.isNew());
  EXPECT_EQ(tg.base(), "EMP");
}

}  // namespace
