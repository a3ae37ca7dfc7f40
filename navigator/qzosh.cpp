// The Specification heading under a compiled unit: one subprogram node per
// subprogram its specification declares (or the unit itself for a
// standalone subprogram), labelled by the declaration formatter. Built on
// the first expand.
#include <algorithm>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"
#include "ui/qzucx.h"
#include "units/qzndecl.h"
#include "units/qzppu.h"

namespace nav {

namespace {

struct SpecData : NodeData {
  qz::qzppu* unit = nullptr;  // null when the list was given
  std::vector<Subprogram> given;
};

void build(SpecData& d) {
  Navigator& nav = *d.nav;
  for (const Subprogram& s : d.unit ? subprogramsOf(nav, *d.unit) : d.given) {
    Request r;
    r.unit = d.unit;
    r.label = s.label;
    r.object = const_cast<Subprogram*>(&s);
    if (!qzosbcreate(nav, d.node, Relation::LastChild, r)) break;
  }
}

}  // namespace

std::vector<Subprogram> subprogramsOf(Navigator& nav, qz::qzppu& unit) {
  std::vector<Subprogram> out;
  common::Env& env = nav.ui().env();
  const std::optional<std::string> source = qz::qzppugsource(env, unit);
  if (!source) return out;
  auto list = qz::qznsubprograms(env, *source, qz::qznsessionprefixes(nav.ui().cx()));
  if (!list) return out;
  // The package's name goes before its subprograms' names when pasted,
  // unless it is STANDARD or a standard extension.
  std::string prefix;
  if (unit.kind & qz::kQzppuPackages) {
    common::ErrorFrame quiet(env.errors());
    const std::string name = qz::qzppugname(env, nav.ui().cx(), unit).value_or("");
    if (!qz::qznsessionprefixes(nav.ui().cx())(name)) prefix = name + ".";
  }
  for (qz::QznSubprogram& s : *list) {
    Subprogram sp;
    sp.label = std::string(qz::qznlisted(s.declaration));
    // The name as the label spells it: the label starts with it.
    const std::size_t end = sp.label.find_first_of(" ;");
    const std::string name = sp.label.substr(0, end);
    std::string args;
    for (std::size_t i = 0; i < s.params.size(); ++i) args += (i ? ", " : "") + s.params[i];
    const std::string tail = s.kind == 1 ? ";" : "";
    const std::string parens = s.params.empty() ? "" : "()";
    sp.nameText = prefix + name + parens + tail;
    sp.callText = prefix + name + (s.params.empty() ? "" : "(" + args + ")") + tail;
    sp.key = s.name;
    out.push_back(std::move(sp));
  }
  // Sorted by name; overloads keep their written order.
  std::stable_sort(out.begin(), out.end(), [](const Subprogram& a, const Subprogram& b) { return a.key < b.key; });
  return out;
}

Node qzoshcreate(Navigator& nav, Node ref, Relation where, const Request& r) {
  ClassProcs procs;
  procs.display = [](Navigator& nav, Node, const Request& r, outline::NodeDisplay& out) {
    // A unit, or its subprograms read already (of a unit that is gone).
    if (!r.unit && !r.object) {
      nav.ui().env().errors().push(common::msgcode("qzosh", 2));
      return false;
    }
    auto d = std::make_shared<SpecData>();
    d->unit = r.unit;
    if (!r.unit) d->given = *static_cast<const std::vector<Subprogram>*>(r.object);
    d->notBuilt = true;
    fill(out, d, true, outline::kHasChildren | outline::kNotBuilt);
    return true;
  };
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    if (auto* d = dataOf<SpecData>(nav.outline(), e.node)) lazyChildren(nav, e, *d, [d] { build(*d); }, false);
  };
  return createNode(nav, "qzosh", procs, r, ref, where);
}

}  // namespace nav
