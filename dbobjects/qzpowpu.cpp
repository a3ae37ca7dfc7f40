// Client program units loaded from stored units: the session keeps a stored unit it loaded as a stub.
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

// The stored units loaded in a namespace, of the kinds. A loaded unit is
// known by its remote name: its own text may name it with its owner.
std::vector<qzppu*> loaded(common::Env& env, qzpns* ns, std::uint32_t kinds) {
  return ns ? qzpns07do_pumtch(env, ns, "*", kinds, 0x20) : std::vector<qzppu*>{};
}

}  // namespace

std::vector<qzppu*> qzpowpumtch(common::Env& env, qzpcx& cx, std::string_view pattern, std::uint32_t kinds) {
  std::vector<qzppu*> out;
  if (!cx.databaseNode || qzpdbosync(env, *cx.databaseNode)) return out;
  const bool any = pattern == "*";
  for (const auto& owner : cx.databaseNode->owners)
    for (qzppu* u : loaded(env, ownerNamespace(cx, owner->name), kinds))
      if (any || (u->remote && u->remote->name == pattern)) out.push_back(u);
  return out;
}

common::MsgCode qzpso2qzppu(common::Env& env, qzpcx& cx, const qzpow* owner, const qzpso* unit, qzppu*& out) {
  out = nullptr;
  if (!unit) return fail(env, kQzpsoNoUnit);
  if (!owner) return fail(env, kQzpsoNoOwner);
  for (qzppu* u : loaded(env, ownerNamespace(cx, owner->name), unit->kind)) {
    if (!u->remote) return fail(env, kQzpsoNoRemote);
    if (u->remote->owner.empty()) return fail(env, kQzpsoNoOwner);
    if (u->remote->name == unit->name && u->remote->owner == owner->name) {
      out = u;
      return 0;
    }
  }
  return 0;
}

}  // namespace qz
