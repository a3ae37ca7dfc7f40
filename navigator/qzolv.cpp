// Variable nodes under a stack frame.
#include "navigator/qzolv.h"

#include <cctype>

#include "common/env.h"
#include "dialogs/qzuit.h"
#include "exec/qzplv.h"
#include "exec/qzpxc.h"
#include "foundation/qzfcadbg.h"
#include "navigator/qzonav.h"
#include "prefs/resource.h"
#include "toolkit/session.h"
#include "ui/qzucx.h"

namespace nav {

namespace {

constexpr common::MsgCode kNotAssigned = common::msgcode("qzolv", 11);
constexpr common::MsgCode kBadValue = common::msgcode("qzolv", 12);
// A composite of this many fields or elements opens the value filter on
// its first expansion.
constexpr std::size_t kFilterAt = 10;
constexpr std::uint16_t kFilterCommand = 0x646D;
constexpr std::uint32_t kEnableFilter = 0x8000000;

// One of these is kept per variable node. It holds what a later edit needs once the walk that made
// the node is over: the qualified name to assign to and a copy of the frame to run in. The prefix
// is set for scalar kinds and stays empty for records, cursors and collections.
struct VarData : NodeData {
  int kind = qz::kQzplvOther;
  std::string prefix;  // the label up to the value
  std::string value;
  std::string fullName;
  qz::qzpmsframe frame;
  bool filterOpened = false;  // the value filter was opened for the node
};

// The kinds that assignmentText can write as a literal. The display procedure uses this to offer
// editing, and edit and assignmentText test it again before acting.
bool editable(int kind) {
  return kind == qz::kQzplvInteger || kind == qz::kQzplvNumber || kind == qz::kQzplvDate || kind == qz::kQzplvText;
}

// Scans from the left and succeeds only if the whole text is used up, so blanks around a number
// make it fail. With integer set, "-12" passes and "1.5" stops at the point; otherwise "1.5e3"
// passes too.
bool isNumber(std::string_view s, bool integer) {
  std::size_t i = 0, digits = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (!integer && i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  // Digits on both sides of the point are counted together, so ".5" and "5." pass while "-" and
  // "." fail.
  if (digits == 0) return false;
  if (!integer && i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp;
    // An exponent mark needs at least one digit after it: "1e+" is refused.
    if (exp == 0) return false;
  }
  return i == s.size();
}

// Turns the typed text into an assignment, runs it in the node's frame and only then changes the
// label. The early returns leave the event's answer and handled fields as they came.
void edit(Navigator& nav, VarData& d, outline::NodeEventRecord& e) {
  if (!editable(d.kind)) return;
  // Only the value is edited: the label's prefix (name and type) stays.
  const std::string value = e.text;
  const std::string text = assignmentText(d.fullName, d.kind, value);
  // An empty result can only mean refusal, since an accepted value gives at least " := " and ";".
  if (text.empty()) {
    nav.ui().env().errors().push(kBadValue, {std::string(value)});
    return;
  }
  // The tests run left to right, so the assignment is tried only when the frame still has a run;
  // it is carried out at the depth of this frame, not the innermost one.
  if (!d.frame.xc || !d.frame.xc->run ||
      qz::qzfca17pbvset(nav.ui().env(), nav.ui().cx(), d.frame.xc->run, d.frame.frame.depth, text) != 0) {
    // An error already pending says more than the general message, so that one is added only when
    // there is none.
    if (!nav.ui().env().errors().last()) nav.ui().env().errors().push(kNotAssigned, {d.fullName});
    return;
  }
  // The node keeps the text as typed and does not read the value back. An empty text assigns NULL
  // and leaves just the prefix in the label.
  d.value = value;
  outline::NodeDisplay disp;
  // The present display is read first and only its label replaced, so the icon and the other
  // settings survive.
  if (nav.outline().nodeDisplay(e.node, disp) == outline::Status::Ok) {
    disp.label = d.prefix + d.value;
    nav.outline().setNodeDisplay(e.node, disp);
  }
  e.answer = outline::kLabelAccepted;
  e.handled = outline::kHandled;
}

std::size_t childCount(outline::Outline& o, outline::Node n) {
  std::size_t k = 0;
  for (outline::Node c = o.next(n, outline::Relation::FirstChild); c; c = o.next(c, outline::Relation::After)) ++k;
  return k;
}

// The value filter over the node's children; the event is the filter's.
void openFilter(Navigator& nav, VarData& d, outline::NodeEventRecord& e, std::size_t children) {
  // Set before the dialog is tried, so a failed opening is not repeated at the next expansion; the
  // Filter event can still ask for it.
  d.filterOpened = true;
  if (dialogs::ValueFilterDialog::open(nav.ui(), {d.fullName, &nav.outline(), d.node, static_cast<int>(children)}))
    e.handled = outline::kHandled | outline::kWholeSelection;
}

void filterEvent(Navigator& nav, VarData& d, outline::NodeEventRecord& e) {
  using E = outline::NodeEvent;
  outline::Outline& o = nav.outline();
  // Counts nodes in the tree, not elements of the variable, by walking the siblings.
  const std::size_t children = childCount(o, e.node);
  // The menu entry and the popup are offered just for collections with children, while expansion
  // and the Filter event also open the filter for records.
  const bool table = d.kind == qz::kQzplvCollection && children > 0;
  switch (e.code) {
    case E::Expand:
    case E::ExpandAll:
      // A big composite is filtered first, once; later expansions show it.
      if (children >= kFilterAt && !d.filterOpened) openFilter(nav, d, e, children);
      break;
    case E::Filter: openFilter(nav, d, e, children); break;
    case E::EnableWord:
      if (table) e.enableWord |= kEnableFilter;
      break;
    case E::Popup: {
      if (!table) break;
      std::uint16_t chosen = 0;
      prefs::LoadError error;
      const toolkit::Status st =
          nav.ui().session().showPopup(nav.ui().layouts(), "qzumn_filter", e.popupView, e.x, e.y, {}, chosen, error);
      if (st != toolkit::Status::Ok && st != toolkit::Status::Cancelled) {
        nav.ui().pushStatus(st);
        break;
      }
      // A cancelled menu gets here as well and counts as handled; the filter opens only for the
      // matching command.
      e.handled = outline::kHandled;
      if (chosen == kFilterCommand) openFilter(nav, d, e, children);
      break;
    }
    default: break;
  }
}

}  // namespace

// The kind is the index into the table, so the order of the names must follow the values of the
// kinds: 3 gives "NUMBER". It also names the element class of a collection.
std::string_view qzolvtypename(int kind) {
  static constexpr std::string_view names[] = {"INTEGER", "BOOLEAN", "DATE",   "NUMBER",
                                               "CHAR",    "RECORD",  "CURSOR", "TABLE"};
  return kind >= 0 && kind < 8 ? names[kind] : "???";
}

// For a text variable x, the value it's becomes x := 'it''s'; and an empty value becomes x :=
// NULL; whatever the editable kind.
std::string assignmentText(std::string_view fullName, int kind, std::string_view value) {
  if (!editable(kind) || value.find_first_of("\r\n") != std::string_view::npos) return {};
  std::string literal;
  if (value.empty()) {
    literal = "NULL";
  } else if (kind == qz::kQzplvInteger || kind == qz::kQzplvNumber) {
    if (!isNumber(value, kind == qz::kQzplvInteger)) return {};
    // The number goes in as typed and without quotes, so only text that passed isNumber may reach
    // this line.
    literal = std::string(value);
  } else {
    // Dates take this branch too: they are written as quoted text, and their format is not checked
    // here.
    literal = "'";
    for (char c : value) literal += c == '\'' ? std::string("''") : std::string(1, c);
    literal += "'";
  }
  return std::string(fullName) + " := " + literal + ";";
}

// Nodes are first added directly below the frame node; parent_ moves from there as composites open
// and close.
VariableBuilder::VariableBuilder(Navigator& nav, outline::Node frameNode, const qz::qzpmsframe& frame)
    : nav_(nav), parent_(frameNode), frame_(frame) {}

// Expects each composite before its fields, in index order, because parent_ is the only memory
// between calls. For a record r with fields a and b, r makes itself the parent, a (index 0 of 2)
// leaves it so, and b (index 1) moves it back up to the frame node.
common::MsgCode VariableBuilder::add(qz::qzplvvar& v) {
  ui::UiContext& ui = nav_.ui();
  const bool inCollection = v.parent && v.parent->kind == qz::kQzplvCollection;
  const std::string name(v.name);
  const std::string value = v.kind == qz::kQzplvCollection ? std::string(qzolvtypename(v.elementClass))
                                                           : std::string(v.valueText.value_or(""));
  std::string prefix, label;
  switch (v.kind) {
    case qz::kQzplvRecord: label = formatText(ui, "qzolv", 3, {name, "RECORD"}, {}, 256); break;
    case qz::kQzplvCursor: label = formatText(ui, "qzolv", 8, {name, "CURSOR", value}, {}, 256); break;
    case qz::kQzplvCollection: label = formatText(ui, "qzolv", 9, {name, value, value}, {}, 256); break;
    default:
      prefix = formatText(ui, "qzolv", inCollection ? 10 : 2, {name, std::string(qzolvtypename(v.kind))}, {}, 256);
      label = prefix + value;
      break;
  }
  auto d = std::make_shared<VarData>();
  d->kind = v.kind;
  d->prefix = prefix;
  d->value = value;
  // A field or element needs its full path for an assignment; a top-level variable is reached by
  // its plain name.
  d->fullName = v.parent ? qz::qzplvbuildname(v) : name;
  d->frame = frame_;
  ClassProcs procs;
  procs.display = [](Navigator&, outline::Node, const Request& r, outline::NodeDisplay& out) {
    auto d = *static_cast<std::shared_ptr<VarData>*>(r.object);
    out.label = r.label;
    out.editable = editable(d->kind);
    // Editing starts behind the name and type, at the length of the prefix.
    out.editFrom = d->prefix.size();
    out.icon = 27;
    fill(out, d, false, 0);
    return true;
  };
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<VarData>(nav.outline(), e.node);
    if (!d) return;
    if (e.code == outline::NodeEvent::LabelEdited) edit(nav, *d, e);
    else filterEvent(nav, *d, e);
  };
  Request r;
  r.label = label;
  // The display procedure captures nothing, so the record reaches it as a pointer to this local
  // shared_ptr, which is valid only until add returns.
  r.object = &d;
  outline::Node n = createNode(nav_, "qzolv", procs, r, parent_, outline::Relation::LastChild);
  if (!n) return ui.env().errors().last();
  outline::Outline& o = nav_.outline();
  // An empty collection is not made the parent, as no element would follow to close it.
  if (v.kind == qz::kQzplvRecord || (v.kind == qz::kQzplvCollection && v.childCount > 0)) {
    o.setStyle(n, outline::kHasChildren, true);
    parent_ = n;
    return 0;
  }
  // The last field or element of a composite closes it, and so on upwards.
  for (const qz::qzplvvar* at = &v; at->parent && at->index == at->parent->childCount - 1; at = at->parent)
    parent_ = o.parent(parent_);
  return 0;
}

}  // namespace nav
