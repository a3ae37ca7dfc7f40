// The Triggers and Columns headings under a table or view node, with their
// trigger and column nodes. Both headings read their list when expanded and
// drop their nodes when collapsed, so the next expansion reads the
// dictionary again. Trigger commands (new, open, drop, enable and disable
// one or all) run through the interpreter with quoted names; a column whose
// datatype is an object type, a reference to one or a collection of one
// opens into that type's attributes.
#include <algorithm>
#include <utility>

#include "common/env.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpdblabel.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "foundation/qzpcx.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"
#include "ui/qzucx.h"
#include "ui/qzucxopen.h"
#include "ui/qzukd.h"
#include "ui/qzuswstmt.h"
#include "ui/qzutg.h"

namespace nav {

namespace {

using E = outline::NodeEvent;

// The table or view a heading or trigger belongs to, by its key: model
// records move within their lists, names stay.
struct BaseKey {
  std::string owner, name;
  bool view = false;
};

struct BaseData : NodeData {
  BaseKey base;
  bool read = false;     // read once: the next build reads the list again
  bool syncing = false;  // its own read runs: the list's events are its own
  common::ObserverList* watching = nullptr;  // the table's or view's listeners
};

struct TriggerData : NodeData {
  BaseKey base;
  std::string owner, name;  // the trigger's own owner and name
  std::string label;        // as last shown
};

struct ColumnData : NodeData {
  std::string owner;  // the schema the column's table is in
  std::optional<TypeKey> into;
};

qz::qzpow* ownerNamed(Navigator& nav, const std::string& name) {
  qz::qzpdb* db = nav.ui().cx().databaseNode.get();
  return db ? qz::qzpowifind(*db, name) : nullptr;
}

// The table or view, its owner's list read first when it is not.
qz::qzpta* baseOf(Navigator& nav, const BaseKey& k, qz::qzpow*& owner) {
  owner = ownerNamed(nav, k.owner);
  if (!owner) return nullptr;
  common::Env& env = nav.ui().env();
  if (k.view ? qz::qzpowvsync(env, *owner) : qz::qzpowtsync(env, *owner)) return nullptr;
  return qz::qzptafind(*owner, k.name, k.view);
}

// The trigger's record, its base's trigger list read first when it is not.
qz::qzptr* triggerOf(Navigator& nav, const TriggerData& d, qz::qzpow*& owner, qz::qzpta*& base) {
  base = baseOf(nav, d.base, owner);
  if (!base || qz::qzptatsync(nav.ui().env(), *owner, *base, d.base.view)) return nullptr;
  for (qz::qzptr& tr : base->triggers)
    if (tr.name == d.name && (tr.owner.empty() ? d.base.owner : tr.owner) == d.owner) return &tr;
  return nullptr;
}

std::string quoted(Navigator& nav, const std::string& owner, const std::string& name) {
  return ui::sqlName(owner, name, owner == qzosouser(nav.ui()));
}

// New trigger on the table or view: the trigger editor on it, a new trigger
// begun there.
bool newTrigger(Navigator& nav, const BaseKey& base) {
  ui::TriggerEditor* e = ui::openTriggerEditor(nav.ui(), base.owner, base.name, base.view);
  if (!e) return false;
  e->newTrigger();
  return true;
}

void setLabel(Navigator& nav, TriggerData& d, std::string label);

// The trigger's label read again from the model; the node's text changes
// only when the label did.
void relabel(Navigator& nav, TriggerData& d, bool reread) {
  qz::qzpow* owner = nullptr;
  qz::qzpta* base = nullptr;
  qz::qzptr* tr = triggerOf(nav, d, owner, base);
  if (!tr) return;
  if (reread) {
    qz::qzptrinvalidate(*tr);
    if (qz::qzptrsync(nav.ui().env(), *owner, *base, *tr)) return;
  }
  setLabel(nav, d, qz::qzptrlabel(nav.ui().env(), *owner, *tr));
}

void setLabel(Navigator& nav, TriggerData& d, std::string label) {
  if (label == d.label) return;
  d.label = std::move(label);
  outline::NodeDisplay disp;
  if (nav.outline().nodeDisplay(d.node, disp) != outline::Status::Ok) return;
  disp.label = d.label;
  nav.outline().setNodeDisplay(d.node, disp);
  nav.outline().refresh(false);
}

enum class Dropped { Done, Declined, Failed };

// DROP TRIGGER after the user agreed; the node goes with the trigger.
Dropped dropTrigger(Navigator& nav, Node n) {
  auto* d = dataOf<TriggerData>(nav.outline(), n);
  if (!d) return Dropped::Failed;
  const std::string_view args[] = {d->name};
  if (nav.ui().confirm(common::msgcode("qzotr", 3), args) != 1) return Dropped::Declined;
  const std::string statement = "DROP TRIGGER " + quoted(nav, d->owner, d->name) + ";\n";
  if (ui::interpretCommand(nav.ui(), statement) != 0) return Dropped::Failed;
  qz::qzpow* owner = nullptr;
  if (qz::qzpta* base = baseOf(nav, d->base, owner)) qz::qzptatginvalidate(*base);
  nav.outline().deleteNode(n);  // frees d
  nav.outline().refresh(false);
  return Dropped::Done;
}

// ALTER TRIGGER ... ENABLE or DISABLE; the label follows the new status.
bool enableTrigger(Navigator& nav, TriggerData& d, bool enable) {
  const std::string statement =
      "ALTER TRIGGER " + quoted(nav, d.owner, d.name) + (enable ? " ENABLE;\n" : " DISABLE;\n");
  if (ui::interpretCommand(nav.ui(), statement) != 0) return false;
  relabel(nav, d, true);
  return true;
}

ClassProcs triggerProcs() {
  ClassProcs procs;
  procs.display = [](Navigator&, Node, const Request& r, outline::NodeDisplay& out) {
    auto d = *static_cast<std::shared_ptr<TriggerData>*>(r.object);
    out.label = d->label;
    out.icon = 11;
    fill(out, d, false, 0);
    return true;
  };
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<TriggerData>(nav.outline(), e.node);
    if (!d) return;
    switch (e.code) {
      case E::Open:
        if (ui::openTriggerEditor(nav.ui(), d->base.owner, d->base.name, d->base.view, d->name, e.newEditor))
          e.handled = outline::kHandled;
        break;
      case E::New:
        if (newTrigger(nav, d->base)) e.handled = outline::kHandled;
        break;
      case E::Delete:
      case E::Clear:
        if (dropTrigger(nav, e.node) != Dropped::Failed) e.handled = outline::kHandled;
        break;
      case E::Enable:
      case E::Disable:
        if (enableTrigger(nav, *d, e.code == E::Enable)) e.handled = outline::kHandled;
        break;
      case E::EnableWord: {
        // Disable for an enabled trigger, Enable for a disabled one; New,
        // Drop and Open.
        qz::qzpow* owner = nullptr;
        qz::qzpta* base = nullptr;
        const qz::qzptr* tr = triggerOf(nav, *d, owner, base);
        e.enableWord |= (tr && tr->state == 2 ? 0x4000000u : 0x2000000u) | 0x1 | 0x2 | 0x1000;
        break;
      }
      default: break;
    }
  };
  return procs;
}

// ---- Triggers heading -------------------------------------------------------


// A trigger node of the heading.
Node triggerNode(Navigator& nav, const BaseData& d, qz::qzpow& owner, const qz::qzptr& tr, Node ref,
                 Relation where) {
  auto td = std::make_shared<TriggerData>();
  td->base = d.base;
  td->owner = tr.owner.empty() ? d.base.owner : tr.owner;
  td->name = tr.name;
  td->label = qz::qzptrlabel(nav.ui().env(), owner, tr);
  Request r;
  r.object = &td;
  return createNode(nav, "qzotr", triggerProcs(), r, ref, where);
}

// The trigger list read again elsewhere (the trigger editor's save, a
// trigger node's own re-read): the nodes follow it by difference, so a node
// whose trigger stays is kept (its event may be running) and relabelled.
common::MsgCode onTriggers(common::Env&, void* data, std::uint32_t, void* sender, void*) {
  auto& d = *static_cast<BaseData*>(data);
  if (!d.nav || d.syncing || d.notBuilt || !sender) return 0;
  Navigator& nav = *d.nav;
  outline::Outline& o = nav.outline();
  // The list as the sender (the table or view) has it now: nothing is read.
  const auto* base = static_cast<const qz::qzpta*>(sender);
  qz::qzpow* owner = ownerNamed(nav, d.base.owner);
  if (!owner) return 0;
  auto keyOf = [&d](const qz::qzptr& tr) { return (tr.owner.empty() ? d.base.owner : tr.owner) + '.' + tr.name; };
  std::vector<std::string> wanted;
  for (const qz::qzptr& tr : base->triggers) wanted.push_back(keyOf(tr));
  for (Node c = o.next(d.node, Relation::FirstChild); c;) {
    const Node next = o.next(c, Relation::After);
    auto* td = dataOf<TriggerData>(o, c);
    if (!td || std::find(wanted.begin(), wanted.end(), td->owner + '.' + td->name) == wanted.end()) o.deleteNode(c);
    c = next;
  }
  Node at;  // the node of the previous trigger
  for (const qz::qzptr& tr : base->triggers) {
    Node found;
    for (Node c = o.next(d.node, Relation::FirstChild); c && !found; c = o.next(c, Relation::After))
      if (auto* td = dataOf<TriggerData>(o, c); td && td->owner + '.' + td->name == keyOf(tr)) found = c;
    if (found) {
      setLabel(nav, *dataOf<TriggerData>(o, found), qz::qzptrlabel(nav.ui().env(), *owner, tr));
      at = found;
      continue;
    }
    const Node made = at ? triggerNode(nav, d, *owner, tr, at, Relation::After)
                         : triggerNode(nav, d, *owner, tr, d.node, Relation::FirstChild);
    if (made) at = made;
  }
  o.refresh(false);
  return 0;
}

void triggers(BaseData& d) {
  Navigator& nav = *d.nav;
  qz::qzpow* owner = nullptr;
  qz::qzpta* base = baseOf(nav, d.base, owner);
  if (!base) return;
  if (!d.watching) {
    d.watching = &base->listeners.list();
    d.watch(*d.watching, qz::kQzptaEvTriggersChanged, onTriggers);
  }
  d.syncing = true;
  struct Done {
    BaseData& d;
    ~Done() { d.syncing = false; }
  } done{d};
  // Every build after the first reads the list again.
  if (std::exchange(d.read, true)) qz::qzptatginvalidate(*base);
  if (qz::qzptatsync(nav.ui().env(), *owner, *base, d.base.view)) return;
  for (const qz::qzptr& tr : base->triggers) triggerNode(nav, d, *owner, tr, d.node, Relation::LastChild);
}

// Expand and collapse of a heading whose collapse drops its nodes at once,
// whatever is still open below it.
bool dropOnCollapse(Navigator& nav, outline::NodeEventRecord& e, BaseData& d, void (*build)(BaseData&)) {
  const E code = e.code;
  if (code == E::Collapse) e.code = E::CollapseAll;
  const bool done = lazyChildren(nav, e, d, [&d, build] { build(d); }, true);
  e.code = code;
  return done;
}

// The heading shown again as the model has it now.
void rebuild(Navigator& nav, BaseData& d, void (*build)(BaseData&)) {
  if (d.notBuilt) return;
  outline::Outline& o = nav.outline();
  deleteChildren(o, d.node);
  o.setOption(outline::kOptionBulk, true);
  build(d);
  o.setOption(outline::kOptionBulk, false);
  o.refresh(true);
}

// Enable or disable every trigger: ALTER TABLE ... ALL TRIGGERS on a
// table; a view has no such statement, so each of its triggers is altered
// in turn. Stops at the first failure.
bool enableAll(Navigator& nav, BaseData& d, bool enable) {
  if (!d.base.view) {
    const std::string line =
        formatText(nav.ui(), "qzorh", enable ? 3 : 2, {quoted(nav, d.base.owner, d.base.name)}, {}, 256);
    if (line.empty() || ui::interpretCommand(nav.ui(), line + "\n") != 0) return false;
  } else {
    qz::qzpow* owner = nullptr;
    qz::qzpta* base = baseOf(nav, d.base, owner);
    if (!base || qz::qzptatsync(nav.ui().env(), *owner, *base, true)) return false;
    std::vector<std::pair<std::string, std::string>> names;
    for (const qz::qzptr& tr : base->triggers) names.emplace_back(tr.owner.empty() ? d.base.owner : tr.owner, tr.name);
    for (const auto& [o, n] : names)
      if (ui::interpretCommand(nav.ui(), "ALTER TRIGGER " + quoted(nav, o, n) + (enable ? " ENABLE;\n" : " DISABLE;\n")))
        return false;
  }
  rebuild(nav, d, triggers);
  return true;
}

ClassProcs triggersHeadingProcs() {
  ClassProcs procs;
  procs.display = lazyHeadingDisplay<BaseData>;
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<BaseData>(nav.outline(), e.node);
    if (!d) return;
    // A collapse drops the triggers; the next expansion reads them again.
    if (dropOnCollapse(nav, e, *d, triggers)) return;
    outline::Outline& o = nav.outline();
    switch (e.code) {
      case E::New:
        if (newTrigger(nav, d->base)) e.handled = outline::kHandled;
        break;
      case E::Delete:
      case E::Clear: {
        // The selected triggers (all of them when none is), one after the
        // other, stopping at the first that is not dropped.
        std::vector<Node> chosen;
        for (Node k = o.selectionNext(e.node, Relation::FirstChild); k; k = o.selectionNext(k, Relation::After))
          chosen.push_back(k);
        bool all = true;
        for (Node k : chosen)
          if (dropTrigger(nav, k) != Dropped::Done) {
            all = false;
            break;
          }
        if (all) e.handled = outline::kHandled;
        break;
      }
      case E::Enable:
      case E::Disable:
        if (enableAll(nav, *d, e.code == E::Enable)) e.handled = outline::kHandled;
        break;
      case E::EnableWord: e.enableWord |= 0x1 | 0x2 | 0x2000000 | 0x4000000; break;
      default: break;
    }
  };
  return procs;
}

// ---- Columns heading and columns ------------------------------------------------

ClassProcs columnProcs() {
  ClassProcs procs;
  procs.display = typeLeafDisplay<ColumnData>;
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<ColumnData>(nav.outline(), e.node);
    // Opened once into the type's attributes, which stay.
    if (d && d->into) lazyChildren(nav, e, *d, [d] { qzotyacreate(*d->nav, d->node, *d->into); }, false);
  };
  return procs;
}

void columns(BaseData& d) {
  Navigator& nav = *d.nav;
  qz::qzpow* owner = nullptr;
  qz::qzpta* base = baseOf(nav, d.base, owner);
  if (!base) return;
  if (std::exchange(d.read, true)) base->synced &= ~qz::kQzptaColumns;
  common::Env& env = nav.ui().env();
  if (qz::qzptacsync(env, *owner, *base, d.base.view)) return;
  for (const qz::qzpcol& c : base->columns) {
    auto cd = std::make_shared<ColumnData>();
    cd->owner = d.base.owner;
    cd->into = qzotyopensinto(nav, c.type, d.base.owner);
    Request r;
    r.object = &cd;
    r.label = qz::qzpcolabel(env, *owner, c);
    r.icon = qzotydatatypeicon(nav, *owner, c.type);
    createNode(nav, "qzoco", columnProcs(), r, d.node, Relation::LastChild);
  }
}

ClassProcs columnsHeadingProcs() {
  ClassProcs procs;
  procs.display = lazyHeadingDisplay<BaseData>;
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<BaseData>(nav.outline(), e.node);
    if (!d) return;
    dropOnCollapse(nav, e, *d, columns);
  };
  return procs;
}

Node heading(Navigator& nav, std::string_view cls, const ClassProcs& procs, Node ref, Relation where,
             const std::string& owner, const std::string& name, bool view) {
  auto d = std::make_shared<BaseData>();
  d->base = {owner, name, view};
  Request r;
  r.object = &d;
  return createNode(nav, cls, procs, r, ref, where);
}

}  // namespace

Node qzorhcreate(Navigator& nav, Node ref, Relation where, const std::string& owner, const std::string& name,
                 bool view) {
  return heading(nav, "qzorh", triggersHeadingProcs(), ref, where, owner, name, view);
}

Node qzochcreate(Navigator& nav, Node ref, Relation where, const std::string& owner, const std::string& name,
                 bool view) {
  return heading(nav, "qzoch", columnsHeadingProcs(), ref, where, owner, name, view);
}

}  // namespace nav
