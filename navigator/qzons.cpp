// The Namespaces heading (the child namespaces of one namespace) and the
// namespace node, which holds that namespace's Program Units, Attached
// Libraries and Namespaces headings. Deleting runs the DELETE command after
// a question; nodes go when their namespace goes.
#include <functional>

#include "common/env.h"
#include "common/observers.h"
#include "foundation/qzpcx.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"
#include "ui/qzucx.h"
#include "units/qzpns.h"

namespace nav {

namespace {

using outline::Node;
using outline::Relation;

struct HeadingData : NodeData {
  qz::qzpns* ns = nullptr;
};

struct SpaceData : NodeData {
  qz::qzpns* ns = nullptr;
};

// Asks (with confirm), then DELETE NAMESPACE; 0 also when the user said no.
int deleteNamespace(Navigator& nav, qz::qzpns& ns) {
  const std::string name = ns.name.value_or("/");
  const std::string_view args[] = {name};
  if (nav.ui().confirm(common::msgcode("qzons", 1), args) != 1) return 0;
  const ui::CommandOption o{common::msgcode("qzikw", 93), {namespaceArgument(ns)}, true};
  return command(nav.ui(), common::msgcode("qzcdl", 1), std::span(&o, 1));
}

common::MsgCode onSpace(common::Env&, void* data, std::uint32_t bits, void*, void*) {
  auto& d = *static_cast<SpaceData*>(data);
  if (!d.nav || !(bits & qz::kQzpnsEvDestroy)) return 0;
  d.unwatch(d.ns->observers);
  d.ns = nullptr;
  // Deleting the node frees this record: what is needed after is copied.
  Navigator* nav = d.nav;
  nav->outline().deleteNode(d.node);
  nav->outline().refresh(false);
  return 0;
}

Node space(Navigator& nav, Node heading, qz::qzpns& ns);

// The session's own namespace of database owners is none of the user's.
bool shown(Navigator& nav, const qz::qzpns& ns) { return &ns != nav.ui().cx().ownersNamespace; }

common::MsgCode onHeading(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto& d = *static_cast<HeadingData*>(data);
  auto* child = static_cast<qz::qzpns*>(sender);
  if (!d.nav || !child) return 0;
  if (bits & qz::kQzpnsEvDestroy) {
    if (child == d.ns) {
      d.unwatch(d.ns->observers);
      d.ns = nullptr;
    }
    return 0;
  }
  // A library's own namespace shows under Libraries, not here.
  if (!(bits & qz::kQzpnsEvChild) || child->owner || !shown(*d.nav, *child)) return 0;
  space(*d.nav, d.node, *child);
  d.nav->outline().refresh(false);
  return 0;
}

Node space(Navigator& nav, Node heading, qz::qzpns& ns) {
  ClassProcs procs;
  procs.display = [](Navigator&, Node, const Request& r, outline::NodeDisplay& out) {
    if (!r.ns) return false;
    auto d = std::make_shared<SpaceData>();
    d->ns = r.ns;
    d->watch(r.ns->observers, qz::kQzpnsEvDestroy, onSpace);
    out.label = r.ns->name.value_or("/");
    out.icon = 5;
    fill(out, d, false, 0);
    return true;
  };
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<SpaceData>(nav.outline(), e.node);
    if (!d || !d->ns) return;
    using E = outline::NodeEvent;
    if (e.code == E::Delete || e.code == E::Clear) {
      if (deleteNamespace(nav, *d->ns) == 0) e.handled = outline::kHandled;
    } else if (e.code == E::EnableWord) {
      e.enableWord |= 0x2;
    }
  };
  Request r;
  r.ns = &ns;
  Node n = createNode(nav, "qzons", procs, r, heading, Relation::LastChild);
  if (n) {
    Request inside;
    inside.ns = &ns;
    qzopscreate(nav, n, Relation::LastChild, inside);
    qzoalcreate(nav, n, Relation::LastChild, inside);
    qzonacreate(nav, n, Relation::LastChild, inside);
  }
  return n;
}

}  // namespace

Node qzonacreate(Navigator& nav, Node ref, Relation where, const Request& r) {
  ClassProcs procs;
  procs.display = [](Navigator& nav, Node, const Request& r, outline::NodeDisplay& out) {
    auto d = std::make_shared<HeadingData>();
    d->ns = r.ns ? r.ns : nav.ui().cx().currentNamespace ? nav.ui().cx().currentNamespace : nav.ui().cx().rootNamespace;
    if (!d->ns) return false;
    d->watch(d->ns->observers, qz::kQzpnsEvChild | qz::kQzpnsEvDestroy, onHeading);
    fill(out, d, true, 0);
    return true;
  };
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    using E = outline::NodeEvent;
    if (e.code != E::Delete && e.code != E::Clear) return;
    outline::Outline& o = nav.outline();
    for (Node c = o.selectionNext(e.node, Relation::FirstChild); c; c = o.selectionNext(c, Relation::After))
      if (auto* d = dataOf<SpaceData>(o, c); d && d->ns && deleteNamespace(nav, *d->ns) != 0) return;
    e.handled = outline::kHandled;
  };
  Node n = createNode(nav, "qzona", procs, r, ref, where);
  auto* d = n ? dataOf<HeadingData>(nav.outline(), n) : nullptr;
  if (d && d->ns)
    for (const auto& child : d->ns->children)
      if (child && shown(nav, *child)) space(nav, n, *child);
  return n;
}

}  // namespace nav
