// The Stored Libraries heading under a schema owner and its library nodes.
// The heading lists the libraries the library store keeps in the database
// for the owner; it follows the session's library events (a storage set, a
// library opened or created, a library removed) by reading the owner's
// list again and changing only the nodes that differ. A library node is
// deleted from the database (refused while the session has the library
// attached or open), renamed through the rename chooser, or opens the
// access dialog for grants; on the heading itself Rename, Remove and Grant
// start from their choosers.
#include <algorithm>

#include "common/env.h"
#include "common/observers.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzplb.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "dialogs/qzudd.h"
#include "foundation/qzpcx.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"
#include "ui/qzucx.h"
#include "units/qzpal.h"
#include "units/qzpol.h"

namespace nav {

namespace {

// The session's events after which the store's libraries may differ: a
// library's storage was set, a library opened or created, one saved, one
// removed.
constexpr std::uint32_t kLibraryEvents = 0x1000 | qz::kQzpolEvCreated | qz::kQzpolEvSaved | 0x400000;
constexpr int kIconLibrary = 3;
constexpr std::uint32_t kEnableDelete = 0x2;
constexpr std::uint32_t kEnableGrant = 0x8000;
constexpr std::uint32_t kEnableRename = 0x10000000;

struct HeadingData : NodeData {
  std::string owner;
};

struct LibraryData : NodeData {
  std::string owner;
  std::string name;
};

qz::qzpow* ownerNamed(Navigator& nav, const std::string& name) {
  qz::qzpdb* db = nav.ui().cx().databaseNode.get();
  return db ? qz::qzpowifind(*db, name) : nullptr;
}

Node libraryNode(Navigator& nav, const std::string& owner, const std::string& name, Node ref, Relation where);

// Makes the children match the owner's library list (both sorted by name):
// nodes of libraries that went are deleted, new ones made at their place.
void follow(HeadingData& d) {
  Navigator& nav = *d.nav;
  outline::Outline& o = nav.outline();
  qz::qzpow* owner = ownerNamed(nav, d.owner);
  if (!owner) return;
  if (qz::qzpowlsync(nav.ui().env(), *owner)) {
    nav.ui().showErrors();
    return;
  }
  Node c = o.next(d.node, Relation::FirstChild);
  Node prev;
  const auto dropUntil = [&](const std::string* name) {
    while (c) {
      auto* ld = dataOf<LibraryData>(o, c);
      if (ld && name && ld->name >= *name) return;
      Node next = o.next(c, Relation::After);
      o.deleteNode(c);
      c = next;
    }
  };
  for (const qz::qzplb& lib : owner->libraries) {
    dropUntil(&lib.name);
    if (auto* ld = c ? dataOf<LibraryData>(o, c) : nullptr; ld && ld->name == lib.name) {
      prev = c;
      c = o.next(c, Relation::After);
      continue;
    }
    Node made = prev ? libraryNode(nav, d.owner, lib.name, prev, Relation::After)
                     : libraryNode(nav, d.owner, lib.name, d.node, Relation::FirstChild);
    if (!made) {
      nav.ui().showErrors();
      return;
    }
    prev = made;
  }
  dropUntil(nullptr);
  o.refresh(false);
}

common::MsgCode onLibraryEvent(common::Env& env, void* data, std::uint32_t, void*, void*) {
  auto& d = *static_cast<HeadingData*>(data);
  if (!d.nav) return 0;
  qz::qzpow* owner = ownerNamed(*d.nav, d.owner);
  if (!owner) return 0;
  if (common::MsgCode rc = qz::qzpowlistinvalidate(env, *owner, qz::kQzpowLibraries)) return rc;
  // Shown libraries follow at once; an unexpanded heading reads on expansion.
  if (!d.notBuilt) follow(d);
  return 0;
}

}  // namespace

common::MsgCode qzolbdelete(Navigator& nav, Node library, bool confirm) {
  auto* d = dataOf<LibraryData>(nav.outline(), library);
  if (!d) return 0;
  const std::string name = d->name;  // the node goes when the store tells
  const std::string_view arg = name;
  if (confirm && nav.ui().confirm(common::msgcode("qzolb", 1), std::span(&arg, 1)) != 1) return 0;
  return qz::qzpallremove(nav.ui().env(), nav.ui().cx(), name);
}

namespace {

Node libraryNode(Navigator& nav, const std::string& owner, const std::string& name, Node ref, Relation where) {
  ClassProcs procs;
  procs.display = [](Navigator&, Node, const Request& r, outline::NodeDisplay& out) {
    auto d = *static_cast<std::shared_ptr<LibraryData>*>(r.object);
    out.label = d->name;
    out.icon = kIconLibrary;
    fill(out, d, false, 0);
    return true;
  };
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<LibraryData>(nav.outline(), e.node);
    if (!d) return;
    using E = outline::NodeEvent;
    switch (e.code) {
      case E::Delete:
      case E::Clear:
        if (qzolbdelete(nav, e.node, true) == 0) e.handled = outline::kHandled;
        break;
      case E::Grant:
        if (dialogs::AccessDialog::openForLibrary(nav.ui(), d->name)) e.handled = outline::kHandled;
        break;
      case E::Rename: {
        // The rename chooser with this library chosen; the node follows
        // the store once the RENAME ran.
        const std::string name = d->name;
        if (dialogs::renameLibrary(nav.ui(), name) == 0) e.handled = outline::kHandled;
        break;
      }
      // The Navigator menu offers what the node's popup offers.
      case E::EnableWord: e.enableWord |= kEnableDelete | kEnableGrant | kEnableRename; break;
      default: break;
    }
    nav.ui().showErrors();
  };
  auto d = std::make_shared<LibraryData>();
  d->owner = owner;
  d->name = name;
  Request r;
  r.object = &d;
  return createNode(nav, "qzolb", procs, r, ref, where);
}

}  // namespace

Node qzolhcreate(Navigator& nav, Node ref, Relation where, const std::string& owner) {
  ClassProcs procs;
  procs.display = [](Navigator& nav, Node, const Request& r, outline::NodeDisplay& out) {
    auto d = std::make_shared<HeadingData>();
    d->owner = r.label;
    d->notBuilt = true;
    if (nav.ui().cx().observers) d->watch(*nav.ui().cx().observers, kLibraryEvents, onLibraryEvent);
    fill(out, d, true, outline::kHasChildren | outline::kNotBuilt);
    return true;
  };
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<HeadingData>(nav.outline(), e.node);
    if (!d) return;
    using E = outline::NodeEvent;
    // Built once; a collapse drops the nodes whatever is open below.
    if (e.code == E::Collapse) e.code = E::CollapseAll;
    if (lazyChildren(nav, e, *d, [d] { follow(*d); }, true)) return;
    // On the heading itself the library actions start from their choosers.
    const auto done = [&](common::MsgCode rc) {
      if (rc == 0) e.handled = outline::kHandled;
      nav.ui().showErrors();
    };
    switch (e.code) {
      case E::Rename: return done(dialogs::renameLibrary(nav.ui()));
      case E::Grant: return done(dialogs::grantLibrary(nav.ui()));
      case E::EnableWord:
        e.enableWord |= kEnableGrant | kEnableRename;
        return;
      default: break;
    }
    if (e.code != E::Delete && e.code != E::Clear) return;
    outline::Outline& o = nav.outline();
    // The libraries selected below the heading go; with none of them
    // selected the remove chooser asks which one.
    const std::vector<Node> selected = o.selection();
    std::vector<Node> chosen;
    for (Node n = o.next(e.node, Relation::FirstChild); n; n = o.next(n, Relation::After))
      if (std::find(selected.begin(), selected.end(), n) != selected.end()) chosen.push_back(n);
    if (chosen.empty()) return done(dialogs::removeLibrary(nav.ui()));
    for (Node n : chosen)
      if (qzolbdelete(nav, n, true)) {
        nav.ui().showErrors();
        return;
      }
    e.handled = outline::kHandled;
  };
  Request r;
  r.label = owner;
  return createNode(nav, "qzolh", procs, r, ref, where);
}

}  // namespace nav
