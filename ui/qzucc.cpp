// Help files, cue cards and the application-window helpers.
#include "ui/qzucc.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <filesystem>

#include "common/env.h"
#include "core/environment.h"
#include "prefs/filesearch.h"
#include "ui/qzucx.h"

namespace ui {
namespace {

// Finds the help documents on disk, runs the cue-card window and brings session windows to the
// front. helpFilePath turns a file's enum value into a name and tries it in the language
// directories; showCueCards depends on it and keeps its window in ui.cueCards until closeCueCards
// empties that. The window helpers start from Qt's active window and fall back on a fresh list of
// the shown session windows.
std::string_view fileName(HelpFile f) {
  switch (f) {
    case HelpFile::Help: return "qzhelp.html";
    case HelpFile::CueCards: return "qzcue.html";
    case HelpFile::Documents: return "z9qdoc.html";
    case HelpFile::QuickTour: return "qztour.html";
  }
  return "";
}

// The shown windows of the session, in the order they were made.
std::vector<std::pair<toolkit::Window, QWidget*>> shown(toolkit::Session& s) {
  std::vector<std::pair<toolkit::Window, QWidget*>> out;
  for (toolkit::Window w : s.windows())
    if (QWidget* q = s.widget(w); q && s.isShown(w)) out.emplace_back(w, q);
  return out;
}

void toFront(QWidget* w) {
  w->raise();
  w->activateWindow();
}

}  // namespace

std::optional<std::string> helpFilePath(UiContext& ui, HelpFile file) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(prefs::resourceRoot()) / "qz";
  // The session's language first (the territory of the locale setting).
  std::vector<std::string> languages;
  if (const std::optional<std::string> lang = core::getEnv("LANG")) {
    const std::size_t us = lang->find('_');
    // "de_AT.UTF-8" gives "AT". The size check makes sure two characters follow the underscore; a
    // setting such as "C" adds nothing and leaves US alone.
    if (us != std::string::npos && lang->size() >= us + 3) languages.push_back(lang->substr(us + 1, 2));
  }
  languages.emplace_back("US");
  for (const std::string& l : languages) {
    std::error_code ec;
    const fs::path p = root / l / fileName(file);
    // The error_code form reports a missing directory as false instead of throwing, so the loop
    // goes on to the next language.
    if (fs::is_regular_file(p, ec)) return p.string();
  }
  ui.env().errors().push(kUhfNotFound, {fileName(file)});
  return std::nullopt;
}

common::MsgCode showCueCards(UiContext& ui) {
  toolkit::Session& s = ui.session();
  // A closed cue-card window is merely hidden and still has its widget, so it is used again. A new
  // one is opened when there was none or it has been destroyed.
  if (!s.widget(ui.cueCards)) {
    const std::optional<std::string> path = helpFilePath(ui, HelpFile::CueCards);
    if (!path) return kUhfNotFound;
    toolkit::Window w;
    if (common::MsgCode rc = ui.pushStatus(s.openCueCards(*path, "Cue Cards", w))) return rc;
    // Stored after the open succeeded, so a failure leaves no half-made window behind in the
    // context.
    ui.cueCards = w;
    // Links out of the cards lead into the help; the close box (and Escape,
    // Ctrl+W, which close the window) puts the cards away, as for Help.
    s.addWindowHandler(w, [&ui](toolkit::Session& ss, toolkit::Event& e) {
      using toolkit::EventCode;
      if (e.code == EventCode::LinkFollowed) ui.help(e.text);
      else if (e.code == EventCode::CloseBox || e.code == EventCode::CloseRequest) ui.pushStatus(ss.hide(e.window));
      ui.showErrors();
    });
  }
  return ui.pushStatus(s.showCueCard(ui.cueCards, "start"));
}

void closeCueCards(UiContext& ui) {
  if (ui.session().widget(ui.cueCards)) ui.session().destroy(ui.cueCards);
  // Emptied in either case, so the next showCueCards opens a new window.
  ui.cueCards = {};
}

void activateApplication(toolkit::Session& s) {
  if (QWidget* active = QApplication::activeWindow()) {
    toFront(active);
    return;
  }
  const auto windows = shown(s);
  // The last shown window in the session's order stands in when none is active.
  if (!windows.empty()) toFront(windows.back().second);
}

void closeWindowLater(toolkit::Session& s, toolkit::Window w) {
  QWidget* q = s.widget(w);
  if (!q) return;
  // The handle is checked again when the request runs: a stale one is refused.
  QTimer::singleShot(0, q, [&s, w] { s.requestClose(w); });
}

void menuAccelerator(toolkit::Session& s, char key) {
  QWidget* target = QApplication::activeWindow();
  if (!target) {
    const auto windows = shown(s);
    if (windows.empty()) return;
    target = windows.back().second;
  }
  // The cast matters because tolower is undefined for negative values other than EOF, which a
  // plain char can hold.
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(key)));
  if (lower < 'a' || lower > 'z') return;
  // Qt's letter keys are consecutive: 'F' becomes 'f', 5 past 'a', and so Key_F.
  const int code = Qt::Key_A + (lower - 'a');
  const QString text(QChar::fromLatin1(lower));
  // The three events imitate one Alt+letter stroke and must keep this order. They are posted, so
  // they run after this call returns, and Qt deletes them.
  QApplication::postEvent(target, new QKeyEvent(QEvent::ShortcutOverride, code, Qt::AltModifier, text));
  QApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, code, Qt::AltModifier, text));
  QApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, code, Qt::AltModifier, text));
}

toolkit::Window activateNextWindow(toolkit::Session& s) {
  const auto windows = shown(s);
  if (windows.empty()) return {};
  QWidget* focus = QApplication::activeWindow();
  // The window of the focus widget takes precedence over the active window.
  if (QWidget* f = QApplication::focusWidget()) focus = f->window();
  const auto at = std::find_if(windows.begin(), windows.end(), [focus](const auto& p) { return p.second == focus; });
  // After the focused one, wrapping round; without one, the first.
  const std::size_t next = at == windows.end() ? 0 : (static_cast<std::size_t>(at - windows.begin()) + 1) % windows.size();
  // With three windows and the last one focused, (2 + 1) % 3 gives 0, the first. A single window
  // is simply activated again.
  toFront(windows[next].second);
  return windows[next].first;
}

}  // namespace ui
