// The Triggers and Columns headings under a table or view node, with their
// trigger and column nodes. Both headings read their list when expanded and
// drop their nodes when collapsed, so the next expansion reads the
// dictionary again. An open Columns heading also reads its columns again,
// changing only the nodes that differ, once DDL of its table was committed
// on the session's connection, and each time the tree takes the focus (DDL
// of another session cannot be heard). Trigger commands (new, open, drop,
// enable and disable one or all) run through the interpreter with quoted
// names; a column whose datatype is an object type, a reference to one or a
// collection of one opens into that type's attributes.
#include <algorithm>
#include <any>
#include <functional>
#include <memory>
#include <utility>

#include "common/env.h"
#include "db/ddl_event.h"
#include "db/session.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpdblabel.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "dbobjects/qzpsoname.h"
#include "foundation/qzpcx.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"
#include "ui/qzucx.h"
#include "ui/qzucxopen.h"
#include "ui/qzukd.h"
#include "ui/qzuswstmt.h"
#include "ui/qzutg.h"
#include "foundation/qzpoc.h"

// Qt after the engine's headers: they have members named like Qt's keyword
// macros.
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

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
  std::string qualifiedName;  // what Paste Name puts into an editor
};

// Calls `fn` each time the watched widget takes the focus.
class FocusWatch final : public QObject {
 public:
  explicit FocusWatch(std::function<void()> fn) : fn_(std::move(fn)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::FocusIn) fn_();
    return false;
  }

 private:
  std::function<void()> fn_;
};

// The Columns heading: while open it follows DDL of its table.
struct ColumnsData : BaseData {
  db::DdlSubscription ddl;
  std::unique_ptr<FocusWatch> focus;
  bool pending = false;  // a re-read is posted
  // The filter goes with the record: Qt drops a deleted filter by itself.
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
    using E = outline::NodeEvent;
    if (d && e.code == E::EnableWord && nav.currentSourceView()) e.enableWord |= kPasteNameEnable;
    if (d && e.code == E::PasteName) {
      if (nav.currentSourceView() && nav.pasteIntoEditor(d->qualifiedName)) e.handled = outline::kHandled;
      return;
    }
    // Opened once into the type's attributes, which stay.
    if (d && d->into) lazyChildren(nav, e, *d, [d] { qzotyacreate(*d->nav, d->node, *d->into); }, false);
  };
  return procs;
}

// A column node of the heading at a place.
Node columnNode(Navigator& nav, const BaseData& d, qz::qzpow& owner, const qz::qzpcol& c, Node ref, Relation where) {
  common::Env& env = nav.ui().env();
  auto cd = std::make_shared<ColumnData>();
  cd->owner = d.base.owner;
  cd->into = qzotyopensinto(nav, c.type, d.base.owner);
  if (const qz::qzpta* t = qz::qzptafind(owner, d.base.name, d.base.view)) cd->qualifiedName = qz::qzpcoqname(*t, c);
  Request r;
  r.object = &cd;
  r.label = qz::qzpcolabel(env, owner, c);
  r.icon = qzotydatatypeicon(nav, owner, c.type);
  return createNode(nav, "qzoco", columnProcs(), r, ref, where);
}

void refreshColumns(ColumnsData& d);

// Re-reads of an open heading, posted to run once the statement that
// committed the DDL (or the focus change) is done.
void postRefresh(ColumnsData& d) {
  if (d.pending || d.notBuilt || !d.nav) return;
  QWidget* tree = d.nav->ui().session().widget(d.nav->outline().view());
  if (!tree) return;
  d.pending = true;
  Navigator* nav = d.nav;
  const Node node = d.node;
  QTimer::singleShot(0, tree, [nav, node] {
    // The node may have gone meanwhile.
    auto* c = dataOf<ColumnsData>(nav->outline(), node);
    if (!c) return;
    // Held while it runs: the read may take the table's node, and this
    // heading with it.
    const std::shared_ptr<NodeData> keep = *std::any_cast<std::shared_ptr<NodeData>>(nav->outline().data(node));
    c->pending = false;
    refreshColumns(*c);
  });
}

// Listens, once the heading is first opened, for DDL of its table and for
// the tree taking the focus.
void follow(ColumnsData& d) {
  Navigator& nav = *d.nav;
  if (!d.ddl.active())
    if (db::Session* s = nav.ui().cx().connection ? nav.ui().cx().connection->main.service : nullptr)
      d.ddl = db::subscribeDdl(*s, [&d](const db::DdlEvent& e) {
        if ((e.kind == "TABLE" || e.kind == "VIEW") && e.owner == d.base.owner && e.name == d.base.name)
          postRefresh(d);
      });
  if (!d.focus)
    if (QWidget* tree = nav.ui().session().widget(nav.outline().view())) {
      d.focus = std::make_unique<FocusWatch>([&d] { postRefresh(d); });
      tree->installEventFilter(d.focus.get());
    }
}

void columns(BaseData& b) {
  Navigator& nav = *b.nav;
  if (auto* d = dynamic_cast<ColumnsData*>(&b)) follow(*d);
  qz::qzpow* owner = nullptr;
  qz::qzpta* base = baseOf(nav, b.base, owner);
  if (!base) return;
  if (std::exchange(b.read, true)) base->synced &= ~qz::kQzptaColumns;
  if (qz::qzptacsync(nav.ui().env(), *owner, *base, b.base.view)) return;
  for (const qz::qzpcol& c : base->columns) columnNode(nav, b, *owner, c, b.node, Relation::LastChild);
}

// The open heading's columns read again: nodes of columns that went or
// changed are deleted, new ones made at their place, the rest (and what
// they show opened) stay.
void refreshColumns(ColumnsData& d) {
  if (d.notBuilt || !d.nav) return;
  Navigator& nav = *d.nav;
  outline::Outline& o = nav.outline();
  common::Env& env = nav.ui().env();
  const Node node = d.node;
  qz::qzpow* owner = nullptr;
  qz::qzpta* base = baseOf(nav, d.base, owner);
  if (dataOf<ColumnsData>(o, node) != &d) return;  // the table went, and its node
  if (base) {
    base->synced &= ~qz::kQzptaColumns;
    if (qz::qzptacsync(env, *owner, *base, d.base.view)) {
      nav.ui().showErrors();
      return;
    }
  }
  auto keyOf = [](const std::string& label, int icon) { return label + '\x01' + std::to_string(icon); };
  auto nodeKey = [&](Node n) {
    outline::NodeDisplay disp;
    return o.nodeDisplay(n, disp) == outline::Status::Ok ? keyOf(disp.label, disp.icon) : std::string();
  };
  std::vector<std::string> wanted;
  if (base)
    for (const qz::qzpcol& c : base->columns)
      wanted.push_back(keyOf(qz::qzpcolabel(env, *owner, c), qzotydatatypeicon(nav, *owner, c.type)));
  bool changed = false;
  for (Node c = o.next(d.node, Relation::FirstChild); c;) {
    const Node next = o.next(c, Relation::After);
    if (std::find(wanted.begin(), wanted.end(), nodeKey(c)) == wanted.end()) {
      o.deleteNode(c);
      changed = true;
    }
    c = next;
  }
  Node at;  // the node of the previous column
  for (std::size_t i = 0; base && i < wanted.size(); ++i) {
    const Node here = at ? o.next(at, Relation::After) : o.next(d.node, Relation::FirstChild);
    if (here && nodeKey(here) == wanted[i]) {
      at = here;
      continue;
    }
    const Node made = at ? columnNode(nav, d, *owner, base->columns[i], at, Relation::After)
                         : columnNode(nav, d, *owner, base->columns[i], d.node, Relation::FirstChild);
    if (!made) break;
    at = made;
    changed = true;
  }
  // Columns that moved leave their old nodes behind the last one shown.
  for (Node c = at ? o.next(at, Relation::After) : o.next(d.node, Relation::FirstChild); c;) {
    const Node next = o.next(c, Relation::After);
    o.deleteNode(c);
    changed = true;
    c = next;
  }
  if (changed) o.refresh(true);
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

template <class D = BaseData>
Node heading(Navigator& nav, std::string_view cls, const ClassProcs& procs, Node ref, Relation where,
             const std::string& owner, const std::string& name, bool view) {
  std::shared_ptr<BaseData> d = std::make_shared<D>();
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
  return heading<ColumnsData>(nav, "qzoch", columnsHeadingProcs(), ref, where, owner, name, view);
}

}  // namespace nav
