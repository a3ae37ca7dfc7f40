// The program-unit list.
#include "ui/qzupl.h"

#include <QListWidget>
#include <QTimer>

#include <algorithm>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "ui/qzucx.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzppuint.h"

namespace ui {
namespace {

// Keeps a list widget in step with a set of program units by observing them. update() gathers the
// units, and add() puts each accepted one at its sorted place in units_ and starts observing it. A
// later event takes the unit out, puts it back unless it is being destroyed, and queues one
// rebuild of the items. Until that runs the items may lag behind units_, which is why selected()
// checks them against it.
constexpr std::uint32_t kUnitEvents =
    qz::kQzppuEvSource | qz::kQzppuEvResults | qz::kQzppuEvDestroy | qz::kQzppuEvLocation | qz::kQzppuEvName |
    qz::kQzppuEvKind;

std::string name(qz::qzppu& u) { return u.nameCache.substr(0, 30); }

// Name, then kind: two units of one name sit together, the smaller kind first.
bool before(qz::qzppu* a, qz::qzppu* b) {
  const std::string na = name(*a), nb = name(*b);
  const int c = QString::localeAwareCompare(QString::fromStdString(na), QString::fromStdString(nb));
  if (c != 0) return c < 0;
  // The locale may rank different names as equal; comparing the bytes then keeps units of one name
  // together.
  if (na != nb) return na < nb;
  return a->kind < b->kind;
}

}  // namespace

UnitListPane::UnitListPane(UiContext& ui, toolkit::Control list) : ui_(ui), list_(list) {
  if (auto* l = qobject_cast<QListWidget*>(ui_.session().widget(list_)))
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

UnitListPane::~UnitListPane() { clear(); }

void UnitListPane::clear() {
  if (watchingSession_ && ui_.cx().observers) ui_.cx().observers->remove(this);
  watchingSession_ = false;
  // Must come before units_ is emptied, as the units still hold this pane as an observer.
  for (qz::qzppu* u : units_) u->observers.remove(this);
  units_.clear();
  if (auto* l = qobject_cast<QListWidget*>(ui_.session().widget(list_))) l->clear();
}

void UnitListPane::update(const std::vector<qz::qzppu*>* given) {
  // This runs before given is copied, so given must not point to the pane's own units().
  clear();
  std::vector<qz::qzppu*> source;
  if (given) {
    source = *given;
  } else {
    if (ui_.cx().observers) {
      ui_.cx().observers->add(qz::kQzpcxEvNewUnit, &UnitListPane::onSession, this);
      watchingSession_ = true;
    }
    if (qz::qzpns* ns = ui_.cx().currentNamespace)
      for (std::size_t i = 0; i < ns->units.count(); ++i) source.push_back(ns->units.at(i));
  }
  for (qz::qzppu* u : source)
    if (u) add(*u);
  // Set directly, not through requestRebuild(), so that rebuild() passes its guard and fills the
  // list at once.
  pending_ = true;
  rebuild();
}

void UnitListPane::add(qz::qzppu& u) {
  if (!qz::qzppulisted(u)) return;
  if (filter && !filter(u)) return;
  // Keeps a unit from being listed and observed twice.
  if (std::find(units_.begin(), units_.end(), &u) != units_.end()) return;
  units_.insert(std::upper_bound(units_.begin(), units_.end(), &u, before), &u);
  u.observers.add(kUnitEvents, &UnitListPane::onUnit, this);
}

void UnitListPane::remove(qz::qzppu& u) {
  u.observers.remove(this);
  // Found by pointer, since after a rename the unit's place no longer matches its name.
  std::erase(units_, &u);
}

void UnitListPane::requestRebuild() {
  if (pending_) return;
  pending_ = true;
  // The widget is the timer's context, so the queued call is dropped if the widget goes first.
  auto* l = qobject_cast<QListWidget*>(ui_.session().widget(list_));
  if (!l) return;
  // One rebuild for however many changes come before the loop runs again.
  QTimer::singleShot(0, l, [this, alive = std::weak_ptr<int>(alive_)] {
    if (!alive.expired()) rebuild();
  });
}

void UnitListPane::rebuild() {
  // A queued call finds nothing to do when a direct rebuild() came before it.
  if (!pending_) return;
  pending_ = false;
  ++rebuilds_;
  auto* l = qobject_cast<QListWidget*>(ui_.session().widget(list_));
  if (!l) return;
  // The selection follows its units across the rebuild.
  const std::vector<qz::qzppu*> chosen = selected();
  l->clear();
  common::ErrorFrame quiet(ui_.env().errors());
  for (qz::qzppu* u : units_) {
    auto* item = new QListWidgetItem(QString::fromStdString(qz::qzppulabel(ui_.env(), ui_.cx(), *u)), l);
    // The item only borrows the unit; the pointer may outlive it until the next rebuild.
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(u)));
    item->setSelected(std::find(chosen.begin(), chosen.end(), u) != chosen.end());
  }
}

std::vector<qz::qzppu*> UnitListPane::selected() const {
  std::vector<qz::qzppu*> out;
  auto* l = qobject_cast<QListWidget*>(ui_.session().widget(list_));
  if (!l) return out;
  for (int i = 0; i < l->count(); ++i) {
    QListWidgetItem* item = l->item(i);
    if (!item->isSelected()) continue;
    // Compared with units_ but not dereferenced, as the unit may be gone.
    auto* u = static_cast<qz::qzppu*>(item->data(Qt::UserRole).value<void*>());
    // A unit that went since the items were built is not offered.
    if (std::find(units_.begin(), units_.end(), u) != units_.end()) out.push_back(u);
  }
  return out;
}

common::MsgCode UnitListPane::onUnit(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto* self = static_cast<UnitListPane*>(data);
  auto* u = static_cast<qz::qzppu*>(sender);
  // Taken out before add() searches, because a changed name or kind would leave units_ out of
  // order. A unit the filter now refuses stays out and unobserved until it is added afresh, as by
  // update().
  self->remove(*u);
  // Changed: in again at its new place (and past the filter again).
  if (!(bits & qz::kQzppuEvDestroy)) self->add(*u);
  self->requestRebuild();
  return 0;
}

common::MsgCode UnitListPane::onSession(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto* self = static_cast<UnitListPane*>(data);
  if ((bits & qz::kQzpcxEvNewUnit) && sender) {
    self->add(*static_cast<qz::qzppu*>(sender));
    self->requestRebuild();
  }
  return 0;
}

}  // namespace ui
