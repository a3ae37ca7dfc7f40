// The object type wizard.
#include "dialogs/qzutw.h"

#include "dialogs/qzuta.h"
#include "dialogs/qzudt.h"
#include "dialogs/qzutm.h"
#include "dialogs/qzuts.h"

#include <QLabel>
#include <QSpinBox>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "common/env.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "dbobjects/qzpdblabel.h"
#include "dbobjects/qzptycgen.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "toolkit/controls.h"
#include "toolkit/images.h"
#include "ui/qzucx.h"
#include "ui/qzuswops.h"

namespace dialogs {
namespace {

namespace tc = toolkit::controls;

// Runs the wizard that defines an object or collection type and creates it in the database. `run`
// shows the window and routes its events to `handle`; `leave` checks a page and stores it in the
// type record, and `enter` fills the next page from that record. The record sits in the owner's
// name-sorted `types` with state 0 until `finish` has run the generated statement and set it to 1;
// `reset` removes one that never got that far. Code here finds the record by name through `type`,
// because inserting or erasing moves the elements. This list holds the wizards now running, so a
// late callback can find the current one.
std::vector<TypeWizard*>& runningWizards() {
  static std::vector<TypeWizard*> list;
  return list;
}

// Null when the control has no widget or the widget is no spin box, so callers test the result
// before using it.
QSpinBox* spin(const toolkit::Session& s, toolkit::Control c) { return qobject_cast<QSpinBox*>(s.widget(c)); }

}  // namespace

TypeWizard::TypeWizard(ui::UiContext& ui, qz::qzpow* owner) : ui_(ui), owner_(owner) {}

TypeWizard::~TypeWizard() {
  // `run` has normally done this already, and erasing an absent entry does nothing.
  std::erase(runningWizards(), this);
  // The wizard stays registered with the context for the next open: what
  // its pages keep (the welcome page passed over) lasts.
  if (window_) ui_.session().addWindowHandler(window_, {});
}

// Matches on the address of the context. A wizard is listed only while `run` is inside the
// toolkit's wizard loop, so before and after that the result is null.
TypeWizard* TypeWizard::running(ui::UiContext& ui) {
  for (TypeWizard* w : runningWizards())
    if (&w->ui_ == &ui) return w;
  return nullptr;
}

toolkit::Control TypeWizard::view(std::string_view name) const { return ui_.session().findView(window_, name); }

// Null until the name page has been left successfully. The pointer goes into `owner_->types` and
// must not be kept across an insert or erase there, nor across a dialog that may change the list.
qz::qzpso* TypeWizard::type() const { return haveType_ && owner_ ? qz::qzptyifind(*owner_, typeName_) : nullptr; }

void TypeWizard::addAttribute(qz::qzpat a) {
  if (qz::qzpso* t = type()) t->attributes.push_back(std::move(a));
  refreshLists();
}

void TypeWizard::addMethod(qz::qzptm m) {
  if (qz::qzpso* t = type()) {
    // A procedure returns nothing, whatever it was before.
    if (m.kind == 1) m.returnType.reset();
    // Counted before the push, so with two methods present the new one gets number 3.
    m.number = static_cast<std::int32_t>(t->methods.size()) + 1;
    t->methods.push_back(std::move(m));
  }
  refreshLists();
}

void TypeWizard::setDefaultPurity(std::uint32_t bits) {
  // Only the low four bits are kept: 0x13 is stored as 0x3.
  if (qz::qzpso* t = type()) t->purity = bits & 0xf;
}

// Builds the same specification text that `finish` later runs, without running it. A failed
// generation gives an empty text here; `finish` generates again and returns the error.
std::string TypeWizard::review() const {
  const qz::qzpso* t = type();
  if (!t) return {};
  common::ErrorFrame quiet(ui_.env().errors());
  return qz::qzptycgenerate(ui_.env(), *t, owner_->name, false).value_or("");
}

common::MsgCode TypeWizard::open(ui::UiContext& ui, qz::qzpow* owner, std::function<void(const CreatedUnit&)> openStored) {
  if (!owner) owner = userOwner(ui);
  if (!owner) {
    // An error already recorded by the owner lookup is kept, as it tells more than the general one
    // pushed here.
    if (!ui.env().errors().last()) ui.env().errors().push(common::msgcode("qzcsr", 3));
    return ui.env().errors().last();
  }
  // The wizard lives on this stack frame and ends with the call, so nothing that may run later can
  // hold a pointer to it.
  TypeWizard w(ui, owner);
  w.openStored = std::move(openStored);
  return w.run();
}

common::MsgCode TypeWizard::run() {
  toolkit::Session& s = ui_.session();
  prefs::LoadError error;
  // A window from an earlier run is used again; only the first run in a context instantiates and
  // registers it.
  window_ = ui_.findObject(ui::RegistryKind::Wizard, "qzutw");
  if (!window_) {
    window_ = s.instantiateWizard(ui_.layouts(), "qzutw", error);
    if (!window_) {
      ui_.env().errors().push(ui::kUcxNoLayout, {"qzutw", error.describe()});
      return ui::kUcxNoLayout;
    }
    ui_.enter(ui::RegistryKind::Wizard, "qzutw", window_);
    // Each picture area is made room for its page's picture before the
    // wizard first lays out.
    for (int page = kTwWelcome; page <= kTwReview; ++page)
      reservePictureRoom(ui_, s.widget(view("qzutw_p" + std::to_string(page) + "_dn")), "qzutw" + std::to_string(page));
  }
  // The handler captures `this`, which is why the destructor replaces it with an empty one while
  // the window itself lives on.
  s.addWindowHandler(window_, [this](toolkit::Session&, toolkit::Event& e) { handle(e); },
                     toolkit::Coverage::Descendants);
  element_ = std::make_unique<DatatypeChooser>(s, view("qzutw_p4_pl1"));
  if (QSpinBox* limit = spin(s, view("qzutw_p4_sn0"))) limit->setRange(1, 32767);
  // A reused window still shows the last run's entries, so the name and the two kind buttons are
  // set back. The flow below must agree with the button checked here.
  tc::setText(s, view("qzutw_p1_fi"), "");
  tc::setChecked(s, view("qzutw_p1_rb0"), true);
  tc::setChecked(s, view("qzutw_p1_rb1"), false);
  flow(true);
  runningWizards().push_back(this);
  // Open in the registry while it runs; closed (last) afterwards.
  ui_.toFront(window_);
  const toolkit::Status st = s.runWizard(window_);
  ui_.closed(window_);
  std::erase(runningWizards(), this);
  // Comes after the wizard loop on every outcome, so a cancelled run leaves no unfinished record
  // behind.
  reset();
  // Cancelling is a normal end and returns 0, so a caller cannot read 0 as proof that a type was
  // created.
  if (st != toolkit::Status::Ok && st != toolkit::Status::Cancelled) return ui_.pushStatus(st);
  return 0;
}

// Chooses which pages are skipped: an object type goes through attributes and methods, a
// collection through the collection page alone.
void TypeWizard::flow(bool object) {
  toolkit::Session& s = ui_.session();
  s.setWizardPassOver(window_, kTwAttributes, !object);
  s.setWizardPassOver(window_, kTwMethods, !object);
  s.setWizardPassOver(window_, kTwCollection, object);
}

void TypeWizard::handle(toolkit::Event& e) {
  toolkit::Session& s = ui_.session();
  switch (e.code) {
    case toolkit::EventCode::WizardPageLeaving:
      // `word2` is the page being left and `word3` the target. A refusal marks the event done and
      // shows the errors that `leave` pushed.
      if (!leave(e.word2, e.word3)) {
        e.done = 1;
        ui_.showErrors();
      }
      break;
    case toolkit::EventCode::WizardPageEntered:
      enter(e.word2);
      ui_.showErrors();
      break;
    case toolkit::EventCode::WizardHelp: ui_.help("qzutw_p" + std::to_string(e.word2)); break;
    case toolkit::EventCode::Button: buttonPressed(e.view); break;
    case toolkit::EventCode::ListActivated:
      // A double-clicked attribute or method is edited.
      if (e.view == view("qzutw_p2_tl")) buttonPressed(view("qzutw_p2_pb1"));
      else if (e.view == view("qzutw_p3_tl")) buttonPressed(view("qzutw_p3_pb1"));
      break;
    case toolkit::controls::kDragStarted:
      // The row is noted when the drag starts, because by the time it ends the selection is
      // already the row dropped on.
      if (e.view == view("qzutw_p2_tl")) dragRow_ = selectedRow("qzutw_p2_tl");
      else if (e.view == view("qzutw_p3_tl")) dragRow_ = selectedRow("qzutw_p3_tl");
      break;
    case toolkit::controls::kDragEnded:
      if (e.view == view("qzutw_p2_tl")) dropRow("qzutw_p2_tl");
      else if (e.view == view("qzutw_p3_tl")) dropRow("qzutw_p3_tl");
      break;
    case toolkit::EventCode::PoplistSelection:
      if (element_ && e.view == element_->view()) {
        const int index = element_->changed();
        applySizeRules(s, elementSizes(), index);
        // The size rules go first; an element already stored then puts its own sizes back into the
        // boxes.
        if (const qz::qzpso* t = type(); t && t->element) showSizes(s, elementSizes(), index, *t->element);
      }
      break;
    case toolkit::EventCode::RadioChanged:
      if (e.view == view("qzutw_p1_rb0") || e.view == view("qzutw_p1_rb1")) {
        bool object = false;
        // Only the first button is read, whichever of the two reported the change, so both events
        // lead to the same answer.
        tc::checked(s, view("qzutw_p1_rb0"), object);
        flow(object);
      } else if (e.view == view("qzutw_p4_rb0") || e.view == view("qzutw_p4_rb1")) {
        bool table = false;
        tc::checked(s, view("qzutw_p4_rb0"), table);
        // The limit applies to a VARRAY only, so its label and box are disabled for a nested
        // table.
        s.setSensitive(view("qzutw_p4_lb0"), !table);
        s.setSensitive(view("qzutw_p4_sn0"), !table);
      }
      break;
    default: break;
  }
}

// Stores the page before looking at the target, so Finish (target -1) works on a record that holds
// the last entries. The attribute and method pages need no step here, as their edits go straight
// into the record.
bool TypeWizard::leave(int page, int target) {
  toolkit::Session& s = ui_.session();
  if (page == kTwWelcome) {
    bool again = true;
    tc::checked(s, view("qzutw_p0_cb"), again);
    // This setting stays with the window, so the welcome page is also skipped in later runs of the
    // same context.
    if (!again) s.setWizardPassOver(window_, kTwWelcome, true);
  } else if (page == kTwName) {
    if (!leaveName()) return false;
  } else if (page == kTwCollection) {
    if (!leaveCollection()) return false;
  }
  if (target == -1) return finish() == 0;
  return true;
}

bool TypeWizard::leaveName() {
  toolkit::Session& s = ui_.session();
  common::Env& env = ui_.env();
  std::string typed;
  tc::text(s, view("qzutw_p1_fi"), typed);
  bool object = true;
  tc::checked(s, view("qzutw_p1_rb0"), object);
  // Pushes the error and selects the typed name for correction. It returns false so that a check
  // can return its result directly.
  auto refuse = [&](common::MsgCode code, std::string_view arg) {
    if (arg.empty()) env.errors().push(code);
    else env.errors().push(code, {arg});
    tc::focusSelect(s, view("qzutw_p1_fi"));
    return false;
  };
  if (typed.empty()) return refuse(kTwNoName, {});
  // A qualified name names the type by its last part.
  const std::string name = lastNamePart(typed, true);
  if (name.empty() || name.size() > 30) return refuse(common::msgcode("qzunu", 3), {});
  // The owner's units are brought up to date before the name is looked up among them, and its
  // types likewise below. If either sync fails, the page stays, as the name could not be checked.
  if (qz::qzpowssync(env, *owner_)) return false;
  if (qz::qzpsoifind(*owner_, name, 0x3cfc)) return refuse(common::msgcode("qzunp", 2), name);
  if (qz::qzpowysync(env, *owner_)) return false;
  // The wizard's own record is no clash, so going back and leaving the page again with the same
  // name is accepted.
  if (qz::qzpso* other = qz::qzptyifind(*owner_, name); other && other != type())
    return refuse(common::msgcode("qzunp", 2), name);
  qz::qzpso record;
  if (qz::qzpso* t = type()) {
    // A rename takes the record out and puts it back at its sorted place.
    record = std::move(*t);
    owner_->types.erase(owner_->types.begin() + (t - owner_->types.data()));
  }
  record.name = name;
  record.kind = 0x400;
  record.state = 0;  // made here, not in the database
  const int kind = object ? 3 : 8;
  // Switching between object and collection keeps nothing of the other.
  if ((record.typeKind == 3) != object) {
    record.attributes.clear();
    record.methods.clear();
    record.element.reset();
    record.upperBound = 0;
    record.purity = 0;
  }
  // A collection that is already a VARRAY stays one: 4 & 0xC is 4, so the kind is kept. An object
  // type switched to a collection has 3 & 0xC equal to 0 and becomes 8, a nested table, until the
  // collection page says otherwise.
  if (!(record.typeKind & 0xC) || object) record.typeKind = kind;
  // The list must stay sorted by name, as this search relies on it. The position is sought only
  // after the old record is out, since the erase shifts the elements behind it.
  const auto at = std::lower_bound(owner_->types.begin(), owner_->types.end(), record,
                                   [](const qz::qzpso& a, const qz::qzpso& b) { return a.name < b.name; });
  owner_->types.insert(at, std::move(record));
  typeName_ = name;
  // Listeners hear of the type when it is first stored; a later rename does not notify them again.
  if (!haveType_) owner_->listeners.notify(env, owner_, qz::kQzpowEvTypeCreated);
  haveType_ = true;
  return true;
}

bool TypeWizard::leaveCollection() {
  toolkit::Session& s = ui_.session();
  qz::qzpso* t = type();
  if (!t) {
    ui_.env().errors().push(kTwNoType);
    return false;
  }
  bool table = true;
  tc::checked(s, view("qzutw_p4_rb0"), table);
  auto value = [&](const char* name) {
    QSpinBox* b = spin(s, view(name));
    return b ? b->value() : 0;
  };
  std::optional<qz::qzptd> element;
  // Without a chooser, or with nothing picked in it, `element` stays empty and the page refuses to
  // be left.
  const int index = element_ ? element_->get(element) : kDatatypeOther;
  if (!element) {
    ui_.env().errors().push(kTaNoType);
    return false;
  }
  // A datatype from the fixed list is rebuilt from its name with the sizes in the three boxes. An
  // index from `kDatatypeCount` up keeps the element just as the chooser gave it.
  if (index < kDatatypeCount)
    element = sizedDatatype(element->name, value("qzutw_p4_sn2"), value("qzutw_p4_sn3"), value("qzutw_p4_sn4"));
  t->element = std::move(element);
  t->typeKind = table ? 8 : 4;
  // A nested table stores 0 for no limit. A VARRAY is held to 1 to 32767, so even a missing box,
  // which reads as 0, gives 1.
  t->upperBound = table ? 0 : std::clamp(value("qzutw_p4_sn0"), 1, 32767);
  return true;
}

void TypeWizard::showTitleAndPicture(int page) {
  if (page < kTwWelcome || page > kTwReview) return;
  toolkit::Session& s = ui_.session();
  // The review page tells an object type from a collection, in words and
  // in its picture.
  const qz::qzpso* t = type();
  // With no record yet the type counts as an object type, matching the button that `run` checks at
  // the start.
  const bool object = !t || (t->typeKind >= 1 && t->typeKind <= 3);
  // Titles run one ahead of the page number. The review page's views are named p5, so an object
  // type gets title 6 and picture "qzutw5", a collection title 7 and picture "qzutw6".
  const unsigned title = page == kTwReview && !object ? 7u : static_cast<unsigned>(page) + 1;
  std::string text;
  if (qz::qzpstfind(ui_.env(), ui_.cx(), 0, common::msgcode("qzutw", title), text, 255) == 0)
    ui_.pushStatus(s.setTitle(window_, text));
  const std::string picture = "qzutw" + std::to_string(page == kTwReview && !object ? 6 : page);
  // A page without a picture area, or a picture without its file, shows
  // nothing; that is no error.
  picture_.show(ui_, s.widget(view("qzutw_p" + std::to_string(page) + "_dn")), picture);
}

void TypeWizard::enter(int page) {
  showTitleAndPicture(page);
  toolkit::Session& s = ui_.session();
  // Puts the type's name into message `n` and shows it in the label. If the control is absent, or
  // the message cannot be read or formatted, the label keeps its text.
  auto label = [&](const char* name, unsigned n) {
    const toolkit::Control c = view(name);
    if (!c) return;
    common::ErrorFrame quiet(ui_.env().errors());
    std::string format, out;
    const std::string_view args[] = {typeName_};
    if (!qz::qzpstfind(ui_.env(), ui_.cx(), 0, common::msgcode("qzutw", n), format, 127) &&
        !qz::qzxstprintf(ui_.env(), out, 180, format, args, {}))
      tc::setText(s, c, out);
  };
  switch (page) {
    case kTwAttributes:
      refreshLists();
      label("qzutw_p2_lb", 8);
      break;
    case kTwMethods: {
      refreshLists();
      label("qzutw_p3_lb1", 10);
      const qz::qzpso* t = type();
      std::string purity = t && t->purity ? qz::qzptmrestrictref(nullptr, t->purity, false) : std::string();
      if (purity.empty()) {
        common::ErrorFrame quiet(ui_.env().errors());
        qz::qzpstfind(ui_.env(), ui_.cx(), 0, common::msgcode("qzutw", 13), purity, 79);
      }
      tc::setText(s, view("qzutw_p3_lb"), purity);
      break;
    }
    case kTwCollection: {
      label("qzutw_p4_lb", 11);
      const qz::qzpso* t = type();
      // Anything but a VARRAY, including no record at all, shows as a nested table, the same
      // default that `leaveName` gives a new collection.
      const bool table = !t || t->typeKind != 4;
      tc::setChecked(s, view("qzutw_p4_rb0"), table);
      tc::setChecked(s, view("qzutw_p4_rb1"), !table);
      s.setSensitive(view("qzutw_p4_lb0"), !table);
      s.setSensitive(view("qzutw_p4_sn0"), !table);
      // A stored limit of 0 means none was set; it shows as 1, the lowest value the box takes.
      if (QSpinBox* b = spin(s, view("qzutw_p4_sn0"))) b->setValue(t && t->upperBound ? static_cast<int>(t->upperBound) : 1);
      if (element_) {
        const std::optional<qz::qzptd> held = t ? t->element : std::nullopt;
        // Set even when no element is stored, so a reused chooser does not show an earlier type's
        // datatype.
        const int index = element_->set(held);
        applySizeRules(s, elementSizes(), index);
        if (held) showSizes(s, elementSizes(), index, *held);
      }
      break;
    }
    case kTwReview:
      tc::setText(s, view("qzutw_p5_text"), review());
      label("qzutw_p5_lb", 12);
      break;
    default: break;
  }
}

// Pairs of label and spin box. `leaveCollection` reads the same three boxes in the same order, so
// the two must be changed together.
SizeControls TypeWizard::elementSizes() const {
  return {view("qzutw_p4_lb2"), view("qzutw_p4_sn2"), view("qzutw_p4_lb3"), view("qzutw_p4_sn3"),
          view("qzutw_p4_lb4"), view("qzutw_p4_sn4")};
}

int TypeWizard::selectedRow(std::string_view list) const {
  std::vector<int> rows;
  tc::selected(ui_.session(), view(list), rows);
  return rows.empty() ? -1 : rows.front();
}

void TypeWizard::buttonPressed(toolkit::Control b) {
  qz::qzpso* t = type();
  if (!t) return;
  // The dialogs get the owner and name rather than `t`, so they can look the record up themselves.
  const TypeRef ref{owner_, typeName_};
  // Runs a dialog to its end if it opened. The lists are refilled whatever button closed it, as
  // its changes go straight into the record.
  auto runDialog = [&](Dialog* d) {
    if (d && d->isOpen()) d->runModal();
    // A selector the dialog opened goes with it.
    TypeSelector::release(ui_, d);
    refreshLists();
  };
  // Removes list row `row` of the type's attributes or methods once the
  // developer agrees.
  auto remove = [&](auto& items, int row, unsigned question) {
    if (row < 0 || static_cast<std::size_t>(row) >= items.size()) return;
    const std::string_view args[] = {items[static_cast<std::size_t>(row)].name};
    // Any answer but 1 leaves the element in place.
    if (ui_.confirm(common::msgcode("qzutw", question), args) != 1) return;
    items.erase(items.begin() + row);
    refreshLists();
  };
  if (b == view("qzutw_p2_pb0")) {
    runDialog(AttributeDialog::open(ui_, ref, -1));
  } else if (b == view("qzutw_p2_pb1")) {
    // Edit without a selected row adds.
    runDialog(AttributeDialog::open(ui_, ref, selectedRow("qzutw_p2_tl")));
  } else if (b == view("qzutw_p2_pb2")) {
    remove(t->attributes, selectedRow("qzutw_p2_tl"), 1);
  } else if (b == view("qzutw_p3_pb2")) {
    remove(t->methods, selectedRow("qzutw_p3_tl"), 2);
  } else if (b == view("qzutw_p3_pb0")) {
    runDialog(MethodDialog::open(ui_, ref, -1));
  } else if (b == view("qzutw_p3_pb1")) {
    runDialog(MethodDialog::open(ui_, ref, selectedRow("qzutw_p3_tl")));
  } else if (b == view("qzutw_p3_pb")) {
    // Copied beforehand, since `t` may no longer be valid once the dialog has run; the record is
    // looked up again for the comparison. Entering the page again redraws the purity text.
    const std::uint32_t before = t->purity;
    runDialog(TypeOptionsDialog::open(ui_, ref));
    if (const qz::qzpso* now = type(); now && now->purity != before) enter(kTwMethods);
  } else if (b == view("qzutw_p4_pb1")) {
    // Only object types make elements here; the pick lands in the element
    // chooser of whatever wizard runs when OK is pressed.
    ui::UiContext& ui = ui_;
    TypeSelector::open(
        ui_, this,
        [&ui](const qz::qzptd& type) -> common::MsgCode {
          if (TypeWizard* w = running(ui); w && w->element_) {
            const int index = w->element_->set(type);
            applySizeRules(ui.session(), w->elementSizes(), index);
          }
          return 0;
        },
        owner_, true);
    ui_.showErrors();
  }
}

void TypeWizard::dropRow(std::string_view list) {
  qz::qzpso* t = type();
  // The noted row is used up here, so a drop without a new drag finds -1 and changes nothing.
  const int from = std::exchange(dragRow_, -1);
  const int to = selectedRow(list);
  if (!t || from < 0 || to < 0 || from == to) return;
  // The element dragged moves to the row it was dropped on; the rows
  // follow the type, so later row-based edits hit the right element.
  auto move = [&](auto& items) {
    const auto n = static_cast<int>(items.size());
    if (from >= n || to >= n) return;
    auto item = std::move(items[static_cast<std::size_t>(from)]);
    items.erase(items.begin() + from);
    // `to` is the final row in both directions. Moving row 0 to 2 in A, B, C erases to B, C and
    // inserts at 2, giving B, C, A; moving row 2 to 0 gives C, A, B.
    items.insert(items.begin() + to, std::move(item));
  };
  if (list == "qzutw_p2_tl") {
    move(t->attributes);
  } else {
    move(t->methods);
    // Methods are numbered in declaration order.
    for (std::size_t i = 0; i < t->methods.size(); ++i) t->methods[i].number = static_cast<std::int32_t>(i) + 1;
  }
  refreshLists();
  // Selected only after the refill, which replaces the rows, so the moved element stays selected.
  tc::setSelected(ui_.session(), view(list), std::span<const int>(&to, 1));
}

// Writes one row for each element in record order, because edit, remove and drag use the row
// number as an index into the record. Without a record both lists become empty.
void TypeWizard::refreshLists() {
  toolkit::Session& s = ui_.session();
  const qz::qzpso* t = type();
  std::vector<std::string> attributes, methods;
  if (t) {
    common::ErrorFrame quiet(ui_.env().errors());
    for (const qz::qzpat& a : t->attributes) attributes.push_back(a.name + " " + qz::qzptdtext(a.type, true));
    // Declarations as the type lists them, with the sizes chosen (the
    // generated source leaves them out, as the language takes none there).
    for (const qz::qzptm& m : t->methods) methods.push_back(qz::qzptmdecltext(m));
  }
  tc::setItems(s, view("qzutw_p2_tl"), attributes);
  tc::setItems(s, view("qzutw_p3_tl"), methods);
}

// Creates the specification, checks that it exists, then refreshes the owner's lists and decides
// what to open. A non-zero result makes `leave` refuse, so the wizard stays up.
common::MsgCode TypeWizard::finish() {
  common::Env& env = ui_.env();
  qz::qzpso* t = type();
  if (!t) {
    env.errors().push(kTwNoType);
    return kTwNoType;
  }
  const std::optional<std::string> spec = qz::qzptycgenerate(env, *t, owner_->name, false);
  if (!spec) return env.errors().last();
  // A statement that fails without recording an error still has to return non-zero, hence the
  // fallback code.
  if (ui::runStatement(ui_, *spec) != 0) return env.errors().last() ? env.errors().last() : kTwNotCreated;
  const std::optional<bool> there = qz::qzpsoexists(env, ui_.cx(), owner_->name, typeName_, 0x400);
  // No value means the lookup itself failed, while false means it worked and the type is not
  // there; the two return different errors.
  if (!there) return env.errors().last();
  if (!*there) {
    env.errors().push(kTwNotCreated, {typeName_});
    return kTwNotCreated;
  }
  // The type is the database's now: the record stays when the wizard ends.
  t->state = 1;
  finished_ = true;
  // Everything still needed from the record is taken before the owner's lists are invalidated; `t`
  // is not used after that.
  const bool attributes = !t->attributes.empty();
  const bool methods = !t->methods.empty();
  const std::string name = typeName_;
  std::optional<std::string> body;
  if (attributes && methods) body = qz::qzptycgenerate(env, *t, owner_->name, true);
  qz::qzpowinvalidate(*owner_, qz::kQzpowUnits | qz::kQzpowTypes);
  if (qz::qzpowssync(env, *owner_)) return env.errors().last();
  const qz::qzpso* unit = qz::qzpsoifind(*owner_, name, 0x400);
  auto openOn = [&](const CreatedUnit& made) { openStoredUnit(ui_, openStored, made); };
  // A collection has no attributes and so ends here with its specification opened, as does a type
  // whose unit is not in state 1. If the unit is not found, an empty result is passed on.
  if (!unit || !attributes || unit->state != 1) {
    openOn(unit ? CreatedUnit{nullptr, owner_, name, 0x400} : CreatedUnit{});
    return 0;
  }
  // An object type without methods needs no body, so nothing more is created or opened.
  if (!methods) return 0;
  if (!body) return env.errors().last();
  CreatedUnit made;
  // The body is stored as a unit of its own, kind 0x800 beside the specification's 0x400, and is
  // opened only when that succeeded.
  if (common::MsgCode rc = addStoredUnit(ui_, *owner_, name, 0x800, *body, common::msgcode("qzunp", 2), made))
    return rc;
  openOn(made);
  return 0;
}

void TypeWizard::reset() {
  // The selector's callback was given for this wizard, so it is closed before the state it works
  // on is cleared.
  TypeSelector::release(ui_, this);
  // A record that never reached the database goes.
  if (qz::qzpso* t = type(); t && t->state == 0 && !finished_) {
    t->listeners.notify(ui_.env(), t, qz::kQzpsoEvDestroyed);
    // Looked up again because a listener may have changed the owner's list. `haveType_` and the
    // name must still be set at this point, or `type` would find nothing to erase.
    if ((t = type())) owner_->types.erase(owner_->types.begin() + (t - owner_->types.data()));
  }
  haveType_ = false;
  typeName_.clear();
  finished_ = false;
}

}  // namespace dialogs
