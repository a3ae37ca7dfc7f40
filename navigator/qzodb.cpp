// The Database Objects heading over the database node of the session's
// connection: owners, and under an owner its Stored Program Units, Stored
// Libraries, Tables and Views (each with its Triggers and Columns headings)
// and, for the server versions that have them, Java objects and Object
// Types. Every list is read from the model only when its heading is
// expanded; a re-expansion reads the list again and changes only the nodes
// that differ. STORE by drop goes through the interpreter with quoted
// identifiers.
#include <algorithm>
#include <utility>
#include <unordered_set>

#include "common/env.h"
#include "common/observers.h"
#include "db/session.h"
#include "db/version.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpdbfollow.h"
#include "dbobjects/qzpdblabel.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "dbobjects/qzpsoname.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "dialogs/qzucn.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"
#include "ui/qzucx.h"
#include "ui/qzucxopen.h"
#include "ui/qzukd.h"
#include "units/qzppu.h"

namespace nav {

namespace {

constexpr std::uint32_t kConnectionGoing = 0x400, kConnected = 0x200;
constexpr common::MsgCode kNotConnected = common::msgcode("qzodb", 3);
constexpr std::uint32_t kJavaVersion = 0x08100000;   // 8.1.0
constexpr std::uint32_t kObjectVersion = 0x08000000;  // 8.0.0: object types, triggers on views

// Which list a heading under an owner shows.
enum class List { Units, Tables, Views, Types };

struct DatabaseData : NodeData {
  qz::qzpdb* db = nullptr;  // the node whose owners are shown and watched
};

struct OwnerData : NodeData {
  std::string owner;
};

Node owner(Navigator& nav, Node heading, Relation where, const std::string& name);

struct ListData : NodeData {
  std::string owner;
  List list = List::Units;
  bool read = false;     // read once: a later expand reads again
  bool syncing = false;  // its own read runs: the owner's events are its own
  common::ObserverList* ownerWatch = nullptr;
};

// An object of a list: its key in the list.
struct ObjectData : NodeData {
  std::string owner;
  std::string name;
  std::uint32_t kind = 0;
  List list = List::Units;
  int icon = -1;
  bool opens = false;  // has children to show
  common::ObserverList* recordWatch = nullptr;  // the record's listeners
};

// The record's listeners a new object node watches (handed over with the
// request).
struct ObjectRequest {
  std::shared_ptr<ObjectData>* data = nullptr;
  common::ObserverList* listeners = nullptr;
};

qz::qzpow* ownerOf(Navigator& nav, const std::string& name);

// A record that goes takes its node with it; a unit whose state changed, or
// a type whose state or definition changed, is labelled anew.
common::MsgCode onObject(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto& d = *static_cast<ObjectData*>(data);
  if (!d.nav) return 0;
  Navigator& nav = *d.nav;
  if (bits & qz::kQzpsoEvDestroyed) {
    if (d.recordWatch) d.unwatch(*std::exchange(d.recordWatch, nullptr));
    nav.outline().deleteNode(d.node);  // frees d
    nav.outline().refresh(false);
    return 0;
  }
  const bool unitState = (bits & qz::kQzpsoEvState) && d.list == List::Units;
  const bool typeChanged = (bits & (qz::kQzptyEvState | qz::kQzptyEvDefinition)) && d.list == List::Types;
  if (unitState || typeChanged) {
    auto& record = *static_cast<qz::qzpso*>(sender);
    qz::qzpow* owner = typeChanged ? ownerOf(nav, d.owner) : nullptr;
    if (typeChanged && !owner) return 0;
    outline::NodeDisplay disp;
    if (nav.outline().nodeDisplay(d.node, disp) == outline::Status::Ok) {
      disp.label = unitState ? qz::qzpsolabel(nav.ui().env(), nav.ui().cx(), record)
                             : qz::qzptylabel(nav.ui().env(), *owner, record);
      nav.outline().setNodeDisplay(d.node, disp);
      nav.outline().refresh(false);
    }
  }
  return 0;
}

qz::qzpdb* database(Navigator& nav) { return nav.ui().cx().databaseNode.get(); }

qz::qzpow* ownerOf(Navigator& nav, const std::string& name) {
  qz::qzpdb* db = database(nav);
  return db ? qz::qzpowifind(*db, name) : nullptr;
}

// ---- objects of a list ----------------------------------------------------

common::MsgCode storeUnits(Navigator& nav, ListData& d, const std::vector<Node>& dragged);
void syncList(ListData& d, bool reread = true);

bool serverFrom(std::uint32_t version) { return db::serverVersion() >= version; }

// A table carries its Triggers and Columns headings; a view its Columns
// heading, and Triggers from the server version that has triggers on
// views; a type its attributes and methods.
void objectChildren(ObjectData& d) {
  Navigator& nav = *d.nav;
  if (d.list == List::Types) {
    qzotychildren(nav, d.node, {d.owner, d.name});
    return;
  }
  if (d.list != List::Tables && d.list != List::Views) return;
  const bool view = d.list == List::Views;
  if (!view || serverFrom(kObjectVersion)) qzorhcreate(nav, d.node, Relation::LastChild, d.owner, d.name, view);
  qzochcreate(nav, d.node, Relation::LastChild, d.owner, d.name, view);
}

// The heading's list read again (after a drop or a new object).
void relistParent(Navigator& nav, Node n) {
  if (auto* h = dataOf<ListData>(nav.outline(), nav.outline().parent(n))) syncList(*h);
}

// Paste Name puts the object's owner-qualified name into the current editor.
// True when the event was this.
bool pasteName(Navigator& nav, outline::NodeEventRecord& e, const ObjectData& d) {
  using E = outline::NodeEvent;
  if (e.code == E::EnableWord) {
    if (nav.currentSourceView()) e.enableWord |= kPasteNameEnable;
    return false;  // the node's own bits are added after
  }
  if (e.code != E::PasteName) return false;
  qz::qzpow* owner = ownerOf(nav, d.owner);
  if (!owner || !nav.currentSourceView()) return true;
  std::string name;
  switch (d.list) {
    case List::Units:
      if (const qz::qzpso* u = qz::qzpsoifind(*owner, d.name, d.kind)) name = qz::qzpsoqname(*owner, *u);
      break;
    case List::Types:
      if (const qz::qzpso* t = qz::qzptyifind(*owner, d.name)) name = qz::qzpsoqname(*owner, *t);
      break;
    case List::Tables:
    case List::Views:
      if (const qz::qzpta* t = qz::qzptafind(*owner, d.name, d.list == List::Views)) name = qz::qzptaqname(*owner, *t);
      break;
  }
  if (!name.empty() && nav.pasteIntoEditor(name)) e.handled = outline::kHandled;
  return true;
}

ClassProcs objectProcs() {
  ClassProcs procs;
  procs.display = [](Navigator& nav, Node, const Request& r, outline::NodeDisplay& out) {
    const auto* req = static_cast<const ObjectRequest*>(r.object);
    auto d = *req->data;
    if (req->listeners) {
      d->nav = &nav;
      d->recordWatch = req->listeners;
      d->watch(*req->listeners, qz::kQzpsoEvDestroyed | qz::kQzpsoEvState | qz::kQzptyEvDefinition, onObject);
    }
    d->notBuilt = d->opens;
    out.label = r.label;
    out.icon = d->icon;
    fill(out, d, false, d->opens ? outline::kHasChildren | outline::kNotBuilt : 0);
    return true;
  };
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<ObjectData>(nav.outline(), e.node);
    if (!d) return;
    if (pasteName(nav, e, *d)) return;
    // Tables and views make their headings again after a collapse; a type
    // keeps what it showed.
    if (d->opens && lazyChildren(nav, e, *d, [d] { objectChildren(*d); }, d->list != List::Types, true)) return;
    if (d->list == List::Types) {
      Navigator* n = &nav;
      const Node node = e.node;
      qzotyevent(nav, e, {d->owner, d->name}, [n, node] { relistParent(*n, node); });
      return;
    }
    if (d->list != List::Units) return;
    using E = outline::NodeEvent;
    const StoredUnitKey key{d->owner, d->name, d->kind};
    outline::Outline& o = nav.outline();
    switch (e.code) {
      case E::New:
        if (qzosonew(nav, d->owner)) e.handled = outline::kHandled;
        break;
      case E::Delete:
      case E::Clear:
      case E::CompileNotCompiled:
      case E::CompileAll: {
        // The heading reads its list again: the node goes or is relabelled
        // (and may be freed on the way).
        const Node heading = o.parent(e.node);
        const common::MsgCode rc = e.code == E::Delete || e.code == E::Clear
                                       ? qzosodropunit(nav, key)
                                       : qzosocompile(nav, key, e.code == E::CompileAll);
        if (rc) break;
        if (auto* h = dataOf<ListData>(o, heading)) syncList(*h);
        e.handled = outline::kHandled;
        break;
      }
      case E::Popup: {
        outline::NodeEventRecord word;
        word.code = E::EnableWord;
        word.node = e.node;
        o.send(e.node, word);
        if (qzosopopup(nav, key, e, word.enableWord)) e.handled = outline::kHandled;
        break;
      }
      case E::Open:
        if (ui::openStoredUnitEditor(nav.ui(), d->owner, d->name, d->kind, e.newEditor)) e.handled = outline::kHandled;
        break;
      case E::MayDrop: e.answer = qzosocandrop(nav, e.nodes) ? outline::kMayDrop : 0; break;
      case E::Drop:
      case E::DropCopy: {
        // Stored into this unit's owner; its heading shows the list again.
        auto* heading = dataOf<ListData>(nav.outline(), nav.outline().parent(e.node));
        if (heading && storeUnits(nav, *heading, e.nodes) == 0) e.handled = outline::kHandled;
        break;
      }
      case E::Grant:
        if (qzosogrant(nav.ui(), {d->owner, d->name, d->kind}) == 0) e.handled = outline::kHandled;
        break;
      case E::EnableWord: e.enableWord |= kStoredUnitEnable; break;
      default: break;
    }
  };
  return procs;
}

// ---- list headings under an owner ------------------------------------------

std::string_view listClass(List l) {
  switch (l) {
    case List::Units: return "qzoss";
    case List::Tables: return "qzoth";
    case List::Views: return "qzovh";
    case List::Types: return "qzoty";
  }
  return "qzoss";
}

// The class of a list's objects.
std::string_view objectClass(List l) {
  switch (l) {
    case List::Units: return "qzoso";
    case List::Tables: return "qzota";
    case List::Views: return "qzovw";
    case List::Types: return "qzotn";
  }
  return "qzoso";
}

// The list's current entries as (name, kind, label), in the model's order.
struct Entry {
  std::string name;
  std::uint32_t kind = 0;
  std::string label;
  int icon = -1;
  bool opens = false;
  common::ObserverList* listeners = nullptr;  // the record's
};

common::MsgCode readList(Navigator& nav, qz::qzpow& owner, List list, std::vector<Entry>& out) {
  common::Env& env = nav.ui().env();
  common::MsgCode rc = 0;
  switch (list) {
    case List::Units:
      if ((rc = qz::qzpowssync(env, owner)) == 0)
        for (qz::qzpso& u : owner.units) {
          // DDL left the unit's state stale: the label shows the state read now.
          if (u.stale) {
            common::ErrorFrame quiet(env.errors());
            qz::qzpsoattrs(env, owner, u, qz::kQzpsoStatus);
          }
          out.push_back({u.name, u.kind, qz::qzpsolabel(env, nav.ui().cx(), u), 9, false, &u.listeners.list()});
        }
      break;
    case List::Types:
      if ((rc = qz::qzpowysync(env, owner)) == 0)
        for (qz::qzpso& u : owner.types)
          out.push_back({u.name, u.kind, qz::qzptylabel(env, owner, u), -1, false, &u.listeners.list()});
      // Whether a collection opens asks for its element type, which may read
      // another owner's list: the records are not held meanwhile.
      if (rc == 0)
        for (Entry& e : out) {
          const TypeLook look = qzotylook(nav, owner.name, e.name);
          e.icon = look.icon;
          e.opens = look.opens;
        }
      break;
    case List::Tables:
    case List::Views:
      if ((rc = list == List::Tables ? qz::qzpowtsync(env, owner) : qz::qzpowvsync(env, owner)) == 0)
        for (qz::qzpta& t : list == List::Tables ? owner.tables : owner.views) {
          // A table or view of an object type shows its own icon.
          const bool typed = !t.typeName.empty();
          const int icon = list == List::Tables ? (typed ? 25 : 10) : (typed ? 24 : 12);
          out.push_back({t.name, 0, qz::qzptalabel(t, owner.name), icon, true, &t.listeners.list()});
        }
      break;
  }
  return rc;
}

// Reads the list (again) and makes the children match it: nodes of
// entries that went are deleted, new entries get a node at their place,
// the rest stay as they are (relabelled when their label changed).
common::MsgCode onListOwner(common::Env&, void* data, std::uint32_t, void*, void*);

// Which owner events tell a heading of a child made in its list.
std::uint32_t createdEvent(List l) {
  switch (l) {
    case List::Units: return qz::kQzpowEvUnitCreated;
    case List::Tables: return qz::kQzpowEvTableCreated;
    case List::Views: return qz::kQzpowEvViewCreated;
    case List::Types: return qz::kQzpowEvTypeCreated;
  }
  return 0;
}

void syncList(ListData& d, bool reread) {
  Navigator& nav = *d.nav;
  outline::Outline& o = nav.outline();
  qz::qzpow* owner = ownerOf(nav, d.owner);
  if (!owner) return;
  if (!d.ownerWatch) {
    d.ownerWatch = &owner->listeners;
    d.watch(owner->listeners, createdEvent(d.list), onListOwner);
  }
  d.syncing = true;
  struct Done {
    ListData& d;
    ~Done() { d.syncing = false; }
  } done{d};
  if (d.read && reread) {
    // What another process changed since the model was read is read anew.
    qz::qzpdbfollow(nav.ui().env(), *owner->db);
    const std::uint32_t bits = d.list == List::Units ? qz::kQzpowUnits : d.list == List::Types ? qz::kQzpowTypes
                               : d.list == List::Tables ? qz::kQzpowTables : qz::kQzpowViews;
    qz::qzpowinvalidate(*owner, bits);
  }
  std::vector<Entry> entries;
  if (readList(nav, *owner, d.list, entries)) return;
  d.read = true;
  const auto objectData = [&d](const Entry& e) {
    auto od = std::make_shared<ObjectData>();
    od->owner = d.owner;
    od->name = e.name;
    od->kind = e.kind;
    od->list = d.list;
    od->icon = e.icon;
    od->opens = e.opens;
    return od;
  };
  // A first build has no children to keep: every entry gets a node, all
  // made as one insertion.
  if (!o.next(d.node, Relation::FirstChild)) {
    std::shared_ptr<ObjectData> od;
    ObjectRequest req;
    o.setOption(outline::kOptionBulk, true);
    createNodes(nav, objectClass(d.list), objectProcs(), entries.size(), [&](std::size_t i, Request& r) {
      od = objectData(entries[i]);
      req = {&od, entries[i].listeners};
      r.label = std::move(entries[i].label);
      r.object = &req;
    }, d.node, Relation::LastChild);
    o.setOption(outline::kOptionBulk, false);
    o.refresh(true);
    return;
  }
  // A node whose icon or children no longer fit its entry (a type redefined
  // from an object to a collection) is made anew at its place.
  auto key = [](const std::string& name, std::uint32_t kind, int icon, bool opens) {
    return name + '\x01' + std::to_string(kind) + '\x01' + std::to_string(icon) + (opens ? "+" : "-");
  };
  std::unordered_set<std::string> present;
  {
    std::unordered_set<std::string> wanted;
    wanted.reserve(entries.size());
    for (const Entry& e : entries) wanted.insert(key(e.name, e.kind, e.icon, e.opens));
    for (Node c = o.next(d.node, Relation::FirstChild); c;) {
      Node next = o.next(c, Relation::After);
      auto* od = dataOf<ObjectData>(o, c);
      if (!od || !wanted.count(key(od->name, od->kind, od->icon, od->opens))) o.deleteNode(c);
      else present.insert(key(od->name, od->kind, od->icon, od->opens));
      c = next;
    }
  }
  o.setOption(outline::kOptionBulk, true);
  Node at;  // the child of the previous entry
  for (const Entry& e : entries) {
    if (!present.empty() && present.count(key(e.name, e.kind, e.icon, e.opens))) {
      at = at ? o.next(at, Relation::After) : o.next(d.node, Relation::FirstChild);
      if (auto* od = dataOf<ObjectData>(o, at)) {
        outline::NodeDisplay disp;
        if (o.nodeDisplay(at, disp) == outline::Status::Ok && disp.label != e.label) {
          disp.label = e.label;
          o.setNodeDisplay(at, disp);
        }
        (void)od;
      }
      continue;
    }
    auto od = objectData(e);
    ObjectRequest req{&od, e.listeners};
    Request r;
    r.label = e.label;
    r.object = &req;
    Node n = at ? createNode(nav, objectClass(d.list), objectProcs(), r, at, Relation::After)
                : createNode(nav, objectClass(d.list), objectProcs(), r, d.node, Relation::FirstChild);
    if (!n) break;
    at = n;
  }
  o.setOption(outline::kOptionBulk, false);
  o.refresh(true);
}

// A child made in the heading's list by somebody else's read (an editor's
// save, a dialog): the nodes are matched to the list as it stands.
common::MsgCode onListOwner(common::Env&, void* data, std::uint32_t, void*, void*) {
  auto& d = *static_cast<ListData*>(data);
  if (d.nav && !d.syncing && d.read && !d.notBuilt) syncList(d, false);
  return 0;
}

// STORE of units dropped on Stored Program Units or on one of its units,
// then the list read again.
common::MsgCode storeUnits(Navigator& nav, ListData& d, const std::vector<Node>& dragged) {
  if (common::MsgCode rc = qzosodrop(nav, dragged, d.owner)) return rc;
  syncList(d);
  return 0;
}

// Drop or compile of the heading's selected units (all of them when none is
// selected), one after the other, stopping at the first failure; then the
// list read again. True when every unit was done.
bool unitsOfHeading(Navigator& nav, ListData& d, outline::NodeEvent code) {
  using E = outline::NodeEvent;
  outline::Outline& o = nav.outline();
  // Keys first: nothing below is touched while statements run.
  std::vector<StoredUnitKey> keys;
  for (Node k = o.selectionNext(d.node, Relation::FirstChild); k; k = o.selectionNext(k, Relation::After))
    if (std::optional<StoredUnitKey> key = storedUnitOf(nav, k)) keys.push_back(*key);
  bool done = true;
  for (const StoredUnitKey& key : keys) {
    const common::MsgCode rc = code == E::Delete || code == E::Clear ? qzosodropunit(nav, key)
                                                                      : qzosocompile(nav, key, code == E::CompileAll);
    if (rc) {
      done = false;
      break;
    }
  }
  syncList(d);
  return done;
}

// New and drop on the Object Types heading: the wizard makes a type; drop
// takes the selected types (all of them when none is), one after the
// other, stopping at the first failure. The list is read again after.
void typesOfHeading(Navigator& nav, ListData& d, outline::NodeEventRecord& e) {
  using E = outline::NodeEvent;
  outline::Outline& o = nav.outline();
  if (e.code == E::New) {
    if (qzotynew(nav, d.owner)) e.handled = outline::kHandled;
    if (!d.notBuilt) syncList(d);
  } else if (e.code == E::Delete || e.code == E::Clear) {
    std::vector<std::string> names;
    for (Node k = o.selectionNext(d.node, Relation::FirstChild); k; k = o.selectionNext(k, Relation::After))
      if (auto* od = dataOf<ObjectData>(o, k)) names.push_back(od->name);
    bool done = true;
    for (const std::string& name : names)
      if (qzotydrop(nav, {d.owner, name})) {
        done = false;
        break;
      }
    syncList(d);
    if (done) e.handled = outline::kHandled;
  } else if (e.code == E::EnableWord) {
    e.enableWord |= 0x1 | 0x2;
  }
}

Node listHeading(Navigator& nav, Node owner, const std::string& ownerName, List list) {
  ClassProcs procs;
  procs.display = lazyHeadingDisplay<ListData>;
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<ListData>(nav.outline(), e.node);
    if (!d) return;
    using E = outline::NodeEvent;
    if (e.code == E::Expand || e.code == E::ExpandAll) {
      // Every expansion reads the list: the first one builds the nodes,
      // later ones change only what differs.
      if (d->notBuilt && nav.outline().setStyle(e.node, outline::kNotBuilt, false) == outline::Status::Ok)
        d->notBuilt = false;
      syncList(*d);
      return;
    }
    if (d->list == List::Types) {
      typesOfHeading(nav, *d, e);
      return;
    }
    if (d->list != List::Units) return;
    if (e.code == E::MayDrop) {
      e.answer = qzosocandrop(nav, e.nodes) ? outline::kMayDrop : 0;
    } else if ((e.code == E::Drop || e.code == E::DropCopy) && storeUnits(nav, *d, e.nodes) == 0) {
      e.handled = outline::kHandled;
    } else if (e.code == E::New) {
      if (qzosonew(nav, d->owner)) e.handled = outline::kHandled;
    } else if (e.code == E::Delete || e.code == E::Clear || e.code == E::CompileNotCompiled ||
               e.code == E::CompileAll) {
      if (unitsOfHeading(nav, *d, e.code)) e.handled = outline::kHandled;
    }
  };
  auto d = std::make_shared<ListData>();
  d->owner = ownerName;
  d->list = list;
  Request r;
  r.object = &d;
  return createNode(nav, listClass(list), procs, r, owner, Relation::LastChild);
}

// ---- owners -------------------------------------------------------------------

void ownerHeadings(OwnerData& d) {
  Navigator& nav = *d.nav;
  listHeading(nav, d.node, d.owner, List::Units);
  qzolhcreate(nav, d.node, Relation::LastChild, d.owner);
  // The Java headings come with the server versions that hold Java (the
  // database itself may still have none: expanding them says so), between
  // the stored libraries and the tables.
  if (nav.ui().cx().connection && db::serverVersion() >= kJavaVersion) {
    qzojacreate(nav, d.node, Relation::LastChild, 0, d.owner);
    qzojacreate(nav, d.node, Relation::LastChild, 2, d.owner);
  }
  listHeading(nav, d.node, d.owner, List::Tables);
  listHeading(nav, d.node, d.owner, List::Views);
  if (serverFrom(kObjectVersion)) listHeading(nav, d.node, d.owner, List::Types);
}

// An owner that goes takes its node (and headings) with it.
common::MsgCode onOwner(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto& d = *static_cast<OwnerData*>(data);
  if (!(bits & qz::kQzpowEvDestroyed) || !d.nav) return 0;
  d.unwatch(static_cast<qz::qzpow*>(sender)->listeners);
  Navigator& nav = *d.nav;
  nav.outline().deleteNode(d.node);  // frees d
  nav.outline().refresh(false);
  return 0;
}

Node owner(Navigator& nav, Node ref, Relation where, const std::string& name) {
  ClassProcs procs;
  procs.display = [](Navigator& nav, Node, const Request& r, outline::NodeDisplay& out) {
    auto d = std::make_shared<OwnerData>();
    d->owner = r.label;
    d->notBuilt = true;
    if (qz::qzpow* o = ownerOf(nav, r.label)) d->watch(o->listeners, qz::kQzpowEvDestroyed, onOwner);
    out.label = r.label;
    out.icon = 7;
    fill(out, d, false, outline::kHasChildren | outline::kNotBuilt);
    return true;
  };
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    if (auto* d = dataOf<OwnerData>(nav.outline(), e.node))
      lazyChildren(nav, e, *d, [d] { ownerHeadings(*d); }, true, true);
  };
  Request r;
  r.label = name;
  return createNode(nav, "qzoow", procs, r, ref, where);
}

common::MsgCode onDatabase(common::Env&, void* data, std::uint32_t bits, void* sender, void*);

void owners(DatabaseData& d) {
  Navigator& nav = *d.nav;
  qz::qzpdb* db = database(nav);
  if (!db) {
    nav.ui().env().errors().push(kNotConnected);
    return;
  }
  if (qz::qzpdbosync(nav.ui().env(), *db)) return;
  for (const auto& o : db->owners)
    if (o && !owner(nav, d.node, Relation::LastChild, o->name)) nav.ui().showErrors();
  // Owners a later re-read makes arrive one by one; the watch stays while
  // the node lives, across collapses.
  if (d.db != db) {
    d.db = db;
    d.watch(db->listeners, qz::kQzpdbEvDestroyed | qz::kQzpdbEvOwnerCreated, onDatabase);
  }
}

void forget(DatabaseData& d, bool connected = true) {
  outline::Outline& o = d.nav->outline();
  deleteChildren(o, d.node);
  // Expandable again only while there is a connection to read.
  o.setStyle(d.node, outline::kHasChildren, connected);
  if (o.setStyle(d.node, outline::kNotBuilt, true) == outline::Status::Ok) d.notBuilt = true;
  o.refresh(true);
}

common::MsgCode onDatabase(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto& d = *static_cast<DatabaseData*>(data);
  if (!d.nav || !d.db) return 0;
  if (bits & qz::kQzpdbEvDestroyed) {
    // The node goes with its owners: nothing of it is touched again.
    d.unwatch(d.db->listeners);
    d.db = nullptr;
    if (!d.notBuilt) forget(d, false);
    return 0;
  }
  if (!(bits & qz::kQzpdbEvOwnerCreated) || d.notBuilt) return 0;
  const auto& list = d.db->owners;
  const auto at = std::find_if(list.begin(), list.end(), [sender](const auto& o) { return o.get() == sender; });
  if (at == list.end()) return 0;
  Relation where;
  Node ref = relNodePos(d.nav->outline(), d.node, static_cast<std::size_t>(at - list.begin()), where);
  owner(*d.nav, ref, where, (*at)->name);
  d.nav->outline().refresh(false);
  return 0;
}

common::MsgCode onSession(common::Env&, void* data, std::uint32_t bits, void*, void*) {
  auto& d = *static_cast<DatabaseData*>(data);
  if (!d.nav) return 0;
  // The connection goes: what was read of it goes with it, and the
  // heading has nothing to expand until the next connect; a connect makes
  // it expandable again, its owners read on the next expand.
  if ((bits & kConnectionGoing) && d.db) {
    d.unwatch(d.db->listeners);
    d.db = nullptr;
  }
  if (bits & kConnected) forget(d, true);
  else if (bits & kConnectionGoing) forget(d, false);
  return 0;
}

}  // namespace

std::optional<StoredUnitKey> storedUnitOf(Navigator& nav, Node n) {
  auto* d = dataOf<ObjectData>(nav.outline(), n);
  if (!d || d->list != List::Units) return std::nullopt;
  return StoredUnitKey{d->owner, d->name, d->kind};
}

Node qzodbcreate(Navigator& nav, Node ref, Relation where, const Request& r) {
  ClassProcs procs;
  procs.display = [](Navigator& nav, Node, const Request&, outline::NodeDisplay& out) {
    auto d = std::make_shared<DatabaseData>();
    d->notBuilt = true;
    if (nav.ui().cx().observers) d->watch(*nav.ui().cx().observers, kConnectionGoing | kConnected, onSession);
    // Not connected: nothing to expand.
    fill(out, d, true, database(nav) ? outline::kHasChildren | outline::kNotBuilt : outline::kNotBuilt);
    return true;
  };
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<DatabaseData>(nav.outline(), e.node);
    if (!d) return;
    if (!database(nav)) {
      // Not connected: New asks for a connection; expanding does nothing.
      if (e.code == outline::NodeEvent::New && dialogs::ConnectDialog::open(nav.ui()))
        e.handled = outline::kHandled;
      if (e.code == outline::NodeEvent::EnableWord) e.enableWord |= 0x1;
      return;
    }
    // Opening every schema of a database at once can take long: the user
    // says so first, and anything but yes leaves the heading as it is.
    if (e.code == outline::NodeEvent::ExpandAll && nav.ui().confirm(common::msgcode("qzodb", 1), {}) != 1) {
      e.handled = outline::kHandled | outline::kWholeSelection;
      return;
    }
    if (e.code == outline::NodeEvent::Expand || e.code == outline::NodeEvent::ExpandAll) {
      qz::qzpdb& db = *database(nav);
      // What another process changed since the model was read is read anew.
      qz::qzpdbfollow(nav.ui().env(), db);
      // Expanded again: the owner list is read again, as a list heading's
      // is; the owners that came and went reach the tree through the
      // node's events.
      if (!d->notBuilt) {
        qz::qzpdbinvalidate(db);
        qz::qzpdbosync(nav.ui().env(), db);
        return;
      }
    }
    lazyChildren(nav, e, *d, [d] { owners(*d); }, true, true);
  };
  return createNode(nav, "qzodb", procs, r, ref, where);
}

}  // namespace nav
