// The column list pane.
#include "dialogs/qzuco.h"

#include <algorithm>

#include "common/env.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "toolkit/controls.h"
#include "ui/qzucx.h"

namespace dialogs {

namespace tc = toolkit::controls;

// Mirrors the column names of one table in a list box and translates between selected rows and
// names. setTable only stores what to read; refresh reads the columns into names_ and compares
// them with the items on show. selection and select then use names_ to turn rows into names and
// back, so a new table needs a refresh before either is used. List box calls report through
// pushStatus, and the first one that fails ends the method.
void ColumnListPane::setTable(qz::qzpow* owner, qz::qzpta* table, bool view) {
  owner_ = owner;
  table_ = table;
  view_ = view;
}

common::MsgCode ColumnListPane::refresh() {
  clear();
  common::MsgCode rc{};
  if (table_ && owner_) {
    // A failed read does not return here: names_ stays empty, the list box is still emptied to
    // match, and the error is returned at the end.
    rc = qz::qzptacsync(ui_.env(), *owner_, *table_, view_);
    if (!rc)
      for (const qz::qzpcol& c : table_->columns) names_.push_back(c.name);
  }
  std::vector<std::string> old;
  std::vector<int> rows;
  if (common::MsgCode st = ui_.pushStatus(tc::items(ui_.session(), list_, old))) return st;
  if (common::MsgCode st = ui_.pushStatus(tc::selected(ui_.session(), list_, rows))) return st;
  // The items both ends share stay; a selected one keeps its selection at
  // its new place. Only the differing middle is replaced, unselected.
  std::size_t head = 0;
  while (head < old.size() && head < names_.size() && old[head] == names_[head]) ++head;
  std::size_t tail = 0;
  // Both limits subtract head so that no item counts as both head and tail. With old A A and new
  // A, head is 1 and tail must stay 0.
  while (tail < old.size() - head && tail < names_.size() - head &&
         old[old.size() - 1 - tail] == names_[names_.size() - 1 - tail])
    ++tail;
  std::vector<int> kept;
  // Rows in the shared tail move by the difference in length. Going from A B C D to A X B C D,
  // head is 1, tail is 3 and shift is 1, so a selected C moves from row 2 to row 3.
  const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(names_.size()) - static_cast<std::ptrdiff_t>(old.size());
  for (int r : rows) {
    const auto i = static_cast<std::size_t>(r);
    if (i < head) kept.push_back(r);
    else if (i >= old.size() - tail && i < old.size()) kept.push_back(static_cast<int>(static_cast<std::ptrdiff_t>(i) + shift));
  }
  if (common::MsgCode st = ui_.pushStatus(tc::setItems(ui_.session(), list_, names_))) return st;
  // The kept rows index the new items, so this has to follow setItems.
  if (common::MsgCode st = ui_.pushStatus(tc::setSelected(ui_.session(), list_, kept))) return st;
  return rc;
}

common::MsgCode ColumnListPane::selection(std::optional<std::vector<std::string>>& out) const {
  out.reset();
  std::vector<int> rows;
  if (common::MsgCode st = ui_.pushStatus(tc::selected(ui_.session(), list_, rows))) return st;
  if (rows.empty()) return {};
  out.emplace();
  for (int r : rows)
    if (r >= 0 && static_cast<std::size_t>(r) < names_.size()) out->push_back(names_[static_cast<std::size_t>(r)]);
  return {};
}

common::MsgCode ColumnListPane::select(std::span<const std::string> names) {
  std::vector<int> rows;
  for (const std::string& n : names) {
    const auto it = std::find(names_.begin(), names_.end(), n);
    if (it == names_.end()) break;
    rows.push_back(static_cast<int>(it - names_.begin()));
  }
  return ui_.pushStatus(tc::setSelected(ui_.session(), list_, rows));
}

}  // namespace dialogs
