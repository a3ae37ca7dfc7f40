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
#include "interp/qzccokeep.h"
#include "interp/qziin.h"
#include "ui/qzucx.h"
#include "units/qzppu.h"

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

int applyKeepingActions(UiContext& ui, qz::qzppu& copy, std::string_view name) {
  qz::qzppu* unit = copy.parent;
  const bool sameText = unit && copy.source == unit->source && copy.leading == unit->leading &&
                        copy.trailing == unit->trailing;
  const std::vector<int> placed = unit ? actionsIn(ui, *unit) : std::vector<int>{};
  const qz::qzccoplaced kept = sameText ? qz::qzccokeepplaced(ui.env(), ui.cx()) : qz::qzccoplaced{};
  const int rc = qz::qzppuapply(ui.env(), copy);
  if (rc != 0) return rc;
  if (sameText) qz::qzccorestoreplaced(ui.env(), ui.interpreter(), ui.cx(), kept);
  reportDropped(ui, placed, name);
  return rc;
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
