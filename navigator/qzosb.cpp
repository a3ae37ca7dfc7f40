// A subprogram node: its declaration as label; pastes its name or its call
// into the editor used last.
#include "common/env.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"
#include "ui/qzucx.h"

namespace nav {

namespace {

struct SubprogramData : NodeData {
  Subprogram texts;
};

}  // namespace

Node qzosbcreate(Navigator& nav, Node ref, Relation where, const Request& r) {
  ClassProcs procs;
  procs.display = [](Navigator& nav, Node, const Request& r, outline::NodeDisplay& out) {
    if (r.label.empty()) {
      nav.ui().env().errors().push(common::msgcode("qzosb", 2));
      return false;
    }
    auto d = std::make_shared<SubprogramData>();
    // Copied, because the heading that builds these nodes passes a pointer into a list that lives
    // only for its loop. Without an object the two paste texts stay empty.
    if (r.object) d->texts = *static_cast<const Subprogram*>(r.object);
    d->texts.label = r.label;
    out.label = r.label;
    fill(out, d, false, 0);
    return true;
  };
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<SubprogramData>(nav.outline(), e.node);
    if (!d) return;
    using E = outline::NodeEvent;
    // Offered only while there is a source view to paste into.
    if (e.code == E::EnableWord && nav.currentSourceView()) e.enableWord |= 0x800000 | 0x1000000;
    if (e.code == E::PasteName || e.code == E::PasteCall) {
      if (!nav.currentSourceView()) return;
      // For subprogram RUN of package PKG with parameters a and b, the name pastes as PKG.RUN()
      // and the call as PKG.RUN(a, b), each with a semicolon when its kind is 1.
      if (nav.pasteIntoEditor(e.code == E::PasteName ? d->texts.nameText : d->texts.callText))
        e.handled = outline::kHandled;
    }
  };
  return createNode(nav, "qzosb", procs, r, ref, where);
}

}  // namespace nav
