// The root of a navigator tree: its headings in a fixed order. A heading
// that cannot be made is left out with its error shown; the rest of the
// tree still comes.
#include "foundation/qzpcx.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"
#include "ui/qzucx.h"

namespace nav {

namespace {

struct RootData : NodeData {};

void headings(Navigator& nav, Node root) {
  qz::qzpcx& cx = nav.ui().cx();
  Request units;
  units.ns = cx.rootNamespace;
  Request builtins;
  builtins.filter = [&nav](qz::qzppu& u) { return qzobsdefilter(nav, u); };
  const bool libraries = (cx.mode & qz::kQzpcxToolSession) != 0;
  using Make = Node (*)(Navigator&, Node, Relation, const Request&);
  struct Heading {
    Make make;
    const Request& request;
    bool shown;
  };
  const Request none;
  const Heading order[] = {
      {qzopscreate, units, true},
      {qzolscreate, units, libraries},
      {qzoalcreate, units, true},
      {qzobscreate, builtins, true},
      {qzodacreate, none, true},
      {qzomscreate, none, true},
      {qzodbcreate, none, true},
  };
  for (const Heading& h : order) {
    if (!h.shown) continue;
    if (!h.make(nav, root, Relation::LastChild, h.request)) nav.ui().showErrors();
  }
}

}  // namespace

Node qzocxcreate(Navigator& nav, Node ref, Relation where) {
  ClassProcs procs;
  procs.display = [](Navigator&, Node, const Request&, outline::NodeDisplay& out) {
    fill(out, std::make_shared<RootData>(), false, 0xB);
    return true;
  };
  Node root = createNode(nav, "qzocx", procs, {}, ref, where);
  if (root) headings(nav, root);
  return root;
}

}  // namespace nav
