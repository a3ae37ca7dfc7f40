// The Attached Libraries heading: one node per library attached to a
// namespace, in resolution order, each listing the units stored in it
// sorted by name (built on the first expand). Attaching and detaching
// reach the tree through the session's observers; Delete detaches through
// the interpreter (on the heading: each selected library). A library's unit
// expands to its Specification; dropped on Program Units it is loaded there
// by LOAD.
#include <algorithm>

#include "common/env.h"
#include "common/observers.h"
#include "dialogs/qzuad.h"
#include "foundation/qzpcx.h"
#include "interp/qzclib.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"
#include "ui/qzucx.h"
#include "ui/qzukd.h"
#include "units/qzpal.h"
#include "units/qzpli.h"
#include "units/qzpliitem.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

namespace nav {

namespace {

constexpr std::uint32_t kAttached = 0x4, kDetached = 0x8;

struct AttachedData : NodeData {
  qz::qzpns* ns = nullptr;
};

struct LibraryData : NodeData {
  qz::qzpal* library = nullptr;  // null once detached
};

// A unit stored in an attached library: its name and kind as the library
// holds them. The library is its parent's, looked up when needed, so a
// detach leaves nothing here to go stale.
struct ItemData : NodeData {
  std::string name;
  std::uint32_t kind = 0;
};

// The library's items by name, items of one name by kind, smaller first.
std::vector<LibraryItem> sortedItems(const qz::qzpal& al) {
  std::vector<LibraryItem> list;
  if (!al.storage) return list;
  for (const qz::qzplic& item : al.storage->items) list.push_back({item.name, item.kind});
  std::sort(list.begin(), list.end(),
            [](const auto& a, const auto& b) { return a.name != b.name ? a.name < b.name : a.kind < b.kind; });
  return list;
}

// The subprograms of a library unit, read from a copy of it loaded into a
// namespace of its own below the library's, which goes again at once (and
// the copy with it).
std::vector<Subprogram> itemSubprograms(Navigator& nav, qz::qzpal& al, const ItemData& item) {
  common::Env& env = nav.ui().env();
  if (!al.storage || !al.ns) return {};
  const auto it = std::find_if(al.storage->items.begin(), al.storage->items.end(),
                               [&](const qz::qzplic& i) { return i.name == item.name && i.kind == item.kind; });
  if (it == al.storage->items.end()) return {};
  qz::qzpnsattrs a;
  a.mask = qz::kQzpnsName | qz::kQzpnsParent;
  a.name = "qzolc_tmp";
  a.parent = al.ns;
  qz::qzpns* tmp = qz::qzpnscreate(env, nav.ui().cx(), a);
  if (!tmp) return {};
  struct Gone {
    common::Env& env;
    qz::qzpns* ns;
    ~Gone() { qz::qzpnsdestroy(env, ns); }
  } gone{env, tmp};
  qz::qzppu* u = qz::qzpliciload(env, nav.ui().cx(), tmp, *al.storage, *it, {0x40000000u, 0, 0}, false);
  return u ? subprogramsOf(nav, *u) : std::vector<Subprogram>{};
}

ClassProcs itemProcs() {
  ClassProcs procs;
  procs.display = [](Navigator&, Node, const Request& r, outline::NodeDisplay& out) {
    auto d = *static_cast<std::shared_ptr<ItemData>*>(r.object);
    out.label = r.label;
    d->notBuilt = true;
    fill(out, d, false, outline::kHasChildren | outline::kNotBuilt);
    return true;
  };
  // Expanded: a Specification heading with the unit's subprograms.
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    outline::Outline& o = nav.outline();
    auto* d = dataOf<ItemData>(o, e.node);
    auto* ld = d ? dataOf<LibraryData>(o, o.parent(e.node)) : nullptr;
    if (!d || !ld || !ld->library) return;
    lazyChildren(nav, e, *d, [&nav, d, library = ld->library] {
      const std::vector<Subprogram> subs = itemSubprograms(nav, *library, *d);
      if (subs.empty()) return;
      Request r;
      r.object = const_cast<std::vector<Subprogram>*>(&subs);
      if (Node spec = qzoshcreate(nav, d->node, Relation::LastChild, r)) {
        outline::NodeEventRecord open;
        open.code = outline::NodeEvent::Expand;
        open.node = spec;
        nav.outline().send(spec, open);
      }
    }, false);
  };
  return procs;
}

void items(LibraryData& d) {
  Navigator& nav = *d.nav;
  for (const LibraryItem& item : sortedItems(*d.library)) {
    auto id = std::make_shared<ItemData>();
    id->name = item.name;
    id->kind = item.kind;
    Request r;
    r.object = &id;
    r.label = formatText(nav.ui(), "qzofn", 5, {item.name, std::string(qz::qzpputname(nav.ui().env(), nav.ui().cx(), item.kind))});
    if (!createNode(nav, "qzolc", itemProcs(), r, d.node, Relation::LastChild)) break;
  }
}

// A library's or namespace's name in a command line. These names were read
// by the interpreter's scanner, which keeps a quote inside a name in its
// doubled spelling: written back the same way (a lone quote doubled, a
// doubled one kept), they are read back as they are held.
std::string scannedName(const std::string& name) {
  const std::string bare = ui::quoteArgument(name);
  return bare == name ? bare : qz::qzclquote(name);
}

// A namespace path as a command line reads it back: "/" for a root, else
// each part after a "/", quoted unless it is a plain word.
std::string commandPath(const qz::qzpns& ns) {
  std::string path;
  for (const qz::qzpns* n = &ns; n; n = n->parent)
    if (n->name && !n->name->empty()) path = "/" + scannedName(*n->name) + path;
  return path.empty() ? "/" : path;
}

Node library(Navigator& nav, Node ref, Relation where, qz::qzpal& al) {
  ClassProcs procs;
  procs.display = [](Navigator&, Node, const Request& r, outline::NodeDisplay& out) {
    auto d = std::make_shared<LibraryData>();
    d->library = static_cast<qz::qzpal*>(r.object);
    d->notBuilt = true;
    out.label = d->library->name();
    out.icon = 4;
    out.dragIcon = 15;
    fill(out, d, false, outline::kHasChildren | outline::kNotBuilt);
    return true;
  };
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<LibraryData>(nav.outline(), e.node);
    if (!d || !d->library) return;
    if (lazyChildren(nav, e, *d, [d] { items(*d); }, false)) return;
    using E = outline::NodeEvent;
    switch (e.code) {
      case E::Delete:
      case E::Clear:
        if (qzolidetach(nav, *d->library) == 0) e.handled = outline::kHandled;
        break;
      case E::MayDrop:
        e.answer = qzolicandrop(nav, e.nodes) ? outline::kMayDrop : 0;
        break;
      case E::Drop:
      case E::DropCopy:
        // In front of this library, in its namespace.
        if (!e.target || !d->library->ns || qzolidrop(nav, e.nodes, *d->library->ns, d->library) == 0)
          e.handled = outline::kHandled;
        break;
      case E::New:
        // The attach dialog, placing the new library after this one.
        if (dialogs::AttachDialog::open(nav.ui(), d->library->ns, d->library)) e.handled = outline::kHandled;
        break;
      default:
        break;
    }
  };
  Request r;
  r.object = &al;
  return createNode(nav, "qzoli", procs, r, ref, where);
}

common::MsgCode onSession(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto& d = *static_cast<AttachedData*>(data);
  auto* al = static_cast<qz::qzpal*>(sender);
  if (!d.nav || !al || al->ns != d.ns) return 0;
  outline::Outline& o = d.nav->outline();
  if (bits & kDetached) {
    for (Node c = o.next(d.node, Relation::FirstChild); c; c = o.next(c, Relation::After))
      if (auto* ld = dataOf<LibraryData>(o, c); ld && ld->library == al) {
        ld->library = nullptr;
        o.deleteNode(c);
        break;
      }
  } else if (bits & kAttached) {
    // Placed where resolution finds it: its position in the namespace's list.
    std::size_t at = 0;
    while (at < d.ns->attached.count() && d.ns->attached.at(at) != al) ++at;
    Relation where;
    Node ref = relNodePos(o, d.node, at, where);
    library(*d.nav, ref, where, *al);
  }
  o.refresh(false);
  return 0;
}

}  // namespace

std::string namespaceArgument(const qz::qzpns& ns) { return commandPath(ns); }

std::string nameArgument(const std::string& name) { return scannedName(name); }

qz::qzpal* attachedLibraryOf(outline::Outline& o, Node n) {
  auto* d = dataOf<LibraryData>(o, n);
  return d ? d->library : nullptr;
}

std::vector<LibraryItem> libraryItemsOf(Navigator& nav, Node n, qz::qzpal*& library) {
  outline::Outline& o = nav.outline();
  library = nullptr;
  std::vector<LibraryItem> out;
  if (auto* item = dataOf<ItemData>(o, n)) {
    auto* ld = dataOf<LibraryData>(o, o.parent(n));
    if (!ld || !ld->library) return out;
    library = ld->library;
    out.push_back({item->name, item->kind});
  } else if (auto* ld = dataOf<LibraryData>(o, n); ld && ld->library) {
    library = ld->library;
    // The library stands for its selected units; before it was expanded,
    // for all of them.
    if (ld->notBuilt) return sortedItems(*ld->library);
    for (Node k = o.selectionNext(n, Relation::FirstChild); k; k = o.selectionNext(k, Relation::After))
      if (auto* item = dataOf<ItemData>(o, k)) out.push_back({item->name, item->kind});
  }
  return out;
}

common::MsgCode qzolcload(Navigator& nav, const qz::qzpal& library, const LibraryItem& item, qz::qzpns& ns) {
  ui::UiContext& ui = nav.ui();
  constexpr std::uint32_t kSpecs = 0x54, kBodies = 0xAA;
  const std::string lib = libraryArgument(library);
  std::vector<ui::CommandOption> opts;
  opts.push_back({common::msgcode("qzikw", 37), {item.name}});
  opts.push_back({common::msgcode("qzikw", 22), {lib}, true});
  opts.push_back({common::msgcode("qzikw", 93), {commandPath(ns)}, true});
  const bool spec = item.kind & kSpecs, body = item.kind & kBodies;
  if (spec && !body) opts.push_back({common::msgcode("qzikw", 44), {}});
  else if (body && !spec) opts.push_back({common::msgcode("qzikw", 7), {}});
  if (command(ui, common::msgcode("qzclo", 1), opts) == 0) return 0;
  return ui.env().errors().last() ? ui.env().errors().last() : 1;
}

Node qzoalcreate(Navigator& nav, Node ref, Relation where, const Request& r) {
  ClassProcs procs;
  procs.display = [](Navigator& nav, Node, const Request& r, outline::NodeDisplay& out) {
    auto d = std::make_shared<AttachedData>();
    d->ns = r.ns ? r.ns : nav.ui().cx().currentNamespace;
    if (!d->ns) {
      nav.ui().env().errors().push(common::msgcode("qzoal", 2));
      return false;
    }
    if (nav.ui().cx().observers) d->watch(*nav.ui().cx().observers, kAttached | kDetached, onSession);
    fill(out, d, true, outline::kHasChildren);
    return true;
  };
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<AttachedData>(nav.outline(), e.node);
    if (!d || !d->ns) return;
    using E = outline::NodeEvent;
    switch (e.code) {
      case E::MayDrop:
        e.answer = qzolicandrop(nav, e.nodes) ? outline::kMayDrop : 0;
        break;
      case E::Drop:
      case E::DropCopy:
        // At the end of this heading's namespace.
        if (!e.target || qzolidrop(nav, e.nodes, *d->ns, nullptr) == 0) e.handled = outline::kHandled;
        break;
      case E::New:
        if (dialogs::AttachDialog::open(nav.ui(), d->ns)) e.handled = outline::kHandled;
        break;
      case E::Delete:
      case E::Clear:
        if (qzolidetachselected(nav, e.node) == 0) e.handled = outline::kHandled;
        break;
      default:
        break;
    }
  };
  Node n = createNode(nav, "qzoal", procs, r, ref, where);
  auto* d = n ? dataOf<AttachedData>(nav.outline(), n) : nullptr;
  if (d)
    for (std::size_t i = 0; i < d->ns->attached.count(); ++i)
      if (qz::qzpal* al = d->ns->attached.at(i)) library(nav, n, Relation::LastChild, *al);
  return n;
}

}  // namespace nav
