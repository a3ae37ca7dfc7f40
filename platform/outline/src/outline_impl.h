// The outline's inner state: the node table, the classes, and the item model
// that presents the nodes to the tree view.
#pragma once

#include <QAbstractItemModel>
#include <QPointer>
#include <QTreeView>

#include <deque>
#include <span>
#include <string>
#include <vector>

#include "outline/outline.h"

namespace outline {

inline constexpr std::uint32_t kTop = 0;               // slot 0 holds the top-level nodes
inline constexpr std::uint32_t kDetached = 0xFFFFFFFF;  // parent of a detached node

struct NodeRec {
  std::uint32_t generation = 0;
  bool live = false;
  bool dying = false;  // being deleted: Destroyed is on its way
  std::uint32_t cls = 0;
  std::uint32_t parent = kTop;
  int row = 0;  // position among the parent's children
  std::vector<std::uint32_t> children;
  NodeDisplay display;
  std::uint32_t stateFlags = 0;
  bool filterMark = false;
};

struct ClassRec {
  std::uint32_t generation = 0;
  ClassSpec spec;
};
struct SuperclassRec {
  std::uint32_t generation = 0;
  SuperclassSpec spec;
};

class TreeModel;

struct Outline::Impl {
  Outline* self = nullptr;
  toolkit::Session& session;
  toolkit::Control viewHandle;
  QPointer<QTreeView> view;
  std::unique_ptr<TreeModel> model;
  std::vector<NodeRec> nodes{1};  // slot 0: the invisible top
  std::vector<std::uint32_t> freeSlots;
  std::uint32_t nextGeneration = 1;
  // Deques: handlers may add classes while one of theirs runs.
  std::deque<ClassRec> classes{1};
  std::deque<SuperclassRec> superclasses{1};
  std::uint32_t root = 0;
  std::uint32_t options = 0;
  std::vector<Node> dragged;  // the nodes of the drag in progress
  std::unique_ptr<QObject> input;  // the view's key filter and label delegate

  Impl(toolkit::Session& s, toolkit::Control v) : session(s), viewHandle(v) {}

  NodeRec* node(Node n);
  const NodeRec* node(Node n) const;
  Node handle(std::uint32_t slot) const { return {slot, nodes[slot].generation}; }
  const ClassRec* classRec(std::uint32_t cls) const { return cls < classes.size() ? &classes[cls] : nullptr; }

  QModelIndex index(std::uint32_t slot) const;
  std::uint32_t slotOf(const QModelIndex& i) const;
  // Tree links: placing nodes relative to a reference (side by side, in
  // order, announced as one insertion), taking one out. Both keep the model
  // informed when the nodes are (or go) in the tree.
  bool link(std::span<const std::uint32_t> added, std::uint32_t reference, Relation where);
  bool link(std::uint32_t slot, std::uint32_t reference, Relation where) {
    return link(std::span(&slot, 1), reference, where);
  }
  void unlink(std::uint32_t slot);
  // A fresh detached record of the class, and the slot freed again.
  std::uint32_t newSlot(std::uint32_t cls);
  void freeSlot(std::uint32_t slot);
  // A detached node of the class filled by its display procedure; 0 when
  // the procedure refused it.
  std::uint32_t display(const DisplayProc& proc, std::uint32_t cls, const std::any& request);
  // Whether a node can go at the reference (null: top level, first or
  // last); ref gets its slot.
  bool placeable(Node reference, Relation where, std::uint32_t& ref) const;
  bool inTree(std::uint32_t slot) const;

  // Sends the event to the class of e.node; the handler's flags and answers
  // are in e afterwards.
  void deliver(NodeEventRecord& e);
  // Runs an operation on the selection: notice to the superclass, then each
  // selected node until one marks the whole selection done, then the default
  // for nodes nobody handled.
  void onSelection(NodeEvent op);
  // The superclass's notice before an operation on the selection; true when
  // the superclass took the operation.
  bool noticeSuperclass(NodeEvent op, const std::vector<Node>& sel);
  void applyDefault(NodeEvent op, Node n);
  void applyFilter(std::uint32_t slot);
  void expandAll(std::uint32_t slot);
  void collapseAll(std::uint32_t slot);
  void connectView();
  void disconnectView();
};

}  // namespace outline
