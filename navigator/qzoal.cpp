// The Attached Libraries heading: one node per library attached to a
// namespace, in resolution order, each listing the units stored in it
// sorted by name (built on the first expand). Attaching and detaching
// reach the tree through the session's observers; Delete detaches through
// the interpreter.
#include <algorithm>

#include "common/env.h"
#include "common/observers.h"
#include "foundation/qzpcx.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"
#include "ui/qzucx.h"
#include "units/qzpal.h"
#include "units/qzpli.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

namespace nav {

namespace {

constexpr std::uint32_t kAttached = 0x4, kDetached = 0x8;

struct AttachedData : NodeData {
  qz::qzpns* ns = nullptr;
};

struct LibraryData : NodeData {
  qz::qzpal* library = nullptr;
};

void items(LibraryData& d) {
  Navigator& nav = *d.nav;
  if (!d.library->storage) return;
  std::vector<qz::qzplic> list = d.library->storage->items;
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const qz::qzplic& item : list) {
    Request r;
    r.label = formatText(nav.ui(), "qzofn", 5, {item.name, std::string(qz::qzpputname(nav.ui().env(), nav.ui().cx(), item.kind))});
    if (!createNode(nav, "qzolc", leafProcs(), r, d.node, Relation::LastChild)) break;
  }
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
    if (e.code == outline::NodeEvent::Delete || e.code == outline::NodeEvent::Clear) {
      const ui::CommandOption o{common::msgcode("qzikw", 22), {d->library->name()}};
      if (command(nav.ui(), common::msgcode("qzcdt", 1), std::span(&o, 1)) == 0) e.handled = outline::kHandled;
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
  Node n = createNode(nav, "qzoal", procs, r, ref, where);
  auto* d = n ? dataOf<AttachedData>(nav.outline(), n) : nullptr;
  if (d)
    for (std::size_t i = 0; i < d->ns->attached.count(); ++i)
      if (qz::qzpal* al = d->ns->attached.at(i)) library(nav, n, Relation::LastChild, *al);
  return n;
}

}  // namespace nav
