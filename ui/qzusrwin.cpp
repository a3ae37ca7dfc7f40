// The find-and-replace window.
#include "ui/qzusrwin.h"

#include <algorithm>

#include "common/env.h"
#include "common/regex.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "prefs/resource.h"
#include "toolkit/controls.h"
#include "toolkit/editor.h"
#include "ui/qzucx.h"
#include "ui/qzucxopen.h"
#include "ui/qzupw.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

namespace ui {
namespace {

namespace ed = toolkit::editor;
namespace tc = toolkit::controls;

// Units no search visits: edit copies (searched through their unit),
// built-in units and the stand-ins of units kept elsewhere.
bool searchable(const qz::qzppu& u) {
  return !u.parent && !u.is(qz::kQzppuBuiltin) && !u.is(qz::kQzppuDebugStub) && !u.is(qz::kQzppuStoredStub) &&
         !u.is(qz::kQzppuDependencyStub) && !u.is(qz::kQzppuPreDestroyed);
}

// Whether the unit still belongs to a namespace of the session: the walk
// keeps borrowed pointers and never follows one to a unit that is gone.
bool alive(UiContext& ui, const qz::qzppu* unit) {
  const qz::qzpcx& cx = ui.cx();
  if (!unit || !cx.namespaces) return false;
  for (std::size_t i = 0; i < cx.namespaces->count(); ++i) {
    const qz::qzpns* ns = cx.namespaces->at(i);
    for (std::size_t j = 0; j < ns->units.count(); ++j)
      if (ns->units.at(j) == unit) return true;
  }
  return false;
}

// The unit behind the program-unit editor whose editor control this is.
qz::qzppu* unitShownIn(UiContext& ui, toolkit::Control view) {
  // Null when the control belongs to no program-unit editor; execute then sees a unit other than
  // the one being walked and starts the walk again.
  for (ProgramUnitEditor* e : ui.programUnitEditors)
    if (e->editorView() == view) return e->original();
  return nullptr;
}

std::size_t characters(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

const dialogs::ModuleInfo FindReplaceWindow::kInfo{"qzusr", 11, -1, kClose, kHelp};

// An existing window of the same kind, modal or not, is used again, so its pattern and walk carry
// over. Null means that loading or showing failed.
FindReplaceWindow* FindReplaceWindow::open(UiContext& ui, bool unitMode, bool modal) {
  auto* w = dialogs::findModule<FindReplaceWindow>(ui, modal);
  if (!w) {
    const std::string name = modal ? "qzusr_modal" : "qzusr";
    w = static_cast<FindReplaceWindow*>(dialogs::load(ui, name, &dialogs::make<FindReplaceWindow>, nullptr, modal));
    if (!w) return nullptr;
  }
  w->setUnitMode(unitMode);
  if (w->show()) return nullptr;
  return w;
}

FindReplaceWindow* FindReplaceWindow::find(UiContext& ui, bool modal) {
  return dialogs::findModule<FindReplaceWindow>(ui, modal);
}

void FindReplaceWindow::setUnitMode(bool on) {
  // A walk belongs to the mode it began in, so a change of mode makes the next press start from a
  // first unit.
  if (on != unitMode_) restart_ = true;
  unitMode_ = on;
  // The title names the mode.
  common::ErrorFrame quiet(owner().env().errors());
  std::string title;
  if (qz::qzpstfind(owner().env(), owner().cx(), 0, common::msgcode("qzusr", on ? 2 : 1), title, 79) == 0)
    session().setTitle(window(), title);
  updateButtons();
}

void FindReplaceWindow::focusPattern() {
  if (toolkit::Control c = control(kPattern)) tc::focusSelect(session(), c);
}

// Unlike prepareOpen, this also clears both check boxes.
void FindReplaceWindow::prepare() {
  setChecked(kRegex, false);
  setChecked(kCase, false);
  focusPattern();
  updateButtons();
}

void FindReplaceWindow::prepareOpen() {
  focusPattern();
  updateButtons();
}

void FindReplaceWindow::updateButtons() {
  toolkit::Session& s = session();
  const toolkit::Control t = owner().currentSourceView;
  // The remembered view may have lost its widget, so that is tested before the toolkit is asked
  // whether it is an editor.
  const bool searchable = t && s.widget(t) && ed::isEditor(s, t);
  bool editable = false;
  if (searchable) {
    ed::Attributes a;
    a.mask = ed::Editable;
    editable = ed::get(s, t, a) == toolkit::Status::Ok && a.editable;
  }
  auto enable = [&](int index, bool on) {
    if (toolkit::Control c = control(index)) s.setSensitive(c, on);
  };
  // In unit mode Find and Replace All need no active editor, because the walk opens one itself.
  // Replace acts on a selection, so it needs an editable one in either mode.
  enable(kFind, searchable || unitMode_);
  enable(kReplace, editable);
  enable(kReplaceAll, editable || unitMode_);
  const bool findFirst = searchable || unitMode_;
  // Exactly one of the two is asked to be the default button: Find when it can run, otherwise
  // Close.
  if (toolkit::Control c = control(kFind)) tc::setDefaultButton(s, c, findFirst);
  if (toolkit::Control c = control(kClose)) tc::setDefaultButton(s, c, !findFirst);
}

void FindReplaceWindow::button(int index) {
  switch (index) {
    case kFind: execute(Operation::find); break;
    case kReplace: execute(Operation::replace); break;
    case kReplaceAll: execute(Operation::replaceAll); break;
    default: break;
  }
}

void FindReplaceWindow::other(toolkit::Event& e) {
  using toolkit::EventCode;
  switch (e.code) {
    // A new pattern makes the units already visited worth searching again, so the walk restarts.
    // Editing the replacement changes no match and lets the walk go on.
    case EventCode::FieldEdited:
      if (e.view == control(kPattern)) restart_ = true;
      break;
    case EventCode::CheckChanged:
      restart_ = true;
      break;
    case EventCode::Activated:
      updateButtons();
      break;
    default:
      break;
  }
}

// Returns the number of the pressed button; callers take 1 as consent. An alert that could not be
// run gives 0 and so counts as a refusal.
int FindReplaceWindow::ask(std::string_view alert) {
  UiContext& u = owner();
  if (u.confirmHook) return u.confirmHook(0, alert, 2);
  int button = 0;
  return u.runAlert(alert, "", button) == toolkit::Status::Ok ? button : 0;
}

// Takes a snapshot of the active editor; step works on this copy and its character offsets. On
// false an error has been reported, and lastView_ is unchanged.
bool FindReplaceWindow::readTarget(Target& t) {
  toolkit::Session& s = session();
  t.view = owner().currentSourceView;
  if (!t.view || !s.widget(t.view)) return fail(2), false;
  if (!ed::isEditor(s, t.view)) return fail(3), false;
  ed::Attributes a;
  a.mask = ed::Text | ed::Selection | ed::Caret | ed::Editable;
  if (status(ed::get(s, t.view, a))) return false;
  const TextLines lines(a.text);
  if (a.selectionStart == a.selectionEnd) {
    t.selectionStart = t.selectionEnd = lines.offset(a.caret);
  } else {
    // The two ends are put in order, since step compares them with a match whose first character
    // comes before its end.
    const std::size_t x = lines.offset(a.selectionStart), y = lines.offset(a.selectionEnd);
    t.selectionStart = std::min(x, y);
    t.selectionEnd = std::max(x, y);
  }
  t.text = std::move(a.text);
  t.editable = a.editable;
  // execute compares this with the active view on the next press to notice that the user has moved
  // to another editor.
  lastView_ = t.view;
  return true;
}

// Runs one operation from `start` without asking the user anything; wrapping and moving between
// units are left to the callers. `t` must match the editor's present contents.
FindReplaceWindow::Result FindReplaceWindow::step(Operation op, const SearchOptions& o, Target& t,
                                                  std::size_t start) {
  toolkit::Session& s = session();
  common::Env& env = owner().env();
  const std::string replacement = text(kReplacement);
  const TextLines lines(t.text);
  if (op == Operation::replaceAll) {
    // One pass over the copy: replacements are never searched again, and
    // the span from the first match to the last goes in as one change.
    auto r = replaceFrom(env, t.text, o, replacement, start);
    if (!r) return Result::failed;
    if (r->count == 0) return Result::notFound;
    // There are matches but the text cannot be changed: reporting found keeps wrap from offering
    // another pass.
    if (!t.editable) return Result::found;
    if (status(ed::replace(s, t.view, lines.position(r->first), lines.position(r->end), r->text)))
      return Result::failed;
    ed::replaceDone(s, t.view);
    // Adds up, because one press may replace in several units; execute sets it to 0 at the start
    // of a Replace All.
    replaced_ += r->count;
    return Result::found;
  }
  const bool hasSelection = t.selectionStart != t.selectionEnd;
  // Only Find passes over an empty match at the end of the selection. Replace starts at the
  // selection's beginning and must see whatever matches there.
  const FoundMatch m = findAfter(env, t.text, o, start, op == Operation::find && hasSelection);
  if (m.status == FoundMatch::failed) return Result::failed;
  if (m.status == FoundMatch::none) return Result::notFound;
  // Replace changes text only when the selection is exactly the match. Otherwise it falls through
  // and selects the match, so a second press can replace it.
  if (op == Operation::replace && t.editable && hasSelection && t.selectionStart == m.first &&
      t.selectionEnd == m.end) {
    if (status(ed::replace(s, t.view, lines.position(m.first), lines.position(m.end), replacement)))
      return Result::failed;
    ed::replaceDone(s, t.view);
    // The replacement is selected: positions after it come from the new text.
    const std::size_t b0 = common::TextPos::at(t.text, m.first).bytes, b1 = common::TextPos::at(t.text, m.end).bytes;
    // The copy is changed like the editor, so that line starts are right even when the replacement
    // holds newlines. A match at 3 to 6 replaced by "ab\nc" leaves 3 to 7 selected.
    t.text.replace(b0, b1 - b0, replacement);
    return selectRange(owner(), t.view, TextLines(t.text), m.first, m.first + characters(replacement))
               ? Result::replaced
               : Result::failed;
  }
  if (!selectRange(owner(), t.view, lines, m.first, m.end)) return Result::failed;
  status(s.raise(s.windowOf(t.view)));
  return Result::found;
}

// Offers the pass from the beginning only when nothing was found. A search that began at 0 has
// already covered the text, so it goes straight to the closing message; declining the offer skips
// that message.
FindReplaceWindow::Result FindReplaceWindow::wrap(Operation op, const SearchOptions& o, Target& t, std::size_t start,
                                                  Result r) {
  if (r != Result::notFound) return r;
  if (start != 0) {
    if (ask("qzusr_continue") != 1) return r;
    r = step(op, o, t, 0);
    if (r != Result::notFound) return r;
  }
  ask("qzusr_endsearch");
  return r;
}

// Order matters: the pattern is checked first, then unit mode makes sure the right unit is open,
// and only then is the active editor read, since openUnit may change which one that is.
common::MsgCode FindReplaceWindow::execute(Operation op) {
  common::Env& env = owner().env();
  const int before = env.errors().count();
  // Errors that were there before this press are not reported as its result; with none added the
  // result is 0, also when nothing was found.
  auto newest = [&]() -> common::MsgCode { return env.errors().count() > before ? env.errors().last() : 0; };
  const SearchOptions o{text(kPattern), checked(kRegex), checked(kCase)};
  if (o.pattern.empty()) return fail(5);
  // A pattern the engine refuses is refused before anything moves (the
  // engine's reason stays beneath).
  if (findIn(env, "", o, 0).status == FoundMatch::failed) return fail(o.regex ? 6 : 4);
  if (op == Operation::replaceAll) replaced_ = 0;
  if (unitMode_) {
    // The walk goes on only while the active view is the one last searched and still shows unit_.
    // If the user went to another editor, a new walk begins.
    if (!restart_ && (owner().currentSourceView != lastView_ || !unit_ ||
                      unitShownIn(owner(), owner().currentSourceView) != unit_))
      restart_ = true;
    if (restart_) {
      qz::qzppu* first = nextUnit(nullptr);
      if (!first || !openUnit(*first)) return newest();
      // Cleared only once a unit is open, so a press that failed to open one starts the walk
      // afresh next time.
      restart_ = false;
    }
  } else {
    restart_ = false;
  }
  Target t;
  if (!readTarget(t)) return newest();
  const bool hasSelection = t.selectionStart != t.selectionEnd;
  // Find starts behind the selection. Replace and Replace All start at its beginning, so a
  // selected match is included: with 3 to 6 selected, Find starts at 6 and the others at 3.
  const std::size_t start = op == Operation::find || !hasSelection ? t.selectionEnd : t.selectionStart;
  Result r = step(op, o, t, start);
  if (r == Result::failed) return newest();
  if (!unitMode_) {
    r = wrap(op, o, t, start, r);
    // Replace goes on to the next match at once.
    if (r == Result::replaced) execute(Operation::find);
  } else if (r != Result::notFound && op != Operation::replaceAll) {
    // Goes one level deep only, as a Find never returns replaced.
    if (r == Result::replaced) execute(Operation::find);
  } else {
    // Reached when the unit has no further match, and after every Replace All that did not fail,
    // since that goes through all units.
    nextUnits(op, o);
  }
  // Selecting a match raised the editor's window, so this window is brought back to the front for
  // the next press.
  status(session().raise(window()));
  return newest();
}

// Each round asks, opens and searches one unit. openUnit moves unit_ on, which is what makes the
// next round advance. Find and Replace stop at the first match, Replace All runs until the units
// or the user's consent end.
void FindReplaceWindow::nextUnits(Operation op, const SearchOptions& o) {
  for (;;) {
    qz::qzppu* next = nextUnit(unit_);
    if (!next) {
      ask("qzusr_endsearch");
      restart_ = true;
      return;
    }
    if (ask("qzusr_searchnext") != 1 || !openUnit(*next)) {
      restart_ = true;
      return;
    }
    // A unit just opened is searched from its beginning.
    Target t;
    if (!readTarget(t)) return;
    // openUnit left no selection, so Replace can only select a match here, not change it.
    const Result r = step(op, o, t, 0);
    if (r == Result::failed) return;
    if (r != Result::notFound && op != Operation::replaceAll) return;
  }
}

bool FindReplaceWindow::openUnit(qz::qzppu& unit) {
  ProgramUnitEditor* e = openProgramUnitEditor(owner(), unit);
  if (!e) return false;
  ed::Attributes a;
  a.mask = ed::Caret | ed::Selection;
  // The caret goes to the start of the text with nothing selected, so a reading of the editor
  // after this begins at offset 0.
  a.caret = a.selectionStart = a.selectionEnd = {1, 0};
  if (status(ed::set(session(), e->editorView(), a))) return false;
  // readTarget searches whatever view is stored here, so it must be set before the unit can be
  // searched.
  owner().currentSourceView = e->editorView();
  unit_ = qz::qzppuzero(&unit);
  return true;
}

qz::qzppu* FindReplaceWindow::nextUnit(qz::qzppu* after) {
  // A walk set from outside replaces the default one entirely, and units_ is then not used.
  if (next_) return next_(owner(), after);
  if (after) {
    // The list is made once per walk, so units destroyed since then are skipped here. If `after`
    // is not in the list, the walk is over.
    const auto it = std::find(units_.begin(), units_.end(), after);
    for (auto i = it == units_.end() ? units_.end() : it + 1; i != units_.end(); ++i)
      if (alive(owner(), *i)) return *i;
    return nullptr;
  }
  // From the unit of the frontmost program-unit editor, else the session's
  // current unit.
  qz::qzppu* start = nullptr;
  for (toolkit::Window w : owner().registry()) {
    for (ProgramUnitEditor* e : owner().programUnitEditors)
      if (e->window() == w && session().isShown(w) && e->original()) start = e->original();
    if (start) break;
  }
  if (!start && owner().cx().currentUnit) start = qz::qzppuzero(owner().cx().currentUnit);
  if (!start || !alive(owner(), start)) return nullptr;
  buildUnitList(*start);
  // buildUnitList leaves at least the starting unit in the list, so front() is valid.
  return units_.front();
}

void FindReplaceWindow::buildUnitList(qz::qzppu& start) {
  units_.clear();
  if (start.ns) {
    const common::List<qz::qzppu>& all = start.ns->units;
    // The count itself stands for "not found", as no index can reach it.
    std::size_t from = all.count();
    for (std::size_t i = 0; i < all.count(); ++i)
      if (all.at(i) == &start) from = i;
    // From the starting unit to the end, then from the beginning up to it.
    if (from < all.count())
      for (std::size_t k = 0; k < all.count(); ++k) {
        // With units A, B, C, D and a start at C, `from` is 2 and the order is C, D, A, B. If the
        // start is itself not searchable it is left out, and the check below then reduces the list
        // to it alone.
        qz::qzppu* u = all.at((from + k) % all.count());
        if (searchable(*u) && std::find(units_.begin(), units_.end(), u) == units_.end()) units_.push_back(u);
      }
  }
  // A unit outside its namespace's list is the only one visited.
  if (units_.empty() || units_.front() != &start) units_.assign(1, &start);
}

}  // namespace ui
