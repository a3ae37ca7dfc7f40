// After a statement changed a database object: local units that depend on it lose their compiled form.
#include "interp/qzcplinval.h"

#include <algorithm>
#include <vector>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

namespace qz {

namespace {

bool isStub(const qzppu& u) { return u.is(kQzppuStoredStub) || u.is(kQzppuDependencyStub); }

// Stubs that pass calls to the stored unit follow its DDL themselves: they
// go only when its specification changed.
bool mirrors(const qzppu& u, const std::string& owner, const std::string& name) {
  return u.remote && !u.remote->call && u.remote->name == name && u.remote->owner == owner;
}

// Every unit of every namespace of the session.
std::vector<qzppu*> allUnits(qzpcx& cx) {
  std::vector<qzppu*> out;
  if (!cx.namespaces) return out;
  for (std::size_t i = 0; i < cx.namespaces->count(); ++i) {
    const qzpns* ns = cx.namespaces->at(i);
    for (std::size_t j = 0; j < ns->units.count(); ++j) out.push_back(ns->units.at(j));
  }
  return out;
}

bool present(qzpcx& cx, const qzppu* u) {
  for (const qzppu* v : allUnits(cx))
    if (v == u) return true;
  return false;
}

}  // namespace

common::MsgCode qzcplinvaldeps(common::Env& env, qzpcx& cx, const std::string& owner, const std::string& name) {
  for (qzppu* u : allUnits(cx)) {
    if (isStub(*u)) continue;
    auto mirrored = [&](qzppu* d) { return d && mirrors(*d, owner, name); };
    const bool uses = std::any_of(u->dependsOn.begin(), u->dependsOn.end(), mirrored) ||
                      std::any_of(u->depDependsOn.begin(), u->depDependsOn.end(), mirrored);
    if (uses)
      if (common::MsgCode rc = qzppuinvalidate(env, *u, false, true)) return rc;
  }
  return 0;
}

common::MsgCode qzcpldropunits(common::Env& env, qzpcx& cx, const std::string& owner, const std::string& name,
                               bool drop) {
  for (qzppu* u : allUnits(cx)) {
    const bool candidate = u->is(kQzppuStoredStub) || (drop && u->is(kQzppuDependencyStub));
    if (!candidate || !mirrors(*u, owner, name)) continue;
    // An earlier destruction may have taken this unit with it.
    if (!present(cx, u)) continue;
    if (common::MsgCode rc = qzppudestroy(env, u)) return rc;
  }
  return 0;
}

}  // namespace qz
