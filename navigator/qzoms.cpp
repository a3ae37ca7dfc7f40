// The Stack heading: one frame node per frame of every suspended run of the
// session, outermost first; rebuilt when the interpreter has handled a
// stop, when a stop in stored code waits for commands and when a run ends, the innermost frame selected (and opened again
// when it was open). Selecting a frame makes it the debug scope through the
// interpreter; the heading follows the scope.
#include "common/env.h"
#include "common/observers.h"
#include "exec/qzplv.h"
#include "exec/qzpms.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcx.h"
#include "interp/qziin.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzolv.h"
#include "navigator/qzonav.h"
#include "ui/qzucx.h"
#include "units/qzppu.h"

namespace nav {

namespace {

struct StackData : NodeData {
  qz::qzpms* ms = nullptr;
};

struct FrameData : NodeData {
  qz::qzpmsframe frame;
};

std::string frameLabel(ui::UiContext& ui, const qz::qzpmsframe& f) {
  qz::qzppu* u = qz::qzpfrunit(ui.env(), ui.cx(), f.frame);
  // Numbered as the prompt's stack lists the frames, without the machinery.
  const std::int32_t number = qz::qzpmslisted(ui.env(), ui.cx(), ui.cx().machineState.get(), f.number);
  const std::int32_t line = static_cast<std::int32_t>(f.frame.line);
  // A typed block has no unit: it is named as the prompt's stack names it,
  // without a kind.
  if (!u) return formatText(ui, "qzofr", line ? 6 : 7, {text(ui, "qzofr", 5)}, {number, line});
  const std::string kind(qz::qzpputname(ui.env(), ui.cx(), u->kind));
  const std::string name = qz::qzpfrname(ui.env(), ui.cx(), f.frame);
  // A frame in a package body names the subprogram whose body holds it.
  if (u && (u->kind & qz::kQzppuPackageBody) && line) {
    std::string sub;
    std::uint32_t subKind = 0;
    common::ErrorFrame quiet(ui.env().errors());
    if (qz::qzplvenclosing(ui.env(), ui.cx(), *u, line, sub, subKind) == 0 && !sub.empty())
      return formatText(ui, "qzofr", 4, {std::string(qz::qzpputname(ui.env(), ui.cx(), subKind)), name, sub},
                        {number, line});
  }
  return formatText(ui, "qzofr", line ? 2 : 3, {kind, name}, {number, line});
}

void variables(FrameData& d);

// Makes the frame the debug scope: SET SCOPE FRAME n at the prompt, unless
// it already is.
void makeScope(Navigator& nav, FrameData& d) {
  qz::qzpmsframe current;
  common::ErrorFrame quiet(nav.ui().env().errors());
  if (qz::qzpmsget(nav.ui().env(), nav.ui().cx().machineState.get(), -1, current) == 0 &&
      current.number == d.frame.number)
    return;
  // The command counts the frames a stack lists.
  const int listed = qz::qzpmslisted(nav.ui().env(), nav.ui().cx(), nav.ui().cx().machineState.get(), d.frame.number);
  const ui::CommandOption opts[] = {{common::msgcode("qzikw", 53), {}},
                                    {common::msgcode("qzikw", 57), {std::to_string(listed)}, true}};
  command(nav.ui(), common::msgcode("qzcet", 1), opts);
}

Node frameNode(Navigator& nav, Node parent, const qz::qzpmsframe& f) {
  ClassProcs procs;
  procs.display = [](Navigator& nav, Node, const Request& r, outline::NodeDisplay& out) {
    auto* f = static_cast<const qz::qzpmsframe*>(r.object);
    if (!f || !f->xc) {
      nav.ui().env().errors().push(common::msgcode("qzofr", 2));
      return false;
    }
    auto d = std::make_shared<FrameData>();
    d->frame = *f;
    qz::qzppu* u = qz::qzpfrunit(nav.ui().env(), nav.ui().cx(), f->frame);
    d->notBuilt = true;
    out.label = frameLabel(nav.ui(), *f);
    out.icon = u && u->is(qz::kQzppuStoredStub) ? 17 : 16;
    fill(out, d, false, outline::kHasChildren | outline::kNotBuilt);
    return true;
  };
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<FrameData>(nav.outline(), e.node);
    if (!d) return;
    if (e.code == outline::NodeEvent::Selected) return makeScope(nav, *d);
    lazyChildren(nav, e, *d, [d] { variables(*d); }, false);
  };
  Request r;
  r.object = const_cast<qz::qzpmsframe*>(&f);
  return createNode(nav, "qzofr", procs, r, parent, Relation::LastChild);
}

void variables(FrameData& d) {
  Navigator& nav = *d.nav;
  VariableBuilder b(nav, d.node, d.frame);
  qz::qzplvtraverse(nav.ui().env(), nav.ui().cx(), *d.frame.xc, d.frame.frame,
                    [&b](common::Env&, qz::qzpcx&, qz::qzplvvar& v) { return b.add(v); });
}

void rebuild(StackData& d) {
  Navigator& nav = *d.nav;
  outline::Outline& o = nav.outline();
  const Node last = o.next(d.node, Relation::LastChild);
  const bool wasOpen = last && o.state(last) == 1;
  for (Node c = o.next(d.node, Relation::LastChild); c; c = o.next(d.node, Relation::LastChild)) o.deleteNode(c);
  if (!d.ms) return;
  common::Env& env = nav.ui().env();
  const int depth = qz::qzpmsdepth(env, *d.ms);
  Node made;
  o.setOption(outline::kOptionBulk, true);
  for (int i = 0; i < depth; ++i) {
    qz::qzpmsframe f;
    if (qz::qzpmsget(env, d.ms, i, f)) break;
    // A stored call's stub and the block it sends are the call's machinery.
    if (qz::qzpfrmachinery(env, nav.ui().cx(), d.ms, i)) {
      made = Node();
      continue;
    }
    Node n = frameNode(nav, d.node, f);
    if (!n) break;
    made = n;
  }
  o.setOption(outline::kOptionBulk, false);
  o.refresh(true);
  // Selecting a frame makes it the scope: only the innermost frame is
  // selected, so a run standing in a stored call's machinery (between its
  // stops) keeps its scope.
  if (!made) return;
  o.showNode(made);
  o.select(made, true, true);
  if (wasOpen) {
    outline::NodeEventRecord e;
    e.code = outline::NodeEvent::Expand;
    e.node = made;
    o.send(made, e);
  }
}

common::MsgCode onChange(common::Env& env, void* data, std::uint32_t bits, void* sender, void*) {
  auto& d = *static_cast<StackData*>(data);
  // Debug-trigger code runs while the program it watches stands at a
  // statement: its end changes no frame of the program.
  if ((bits & qz::kQzpcxEvRunEnded) && sender && static_cast<qz::qzpxc*>(sender)->is(qz::kQzpxcTriggerRun)) return 0;
  common::ErrorFrame quiet(env.errors());
  if (d.nav) rebuild(d);
  return 0;
}

common::MsgCode onScope(common::Env& env, void* data, std::uint32_t, void*, void*) {
  auto& d = *static_cast<StackData*>(data);
  if (!d.nav) return 0;
  qz::qzpmsframe f;
  common::ErrorFrame quiet(env.errors());
  if (qz::qzpmsget(env, d.ms, -1, f)) return 0;
  outline::Outline& o = d.nav->outline();
  // Frames of a stored call's machinery have no node: the node is found by
  // its frame's number, not its place.
  Node n = o.next(d.node, Relation::FirstChild);
  for (; n; n = o.next(n, Relation::After)) {
    const auto* frame = dataOf<FrameData>(o, n);
    if (frame && frame->frame.number == f.number) break;
  }
  if (n) {
    o.showNode(n);
    o.select(n, true, true);
  }
  return 0;
}

}  // namespace

Node qzomscreate(Navigator& nav, Node ref, Relation where, const Request& r) {
  ClassProcs procs;
  procs.display = [](Navigator& nav, Node, const Request& r, outline::NodeDisplay& out) {
    auto d = std::make_shared<StackData>();
    qz::qzpcx& cx = nav.ui().cx();
    d->ms = r.object ? static_cast<qz::qzpms*>(r.object) : cx.machineState.get();
    d->watch(nav.ui().interpreter().observers, qz::kQziinEvStopHandled, onChange);
    // A stop in stored code waits for commands in the window, not through
    // the interpreter's stop: its frames are shown as it arrives.
    d->watch(nav.ui().windowObservers, ui::kUcxEvStoredStop, onChange);
    if (cx.observers) d->watch(*cx.observers, qz::kQzpcxEvRunEnded, onChange);
    if (d->ms) d->watch(d->ms->observers, qz::kQzpmsEvScope, onScope);
    fill(out, d, true, outline::kHasChildren);
    return true;
  };
  Node n = createNode(nav, "qzoms", procs, r, ref, where);
  if (auto* d = n ? dataOf<StackData>(nav.outline(), n) : nullptr) rebuild(*d);
  return n;
}

}  // namespace nav
