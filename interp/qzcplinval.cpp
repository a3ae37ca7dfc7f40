// After a statement changed a database object: local units that depend on it lose their compiled form.
#include "interp/qzcplinval.h"

#include <algorithm>
#include <vector>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "engine/db_layout.h"
#include "units/qzpnd.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzppuint.h"
#include "units/qzppurun.h"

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
    if (!uses) continue;
    // A unit a stopped or running program holds keeps its form until the
    // run lets go; the DDL was done all the same, so this is no refusal:
    // the form is owed its invalidation and refused to read meanwhile.
    bool held = false;
    {
      common::ErrorFrame quiet(env.errors());
      held = qzppurunning(env, cx, u) != 0;
    }
    if (held) {
      const bool table = std::any_of(u->depDependsOn.begin(), u->depDependsOn.end(),
                                     [&](qzppu* d) { return mirrored(d) && d->is(kQzppuDependencyStub); });
      const std::string unit = unitint::peekName(*u);
      qzpndowe(cx, *u, table ? engine::dblink::layoutChanged(unit, owner, name)
                             : "the unit " + owner + "." + name + " changed since " + unit + " was compiled");
      continue;
    }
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
