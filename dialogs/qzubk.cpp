// The breakpoint dialog.
#include "dialogs/qzubk.h"

#include <QPlainTextEdit>

#include "common/env.h"
#include "exec/qzabp.h"
#include "exec/qzacx.h"
#include "foundation/qzpcx.h"
#include "interp/qziin.h"
#include "interp/qzipr.h"
#include "toolkit/controls.h"
#include "ui/qzucx.h"
#include "ui/qzuis.h"
#include "ui/qzuiw.h"
#include "ui/qzukd.h"
#include "units/qzppu.h"

namespace dialogs {
namespace {

namespace tc = toolkit::controls;
constexpr common::MsgCode kw(int n) { return common::msgcode("qzikw", static_cast<unsigned>(n)); }

// The unit's name as a command names it: the owner's and the unit's joined
// by a dot for a stored unit, the plain name for a unit of the session.
std::string unitName(ui::UiContext& ui, qz::qzppu* unit) {
  if (!unit) return {};
  common::ErrorFrame quiet(ui.env().errors());
  return qz::qzppugname(ui.env(), ui.cx(), *unit).value_or("");
}

int runLine(ui::UiContext& ui, std::string_view line) { return ui::interpretCommand(ui, line); }

// BREAK for a place, enabled or not, with an optional body.
common::MsgCode formatBreak(ui::UiContext& ui, const std::string& unit, const std::string& line, bool enabled,
                            const std::string& body, std::string& out) {
  std::vector<ui::CommandOption> opts{{kw(37), {unit}}, {kw(23), {line}}, {kw(enabled ? 61 : 62), {}}};
  if (!body.empty()) {
    ui::CommandOption b{kw(49), {body}};
    b.body = true;
    opts.push_back(std::move(b));
  }
  return ui::formatCommand(ui, common::msgcode("qzcbr", 1), opts, out, body.empty() ? 256 : std::string::npos);
}

}  // namespace

const ModuleInfo BreakpointDialog::kInfo{"qzubk", 12, kOk, kCancel, kHelp};

BreakpointDialog::~BreakpointDialog() = default;

BreakpointDialog* BreakpointDialog::find(ui::UiContext& ui, qz::qzabp* bp) {
  for (const auto& r : ui.dialogRecords) {
    if (r->resource() != kInfo.name) continue;
    auto* d = static_cast<BreakpointDialog*>(r.get());
    if (bp ? d->bp_ == bp : !d->bp_ && !d->isOpen()) return d;
  }
  return nullptr;
}

BreakpointDialog* BreakpointDialog::open(ui::UiContext& ui, qz::qzabp* bp) {
  BreakpointDialog* d = bp ? find(ui, bp) : nullptr;
  if (!d) {
    d = find(ui, nullptr);
    if (!d) d = static_cast<BreakpointDialog*>(load(ui, kInfo.name, &make<BreakpointDialog>, nullptr));
    if (!d) return nullptr;
    if (d->layoutLabel_.empty()) d->layoutLabel_ = d->text(kNumber);
    d->bind(bp);
  }
  return d->show() ? nullptr : d;
}

void BreakpointDialog::bind(qz::qzabp* bp) {
  if (bp_) bp_->listeners.remove(this);
  bp_ = bp;
  if (bp_) bp_->listeners.add(qz::kQzaacEvDestroy | qz::kQzaacEvEnabled | qz::kQzaacEvDisabled, &onAction, this);
}

std::string BreakpointDialog::body() const {
  std::string t;
  tc::text(session(), session().findView(window(), "body"), t);
  return t;
}

void BreakpointDialog::setBody(std::string_view text) {
  tc::setText(session(), session().findView(window(), "body"), text);
}

void BreakpointDialog::prepare() {
  if (bp_) {
    setText(kNumber, std::to_string(bp_->id));
    setChecked(kEnabled, bp_->enabled());
    setText(kUnit, unitName(owner(), bp_->unit));
    setText(kLine, std::to_string(bp_->line));
    setBody(bp_->triggerText.value_or(""));
    return;
  }
  setText(kNumber, layoutLabel_);
  setChecked(kEnabled, true);
  setBody("");
  // Proposed: the unit and caret line of the active interpreter window.
  std::string unit, line;
  if (ui::InterpreterWindow* w = owner().activeInterpreter(); w && w->sourcePane().unit()) {
    int l = 0, c = 0;
    w->sourcePane().caret(l, c);
    unit = unitName(owner(), w->sourcePane().unit());
    line = std::to_string(l);
  }
  setText(kUnit, unit);
  setText(kLine, line);
}

common::MsgCode BreakpointDialog::accept() {
  const std::shared_ptr<Dialog> self = shared_from_this();
  ui::UiContext& u = owner();
  // Everything is checked before the old breakpoint goes.
  const std::string unit = text(kUnit), line = text(kLine), code = body();
  if (unit.empty()) return fail(2);
  if (line.empty()) return fail(3);
  if (!code.empty()) {
    bool complete = false, empty = false;
    qz::qzipriscomplete(code, complete, empty);
    if (!complete) return fail(4);
  }
  std::string breakLine;
  if (common::MsgCode rc = formatBreak(u, unit, line, checked(kEnabled), code, breakLine)) return rc;
  // What puts the old breakpoint back when the new one fails.
  std::string restore;
  if (bp_) {
    formatBreak(u, unitName(u, bp_->unit), std::to_string(bp_->line), bp_->enabled(), bp_->triggerText.value_or(""),
                restore);
    const ui::CommandOption del[] = {{kw(8), {std::to_string(bp_->id)}}};
    std::string delLine;
    if (common::MsgCode rc = ui::formatCommand(u, common::msgcode("qzcdl", 1), del, delLine)) return rc;
    bind(nullptr);
    if (runLine(u, delLine) == qz::kQziinFailed) return u.env().errors().last();
  }
  // The dialog closes when its new breakpoint is announced.
  qz::qzacx* acx = u.cx().debugActions.get();
  if (acx) acx->observers.add(qz::kQzacxEvNew, &onAction, this);
  watchingNew_ = true;
  const int answer = runLine(u, breakLine);
  watchingNew_ = false;
  if (acx) acx->observers.remove(this);
  if (answer != qz::kQziinFailed) return 0;
  const common::MsgCode failed = u.env().errors().last();
  if (!restore.empty()) {
    // The old breakpoint comes back (under a new number); the dialog stays
    // open with the edit, bound to it again.
    acx = u.cx().debugActions.get();
    const int before = acx ? qz::qzacxidgen(*acx) : 0;
    if (runLine(u, restore) != qz::kQziinFailed && acx)
      if (auto* back = dynamic_cast<qz::qzabp*>(qz::qzaacfind(*acx, before))) bind(back);
  }
  return failed ? failed : 1;
}

common::MsgCode BreakpointDialog::cancel() {
  bind(nullptr);
  return close();
}

common::MsgCode BreakpointDialog::onAction(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto* d = static_cast<BreakpointDialog*>(data);
  if (d->watchingNew_ && bits == qz::kQzacxEvNew) {
    if (d->isOpen()) d->close();
    return 0;
  }
  if (sender != d->bp_) return 0;
  if (bits & qz::kQzaacEvDestroy) {
    d->bp_ = nullptr;  // its list is going away with it
    if (d->isOpen()) d->close();
  } else if (d->isOpen() && (bits & (qz::kQzaacEvEnabled | qz::kQzaacEvDisabled))) {
    d->setChecked(kEnabled, (bits & qz::kQzaacEvEnabled) != 0);
  }
  return 0;
}

}  // namespace dialogs
