// The breakpoint and debug trigger dialogs.
#include "dialogs/qzubk.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "common/env.h"
#include "exec/qzabp.h"
#include "exec/qzacx.h"
#include "exec/qzatr.h"
#include "foundation/qzpcx.h"
#include "interp/qziin.h"
#include "interp/qzipr.h"
#include "toolkit/controls.h"
#include "ui/qzucx.h"
#include "ui/qzuis.h"
#include "ui/qzuiw.h"
#include "units/qzppu.h"

namespace dialogs {
namespace {

namespace tc = toolkit::controls;
constexpr common::MsgCode kw(int n) { return common::msgcode("qzikw", static_cast<unsigned>(n)); }

// Falls back to 1 when no error is recorded, so a failed command is never reported as 0, which
// callers read as success.
common::MsgCode failed(ui::UiContext& ui) { return ui.env().errors().last() ? ui.env().errors().last() : 1; }

// A body as the command keeps it (the blank after the keyword, the line's
// end) without that frame: as the user typed it.
std::string trimmed(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.remove_suffix(1);
  // Only the frame goes: line breaks at the front and tabs at the end stay, so " x\t\n" becomes
  // "x\t". A text of blanks alone becomes empty.
  return std::string(t);
}

}  // namespace

// --- The shared part.

DebugActionDialog::~DebugActionDialog() = default;

// A null unit and a failed lookup both give an empty string, so callers can put the result
// straight into a field.
std::string DebugActionDialog::unitName(qz::qzppu* unit) {
  if (!unit) return {};
  common::ErrorFrame quiet(owner().env().errors());
  return qz::qzppugname(owner().env(), owner().cx(), *unit).value_or("");
}

// With an action, finds the dialog bound to it, open or not. With null, finds one that is both
// unbound and closed, so a dialog in use for a new action is not taken over. The cast relies on
// the resource name standing for one dialog class.
DebugActionDialog* DebugActionDialog::find(ui::UiContext& ui, std::string_view resource, qz::qzaac* a) {
  for (const auto& r : ui.dialogRecords) {
    if (r->resource() != resource) continue;
    auto* d = static_cast<DebugActionDialog*>(r.get());
    if (a ? d->action_ == a : !d->action_ && !d->isOpen()) return d;
  }
  return nullptr;
}

DebugActionDialog* DebugActionDialog::openFor(ui::UiContext& ui, std::string_view resource, Factory make,
                                              qz::qzaac* a) {
  DebugActionDialog* d = a ? find(ui, resource, a) : nullptr;
  // An action that already has a dialog just gets that one shown again. Otherwise a free dialog is
  // reused before another is loaded, and it is bound before show().
  if (!d) {
    d = find(ui, resource, nullptr);
    if (!d) d = static_cast<DebugActionDialog*>(load(ui, resource, make, nullptr));
    if (!d) return nullptr;
    // prepare() overwrites this control with an action's number, so the layout's own text is saved
    // first. An empty layoutLabel_ means it has not been taken yet.
    if (d->layoutLabel_.empty()) d->layoutLabel_ = d->text(kNumber);
    d->bind(a);
  }
  return d->show() ? nullptr : d;
}

// Moves the listener from the old action to the new one; either may be null. Without the removal
// the old action would go on calling onAction for a dialog that no longer shows it.
void DebugActionDialog::bind(qz::qzaac* a) {
  if (action_) action_->listeners.remove(this);
  action_ = a;
  if (action_) action_->listeners.add(qz::kQzaacEvDestroy | qz::kQzaacEvEnabled | qz::kQzaacEvDisabled, &onAction, this);
}

std::string DebugActionDialog::body() const {
  std::string t;
  tc::text(session(), session().findView(window(), "body"), t);
  return t;
}

void DebugActionDialog::setBody(std::string_view text) {
  tc::setText(session(), session().findView(window(), "body"), text);
}

void DebugActionDialog::prepare() {
  if (action_) {
    setText(kNumber, std::to_string(action_->id));
    setChecked(kEnabled, action_->enabled());
    fill(*action_);
    return;
  }
  // A reused dialog still holds the last action's values, so number, tick and body are all reset
  // before fresh() proposes a place.
  setText(kNumber, layoutLabel_);
  setChecked(kEnabled, true);
  setBody("");
  fresh();
}

void DebugActionDialog::fresh() {
  // The unit and caret line of the active interpreter window.
  std::string unit, line;
  // Without an active window, or with no unit in its source pane, both strings stay empty and the
  // two fields are cleared.
  if (ui::InterpreterWindow* w = owner().activeInterpreter(); w && w->sourcePane().unit()) {
    int l = 0, c = 0;
    w->sourcePane().caret(l, c);
    unit = unitName(w->sourcePane().unit());
    line = std::to_string(l);
  }
  setText(unitField_, unit);
  setText(lineField_, line);
}

common::MsgCode DebugActionDialog::format(std::vector<ui::CommandOption> opts, bool enabled, const std::string& body,
                                          std::string& out) {
  // opts is this function's own copy, so the caller's list stays as it was. Keyword 61 goes with
  // enabled, 62 with disabled; a blank body adds no option and keeps the 256 limit.
  opts.push_back({kw(enabled ? 61 : 62), {}});
  if (const std::string code = trimmed(body); !code.empty()) {
    ui::CommandOption b{kw(bodyKeyword()), {code}};
    b.body = true;
    opts.push_back(std::move(b));
  }
  // A line with a body is as long as the body needs.
  return ui::formatCommand(owner(), verb(), opts, out, trimmed(body).empty() ? 256 : std::string::npos);
}

common::MsgCode DebugActionDialog::accept() {
  // Keeps this object alive through the commands below: their announcements can close the dialog,
  // and members are still used afterwards.
  const std::shared_ptr<Dialog> self = shared_from_this();
  ui::UiContext& u = owner();
  // Everything is checked before the old action goes.
  std::vector<ui::CommandOption> opts;
  if (common::MsgCode rc = place(opts)) return rc;
  const std::string code = body();
  if (!code.empty()) {
    bool complete = false, empty = false;
    qz::qzipriscomplete(code, complete, empty);
    if (!complete) return fail(4);
  }
  std::string line;
  if (common::MsgCode rc = format(opts, checked(kEnabled), code, line)) return rc;
  // What puts the old action back when the new one fails.
  std::string restore;
  // The restore line has to be built while the old action still exists, as the DELETE below
  // destroys what again() reads.
  if (action_) {
    std::vector<ui::CommandOption> old;
    std::string oldBody;
    again(*action_, old, oldBody);
    format(old, action_->enabled(), oldBody, restore);
    const ui::CommandOption del[] = {{kw(deleteKeyword()), {std::to_string(action_->id)}}};
    std::string delLine;
    if (common::MsgCode rc = ui::formatCommand(u, common::msgcode("qzcdl", 1), del, delLine)) return rc;
    // Unbound before the DELETE runs; otherwise the destroy event would reach onAction and close
    // the dialog in the middle of the edit.
    bind(nullptr);
    if (ui::interpretCommand(u, delLine) == qz::kQziinFailed) return failed(u);
  }
  // The dialog closes when its new action is announced.
  qz::qzacx* acx = u.cx().debugActions.get();
  if (acx) acx->observers.add(qz::kQzacxEvNew, &onAction, this);
  // Makes onAction take a new-action event as this dialog's own; it is set only while the command
  // runs.
  watchingNew_ = true;
  const int answer = ui::interpretCommand(u, line);
  watchingNew_ = false;
  if (acx) acx->observers.remove(this);
  if (answer != qz::kQziinFailed) return 0;
  // Saved before the restore command runs, since that command may change the last error, and the
  // user needs the first one.
  const common::MsgCode error = failed(u);
  if (!restore.empty() && acx) {
    // The old action comes back (under a new number); the dialog stays open
    // with the edit, bound to it again.
    const int next = qz::qzacxidgen(*acx);
    if (ui::interpretCommand(u, restore) != qz::kQziinFailed) bind(qz::qzaacfind(*acx, next));
  }
  return error;
}

// Unbinding first leaves a closed dialog without an action, which find() can hand out again for a
// new one.
common::MsgCode DebugActionDialog::cancel() {
  bind(nullptr);
  return close();
}

// Serves two lists: the debug action context, for new actions during accept(), and the bound
// action, for its destruction and enabled state. Events from any other sender are ignored.
common::MsgCode DebugActionDialog::onAction(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto* d = static_cast<DebugActionDialog*>(data);
  if (d->watchingNew_ && bits == qz::kQzacxEvNew) {
    if (d->isOpen()) d->close();
    return 0;
  }
  if (sender != d->action_) return 0;
  if (bits & qz::kQzaacEvDestroy) {
    d->action_ = nullptr;  // its list is going away with it
    if (d->isOpen()) d->close();
  } else if (d->isOpen() && (bits & (qz::kQzaacEvEnabled | qz::kQzaacEvDisabled))) {
    // Keeps the tick in step when the action is enabled or disabled elsewhere while the dialog is
    // open.
    d->setChecked(kEnabled, (bits & qz::kQzaacEvEnabled) != 0);
  }
  return 0;
}

// --- Breakpoints.

const ModuleInfo BreakpointDialog::kInfo{"qzubk", 12, kOk, kCancel, kHelp};

BreakpointDialog* BreakpointDialog::open(ui::UiContext& ui, qz::qzabp* bp) {
  return static_cast<BreakpointDialog*>(openFor(ui, kInfo.name, &make<BreakpointDialog>, bp));
}

BreakpointDialog* BreakpointDialog::find(ui::UiContext& ui, qz::qzabp* bp) {
  return static_cast<BreakpointDialog*>(DebugActionDialog::find(ui, kInfo.name, bp));
}

qz::qzabp* BreakpointDialog::breakpoint() const { return static_cast<qz::qzabp*>(action()); }

common::MsgCode BreakpointDialog::verb() const { return common::msgcode("qzcbr", 1); }

namespace {

// A unit name as typed: an ordinary name means the unit whatever its case,
// as at the prompt; a name in double quotes is taken as it stands inside.
std::string typedUnitName(std::string name) {
  // The size check keeps a lone quote from counting as both ends. "Emp" in quotes gives Emp, with
  // its case kept.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') return name.substr(1, name.size() - 2);
  // Plain means a letter first, then letters, digits, _, $, # or dots: pay.calc becomes PAY.CALC,
  // while 1abc or a name with a blank inside stays as typed.
  const bool plain = !name.empty() && std::isalpha(static_cast<unsigned char>(name.front())) &&
                     std::all_of(name.begin(), name.end(), [](char ch) {
                       const auto c = static_cast<unsigned char>(ch);
                       return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c == '.';
                     });
  if (plain)
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return name;
}

}  // namespace

// opts is filled only once both fields hold something. The line text is checked just for being
// empty and passed on as typed.
common::MsgCode BreakpointDialog::place(std::vector<ui::CommandOption>& opts) {
  const std::string unit = typedUnitName(trimmed(text(kUnit))), line = text(kLine);
  if (unit.empty()) return fail(2);
  if (line.empty()) return fail(3);
  opts = {{kw(37), {unit}}, {kw(23), {line}}};
  return 0;
}

void BreakpointDialog::fill(qz::qzaac& a) {
  auto& bp = static_cast<qz::qzabp&>(a);
  setText(kUnit, unitName(bp.unit));
  setText(kLine, std::to_string(bp.line));
  setBody(trimmed(bp.triggerText.value_or("")));
}

// Takes the place from the action itself, not from the fields, which may already hold the user's
// edit. The body goes out untrimmed because format() trims it.
void BreakpointDialog::again(qz::qzaac& a, std::vector<ui::CommandOption>& opts, std::string& body) {
  auto& bp = static_cast<qz::qzabp&>(a);
  opts = {{kw(37), {unitName(bp.unit)}}, {kw(23), {std::to_string(bp.line)}}};
  body = bp.triggerText.value_or("");
}

// --- Debug triggers.

const ModuleInfo TriggerDialog::kInfo{"qzutr", 14, kOk, kCancel, kHelp};

TriggerDialog* TriggerDialog::open(ui::UiContext& ui, qz::qzatr* trigger) {
  return static_cast<TriggerDialog*>(openFor(ui, kInfo.name, &make<TriggerDialog>, trigger));
}

common::MsgCode TriggerDialog::verb() const { return common::msgcode("qzctr", 1); }

int TriggerDialog::entry() const {
  std::vector<int> rows;
  tc::selected(session(), control(kKind), rows);
  // No selected row counts as entry 0, at a line.
  return rows.empty() ? 0 : rows.front();
}

void TriggerDialog::choose(int e) {
  const int rows[] = {e};
  tc::setSelected(session(), control(kKind), rows);
  const bool line = e == 0;
  // Entries 1 and 2 have no place, so unit and line are emptied as well as made insensitive. Entry
  // 0 leaves their text alone.
  if (!line) {
    setText(kUnit, "");
    setText(kLine, "");
  }
  for (int c : {5, int{kUnit}, 7, int{kLine}})
    if (toolkit::Control v = control(c)) session().setSensitive(v, line);
}

void TriggerDialog::fresh() {
  // A reused dialog may still stand on entry 1 or 2 with its place fields insensitive, so entry 0
  // is chosen before the place is proposed.
  choose(0);
  DebugActionDialog::fresh();
}

common::MsgCode TriggerDialog::place(std::vector<ui::CommandOption>& opts) {
  const int e = entry();
  // Keywords 63 and 64 stand alone, without arguments; only entry 0 needs a unit and a line.
  if (e == 1) opts = {{kw(63), {}}};
  else if (e == 2) opts = {{kw(64), {}}};
  else {
    const std::string unit = text(kUnit), line = text(kLine);
    if (unit.empty()) return fail(2);
    if (line.empty()) return fail(3);
    opts = {{kw(37), {unit}}, {kw(23), {line}}};
  }
  return 0;
}

void TriggerDialog::fill(qz::qzaac& a) {
  auto& t = static_cast<qz::qzatr&>(a);
  // Kinds and list entries are numbered differently: kind 2 is entry 0, kind 1 is entry 1, and any
  // other kind is entry 2. This comes before the texts are set because choose() can clear them.
  choose(t.triggerKind == 2 ? 0 : t.triggerKind == 1 ? 1 : 2);
  if (t.triggerKind == 2) {
    setText(kUnit, unitName(t.unit));
    setText(kLine, t.line ? std::to_string(t.line) : "");
  }
  setBody(trimmed(t.text));
}

void TriggerDialog::again(qz::qzaac& a, std::vector<ui::CommandOption>& opts, std::string& body) {
  auto& t = static_cast<qz::qzatr&>(a);
  // The same mapping as in fill(), turned into options: kind 2 gives unit and line, kind 1 keyword
  // 63, any other kind 64.
  if (t.triggerKind == 2) opts = {{kw(37), {unitName(t.unit)}}, {kw(23), {std::to_string(t.line)}}};
  else opts = {{kw(t.triggerKind == 1 ? 63 : 64), {}}};
  body = t.text;
}

void TriggerDialog::other(toolkit::Event& e) {
  // Runs the user's pick through choose() so that the place fields follow it; events from other
  // controls are ignored.
  if (e.code == toolkit::EventCode::PoplistSelection && e.view == control(kKind)) choose(entry());
}

}  // namespace dialogs
