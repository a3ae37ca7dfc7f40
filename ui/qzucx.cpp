// The UI context: registry, hooks into the session, questions and the error
// display shown at the end of every event.
#include "ui/qzucx.h"

#include <QCheckBox>

#include <algorithm>
#include <charconv>
#include <optional>
#include <cstdio>

#include "common/env.h"
#include "core/environment.h"
#include "dialogs/qzumn.h"
#include "dialogs/qzuwn.h"
#include "foundation/qzpcx.h"
#include "foundation/qzper.h"
#include "foundation/qzpst.h"
#include "foundation/qzpsu.h"
#include "foundation/qzxst.h"
#include "interp/qzcqu.h"
#include "interp/qziin.h"
#include "prefs/filesearch.h"
#include "prefs/resource.h"
#include "ui/qzucc.h"
#include "ui/qzucxopen.h"
#include "ui/qzuiw.h"

namespace ui {
namespace {

constexpr int kClassS = 0;
constexpr int kClassC = 2;
constexpr std::size_t kAlertRoom = 512;
constexpr std::size_t kBriefRoom = 40;

// The class text of a code formatted with its arguments; the code's key when
// the resource file lacks it (a question must still be askable).
std::string questionText(common::Env& env, qz::qzpcx& cx, int cls, common::MsgCode code,
                         std::span<const std::string_view> args) {
  common::ErrorFrame quiet(env.errors());
  std::string text;
  if (qz::qzpstfind(env, cx, cls, code, text, 255)) return qz::qzpstkey(code, qz::qzpstclass(cls));
  if (args.empty()) return text;
  std::string out;
  if (qz::qzxstprintf(env, out, 256, text, args, {})) return text;
  return out;
}

constexpr common::MsgCode kQuitQuestion = common::msgcode("qzcqu", 1);

}  // namespace

UiContext::UiContext(toolkit::Session& session, const prefs::ResourceFile& layouts, qz::qzpcx& cx)
    : session_(session), layouts_(layouts), cx_(cx) {
  cx_.messageHook = [this](common::Env&, qz::qzpcx&, std::string_view text) -> common::MsgCode {
    message(text);
    return 0;
  };
  cx_.confirmHook = [this](common::Env&, qz::qzpcx&, common::MsgCode code, std::span<const std::string_view> args,
                           int& answer) -> common::MsgCode {
    // QUIT asks whether to end before it closes anything: in place of that
    // one question the windows put theirs (unsaved libraries, editors, the
    // units that go), the last of them the final one.
    if (code == kQuitQuestion && !quitting) {
      answer = dialogs::confirmQuit(*this) ? 1 : 0;
      return 0;
    }
    answer = confirm(code, args);
    return 0;
  };
  cx_.errorPrintHook = [this](common::Env&, qz::qzpcx&, bool clear) { showErrors(clear); };
  // QUIT asks even a session that loses nothing it knows of: the windows
  // then put their questions in its place.
  if (qz::qziin* in = qz::qziinof(cx_)) in->flags |= qz::kQziinQuitAsksHost;
  watchSession();
  loadSettings();
}

UiContext::~UiContext() {
  unwatchSession();
  opened.reset();
  // The dialog windows go with the context; each frees its record.
  dialogs::destroyAll(*this);
  if (documentViewer) session_.destroy(documentViewer);
  // The wizards, file dialogs and alerts it registered go with it.
  for (const RegistryEntry& e : std::vector<RegistryEntry>(registry_))
    if (e.kind != RegistryKind::Window) removeObject(e.handle);
  cx_.messageHook = nullptr;
  cx_.confirmHook = nullptr;
  cx_.errorPrintHook = nullptr;
}

qz::qziin& UiContext::interpreter() { return *qz::qziinof(cx_); }
common::Env& UiContext::env() { return qz::qzpcxsyscontext(cx_); }

bool UiContext::quit() {
  // Every question was put by the quit command (the session's quit hook)
  // before it closed anything, so the windows go unasked.
  quitting = true;
  destroyAll();
  session_.endMainLoop();
  return true;
}

InterpreterWindow* UiContext::activeInterpreter() const {
  for (InterpreterWindow* w : interpreters_)
    if (w->takesInput()) return w;
  return nullptr;
}

void UiContext::addInterpreter(InterpreterWindow* w) { interpreters_.push_back(w); }
void UiContext::removeInterpreter(InterpreterWindow* w) { std::erase(interpreters_, w); }
void UiContext::interpreterToFront(InterpreterWindow* w) {
  removeInterpreter(w);
  interpreters_.insert(interpreters_.begin(), w);
}

int UiContext::confirm(common::MsgCode code, std::span<const std::string_view> args) {
  common::Env& e = env();
  if (qz::qzpsuissuppressed(e, cx_, 0, code)) return 1;
  const std::string text = questionText(e, cx_, kClassC, code, args);
  if (confirmHook) return confirmHook(code, text, 2) == 1 ? 1 : 0;
  int button = 0;
  if (runAlert("qzucx_confirmbox", text, button) != toolkit::Status::Ok) return 0;
  return button == 1 ? 1 : 0;
}

void UiContext::ack(common::MsgCode code, std::span<const std::string_view> args) {
  common::Env& e = env();
  if (qz::qzpsuissuppressed(e, cx_, 0, code)) return;
  const std::string text = questionText(e, cx_, kClassC, code, args);
  if (confirmHook) {
    confirmHook(code, text, 1);
    return;
  }
  int button = 0;
  if (runAlert("qzucx_ackbox", text, button) != toolkit::Status::Ok) return;
  // "Don't show this again": the code joins the session's suppressed
  // messages, so it stays away until the session ends.
  // The alert that just ran is the last of its name in the registry.
  const auto it = std::find_if(registry_.rbegin(), registry_.rend(), [](const RegistryEntry& r) {
    return r.kind == RegistryKind::Alert && r.name == "qzucx_ackbox";
  });
  QWidget* box = it == registry_.rend() ? nullptr : session_.widget(it->handle);
  const auto* check = box ? box->findChild<QCheckBox*>("suppress") : nullptr;
  if (check && check->isChecked()) qz::qzpsusuppress(e, cx_, 0, code);
}

int UiContext::confirm3(common::MsgCode code, std::span<const std::string_view> args) {
  common::Env& e = env();
  if (qz::qzpsuissuppressed(e, cx_, 0, code)) return 1;
  const std::string text = questionText(e, cx_, kClassS, code, args);
  int button = 0;
  if (confirmHook) {
    button = confirmHook(code, text, 3);
  } else {
    if (runAlert("qzucx_3confirmbox", text, button) != toolkit::Status::Ok)
      return 2;  // no answer: neither of the first two buttons
  }
  return button == 1 ? 1 : button == 2 ? 0 : 2;
}

std::string UiContext::layoutText(std::string_view key) const {
  const prefs::Node* n = layouts_.find("string", key);
  const std::string* t = n ? n->text("string") : nullptr;
  return t ? *t : std::string(key);
}

int UiContext::askUnsaved(std::string_view alert) {
  if (confirmHook) return confirmHook(0, alert, 3);
  int button = 0;
  if (runAlert(alert, "", button) != toolkit::Status::Ok) return 3;
  return button == 1 || button == 2 ? button : 3;
}

void UiContext::message(std::string_view text) {
  if (messageHook) {
    messageHook(text);
  } else if (InterpreterWindow* w = activeInterpreter()) {
    w->message(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

std::string UiContext::errorAlertText() {
  common::Env& e = env();
  const int n = e.errors().count();
  if (n == 0) return {};
  std::vector<common::ErrorEntry> entries;
  for (int i = 0; i < n; ++i) entries.push_back(*e.errors().entry(i));
  common::ErrorFrame quiet(e.errors());
  std::string text;
  bool cut = false;
  qz::qzperformat(e, cx_, entries.back(), text, kAlertRoom - 1, cut);
  if (cut || n == 1) return text;
  // The older errors, newest first, named briefly after the newest one.
  std::vector<std::string> briefs;
  for (int i = n - 2; i >= 0 && i >= n - 4; --i) {
    // The brief form is the code as the error lines print it ("QZPOC-11").
    std::string b;
    qz::qzperprefix(e, cx_, entries[static_cast<std::size_t>(i)].code, b, kBriefRoom - 1);
    while (!b.empty() && (b.back() == ' ' || b.back() == ':')) b.pop_back();
    if (b.empty()) b = common::errorBrief(entries[static_cast<std::size_t>(i)]).substr(0, kBriefRoom - 1);
    briefs.push_back(std::move(b));
  }
  const int note = n == 2 ? 2 : n == 3 ? 3 : 4;
  std::string format;
  if (qz::qzpstfind(e, cx_, kClassS, common::msgcode("qzucx", note), format, 79)) return text;
  std::vector<std::string_view> args(briefs.begin(), briefs.end());
  std::string more;
  if (qz::qzxstprintf(e, more, 128, format, args, {})) return text;
  if (text.size() + more.size() + 1 > kAlertRoom) return text;
  return text + more;
}

void UiContext::showErrors(bool clear) {
  common::Env& e = env();
  if (showingErrors_ || e.errors().count() == 0) return;
  showingErrors_ = true;
  if (printErrorsAsText) {
    qz::qzperperrors(e, cx_, clear);
  } else {
    const std::string text = errorAlertText();
    if (errorDisplayHook) {
      errorDisplayHook(text);
    } else {
      int button = 0;
      // A fault of the alert itself is not shown among the errors it shows.
      common::ErrorFrame quiet(e.errors());
      if (runAlert("qzucx_errorbox", text, button) != toolkit::Status::Ok) std::fprintf(stderr, "%s\n", text.c_str());
    }
    if (clear) e.errors().clear();
  }
  showingErrors_ = false;
}

void UiContext::help(std::string_view topic) {
  // A modal variant shares its window's topic.
  if (topic.ends_with("_modal")) topic.remove_suffix(6);
  std::string asked(topic);
  windowObservers.notify(env(), &asked, kUcxEvHelp);
  const std::optional<std::string> file = helpFilePath(*this, HelpFile::Help);
  if (!file) return;
  toolkit::Window viewer;
  toolkit::Status st = session_.startHelp(*file, topic, viewer);
  if (st == toolkit::Status::NothingShown) st = session_.showHelpTopic("_CONTENTS");
  if (st == toolkit::Status::Ok) st = session_.raiseHelp();
  pushStatus(st == toolkit::Status::NothingShown ? toolkit::Status::Ok : st);
}

int UiContext::tabSize() {
  const std::optional<std::string> v = core::getEnv("QZ_PREFS_TABSIZE");
  if (!v) return 2;
  std::string_view t = *v;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  int n = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || end != t.data() + t.size() || n < 2 || n > 100) {
    env().errors().push(kUeBadTabSize, {*v});
    return 2;
  }
  return n;
}

common::MsgCode UiContext::pushStatus(toolkit::Status st) {
  if (st == toolkit::Status::Ok) return 0;
  const std::string n = std::to_string(static_cast<std::int32_t>(st));
  env().errors().push(kUcxToolkit, {n});
  return kUcxToolkit;
}

}  // namespace ui
