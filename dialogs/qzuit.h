// The value filter dialog: lists the labels of a debugger value node's
// children in a multi-selection list; OK shows the selected children in the
// outline and filters the others out (their kFilteredOut state flag).
// Cancel changes nothing. One dialog per UI context: each open re-targets it
// to the given node and fills the list from that node's children.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dialogs/qzuwn.h"
#include "outline/outline.h"

namespace dialogs {

inline constexpr common::MsgCode kItNoName = common::msgcode("qzuit", 2);

// The list text of a child's label: every "(" left out, the text ending
// before the first ")" ("(3) x" lists as "3", "a(b)c" as "ab").
std::string filterItemText(std::string_view label);

// The node whose children are filtered. Without a name nothing opens.
struct FilterTarget {
  std::optional<std::string> name;
  outline::Outline* outline = nullptr;
  outline::Node parent;
  int childCount = 0;
};

class ValueFilterDialog : public Dialog {
 public:
  static const ModuleInfo kInfo;
  enum : int { kList = 0, kOk = 1, kCancel = 2, kSelectAll = 3, kClear = 4, kHelp = 5 };
  explicit ValueFilterDialog(ui::UiContext& ui) : Dialog(ui, kInfo) {}

  // Instantiates (re-targeting a registered dialog) and shows; null with
  // the error pending.
  static ValueFilterDialog* open(ui::UiContext& ui, const FilterTarget& t);
  static ValueFilterDialog* instantiate(ui::UiContext& ui, const FilterTarget& t);

  const FilterTarget& target() const { return target_; }
  common::MsgCode accept() override;

 protected:
  void prepare() override;
  // Raised while open: a dialog re-targeted to another node refills, so
  // OK never applies one node's list to another node's children.
  void prepareOpen() override;
  void button(int index) override;
  void other(toolkit::Event& e) override;

 private:
  void fill();
  void updateButtons();
  FilterTarget target_;
  // The node the list was filled from.
  outline::Outline* filledOutline_ = nullptr;
  outline::Node filledParent_;
};

}  // namespace dialogs
