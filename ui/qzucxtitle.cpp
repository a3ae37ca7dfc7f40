// The UI context's settings, window titles made from templates, and the key
// map that turns key sequences into the windows' actions.
#include <charconv>

#include "common/env.h"
#include "core/environment.h"
#include "foundation/qzpst.h"
#include "ui/qzucx.h"
#include "ui/qzusu.h"

namespace ui {
namespace {

constexpr std::size_t kTitleRoom = 256;

}  // namespace

common::MsgCode UiContext::formatTitle(const std::string* templ, std::string_view wText, std::string_view oText,
                                       std::string& out) {
  common::Env& e = env();
  std::string fallback;
  if (!templ) {
    if (common::MsgCode rc = qz::qzpstfind(e, cx_, 0, common::msgcode("qzucx", 5), fallback, 39)) return rc;
    templ = &fallback;
  }
  const std::string_view t = *templ;
  const auto bad = [&] {
    e.errors().push(kUcxBadTitle, {t});
    return kUcxBadTitle;
  };
  // A bracketed text at i: its inside, with i moved past it; none when no
  // bracket opens there.
  const auto bracket = [&](std::size_t& i, std::string_view& inside) -> bool {
    if (i >= t.size() || t[i] != '[') return true;
    const std::size_t close = t.find(']', i + 1);
    if (close == std::string_view::npos) return false;
    inside = t.substr(i + 1, close - i - 1);
    i = close + 1;
    return true;
  };
  out.clear();
  // Multibyte characters pass through whole: the template's own
  // characters, "%", "[" and "]", never occur inside one in UTF-8.
  for (std::size_t i = 0; i < t.size();) {
    if (t[i] != '%') {
      out += t[i++];
      continue;
    }
    ++i;
    std::string_view prefix, suffix;
    if (!bracket(i, prefix) || i >= t.size()) return bad();
    const char directive = t[i++];
    std::string text;
    switch (directive) {
      case 'p': text = pTitleHook ? pTitleHook() : titleText; break;
      case 'm': if (mTitleHook) text = mTitleHook(); break;
      case 'w': text = wText; break;
      case 'o': text = oText; break;
      default: return bad();
    }
    if (!bracket(i, suffix)) return bad();
    if (text.empty()) continue;  // the brackets go with the empty text
    out.append(prefix).append(text).append(suffix);
  }
  if (out.size() + 1 > kTitleRoom) {
    e.errors().push(kUcxLongTitle, {std::to_string(kTitleRoom - 1)});
    return kUcxLongTitle;
  }
  return 0;
}

common::MsgCode UiContext::setWindowTitle(toolkit::Window w, const std::string* templ, std::string_view wText,
                                          std::string_view oText) {
  std::string title;
  if (common::MsgCode rc = formatTitle(templ, wText, oText, title)) return rc;
  return pushStatus(session_.setTitle(w, title));
}

int UiContext::keyMatch(toolkit::Event& e) {
  if (keyMapText_.empty() || e.done) return 0;
  int action = 0;
  switch (keyMap_.match(e.word2, e.word3, action)) {
    case toolkit::KeyMap::Match::Complete:
    case toolkit::KeyMap::Match::CompleteRestart:
      e.done = 1;
      return action;
    default:
      return 0;
  }
}

common::MsgCode UiContext::set(const UiSettings& s) {
  if (s.mask & kUcxSetPromptOption) promptDialogOption = s.promptDialogOption;
  if (s.mask & kUcxSetCacheLimit) closedWindowLimit = s.closedWindowLimit;
  if (s.mask & kUcxSetApplyAfterCompile) applyAfterCompile = s.applyAfterCompile;
  if (s.mask & kUcxSetApplyWithoutAsking) applyWithoutAsking = s.applyWithoutAsking;
  if (s.mask & kUcxSetKeyMap) {
    toolkit::KeyMap made;
    std::string why;
    if (!s.keyMap.empty() && !made.define(s.keyMap, why)) {
      env().errors().push(kUcxBadKeyMap, {why});
      return kUcxBadKeyMap;
    }
    keyMap_ = std::move(made);
    keyMapText_ = s.keyMap;
  }
  if (s.mask & kUcxSetTitleText) titleText = s.titleText;
  return 0;
}

void UiContext::get(UiSettings& s) const {
  if (s.mask & kUcxSetPromptOption) s.promptDialogOption = promptDialogOption;
  if (s.mask & kUcxSetCacheLimit) s.closedWindowLimit = closedWindowLimit;
  if (s.mask & kUcxSetApplyAfterCompile) s.applyAfterCompile = applyAfterCompile;
  if (s.mask & kUcxSetApplyWithoutAsking) s.applyWithoutAsking = applyWithoutAsking;
  if (s.mask & kUcxSetKeyMap) s.keyMap = keyMapText_;
  if (s.mask & kUcxSetTitleText) s.titleText = titleText;
}

void UiContext::loadSettings() {
  UiSettings s;
  s.mask = kUcxSetKeyMap;
  s.keyMap = layoutText("qzucx_keymap");
  if (s.keyMap == "qzucx_keymap") s.keyMap.clear();
  // The closed windows kept loaded: QZ_PREFS_WINDOW_CACHE, a count; unset
  // keeps them all.
  if (const std::optional<std::string> v = core::getEnv("QZ_PREFS_WINDOW_CACHE")) {
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
    if (ec == std::errc() && end == v->data() + v->size()) {
      s.mask |= kUcxSetCacheLimit;
      s.closedWindowLimit = n;
    } else {
      env().errors().push(kUcxBadSetting, {"QZ_PREFS_WINDOW_CACHE", *v});
    }
  }
  set(s);
  // Controls a site takes out of the dialogs: QZ_PREFS_HIDE_CONTROLS, for
  // example "qzuol:2,6" (the open/save library dialog's Browse button and
  // its Either choice).
  if (const std::optional<std::string> v = core::getEnv("QZ_PREFS_HIDE_CONTROLS"))
    qzususetting(*this, "QZ_PREFS_HIDE_CONTROLS", *v);
}

}  // namespace ui
