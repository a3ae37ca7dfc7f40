// The type selector.
#include "dialogs/qzuts.h"

#include <QApplication>
#include <QWidget>

#include "common/env.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "foundation/qzpcx.h"
#include "toolkit/controls.h"
#include "ui/qzucx.h"

namespace dialogs {

namespace tc = toolkit::controls;

// Lets the developer pick one database type and hands it to a callback given by the opener. `open`
// stores the opener and callback, `prepare` fills the kind and owner poplists, and a change in
// either runs `refill`, which rebuilds the list and `types_` side by side so that one row number
// indexes both. `accept` turns the selected row into a datatype and calls the callback. `cancel`
// closes the dialog and clears what the opener set, and a successful pick ends through it too.
const ModuleInfo TypeSelector::kInfo{"qzuts", 9, TypeSelector::kOk, TypeSelector::kCancel, TypeSelector::kHelp};

std::string_view typeKindText(int kind) {
  switch (kind) {
    case 1: return "Object Spec";
    case 2: return "Object Body";
    case 3: return "Object";
    case 4: return "VARRAY";
    case 8: return "Table";
    case 12: return "Collection";
    default: return "Unknown Type";
  }
}

namespace {

// Kinds 4 and 8 are the collection kinds. With the remaining filter every kind passes, even one
// that `typeKindText` has no name for.
bool passes(int filter, int kind) {
  if (filter == TypeSelector::kObjects) return kind >= 1 && kind <= 3;
  if (filter == TypeSelector::kCollections) return kind == 4 || kind == 8;
  return true;
}

}  // namespace

TypeSelector* TypeSelector::open(ui::UiContext& ui, const void* opener, TypePicked picked, qz::qzpow* owner,
                                 bool objectsOnly) {
  auto* d = instantiateModule<TypeSelector>(ui);
  if (!d) return nullptr;
  d->opener_ = opener;
  d->picked_ = std::move(picked);
  // A selector already open only changes hands: opener and callback are replaced, while the owner
  // and the objects-only setting stay as its lists were built for.
  if (!d->isOpen()) {
    d->owner_ = owner ? owner->name : std::string();
    d->objectsOnly_ = objectsOnly;
  }
  if (d->show()) return nullptr;
  return d;
}

void TypeSelector::release(ui::UiContext& ui, const void* opener) {
  TypeSelector* d = findModule<TypeSelector>(ui);
  // Another opener may have taken the selector over meanwhile, and its pick must not be cancelled
  // by the earlier one.
  if (d && d->opener_ == opener) d->cancel();
}

void TypeSelector::prepare() {
  toolkit::Session& s = session();
  // Opened from a dialog that runs modally, the selector must take input
  // itself: it then sits above that dialog until it closes.
  if (QWidget* w = s.widget(window()))
    w->setWindowModality(QApplication::activeModalWidget() ? Qt::ApplicationModal : Qt::NonModal);
  const std::vector<std::string> kinds =
      objectsOnly_ ? std::vector<std::string>{"Object"} : std::vector<std::string>{"Object", "Collection", "<ALL>"};
  tc::setItems(s, control(kKind), kinds);
  const int first = 0;
  tc::setSelected(s, control(kKind), std::span<const int>(&first, 1));
  filter_ = kObjects;

  owners_.clear();
  qz::qzpdb* db = owner().cx().databaseNode.get();
  // When the sync returns non-zero, `owners_` stays empty and the poplist offers only the entry
  // for all owners.
  if (db && !qz::qzpdbosync(owner().env(), *db))
    for (const auto& o : db->owners) owners_.push_back(o->name);
  std::vector<std::string> items = owners_;
  items.emplace_back("<ALL>");
  tc::setItems(s, control(kOwner), items);
  // An owner the database does not list is dropped: all owners are shown.
  const auto at = std::find(owners_.begin(), owners_.end(), owner_);
  if (at == owners_.end()) owner_.clear();
  // The entry for all owners follows the last owner, so its row equals the owner count: with two
  // owners listed, a name that is not among them selects row 2.
  const int row = at == owners_.end() ? static_cast<int>(owners_.size()) : static_cast<int>(at - owners_.begin());
  tc::setSelected(s, control(kOwner), std::span<const int>(&row, 1));
  setChecked(kRef, false);
  refill();
}

void TypeSelector::refill() {
  types_.clear();
  common::Env& env = owner().env();
  qz::qzpdb* db = owner().cx().databaseNode.get();
  std::vector<std::string> rows;
  if (db) {
    for (const std::string& name : owners_) {
      if (!owner_.empty() && name != owner_) continue;
      qz::qzpow* o = qz::qzpowifind(*db, name);
      // An owner that is not found or cannot be synchronised is passed over, and the types of the
      // others still appear.
      if (!o || qz::qzpowysync(env, *o)) continue;
      for (const qz::qzpso& t : o->types) {
        // Types the wizard is still defining are not in the database.
        if (t.state == 0 || !passes(filter_, t.typeKind)) continue;
        types_.push_back({o->name, t.name, t.typeKind});
        // With all owners and all kinds shown, object type T of owner A reads "A.T (Object)"; with
        // one owner and the object filter it is just "T".
        std::string text = owner_.empty() ? o->name + "." + t.name : t.name;
        if (filter_ != kObjects) text += " (" + std::string(typeKindText(t.typeKind)) + ")";
        rows.push_back(std::move(text));
      }
    }
  }
  tc::setItems(session(), control(kTypes), rows);
  selectionChanged();
}

int TypeSelector::selectedRow() const {
  std::vector<int> rows;
  tc::selected(session(), control(kTypes), rows);
  return rows.empty() || rows.front() >= static_cast<int>(types_.size()) ? -1 : rows.front();
}

void TypeSelector::selectionChanged() {
  const int row = selectedRow();
  session().setSensitive(control(kOk), row >= 0);
  // Only an object type with a body can be referenced, whatever the filter.
  session().setSensitive(control(kRef), row >= 0 && types_[static_cast<std::size_t>(row)].kind == 3);
}

std::vector<std::string> TypeSelector::rows() const {
  std::vector<std::string> out;
  tc::items(session(), control(kTypes), out);
  return out;
}

void TypeSelector::other(toolkit::Event& e) {
  toolkit::Session& s = session();
  switch (e.code) {
    case toolkit::EventCode::PoplistSelection: {
      std::vector<int> picked;
      tc::selected(s, e.view, picked);
      const int index = picked.empty() ? 0 : picked.front();
      if (e.view == control(kKind)) {
        filter_ = objectsOnly_ ? kObjects : index;
      } else if (e.view == control(kOwner)) {
        // The entry for all owners lies one past the end of `owners_`, so it becomes the empty
        // name, which `refill` takes as no restriction.
        owner_ = index >= 0 && static_cast<std::size_t>(index) < owners_.size() ? owners_[static_cast<std::size_t>(index)]
                                                                               : std::string();
      } else {
        break;
      }
      refill();
      break;
    }
    case toolkit::EventCode::ListSelection:
      if (e.view == control(kTypes)) selectionChanged();
      break;
    case toolkit::EventCode::ListActivated:
      if (e.view == control(kTypes)) accept();
      break;
    default: break;
  }
}

common::MsgCode TypeSelector::accept() {
  const int row = selectedRow();
  // Without a selected row or a callback, OK just closes the selector.
  if (row >= 0 && picked_) {
    const Row& t = types_[static_cast<std::size_t>(row)];
    qz::qzptd type;
    type.owner = t.owner;
    type.name = t.name;
    // `selectionChanged` disables the REF box but does not uncheck it, so the kind is tested again
    // here.
    if (t.kind == 3 && checked(kRef)) type.modifier = "REF";
    // A refusing opener keeps the selector open with the pick as it was.
    if (common::MsgCode rc = picked_(type)) return rc;
  }
  // This comes after the callback because `cancel` empties `types_`, which `t` refers to, and
  // drops the callback itself.
  return cancel();
}

common::MsgCode TypeSelector::cancel() {
  const common::MsgCode rc = close();
  // Every open starts from its opener again.
  owner_.clear();
  owners_.clear();
  types_.clear();
  objectsOnly_ = false;
  picked_ = nullptr;
  opener_ = nullptr;
  return rc;
}

}  // namespace dialogs
