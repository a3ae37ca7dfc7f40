// What a session drops of the database it was connected to: the program units that stand for database objects.
#include "units/qzplupurge.h"

#include <vector>

#include "common/env.h"
#include "engine/cache.h"
#include "foundation/qzfcakgl.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpks.h"
#include "units/qzpal.h"
#include "units/qzpli.h"
#include "units/qzpnd.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppu.h"
#include "units/qzppuint.h"

namespace qz {

namespace {

constexpr std::uint16_t kDatabaseStub = kQzppuDebugStub | kQzppuStoredStub | kQzppuDependencyStub;

// Every base unit of every namespace, in namespace and list order.
std::vector<qzppu*> baseUnits(qzpcx& cx) {
  std::vector<qzppu*> all;
  if (!cx.namespaces) return all;
  for (std::size_t i = 0; i < cx.namespaces->count(); ++i) {
    const qzpns* ns = cx.namespaces->at(i);
    for (std::size_t j = 0; j < ns->units.count(); ++j) all.push_back(ns->units.at(j));
  }
  return all;
}

// Whether the unit is still one of the session's (an earlier destruction
// may have taken it with another).
bool alive(qzpcx& cx, const qzppu* u) {
  for (qzppu* v : baseUnits(cx))
    if (v == u) return true;
  return false;
}

}  // namespace

common::MsgCode qzppupurgeantipus(common::Env& env, qzpcx& cx) {
  std::vector<qzppu*> units = baseUnits(cx);
  for (auto it = units.rbegin(); it != units.rend(); ++it) {
    qzppu* u = *it;
    if (!alive(cx, u) || !u->is(kQzppuDependencyStub)) continue;
    // The units compiled against the object lose their compiled form first:
    // once the stub is gone nothing would tell them that the object (or the
    // database it came from) changed. One that cannot (a run holds it) keeps
    // it; the purge goes on.
    {
      common::ErrorFrame quiet(env.errors());
      qzpndinvalidate(env, *u);
    }
    if (!alive(cx, u)) continue;
    if (common::MsgCode rc = qzppudestroy(env, u)) return rc;
  }
  return 0;
}

common::MsgCode qzplupurgedblus(common::Env& env, qzpcx& cx) {
  if (common::MsgCode rc = qzppupurgeantipus(env, cx)) return rc;
  if (!cx.instance) return 0;
  qzpkcbracket bracket(env, cx);
  if (!bracket.ok()) return bracket.code();
  qzfca08kglscn(env, cx, [](const engine::cache::Entry& e) {
    return e.origin == engine::cache::Entry::Origin::Database;
  });
  return 0;
}

common::MsgCode qzplupurgeolddb(common::Env& env, qzpcx& cx, const db::Session* old) {
  common::MsgCode remembered = 0;
  if (!cx.namespaces) return 0;
  // The attached libraries read from the old database.
  std::vector<qzpal*> detach;
  for (std::size_t i = 0; i < cx.namespaces->count(); ++i) {
    const qzpns* ns = cx.namespaces->at(i);
    for (std::size_t j = 0; j < ns->attached.count(); ++j) {
      qzpal* al = ns->attached.at(j);
      const qzpli* li = al->storage.get();
      if (li && li->location && li->location->kind == common::Location::Kind::Database &&
          li->database == old)
        detach.push_back(al);
    }
  }
  for (qzpal* al : detach)
    if (common::MsgCode rc = qzpaldestroy(env, al)) remembered = rc;
  // The libraries opened for editing in the old database: a modified one is
  // saved after asking while its connection is still there; one whose save
  // fails is closed without saving, so that no library keeps the old
  // connection.
  for (bool again = true; again;) {
    again = false;
    for (std::size_t i = 0; i < cx.namespaces->count() && !again; ++i) {
      const qzpns* ns = cx.namespaces->at(i);
      for (std::size_t j = 0; j < ns->open.count(); ++j) {
        qzpol* ol = ns->open.at(j);
        const qzpli* li = ol->storage.get();
        if (!li || !li->location || li->location->kind != common::Location::Kind::Database ||
            li->database != old)
          continue;
        common::MsgCode rc = qzpoldestroy(env, ol, 2);
        if (rc && ns->open.contains(ol)) qzpoldestroy(env, ol, 1);
        if (rc) remembered = rc;
        again = true;  // the namespaces changed: walk again from the first
        break;
      }
    }
  }
  // Units standing for database objects go; units depending on database
  // objects are invalidated with their dependants.
  std::vector<qzppu*> stubs;
  for (qzppu* u : baseUnits(cx)) {
    if (u->is(kDatabaseStub)) {
      stubs.push_back(u);
    } else if (!u->depDependsOn.empty()) {
      if (common::MsgCode rc = qzppuinvalidate(env, *u, true, true)) remembered = rc;
    }
  }
  for (qzppu* u : stubs) {
    if (!alive(cx, u)) continue;
    if (common::MsgCode rc = qzppudestroy(env, u)) remembered = rc;
  }
  return remembered;
}

}  // namespace qz
