// The outline control: a tree of nodes shown in an outline view of a toolkit
// window. Every node belongs to a node class whose display procedure fills
// the node's label, icon and style when the node is made (and may refuse
// it), and whose event procedure gets every node event. Classes share a
// superclass that holds the icons and hears of operations on the selection.
// Node and class handles are typed values; a deleted node leaves its handle
// stale, and every call given one answers Status::StaleHandle or a null.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "outline/events.h"
#include "toolkit/session.h"

namespace outline {

using toolkit::Status;

// Handles as the toolkit's: a slot and the generation it had.
using Node = toolkit::Handle<struct NodeTag>;
using ClassId = toolkit::Handle<struct ClassTag>;
using SuperclassId = toolkit::Handle<struct SuperclassTag>;

// Style bits of a node. Others are the classes' own and kept as given.
inline constexpr std::uint32_t kEmpty = 0x2;         // shown as having nothing inside
inline constexpr std::uint32_t kHasChildren = 0x8;   // has or may have children
inline constexpr std::uint32_t kNotBuilt = 0x10;     // children built on the first expand
// State flag of a node: filtered out of its parent's children (not shown).
inline constexpr std::uint32_t kFilteredOut = 0x2;

// Handled flags a handler writes into NodeEventRecord::handled.
inline constexpr std::uint32_t kHandled = 0x1;
inline constexpr std::uint32_t kWholeSelection = 0x4;  // with kHandled: no further node gets it

// Answers a handler writes into NodeEventRecord::answer.
inline constexpr int kMayDrop = 2;        // MayDrop
inline constexpr int kLabelAccepted = 1;  // LabelEdited

// What a display procedure fills for a new node (and what nodeDisplay and
// setNodeDisplay read and write later).
struct NodeDisplay {
  std::any data;          // the class's record for the node
  bool heading = false;   // a heading node: its label is the class title
  std::uint32_t style = 0;
  std::string label;      // ignored for headings (the title is shown)
  int icon = -1;          // index into the superclass's icons, -1 none
  int dragIcon = -1;      // shown while the node is dragged, -1 the icon
  bool editable = false;  // the label can be edited in place (F2)
  // Where the editable part of the label begins (a byte offset; 0 the whole
  // label): F2 edits only that part and the rest stays as it is.
  std::size_t editFrom = 0;
};

struct NodeEventRecord {
  NodeEvent code{};
  toolkit::Control popupView;  // Popup: the view to show the menu in
  Node node;                   // the node the event is about
  std::uint32_t handled = 0;   // kHandled, kHandled | kWholeSelection
  std::vector<Node> nodes;     // dragged nodes, or the selection
  int answer = 0;              // kMayDrop, kLabelAccepted
  Node target;                 // drop target
  std::string text;            // LabelEdited: the new text of the label's editable part
  std::uint32_t enableWord = 0;  // EnableWord: bits the classes set
  NodeEvent operation{};         // SuperclassNotice: the operation announced
  bool newEditor = false;        // Open: open a new editor, not reuse one
  bool headingActs = false;      // Open on a heading: the heading itself acts
  int x = 0, y = 0;              // Popup: position in popupView
};

class Outline;
using DisplayProc = std::function<bool(Outline&, Node, const std::any& request, NodeDisplay&)>;
using EventProc = std::function<void(Outline&, NodeEventRecord&)>;
using FinalProc = std::function<void(Outline&)>;

struct SuperclassSpec {
  std::string name;
  std::any context;
  EventProc event;  // SuperclassNotice before an operation on the selection
  FinalProc final;
  std::vector<std::string> icons;  // resource names of images, by index
};

struct ClassSpec {
  std::string name;
  std::string title;
  SuperclassId superclass;
  std::any context;
  DisplayProc display;  // required: fills a new node, false refuses it
  EventProc event;
  FinalProc final;
};

// Where a new or moved node goes relative to the reference node.
enum class Relation : std::uint32_t { FirstChild = 0, LastChild = 1, Previous = 2, After = 3 };

// Outline options.
inline constexpr std::uint32_t kOptionLabelEdit = 0x4;   // F2 edits labels of editable nodes
inline constexpr std::uint32_t kOptionBulk = 0x10;       // many nodes are being made: redraw once at the end
inline constexpr std::uint32_t kOptionDragDrop = 0x2000; // nodes can be dragged and dropped

// The outline's own command ids and the node event each sends to the
// selection, with the enable-word bit that turns the command on.
struct CommandRow {
  std::uint16_t id;
  NodeEvent event;
  std::uint32_t enableBit;  // 0: always enabled
};
const std::vector<CommandRow>& commandTable();
inline constexpr std::uint16_t kFirstCommand = 0x6400;
inline constexpr std::uint16_t kLastCommand = 0x6472;

class Outline {
 public:
  // Puts an outline into an outline view (kind "outline") of a window.
  // Null with status StaleHandle or WrongKind.
  static std::unique_ptr<Outline> create(toolkit::Session& s, toolkit::Control view, Status& status);
  // Every node gets Destroyed, then the classes' and superclasses' final
  // procedures run.
  ~Outline();
  Outline(const Outline&) = delete;
  Outline& operator=(const Outline&) = delete;

  toolkit::Session& session() const;
  toolkit::Control view() const;

  Status setRoot(Node n);  // the node shown at the top; its siblings go
  Node root() const;
  // Carries out one of the outline's commands on the selection; NotFound
  // for an id that is not one.
  Status command(std::uint16_t id);
  // Focus to the tree and its current node onto a live one (after the window
  // was activated or children were rebuilt).
  Status activate();
  void setOption(std::uint32_t bits, bool on);
  std::uint32_t options() const;
  // Redraws every node; full also re-reads the filter flags.
  Status refresh(bool full);

  // Classes. A second class or superclass of one name answers the first.
  SuperclassId createSuperclass(SuperclassSpec spec);
  SuperclassId findSuperclass(std::string_view name) const;
  const SuperclassSpec* superclass(SuperclassId c) const;
  ClassId createClass(ClassSpec spec);
  ClassId findClass(std::string_view name) const;
  const ClassSpec* nodeClass(ClassId c) const;

  // Makes a node of the class placed relative to reference (null reference:
  // a top-level node, first or last). Null when the display procedure
  // refuses it or a handle is stale.
  Node createNode(ClassId c, const std::any& request, Node reference, Relation where);
  // Makes `count` nodes side by side in order at that place, shown as one
  // insertion (many children at once cost the view one change). The
  // source puts the i-th node's request into its std::any just before that
  // node is made. Requests the display procedure refuses make no node; the
  // nodes made, none when a handle is stale.
  using RequestSource = std::function<void(std::size_t, std::any&)>;
  std::vector<Node> createNodes(ClassId c, std::size_t count, const RequestSource& request, Node reference,
                                Relation where);
  // Deletes the node and its subtree; every node gets Destroyed, children
  // before their parent.
  Status deleteNode(Node n);
  std::any* data(Node n);
  ClassId classOf(Node n) const;
  Node parent(Node n) const;
  // FirstChild, LastChild, After (next sibling), Previous (previous sibling).
  Node next(Node n, Relation r) const;
  // 1 open, 2 closed with open descendants, 0 closed otherwise; -1 stale.
  int state(Node n) const;
  Status setStyle(Node n, std::uint32_t bits, bool on);
  Status nodeDisplay(Node n, NodeDisplay& out) const;  // data left empty
  Status setNodeDisplay(Node n, const NodeDisplay& d);  // label, icon, style, editable, editFrom
  std::uint32_t stateFlags(Node n) const;
  Status setStateFlags(Node n, std::uint32_t flags);  // kFilteredOut
  // Marks a node whose children are partly filtered out (drawn in italics).
  Status setFilterMark(Node n, bool on);
  Status redraw(Node n);
  Status detach(Node n);  // out of the tree, kept with its subtree
  Status insert(Node reference, Relation where, Node n);
  Status send(Node n, NodeEventRecord& e);

  Status showNode(Node n);  // opens its ancestors and scrolls it into view
  // Selects or deselects n; exclusive first clears the rest. A null n with
  // exclusive deselects everything.
  Status select(Node n, bool on, bool exclusive);
  std::vector<Node> selection() const;  // in tree order
  // The nodes an operation on a heading applies to: the heading's selected
  // children, or all of its children when none of them is selected.
  // FirstChild and LastChild take the heading and give the first or last;
  // After and Previous take one of those nodes and give the next one in
  // that direction. Null at the end.
  Node selectionNext(Node n, Relation r) const;
  // Reads the children's filter flags again and hides those filtered out.
  Status childrenUpdate(Node parent);

  // Asks the selection's classes for the enable word and turns the outline's
  // commands in the window's menus on and off by it.
  std::uint32_t updateCommands();

  struct Impl;

 private:
  explicit Outline(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace outline
