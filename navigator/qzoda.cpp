// The Debug Actions heading: one node per breakpoint or debug trigger of
// the session (step actions are not shown), following the action context
// live. Delete, list, enable and disable are interpreter commands; the
// nodes follow the notifications that result.
#include "common/env.h"
#include "common/observers.h"
#include "exec/qzabp.h"
#include "exec/qzacx.h"
#include "exec/qzatr.h"
#include "foundation/qzpcx.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"
#include "dialogs/qzubk.h"
#include "ui/qzucx.h"
#include "units/qzppu.h"

namespace nav {

namespace {

// Shows the debug actions of a context as child nodes and keeps them in step with it. qzodacreate
// makes the heading, starts watching the context and then adds the actions already there;
// onContext adds later ones. Each child watches its own action through onAction, which renews the
// label or removes the node. User events travel the other way: they become commands that name the
// action by its id, or open a dialog. The node data holds plain pointers to the context and
// actions, so the destroy notice has to clear them.
struct ActionsData : NodeData {
  qz::qzacx* acx = nullptr;
};

struct ActionData : NodeData {
  qz::qzaac* action = nullptr;
};

// Gives an empty name for a null unit or when the name cannot be had, so a label can still be
// built.
std::string unitName(ui::UiContext& ui, qz::qzppu* u) {
  if (!u) return {};
  common::ErrorFrame quiet(ui.env().errors());
  return qz::qzppugname(ui.env(), ui.cx(), *u).value_or("");
}

std::string label(ui::UiContext& ui, qz::qzaac& a) {
  // A disabled action is marked with an asterisk, which is why onAction rebuilds the label on
  // enable and disable.
  const std::string marker = a.enabled() ? "" : "*";
  auto located = [&](int n, qz::qzppu* u, std::int32_t line) {
    const std::string kind(u ? qz::qzpputname(ui.env(), ui.cx(), u->kind) : "");
    return formatText(ui, "qzoac", n, {marker, kind, unitName(ui, u)}, {a.id, line});
  };
  if (auto* bp = dynamic_cast<qz::qzabp*>(&a)) {
    if (bp->unit) return located(2, bp->unit, bp->line);
    // An exception breakpoint is named by the exceptions it stops on.
    std::string on;
    const std::vector<std::int32_t> ex = bp->exceptions.value_or(std::vector<std::int32_t>{});
    // No list, an empty list and the single value -1 all show the same fixed text; a list of 100
    // and 1403 shows as "100, 1403".
    if (ex.empty() || (ex.size() == 1 && ex.front() == -1)) {
      on = text(ui, "qzoac", 7);
    } else {
      for (std::size_t i = 0; i < ex.size(); ++i) on += (i ? ", " : "") + std::to_string(ex[i]);
    }
    return formatText(ui, "qzoac", 6, {marker, on}, {a.id});
  }
  if (auto* tr = dynamic_cast<qz::qzatr*>(&a)) {
    // Only trigger kind 2 has a unit and line in its label; kind 1 takes text 5 and the others
    // text 4.
    if (tr->triggerKind == 2) return located(3, tr->unit, tr->line);
    return formatText(ui, "qzoac", tr->triggerKind == 1 ? 5 : 4, {marker}, {a.id});
  }
  return {};
}

int actionCommand(Navigator& nav, qz::qzaac& a, std::string_view verb) {
  const ui::CommandOption o{common::msgcode("qzikw", 1), {std::to_string(a.id)}, true};
  return command(nav.ui(), common::msgcode(verb, 1), std::span(&o, 1));
}

common::MsgCode onAction(common::Env&, void* data, std::uint32_t bits, void*, void*) {
  auto& d = *static_cast<ActionData*>(data);
  if (!d.nav) return 0;
  outline::Outline& o = d.nav->outline();
  // Handled before the label code, which needs a live action. The watch and pointer are dropped
  // first because deleting the node can free d; the refresh therefore uses only the outline
  // reference taken earlier.
  if (bits & qz::kQzaacEvDestroy) {
    if (d.action) d.unwatch(d.action->listeners);  // whatever becomes of the node
    d.action = nullptr;
    o.deleteNode(d.node);
    o.refresh(false);
    return 0;
  }
  outline::NodeDisplay disp;
  if (o.nodeDisplay(d.node, disp) == outline::Status::Ok) {
    disp.label = label(d.nav->ui(), *d.action);
    o.setNodeDisplay(d.node, disp);
  }
  return 0;
}

void actionEvent(Navigator& nav, outline::NodeEventRecord& e) {
  auto* d = dataOf<ActionData>(nav.outline(), e.node);
  if (!d || !d->action) return;
  using E = outline::NodeEvent;
  const char* verb = e.code == E::Delete || e.code == E::Clear ? "qzcdl"
                     : e.code == E::List                      ? "qzcli"
                     : e.code == E::Disable                   ? "qzcds"
                     : e.code == E::Enable                    ? "qzcen"
                                                              : nullptr;
  if (verb) {
    // The event counts as handled only when the command returned 0. A delete may end in onAction
    // removing this node, so d must not be used after the command.
    if (actionCommand(nav, *d->action, verb) == 0) e.handled = outline::kHandled;
  } else if (e.code == E::Open) {
    // Edited through its dialog, which replaces the action by commands.
    qz::qzaac& a = *d->action;
    // The casts go by kind alone. Both callers of action test shown first, so only kinds 0 and 1
    // reach this choice.
    const bool opened = a.kind == qz::kQzaacBreakpoint
                            ? dialogs::BreakpointDialog::open(nav.ui(), static_cast<qz::qzabp*>(&a)) != nullptr
                            : dialogs::TriggerDialog::open(nav.ui(), static_cast<qz::qzatr*>(&a)) != nullptr;
    if (opened) e.handled = outline::kHandled;
  } else if (e.code == E::EnableWord) {
    // Disable for an enabled action, Enable for a disabled one.
    e.enableWord |= d->action->enabled() ? 0x2000000u : 0x4000000u;
    e.enableWord |= 0x1000 | 0x20000;  // Open and List
  }
}

Node action(Navigator& nav, Node parent, qz::qzaac& a) {
  ClassProcs procs;
  procs.display = [](Navigator& nav, Node, const Request& r, outline::NodeDisplay& out) {
    auto* a = static_cast<qz::qzaac*>(r.object);
    if (!a) {
      nav.ui().env().errors().push(common::msgcode("qzoac", 2));
      return false;
    }
    auto d = std::make_shared<ActionData>();
    d->action = a;
    // The watch covers the three changes onAction deals with: destroyed, enabled and disabled.
    d->watch(a->listeners, qz::kQzaacEvDestroy | qz::kQzaacEvEnabled | qz::kQzaacEvDisabled, onAction);
    out.label = label(nav.ui(), *a);
    out.icon = a->kind == qz::kQzaacBreakpoint ? 0 : 1;
    fill(out, d, false, 0);
    return true;
  };
  procs.event = actionEvent;
  Request r;
  r.object = &a;
  return createNode(nav, "qzoac", procs, r, parent, Relation::LastChild);
}

// Used for the actions found at creation and for those arriving later, so both follow the same
// filter.
bool shown(const qz::qzaac& a) { return a.kind == 0 || a.kind == 1; }

common::MsgCode onContext(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto& d = *static_cast<ActionsData*>(data);
  auto* a = static_cast<qz::qzaac*>(sender);
  // The sender is taken as an action only for the event of a new one; it is not dereferenced until
  // the bit and null tests have passed.
  if (!d.nav || !(bits & qz::kQzacxEvNew) || !a || !shown(*a)) return 0;
  if (action(*d.nav, d.node, *a)) d.nav->outline().refresh(false);
  return 0;
}

}  // namespace

Node qzodacreate(Navigator& nav, Node ref, Relation where, const Request& r) {
  ClassProcs procs;
  procs.display = [](Navigator& nav, Node, const Request& r, outline::NodeDisplay& out) {
    auto d = std::make_shared<ActionsData>();
    // A context passed in the request takes precedence over the session's own. With neither, the
    // heading is still made but stays empty and watches nothing.
    d->acx = r.object ? static_cast<qz::qzacx*>(r.object) : nav.ui().cx().debugActions.get();
    if (d->acx) d->watch(d->acx->observers, qz::kQzacxEvNew, onContext);
    fill(out, d, true, outline::kHasChildren);
    return true;
  };
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    using E = outline::NodeEvent;
    if (e.code != E::Delete && e.code != E::Clear) return;
    outline::Outline& o = nav.outline();
    for (Node n = o.selectionNext(e.node, Relation::FirstChild); n;) {
      // The next node is fetched before the command runs, since deleting the action can remove n
      // from the outline.
      Node next = o.selectionNext(n, Relation::After);
      auto* d = dataOf<ActionData>(o, n);
      // The first failed command ends the loop with the event unhandled; actions deleted before it
      // stay deleted.
      if (d && d->action && actionCommand(nav, *d->action, "qzcdl") != 0) return;
      n = next;
    }
    e.handled = outline::kHandled;
  };
  Node n = createNode(nav, "qzoda", procs, r, ref, where);
  auto* d = n ? dataOf<ActionsData>(nav.outline(), n) : nullptr;
  // The result of action is not tested here, so one node that cannot be made does not keep the
  // rest from being added.
  if (d && d->acx && d->acx->actions)
    for (const auto& a : *d->acx->actions)
      if (a && shown(*a)) action(nav, n, *a);
  return n;
}

}  // namespace nav
