// A program-unit node: the unit's icon and name, kept current through a
// listener on the unit; while the unit is compiled its Specification,
// References and (when other units use it) Referenced By headings. Open,
// compile, delete, duplicate, list, cut, copy, paste and drops, every change
// an interpreter command.
#include <algorithm>

#include "common/env.h"
#include "common/observers.h"
#include "foundation/qzpcx.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzoclip.h"
#include "navigator/qzonav.h"
#include "ui/qzucx.h"
#include "ui/qzukd.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

namespace nav {

namespace {

// One unit node's record. The unit is borrowed, not owned: onUnit nulls the pointer when the unit
// is destroyed, so code reading it must allow for null.
struct UnitData : NodeData {
  qz::qzppu* unit = nullptr;
  // The label as last shown; onUnit compares against it to leave an unchanged node alone.
  std::string name;
  int icon = -1;
};

// Every bit onUnit tests must be in this mask, or the node would not hear of that change.
constexpr std::uint32_t kUnitEvents =
    qz::kQzppuEvDestroy | qz::kQzppuEvSource | qz::kQzppuEvResults | qz::kQzppuEvLocation | qz::kQzppuEvName;

// Gives an empty string when the name cannot be read, so callers need no failure path.
std::string nameOf(Navigator& nav, qz::qzppu& u) {
  common::ErrorFrame quiet(nav.ui().env().errors());
  return qz::qzppugname(nav.ui().env(), nav.ui().cx(), u).value_or("");
}

// Appends the headings after whatever the node already has, so old children must be deleted first,
// as onUnit does. The node must already exist, since the headings are placed under d.node.
void children(UnitData& d) {
  Navigator& nav = *d.nav;
  Request r;
  r.unit = d.unit;
  nav.outline().setOption(outline::kOptionBulk, true);
  qzoshcreate(nav, d.node, Relation::LastChild, r);
  qzofhcreate(nav, d.node, Relation::LastChild, r);
  // The list of dependants can be null as well as empty; either way the heading is left out.
  if (const auto* deps = dependantsOf(nav, *d.unit); deps && deps->count() > 0) qzobhcreate(nav, d.node, Relation::LastChild, r);
  nav.outline().setOption(outline::kOptionBulk, false);
}

// The options naming the unit for a command of its node. A unit outside the
// current namespace (an open library's) is named by its namespace's path:
// unqualified, the command would look in the current one.
std::vector<ui::CommandOption> qualifiedUnitOptions(Navigator& nav, qz::qzppu& u) {
  std::vector<ui::CommandOption> opts = ui::unitOptions(nav.ui(), u);
  if (u.ns && u.ns != nav.ui().cx().currentNamespace && !opts.empty() && !opts.front().args.empty()) {
    const std::string path = namespaceArgument(*u.ns);
    // The root path already ends in its slash: unit F in "/" becomes "/F", while in "/LIB" it
    // becomes "/LIB/F".
    opts.front().args = {(path == "/" ? path : path + "/") + nameArgument(opts.front().args.front())};
    // Path and name were each formatted before being joined, so the result goes out as it stands.
    opts.front().bare = true;
  }
  return opts;
}

// Destruction is handled first and alone, because the other branches read the unit.
common::MsgCode onUnit(common::Env&, void* data, std::uint32_t bits, void*, void*) {
  auto& d = *static_cast<UnitData*>(data);
  if (!d.nav) return 0;
  outline::Outline& o = d.nav->outline();
  if (bits & qz::kQzppuEvDestroy) {
    if (d.unit) d.unwatch(d.unit->observers);  // whatever becomes of the node
    // Cleared before the node is deleted, so that anything looking at the record meanwhile finds
    // no unit.
    d.unit = nullptr;
    // The record can go with its node, so nothing may touch d after this call.
    o.deleteNode(d.node);
    return 0;
  }
  if (bits & (qz::kQzppuEvSource | qz::kQzppuEvResults | qz::kQzppuEvLocation | qz::kQzppuEvName)) {
    const std::string name = nameOf(*d.nav, *d.unit);
    if (name != d.name) {
      outline::NodeDisplay disp;
      if (o.nodeDisplay(d.node, disp) == outline::Status::Ok) {
        disp.label = name;
        o.setNodeDisplay(d.node, disp);
        // Remembered only when the display could be read; otherwise the next event tries the label
        // again.
        d.name = name;
      }
    }
  }
  if (bits & qz::kQzppuEvResults) {
    // The headings are rebuilt from nothing, since children() only appends. A unit that is no
    // longer compiled ends up with none and loses its has-children style.
    deleteChildren(o, d.node);
    const bool compiled = qz::qzppucompiledunit(*d.unit);
    o.setStyle(d.node, outline::kHasChildren, compiled);
    if (compiled) children(d);
    o.refresh(false);
  }
  return 0;
}


// An event is marked handled only when its action reports success; otherwise e.handled stays as it
// came.
void event(Navigator& nav, outline::NodeEventRecord& e) {
  auto* d = dataOf<UnitData>(nav.outline(), e.node);
  if (!d || !d->unit) return;
  qz::qzppu& u = *d->unit;
  using E = outline::NodeEvent;
  switch (e.code) {
    case E::MayDrop:
      e.answer = unitsCanDrop(nav, e.nodes) ? outline::kMayDrop : 0;
      break;
    case E::Drop:
    case E::DropCopy:
      // The parent of the node dropped on is passed as the target, so dropUnits can recognise
      // units that already sit under it. A drop without a target is handled with nothing done.
      if (!e.target || dropUnits(nav, e.nodes, u.ns, nav.outline().parent(e.target), e.code == E::DropCopy) == 0)
        e.handled = outline::kHandled;
      break;
    case E::Selected:
      nav.ui().cx().currentUnit = &u;
      break;
    case E::New:
      if (newUnit(nav, u.ns) == 0) e.handled = outline::kHandled;
      break;
    case E::Delete:
    case E::Clear:
      // Declining the question also returns 0, so the event then counts as handled although the
      // unit stays.
      if (deleteUnitNode(nav, e.node, true) == 0) e.handled = outline::kHandled;
      break;
    case E::Cut: {
      // Nothing is deleted unless the copy succeeded, so a cut cannot lose units the clipboard did
      // not take.
      if (copyUnits(nav, e.nodes)) break;
      // A separate list, because nodes disappear from the outline as their units are deleted.
      std::vector<Node> nodes = e.nodes;
      bool ok = true;
      for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        if (deleteUnitNode(nav, *it, true)) {
          ok = false;
          break;
        }
      if (ok) e.handled = outline::kHandled | outline::kWholeSelection;
      break;
    }
    case E::Copy:
      if (copyUnits(nav, e.nodes) == 0) e.handled = outline::kHandled | outline::kWholeSelection;
      break;
    case E::Paste:
      if (pasteUnits(nav, u.ns) == 0) e.handled = outline::kHandled;
      break;
    case E::Duplicate:
      if (duplicateUnitNode(nav, e.node) == 0) e.handled = outline::kHandled;
      break;
    case E::CompileAll:
      // Forced: a unit that is already compiled is compiled again.
      if (compileUnit(nav, u, true) == 0) e.handled = outline::kHandled;
      break;
    case E::Open:
      if (nav.openEditor(u, e.newEditor)) e.handled = outline::kHandled;
      break;
    case E::List: {
      std::vector<ui::CommandOption> opts = qualifiedUnitOptions(nav, u);
      if (command(nav.ui(), common::msgcode("qzcli", 1), opts) == 0) e.handled = outline::kHandled;
      break;
    }
    case E::EnableWord:
      enableUnitsPaste(nav, e);
      // Open, Compile All and List, which a unit carries out itself, and
      // the commands its popup offers: New, Delete, Cut, Copy, Clear and
      // Duplicate (Paste as the clipboard says, above).
      e.enableWord |= 0x1000 | 0x4000 | 0x20000 | 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20;
      break;
    default: break;
  }
}

}  // namespace

Node qzopucreate(Navigator& nav, Node ref, Relation where, const Request& r) {
  ClassProcs procs;
  procs.display = [](Navigator& nav, Node node, const Request& r, outline::NodeDisplay& out) {
    if (!r.unit) {
      nav.ui().env().errors().push(common::msgcode("qzopu", 2));
      return false;
    }
    auto d = std::make_shared<UnitData>();
    d->unit = r.unit;
    d->icon = r.icon;
    d->name = nameOf(nav, *r.unit);
    // The listener is given the record itself; onUnit casts its data pointer back to UnitData.
    d->watch(r.unit->observers, kUnitEvents, onUnit);
    const bool compiled = qz::qzppucompiledunit(*r.unit);
    fill(out, d, false, compiled ? outline::kHasChildren : 0);
    out.label = d->name;
    // A negative icon in the request selects the default one.
    out.icon = r.icon >= 0 ? r.icon : kIconProgramUnit;
    out.dragIcon = kIconUnitDrag;
    (void)node;
    return true;
  };
  procs.event = event;
  Node n = createNode(nav, "qzopu", procs, r, ref, where);
  // Headings need an existing parent, so they are added after createNode, through the record read
  // back from the outline.
  if (auto* d = n ? dataOf<UnitData>(nav.outline(), n) : nullptr; d && qz::qzppucompiledunit(*d->unit)) children(*d);
  return n;
}

// Looks at direct children only and returns an empty node when none shows the unit.
Node qzopufind(Navigator& nav, Node parent, const qz::qzppu* unit) {
  outline::Outline& o = nav.outline();
  for (Node c = o.next(parent, Relation::FirstChild); c; c = o.next(c, Relation::After))
    if (auto* d = dataOf<UnitData>(o, c); d && d->unit == unit) return c;
  return {};
}

// Null means either that the node is no unit node or that its unit was destroyed.
qz::qzppu* unitOf(Navigator& nav, Node n) {
  auto* d = dataOf<UnitData>(nav.outline(), n);
  return d ? d->unit : nullptr;
}

common::MsgCode insertUnit(Navigator& nav, qz::qzppu& unit, qz::qzpns& ns, bool copy) {
  std::vector<ui::CommandOption> opts = ui::unitOptions(nav.ui(), unit);
  opts.push_back({common::msgcode("qzikw", 93), {namespaceArgument(ns)}, true});
  // A copy beside the unit gets a free name instead of replacing it.
  if (copy) opts.push_back({common::msgcode("qzikw", 98), {}});
  const int rc = command(nav.ui(), common::msgcode("qzcis", 1), opts);
  // A failed command that left no error recorded still returns 1, so failure never looks like 0.
  return rc == 0 ? 0 : (nav.ui().env().errors().last() ? nav.ui().env().errors().last() : 1);
}

// Returns 0 also when there is no unit or the user declines, so 0 does not prove a deletion. The
// node is not removed here: the unit's destroy event makes onUnit do it.
common::MsgCode deleteUnitNode(Navigator& nav, Node n, bool ask) {
  qz::qzppu* u = unitOf(nav, n);
  if (!u) return 0;
  const std::string name = nameOf(nav, *u);
  const std::string_view arg = name;
  if (ask && !nav.ui().confirm(common::msgcode("qzopu", 1), std::span(&arg, 1))) return 0;
  std::vector<ui::CommandOption> opts = qualifiedUnitOptions(nav, *u);
  const int rc = command(nav.ui(), common::msgcode("qzcdl", 1), opts);
  return rc == 0 ? 0 : (nav.ui().env().errors().last() ? nav.ui().env().errors().last() : 1);
}

common::MsgCode duplicateUnitNode(Navigator& nav, Node n) {
  qz::qzppu* u = unitOf(nav, n);
  return u && u->ns ? insertUnit(nav, *u, *u->ns, true) : 0;
}

// Success is judged by the unit's state after the command, not by the command's result. If it is
// still uncompiled but its editor opens, the result is also 0.
common::MsgCode compileUnit(Navigator& nav, qz::qzppu& unit, bool force) {
  if (!force && qz::qzppucompiledunit(unit)) return 0;
  std::vector<ui::CommandOption> opts = qualifiedUnitOptions(nav, unit);
  command(nav.ui(), common::msgcode("qzccm", 1), opts);
  if (qz::qzppucompiledunit(unit)) return 0;
  // The compiler's messages are seen in the editor.
  nav.ui().env().errors().clear();
  return nav.openEditor(unit, false) ? 0 : nav.ui().env().errors().last();
}

// One unsuitable node refuses the whole drag, and so does an empty one. The classes accepted must
// match those dropUnits handles.
bool unitsCanDrop(Navigator& nav, const std::vector<Node>& dragged) {
  if (dragged.empty()) return false;
  for (Node n : dragged) {
    const std::string c = className(nav.outline(), n);
    // Stored units and library units are loaded; other database objects
    // are not units.
    if (c == "qzoso" ? !storedUnitOf(nav, n)
                     : c != "qzopu" && c != "qzops" && c != "qzoss" && c != "qzolc" && c != "qzoli")
      return false;
  }
  return true;
}

// Stops at the first failure and returns its code; units inserted or loaded before it stay.
common::MsgCode dropUnits(Navigator& nav, const std::vector<Node>& dragged, qz::qzpns* ns, Node target, bool copy) {
  outline::Outline& o = nav.outline();
  if (!ns) return 0;
  for (Node n : dragged) {
    const std::string c = className(o, n);
    if (c == "qzopu") {
      qz::qzppu* u = unitOf(nav, n);
      if (u && (o.parent(n) != target || copy))
        if (common::MsgCode rc = insertUnit(nav, *u, *ns)) return rc;
    } else if (c == "qzops") {
      if (n == target && !copy) continue;
      // Only the heading's selected children are taken, not all the units below it.
      for (Node k = o.selectionNext(n, Relation::FirstChild); k; k = o.selectionNext(k, Relation::After))
        if (qz::qzppu* u = unitOf(nav, k))
          if (common::MsgCode rc = insertUnit(nav, *u, *ns)) return rc;
    } else if (c == "qzoso" || c == "qzoss") {
      // A stored unit, or the heading standing for its selected units.
      std::vector<Node> stored{n};
      if (c == "qzoss") {
        stored.clear();
        for (Node k = o.selectionNext(n, Relation::FirstChild); k; k = o.selectionNext(k, Relation::After))
          stored.push_back(k);
      }
      for (Node k : stored)
        if (std::optional<StoredUnitKey> key = storedUnitOf(nav, k))
          if (common::MsgCode rc = qzosoload(nav, *key, *ns)) return rc;
    } else if (c == "qzolc" || c == "qzoli") {
      // A library unit, or the attached library standing for its units.
      qz::qzpal* library = nullptr;
      // The call fills in library before the loop body uses it.
      for (const LibraryItem& item : libraryItemsOf(nav, n, library))
        if (common::MsgCode rc = qzolcload(nav, *library, item, *ns)) return rc;
    } else {
      // Reached when a caller drops nodes without asking unitsCanDrop first.
      nav.ui().env().errors().push(common::msgcode("qzogn", 1));
      return common::msgcode("qzogn", 1);
    }
  }
  return 0;
}

}  // namespace nav
