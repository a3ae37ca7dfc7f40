// The Built-in Packages heading: one package node per built-in package
// specification of the root namespace that the filter shows, and one node
// gathering the subprograms of the standard extensions (visible without a
// package prefix) in one name order. Packages registered later are
// appended.
#include <algorithm>

#include "common/observers.h"
#include "common/env.h"
#include "foundation/qzpcx.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"
#include "ui/qzucx.h"
#include "units/qzplustd.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

namespace nav {

namespace {

// Builds the tree of built-in packages and keeps it current. qzobscreate makes the heading, splits
// the accepted units of the root namespace into standard extensions and ordinary packages, and
// gives the former one shared node and the latter a node each. These nodes start unbuilt, and
// buildSubprograms fills them through lazyChildren. When a unit is registered, onSession applies
// the filter kept in the heading's data, then extends the shared node or appends a package node.
struct BuiltinsData : NodeData {
  std::function<bool(qz::qzppu&)> filter;
};

struct PackageData : NodeData {
  std::vector<qz::qzppu*> units;  // one package, or the standard extensions
};

// A unit whose name cannot be had yields an empty string, which qzobsshown lets through.
std::string nameOf(Navigator& nav, qz::qzppu& u) {
  common::ErrorFrame quiet(nav.ui().env().errors());
  return qz::qzppugname(nav.ui().env(), nav.ui().cx(), u).value_or("");
}

// An empty filter accepts every built-in package specification. The filter comes last, so it is
// called only with such units.
bool taken(const BuiltinsData& d, qz::qzppu& u) {
  return u.is(qz::kQzppuBuiltin) && u.kind == qz::kQzppuPackageSpec && (!d.filter || d.filter(u));
}

void buildSubprograms(PackageData& d) {
  Navigator& nav = *d.nav;
  std::vector<std::pair<qz::qzppu*, Subprogram>> all;
  for (qz::qzppu* u : d.units)
    for (Subprogram& s : subprogramsOf(nav, *u)) all.emplace_back(u, std::move(s));
  // Sorting after all units are collected mixes their subprograms by key. It is stable: keys B, A
  // from a first unit and A from a second come out as first A, second A, first B.
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second.key < b.second.key; });
  for (auto& [u, s] : all) {
    Request r;
    r.unit = u;
    r.label = s.label;
    // Points into the local list, so it is good only while the node is being made.
    r.object = &s;
    if (!qzosbcreate(nav, d.node, Relation::LastChild, r)) break;
  }
}

ClassProcs packageProcs(bool extensions) {
  ClassProcs procs;
  procs.display = [extensions](Navigator& nav, Node, const Request& r, outline::NodeDisplay& out) {
    auto d = std::make_shared<PackageData>();
    if (extensions) {
      // The list is copied because the request points at a local vector of qzobscreate, which is
      // gone when the node is expanded.
      if (r.object) d->units = *static_cast<const std::vector<qz::qzppu*>*>(r.object);
      out.label = text(nav.ui(), "qzoex", 2);
    } else {
      if (!r.unit) {
        nav.ui().env().errors().push(common::msgcode("qzobu", 2));
        return false;
      }
      d->units = {r.unit};
      out.label = nameOf(nav, *r.unit);
    }
    d->notBuilt = true;
    out.icon = 2;
    fill(out, d, false, outline::kHasChildren | outline::kNotBuilt);
    return true;
  };
  procs.event = [extensions](Navigator& nav, outline::NodeEventRecord& e) {
    if (auto* d = dataOf<PackageData>(nav.outline(), e.node))
      lazyChildren(nav, e, *d, [d] { buildSubprograms(*d); }, extensions);
  };
  return procs;
}

Node package(Navigator& nav, Node parent, Relation where, qz::qzppu& u) {
  Request r;
  r.unit = &u;
  return createNode(nav, "qzobu", packageProcs(false), r, parent, where);
}

common::MsgCode onSession(common::Env&, void* data, std::uint32_t, void* sender, void*) {
  auto& d = *static_cast<BuiltinsData*>(data);
  auto* u = static_cast<qz::qzppu*>(sender);
  if (!d.nav || !u || !taken(d, *u)) return 0;
  if (qz::qzpluisstdextension(d.nav->ui().cx(), *u)) {
    // The extensions node takes it; its children are made again.
    outline::Outline& o = d.nav->outline();
    // qzobscreate puts the extensions node in front and packages are appended, so only the first
    // child has to be looked at.
    Node ex = o.next(d.node, Relation::FirstChild);
    auto* pd = ex && className(o, ex) == "qzoex" ? dataOf<PackageData>(o, ex) : nullptr;
    if (!pd) return 0;
    pd->units.push_back(u);
    // An unbuilt node needs no more than the longer unit list, which its first build will read. A
    // built one is remade whole, since the new subprograms must be merged into the key order.
    if (!pd->notBuilt) {
      deleteChildren(o, ex);
      buildSubprograms(*pd);
    }
    o.refresh(false);
    return 0;
  }
  if (package(*d.nav, d.node, Relation::LastChild, *u)) d.nav->outline().refresh(false);
  return 0;
}

}  // namespace

// Compares the whole name, case included: "STPROC" is hidden, while "STPROC2" and "stproc" are
// shown.
bool qzobsshown(std::string_view package) {
  for (const char* hidden : {"HALVEC_TABLE", "TESSERABC", "QNT_QZ", "STPROC", "HVITBLM"})
    if (package == hidden) return false;
  return true;
}

bool qzobsdefilter(Navigator& nav, qz::qzppu& u) { return qzobsshown(nameOf(nav, u)); }

Node qzobscreate(Navigator& nav, Node ref, Relation where, const Request& r) {
  ClassProcs procs;
  procs.display = [](Navigator& nav, Node, const Request& r, outline::NodeDisplay& out) {
    auto d = std::make_shared<BuiltinsData>();
    d->filter = r.filter;
    if (nav.ui().cx().observers) d->watch(*nav.ui().cx().observers, qz::kQzpcxEvNewUnit, onSession);
    fill(out, d, true, outline::kHasChildren);
    return true;
  };
  Node n = createNode(nav, "qzobs", procs, r, ref, where);
  auto* d = n ? dataOf<BuiltinsData>(nav.outline(), n) : nullptr;
  qz::qzpns* ns = nav.ui().cx().rootNamespace;
  // Without a root namespace the heading is still returned, with no children; a heading that could
  // not be made comes back null.
  if (!d || !ns) return n;
  std::vector<qz::qzppu*> extensions, packages;
  for (std::size_t i = 0; i < ns->units.count(); ++i)
    if (qz::qzppu* u = ns->units.at(i); u && taken(*d, *u))
      (qz::qzpluisstdextension(nav.ui().cx(), *u) ? extensions : packages).push_back(u);
  // Bulk mode is switched off again only below, so a return added between the two calls would
  // leave the outline in it.
  nav.outline().setOption(outline::kOptionBulk, true);
  if (!extensions.empty()) {
    Request ex;
    ex.object = &extensions;
    createNode(nav, "qzoex", packageProcs(true), ex, n, Relation::FirstChild);
  }
  for (qz::qzppu* u : packages) package(nav, n, Relation::LastChild, *u);
  nav.outline().setOption(outline::kOptionBulk, false);
  return n;
}

}  // namespace nav
