// The column list pane: a list box of the trigger editor showing the
// columns of one database table, from which the columns a trigger fires on
// are picked. It formats no command and has no window of its own; its owner
// sets the table, refreshes it when the table changes, and moves the
// trigger's column list in and out of the selection.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/msgcode.h"
#include "toolkit/session.h"

namespace qz {
class qzpow;
struct qzpta;
}  // namespace qz
namespace ui { class UiContext; }

namespace dialogs {

class ColumnListPane {
 public:
  ColumnListPane(ui::UiContext& ui, toolkit::Control list) : ui_(ui), list_(list) {}

  // The table whose columns are listed (borrowed from the database objects
  // model, with its owner to read the columns through; view for a view's
  // columns). Setting it does not change the list box: refresh does.
  void setTable(qz::qzpow* owner, qz::qzpta* table, bool view = false);
  qz::qzpta* table() const { return table_; }
  const std::vector<std::string>& names() const { return names_; }

  // Reads the table's columns and updates the list box to them with the
  // least change: an inserted, deleted or renamed column changes only its
  // item and the others keep their selection. Without a table: empty.
  common::MsgCode refresh();
  // Forgets the names; the list box is not touched.
  void clear() { names_.clear(); }

  // The selected column names in the toolkit's order; none (not an empty
  // list) when nothing is selected.
  common::MsgCode selection(std::optional<std::vector<std::string>>& out) const;
  // Selects the named columns; a name that is no column ends the selection
  // there. The owner's selection-change handling is not triggered.
  common::MsgCode select(std::span<const std::string> names);

 private:
  ui::UiContext& ui_;
  toolkit::Control list_;
  qz::qzpow* owner_ = nullptr;
  qz::qzpta* table_ = nullptr;
  bool view_ = false;
  std::vector<std::string> names_;
};

}  // namespace dialogs
