#include "exec/qzppr.h"

#include "common/env.h"
#include "db/session.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"

namespace qz {

namespace {

constexpr std::uint32_t kFirstWithLink = 0x7304000;   // 7.3.4.0.0
constexpr std::uint32_t kGapFrom = 0x8000000;         // 8.0.0.0.0
constexpr std::uint32_t kGapTo = 0x8004000;           // 8.0.4.0.0

common::MsgCode pushed(common::Env& env, common::MsgCode code) {
  env.errors().push(code);
  return code;
}

}  // namespace

common::MsgCode qzpprconnect(common::Env& env, qzpcx& cx, qzpochost* host) {
  if (qzpocisconnected(env, cx, 1)) return 0;
  if (!(cx.mode & kQzpcxFeatureDebugLink)) return 0;
  std::uint32_t version = qzpocserverversion(env, cx);
  if (version < kFirstWithLink || (version >= kGapFrom && version < kGapTo)) return 0;
  qzpochost* target = host ? host : cx.currentHost;
  if (!target || !target->session) return pushed(env, kQzpprNoService);

  if (cx.connectCallback) {
    db::Session* service = nullptr;
    if (common::MsgCode rc = cx.connectCallback(env, cx, service, 1)) return rc;
    if (!service) return pushed(env, kQzpprNoService);
    qzpcxattrs a;
    a.mask = {kQzpcxMore, kQzpcxMore, w3::kSecondService};
    a.secondService = service;
    return qzpcxset(cx, a);
  }
  if (!cx.connectString) return pushed(env, kQzpprNoConnect);
  // The kept text never holds a password: only external credentials ("/"
  // alone or "/@database") can log on again without the host.
  const std::string& cs = *cx.connectString;
  if (cs.empty() || cs.front() != '/') return pushed(env, kQzpprNeedsCallback);
  return qzpoclogon(env, cx, cs, 0, 1);
}

}  // namespace qz
