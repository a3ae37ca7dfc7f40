// The Java resolver dialog.
#include "dialogs/qzujr.h"

#include <QTableWidget>

#include "common/env.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "foundation/qzpcx.h"
#include "toolkit/controls.h"
#include "ui/qzucx.h"

namespace dialogs {

namespace tc = toolkit::controls;

// Keeps the resolver's rows in grid_ and redraws the Qt table from it, so grid_ and not the widget
// decides what is shown and handed over. open fills the grid before show. Table selections reach
// grid_ through other and go on to the name field and schema list, while the Add and Remove
// buttons change grid_ and then redraw. accept passes the rows to the callback and, if that
// succeeds, ends through cancel, which clears and closes.
const ModuleInfo ResolverDialog::kInfo{"qzujr", 15, ResolverDialog::kOk, ResolverDialog::kCancel,
                                       ResolverDialog::kHelp};

ResolverDialog* ResolverDialog::open(ui::UiContext& ui, ResolverRequest request) {
  auto* d = findModule<ResolverDialog>(ui);
  if (!d) d = static_cast<ResolverDialog*>(load(ui, kInfo.name, &make<ResolverDialog>, nullptr));
  if (!d) return nullptr;
  // A second open replaces the callback, so OK then hands the old and new rows together to the
  // latest opener.
  d->callback_ = std::move(request.callback);
  d->initialSchema_ = std::move(request.initialSchema);
  // Opened again while open, the new rows come before those shown.
  d->grid_.fill(request.entries);
  d->showGrid();
  if (d->show()) return nullptr;
  return d;
}

void ResolverDialog::prepare() {
  setText(kName, "");
  std::vector<std::string> owners;
  qz::qzpcx& cx = owner().cx();
  if (qz::qzpdb* db = cx.databaseNode.get()) {
    // A nonzero answer leaves owners empty; the dialog still opens, with just the items
    // qzujrschemas adds by itself.
    if (!qz::qzpdbosync(owner().env(), *db))
      for (const auto& o : db->owners) owners.push_back(o->name);
  }
  const std::vector<std::string> items = qz::qzujrschemas(owners);
  const int chosen = static_cast<int>(qz::qzujrinitial(owners, initialSchema_));
  // An index equal to the owner count is the item after the last owner: with three owners, 3 is
  // PUBLIC. The requested schema is then dropped.
  if (static_cast<std::size_t>(chosen) == owners.size()) initialSchema_.reset();
  if (toolkit::Control list = control(kSchema)) {
    status(tc::setItems(session(), list, items));
    status(tc::setSelected(session(), list, std::span<const int>(&chosen, 1)));
  }
  // Add stays off until other sees an edit of the name or schema.
  if (toolkit::Control c = control(kAdd)) session().setSensitive(c, false);
  if (toolkit::Control c = control(kRemove)) session().setSensitive(c, grid_.selected().has_value());
}

void ResolverDialog::showGrid() {
  auto* t = qobject_cast<QTableWidget*>(session().widget(control(kGrid)));
  if (!t) return;
  // Clearing, resizing and selecting below can raise selection events. other ignores them while
  // this is set, so a redraw cannot change the selection held in grid_.
  syncing_ = true;
  const std::vector<qz::qzujrentry>& rows = grid_.entries();
  t->clearSelection();
  t->setRowCount(static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The table owns each new item and deletes the one it replaces.
    t->setItem(static_cast<int>(i), 0, new QTableWidgetItem(QString::fromStdString(rows[i].pattern)));
    t->setItem(static_cast<int>(i), 1, new QTableWidgetItem(QString::fromStdString(rows[i].schema)));
  }
  if (grid_.selected()) t->selectRow(static_cast<int>(*grid_.selected()));
  syncing_ = false;
}

void ResolverDialog::selectRow(std::optional<std::size_t> row) {
  grid_.select(row);
  showGrid();
  // Called directly, because the selection events of the redraw were ignored.
  selectionChanged();
}

void ResolverDialog::selectionChanged() {
  const std::optional<std::size_t> row = grid_.selected();
  if (toolkit::Control c = control(kRemove)) session().setSensitive(c, row.has_value());
  if (!row) {
    setText(kName, "");
    return;
  }
  const qz::qzujrentry& e = grid_.entries()[*row];
  setText(kName, e.pattern);
  // The row's schema is shown in the list, chosen when it is one of its items.
  const toolkit::Control list = control(kSchema);
  std::vector<std::string> items;
  tc::items(session(), list, items);
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == e.schema) {
      const int index = static_cast<int>(i);
      tc::setSelected(session(), list, std::span<const int>(&index, 1));
      return;
    }
  // No item matched, for example when the owners could not be read, so the schema is put in as
  // text.
  tc::setText(session(), list, e.schema);
}

void ResolverDialog::other(toolkit::Event& e) {
  using toolkit::EventCode;
  if (e.code == EventCode::TableSelection && e.view == control(kGrid)) {
    if (syncing_) return;
    auto* t = qobject_cast<QTableWidget*>(session().widget(control(kGrid)));
    std::optional<std::size_t> row;
    if (t)
      for (QTableWidgetItem* item : t->selectedItems()) {
        const auto r = static_cast<std::size_t>(item->row());
        // The lowest row wins whatever order the cells come in: cells from rows 4 and 2 give 2.
        // With no cells row stays empty, which clears the selection.
        if (!row || r < *row) row = r;
      }
    grid_.select(row);
    selectionChanged();
  } else if ((e.code == EventCode::FieldEdited && e.view == control(kName)) ||
             ((e.code == EventCode::PoplistSelection || e.code == EventCode::PoplistTyped) &&
              e.view == control(kSchema))) {
    if (toolkit::Control c = control(kAdd)) session().setSensitive(c, true);
  }
}

void ResolverDialog::button(int index) {
  if (index == kAdd) add();
  if (index == kRemove) remove();
}

common::MsgCode ResolverDialog::add() {
  const std::string pattern = text(kName);
  const std::string schema = text(kSchema);
  // Nothing typed or chosen: nothing to add.
  if (pattern.empty() || schema.empty()) return 0;
  std::string why;
  // A refused pattern returns before the redraw and leaves both fields and the Add button as they
  // were, so it can be corrected.
  if (!grid_.add(pattern, schema, why)) {
    owner().env().errors().push(kJrBadPattern, {pattern, why});
    return kJrBadPattern;
  }
  // Off until the next edit, so a second click does not add the same pair again.
  if (toolkit::Control c = control(kAdd)) session().setSensitive(c, false);
  showGrid();
  return 0;
}

void ResolverDialog::remove() {
  if (!grid_.selected()) return;
  grid_.remove();
  showGrid();
  selectionChanged();
}

common::MsgCode ResolverDialog::accept() {
  // The rows are handed over as a copy: the callback keeps what it needs.
  const std::vector<qz::qzujrentry> rows = grid_.entries();
  if (callback_)
    if (common::MsgCode rc = callback_(owner(), *this, rows)) return rc;
  return cancel();
}

common::MsgCode ResolverDialog::cancel() {
  if (!isOpen()) return 0;
  initialSchema_.reset();
  // fill keeps the rows it finds, so they are cleared here for the next open to start with its own
  // entries.
  grid_.clear();
  showGrid();
  return close();
}

}  // namespace dialogs
