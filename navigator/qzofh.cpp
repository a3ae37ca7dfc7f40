// The References and Referenced By headings under a compiled unit: leaves
// for what the unit uses (units, stored units, host variables) and for the
// units that use it. Built on the first expand, never refreshed: the unit
// node makes the headings again when the unit is compiled again.
#include "common/env.h"
#include "foundation/qzpcx.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"
#include "ui/qzucx.h"
#include "units/qzpbr.h"
#include "units/qzpbv.h"
#include "units/qzplustd.h"
#include "units/qzppu.h"

namespace nav {

namespace {

struct RefData : NodeData {
  qz::qzppu* unit = nullptr;
};

std::string unitName(ui::UiContext& ui, qz::qzppu& u) {
  if (u.explicitName && !u.explicitName->empty()) return *u.explicitName;
  common::ErrorFrame quiet(ui.env().errors());
  return qz::qzppugname(ui.env(), ui.cx(), u).value_or("");
}

void leaf(Navigator& nav, Node parent, std::string label) {
  Request r;
  r.label = std::move(label);
  qzofncreate(nav, parent, Relation::LastChild, r);
}

void references(RefData& d) {
  Navigator& nav = *d.nav;
  ui::UiContext& ui = nav.ui();
  qz::qzppu& u = *d.unit;
  for (std::size_t i = 0; i < u.dependsOn.count(); ++i) {
    qz::qzppu* dep = u.dependsOn.at(i);
    if (!dep) continue;
    const std::string name = unitName(ui, *dep);
    if (qz::qzpluisstdextension(ui.cx(), *dep) || name == "STANDARD" || name == "X$STANDARD") continue;
    const std::string kind(qz::qzpputname(ui.env(), ui.cx(), dep->kind));
    leaf(nav, d.node, formatText(ui, "qzofn", dep->is(qz::kQzppuStoredStub) ? 6 : 5, {name, kind}));
  }
  for (const auto& ref : u.bindRefs) {
    const qz::qzpbv* v = ref ? qz::qzpbvlookup(ui.env(), &ui.cx(), ref->number) : nullptr;
    if (!v) continue;
    const std::string mode = text(ui, "qzofn", ref->mode == 1 ? 2 : ref->mode == 2 ? 3 : 4);
    std::string type = v->datatype == qz::kQzpbvNumber ? "NUMBER"
                       : v->datatype == qz::kQzpbvDate ? "DATE"
                       : v->datatype == qz::kQzpbvRaw  ? "RAW(" + std::to_string(v->size) + ")"
                                                       : "CHAR(" + std::to_string(v->size) + ")";
    leaf(nav, d.node, formatText(ui, "qzofn", 7, {v->name, mode, type}));
  }
}

void referencedBy(RefData& d) {
  const common::List<qz::qzppu>* deps = dependantsOf(*d.nav, *d.unit);
  if (!deps) return;
  for (std::size_t i = 0; i < deps->count(); ++i)
    if (qz::qzppu* dep = deps->at(i)) {
      Request r;
      r.label = unitName(d.nav->ui(), *dep);
      qzorbcreate(*d.nav, d.node, Relation::LastChild, r);
    }
}

Node heading(Navigator& nav, std::string_view cls, void (*build)(RefData&), Node ref, Relation where, const Request& r) {
  ClassProcs procs;
  procs.display = [cls = std::string(cls)](Navigator& nav, Node, const Request& r, outline::NodeDisplay& out) {
    if (!r.unit) {
      nav.ui().env().errors().push(common::msgcode(cls, 2));
      return false;
    }
    auto d = std::make_shared<RefData>();
    d->unit = r.unit;
    d->notBuilt = true;
    fill(out, d, true, outline::kHasChildren | outline::kNotBuilt);
    return true;
  };
  procs.event = [build](Navigator& nav, outline::NodeEventRecord& e) {
    if (auto* d = dataOf<RefData>(nav.outline(), e.node)) lazyChildren(nav, e, *d, [d, build] { build(*d); }, false);
  };
  return createNode(nav, cls, procs, r, ref, where);
}

}  // namespace

const common::List<qz::qzppu>* dependantsOf(Navigator& nav, qz::qzppu& unit) {
  // The unit keeps the list only as a cache that a compile or an
  // invalidation empties: it is gathered again from the session's units.
  qz::qzppuattrs a;
  a.mask[0] = qz::pa::kDependants;
  common::ErrorFrame quiet(nav.ui().env().errors());
  return qz::qzppuget(nav.ui().env(), &unit, a) == 0 ? a.dependants : nullptr;
}

Node qzofhcreate(Navigator& nav, Node ref, Relation where, const Request& r) {
  return heading(nav, "qzofh", references, ref, where, r);
}

Node qzobhcreate(Navigator& nav, Node ref, Relation where, const Request& r) {
  return heading(nav, "qzobh", referencedBy, ref, where, r);
}

}  // namespace nav
