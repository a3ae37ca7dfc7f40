// The Java resolver dialog: the (name pattern, schema) pairs of a stored
// Java unit's resolver as the rows of a two-column grid. A name pattern
// typed into the field and a schema from the list (the database's owners,
// then PUBLIC) are added above the selected row, or at the end; rows are
// removed one at a time; OK hands the rows in grid order to the opener's
// callback, which applies them. Patterns are checked before they are added
// (javaui/qzujr.h), since they end up in a RESOLVER clause.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/qzuwn.h"
#include "javaui/qzujr.h"

namespace dialogs {

inline constexpr common::MsgCode kJrBadPattern = common::msgcode("qzujr", 1);

class ResolverDialog;
// Applies the rows; 0, else the pending error (the dialog then stays open).
using ResolverCallback =
    std::function<common::MsgCode(ui::UiContext& ui, ResolverDialog& dialog, const std::vector<qz::qzujrentry>& rows)>;

struct ResolverRequest {
  ResolverCallback callback;
  std::optional<std::string> initialSchema;  // shown first when it is an owner
  std::vector<qz::qzujrentry> entries;       // put into the grid above what it holds
};

class ResolverDialog : public Dialog {
 public:
  static const ModuleInfo kInfo;
  enum : int {
    kGrid = 5, kName = 7, kSchema = 9, kAdd = 10, kRemove = 11, kOk = 12, kCancel = 13, kHelp = 14
  };
  explicit ResolverDialog(ui::UiContext& ui) : Dialog(ui, kInfo) {}

  // Instantiates (filling the grid from the request's entries) and shows.
  // Null with the error pending.
  static ResolverDialog* open(ui::UiContext& ui, ResolverRequest request);

  const qz::qzujrgrid& grid() const { return grid_; }
  // Selects a grid row (as a click would) or none.
  void selectRow(std::optional<std::size_t> row);

  common::MsgCode accept() override;
  common::MsgCode cancel() override;

 protected:
  void prepare() override;
  void button(int index) override;
  void other(toolkit::Event& e) override;

 private:
  void showGrid();
  void selectionChanged();
  common::MsgCode add();
  void remove();
  ResolverCallback callback_;
  std::optional<std::string> initialSchema_;
  qz::qzujrgrid grid_;
  bool syncing_ = false;  // the grid is being redrawn: its selection events are ours
};

}  // namespace dialogs
