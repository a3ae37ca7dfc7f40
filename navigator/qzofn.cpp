// Leaves with a fixed label: what a unit references (qzofn), the units
// that reference it (qzorb).
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"

namespace nav {

ClassProcs leafProcs() {
  ClassProcs procs;
  procs.display = [](Navigator&, Node, const Request& r, outline::NodeDisplay& out) {
    fill(out, std::make_shared<NodeData>(), false, 0);
    out.label = r.label;
    return true;
  };
  return procs;
}

Node qzofncreate(Navigator& nav, Node ref, Relation where, const Request& r) {
  return createNode(nav, "qzofn", leafProcs(), r, ref, where);
}

Node qzorbcreate(Navigator& nav, Node ref, Relation where, const Request& r) {
  return createNode(nav, "qzorb", leafProcs(), r, ref, where);
}

}  // namespace nav
