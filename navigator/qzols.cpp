// The Libraries heading (tool sessions): one node per library opened for
// editing, each holding the Program Units and Attached Libraries headings
// of the library's namespace. Opening and closing reach the tree through
// the session's observers; paste puts units into the library, close and
// save are interpreter commands.
#include "common/env.h"
#include "common/observers.h"
#include "foundation/qzpcx.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzoclip.h"
#include "navigator/qzonav.h"
#include "ui/qzucx.h"
#include "units/qzpns.h"
#include "units/qzpol.h"

namespace nav {

namespace {

struct LibrariesData : NodeData {
  qz::qzpns* ns = nullptr;
};

struct OpenData : NodeData {
  qz::qzpol* library = nullptr;
};

int libraryCommand(Navigator& nav, qz::qzpol& ol, std::string_view verb) {
  const ui::CommandOption o{common::msgcode("qzikw", 22), {ol.name()}};
  return command(nav.ui(), common::msgcode(verb, 1), std::span(&o, 1));
}

Node library(Navigator& nav, Node heading, qz::qzpol& ol) {
  ClassProcs procs;
  procs.display = [](Navigator&, Node, const Request& r, outline::NodeDisplay& out) {
    auto d = std::make_shared<OpenData>();
    d->library = static_cast<qz::qzpol*>(r.object);
    out.label = d->library->name();
    out.icon = 6;
    fill(out, d, false, outline::kHasChildren);
    return true;
  };
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<OpenData>(nav.outline(), e.node);
    if (!d || !d->library) return;
    using E = outline::NodeEvent;
    switch (e.code) {
      case E::Paste:
        if (pasteUnits(nav, d->library->ns) == 0) e.handled = outline::kHandled;
        break;
      case E::CloseLibrary:
        if (libraryCommand(nav, *d->library, "qzccl") == 0) e.handled = outline::kHandled;
        break;
      case E::SaveLibrary:
        if (libraryCommand(nav, *d->library, "qzcsa") == 0) e.handled = outline::kHandled;
        break;
      case E::EnableWord:
        if (clipboardHolds(nav, kClipUnits)) e.enableWord |= 0x2000;
        break;
      default: break;
    }
  };
  Request r;
  r.object = &ol;
  Node n = createNode(nav, "qzool", procs, r, heading, Relation::LastChild);
  if (n && ol.ns) {
    Request inside;
    inside.ns = ol.ns;
    qzopscreate(nav, n, Relation::LastChild, inside);
    qzoalcreate(nav, n, Relation::LastChild, inside);
  }
  return n;
}

common::MsgCode onSession(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto& d = *static_cast<LibrariesData*>(data);
  auto* ol = static_cast<qz::qzpol*>(sender);
  if (!d.nav || !ol) return 0;
  outline::Outline& o = d.nav->outline();
  if (bits & qz::kQzpolEvClosing) {
    for (Node c = o.next(d.node, Relation::FirstChild); c; c = o.next(c, Relation::After))
      if (auto* od = dataOf<OpenData>(o, c); od && od->library == ol) {
        od->library = nullptr;
        o.deleteNode(c);
        break;
      }
  } else if (bits & qz::kQzpolEvOpened) {
    for (std::size_t i = 0; i < d.ns->open.count(); ++i)
      if (d.ns->open.at(i) == ol) library(*d.nav, d.node, *ol);
  }
  o.refresh(false);
  return 0;
}

}  // namespace

Node qzolscreate(Navigator& nav, Node ref, Relation where, const Request& r) {
  ClassProcs procs;
  procs.display = [](Navigator& nav, Node, const Request& r, outline::NodeDisplay& out) {
    auto d = std::make_shared<LibrariesData>();
    d->ns = r.ns ? r.ns : nav.ui().cx().rootNamespace;
    if (nav.ui().cx().observers) d->watch(*nav.ui().cx().observers, qz::kQzpolEvOpened | qz::kQzpolEvClosing, onSession);
    fill(out, d, true, outline::kHasChildren);
    return true;
  };
  Node n = createNode(nav, "qzols", procs, r, ref, where);
  auto* d = n ? dataOf<LibrariesData>(nav.outline(), n) : nullptr;
  if (d && d->ns)
    for (std::size_t i = 0; i < d->ns->open.count(); ++i)
      if (qz::qzpol* ol = d->ns->open.at(i)) library(nav, n, *ol);
  return n;
}

}  // namespace nav
