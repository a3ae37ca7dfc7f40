#include "interp/qzcplinval.h"

#include <vector>

#include "common/env.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpow.h"
#include "foundation/qzpcx.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

namespace qz {

namespace {

using common::Tok;

// The stored-unit kinds an object word stands for.
std::uint32_t unitMask(const qzcplclass& c) {
  switch (c.object) {
    case Tok::KwProcedure: return kQzppuProcedures;
    case Tok::KwFunction: return kQzppuFunctions;
    case Tok::KwPackage: return c.body ? kQzppuPackageBody : kQzppuPackageSpec;
    case Tok::KwType: return c.body ? kQzppuTypeBody : kQzppuTypeSpec;
    case Tok::KwSource: return kQzppuJavaSource;
    default: return 0;
  }
}

void createOrAlter(qzpow& ow, const qzcplclass& c, const std::optional<std::string>& name) {
  switch (c.object) {
    case Tok::KwTable: qzpowinvalidate(ow, kQzpowTables); return;
    case Tok::KwView: qzpowinvalidate(ow, kQzpowViews); return;
    case Tok::KwTrigger: qzpowinvalidate(ow, kQzpowTables | kQzpowViews); return;
    default: break;
  }
  const std::uint32_t mask = unitMask(c);
  if (!mask) return;
  const bool type = (mask & kQzppuTypes) != 0;
  qzpso* unit = name ? qzpsoifind(ow, *name, mask) : nullptr;
  if (!unit) {
    qzpowinvalidate(ow, kQzpowUnits);
    if (c.object == Tok::KwSource) qzpowinvalidate(ow, kQzpowJavaUnits | kQzpowJavaPackages);
    if (type) qzpowinvalidate(ow, kQzpowTypes);
    return;
  }
  qzpsoinvalidate(*unit);
  if (mask == kQzppuPackageSpec)
    if (qzpso* b = qzpsoifind(ow, *name, kQzppuPackageBody)) qzpsoinvalidate(*b);
  if (mask == kQzppuTypeSpec) {
    if (qzpso* b = qzpsoifind(ow, *name, kQzppuTypeBody)) qzpsoinvalidate(*b);
    if (qzpso* t = qzptyifind(ow, *name)) qzpsoinvalidate(*t);
  }
  if (c.object == Tok::KwSource) qzpowinvalidate(ow, kQzpowJavaPackages);
  if (type) qzpowinvalidate(ow, kQzpowTypes);
}

void dropped(qzpow& ow, const qzcplclass& c) {
  switch (c.object) {
    case Tok::KwProcedure: case Tok::KwFunction: case Tok::KwPackage: qzpowinvalidate(ow, kQzpowUnits); return;
    case Tok::KwType: qzpowinvalidate(ow, kQzpowUnits | kQzpowTypes); return;
    case Tok::KwTable: qzpowinvalidate(ow, kQzpowTables); return;
    case Tok::KwView: qzpowinvalidate(ow, kQzpowViews); return;
    case Tok::KwTrigger: qzpowinvalidate(ow, kQzpowTables | kQzpowViews); return;
    case Tok::KwSource: qzpowinvalidate(ow, kQzpowJavaUnits | kQzpowJavaPackages); return;
    case Tok::KwClass: qzpowinvalidate(ow, kQzpowJavaPackages); return;
    default: return;
  }
}

bool isStub(const qzppu& u) { return u.is(kQzppuStoredStub) || u.is(kQzppuDependencyStub); }

bool mirrors(const qzppu& u, const std::string& owner, const std::string& name) {
  return u.remote && u.remote->name == name && u.remote->owner == owner;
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

void qzcplinvalobjects(qzpdb& db, const qzcplclass& c, const std::optional<std::string>& owner,
                       const std::optional<std::string>& name) {
  const bool create = c.verb == Tok::KwCreate || c.verb == Tok::KwAlter;
  if (!create && c.verb != Tok::KwDrop) return;
  qzpow* ow = owner ? qzpowifind(db, *owner) : nullptr;
  if (!ow) {
    qzpdbinvalidate(db);
    return;
  }
  if (create) createOrAlter(*ow, c, name);
  else dropped(*ow, c);
}

common::MsgCode qzcplinvaldeps(common::Env& env, qzpcx& cx, const std::string& owner, const std::string& name) {
  for (qzppu* u : allUnits(cx)) {
    if (isStub(*u)) continue;
    bool uses = false;
    for (const common::List<qzppu>* deps : {&u->dependsOn, &u->depDependsOn})
      for (std::size_t i = 0; i < deps->count() && !uses; ++i)
        if (qzppu* d = deps->at(i); d && mirrors(*d, owner, name)) uses = true;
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
