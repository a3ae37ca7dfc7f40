// The Java objects of an owner: the Java Sources heading with the owner's
// Java sources, and the Java Classes heading with the owner's package tree
// (sub-packages before classes), a class with its superclass, interfaces,
// Fields and Methods. One node class for all of them; a node keeps the key
// of what it shows (owner, package path, unit name) and finds the model's
// record by it, so it never holds a record the model may move or free.
// Nodes follow the model through its listeners: a unit that goes takes its
// node with it, a changed state changes the icon and label, a class or
// package made by a re-read appears at its sorted place.
#include <algorithm>
#include <optional>
#include <utility>

#include "common/env.h"
#include "common/observers.h"
#include "db/session.h"
#include "dbobjects/qzjpk.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpdblabel.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "dbobjects/qzpsoresolver.h"
#include "dialogs/qzujr.h"
#include "dialogs/qzunu.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"
#include "prefs/resource.h"
#include "toolkit/session.h"
#include "ui/qzucx.h"
#include "ui/qzucxopen.h"
#include "ui/qzuswops.h"

namespace nav {

namespace {

using E = outline::NodeEvent;

constexpr std::uint32_t kJavaSource = 0x2000, kJavaClass = 0x1000;
constexpr common::MsgCode kNoJava = common::msgcode("qzdde", 6);
// Enable-word bits of the outline's commands (outline/commands.cpp).
constexpr std::uint32_t kEnableNew = 0x1, kEnableDelete = 0x2, kEnableOpen = 0x1000, kEnableGrant = 0x8000,
                        kEnableCompile = 0x100000, kEnableResolver = 0x200000;
constexpr std::uint16_t kMenuEdit = 0x6429;

struct JavaData : NodeData {
  int kind = 0;
  std::string owner;
  std::string package;       // kinds 2 and 4: the package's full name ("" the root)
  std::string unit;          // the stored unit's name (kinds 1, 3 and below a class)
  std::string text;          // kind 6: the interface's name
  std::string label;         // what the node shows
  common::ObserverList* unitWatch = nullptr;     // the unit's listeners, kinds 1 and 3
  common::ObserverList* packageWatch = nullptr;  // the package's, kinds 2 (expanded) and 4
  common::ObserverList* ownerWatch = nullptr;    // the owner's, kind 0 (expanded)
};

// What a creating node asks for.
struct JavaRequest {
  int kind = 0;
  std::string owner, package, unit, text, label;
  int icon = -1;
};

std::string title(Navigator& nav, int number) { return text(nav.ui(), "qzoja", number); }

qz::qzpow* ownerRecord(Navigator& nav, const std::string& name) {
  qz::qzpdb* db = nav.ui().cx().databaseNode.get();
  return db ? qz::qzpowifind(*db, name) : nullptr;
}

// The package of that full name below the owner's root, by the lists
// already read (null when a level is not there).
qz::qzjpk* packageRecord(qz::qzpow& owner, std::string_view full) {
  qz::qzjpk* p = &qz::qzpowjroot(owner);
  while (p && !full.empty()) {
    const std::size_t slash = full.find('/');
    p = qz::qzjpkfind(*p, full.substr(0, slash));
    full = slash == std::string_view::npos ? std::string_view() : full.substr(slash + 1);
  }
  return p;
}

// The stored unit a node shows: a Java source of the owner, or a class of
// the node's package.
qz::qzpso* unitRecord(Navigator& nav, const JavaData& d) {
  qz::qzpow* owner = ownerRecord(nav, d.owner);
  if (!owner || d.unit.empty()) return nullptr;
  if (d.kind == 1) {
    for (qz::qzpso& u : owner->javaSources)
      if (u.name == d.unit) return &u;
    return nullptr;
  }
  qz::qzjpk* p = packageRecord(*owner, d.package);
  if (!p) return nullptr;
  for (qz::qzpso& c : p->classes)
    if (c.name == d.unit) return &c;
  return nullptr;
}

bool javaPresent(Navigator& nav) {
  if (nav.ui().cx().javaPresent) return true;
  nav.ui().env().errors().push(kNoJava);
  return false;
}

int unitIcon(const qz::qzpso& u, bool source) {
  const bool valid = u.state == 1;
  if (source) return valid ? 32 : 33;
  if (u.java().modifiers & 0x200) return valid ? 34 : 35;
  return valid ? 36 : 37;
}

std::string sourceLabel(const qz::qzpso& u) { return u.name; }

ClassProcs javaProcs();

Node make(Navigator& nav, const JavaRequest& r, Node ref, Relation where) {
  Request req;
  req.object = const_cast<JavaRequest*>(&r);
  return createNode(nav, "qzoja", javaProcs(), req, ref, where, 2);
}

void redisplay(Navigator& nav, JavaData& d, int icon) {
  outline::NodeDisplay disp;
  if (nav.outline().nodeDisplay(d.node, disp) != outline::Status::Ok) return;
  disp.label = d.label;
  if (icon >= 0) disp.icon = icon;
  nav.outline().setNodeDisplay(d.node, disp);
  nav.outline().refresh(false);
}

// ---- listeners ---------------------------------------------------------------

void deleteSelf(JavaData& d) {
  Navigator& nav = *d.nav;
  nav.outline().deleteNode(d.node);  // frees d
  nav.outline().refresh(false);
}

common::MsgCode onUnit(common::Env& env, void* data, std::uint32_t bits, void* sender, void*) {
  auto& d = *static_cast<JavaData*>(data);
  if (!d.nav) return 0;
  auto& u = *static_cast<qz::qzpso*>(sender);
  if (bits & qz::kQzpsoEvDestroyed) {
    // The list goes with the unit: nothing of it is touched again.
    if (d.unitWatch) d.unwatch(*std::exchange(d.unitWatch, nullptr));
    deleteSelf(d);
    return 0;
  }
  if (bits & qz::kQzpsoEvInvalidated) {
    if (qz::qzpow* owner = ownerRecord(*d.nav, d.owner)) qz::qzpsoattrs(env, *owner, u, qz::kQzpsoStatus);
    return 0;
  }
  if (bits & qz::kQzpsoEvState) {
    if (d.kind == 3) d.label = qz::qzpdbjclasslabel(env, d.nav->ui().cx(), u);
    redisplay(*d.nav, d, unitIcon(u, d.kind == 1));
  }
  return 0;
}

common::MsgCode onPackage(common::Env&, void* data, std::uint32_t bits, void* sender, void*);

// The children of a package node (or of Java Classes) as the package's
// lists stand: sub-packages first, then classes, each at its place; nodes
// already there stay. `read` reads the lists first.
void fillPackage(JavaData& d, bool read) {
  Navigator& nav = *d.nav;
  outline::Outline& o = nav.outline();
  qz::qzpow* owner = ownerRecord(nav, d.owner);
  qz::qzjpk* p = owner ? packageRecord(*owner, d.package) : nullptr;
  if (!p) return;
  common::Env& env = nav.ui().env();
  if (read && (qz::qzjpkspsync(env, *owner, *p) || qz::qzjpkjpsync(env, *owner, *p))) return;
  // What the children show now, in order: (kind, key).
  std::vector<std::pair<int, std::string>> shown;
  for (Node c = o.next(d.node, Relation::FirstChild); c; c = o.next(c, Relation::After)) {
    auto* cd = dataOf<JavaData>(o, c);
    shown.emplace_back(cd ? cd->kind : -1, cd ? (cd->kind == 4 ? cd->package : cd->unit) : std::string());
  }
  std::size_t at = 0;
  auto place = [&](int kind, const std::string& key, const JavaRequest& r) {
    if (at < shown.size() && shown[at] == std::pair(kind, key)) {
      ++at;
      return;
    }
    Relation where;
    Node ref = relNodePos(o, d.node, at, where);
    if (make(nav, r, ref, where)) shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(at++), {kind, key});
  };
  for (auto& sub : p->packages) {
    JavaRequest r{.kind = 4, .owner = d.owner, .package = sub->fullName, .label = sub->name};
    place(4, sub->fullName, r);
  }
  for (qz::qzpso& c : p->classes) {
    JavaRequest r{.kind = 3, .owner = d.owner, .package = d.package, .unit = c.name};
    place(3, c.name, r);
  }
  if (!d.packageWatch) {
    d.packageWatch = &p->listeners;
    d.watch(p->listeners,
            qz::kQzjpkEvDestroyed | qz::kQzjpkEvPackageCreated | qz::kQzjpkEvClassCreated, onPackage);
  }
}

common::MsgCode onPackage(common::Env&, void* data, std::uint32_t bits, void*, void*) {
  auto& d = *static_cast<JavaData*>(data);
  if (!d.nav) return 0;
  if (bits & qz::kQzjpkEvDestroyed) {
    // The list goes with the package: nothing of it is touched again.
    if (d.packageWatch) d.unwatch(*std::exchange(d.packageWatch, nullptr));
    // The root goes only with its owner (whose node goes too); a package
    // node goes with its package.
    if (d.kind == 4) deleteSelf(d);
    return 0;
  }
  // A sub-package or class made by a re-read of this package: in at its
  // place, the others untouched.
  if ((bits & (qz::kQzjpkEvPackageCreated | qz::kQzjpkEvClassCreated)) && !d.notBuilt) fillPackage(d, false);
  return 0;
}

// The Java Sources heading's children as the owner's list stands.
void fillSources(JavaData& d) {
  Navigator& nav = *d.nav;
  outline::Outline& o = nav.outline();
  qz::qzpow* owner = ownerRecord(nav, d.owner);
  if (!owner) return;
  std::vector<std::string> shown;
  for (Node c = o.next(d.node, Relation::FirstChild); c; c = o.next(c, Relation::After)) {
    auto* cd = dataOf<JavaData>(o, c);
    shown.push_back(cd ? cd->unit : std::string());
  }
  std::size_t at = 0;
  for (qz::qzpso& u : owner->javaSources) {
    if (at < shown.size() && shown[at] == u.name) {
      ++at;
      continue;
    }
    Relation where;
    Node ref = relNodePos(o, d.node, at, where);
    if (make(nav, {.kind = 1, .owner = d.owner, .unit = u.name}, ref, where))
      shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(at++), u.name);
  }
}

common::MsgCode onSources(common::Env& env, void* data, std::uint32_t bits, void*, void*) {
  auto& d = *static_cast<JavaData*>(data);
  if (!d.nav || d.notBuilt) return 0;
  qz::qzpow* owner = ownerRecord(*d.nav, d.owner);
  if (!owner) return 0;
  // Invalidated: read again now; what it makes arrives as created events.
  if (bits & qz::kQzpowEvJavaInvalidated) qz::qzpowjssync(env, *owner);
  if (bits & qz::kQzpowEvJavaCreated) fillSources(d);
  return 0;
}

// ---- children -------------------------------------------------------------------

void expandNode(JavaData& d) {
  Navigator& nav = *d.nav;
  common::Env& env = nav.ui().env();
  qz::qzpow* owner = ownerRecord(nav, d.owner);
  if (!owner) return;
  switch (d.kind) {
    case 0:
      if (!javaPresent(nav) || qz::qzpowjssync(env, *owner)) return;
      fillSources(d);
      d.ownerWatch = &owner->listeners;
      d.watch(owner->listeners, qz::kQzpowEvJavaInvalidated | qz::kQzpowEvJavaCreated, onSources);
      return;
    case 2:
      if (!javaPresent(nav)) return;
      [[fallthrough]];
    case 4: fillPackage(d, true); return;
    case 3: {
      qz::qzpso* u = unitRecord(nav, d);
      if (!u || qz::qzpsoattrs(env, *owner, *u, qz::kQzpsoSupers | qz::kQzpsoFields | qz::kQzpsoJavaMethods))
        return;
      const std::vector<std::string> interfaces = u->java().interfaces;
      make(nav, {.kind = 5, .owner = d.owner, .package = d.package, .unit = d.unit, .label = u->java().superclass},
           d.node, Relation::LastChild);
      for (const std::string& i : interfaces)
        make(nav, {.kind = 6, .owner = d.owner, .package = d.package, .unit = d.unit, .text = i}, d.node,
             Relation::LastChild);
      make(nav, {.kind = 9, .owner = d.owner, .package = d.package, .unit = d.unit}, d.node, Relation::LastChild);
      make(nav, {.kind = 7, .owner = d.owner, .package = d.package, .unit = d.unit}, d.node, Relation::LastChild);
      return;
    }
    case 9:
    case 7: {
      qz::qzpso* u = unitRecord(nav, d);
      const bool fields = d.kind == 9;
      if (!u || qz::qzpsoattrs(env, *owner, *u, fields ? qz::kQzpsoFields : qz::kQzpsoJavaMethods)) return;
      std::vector<JavaRequest> rows;
      if (fields)
        for (const qz::qzjrf& f : u->java().fields)
          rows.push_back({.kind = 10, .owner = d.owner, .label = qz::qzpdblabel(f), .icon = (f.flags & 0x1) ? 40 : 39});
      else
        for (const qz::qzjrm& m : u->java().javaMethods)
          rows.push_back({.kind = 8, .owner = d.owner, .label = qz::qzpdblabel(m),
                          .icon = (m.flags & 0x1) ? 42 : (m.flags & 0x4) ? 43 : 41});
      for (const JavaRequest& r : rows) make(nav, r, d.node, Relation::LastChild);
      return;
    }
    default: return;
  }
}

// ---- commands -----------------------------------------------------------------

std::string connectedUser(Navigator& nav) {
  qz::qzpcx& cx = nav.ui().cx();
  common::ErrorFrame quiet(nav.ui().env().errors());
  if (!cx.connection || !qz::qzpocisconnected(nav.ui().env(), cx, 0)) return {};
  return cx.connection->main.service ? cx.connection->main.service->user() : std::string();
}

// The name a statement uses for the unit: a class by its whole name.
struct UnitRef {
  std::string owner, name;
  std::uint32_t kind = 0;
};
std::optional<UnitRef> unitRef(Navigator& nav, const JavaData& d) {
  if (d.kind != 1 && d.kind != 3) return std::nullopt;
  const qz::qzpso* u = unitRecord(nav, d);
  if (!u) return std::nullopt;
  return UnitRef{d.owner, d.kind == 3 && !u->java().longName.empty() ? u->java().longName : u->name,
                 d.kind == 1 ? kJavaSource : kJavaClass};
}

// After a statement on a unit: the list that holds it is read again (the
// statement marked it stale), so its node follows: a new state, or gone.
void reread(Navigator& nav, const std::string& ownerName, const std::string& package, bool source) {
  qz::qzpow* owner = ownerRecord(nav, ownerName);
  if (!owner) return;
  common::Env& env = nav.ui().env();
  common::ErrorFrame quiet(env.errors());
  if (source) {
    qz::qzpowjssync(env, *owner);
  } else if (qz::qzjpk* p = packageRecord(*owner, package)) {
    qz::qzjpkjpsync(env, *owner, *p);
  }
}

common::MsgCode dropUnit(Navigator& nav, const JavaData& d) {
  auto r = unitRef(nav, d);
  if (!r) return 0;
  const std::string owner = d.owner, package = d.package;
  const bool source = d.kind == 1;
  const common::MsgCode rc = ui::dropStored(nav.ui(), r->kind, r->owner, r->name, r->owner == connectedUser(nav));
  if (rc == 0) reread(nav, owner, package, source);  // may free d
  return rc;
}

common::MsgCode compileUnit(Navigator& nav, const JavaData& d) {
  auto r = unitRef(nav, d);
  if (!r) return 0;
  const std::string owner = d.owner, package = d.package;
  const bool source = d.kind == 1;
  const common::MsgCode rc =
      ui::compileStored(nav.ui(), r->kind, r->owner, r->name, r->owner == connectedUser(nav));
  if (rc == 0) reread(nav, owner, package, source);  // may free d
  return rc;
}

// Drop on a heading: its selected Java sources and classes, one after the
// other, stopping at the first failure.
bool dropSelected(Navigator& nav, const JavaData& heading) {
  outline::Outline& o = nav.outline();
  // Gathered first: a drop deletes nodes.
  std::vector<Node> selected;
  for (Node n = o.selectionNext(heading.node, Relation::FirstChild); n; n = o.selectionNext(n, Relation::After))
    selected.push_back(n);
  for (Node n : selected) {
    auto* cd = dataOf<JavaData>(o, n);
    if (!cd || (cd->kind != 1 && cd->kind != 3)) continue;
    if (dropUnit(nav, *cd)) return false;
  }
  return true;
}

void newSource(Navigator& nav, JavaData& d, outline::NodeEventRecord& e) {
  if (!javaPresent(nav)) return;
  dialogs::UnitPlace place{.module = "qzunp", .stored = true, .owner = ownerRecord(nav, d.owner)};
  dialogs::NewUnitDialog* dlg = dialogs::NewUnitDialog::instantiate(nav.ui(), place);
  if (!dlg) return;
  dlg->presetKind(kJavaSource);
  const dialogs::CreatedUnit made = dlg->run();
  if (!made) {
    if (dlg->cancelled()) e.handled = outline::kHandled;
    return;
  }
  if (ui::openStoredUnitEditor(nav.ui(), d.owner, made.storedName, made.storedKind)) e.handled = outline::kHandled;
}

// The resolver the unit of the node was compiled with, as the dictionary
// holds it: what the dialog starts from. A text that does not read whole
// gives the pairs before the fault.
std::vector<qz::qzujrentry> currentResolver(Navigator& nav, const JavaData& d) {
  std::vector<qz::qzujrentry> out;
  qz::qzpow* owner = ownerRecord(nav, d.owner);
  qz::qzpso* u = unitRecord(nav, d);
  if (!owner || !u) return out;
  common::Env& env = nav.ui().env();
  common::ErrorFrame quiet(env.errors());
  if (qz::qzpsoattrs(env, *owner, *u, qz::kQzpsoResolver)) return out;
  std::vector<qz::qzpresolver> entries;
  qz::qzpsoparseresolver(env, u->java().resolver, entries);
  for (qz::qzpresolver& e : entries) out.push_back({std::move(e.schema), std::move(e.pattern)});
  return out;
}

// The resolver of the selected Java sources and classes, chosen in the
// resolver dialog, then each compiled with it in turn.
void chooseResolver(Navigator& nav, JavaData& d, outline::NodeEventRecord& e) {
  outline::Outline& o = nav.outline();
  struct Target {
    UnitRef ref;
    std::string package;
    bool source = false;
  };
  std::vector<Target> units;
  const std::vector<Node>& nodes = e.nodes.empty() ? std::vector<Node>{e.node} : e.nodes;
  for (Node n : nodes) {
    if (className(o, n) != "qzoja") continue;
    auto* cd = dataOf<JavaData>(o, n);
    if (auto r = cd ? unitRef(nav, *cd) : std::nullopt) units.push_back({*r, cd->package, cd->kind == 1});
  }
  if (units.empty()) return;
  dialogs::ResolverRequest req;
  req.initialSchema = d.owner;
  req.entries = currentResolver(nav, d);
  req.callback = [&nav, units](ui::UiContext&, dialogs::ResolverDialog&,
                               const std::vector<qz::qzujrentry>& rows) -> common::MsgCode {
    std::vector<ui::ResolverEntry> entries;
    for (const qz::qzujrentry& r : rows) entries.push_back({r.pattern, r.schema});
    // One after the other; the first failure stops the rest.
    const std::string user = connectedUser(nav);
    for (const Target& t : units) {
      const UnitRef& u = t.ref;
      if (common::MsgCode rc = ui::compileStored(nav.ui(), u.kind, u.owner, u.name, u.owner == user, entries))
        return rc;
      reread(nav, u.owner, t.package, t.source);
    }
    return 0;
  };
  if (dialogs::ResolverDialog::open(nav.ui(), std::move(req))) e.handled = outline::kHandled | outline::kWholeSelection;
}

void popup(Navigator& nav, JavaData& d, outline::NodeEventRecord& e) {
  std::uint16_t chosen = 0;
  prefs::LoadError error;
  std::vector<std::uint16_t> disabled;
  if (d.kind != 1) disabled.push_back(kMenuEdit);
  const toolkit::Status st =
      nav.ui().session().showPopup(nav.ui().layouts(), "qzumn_jspu", e.popupView, e.x, e.y, disabled, chosen, error);
  if (st != toolkit::Status::Ok && st != toolkit::Status::Cancelled) {
    nav.ui().pushStatus(st);
    return;
  }
  e.handled = outline::kHandled;
  if (st != toolkit::Status::Ok) return;
  if (chosen == kMenuEdit) {
    if (d.kind == 1) ui::openStoredUnitEditor(nav.ui(), d.owner, d.unit, kJavaSource);
    return;
  }
  // The other items are the outline's commands on the selection.
  nav.outline().command(chosen);
}

void event(Navigator& nav, outline::NodeEventRecord& e) {
  outline::Outline& o = nav.outline();
  auto* d = dataOf<JavaData>(o, e.node);
  if (!d) return;
  const bool unit = d->kind == 1 || d->kind == 3;
  switch (e.code) {
    case E::Expand:
    case E::ExpandAll:
    case E::Collapse:
    case E::CollapseAll: {
      // The two headings read their lists again after a collapse; every
      // other node keeps what it built.
      const bool heading = d->kind == 0 || d->kind == 2;
      if (heading && (e.code == E::Collapse || e.code == E::CollapseAll) && !d->notBuilt) {
        if (e.code == E::Collapse && isExpanded(o, e.node)) return;
        if (d->ownerWatch) d->unwatch(*std::exchange(d->ownerWatch, nullptr));
        if (d->packageWatch) d->unwatch(*std::exchange(d->packageWatch, nullptr));
      }
      lazyChildren(nav, e, *d, [d] { expandNode(*d); }, heading);
      return;
    }
    case E::New:
      if (d->kind == 0 || d->kind == 1) newSource(nav, *d, e);
      return;
    case E::Delete:
    case E::Clear:
      if (d->kind == 0 || d->kind == 2) {
        if (dropSelected(nav, *d)) e.handled = outline::kHandled;
      } else if (!unit || dropUnit(nav, *d) == 0) {
        e.handled = outline::kHandled;
      }
      return;
    case E::CompileNotCompiled:
    case E::CompileAll:
    case E::CompileJavaSource:
      if (!unit || compileUnit(nav, *d) == 0) e.handled = outline::kHandled;
      return;
    case E::Grant:
      if (auto r = unitRef(nav, *d); r && qzosogrant(nav.ui(), {r->owner, r->name, r->kind}) == 0)
        e.handled = outline::kHandled;
      return;
    case E::Open:
      if (d->kind == 1 && ui::openStoredUnitEditor(nav.ui(), d->owner, d->unit, kJavaSource, e.newEditor))
        e.handled = outline::kHandled;
      return;
    case E::Popup:
      if (unit) popup(nav, *d, e);
      return;
    case E::EnableWord:
      if (unit) e.enableWord |= kEnableDelete | kEnableGrant | kEnableCompile | kEnableResolver;
      if (d->kind == 1) e.enableWord |= kEnableOpen;
      if (d->kind == 0 || d->kind == 1) e.enableWord |= kEnableNew;
      if (d->kind == 0 || d->kind == 2) e.enableWord |= kEnableDelete;
      return;
    case E::Resolver:
      if (unit) chooseResolver(nav, *d, e);
      return;
    default: return;
  }
}

ClassProcs javaProcs() {
  ClassProcs procs;
  procs.display = [](Navigator& nav, Node, const Request& req, outline::NodeDisplay& out) {
    const auto* r = static_cast<const JavaRequest*>(req.object);
    if (!r) return false;
    auto d = std::make_shared<JavaData>();
    d->kind = r->kind;
    d->owner = r->owner;
    d->package = r->package;
    d->unit = r->unit;
    d->text = r->text;
    d->label = r->label;
    std::uint32_t style = 0;
    int icon = r->icon;
    switch (r->kind) {
      case 0:
      case 2:
      case 9:
      case 7:
        d->label = title(nav, r->kind == 0 ? 1 : r->kind == 2 ? 2 : r->kind == 9 ? 3 : 4);
        style = outline::kHasChildren | outline::kNotBuilt;
        break;
      case 1:
      case 3: {
        d->nav = &nav;
        qz::qzpso* u = unitRecord(nav, *d);
        if (!u) return false;
        d->label = r->kind == 1 ? sourceLabel(*u) : qz::qzpdbjclasslabel(nav.ui().env(), nav.ui().cx(), *u);
        icon = unitIcon(*u, r->kind == 1);
        d->unitWatch = &u->listeners.list();
        d->watch(*d->unitWatch, qz::kQzpsoEvDestroyed | qz::kQzpsoEvInvalidated | qz::kQzpsoEvState, onUnit);
        if (r->kind == 3) style = outline::kHasChildren | outline::kNotBuilt;
        break;
      }
      case 4: {
        d->nav = &nav;
        qz::qzpow* owner = ownerRecord(nav, r->owner);
        qz::qzjpk* p = owner ? packageRecord(*owner, r->package) : nullptr;
        if (!p) return false;
        d->label = p->name;
        icon = 38;
        style = outline::kHasChildren | outline::kNotBuilt;
        // Only its going is heard until it is expanded.
        d->packageWatch = &p->listeners;
        d->watch(p->listeners, qz::kQzjpkEvDestroyed | qz::kQzjpkEvPackageCreated | qz::kQzjpkEvClassCreated,
                 onPackage);
        break;
      }
      case 5: icon = 44; break;
      case 6:
        d->label = r->text;
        icon = 45;
        break;
      case 8:
      case 10: break;
      default: return false;
    }
    d->notBuilt = (style & outline::kNotBuilt) != 0;
    out.label = d->label;
    out.icon = icon;
    fill(out, d, false, style);
    return true;
  };
  procs.event = event;
  return procs;
}

}  // namespace

Node qzojacreate(Navigator& nav, Node ref, Relation where, int kind, const std::string& owner) {
  if (kind != 0 && kind != 2) return {};
  return make(nav, {.kind = kind, .owner = owner}, ref, where);
}

}  // namespace nav
