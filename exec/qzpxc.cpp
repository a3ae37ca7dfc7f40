#include "exec/qzpxc.h"

#include <algorithm>

#include "common/env.h"
#include "foundation/qzpcx.h"

namespace qz {

qzpxc* qzpxccreate(common::Env& env, qzpcx& cx, const qzpxcattrs& attrs) {
  if (!cx.allRuns) {
    env.errors().push(kQzpcxNoList);
    return nullptr;
  }
  auto xc = std::make_unique<qzpxc>();
  xc->session = &cx;
  xc->destroyAfterRun = (attrs.mask & kQzpxcSelfDestroy) && attrs.selfDestroy;
  qzpxc* raw = xc.get();
  cx.runStore.push_back(std::move(xc));
  cx.allRuns->append(raw);
  return raw;
}

common::MsgCode qzpxcdestroy(common::Env&, qzpxc* xc) {
  if (!xc) return 0;
  qzpcx& cx = *xc->session;
  if (cx.runList) cx.runList->removeItem(xc);
  if (cx.triggerRuns) cx.triggerRuns->removeItem(xc);
  if (cx.allRuns) cx.allRuns->removeItem(xc);
  if (cx.running == xc) cx.running = nullptr;
  auto it = std::find_if(cx.runStore.begin(), cx.runStore.end(),
                         [xc](const auto& p) { return p.get() == xc; });
  if (it != cx.runStore.end()) cx.runStore.erase(it);
  return 0;
}

}  // namespace qz
