// Breakpoint marks and toggles of the source editors.
#include "ui/qzuebk.h"

#include <string>

#include "common/env.h"
#include "exec/qzabp.h"
#include "exec/qzacx.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "toolkit/editor.h"
#include "ui/qzucx.h"
#include "ui/qzudshw.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"

namespace ui {
namespace {

namespace ed = toolkit::editor;

// Changes of one action that alter its mark. Creation is missing from the mask because the action
// list's own observers report it, before this object listens to the new action.
constexpr std::uint32_t kActionEvents = qz::kQzaacEvDestroy | qz::kQzaacEvEnabled | qz::kQzaacEvDisabled;
constexpr common::MsgCode kBreak = common::msgcode("qzcbr", 1), kDelete = common::msgcode("qzcdl", 1);
constexpr common::MsgCode kActionWord = common::msgcode("qzikw", 1), kLineWord = common::msgcode("qzikw", 23);

// A breakpoint placed at a line of a unit (not one on exceptions).
const qz::qzabp* placed(const qz::qzaac& a) {
  // Callers dereference the unit of a non-null result without a further test, so an action lacking
  // one has to be turned away here.
  const auto* bp = dynamic_cast<const qz::qzabp*>(&a);
  return bp && !bp->exceptions && bp->unit ? bp : nullptr;
}

// The prompt names a stored unit's family, not its spec or body: a stub of
// a procedure is its body while the editor lists the procedure.
std::uint32_t family(std::uint32_t kind) {
  // Any bit of the procedure or function mask widens to the whole mask, so two kinds of one family
  // compare equal. Other kinds, package spec and body included, pass unchanged.
  if (kind & qz::kQzppuProcedures) return qz::kQzppuProcedures;
  if (kind & qz::kQzppuFunctions) return qz::kQzppuFunctions;
  return kind;
}

}  // namespace

// Registers a raw pointer to this object with the action list and with each action in it. Actions
// made later are joined in onAction. Without debug actions nothing is registered, and the other
// methods test for that.
EditorBreakpoints::EditorBreakpoints(UiContext& ui, toolkit::Control editor,
                                     std::function<bool(const qz::qzppu&)> shows)
    : ui_(ui), editor_(editor), shows_(std::move(shows)), actions_(ui.cx().debugActions.get()) {
  if (!actions_) return;
  actions_->observers.add(qz::kQzacxEvNew, &EditorBreakpoints::onAction, this);
  if (actions_->actions)
    for (auto& a : *actions_->actions) a->listeners.add(kActionEvents, &EditorBreakpoints::onAction, this);
}

// Undoes both kinds of registration, since a callback arriving later would use a destroyed object.
// The debug actions must still exist at this point.
EditorBreakpoints::~EditorBreakpoints() {
  if (!actions_) return;
  actions_->observers.remove(this);
  if (actions_->actions)
    for (auto& a : *actions_->actions) a->listeners.remove(this);
}

void EditorBreakpoints::mark() { markAll(nullptr); }

// Works out the wanted flags of the whole text first, then compares them with the margin. A
// breakpoint that has gone thus loses its mark without anyone remembering where it was.
void EditorBreakpoints::markAll(const qz::qzaac* leaving) {
  if (const DebuggerUi* d = debuggerUiOf(ui_); d && d->marks(editor_)) return;
  toolkit::Session& s = ui_.session();
  int count = 0;
  if (ed::lineCount(s, editor_, count) != toolkit::Status::Ok) return;
  // One slot more than there are lines, so line numbers from 1 index directly: 3 lines give slots
  // 0 to 3, and slot 0 stays unused.
  std::vector<std::uint32_t> flags(static_cast<std::size_t>(count) + 1, 0);
  if (actions_ && actions_->actions)
    for (auto& a : *actions_->actions) {
      const qz::qzabp* bp = a.get() == leaving ? nullptr : placed(*a);
      if (!bp || bp->line < 1 || bp->line > count || !shows_(*bp->unit)) continue;
      // With several breakpoints on one line the last listed decides the icon, the same one
      // breakpointAt finds by searching from the back.
      flags[static_cast<std::size_t>(bp->line)] = a->enabledWord ? ed::kIconEnabledAction : ed::kIconDisabledAction;
    }
  for (int line = 1; line <= count; ++line) {
    std::uint32_t old = 0;
    if (ed::lineIcons(s, editor_, line, old) != toolkit::Status::Ok) continue;
    // Only the current-line flag survives from the old icons. A line with that flag and a
    // breakpoint since deleted keeps just the flag.
    const std::uint32_t want = flags[static_cast<std::size_t>(line)] | (old & ed::kIconCurrentLine);
    if (want != old) ed::setLineIcons(s, editor_, line, want);
  }
}

int EditorBreakpoints::breakpointAt(int line) const {
  if (!actions_ || !actions_->actions) return 0;
  for (auto it = actions_->actions->rbegin(); it != actions_->actions->rend(); ++it)
    if (const qz::qzabp* bp = placed(**it); bp && bp->line == line && shows_(*bp->unit)) return bp->id;
  return 0;
}

// Deleting comes first and needs only the id, so it works even with no unit options. With two
// breakpoints on a line, one call deletes the last listed and leaves the other.
int EditorBreakpoints::toggle(int line, const std::vector<CommandOption>& unit) {
  if (line < 1) return 0;
  if (const int id = breakpointAt(line)) {
    const CommandOption opts[] = {{kActionWord, {std::to_string(id)}}};
    return runCommand(ui_, kDelete, opts);
  }
  if (unit.empty()) return 0;
  std::vector<CommandOption> opts = unit;
  opts.push_back({kLineWord, {std::to_string(line)}});
  return runCommand(ui_, kBreak, opts);
}

int EditorBreakpoints::toggle(int line, qz::qzppu& unit) {
  if (line < 1) return 0;
  common::Env& env = ui_.env();
  qz::qzpcx& cx = ui_.cx();
  std::string name;
  qz::qzppu* named = nullptr;
  {
    // A unit that cannot be named or found is an ordinary outcome here: the breakpoint is then
    // created directly below.
    common::ErrorFrame quiet(env.errors());
    name = qz::qzppugname(env, cx, unit).value_or("");
    named = qz::qzppufind(env, cx, name, family(unit.kind));
  }
  // The prompt finds a unit by name, so its command is used only if the name leads back to this
  // very object; a namesake would get the breakpoint instead. An existing breakpoint is deleted by
  // id, whatever the name finds.
  if (breakpointAt(line) || named == &unit) return toggle(line, unitOptions(ui_, unit));
  if (!actions_) return 0;
  qz::qzabpattrs a;
  a.unit = &unit;
  a.line = line;
  qz::qzabp* bp = qz::qzabpcreate(env, *actions_, a, 1);
  if (!bp) return 1;
  std::string format, text;
  if (qz::qzpstfind(env, cx, 0, common::msgcode("qzcbr", 2), format, 127)) format = "Breakpoint #%d set at %s line %d.";
  const std::string shown = unit.title && !unit.title->empty() ? unit.title->substr(0, 78) : name.substr(0, 29);
  const std::string_view texts[] = {shown};
  const std::int32_t ints[] = {bp->id, line};
  // If formatting fails the raw format is shown, as the breakpoint already exists and the call
  // still succeeds.
  if (qz::qzxstprintf(env, text, 512, format, texts, ints)) text = format;
  ui_.message(text + "\n");
  return 0;
}

// Serves both registrations: the data is the EditorBreakpoints object, the sender the action
// concerned. A new action is subscribed to here, so its later enabling, disabling or destruction
// also redraws the margin.
common::MsgCode EditorBreakpoints::onAction(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto* self = static_cast<EditorBreakpoints*>(data);
  auto* action = static_cast<qz::qzaac*>(sender);
  if (bits & qz::kQzacxEvNew) action->listeners.add(kActionEvents, &EditorBreakpoints::onAction, self);
  // An action that goes is still listed while it tells: it is left out.
  self->markAll(bits & qz::kQzaacEvDestroy ? action : nullptr);
  return 0;
}

std::vector<CommandOption> storedUnitOptions(std::string_view owner, std::string_view name, std::uint32_t kind) {
  // OWNER.NAME as typed when both are plain words; else quoted whole (the
  // prompt splits a quoted name at its dot, and takes no quoted owner part).
  const std::string dotted = std::string(owner) + "." + std::string(name);
  // A part counts as plain when quoting leaves it unchanged. SCOTT and EMP then give SCOTT.EMP; if
  // either part would change, the joined name is quoted as one.
  const bool plain = quoteArgument(owner) == owner && quoteArgument(name) == name;
  CommandOption unit{0, {plain ? dotted : quoteArgument(dotted)}, true};
  switch (family(kind)) {
    case qz::kQzppuProcedures:
      unit.keyword = common::msgcode("qzikw", 35);
      return {unit};
    case qz::kQzppuFunctions:
      unit.keyword = common::msgcode("qzikw", 18);
      return {unit};
    case qz::kQzppuPackageBody:
    case qz::kQzppuPackageSpec:
      unit.keyword = common::msgcode("qzikw", 28);
      return {unit, {common::msgcode("qzikw", kind == qz::kQzppuPackageBody ? 7 : 44), {}}};
    default:
      return {};
  }
}

// Owner and name must match exactly, case included, while kinds are compared by family, so a
// procedure's stub matches whichever procedure kind the editor lists.
bool standsFor(const qz::qzppu& unit, std::string_view owner, std::string_view name, std::uint32_t kind) {
  return unit.remote && !unit.remote->call && unit.remote->owner == owner && unit.remote->name == name &&
         (family(unit.kind) & family(kind)) != 0;
}

}  // namespace ui
