// The New dialog and its built-in creation callback.
#include "dialogs/qzund.h"

#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>

#include "common/env.h"
#include "dialogs/qzunl.h"
#include "dialogs/qzutw.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpdi.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpst.h"
#include "toolkit/editor.h"
#include "toolkit/images.h"
#include "ui/qzucx.h"
#include "ui/qzucxopen.h"
#include "ui/qzutg.h"
#include "ui/qzupw.h"
#include "units/qzppu.h"
#include "units/qzpui.h"

namespace dialogs {
namespace {

// A failed lookup gives an empty string, not an error code, so one missing message leaves a blank
// label and the tabs are still built.
std::string text(ui::UiContext& ui, unsigned n, std::size_t room) {
  common::ErrorFrame quiet(ui.env().errors());
  std::string t;
  if (qz::qzpstfind(ui.env(), ui.cx(), 0, common::msgcode("qzund", n), t, room)) return {};
  return t;
}

// The built-in tabs, from the table of kinds.
std::vector<NewTab> builtinTabs(ui::UiContext& ui) {
  // Every row is listed whatever the session offers; a kind that cannot be created now is refused
  // in builtinCreation. The message numbers do not follow the row order: the object type takes 6
  // and the trigger 5.
  NewTab first{text(ui, 7, 127),
               {{"<qz.dll>qzopu", text(ui, 1, 255), kNewProcedure},
                {"<qz.dll>qzopu", text(ui, 2, 255), kNewFunction},
                {"<qz.dll>qzopu", text(ui, 3, 255), kNewPackage},
                {"<qz.dll>qzolb", text(ui, 4, 255), kNewLibrary},
                {"<qz.dll>qzotyo", text(ui, 6, 255), kNewObjectType},
                {"<qz.dll>qzotr", text(ui, 5, 255), kNewTrigger}}};
  NewTab second{text(ui, 8, 127), {{"<qz.dll>qzopu", text(ui, 9, 127), kNewJavaSource}}};
  std::vector<NewTab> tabs;
  tabs.push_back(std::move(first));
  tabs.push_back(std::move(second));
  return tabs;
}

// The version is compared only when connected, but the Java flag is read regardless, which is why
// newKindAllowed tests the connection along with it.
NewPreconditions preconditions(ui::UiContext& ui) {
  NewPreconditions p;
  p.connected = qz::qzpocisconnected(ui.env(), ui.cx(), 0) != 0;
  p.version8 = p.connected && qz::qzpdivcompare(ui.env(), ui.cx(), 0x08000000, 0, 4) != 0;
  p.java = ui.cx().javaPresent != 0;
  return p;
}


}  // namespace

// With a connection to a version 7 server, for example, a trigger is allowed but an object type
// and a Java source are not. The default also lets through kinds that only a host tab knows.
bool newKindAllowed(int kind, const NewPreconditions& p) {
  switch (kind) {
    case kNewObjectType: return p.connected && p.version8;
    case kNewTrigger: return p.connected;
    case kNewJavaSource: return p.connected && p.version8 && p.java;
    default: return true;
  }
}

const ModuleInfo NewDialog::kInfo{"qzund", 4, NewDialog::kOk, NewDialog::kCancel, NewDialog::kHelp};

NewDialog::NewDialog(ui::UiContext& ui) : Dialog(ui, kInfo), creation_(&builtinCreation) {}
NewDialog::~NewDialog() = default;

// A dialog already registered is handed back, so a host can call this first, add its tabs, and
// have open() show that same dialog.
NewDialog* NewDialog::create(ui::UiContext& ui) {
  if (auto* d = findModule<NewDialog>(ui)) return d;
  return static_cast<NewDialog*>(load(ui, kInfo.name, &make<NewDialog>, nullptr));
}

// The result of run() is not handed on: null means that loading failed, not that showing did.
NewDialog* NewDialog::open(ui::UiContext& ui) {
  NewDialog* d = create(ui);
  if (d) d->run();
  return d;
}

// The table stays null until buildTabs(). A tab added later is counted by tabCount() but has no
// table, so accept() creates nothing from it.
void NewDialog::addTab(NewTab tab) { tabs_.push_back({std::move(tab), nullptr}); }

// Pages are added in the order of tabs_, so a page index is also an index into tabs_; select() and
// accept() rely on this. built_ is set before the widget is looked up, so a failure there cannot
// append the built-in tabs a second time.
void NewDialog::buildTabs() {
  for (NewTab& t : builtinTabs(owner())) addTab(std::move(t));
  built_ = true;
  auto* tabs = qobject_cast<QTabWidget*>(session().widget(control(kTabs)));
  if (!tabs) {
    fail(3);
    return;
  }
  for (Built& b : tabs_) {
    // The table has no parent until addTab() below hands it to the tab widget, which then owns it;
    // Built keeps only a plain pointer.
    auto* table = new QTableWidget(static_cast<int>(b.tab.rows.size()), 2);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setStyleSheet("background: white");
    table->setColumnWidth(0, 24);
    table->horizontalHeader()->setStretchLastSection(true);
    for (std::size_t r = 0; r < b.tab.rows.size(); ++r) {
      const NewRow& row = b.tab.rows[r];
      auto* icon = new QTableWidgetItem;
      icon->setIcon(QIcon(toolkit::image(row.icon)));
      table->setItem(static_cast<int>(r), 0, icon);
      table->setItem(static_cast<int>(r), 1, new QTableWidgetItem(QString::fromStdString(row.label)));
    }
    // Activating a row (a double click, or Return on the current row) is OK
    // on that row.
    QObject::connect(table, &QAbstractItemView::activated, table, [this](const QModelIndex&) { accept(); });
    b.table = table;
    tabs->addTab(table, QString::fromStdString(b.tab.label));
  }
}

common::MsgCode NewDialog::run() {
  if (!built_) buildTabs();
  if (tabs_.empty()) return owner().env().errors().last();
  // Done on every show, so the choice of the previous time is not kept.
  select(0, 0);
  return show();
}

int NewDialog::currentTab() const {
  auto* tabs = qobject_cast<QTabWidget*>(session().widget(control(kTabs)));
  return tabs ? tabs->currentIndex() : -1;
}

void NewDialog::select(int tab, int row) {
  auto* tabs = qobject_cast<QTabWidget*>(session().widget(control(kTabs)));
  if (!tabs || tab < 0 || tab >= tabCount()) return;
  tabs->setCurrentIndex(tab);
  if (QTableWidget* t = tabs_[static_cast<std::size_t>(tab)].table) t->selectRow(row);
}

// Tabs are searched in order, so a host tab that uses the same kind number comes before the
// built-in row.
std::string NewDialog::labelOf(int kind) const {
  for (const Built& b : tabs_)
    for (const NewRow& r : b.tab.rows)
      if (r.kind == kind) return r.label;
  return {};
}

common::MsgCode NewDialog::accept() {
  // Keeps this object alive to the end of the method, even if close() drops the last other
  // reference to it.
  const std::shared_ptr<Dialog> self = shared_from_this();
  close();
  // The selection is read after close(), so closing must leave the tables in place. From here on,
  // a missing tab, table or single selected row means that nothing is created and 0 is returned.
  const int tab = currentTab();
  if (tab < 0 || tab >= tabCount() || !creation_) return 0;
  const Built& b = tabs_[static_cast<std::size_t>(tab)];
  if (!b.table) return 0;
  const QModelIndexList rows = b.table->selectionModel()->selectedRows();
  if (rows.size() != 1) return 0;
  const auto r = static_cast<std::size_t>(rows.front().row());
  if (r >= b.tab.rows.size()) return 0;
  return creation_(owner(), b.tab.rows[r].kind);
}

// Destroys the default editors. The tables are not deleted here, as they belong to the tab widget.
void NewDialog::freed() {
  editors_.clear();
  tabs_.clear();
}

void NewDialog::openInEditor(qz::qzppu& unit) {
  // A host's handler replaces the default editor entirely; nothing is then added to editors_.
  if (openUnit) {
    openUnit(unit);
    return;
  }
  auto e = std::make_unique<ui::ProgramUnitEditor>(owner());
  if (!e->loaded()) return;
  e->open(unit);
  // The caret the unit's view record carries (line 1 needs none).
  qz::qzppuattrs a;
  a.words(0, qz::pb::kView);
  if (!qz::qzppuget(owner().env(), &unit, a) && a.view.record &&
      (a.view.record->fieldMask & qz::kQzpuiThirdPair) && a.view.record->third[0] > 1) {
    toolkit::editor::Attributes c;
    c.mask = toolkit::editor::Caret | toolkit::editor::Selection;
    c.caret = {static_cast<int>(a.view.record->third[0]), static_cast<int>(a.view.record->third[1])};
    // Start and end both lie on the caret, so no text is selected.
    c.selectionStart = c.selectionEnd = c.caret;
    owner().pushStatus(toolkit::editor::set(session(), e->editorView(), c));
  }
  editors_.push_back(std::move(e));
}

common::MsgCode builtinCreation(ui::UiContext& ui, int kind) {
  // May be null when the callback is called without a registered dialog. Units are then still
  // made, but they are not opened and the page gets an empty label.
  NewDialog* d = findModule<NewDialog>(ui);
  if (!newKindAllowed(kind, preconditions(ui))) {
    ui.env().errors().push(kNdRefused);
    return kNdRefused;
  }
  // A client unit has unit set and a stored one has owner set; this decides which way it is
  // opened.
  auto openMade = [&](const CreatedUnit& made) {
    if (!d) return;
    if (made.unit) {
      d->openInEditor(*made.unit);
    } else if (made.owner) {
      openStoredUnit(ui, d->openStored, made);
    }
  };
  switch (kind) {
    case kNewProcedure:
    case kNewFunction:
    case kNewPackage:
    case kNewJavaSource: {
      NewUnitPage* page = NewUnitPage::instantiate(ui, kind, d ? d->labelOf(kind) : std::string());
      if (!page) return ui.env().errors().last();
      const CreatedUnit made = page->run();
      // A Java source made on the client opens nothing.
      if (made && !(kind == kNewJavaSource && made.unit)) openMade(made);
      // Also returned when the page was cancelled or made nothing.
      return 0;
    }
    case kNewLibrary: {
      NewLibraryPage* page = NewLibraryPage::instantiate(ui);
      if (!page) return ui.env().errors().last();
      const std::optional<std::string> name = page->run();
      if (!name) return 0;
      return createNewLibrary(ui, *name);
    }
    case kNewObjectType: {
      std::function<void(const CreatedUnit&)> open;
      // d and ui are not copied, so both must still exist when the wizard calls this. openStored
      // is read at that moment, so a handler set in the meantime is used.
      if (d) open = [d, &ui](const CreatedUnit& made) { openStoredUnit(ui, d->openStored, made); };
      return TypeWizard::open(ui, nullptr, std::move(open));
    }
    case kNewTrigger: {
      ui::TriggerEditor* e = ui::openTriggerEditor(ui);
      if (!e) return ui.env().errors().last();
      e->newTrigger();
      return 0;
    }
    default: return 0;
  }
}

}  // namespace dialogs
