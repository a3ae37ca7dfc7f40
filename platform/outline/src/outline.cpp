// Outline calls: classes, node creation and deletion, tree links, selection
// and operations on it.
#include "outline/outline.h"

#include <QItemSelectionModel>
#include <QSignalBlocker>

#include <algorithm>

#include "tree_model.h"

namespace outline {

// ---- Impl: the node table and tree links ----

NodeRec* Outline::Impl::node(Node n) {
  // Slot 0 belongs to no node, so a null handle fails here as does one past the end of the table.
  if (n.slot == 0 || n.slot >= nodes.size()) return nullptr;
  NodeRec& r = nodes[n.slot];
  // A freed slot is used again under a new generation, so a handle kept from the earlier node
  // fails although the slot is live. The pointer leads into the node vector: newSlot may move it,
  // so look the node up again after running a display or event procedure.
  return r.live && r.generation == n.generation ? &r : nullptr;
}
const NodeRec* Outline::Impl::node(Node n) const { return const_cast<Impl*>(this)->node(n); }

// Climbs the parent links. A node deep in a detached subtree still has a real parent, so its own
// link does not tell; the climb has to end at kTop or kDetached.
bool Outline::Impl::inTree(std::uint32_t slot) const {
  while (slot != kTop) {
    if (slot == kDetached) return false;
    slot = nodes[slot].parent;
  }
  return true;
}

// An invalid index is how Qt names the invisible top, and a node outside the tree gets the same
// answer, so the result alone does not tell the two apart.
QModelIndex Outline::Impl::index(std::uint32_t slot) const {
  if (slot == kTop || slot == kDetached || !inTree(slot)) return {};
  return model->at(nodes[slot].row, slot);
}

// The index carries the slot as its internal id, so the row is not needed. An index of another
// model answers kDetached, which is no slot of the table.
std::uint32_t Outline::Impl::slotOf(const QModelIndex& i) const {
  if (!i.isValid()) return kTop;
  if (i.model() != model.get()) return kDetached;
  return static_cast<std::uint32_t>(i.internalId());
}

namespace {
// Each record caches its row in the parent's list, so an insert or erase must refresh the rows
// from the changed place on. Two nodes put at position 1 among four children rewrite rows 1 to 5.
void renumber(std::vector<NodeRec>& nodes, std::uint32_t parent, std::size_t from) {
  auto& kids = nodes[parent].children;
  for (std::size_t i = from; i < kids.size(); ++i) nodes[kids[i]].row = static_cast<int>(i);
}
}  // namespace

// Puts nodes side by side under one parent. FirstChild and LastChild take the reference as the
// parent; After and Previous take it as a sibling and use its parent. The added nodes must be
// detached, since no older list is touched here. On false nothing has changed.
bool Outline::Impl::link(std::span<const std::uint32_t> added, std::uint32_t reference, Relation where) {
  std::uint32_t parent;
  std::size_t pos;
  if (where == Relation::After || where == Relation::Previous) {
    if (reference == kTop) return false;
    parent = nodes[reference].parent;
    if (parent == kDetached) return false;
    // With the reference at row 2, After gives position 3; Previous gives 2 and pushes the
    // reference down to row 3.
    pos = static_cast<std::size_t>(nodes[reference].row) + (where == Relation::After ? 1 : 0);
  } else {
    parent = reference;
    pos = where == Relation::FirstChild ? 0 : nodes[parent].children.size();
  }
  if (added.empty()) return true;
  // A node never goes under itself.
  for (std::uint32_t p = parent; p != kTop && p != kDetached; p = nodes[p].parent)
    if (std::find(added.begin(), added.end(), p) != added.end()) return false;
  // Under a detached parent just the links change: the model shows nothing there and must not be
  // told of rows.
  bool visible = inTree(parent);
  const int first = static_cast<int>(pos);
  // The model is told before the list changes and again after it, with the rows already
  // renumbered. The last row is inclusive: three nodes at position 2 announce rows 2 to 4.
  if (visible) model->beginInsert(parent, first, first + static_cast<int>(added.size()) - 1);
  auto& kids = nodes[parent].children;
  kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(pos), added.begin(), added.end());
  for (std::uint32_t slot : added) nodes[slot].parent = parent;
  renumber(nodes, parent, pos);
  if (visible) model->endInsert();
  // New rows are shown; only filtered-out nodes need hiding.
  if (visible)
    for (std::uint32_t slot : added)
      if (nodes[slot].stateFlags & kFilteredOut) applyFilter(slot);
  return true;
}

// Takes the node out of its parent's list and leaves its own children linked below it, so link can
// bring the whole subtree back. A node already detached is left as it is.
void Outline::Impl::unlink(std::uint32_t slot) {
  std::uint32_t parent = nodes[slot].parent;
  if (parent == kDetached) return;
  bool visible = inTree(parent);
  auto row = static_cast<std::size_t>(nodes[slot].row);
  if (visible) model->beginRemove(parent, static_cast<int>(row));
  auto& kids = nodes[parent].children;
  kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(row));
  nodes[slot].parent = kDetached;
  renumber(nodes, parent, row);
  if (visible) model->endRemove();
  // A root that leaves the tree is forgotten, and root() falls back to the first top-level node.
  if (root == slot) root = 0;
}

// Hiding is kept by the view, not by the model, and is lost when the row is removed. It therefore
// has to be applied again whenever a node is put back.
void Outline::Impl::applyFilter(std::uint32_t slot) {
  if (!view || slot == kTop) return;
  const NodeRec& n = nodes[slot];
  if (n.parent == kDetached) return;
  view->setRowHidden(n.row, index(n.parent), (n.stateFlags & kFilteredOut) != 0);
}

// The record is passed by reference, so the caller reads the handler's flags and answers from it
// afterwards. A stale node, or a class without an event procedure, leaves the record as it came.
void Outline::Impl::deliver(NodeEventRecord& e) {
  NodeRec* n = node(e.node);
  if (!n) return;
  const ClassRec* c = classRec(n->cls);
  if (!c || !c->spec.event) return;
  EventProc proc = c->spec.event;  // the class table may grow meanwhile
  proc(*self, e);
}

// ---- Operations on the selection ----

bool Outline::Impl::noticeSuperclass(NodeEvent op, const std::vector<Node>& sel) {
  // The class of the first selected node decides which superclass is asked, also when the
  // selection mixes classes of several superclasses.
  const NodeRec* first = sel.empty() ? nullptr : node(sel.front());
  const ClassRec* c = first ? classRec(first->cls) : nullptr;
  if (!c || c->spec.superclass.slot == 0 || c->spec.superclass.slot >= superclasses.size()) return false;
  const SuperclassRec& sc = superclasses[c->spec.superclass.slot];
  if (sc.generation != c->spec.superclass.generation || !sc.spec.event) return false;
  NodeEventRecord notice;
  notice.code = NodeEvent::SuperclassNotice;
  notice.node = sel.front();
  notice.nodes = sel;
  notice.operation = op;
  EventProc proc = sc.spec.event;
  proc(*self, notice);
  // kHandled alone is enough to take the operation here, while a node's handler must add
  // kWholeSelection to end it for the rest.
  return (notice.handled & kHandled) != 0;
}

// Works on a copy of the selection taken at the start, so handlers may change what is selected
// without disturbing the loop.
void Outline::Impl::onSelection(NodeEvent op) {
  std::vector<Node> sel = self->selection();
  if (sel.empty()) return;
  // Opening and closing a node in the view is the event itself: the view's
  // signal delivers it, once.
  if (op == NodeEvent::Expand || op == NodeEvent::Collapse) {
    for (Node n : sel) applyDefault(op, n);
    return;
  }
  // The superclass hears first; when it takes the operation, no node gets it.
  if (noticeSuperclass(op, sel)) return;
  for (Node n : sel) {
    if (!node(n)) continue;  // deleted by an earlier node's handler
    // A new record for each node keeps one handler's flags and answers from reaching the next.
    NodeEventRecord e;
    e.code = op;
    e.node = n;
    e.nodes = sel;
    e.popupView = viewHandle;
    deliver(e);
    // Both bits are needed to stop, 0x1 and 0x4 together. A handler that sets 0x1 alone settles
    // its own node, and the loop goes on to the next.
    if ((e.handled & (kHandled | kWholeSelection)) == (kHandled | kWholeSelection)) return;
    // With kHandled left clear the outline's own action follows, so a class can replace ExpandAll
    // for its nodes by setting the flag.
    if (!(e.handled & kHandled)) applyDefault(op, n);
  }
}

// The node is looked up again because the handler that just ran may have deleted it.
void Outline::Impl::applyDefault(NodeEvent op, Node n) {
  if (!node(n) || !view) return;
  switch (op) {
    case NodeEvent::Expand: view->expand(index(n.slot)); break;
    case NodeEvent::Collapse: view->collapse(index(n.slot)); break;
    case NodeEvent::ExpandAll: expandAll(n.slot); break;
    case NodeEvent::CollapseAll: collapseAll(n.slot); break;
    default: break;  // other operations are the classes' alone
  }
}

void Outline::Impl::expandAll(std::uint32_t slot) {
  // Expanding builds children not built yet (the expand event), so the
  // walk reads the children after each expansion.
  Node h = handle(slot);
  if (!view || !node(h)) return;
  if (!model->hasChildren(index(slot))) return;  // a leaf has nothing to open
  view->expand(index(slot));
  // Expanding runs the class's handler, which may have deleted this very node.
  if (!node(h)) return;
  // The children are copied as handles: the expansions below may add or delete nodes, which would
  // change the list under the loop or give a slot to another node.
  std::vector<Node> kids;
  for (std::uint32_t k : nodes[slot].children) kids.push_back(handle(k));
  for (Node k : kids)
    if (node(k)) expandAll(k.slot);
}

// Closes the children before the node itself. Qt remembers the open state below a closed node, so
// closing just the top would show the old open branches at the next expand.
void Outline::Impl::collapseAll(std::uint32_t slot) {
  if (!view) return;
  for (std::uint32_t k : nodes[slot].children) collapseAll(k);
  view->collapse(index(slot));
}

// ---- Outline ----

Outline::Outline(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->self = this; }

std::unique_ptr<Outline> Outline::create(toolkit::Session& s, toolkit::Control view, Status& status) {
  QWidget* w = s.widget(view);
  if (!w) return status = Status::StaleHandle, nullptr;
  auto* tree = qobject_cast<QTreeView*>(w);
  if (!tree) return status = Status::WrongKind, nullptr;
  auto impl = std::make_unique<Impl>(s, view);
  impl->view = tree;
  impl->model = std::make_unique<TreeModel>(*impl);
  std::unique_ptr<Outline> o(new Outline(std::move(impl)));
  // Connected last, when the constructor has set self: signals lead to event procedures, and those
  // are given the Outline.
  o->impl_->connectView();
  status = Status::Ok;
  return o;
}

Outline::~Outline() {
  Impl& o = *impl_;
  // Every node hears that it goes, children first, then the classes end.
  std::vector<std::uint32_t> top = o.nodes[kTop].children;
  // Runs over a copy, because deleteNode takes the node out of the top list itself.
  for (std::uint32_t s : top) deleteNode(o.handle(s));
  // Detached subtrees do not hang below kTop, so the first loop misses them. Deleting the node at
  // the head of each takes its descendants with it.
  for (std::uint32_t s = 1; s < o.nodes.size(); ++s)
    if (o.nodes[s].live && o.nodes[s].parent == kDetached) deleteNode(o.handle(s));
  // The view is let go after the last Destroyed and before the final procedures, which find no
  // nodes of the tree left.
  o.disconnectView();
  for (std::size_t c = 1; c < o.classes.size(); ++c)
    if (FinalProc f = o.classes[c].spec.final) f(*this);
  for (std::size_t c = 1; c < o.superclasses.size(); ++c)
    if (FinalProc f = o.superclasses[c].spec.final) f(*this);
}

toolkit::Session& Outline::session() const { return impl_->session; }
toolkit::Control Outline::view() const { return impl_->viewHandle; }

Status Outline::setRoot(Node n) {
  NodeRec* r = impl_->node(n);
  if (!r) return Status::StaleHandle;
  if (r->parent != kTop) return Status::WrongKind;  // the root is a top-level node
  impl_->root = n.slot;
  return Status::Ok;
}

// Without a root set, the first top-level node serves; an empty outline answers a null handle.
Node Outline::root() const {
  const Impl& o = *impl_;
  if (o.root) return o.handle(o.root);
  return o.nodes[kTop].children.empty() ? Node{} : o.handle(o.nodes[kTop].children.front());
}

// Ok says that the id is known, not that something happened: with an empty selection onSelection
// returns at once.
Status Outline::command(std::uint16_t id) {
  for (const CommandRow& r : commandTable())
    if (r.id == id) {
      impl_->onSelection(r.event);
      return Status::Ok;
    }
  return Status::NotFound;
}

Status Outline::activate() {
  Impl& o = *impl_;
  if (!o.view) return Status::StaleHandle;
  QModelIndex cur = o.view->currentIndex();
  // A current node that is still valid stays; otherwise the root becomes current, so that the
  // keyboard has a place to start from.
  if (!cur.isValid()) {
    Node r = root();
    if (r) o.view->setCurrentIndex(o.index(r.slot));
  }
  o.view->setFocus(Qt::OtherFocusReason);
  updateCommands();
  return Status::Ok;
}

void Outline::setOption(std::uint32_t bits, bool on) {
  Impl& o = *impl_;
  std::uint32_t old = o.options;
  o.options = on ? o.options | bits : o.options & ~bits;
  if (!o.view) return;
  // The exclusive-or has a bit where the option really changed, so repeating a setting leaves the
  // view alone. Bulk is not counted: after two calls with on, one call with off starts the
  // painting again.
  if ((old ^ o.options) & kOptionBulk) o.view->setUpdatesEnabled(!(o.options & kOptionBulk));
  if ((old ^ o.options) & kOptionDragDrop) {
    bool dd = o.options & kOptionDragDrop;
    o.view->setDragEnabled(dd);
    o.view->setAcceptDrops(dd);
    o.view->setDropIndicatorShown(dd);
    o.view->setDragDropMode(dd ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
  }
}

std::uint32_t Outline::options() const { return impl_->options; }

Status Outline::refresh(bool full) {
  Impl& o = *impl_;
  if (!o.view) return Status::StaleHandle;
  // Flags stored by setStateFlags reach the view here. Detached nodes are skipped, having no row
  // to hide.
  if (full)
    for (std::uint32_t s = 1; s < o.nodes.size(); ++s)
      if (o.nodes[s].live && o.inTree(s)) o.applyFilter(s);
  o.view->viewport()->update();
  return Status::Ok;
}

namespace {
// Classes and superclasses live in tables of the same shape: slot 0 unused,
// one entry per name.
template <class Id, class Rec>
Id byName(const std::deque<Rec>& table, std::string_view name) {
  for (std::size_t i = 1; i < table.size(); ++i)
    if (table[i].spec.name == name) return {static_cast<std::uint32_t>(i), table[i].generation};
  return {};
}
template <class Id, class Rec, class Spec>
Id add(std::deque<Rec>& table, std::uint32_t generation, Spec spec) {
  // Entries are appended, so the slot is the last index: a table with the unused slot 0 and two
  // classes gives the next one slot 3. Appending to a deque leaves the older entries where they
  // are, so spec pointers from lookup stay good.
  table.push_back({generation, std::move(spec)});
  return {static_cast<std::uint32_t>(table.size() - 1), generation};
}
// Serves both tables. Slot 0, a slot past the end and a generation that does not match answer
// null.
template <class Rec, class Id>
auto lookup(const std::deque<Rec>& table, Id c) -> const decltype(Rec::spec)* {
  if (c.slot == 0 || c.slot >= table.size() || table[c.slot].generation != c.generation) return nullptr;
  return &table[c.slot].spec;
}
}  // namespace

// The name alone decides. When it is taken, the given spec is dropped with its procedures and
// icons, and the first one stays in force.
SuperclassId Outline::createSuperclass(SuperclassSpec spec) {
  if (SuperclassId c = findSuperclass(spec.name)) return c;
  return add<SuperclassId>(impl_->superclasses, impl_->nextGeneration++, std::move(spec));
}

SuperclassId Outline::findSuperclass(std::string_view name) const {
  return byName<SuperclassId>(impl_->superclasses, name);
}

const SuperclassSpec* Outline::superclass(SuperclassId c) const { return lookup(impl_->superclasses, c); }

ClassId Outline::createClass(ClassSpec spec) {
  if (ClassId c = findClass(spec.name)) return c;
  // Checked after the name, so a spec without a display procedure can still find an existing class
  // but cannot make one.
  if (!spec.display) return {};
  return add<ClassId>(impl_->classes, impl_->nextGeneration++, std::move(spec));
}

ClassId Outline::findClass(std::string_view name) const { return byName<ClassId>(impl_->classes, name); }

const ClassSpec* Outline::nodeClass(ClassId c) const { return lookup(impl_->classes, c); }

// Takes the slot freed last, or grows the table. Growing may move the records, so references and
// pointers to them taken before this call must not be used after it.
std::uint32_t Outline::Impl::newSlot(std::uint32_t cls) {
  std::uint32_t slot;
  if (!freeSlots.empty()) {
    slot = freeSlots.back();
    freeSlots.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(nodes.size());
    nodes.emplace_back();
  }
  NodeRec& r = nodes[slot];
  r = NodeRec{};
  // The counter is shared with the classes and goes up with each use, so a reused slot does not
  // match the handles of the node that had it before.
  r.generation = nextGeneration++;
  r.live = true;
  r.cls = cls;
  // The node begins outside the tree and gets its place from link, once its display procedure has
  // accepted it.
  r.parent = kDetached;
  return slot;
}

void Outline::Impl::freeSlot(std::uint32_t slot) {
  nodes[slot] = NodeRec{};
  freeSlots.push_back(slot);
}

// Turns the reference into a slot for link. A null reference stands for the top itself, which has
// no siblings, so After and Previous are refused with it.
bool Outline::Impl::placeable(Node reference, Relation where, std::uint32_t& ref) const {
  ref = kTop;
  if (reference) {
    if (!node(reference)) return false;
    ref = reference.slot;
    return true;
  }
  return where != Relation::After && where != Relation::Previous;
}

// The slot is taken first so that the procedure has a real handle to work with. What it fills is
// stored after it returns, so until then the node reads as having default display values. The
// answer 0 means refused.
std::uint32_t Outline::Impl::display(const DisplayProc& proc, std::uint32_t cls, const std::any& request) {
  const std::uint32_t slot = newSlot(cls);
  // The display procedure fills the node before it is shown; a refusal
  // leaves nothing behind.
  NodeDisplay d;
  if (!proc(*self, handle(slot), request, d)) {
    freeSlot(slot);
    return 0;
  }
  // Indexed afresh, because the procedure may have made nodes and moved the table.
  nodes[slot].display = std::move(d);
  return slot;
}

Node Outline::createNode(ClassId c, const std::any& request, Node reference, Relation where) {
  Impl& o = *impl_;
  const ClassSpec* spec = nodeClass(c);
  std::uint32_t ref = kTop;
  if (!spec || !o.placeable(reference, where, ref)) return {};
  const DisplayProc proc = spec->display;  // the class table may grow meanwhile
  const std::uint32_t slot = o.display(proc, c.slot, request);
  if (!slot) return {};
  // The reference may have gone while the procedure ran.
  if ((reference && !o.node(reference)) || !o.link(slot, ref, where)) {
    // The slot goes straight back to the free list rather than through deleteNode, so the class
    // gets no Destroyed for this node.
    o.freeSlot(slot);
    return {};
  }
  return o.handle(slot);
}

std::vector<Node> Outline::createNodes(ClassId c, std::size_t count, const RequestSource& request, Node reference,
                                       Relation where) {
  Impl& o = *impl_;
  std::vector<Node> made;
  const ClassSpec* spec = nodeClass(c);
  std::uint32_t ref = kTop;
  if (!spec || !o.placeable(reference, where, ref)) return made;
  const DisplayProc proc = spec->display;  // the class table may grow meanwhile
  std::vector<std::uint32_t> added;
  added.reserve(count);
  o.nodes.reserve(o.nodes.size() + count);
  // One request object serves the whole run, so a source that does not write to it passes on the
  // value of the request before.
  std::any r;
  for (std::size_t i = 0; i < count; ++i) {
    request(i, r);
    // Refused requests leave no gap in the result. With five requests and the second refused, four
    // nodes come back, and the one at index 1 belongs to the third request.
    if (const std::uint32_t slot = o.display(proc, c.slot, r)) added.push_back(slot);
  }
  // The reference may have gone while the procedures ran.
  if ((reference && !o.node(reference)) || !o.link(added, ref, where)) {
    for (std::uint32_t slot : added) o.freeSlot(slot);
    return made;
  }
  made.reserve(added.size());
  for (std::uint32_t slot : added) made.push_back(o.handle(slot));
  return made;
}

// Goes in four steps: mark and collect the subtree, take it out of the tree, send Destroyed to
// each node, then free the slots.
Status Outline::deleteNode(Node n) {
  Impl& o = *impl_;
  NodeRec* r = o.node(n);
  if (!r) return Status::StaleHandle;
  // A handler of Destroyed may delete a node of the same subtree; the mark makes that a no-op
  // instead of a second round of events.
  if (r->dying) return Status::Ok;
  // The subtree, children before their parent.
  std::vector<Node> order;
  auto walk = [&](auto&& self, std::uint32_t s) -> void {
    o.nodes[s].dying = true;
    for (std::uint32_t k : o.nodes[s].children) self(self, k);
    order.push_back(o.handle(s));
  };
  // For a node a with children b and c the order is b, c, a.
  walk(walk, n.slot);
  o.unlink(n.slot);
  for (Node d : order) {
    NodeEventRecord e;
    e.code = NodeEvent::Destroyed;
    e.node = d;
    o.deliver(e);
  }
  // Freed after the last event, so handlers can still read the data of the whole subtree, and a
  // node made by a handler cannot take a slot whose event is still to come.
  for (Node d : order) {
    o.nodes[d.slot] = NodeRec{};
    o.freeSlots.push_back(d.slot);
  }
  // A drag under way may hold nodes of this subtree, whose handles are stale from here on.
  std::erase_if(o.dragged, [&](Node x) { return !o.node(x); });
  return Status::Ok;
}

// The pointer leads into the node's record: it is good until the node is deleted or the node table
// grows, so fetch it again after making nodes.
std::any* Outline::data(Node n) {
  NodeRec* r = impl_->node(n);
  return r ? &r->display.data : nullptr;
}

ClassId Outline::classOf(Node n) const {
  const NodeRec* r = impl_->node(n);
  return r ? ClassId{r->cls, impl_->classes[r->cls].generation} : ClassId{};
}

// A top-level node and a detached one both answer null, the same as a stale handle.
Node Outline::parent(Node n) const {
  const NodeRec* r = impl_->node(n);
  if (!r || r->parent == kTop || r->parent == kDetached) return {};
  return impl_->handle(r->parent);
}

Node Outline::next(Node n, Relation rel) const {
  const Impl& o = *impl_;
  const NodeRec* r = o.node(n);
  if (!r) return {};
  switch (rel) {
    case Relation::FirstChild:
      return r->children.empty() ? Node{} : o.handle(r->children.front());
    case Relation::LastChild:
      return r->children.empty() ? Node{} : o.handle(r->children.back());
    case Relation::After:
    case Relation::Previous: {
      if (r->parent == kDetached) return {};
      const auto& sib = o.nodes[r->parent].children;
      auto i = static_cast<std::size_t>(r->row);
      // The cached row finds the neighbour without a search, which is why link and unlink must
      // keep the rows right.
      if (rel == Relation::After) return i + 1 < sib.size() ? o.handle(sib[i + 1]) : Node{};
      return i > 0 ? o.handle(sib[i - 1]) : Node{};
    }
  }
  return {};
}

int Outline::state(Node n) const {
  const Impl& o = *impl_;
  if (!o.node(n)) return -1;
  if (!o.view || !o.inTree(n.slot)) return 0;
  if (o.view->isExpanded(o.index(n.slot))) return 1;
  // Qt keeps the open state of nodes below a closed one. A closed node with an open child
  // therefore answers 2, and the search goes down through closed children as well.
  auto anyOpen = [&](auto&& self, std::uint32_t s) -> bool {
    for (std::uint32_t k : o.nodes[s].children)
      if (o.view->isExpanded(o.index(k)) || self(self, k)) return true;
    return false;
  };
  return anyOpen(anyOpen, n.slot) ? 2 : 0;
}

Status Outline::setStyle(Node n, std::uint32_t bits, bool on) {
  NodeRec* r = impl_->node(n);
  if (!r) return Status::StaleHandle;
  // Turning 0x10 off in a style of 0x18 leaves 0x8: the node has children and they are built.
  r->display.style = on ? r->display.style | bits : r->display.style & ~bits;
  // A node whose children are to be built again shows closed, so that the
  // next expand builds them (an open node's expand does nothing). Nothing
  // is told of this collapse: the node's class asked for it.
  if (on && (bits & kNotBuilt) && r->children.empty() && impl_->view) {
    const QSignalBlocker quiet(impl_->view);
    impl_->view->collapse(impl_->index(n.slot));
  }
  // The expander appears or goes with the has-children bit.
  impl_->model->relayout();
  return Status::Ok;
}

Status Outline::nodeDisplay(Node n, NodeDisplay& out) const {
  const NodeRec* r = impl_->node(n);
  if (!r) return Status::StaleHandle;
  out.data.reset();
  out.heading = r->display.heading;
  out.style = r->display.style;
  out.label = r->display.label;
  out.icon = r->display.icon;
  out.dragIcon = r->display.dragIcon;
  out.editable = r->display.editable;
  out.editFrom = r->display.editFrom;
  return Status::Ok;
}

// The heading flag and the data in d are not taken over; both stay as the display procedure set
// them.
Status Outline::setNodeDisplay(Node n, const NodeDisplay& d) {
  NodeRec* r = impl_->node(n);
  if (!r) return Status::StaleHandle;
  r->display.label = d.label;
  r->display.icon = d.icon;
  r->display.dragIcon = d.dragIcon;
  r->display.editable = d.editable;
  r->display.editFrom = d.editFrom;
  // A new style may bring or remove the expander, which needs a new layout; other changes touch
  // just this node's row.
  if (r->display.style != d.style) {
    r->display.style = d.style;
    impl_->model->relayout();
  } else {
    impl_->model->changed(n.slot);
  }
  return Status::Ok;
}

std::uint32_t Outline::stateFlags(Node n) const {
  const NodeRec* r = impl_->node(n);
  return r ? r->stateFlags : 0;
}

// Stores the flags and leaves the view as it is. A class can so mark many children and then call
// childrenUpdate on their parent once to hide or show them.
Status Outline::setStateFlags(Node n, std::uint32_t flags) {
  NodeRec* r = impl_->node(n);
  if (!r) return Status::StaleHandle;
  r->stateFlags = flags;
  return Status::Ok;
}

Status Outline::setFilterMark(Node n, bool on) {
  NodeRec* r = impl_->node(n);
  if (!r) return Status::StaleHandle;
  r->filterMark = on;
  impl_->model->changed(n.slot);
  return Status::Ok;
}

Status Outline::redraw(Node n) {
  if (!impl_->node(n)) return Status::StaleHandle;
  impl_->model->changed(n.slot);
  return Status::Ok;
}

// Sends no event and keeps the generation, so handles to the subtree stay good. A node already
// detached answers Ok as well.
Status Outline::detach(Node n) {
  NodeRec* r = impl_->node(n);
  if (!r) return Status::StaleHandle;
  impl_->unlink(n.slot);
  return Status::Ok;
}

Status Outline::insert(Node reference, Relation where, Node n) {
  Impl& o = *impl_;
  NodeRec* r = o.node(n);
  if (!r) return Status::StaleHandle;
  if (r->parent != kDetached) return Status::WrongKind;  // detach it first
  std::uint32_t ref = kTop;
  if (reference) {
    if (!o.node(reference)) return Status::StaleHandle;
    ref = reference.slot;
  }
  // Refused for After or Previous without a reference or beside a detached node, and for a place
  // inside the node's own subtree.
  if (!o.link(n.slot, ref, where)) return Status::WrongKind;
  // A subtree coming back shows its filter flags again.
  auto walk = [&](auto&& self, std::uint32_t s) -> void {
    for (std::uint32_t k : o.nodes[s].children) {
      o.applyFilter(k);
      self(self, k);
    }
  };
  // link has seen to n itself; the walk covers the nodes below it, whose hidden rows the view
  // forgot when the subtree left.
  walk(walk, n.slot);
  return Status::Ok;
}

// The node in the record is overwritten with n. Ok means that the node exists, also when its class
// has no event procedure; the caller reads handled and answer to learn more.
Status Outline::send(Node n, NodeEventRecord& e) {
  if (!impl_->node(n)) return Status::StaleHandle;
  e.node = n;
  impl_->deliver(e);
  return Status::Ok;
}

Status Outline::showNode(Node n) {
  Impl& o = *impl_;
  if (!o.node(n)) return Status::StaleHandle;
  if (!o.view) return Status::StaleHandle;
  // The handle is good but the node is detached, so there is no row to scroll to.
  if (!o.inTree(n.slot)) return Status::NotFound;
  for (std::uint32_t p = o.nodes[n.slot].parent; p != kTop; p = o.nodes[p].parent)
    o.view->expand(o.index(p));
  // Opening the ancestors runs handlers that may delete the node, so it is looked up again.
  if (o.node(n)) o.view->scrollTo(o.index(n.slot));
  return Status::Ok;
}

Status Outline::select(Node n, bool on, bool exclusive) {
  Impl& o = *impl_;
  if (!o.view) return Status::StaleHandle;
  QItemSelectionModel* sm = o.view->selectionModel();
  if (!n) {
    if (!exclusive) return Status::StaleHandle;
    sm->clearSelection();
    return Status::Ok;
  }
  if (!o.node(n)) return Status::StaleHandle;
  if (!o.inTree(n.slot)) return Status::NotFound;
  QModelIndex i = o.index(n.slot);
  QItemSelectionModel::SelectionFlags flags = on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect;
  // Clearing and selecting go to Qt as one change, so the view does not pass through an empty
  // selection.
  if (exclusive) flags |= QItemSelectionModel::Clear;
  // Selecting also makes the node current, where the keyboard goes on from; deselecting leaves the
  // current node alone.
  if (on) sm->setCurrentIndex(i, flags);
  else sm->select(i, flags);
  return Status::Ok;
}

std::vector<Node> Outline::selection() const {
  const Impl& o = *impl_;
  std::vector<Node> out;
  if (!o.view || !o.view->selectionModel()) return out;
  QModelIndexList rows = o.view->selectionModel()->selectedRows();
  if (rows.isEmpty()) return out;
  // Tree order: the depth-first walk of the shown tree.
  std::vector<char> picked(o.nodes.size(), 0);
  // Qt lists the rows in its own order, so they are marked by slot first and read back in the
  // walk. Selecting c and then a among a, b, c gives a, c.
  for (const QModelIndex& i : rows) picked[o.slotOf(i)] = 1;
  auto walk = [&](auto&& self, std::uint32_t s) -> void {
    for (std::uint32_t k : o.nodes[s].children) {
      if (picked[k]) out.push_back(o.handle(k));
      self(self, k);
    }
  };
  walk(walk, kTop);
  return out;
}

Node Outline::selectionNext(Node n, Relation r) const {
  const Impl& o = *impl_;
  const NodeRec* rec = o.node(n);
  if (!rec) return {};
  // For After and Previous the given node is one of the children, so its parent is the heading.
  std::uint32_t heading = (r == Relation::FirstChild || r == Relation::LastChild) ? n.slot : rec->parent;
  if (heading == kTop || heading == kDetached) return {};
  const auto& kids = o.nodes[heading].children;
  QItemSelectionModel* sm = o.view ? o.view->selectionModel() : nullptr;
  auto selected = [&](std::uint32_t k) { return sm && sm->isSelected(o.index(k)); };
  // Worked out again at each call, so changing the selection in mid-walk changes which nodes
  // count. With b and c selected among a, b, c, FirstChild gives b, After gives c and then null;
  // with none selected the walk gives a, b, c.
  bool anySelected = std::any_of(kids.begin(), kids.end(), selected);
  auto counts = [&](std::uint32_t k) { return !anySelected || selected(k); };
  if (r == Relation::FirstChild || r == Relation::LastChild) {
    if (r == Relation::FirstChild) {
      for (std::uint32_t k : kids)
        if (counts(k)) return o.handle(k);
    } else {
      for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (counts(*it)) return o.handle(*it);
    }
    return {};
  }
  // From a node of the walk to the next one in the direction asked.
  if (r == Relation::After) {
    for (std::size_t i = static_cast<std::size_t>(rec->row) + 1; i < kids.size(); ++i)
      if (counts(kids[i])) return o.handle(kids[i]);
  } else {
    // The test comes before the decrement: from row 2 the loop looks at 1 and 0 and stops, and the
    // unsigned index is not used after it wraps.
    for (std::size_t i = static_cast<std::size_t>(rec->row); i-- > 0;)
      if (counts(kids[i])) return o.handle(kids[i]);
  }
  return {};
}

Status Outline::childrenUpdate(Node parent) {
  Impl& o = *impl_;
  if (!o.node(parent)) return Status::StaleHandle;
  // Goes one level down; children of these nodes need a call of their own.
  for (std::uint32_t k : o.nodes[parent.slot].children) o.applyFilter(k);
  return Status::Ok;
}

std::uint32_t Outline::updateCommands() {
  Impl& o = *impl_;
  std::vector<Node> sel = selection();
  NodeEventRecord e;
  e.code = NodeEvent::EnableWord;
  e.nodes = sel;
  bool taken = o.noticeSuperclass(NodeEvent::EnableWord, sel);
  for (std::size_t i = 0; !taken && i < sel.size(); ++i) {
    if (!o.node(sel[i])) continue;
    e.node = sel[i];
    // One record goes to the whole selection, so the bits add up as long as handlers add theirs
    // and do not assign the word. One node setting 0x2 and another 0x8 give 0xA, which turns on
    // Delete and Copy. The handled flags start anew for each node.
    e.handled = 0;
    o.deliver(e);
    taken = (e.handled & (kHandled | kWholeSelection)) == (kHandled | kWholeSelection);
  }
  toolkit::Window w = o.session.windowOf(o.viewHandle);
  // Rows without a bit, such as Expand, are left as they are. With nothing selected the word is 0,
  // so the commands that have a bit are turned off.
  for (const CommandRow& r : commandTable())
    if (r.enableBit)
      o.session.setMenuItem(w, static_cast<toolkit::Command>(r.id), (e.enableWord & r.enableBit) != 0, false);
  return e.enableWord;
}

}  // namespace outline
