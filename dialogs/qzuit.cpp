// The value filter dialog.
#include "dialogs/qzuit.h"

#include <vector>

#include "common/env.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "toolkit/controls.h"
#include "ui/qzucx.h"

namespace dialogs {

namespace tc = toolkit::controls;

// Keeps list rows and outline children in step by position: fill() and accept() both walk the
// target through children(), so row i stands for child i. The path runs from instantiate(), which
// stores the target, through prepare() and fill(), which turn the children's flags into a
// selection, to accept(), which turns the selection back into flags. The outline is left untouched
// until accept(); the buttons and selection events work on the list alone.
const ModuleInfo ValueFilterDialog::kInfo{"qzuit", 6, ValueFilterDialog::kOk, ValueFilterDialog::kCancel,
                                          ValueFilterDialog::kHelp};

std::string filterItemText(std::string_view label) {
  std::string out;
  for (char c : label) {
    // A label without parentheses passes unchanged, and one that starts with ")" gives an empty
    // text, which still takes a row in the list.
    if (c == ')') break;
    if (c != '(') out.push_back(c);
  }
  return out;
}

namespace {

// The children of the target in order, at most its child count.
std::vector<outline::Node> children(const FilterTarget& t) {
  std::vector<outline::Node> out;
  if (!t.outline) return out;
  // The count is tested before a node is added, so a childCount of 3 over five children gives the
  // first three, and 0 gives none even when the outline has some.
  for (outline::Node c = t.outline->next(t.parent, outline::Relation::FirstChild);
       c && static_cast<int>(out.size()) < t.childCount; c = t.outline->next(c, outline::Relation::After))
    out.push_back(c);
  return out;
}

}  // namespace

ValueFilterDialog* ValueFilterDialog::instantiate(ui::UiContext& ui, const FilterTarget& t) {
  // Tested before the dialog is looked up, so a refused target leaves a registered dialog with the
  // one it had. prepare() relies on this when it dereferences the name.
  if (!t.name) {
    ui.env().errors().push(kItNoName);
    return nullptr;
  }
  auto* d = findModule<ValueFilterDialog>(ui);
  if (!d) d = static_cast<ValueFilterDialog*>(load(ui, kInfo.name, &make<ValueFilterDialog>, nullptr));
  if (!d) return nullptr;
  d->target_ = t;
  return d;
}

ValueFilterDialog* ValueFilterDialog::open(ui::UiContext& ui, const FilterTarget& t) {
  ValueFilterDialog* d = instantiate(ui, t);
  if (!d || d->show()) return nullptr;
  return d;
}

void ValueFilterDialog::prepare() {
  {
    // A missing title text leaves the layout's title.
    common::ErrorFrame quiet(owner().env().errors());
    std::string format, title;
    const std::string_view args[] = {*target_.name};
    // Both calls answer 0 for success, so the title is set only when the format was found and
    // filled in.
    if (!qz::qzpstfind(owner().env(), owner().cx(), 0, common::msgcode("qzuit", 1), format, 79) &&
        !qz::qzxstprintf(owner().env(), title, 128, format, args, {}))
      session().setTitle(window(), title);
  }
  fill();
}

void ValueFilterDialog::prepareOpen() {
  // Opening again for the same node keeps the list and the selection being made in it.
  if (target_.outline != filledOutline_ || target_.parent != filledParent_) prepare();
}

void ValueFilterDialog::fill() {
  filledOutline_ = target_.outline;
  filledParent_ = target_.parent;
  std::vector<std::string> texts;
  std::vector<int> shown;
  for (outline::Node c : children(target_)) {
    outline::NodeDisplay d;
    target_.outline->nodeDisplay(c, d);
    // The row is taken before the text is added, so it is the one this child is about to get: with
    // the second of three children filtered out, shown becomes {0, 2}.
    if (!(target_.outline->stateFlags(c) & outline::kFilteredOut)) shown.push_back(static_cast<int>(texts.size()));
    texts.push_back(filterItemText(d.label));
  }
  const toolkit::Control list = control(kList);
  // Items go in before the selection, since the selected rows index the new items; when they
  // cannot be set, no rows are selected.
  if (status(tc::setItems(session(), list, texts))) return;
  status(tc::setSelected(session(), list, shown));
  updateButtons();
}

void ValueFilterDialog::updateButtons() {
  std::vector<std::string> items;
  std::vector<int> rows;
  tc::items(session(), control(kList), items);
  tc::selected(session(), control(kList), rows);
  if (toolkit::Control c = control(kClear)) session().setSensitive(c, !rows.empty());
  // With three items, no selection enables Select All alone and three selected rows enable Clear
  // alone; an empty list disables both, as 0 < 0 is false.
  if (toolkit::Control c = control(kSelectAll)) session().setSensitive(c, rows.size() < items.size());
}

void ValueFilterDialog::button(int index) {
  const toolkit::Control list = control(kList);
  if (index == kSelectAll) {
    std::vector<std::string> items;
    tc::items(session(), list, items);
    std::vector<int> all(items.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    status(tc::setSelected(session(), list, all));
  } else if (index == kClear) {
    status(tc::setSelected(session(), list, {}));
  } else {
    return;
  }
  updateButtons();
}

void ValueFilterDialog::other(toolkit::Event& e) {
  if (e.code == toolkit::EventCode::ListSelection && e.view == control(kList)) updateButtons();
}

common::MsgCode ValueFilterDialog::accept() {
  std::vector<std::string> items;
  std::vector<int> rows;
  const toolkit::Control list = control(kList);
  tc::items(session(), list, items);
  // An unreadable selection counts every item as not selected.
  if (tc::selected(session(), list, rows) != toolkit::Status::Ok) rows.clear();
  std::vector<bool> selected(items.size(), false);
  for (int r : rows)
    if (r >= 0 && static_cast<std::size_t>(r) < selected.size()) selected[static_cast<std::size_t>(r)] = true;
  outline::Outline* o = target_.outline;
  if (o) {
    const std::vector<outline::Node> kids = children(target_);
    // Bounded by both sizes: a child without a row, or a row without a child, is passed over and
    // no flag changes for it.
    for (std::size_t i = 0; i < kids.size() && i < selected.size(); ++i) {
      std::uint32_t flags = o->stateFlags(kids[i]);
      // Changes the one bit and keeps the node's other state flags.
      flags = selected[i] ? flags & ~outline::kFilteredOut : flags | outline::kFilteredOut;
      status(o->setStateFlags(kids[i], flags));
    }
    status(o->childrenUpdate(target_.parent));
    status(o->refresh(true));
  }
  return close();
}

}  // namespace dialogs
