// Suppression records of the UI context and the removal of suppressed
// controls from windows as they load.
#include "ui/qzusu.h"

#include <QLayout>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "common/env.h"
#include "ui/qzucx.h"

namespace ui {
namespace {

// Gives the window's record, adding an empty one when there is none, so a window has one record
// however often it is marked here.
SuppressionRecord& recordOf(UiContext& ui, common::MsgCode window) {
  if (SuppressionRecord* r = qzusufind(ui, window)) return *r;
  ui.suppressions.push_back({window, 0, 0});
  return ui.suppressions.back();
}

}  // namespace

SuppressionRecord* qzusufind(UiContext& ui, common::MsgCode window) {
  auto it = std::find_if(ui.suppressions.begin(), ui.suppressions.end(),
                         [window](const SuppressionRecord& r) { return r.window == window; });
  return it == ui.suppressions.end() ? nullptr : &*it;
}

common::MsgCode qzususuppress(UiContext& ui, const SuppressDescriptor& d) {
  if (!(d.mask & kUsuWindow)) {
    ui.env().errors().push(kUsuNoWindow, {});
    return kUsuNoWindow;
  }
  SuppressionRecord& r = recordOf(ui, d.window);
  // Bits are added to those already set; without kUsuBits the call only makes sure that a record
  // exists.
  if (d.mask & kUsuBits) r.suppressed |= d.bits;
  return 0;
}

common::MsgCode qzusuvwsuppress(UiContext& ui, common::MsgCode window, int index) {
  // The index becomes a bit of `controls`, so it must lie in 0 to 31; a larger shift of a 32-bit
  // value is undefined.
  if (index < 0 || index > 31) {
    ui.env().errors().push(kUsuBadIndex, {std::to_string(index)});
    return kUsuBadIndex;
  }
  recordOf(ui, window).controls |= 1u << index;
  return 0;
}

// The caller's mask chooses which fields are filled; the others keep their values.
void qzusuget(const SuppressionRecord& r, SuppressDescriptor& d) {
  if (d.mask & kUsuWindow) d.window = r.window;
  if (d.mask & kUsuBits) d.bits = r.suppressed;
}

// Reads entries such as "qzusr:6,7; qzusr:8", which together set bits 6, 7 and 8 (0x1C0) for one
// window. Blanks around the parts and empty entries between semicolons are accepted; a missing
// colon, a module name that is not five lowercase letters or an empty number is not.
common::MsgCode qzususetting(UiContext& ui, std::string_view setting, std::string_view text) {
  auto trim = [](std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
  };
  // Read whole before anything is marked: a bad entry marks nothing.
  std::vector<std::pair<common::MsgCode, int>> marks;
  bool ok = true;
  for (std::string_view rest = text; ok && !trim(rest).empty();) {
    const std::size_t semi = rest.find(';');
    const std::string_view entry = trim(rest.substr(0, semi));
    rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
    if (entry.empty()) continue;
    const std::size_t colon = entry.find(':');
    const std::string_view module = trim(entry.substr(0, colon));
    ok = colon != std::string_view::npos && module.size() == 5 &&
         std::all_of(module.begin(), module.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    for (std::string_view list = entry.substr(colon + 1); ok;) {
      const std::size_t comma = list.find(',');
      const std::string_view n = trim(list.substr(0, comma));
      int index = -1;
      const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), index);
      // The whole item must be a number: "6x" stops before its end and fails, and so does the
      // empty item after a trailing comma.
      ok = ec == std::errc() && end == n.data() + n.size() && index >= 0 && index <= 31;
      if (ok) marks.emplace_back(common::msgcode(module, 0), index);
      if (comma == std::string_view::npos) break;
      list = list.substr(comma + 1);
    }
  }
  if (!ok) {
    ui.env().errors().push(kUcxBadSetting, {setting, text});
    return kUcxBadSetting;
  }
  // The indexes were checked above, so the result of each call needs no test.
  for (const auto& [window, index] : marks) qzusuvwsuppress(ui, window, index);
  return 0;
}

common::MsgCode qzusuwnsuppress(UiContext& ui, common::MsgCode window, std::span<toolkit::Control> controls) {
  const SuppressionRecord* r = qzusufind(ui, window);
  if (!r || !r->controls) return 0;
  toolkit::Session& s = ui.session();
  // Guarded pointers, because a box may itself be a suppressed control, or lie inside one, and be
  // deleted later in the loop; its entry then turns null and is skipped below.
  std::vector<QPointer<QWidget>> boxes;
  // The mask has 32 bits, so controls from index 32 on cannot be suppressed.
  for (std::size_t i = 0; i < controls.size() && i < 32; ++i) {
    if (!(r->controls & (1u << i)) || !controls[i]) continue;
    QWidget* w = s.widget(controls[i]);
    // The caller's entry is emptied even when the widget is already gone, so no later code there
    // uses a handle to a removed control.
    controls[i] = {};
    if (!w) continue;
    QWidget* box = w->parentWidget();
    if (box && std::find(boxes.begin(), boxes.end(), box) == boxes.end()) boxes.emplace_back(box);
    if (box && box->layout()) box->layout()->removeWidget(w);
    // The toolkit's handle of the control goes stale with the widget.
    delete w;
  }
  // Each box that lost a control is laid out again.
  for (const QPointer<QWidget>& b : boxes)
    if (b && b->layout()) b->layout()->activate();
  return 0;
}

}  // namespace ui
