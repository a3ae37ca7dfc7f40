// What every node class of the navigator shares: registration of a class.
#include "navigator/qzogn.h"

#include <algorithm>

#include "common/env.h"
#include "common/observers.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "navigator/qzonav.h"
#include "prefs/resource.h"
#include "dialogs/qzumn.h"
#include "ui/qzucx.h"

namespace nav {

// Registers the navigator's node classes with the outline and supplies the helpers they share.
// createNode and createNodes both go through classFor, which on first use of a name wraps the
// class's display and event procedures and attaches the common superclass. The display wrapper
// unpacks the request and ties the resulting record to its navigator and node; the event wrapper
// adds the fallback popup and drops the record when the node is destroyed. lazyChildren then uses
// the record's notBuilt flag to decide whether an expand has to build children.
const std::vector<std::string>& builtinIcons() {
  static const std::vector<std::string> icons = [] {
    // The array length is kIconCount, so a surplus name fails to compile, but a missing one leaves
    // a null pointer that the loop below would turn into a string. Change the constant and the
    // list together.
    const char* names[kIconCount] = {
        "qzoacb", "qzoact", "qzobu",  "qzolb",  "qzoli",  "qzons",  "qzool",  "qzoow",  "qzopu",  "qzoso",
        "qzotaU", "qzotr",  "qzovw",  "qzopud", "qzosod", "qzolid", "qzocl",  "qzosv",  "qzotyo", "qzotyt",
        "qzotyu", "qzotyv", "qzoob",  "qzoobr", "qzovwo", "qzotao", "qzotmd", "qzovar", "qzolng", "qzonum",
        "qzoraw", "qzodat", "qzojso", "qzojsu", "qzojio", "qzojiu", "qzojco", "qzojcu", "qzojpk", "qzojfd",
        "qzojfp", "qzojmd", "qzojmc", "qzojmr", "qzojsc", "qzojsi"};
    std::vector<std::string> v;
    for (const char* n : names) v.push_back(std::string("<qz.dll>") + n);
    return v;
  }();
  return icons;
}

// The lists are held as raw pointers and used here, so a watched list must outlive the record or
// be given up with unwatch first.
NodeData::~NodeData() {
  for (common::ObserverList* l : watched) l->remove(this);
}

// The record's address is both the callback's context and the key for removal. The display wrapper
// in classFor sets nav only after the class's display procedure returns, so a call from inside
// that procedure passes whatever nav held before.
void NodeData::watch(common::ObserverList& list, std::uint32_t mask,
                     common::MsgCode (*fn)(common::Env&, void*, std::uint32_t, void*, void*)) {
  list.add(mask, fn, this, nav);
  watched.push_back(&list);
}

void NodeData::unwatch(common::ObserverList& list) {
  list.remove(this);
  // Erases every entry for this list, so the destructor won't touch it again even if it was
  // watched twice.
  std::erase(watched, &list);
}

std::string text(ui::UiContext& ui, std::string_view module, int number, int cls) {
  std::string t;
  common::ErrorFrame quiet(ui.env().errors());
  // A nonzero result means the lookup failed; the caller then gets an empty string, not a partial
  // text.
  if (qz::qzpstfind(ui.env(), ui.cx(), cls, common::msgcode(module, number), t)) t.clear();
  return t;
}

std::string formatText(ui::UiContext& ui, std::string_view module, int number,
                       std::initializer_list<std::string_view> texts, std::initializer_list<std::int32_t> ints,
                       std::size_t room) {
  const std::string f = text(ui, module, number);
  std::string out;
  common::ErrorFrame quiet(ui.env().errors());
  qz::qzxstprintf(ui.env(), out, room, f, std::span(texts.begin(), texts.size()), std::span(ints.begin(), ints.size()));
  return out;
}

namespace {

// The superclass "QZ": icons, and the notice before cut or copy that
// refuses a selection of several classes.
outline::SuperclassId superclass(Navigator& nav) {
  outline::Outline& o = nav.outline();
  if (outline::SuperclassId s = o.findSuperclass("QZ")) return s;
  outline::SuperclassSpec spec;
  spec.name = "QZ";
  spec.icons = builtinIcons();
  // Extras go after the built-in icons, so the built-in positions don't shift. They are read only
  // when the superclass is created; later additions don't reach it.
  for (const std::string& extra : nav.extraIcons()) spec.icons.push_back(extra);
  spec.event = [&nav](outline::Outline& ol, outline::NodeEventRecord& e) {
    if (e.operation != outline::NodeEvent::Cut && e.operation != outline::NodeEvent::Copy) return;
    if (e.nodes.empty()) return;
    const outline::ClassId first = ol.classOf(e.nodes.front());
    for (outline::Node n : e.nodes)
      if (ol.classOf(n) != first) {
        nav.ui().env().errors().push(common::msgcode("qzosc", 2));
        nav.ui().showErrors();
        e.handled = outline::kHandled | outline::kWholeSelection;
        return;
      }
  };
  return o.createSuperclass(std::move(spec));
}

// The popup menus of the node classes that have no popup of their own:
// each item is a navigator command done on the selection, which takes in
// the node the menu was asked for.
struct ClassMenu {
  std::string_view cls, menu;
};
constexpr ClassMenu kClassMenus[] = {
    {"qzopu", "qzumn_pu"},  {"qzops", "qzumn_ps"},  {"qzoac", "qzumn_da"}, {"qzoda", "qzumn_dh"},
    {"qzool", "qzumn_ol"},  {"qzoli", "qzumn_li"},  {"qzoal", "qzumn_al"}, {"qzols", "qzumn_ls"},
    {"qzotr", "qzumn_tr"},  {"qzolb", "qzumn_lb"},  {"qzolh", "qzumn_lh"},  {"qzons", "qzumn_ns"}, {"qzorh", "qzumn_rh"},
};

void classPopup(Navigator& nav, std::string_view cls, outline::NodeEventRecord& e) {
  const ClassMenu* m = nullptr;
  for (const ClassMenu& c : kClassMenus)
    if (c.cls == cls) m = &c;
  // A class without a row leaves the event unhandled.
  if (!m) return;
  outline::Outline& o = nav.outline();
  // The bits the classes set say which of paste and enable or disable apply.
  outline::NodeEventRecord word;
  word.code = outline::NodeEvent::EnableWord;
  word.node = e.node;
  word.nodes = {e.node};
  // The class's own event procedure fills in enableWord. The code is EnableWord, not Popup, so
  // this nested event cannot come back into classPopup.
  o.send(e.node, word);
  std::vector<std::uint16_t> disabled;
  if (!(word.enableWord & 0x2000)) disabled.push_back(0x6404);
  // The two items are greyed only when at least one of the bits is set. With enableWord 0x2000000,
  // 0x6467 is disabled and 0x6466 stays available, while 0x6404 is disabled because 0x2000 is
  // clear. With neither bit set, both 0x6466 and 0x6467 stay available.
  if (word.enableWord & (0x2000000 | 0x4000000)) {
    if (!(word.enableWord & 0x2000000)) disabled.push_back(0x6466);
    if (!(word.enableWord & 0x4000000)) disabled.push_back(0x6467);
  }
  std::uint16_t chosen = 0;
  prefs::LoadError error;
  const toolkit::Status st =
      nav.ui().session().showPopup(nav.ui().layouts(), m->menu, e.popupView, e.x, e.y, disabled, chosen, error);
  // Set before the status is looked at, so a cancelled or failed menu counts as handled too.
  e.handled = outline::kHandled;
  if (st == toolkit::Status::Cancelled) return;
  if (st != toolkit::Status::Ok) {
    nav.ui().pushStatus(st);
    return;
  }
  const std::vector<outline::Node> sel = o.selection();
  // A node already in the selection leaves a multiple selection intact for the command. This comes
  // after the cancel check, so dismissing the menu doesn't change the selection.
  if (std::find(sel.begin(), sel.end(), e.node) == sel.end()) o.select(e.node, true, true);
  // Items that open a window (a new breakpoint) are the dispatcher's.
  if (!nav.command(chosen)) dialogs::dispatch(nav.ui(), chosen);
}

// The class of that name, registered on first use.
outline::ClassId classFor(Navigator& nav, std::string_view cls, const ClassProcs& procs, int titleNumber) {
  outline::Outline& o = nav.outline();
  // Procedures and title count only on the first call for a name; later calls get the existing
  // class and their procs are ignored.
  if (outline::ClassId c = o.findClass(cls)) return c;
  outline::ClassSpec spec;
  spec.name = std::string(cls);
  spec.title = text(nav.ui(), cls, titleNumber);
  spec.superclass = superclass(nav);
  spec.display = [&nav, display = procs.display](outline::Outline&, outline::Node n, const std::any& r,
                                                 outline::NodeDisplay& out) {
    // A request, or one lent by pointer (a batch's: no copy each).
    const Request* req = std::any_cast<Request>(&r);
    if (const Request* const* p = req ? nullptr : std::any_cast<const Request*>(&r)) req = *p;
    if (!req || !display(nav, n, *req, out)) return false;
    // any_cast needs the exact type, so the record must be stored as shared_ptr<NodeData>, as fill
    // does. A pointer to a derived type put in directly would not match, and nav and node would
    // stay unset.
    if (auto* d = std::any_cast<std::shared_ptr<NodeData>>(&out.data); d && *d) {
      (*d)->nav = &nav;
      (*d)->node = n;
    }
    return true;
  };
  spec.event = [&nav, event = procs.event, name = std::string(cls)](outline::Outline& ol,
                                                                    outline::NodeEventRecord& e) {
    // While the navigator is closing, class procedures, popups and error display are skipped, but
    // the Destroyed branch below still runs so that records are released.
    if (event && !nav.closing()) event(nav, e);
    if (e.code == outline::NodeEvent::Popup && !e.handled && !nav.closing()) classPopup(nav, name, e);
    if (e.code == outline::NodeEvent::Destroyed) {
      // The record goes with the node; its destructor removes listeners.
      if (std::any* a = ol.data(e.node)) a->reset();
      return;
    }
    if (!nav.closing()) nav.ui().showErrors();
  };
  return o.createClass(std::move(spec));
}

}  // namespace

outline::Node createNode(Navigator& nav, std::string_view cls, const ClassProcs& procs, const Request& request,
                         outline::Node reference, outline::Relation where, int titleNumber) {
  const outline::ClassId c = classFor(nav, cls, procs, titleNumber);
  return c ? nav.outline().createNode(c, request, reference, where) : outline::Node{};
}

std::vector<outline::Node> createNodes(Navigator& nav, std::string_view cls, const ClassProcs& procs, std::size_t count,
                                       const std::function<void(std::size_t, Request&)>& request,
                                       outline::Node reference, outline::Relation where) {
  const outline::ClassId c = classFor(nav, cls, procs, 1);
  if (!c) return {};
  // One request, filled anew for each node and lent by pointer.
  Request r;
  return nav.outline().createNodes(
      c, count,
      [&](std::size_t i, std::any& out) {
        // Clears what the previous node's callback set, so a field it leaves alone doesn't carry
        // over.
        r = Request{};
        request(i, r);
        // The pointer is good only until the next node's request is filled, and not after this
        // function returns; a display procedure must copy what it wants to keep.
        out = static_cast<const Request*>(&r);
      },
      reference, where);
}

void fill(outline::NodeDisplay& out, std::shared_ptr<NodeData> data, bool heading, std::uint32_t style) {
  out.data = std::move(data);
  out.heading = heading;
  out.style = style;
}

// Turns a child position into a reference node and relation for an insert. With children A, B, C,
// D and n = 3, the loop steps twice to C and the new node goes after it; n = 0 gives first child,
// and an n past the end gives the place after the last child.
outline::Node relNodePos(outline::Outline& o, outline::Node parent, std::size_t n, outline::Relation& where) {
  if (n < 1) {
    where = outline::Relation::FirstChild;
    return parent;
  }
  outline::Node c = o.next(parent, outline::Relation::FirstChild);
  if (!c) {
    where = outline::Relation::FirstChild;
    return parent;
  }
  for (std::size_t i = 1; i < n; ++i) {
    outline::Node nx = o.next(c, outline::Relation::After);
    if (!nx) break;
    c = nx;
  }
  where = outline::Relation::After;
  return c;
}

void deleteChildren(outline::Outline& o, outline::Node node) {
  for (outline::Node c = o.next(node, outline::Relation::FirstChild); c;) {
    // The next sibling is fetched first, because c can't be asked for it once deleted.
    outline::Node nx = o.next(c, outline::Relation::After);
    o.deleteNode(c);
    c = nx;
  }
}

bool isExpanded(outline::Outline& o, outline::Node node) {
  for (outline::Node c = o.next(node, outline::Relation::FirstChild); c; c = o.next(c, outline::Relation::After)) {
    const int s = o.state(c);
    // A child in state 2 counts only if something below it is in state 1. The node's own state is
    // not looked at.
    if (s == 1 || (s == 2 && isExpanded(o, c))) return true;
  }
  return false;
}

std::string className(outline::Outline& o, outline::Node node) {
  const outline::ClassSpec* c = o.nodeClass(o.classOf(node));
  return c ? c->name : std::string();
}

// True when each node belongs to either class, so a mix of the two passes; an empty selection does
// not.
bool allOfClasses(outline::Outline& o, const std::vector<outline::Node>& nodes, std::string_view a,
                  std::string_view b) {
  if (nodes.empty()) return false;
  for (outline::Node n : nodes) {
    const std::string c = className(o, n);
    if (c != a && c != b) return false;
  }
  return true;
}

// Returns true for the four expand and collapse events, even when there was nothing to do, and
// false for others so the caller can handle them. With rebuild false, children stay after a
// collapse and are built only once.
bool lazyChildren(Navigator& nav, outline::NodeEventRecord& e, NodeData& d, const std::function<void()>& build,
                  bool rebuild, bool keepOpenDescendants) {
  outline::Outline& o = nav.outline();
  using E = outline::NodeEvent;
  if (e.code == E::Expand || e.code == E::ExpandAll) {
    if (!d.notBuilt) return true;
    // If the style can't be changed, notBuilt stays set and the next expand tries again.
    if (o.setStyle(e.node, outline::kNotBuilt, false) != outline::Status::Ok) return true;
    // Cleared before build runs, so another expand of this node during the build returns at once
    // and doesn't add the children twice.
    d.notBuilt = false;
    o.setOption(outline::kOptionBulk, true);
    build();
    o.setOption(outline::kOptionBulk, false);
    o.refresh(true);
    return true;
  }
  if (e.code == E::Collapse || e.code == E::CollapseAll) {
    if (!rebuild || d.notBuilt) return true;
    // Only a plain Collapse can spare the children this way; CollapseAll deletes them even if some
    // are open.
    if (keepOpenDescendants && e.code == E::Collapse && isExpanded(o, e.node)) return true;
    deleteChildren(o, e.node);
    e.handled = outline::kHandled;
    if (o.setStyle(e.node, outline::kNotBuilt, true) == outline::Status::Ok) d.notBuilt = true;
    o.refresh(true);
    return true;
  }
  return false;
}

int command(ui::UiContext& ui, common::MsgCode verb, std::span<const ui::CommandOption> options) {
  return ui::runCommand(ui, verb, options);
}

}  // namespace nav
