// Suppression records of the UI context and the removal of suppressed
// controls from windows as they load.
#include "ui/qzusu.h"

#include <QLayout>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "common/env.h"
#include "ui/qzucx.h"

namespace ui {
namespace {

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
  if (d.mask & kUsuBits) r.suppressed |= d.bits;
  return 0;
}

common::MsgCode qzusuvwsuppress(UiContext& ui, common::MsgCode window, int index) {
  if (index < 0 || index > 31) {
    ui.env().errors().push(kUsuBadIndex, {std::to_string(index)});
    return kUsuBadIndex;
  }
  recordOf(ui, window).controls |= 1u << index;
  return 0;
}

void qzusuget(const SuppressionRecord& r, SuppressDescriptor& d) {
  if (d.mask & kUsuWindow) d.window = r.window;
  if (d.mask & kUsuBits) d.bits = r.suppressed;
}

common::MsgCode qzusuwnsuppress(UiContext& ui, common::MsgCode window, std::span<toolkit::Control> controls) {
  const SuppressionRecord* r = qzusufind(ui, window);
  if (!r || !r->controls) return 0;
  toolkit::Session& s = ui.session();
  std::vector<QPointer<QWidget>> boxes;
  for (std::size_t i = 0; i < controls.size() && i < 32; ++i) {
    if (!(r->controls & (1u << i)) || !controls[i]) continue;
    QWidget* w = s.widget(controls[i]);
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
