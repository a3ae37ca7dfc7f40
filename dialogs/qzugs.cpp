// The global search and replace dialog.
#include "dialogs/qzugs.h"

#include <QWidget>

#include <algorithm>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "prefs/resource.h"
#include "toolkit/controls.h"
#include "toolkit/editor.h"
#include "toolkit/workbox.h"
#include "ui/qzupw.h"
#include "ui/qzucx.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

namespace dialogs {
namespace {

namespace tc = toolkit::controls;

std::string label(ui::UiContext& ui, qz::qzppu& unit) {
  common::ErrorFrame quiet(ui.env().errors());
  // A unit whose name cannot be had is still listed, as "?".
  return qz::qzppugname(ui.env(), ui.cx(), unit).value_or("?");
}

// Stores a text as the unit's newest edit copy's source.
common::MsgCode putText(ui::UiContext& ui, qz::qzppu& unit, const std::string& text) {
  // textOf reads from the same newest copy, so the byte places found by a search fit the text that
  // is replaced here.
  qz::qzppu* target = qz::qzppulast(&unit);
  qz::qzppuattrs u;
  u.words(qz::pa::kSource | qz::pa::kSourceLength);
  u.source.text = text.c_str();
  u.source.length = text.size();
  return qz::qzppusset(ui.env(), ui.cx(), *target, u, 1) ? ui.env().errors().last() : 0;
}

std::string textOf(ui::UiContext& ui, qz::qzppu& unit) {
  return qz::qzppugsource(ui.env(), *qz::qzppulast(&unit)).value_or("");
}

// A text of the module formatted with its arguments; empty when it cannot
// be had.
std::string formatted(ui::UiContext& ui, int number, std::span<const std::string_view> args, std::size_t room) {
  common::ErrorFrame quiet(ui.env().errors());
  std::string format, out;
  if (qz::qzpstfind(ui.env(), ui.cx(), 0, common::msgcode("qzugs", number), format, 79) ||
      qz::qzxstprintf(ui.env(), out, room, format, args, {}))
    return {};
  return out;
}

}  // namespace

// After 0x6099 comes 0x6100, so the codes do not run on as hexadecimal numbers and cannot be
// reckoned from an offset. The escapes are two characters each: "\\n" puts a backslash and an n
// into the field, not a line break.
std::string_view regexToken(std::uint16_t command) {
  switch (command) {
    case 0x6090: return ".";
    case 0x6091: return "[]";
    case 0x6092: return "[~]";
    case 0x6093: return "()";
    case 0x6094: return "|";
    case 0x6095: return "*";
    case 0x6096: return "+";
    case 0x6097: return "\\n";
    case 0x6098: return "\\t";
    case 0x6099: return "\\b";
    case 0x6100: return "\\w";
    default: return "";
  }
}

namespace {

}  // namespace

// There is no accept control, hence the -1; the work starts from button().
const ModuleInfo GlobalSearch::kInfo{"qzugs", 18, -1, kCancel, kHelp};

GlobalSearch::GlobalSearch(ui::UiContext& ui) : Dialog(ui, kInfo) {}
// The namespaces hold this dialog as observer data, so they must let go of it before it is
// destroyed.
GlobalSearch::~GlobalSearch() { unwatchNamespaces(); }

GlobalSearch* GlobalSearch::open(ui::UiContext& ui) { return openModule<GlobalSearch>(ui); }

void GlobalSearch::prepare() {
  setChecked(kRegex, false);
  setChecked(kCase, false);
  clearResults();
  setText(kStatus, "");
  // Every namespace of the session, each row selected.
  unwatchNamespaces();
  std::vector<std::string>& labels = labels_;
  qz::qzpcx& cx = owner().cx();
  if (cx.namespaces)
    for (std::size_t i = 0; i < cx.namespaces->count(); ++i) {
      qz::qzpns* ns = cx.namespaces->at(i);
      // The owners' namespace and the database schemas under it hold no
      // client units: they are the session's own bookkeeping.
      if (!ns || (cx.ownersNamespace && (ns == cx.ownersNamespace || ns->parent == cx.ownersNamespace))) continue;
      std::string label = qz::qzpnspath(owner().env(), *ns);
      if (label.empty()) continue;
      // Both vectors grow together, so list row i stands for namespaces_[i]. chosenUnits and
      // onNamespace rely on this, which is why a namespace without a label is left out of both.
      namespaces_.push_back(ns);
      labels.push_back(std::move(label));
      // A namespace deleted or renamed while the dialog is up changes its row.
      ns->observers.add(qz::kQzpnsEvDestroy | qz::kQzpnsEvRenamed, &onNamespace, this);
    }
  tc::setItems(session(), control(kNamespaces), labels);
  // Three namespaces give the rows 0, 1 and 2.
  std::vector<int> all(labels.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  tc::setSelected(session(), control(kNamespaces), all);
  if (toolkit::Control c = control(kFind)) tc::focusSelect(session(), c);
}

std::vector<qz::qzppu*> GlobalSearch::chosenUnits() {
  std::vector<int> rows;
  tc::selected(session(), control(kNamespaces), rows);
  std::vector<qz::qzppu*> units;
  for (int r : rows) {
    // The row can be used as an index because onNamespace removes the list row and the vector
    // entry together.
    qz::qzpns* ns = namespaces_[static_cast<std::size_t>(r)];
    for (std::size_t i = 0; i < ns->units.count(); ++i) {
      qz::qzppu* u = ns->units.at(i);
      // Edit copies are searched through the unit they were opened from.
      if (u->parent || u->is(qz::kQzppuBuiltin)) continue;
      units.push_back(u);
    }
  }
  return units;
}

void GlobalSearch::clearResults() {
  // The results are the only record of which units are watched, so the observers are removed
  // before the vector is cleared. A unit already gone is null and is skipped.
  for (Result& r : results_)
    if (r.unit) r.unit->observers.remove(this);
  results_.clear();
  // An empty list has no selection, so Replace and Edit stay disabled until a row is picked.
  tc::setItems(session(), control(kResults), {});
  for (int b : {int{kReplace}, int{kEdit}})
    if (toolkit::Control c = control(b)) session().setSensitive(c, false);
}

void GlobalSearch::showResults() {
  std::vector<std::string> lines;
  for (const Result& r : results_) {
    // A unit that is gone keeps a row with its name alone, so that row numbers go on matching the
    // indices of results_.
    if (!r.unit) {
      lines.push_back(r.name);
      continue;
    }
    lines.push_back(resultLine(r.name, r.match, textOf(owner(), *r.unit)));
  }
  tc::setItems(session(), control(kResults), lines);
}

// Serves three callers: find (false, null), replace all (true, null) and replace selected (false,
// a list). The list limits both the units visited and the matches replaced.
common::MsgCode GlobalSearch::run(bool replaceEvery, const std::vector<const Result*>* only) {
  common::Env& env = owner().env();
  // The search is set up before anything is cleared, so a pattern that is refused leaves the old
  // results in place.
  std::optional<TextSearch> search = TextSearch::create(env, text(kFind), checked(kRegex), checked(kCase));
  if (!search) return env.errors().last();
  const std::string replacement = text(kReplacement);
  const bool replacing = replaceEvery || only;
  std::vector<qz::qzppu*> units;
  // A unit with several selected rows is taken once; its chosen matches are then replaced together
  // in one pass.
  if (only) {
    for (const Result* r : *only)
      if (r->unit && std::find(units.begin(), units.end(), r->unit) == units.end()) units.push_back(r->unit);
  } else {
    units = chosenUnits();
  }
  // For selected rows the old list stays until the replacing is done, and is rebuilt further down.
  if (!only) clearResults();
  replaced_ = 0;
  int matches = 0;
  common::MsgCode failed = 0;
  // One unit a step; a failing step ends the run with its error.
  const auto searchUnit = [&](qz::qzppu* unit) -> common::MsgCode {
    const std::string before = textOf(owner(), *unit);
    std::optional<std::vector<TextMatch>> found = search->findAll(env, before);
    if (!found) return env.errors().last();
    matches += static_cast<int>(found->size());
    if (!replacing) {
      // One observer for each unit with matches is enough: onUnit goes through all results of that
      // unit.
      if (!found->empty()) unit->observers.add(qz::kQzppuEvDestroy, &onUnit, this);
      for (const TextMatch& m : *found) results_.push_back({unit, label(owner(), *unit), m});
      return 0;
    }
    std::vector<TextMatch> chosen;
    for (const TextMatch& m : *found) {
      // The text is searched afresh, and a selected row is recognised by unit, line and column. A
      // row listed at 3/7 is replaced only if a match still starts at 3/7.
      const bool selected = !only || std::any_of(only->begin(), only->end(), [&](const Result* r) {
        return r->unit == unit && r->match.line == m.line && r->match.column == m.column;
      });
      if (selected) chosen.push_back(m);
    }
    if (chosen.empty()) return 0;
    const std::string after = replaceMatches(before, chosen, replacement);
    // The unit's kind and name come from its text: a replacement that would
    // change them would rename or retype the unit behind the user's back.
    if (unitHead(after) != unitHead(before)) {
      // The refusal is remembered in failed but the step returns 0, so the remaining units are
      // still handled. The unit itself keeps its text unchanged.
      env.errors().push(kGsRenames, {label(owner(), *unit)});
      failed = kGsRenames;
      return 0;
    }
    // The count grows only after the text is stored, so it never includes a replacement that
    // failed.
    if (common::MsgCode rc = putText(owner(), *unit, after)) return rc;
    replaced_ += static_cast<int>(chosen.size());
    return 0;
  };
  // The progress box: one unit a step, Stop keeps what was found so far.
  const std::string count = std::to_string(units.size());
  const std::string find = text(kFind);
  const std::string_view searchArgs[] = {find, count};
  const std::string_view replaceArgs[] = {replacement};
  toolkit::WorkBoxTexts box{formatted(owner(), 2, {}, 128), formatted(owner(), 3, searchArgs, 128),
                            formatted(owner(), 5, {}, 128)};
  if (replacing) box.lines += "\n" + formatted(owner(), 7, replaceArgs, 128);
  std::size_t next = 0;
  common::MsgCode stepError = 0;
  const toolkit::Status ran = toolkit::runWorkBox(session(), box, [&]() -> int {
    // With no units this ends the run before the division below. A failed step still returns its
    // percentage, and the next call ends the run.
    if (next >= units.size() || stepError) return -1;
    stepError = searchUnit(units[next++]);
    // next has already moved on, so four units report 25, 50, 75 and 100.
    return static_cast<int>(next * 100 / units.size());
  });
  // Matches listed up to the failing unit are still shown, but the status line is left as it was.
  if (stepError) {
    showResults();
    return stepError;
  }
  // Stop undoes nothing: units already replaced keep their new text.
  const bool stopped = ran == toolkit::Status::Cancelled;
  if (only) {
    // The places moved: search again, so the list shows where matches are now.
    clearResults();
    // This covers all units of the namespaces selected now, not only those just changed, so the
    // new list can hold other units than the old one.
    for (qz::qzppu* unit : chosenUnits()) {
      const std::string now = textOf(owner(), *unit);
      if (auto found = search->findAll(env, now)) {
        if (!found->empty()) unit->observers.add(qz::kQzppuEvDestroy, &onUnit, this);
        for (const TextMatch& m : *found) results_.push_back({unit, label(owner(), *unit), m});
      }
    }
  }
  showResults();
  const int total = replacing ? replaced_ : matches;
  const std::string n = std::to_string(total);
  const std::string_view args[] = {n};
  // One match or replacement has a sentence of its own.
  const int said = total == 1 ? (replacing ? 9 : 8) : (replacing ? 4 : 1);
  // A stopped replacement of selected rows still reports its count; the other two kinds of run
  // show the text for a stop.
  setText(kStatus, stopped && !only ? formatted(owner(), 6, {}, 80) : formatted(owner(), said, args, 80));
  return failed;
}

common::MsgCode GlobalSearch::findAll() { return run(false, nullptr); }

common::MsgCode GlobalSearch::replaceSelected() {
  std::vector<int> rows;
  tc::selected(session(), control(kResults), rows);
  // The results are copied because run clears and rebuilds results_. The pointers in only lead
  // into keep, so keep must not grow once they are taken.
  std::vector<Result> keep;
  for (int r : rows) keep.push_back(results_[static_cast<std::size_t>(r)]);
  // Rows of units that are gone are left out; edit, by contrast, stops at them with an error.
  std::vector<const Result*> only;
  for (const Result& r : keep)
    if (r.unit) only.push_back(&r);
  const common::MsgCode rc = run(false, &only);
  acknowledgeReplaced();
  return rc;
}

void GlobalSearch::acknowledgeReplaced() {
  const std::string n = std::to_string(replaced_);
  const std::string_view args[] = {n};
  owner().ack(common::msgcode("qzugs", 2), args);
}

common::MsgCode GlobalSearch::replaceAll() {
  // A no ends here with 0 and leaves texts and results untouched.
  if (!owner().confirm(common::msgcode("qzugs", 1))) return 0;
  const common::MsgCode rc = run(true, nullptr);
  acknowledgeReplaced();
  return rc;
}

common::MsgCode GlobalSearch::cancel() {
  // Clearing the results also takes this dialog off the units it watched.
  clearResults();
  setText(kStatus, "");
  return close();
}

common::MsgCode GlobalSearch::edit(std::span<const int> rows) {
  for (int row : rows) {
    // Rows outside the results are passed over without an error.
    if (row < 0 || static_cast<std::size_t>(row) >= results_.size()) continue;
    const Result& r = results_[static_cast<std::size_t>(row)];
    // Rows before this one have already been opened in the editor; those after it are not.
    if (!r.unit) {
      owner().env().errors().push(kGsGone, {r.name});
      return kGsGone;
    }
    // The editor is made on first use and then serves every later row and call.
    if (!editor_) editor_ = std::make_unique<ui::ProgramUnitEditor>(owner());
    if (!editor_->loaded()) return owner().env().errors().last();
    editor_->open(*r.unit);
    toolkit::editor::Attributes a;
    a.mask = toolkit::editor::Caret;
    // The caret counts columns from 0 and a match from 1, while lines agree: a match at 3/7 puts
    // the caret at {3, 6}.
    a.caret = {r.match.line, r.match.column - 1};
    if (common::MsgCode rc = status(toolkit::editor::set(session(), editor_->editorView(), a))) return rc;
  }
  return 0;
}

common::MsgCode GlobalSearch::editSelected() {
  std::vector<int> rows;
  tc::selected(session(), control(kResults), rows);
  return edit(rows);
}

void GlobalSearch::showTokens() {
  const toolkit::Control at = control(kTokens);
  QWidget* w = session().widget(at);
  if (!w) return;
  prefs::LoadError error;
  std::uint16_t chosen = 0;
  // The chosen token arrives as a popup command event.
  const toolkit::Status st = session().showPopup(owner().layouts(), "qzugs_exp", at, 0, w->height(), {}, chosen, error);
  if (st == toolkit::Status::LayoutError) owner().env().errors().push(ui::kUcxNoLayout, {"qzugs_exp", error.describe()});
}

void GlobalSearch::button(int index) {
  if (index == kFindAll) findAll();
  else if (index == kReplaceAll) replaceAll();
  else if (index == kReplace) replaceSelected();
  else if (index == kEdit) editSelected();
  else if (index == kTokens) showTokens();
}

void GlobalSearch::other(toolkit::Event& e) {
  if (e.code == toolkit::EventCode::ListSelection && e.view == control(kResults)) {
    std::vector<int> rows;
    tc::selected(session(), control(kResults), rows);
    // These two work on selected rows, so they follow the selection.
    for (int b : {int{kReplace}, int{kEdit}})
      if (toolkit::Control c = control(b)) session().setSensitive(c, !rows.empty());
  } else if (e.code == toolkit::EventCode::ListActivated && e.view == control(kResults)) {
    std::vector<int> rows;
    tc::selected(session(), control(kResults), rows);
    // Activating opens the first selected row only, even when several are selected.
    if (!rows.empty()) edit(std::span<const int>(rows.data(), 1));
  } else if (e.code == toolkit::EventCode::PopupCommand) {
    status(tc::insertText(session(), control(kFind), regexToken(static_cast<std::uint16_t>(e.word2))));
  }
}

void GlobalSearch::unwatchNamespaces() {
  // The observers go first, while the pointers to the namespaces are still held.
  for (qz::qzpns* ns : namespaces_) ns->observers.remove(this);
  namespaces_.clear();
  labels_.clear();
}

common::MsgCode GlobalSearch::onNamespace(common::Env& env, void* data, std::uint32_t bits, void* sender, void*) {
  auto* d = static_cast<GlobalSearch*>(data);
  auto* ns = static_cast<qz::qzpns*>(sender);
  const auto it = std::find(d->namespaces_.begin(), d->namespaces_.end(), ns);
  if (it == d->namespaces_.end()) return 0;
  const std::size_t row = static_cast<std::size_t>(it - d->namespaces_.begin());
  toolkit::Session& s = d->session();
  const toolkit::Control list = d->control(kNamespaces);
  std::vector<int> selected;
  // The selection is read before the rows are set anew, so that it can be corrected and put back
  // at the end.
  tc::selected(s, list, selected);
  if (bits & qz::kQzpnsEvDestroy) {
    ns->observers.remove(d);
    d->namespaces_.erase(it);
    d->labels_.erase(d->labels_.begin() + static_cast<std::ptrdiff_t>(row));
    // The rows after it move up one; the others keep their selection.
    std::erase(selected, static_cast<int>(row));
    // With rows 0, 2 and 3 selected and row 2 gone, 0 stays and 3 becomes 2.
    for (int& r : selected)
      if (r > static_cast<int>(row)) --r;
  } else if (bits & qz::kQzpnsEvRenamed) {
    d->labels_[row] = qz::qzpnspath(env, *ns);
  }
  tc::setItems(s, list, d->labels_);
  tc::setSelected(s, list, selected);
  return 0;
}

common::MsgCode GlobalSearch::onUnit(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto* d = static_cast<GlobalSearch*>(data);
  // The entries are set to null, not erased, so the rows on screen keep their indices. A later
  // edit of such a row then reports kGsGone.
  if (bits & qz::kQzppuEvDestroy)
    for (Result& r : d->results_)
      if (r.unit == sender) r.unit = nullptr;
  return 0;
}

}  // namespace dialogs
