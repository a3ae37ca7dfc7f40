// Debug actions dropped by an applied edit.
#include "ui/qzupwbp.h"

#include <algorithm>
#include <string>

#include "common/env.h"
#include "exec/qzabp.h"
#include "exec/qzacx.h"
#include "exec/qzatr.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "ui/qzucx.h"

namespace ui {
namespace {

const qz::qzppu* placedIn(const qz::qzaac& a) {
  if (const auto* bp = dynamic_cast<const qz::qzabp*>(&a)) return bp->exceptions ? nullptr : bp->unit;
  if (const auto* tr = dynamic_cast<const qz::qzatr*>(&a)) return tr->unit;
  return nullptr;
}

std::vector<int> liveIds(UiContext& ui) {
  std::vector<int> ids;
  qz::qzacx* acx = ui.cx().debugActions.get();
  if (acx && acx->actions)
    for (const auto& a : *acx->actions)
      if (a) ids.push_back(a->id);
  return ids;
}

}  // namespace

std::vector<int> actionsIn(UiContext& ui, const qz::qzppu& unit) {
  std::vector<int> ids;
  qz::qzacx* acx = ui.cx().debugActions.get();
  if (acx && acx->actions)
    for (const auto& a : *acx->actions)
      if (a && a->kind != qz::kQzaacStep && placedIn(*a) == &unit) ids.push_back(a->id);
  return ids;
}

void reportDropped(UiContext& ui, const std::vector<int>& before, std::string_view name) {
  if (before.empty()) return;
  const std::vector<int> now = liveIds(ui);
  std::string gone;
  for (int id : before)
    if (std::find(now.begin(), now.end(), id) == now.end()) gone += (gone.empty() ? "#" : ", #") + std::to_string(id);
  if (gone.empty()) return;
  common::Env& env = ui.env();
  common::ErrorFrame quiet(env.errors());
  std::string format, text;
  if (qz::qzpstfind(env, ui.cx(), 0, common::msgcode("qzupw", 6), format, 127))
    format = "The change to %s removed its debug actions %s.";
  const std::string_view args[] = {name, gone};
  if (qz::qzxstprintf(env, text, 512, format, args, {})) text = format;
  ui.message(text + "\n");
}

}  // namespace ui
