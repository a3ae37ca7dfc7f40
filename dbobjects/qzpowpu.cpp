#include "dbobjects/qzpowpu.h"

#include "common/env.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "foundation/qzpcx.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

namespace qz {

namespace {

common::MsgCode fail(common::Env& env, common::MsgCode code) {
  env.errors().push(code);
  return code;
}

// The namespace of an owner's loaded stored units; null when none was made.
qzpns* ownerNamespace(qzpcx& cx, std::string_view owner) {
  return cx.ownersNamespace ? qzpnschild(*cx.ownersNamespace, owner) : nullptr;
}

}  // namespace

std::vector<qzppu*> qzpowpumtch(common::Env& env, qzpcx& cx, std::string_view pattern, std::uint32_t kinds) {
  std::vector<qzppu*> out;
  if (!cx.databaseNode || qzpdbosync(env, *cx.databaseNode)) return out;
  for (const auto& owner : cx.databaseNode->owners)
    if (qzpns* ns = ownerNamespace(cx, owner->name))
      for (qzppu* u : qzpns07do_pumtch(env, ns, pattern, kinds, 0x20)) out.push_back(u);
  return out;
}

common::MsgCode qzpso2qzppu(common::Env& env, qzpcx& cx, const qzpow* owner, const qzpso* unit, qzppu*& out) {
  out = nullptr;
  if (!unit) return fail(env, kQzpsoNoUnit);
  if (!owner) return fail(env, kQzpsoNoOwner);
  qzpns* ns = ownerNamespace(cx, owner->name);
  if (!ns) return 0;
  for (qzppu* u : qzpns07do_pumtch(env, ns, unit->name, unit->kind, 0x1f)) {
    if (!u->is(kQzppuStoredStub)) continue;
    if (!u->remote) return fail(env, kQzpsoNoRemote);
    if (u->remote->owner.empty()) return fail(env, kQzpsoNoOwner);
    if (u->remote->owner == owner->name) {
      out = u;
      return 0;
    }
  }
  return 0;
}

}  // namespace qz
