// What every node class of the navigator shares: registration of a class
// (title from the resource file) under the superclass "QZ" with the icon
// table, the creation request, and the common handling patterns (children
// built on the first expand, dropped on collapse, model listeners removed
// when a node goes, interpreter commands through the command formatter).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "outline/outline.h"
#include "ui/qzukd.h"

namespace common { class Env; class ObserverList; }
namespace qz {
class qzpcx;
class qzppu;
class qzpns;
}  // namespace qz
namespace ui { class UiContext; }

namespace nav {

class Navigator;

// The icon table: 46 built-in entries, then the host's extra icons.
inline constexpr int kIconCount = 46;
inline constexpr int kIconProgramUnit = 8;
inline constexpr int kIconUnitDrag = 13;
const std::vector<std::string>& builtinIcons();

// What a creating node hands to a class's display procedure.
struct Request {
  void* object = nullptr;     // the model object the node shows
  qz::qzppu* unit = nullptr;  // program units and subprograms
  qz::qzpns* ns = nullptr;    // namespaces
  std::string label;          // leaves: their label
  int icon = -1;              // an icon override
  bool now = false;           // build the children at once
  std::function<bool(qz::qzppu&)> filter;  // headings of units: which to show
};

// The data every node keeps: the navigator it belongs to and the node
// itself (listeners find both through it), whether its children are built,
// and the registrations to remove when the node goes. Classes derive.
struct NodeData {
  virtual ~NodeData();
  Navigator* nav = nullptr;
  outline::Node node;
  bool notBuilt = false;
  std::vector<common::ObserverList*> watched;  // lists registered on with this record
  // Registers on a model object's observer list (removed when the node goes).
  void watch(common::ObserverList& list, std::uint32_t mask,
             common::MsgCode (*fn)(common::Env&, void*, std::uint32_t, void*, void*));
  void unwatch(common::ObserverList& list);
};

// The data record of a node as its class made it (null for a stale node or
// another class's record).
template <class T>
T* dataOf(outline::Outline& o, outline::Node n) {
  std::any* a = o.data(n);
  auto* p = a ? std::any_cast<std::shared_ptr<NodeData>>(a) : nullptr;
  return p ? dynamic_cast<T*>(p->get()) : nullptr;
}

// A class's own procedures over its node data.
struct ClassProcs {
  std::function<bool(Navigator&, outline::Node, const Request&, outline::NodeDisplay&)> display;
  std::function<void(Navigator&, outline::NodeEventRecord&)> event;
};

// Registers the class on first use (title: string 1 of the module unless
// another number is given) and makes one node. Null when the display
// procedure refused it (errors pending).
outline::Node createNode(Navigator& nav, std::string_view cls, const ClassProcs& procs, const Request& request,
                         outline::Node reference, outline::Relation where, int titleNumber = 1);
// Makes `count` nodes side by side at one place, shown as one insertion: a
// long list of children at once. `request` fills the i-th node's request
// just before that node is made. The nodes made.
std::vector<outline::Node> createNodes(Navigator& nav, std::string_view cls, const ClassProcs& procs, std::size_t count,
                                       const std::function<void(std::size_t, Request&)>& request,
                                       outline::Node reference, outline::Relation where);

// The reference node and relation that put a new child at list position n
// (0: first child; past the end: after the last).
outline::Node relNodePos(outline::Outline& o, outline::Node parent, std::size_t n, outline::Relation& where);
// Deletes every child of the node.
void deleteChildren(outline::Outline& o, outline::Node node);
// True when some descendant is open.
bool isExpanded(outline::Outline& o, outline::Node node);
// The class name of a node ("" for a stale one).
std::string className(outline::Outline& o, outline::Node node);
// True when there are nodes and each is of one of the two classes.
bool allOfClasses(outline::Outline& o, const std::vector<outline::Node>& nodes, std::string_view a,
                  std::string_view b);

// Lazy expand: on the first Expand/ExpandAll builds the children once.
// Collapse drops them again when `rebuild`; database headings keep them
// while a descendant is open, unless CollapseAll. True when the event was
// one of these and is dealt with.
bool lazyChildren(Navigator& nav, outline::NodeEventRecord& e, NodeData& d, const std::function<void()>& build,
                  bool rebuild, bool keepOpenDescendants = false);

// Fills the common display fields: data, heading flag, style.
void fill(outline::NodeDisplay& out, std::shared_ptr<NodeData> data, bool heading, std::uint32_t style);

// The display procedure of a heading whose record comes made in the request
// (`r.object` points to its std::shared_ptr<D>) and whose children are read
// on its first expansion.
template <class D>
bool lazyHeadingDisplay(Navigator&, outline::Node, const Request& r, outline::NodeDisplay& out) {
  auto d = *static_cast<std::shared_ptr<D>*>(r.object);
  d->notBuilt = true;
  fill(out, d, true, outline::kHasChildren | outline::kNotBuilt);
  return true;
}
// The same for a labelled leaf that opens into an object type's attributes
// when its record names one (`into`).
template <class D>
bool typeLeafDisplay(Navigator&, outline::Node, const Request& r, outline::NodeDisplay& out) {
  auto d = *static_cast<std::shared_ptr<D>*>(r.object);
  out.label = r.label;
  out.icon = r.icon;
  d->notBuilt = d->into.has_value();
  fill(out, d, false, d->into ? outline::kHasChildren | outline::kNotBuilt : 0);
  return true;
}

// A message text of the resource file ("" when missing).
std::string text(ui::UiContext& ui, std::string_view module, int number, int cls = 0);
// A string message of the resource file with its %s and %d arguments
// filled (at most `room` - 1 bytes).
std::string formatText(ui::UiContext& ui, std::string_view module, int number,
                       std::initializer_list<std::string_view> texts, std::initializer_list<std::int32_t> ints = {},
                       std::size_t room = 128);

// Runs an interpreter command line for a node: formatted with the command
// formatter and run at the active prompt. 0 done; errors stay pending.
int command(ui::UiContext& ui, common::MsgCode verb, std::span<const ui::CommandOption> options = {});

}  // namespace nav
