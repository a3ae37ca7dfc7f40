// The Program Units heading: the client-side units of one namespace sorted
// by name and kind, kept in step with creation, renaming and destruction
// through the session's observers; new, delete, cut, copy, paste,
// duplicate, drop and compile all over its units.
#include <algorithm>

#include "common/env.h"
#include "common/observers.h"
#include "foundation/qzpcx.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzoclip.h"
#include "navigator/qzonav.h"
#include "dialogs/qzunu.h"
#include "ui/qzucx.h"
#include "ui/qzucxopen.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

namespace nav {

namespace {

// State of one heading. The index of a unit in units stands for the place of its node among the
// children, so every change to one list has to be matched in the other.
struct HeadingData : NodeData {
  qz::qzpns* ns = nullptr;
  std::vector<qz::qzppu*> units;  // the units shown, in the children's order
  // An empty filter lets every listed unit of the namespace through.
  std::function<bool(qz::qzppu&)> filter;
  ~HeadingData() override = default;
};

// Name first (plain byte order), then the kind bits.
bool before(qz::qzppu* a, qz::qzppu* b, qz::qzpcx& cx) {
  // Lookup errors go into this local environment and not into the session's; a unit whose name
  // cannot be had sorts as if its name were empty.
  common::Env quiet;
  const std::string na = qz::qzppugname(quiet, cx, *a).value_or("");
  const std::string nb = qz::qzppugname(quiet, cx, *b).value_or("");
  if (na != nb) return na < nb;
  // Units that share a name get a fixed order from their kind.
  return a->kind < b->kind;
}

bool shown(const HeadingData& h, qz::qzppu& u) {
  if (!qz::qzppulisted(u)) return false;
  // Units of other namespaces are left out, child namespaces included.
  if (u.ns != h.ns) return false;
  return !h.filter || h.filter(u);
}

// A binary search, so units must be sorted already. It gives the place behind any equal entries:
// with A and C shown, B goes to 1.
std::size_t sortedPlace(HeadingData& h, qz::qzppu* u) {
  qz::qzpcx& cx = h.nav->ui().cx();
  return static_cast<std::size_t>(
      std::upper_bound(h.units.begin(), h.units.end(), u, [&](qz::qzppu* a, qz::qzppu* b) { return before(a, b, cx); }) -
      h.units.begin());
}

// Gives an empty node when the unit is not to be shown or its node could not be made.
Node addChild(HeadingData& h, qz::qzppu* u) {
  if (!shown(h, *u)) return {};
  const std::size_t at = sortedPlace(h, u);
  Relation where;
  Node ref = relNodePos(h.nav->outline(), h.node, at, where);
  Request r;
  r.unit = u;
  Node n = qzopucreate(*h.nav, ref, where, r);
  // The unit is entered only once its node exists, so a failed creation leaves both lists as they
  // were.
  if (n) h.units.insert(h.units.begin() + static_cast<std::ptrdiff_t>(at), u);
  return n;
}

// One call may carry several bits, so they are tested one after another. The sender is the unit
// concerned.
common::MsgCode onSession(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto& h = *static_cast<HeadingData*>(data);
  auto* u = static_cast<qz::qzppu*>(sender);
  if (!u || !h.nav) return 0;
  outline::Outline& o = h.nav->outline();
  if (bits & qz::kQzpcxEvNewUnit) {
    // The search keeps a unit that is already shown from getting a second node; addChild applies
    // the filter.
    if (u->ns == h.ns && std::find(h.units.begin(), h.units.end(), u) == h.units.end() && addChild(h, u))
      o.refresh(false);
  }
  // Only the pointer is dropped here; this handler does not delete the node.
  if (bits & qz::kQzpcxEvDestroy) std::erase(h.units, u);
  if (bits & (qz::kQzpcxEvName | qz::kQzpcxEvKind)) {
    auto it = std::find(h.units.begin(), h.units.end(), u);
    if (it == h.units.end()) return 0;
    const std::size_t old = static_cast<std::size_t>(it - h.units.begin());
    // The unit's sort key has changed, so it must be out of the list before the binary search
    // runs. When A in A, B, C is renamed D, the search sees B, C and returns 2, giving B, C, D.
    h.units.erase(it);
    const std::size_t at = sortedPlace(h, u);
    h.units.insert(h.units.begin() + static_cast<std::ptrdiff_t>(at), u);
    // The node stands in the right place already, so the tree needs no change.
    if (at == old) return 0;
    // A move that cannot attach at the new place attaches at the old one
    // again, so the node is never lost.
    Node n = qzopufind(*h.nav, h.node, u);
    if (!n) return 0;
    // The new place was computed without this unit, so the node has to be out of the tree before
    // the place is turned into a neighbour.
    if (o.detach(n) != outline::Status::Ok) return 0;
    Relation where;
    Node ref = relNodePos(o, h.node, at, where);
    if (o.insert(ref, where, n) != outline::Status::Ok) {
      Node back = relNodePos(o, h.node, old, where);
      o.insert(back, where, n);
      // The node went back to its old place, so the list is put back to match.
      h.units.erase(h.units.begin() + static_cast<std::ptrdiff_t>(at));
      h.units.insert(h.units.begin() + static_cast<std::ptrdiff_t>(old), u);
    }
    o.refresh(false);
  }
  return 0;
}

common::MsgCode onNamespace(common::Env&, void* data, std::uint32_t, void*, void*) {
  auto& h = *static_cast<HeadingData*>(data);
  // Must come before the deletion, which can free the record that h refers to.
  if (h.ns) h.unwatch(h.ns->observers);  // whatever becomes of the node
  if (h.nav) h.nav->outline().deleteNode(h.node);
  return 0;
}

// The units an operation on the heading applies to: its selected children,
// or all of them.
std::vector<Node> walk(Navigator& nav, Node heading, bool backwards = false) {
  outline::Outline& o = nav.outline();
  // The nodes are gathered before anything is done to them, since deleting or duplicating changes
  // the children that the walk follows.
  std::vector<Node> out;
  for (Node n = o.selectionNext(heading, backwards ? Relation::LastChild : Relation::FirstChild); n;
       n = o.selectionNext(n, backwards ? Relation::Previous : Relation::After))
    out.push_back(n);
  return out;
}

// The called operations return 0 for success, and only then is the event marked handled.
// compileInDialog is the exception: its true result means success.
void event(Navigator& nav, outline::NodeEventRecord& e) {
  auto* h = dataOf<HeadingData>(nav.outline(), e.node);
  if (!h) return;
  using E = outline::NodeEvent;
  switch (e.code) {
    case E::MayDrop:
      e.answer = unitsCanDrop(nav, e.nodes) ? outline::kMayDrop : 0;
      break;
    case E::Drop:
    case E::DropCopy:
      if (e.target && dropUnits(nav, e.nodes, h->ns, e.target, e.code == E::DropCopy) == 0) e.handled = outline::kHandled;
      break;
    case E::New:
    case E::Open:
      // Open acts like New only when the event is meant for the heading itself.
      if (e.code == E::Open && !e.headingActs) break;
      if (newUnit(nav, h->ns) == 0) e.handled = outline::kHandled;
      break;
    case E::Delete:
    case E::Clear:
    case E::Cut: {
      std::vector<Node> nodes = walk(nav, e.node);
      // Cut copies first and gives up if that fails, so no unit is deleted without being on the
      // clipboard.
      if (e.code == E::Cut && copyUnits(nav, nodes)) break;
      bool ok = true;
      for (Node n : nodes)
        if (deleteUnitNode(nav, n, true)) {
          ok = false;
          break;
        }
      if (ok) e.handled = outline::kHandled;
      break;
    }
    case E::Copy:
      if (copyUnits(nav, walk(nav, e.node)) == 0) e.handled = outline::kHandled;
      break;
    case E::Paste:
      if (pasteUnits(nav, h->ns) == 0) e.handled = outline::kHandled;
      break;
    case E::Duplicate: {
      bool ok = true;
      for (Node n : walk(nav, e.node, true))
        if (duplicateUnitNode(nav, n)) {
          ok = false;
          break;
        }
      if (ok) e.handled = outline::kHandled;
      break;
    }
    case E::CompileAll:
      // Takes every unit shown under the heading, whatever is selected.
      if (ui::compileInDialog(nav.ui(), h->units)) e.handled = outline::kHandled;
      break;
    case E::EnableWord:
      enableUnitsPaste(nav, e);
      // The Navigator menu offers what the heading's popup offers: New and
      // Compile All (Paste as the clipboard says, above).
      e.enableWord |= 0x1 | 0x4000;
      break;
    default: break;
  }
}

}  // namespace

// An error code is returned only if the dialog could not be made. Leaving it without creating a
// unit also gives 0.
common::MsgCode newUnit(Navigator& nav, qz::qzpns* ns) {
  dialogs::NewUnitDialog* d = dialogs::NewUnitDialog::instantiate(nav.ui(), {"qzunp", false, ns});
  if (!d) return nav.ui().env().errors().last();
  const dialogs::CreatedUnit made = d->run();
  // Passing false lets the editor used last take the new unit.
  if (made.unit) nav.openEditor(*made.unit, false);
  return 0;
}

Node qzopscreate(Navigator& nav, Node ref, Relation where, const Request& r) {
  ClassProcs procs;
  procs.display = [](Navigator& nav, Node node, const Request& r, outline::NodeDisplay& out) {
    auto h = std::make_shared<HeadingData>();
    h->ns = r.ns ? r.ns : nav.ui().cx().currentNamespace;
    h->filter = r.filter;
    // nav and node are set before the watches start, because the callbacks reach the outline and
    // their own node through them.
    h->nav = &nav;
    h->node = node;
    if (!h->ns) {
      // Without a namespace the creation fails, and this error gives the reason.
      nav.ui().env().errors().push(common::msgcode("qzops", 2));
      return false;
    }
    h->watch(h->ns->observers, qz::kQzpnsEvDestroy, onNamespace);
    if (nav.ui().cx().observers)
      h->watch(*nav.ui().cx().observers, qz::kQzpcxEvNewUnit | qz::kQzpcxEvDestroy | qz::kQzpcxEvName | qz::kQzpcxEvKind,
               onSession);
    fill(out, h, true, outline::kHasChildren);
    return true;
  };
  procs.event = event;
  Node n = createNode(nav, "qzops", procs, r, ref, where);
  // The children come once the heading exists: they are placed below it.
  if (auto* h = n ? dataOf<HeadingData>(nav.outline(), n) : nullptr) {
    // Bulk mode is on only while the children are added one by one, each at its sorted place.
    nav.outline().setOption(outline::kOptionBulk, true);
    for (std::size_t i = 0; i < h->ns->units.count(); ++i)
      if (qz::qzppu* u = h->ns->units.at(i)) addChild(*h, u);
    nav.outline().setOption(outline::kOptionBulk, false);
  }
  // Empty if the heading could not be created; no units are added then.
  return n;
}

}  // namespace nav
