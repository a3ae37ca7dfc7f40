// The interpreter source pane.
#include "ui/qzuis.h"

#include <cstdio>
#include <vector>

#include "common/env.h"
#include "exec/qzabp.h"
#include "exec/qzacx.h"
#include "exec/qzatr.h"
#include "foundation/qzpcx.h"
#include "interp/qziin.h"
#include "toolkit/editor.h"
#include "ui/qzucx.h"
#include "ui/qzukd.h"
#include "units/qzppu.h"

namespace ui {
namespace {

namespace ed = toolkit::editor;

// A destroyed unit empties the pane and a changed source rebuilds it; onUnit tells the two apart.
constexpr std::uint32_t kUnitEvents = qz::kQzppuEvDestroy | qz::kQzppuEvSource;
constexpr std::uint32_t kActionEvents = qz::kQzaacEvDestroy | qz::kQzaacEvEnabled | qz::kQzaacEvDisabled;

std::string numberField(int line) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%5d", line);
  return buf;
}

// The unit and line of an action that marks a line of the pane: breakpoints,
// and debug triggers of kind 2 with a line.
bool actionPlace(qz::qzaac& a, qz::qzppu*& unit, int& line, char& letter) {
  if (auto* bp = dynamic_cast<qz::qzabp*>(&a)) {
    unit = bp->unit;
    line = bp->line;
    letter = 'B';
    // A breakpoint without a unit marks nothing. The outputs are already overwritten by then, so
    // callers may use them only when the answer is true.
    return unit != nullptr;
  }
  if (auto* tr = dynamic_cast<qz::qzatr*>(&a); tr && tr->triggerKind == 2 && tr->line != 0) {
    unit = tr->unit;
    line = tr->line;
    letter = 'T';
    return unit != nullptr;
  }
  return false;
}

}  // namespace

// Only attributes named in the mask are applied. The pane watches nothing until show is given a
// unit.
SourcePane::SourcePane(UiContext& ui, toolkit::Control editor) : ui_(ui), view_(editor) {
  ed::Attributes a;
  a.mask = ed::Editable | ed::LanguageWord | ed::TabSize;
  a.editable = false;
  a.tabSize = ui_.tabSize();
  a.language = ed::Language::Halvec;
  ui_.pushStatus(ed::set(ui_.session(), view_, a));
  // The numbers are in the text's own margin, with the markers.
  ui_.pushStatus(ed::setLineNumbers(ui_.session(), view_, false));
}

// The observer lists hold this object's address, so it must be taken out of them before it goes.
SourcePane::~SourcePane() { detach(); }

// The flag keeps the pane from being registered twice. Actions already listed get their listener
// here; later ones get it in onAction when the new-action event arrives.
void SourcePane::attach() {
  if (attached_ || !unit_) return;
  attached_ = true;
  unit_->observers.add(kUnitEvents, &SourcePane::onUnit, this);
  if (qz::qzacx* acx = ui_.cx().debugActions.get()) {
    acx->observers.add(qz::kQzacxEvNew, &SourcePane::onAction, this);
    if (acx->actions)
      for (auto& a : *acx->actions) a->listeners.add(kActionEvents, &SourcePane::onAction, this);
  }
}

// Must run while unit_ still points to the unit that was attached, since that is where the
// observer is removed.
void SourcePane::detach() {
  if (!attached_) return;
  attached_ = false;
  if (unit_) unit_->observers.remove(this);
  if (qz::qzacx* acx = ui_.cx().debugActions.get()) {
    acx->observers.remove(this);
    if (acx->actions)
      for (auto& a : *acx->actions) a->listeners.remove(this);
  }
}

// Showing the same unit again does nothing, not even a refresh. For another one the order matters:
// detach needs the old pointer, attach the new one.
void SourcePane::show(qz::qzppu* unit) {
  if (unit == unit_) return;
  detach();
  unit_ = unit;
  marked_ = 0;
  attach();
  refresh();
  // A unit newly shown is seen from its top (setting the text left the
  // caret at its end, past the last line).
  if (unit_) moveCaret(1);
  updateCurrentLine();
}

void SourcePane::refresh() {
  std::string shown;
  if (unit_) {
    common::Env& env = ui_.env();
    common::ErrorFrame quiet(env.errors());
    // A unit whose source cannot be had is shown as empty text.
    const std::string source = qz::qzppugsource(env, *unit_).value_or("");
    int line = 1;
    // A number is written only once a character follows, so "a\nb\n" gets numbers 1 and 2 and no
    // third for the empty end.
    bool atStart = true;
    for (char c : source) {
      if (atStart) {
        shown += numberField(line++);
        shown += "  ";
        atStart = false;
      }
      shown += c;
      if (c == '\n') atStart = true;
    }
    // The counter already holds the next number: after two lines it is 3, and 2 is kept.
    sourceLines_ = line - 1;
  } else {
    sourceLines_ = 0;
  }
  ed::Attributes a;
  a.mask = ed::Text;
  a.text = std::move(shown);
  ui_.pushStatus(ed::set(ui_.session(), view_, a));
  int count = 0;
  ed::lineCount(ui_.session(), view_, count);
  // Index 0 is unused, so a line number is its own index. Each editor line is recorded as showing
  // its plain number, even an empty last one that has none in the text; markActions then finds no
  // difference and leaves it alone.
  shownMargins_.assign(static_cast<std::size_t>(count) + 1, std::string());
  for (int l = 1; l <= count; ++l) shownMargins_[static_cast<std::size_t>(l)] = numberField(l);
  marked_ = 0;
  markActions();
}

// Overwrites as many characters as the new text has. Numbers and markers are both five wide, as in
// "    7" and "B( 7)", so the source behind them does not shift.
void SourcePane::writeMargin(int line, const std::string& text) {
  toolkit::Session& s = ui_.session();
  ed::Attributes keep;
  keep.mask = ed::Caret | ed::Selection;
  ed::get(s, view_, keep);
  // The pane is read-only for the user, not for its own margins.
  ed::Attributes rw;
  rw.mask = ed::Editable;
  rw.editable = true;
  ed::set(s, view_, rw);
  ui_.pushStatus(ed::replace(s, view_, {line, 0}, {line, static_cast<int>(text.size())}, text));
  rw.editable = false;
  ed::set(s, view_, rw);
  // A replace moves the caret; the user's place stays where it was.
  ed::set(s, view_, keep);
}

// Works out what every line should show first, then compares that with what is there, so a marker
// whose action is gone turns back into a number.
void SourcePane::markActions(const void* leaving) {
  if (!unit_) return;
  toolkit::Session& s = ui_.session();
  int count = 0;
  ed::lineCount(s, view_, count);
  std::vector<std::string> margins(static_cast<std::size_t>(count) + 1);
  std::vector<std::uint32_t> flags(static_cast<std::size_t>(count) + 1, 0);
  if (qz::qzacx* acx = ui_.cx().debugActions.get(); acx && acx->actions) {
    for (auto& a : *acx->actions) {
      if (a.get() == leaving) continue;
      qz::qzppu* unit = nullptr;
      int line = 0;
      char letter = 'B';
      if (!actionPlace(*a, unit, line, letter) || unit != unit_ || line < 1 || line > count) continue;
      char buf[16];
      // The remainder keeps the marker at five characters: action 107 shows as B( 7).
      std::snprintf(buf, sizeof buf, "%c(%2d)", letter, a->id % 100);
      // With several actions on a line the last one listed wins. toggleBreakpoint searches from
      // the same end, so a click deletes the action the margin shows.
      margins[static_cast<std::size_t>(line)] = buf;
      flags[static_cast<std::size_t>(line)] = a->enabledWord ? ed::kIconEnabledAction : ed::kIconDisabledAction;
    }
  }
  for (int line = 1; line <= count; ++line) {
    const auto i = static_cast<std::size_t>(line);
    std::uint32_t old = 0;
    ed::lineIcons(s, view_, line, old);
    // The action icons are replaced, but the current-line icon belongs to updateCurrentLine and is
    // carried over.
    const std::uint32_t want = flags[i] | (old & ed::kIconCurrentLine);
    if (want != old) ed::setLineIcons(s, view_, line, want);
    const std::string text = margins[i].empty() ? numberField(line) : margins[i];
    // Only margins that differ are written: a marker change touches its line.
    if (i < shownMargins_.size() && shownMargins_[i] != text) {
      writeMargin(line, text);
      shownMargins_[i] = text;
    }
  }
}

void SourcePane::updateCurrentLine() {
  toolkit::Session& s = ui_.session();
  int line = 0;
  if (unit_) {
    common::Env& env = ui_.env();
    common::ErrorFrame quiet(env.errors());
    qz::qzppu* unit = nullptr;
    std::int32_t at = 0;
    if (qz::qziinframe(env, ui_.interpreter(), -1, unit, at) == 0 && unit == unit_) line = at;
  }
  // With the line unchanged the caret is left alone, so the user can move about while execution
  // stays put.
  if (marked_ == line) return;
  std::uint32_t f = 0;
  if (marked_ && ed::lineIcons(s, view_, marked_, f) == toolkit::Status::Ok)
    ed::setLineIcons(s, view_, marked_, f & ~ed::kIconCurrentLine);
  marked_ = 0;
  int count = 0;
  ed::lineCount(s, view_, count);
  if (line >= 1 && line <= count && ed::lineIcons(s, view_, line, f) == toolkit::Status::Ok) {
    ed::setLineIcons(s, view_, line, f | ed::kIconCurrentLine);
    // Set only once the icon is placed; a line outside the text leaves marked_ at 0.
    marked_ = line;
    ed::Attributes a;
    a.mask = ed::Caret;
    a.caret = {line, kSourceMargin};
    ed::set(s, view_, a);
  }
}

void SourcePane::moveCaret(int line) {
  ed::Attributes a;
  a.mask = ed::Caret;
  a.caret = {line, kSourceMargin};
  ui_.pushStatus(ed::set(ui_.session(), view_, a));
}

void SourcePane::caret(int& line, int& column) const {
  ed::Attributes a;
  a.mask = ed::Caret;
  ed::get(ui_.session(), view_, a);
  // The empty line after the source's last line break is no line of the unit.
  line = sourceLines_ > 0 ? std::min(a.caret.line, sourceLines_) : a.caret.line;
  // Editor column 10 is source column 3; a caret inside the margin counts as column 0.
  column = std::max(0, a.caret.column - kSourceMargin);
}

// Changes no marker itself: the command creates or deletes the action, and the resulting event
// reaches onAction, which marks the lines again.
int SourcePane::toggleBreakpoint(int line) {
  if (!unit_ || line < 1) return qz::kQziinDone;
  // The newest action on this line goes; else a breakpoint is set there.
  if (qz::qzacx* acx = ui_.cx().debugActions.get(); acx && acx->actions) {
    for (auto it = acx->actions->rbegin(); it != acx->actions->rend(); ++it) {
      qz::qzppu* unit = nullptr;
      int at = 0;
      char letter = 'B';
      if (actionPlace(**it, unit, at, letter) && unit == unit_ && at == line) {
        // The command gets the full id, not the two digits shown in the margin.
        const CommandOption opts[] = {{common::msgcode("qzikw", 1), {std::to_string((*it)->id)}}};
        return runCommand(ui_, common::msgcode("qzcdl", 1), opts);
      }
    }
  }
  std::vector<CommandOption> opts = unitOptions(ui_, *unit_);
  opts.push_back({common::msgcode("qzikw", 23), {std::to_string(line)}});
  return runCommand(ui_, common::msgcode("qzcbr", 1), opts);
}

void SourcePane::pressed(int x, int y) {
  ed::Area area = ed::Area::Outside;
  int line = 0;
  // A press that cannot be placed is ignored, and one on the text itself toggles nothing.
  if (ed::hitTest(ui_.session(), view_, x, y, area, line) != toolkit::Status::Ok) return;
  if (area == ed::Area::IconMargin && line > 0) toggleBreakpoint(line);
}

common::MsgCode SourcePane::onUnit(common::Env&, void* data, std::uint32_t bits, void*, void*) {
  auto* self = static_cast<SourcePane*>(data);
  // Destruction is tested first, so a unit that is going is never read for its source again.
  if (bits & qz::kQzppuEvDestroy) self->show(nullptr);
  else self->refresh();
  return 0;
}

common::MsgCode SourcePane::onAction(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto* self = static_cast<SourcePane*>(data);
  auto* action = static_cast<qz::qzaac*>(sender);
  if (bits & qz::kQzacxEvNew) action->listeners.add(kActionEvents, &SourcePane::onAction, self);
  // An action that goes is still listed: it is left out, and any other
  // action on its line marks that line again.
  self->markActions(bits & qz::kQzaacEvDestroy ? action : nullptr);
  return 0;
}

}  // namespace ui
