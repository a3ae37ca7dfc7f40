// Debugger packages: the packages instantiated in the stopped program's session, with their variables.
#include "exec/qzbpk.h"

#include <algorithm>
#include <memory>
#include <span>

#include "common/env.h"
#include "exec/qzbcx.h"
#include "exec/qzbhd.h"
#include "exec/qzbmg.h"
#include "exec/qzbvl.h"
#include "exec/qzplv.h"
#include "exec/qzpms.h"
#include "exec/qzpxc.h"
#include "engine/db_runners.h"
#include "engine/debug.h"
#include "foundation/qzhvs.h"
#include "db/session.h"
#include "foundation/qzpoc.h"
#include "units/qzppuint.h"
#include "foundation/qzfcadbg.h"
#include "foundation/qzpcx.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"

namespace qz {

qzbpk::qzbpk() = default;
qzbpk::~qzbpk() { qzbhdremove(handle); }

namespace {

// The engine sessions of the database runs on the stack: stored code runs
// there, and its packages' state lives there.
std::vector<engine::vm::Session*> storedSessions(common::Env& env, qzpcx& cx) {
  std::vector<engine::vm::Session*> out;
  if (!cx.machineState) return out;
  common::ErrorFrame quiet(env.errors());
  engine::vm::Session* own = qzhvsof(cx) ? qzhvsof(cx)->currentSession() : nullptr;
  const int depth = qzpmsdepth(env, *cx.machineState);
  for (int i = 0; i < depth; ++i) {
    qzpmsframe f;
    if (qzpmsget(env, cx.machineState.get(), i, f) || !f.xc || !f.xc->engine || f.xc->engine == own) continue;
    if (std::find(out.begin(), out.end(), f.xc->engine) == out.end()) out.push_back(f.xc->engine);
  }
  return out;
}

// A package of the stored-call machinery in the program's own engine: the
// built-in STPROC the stubs call through, or a name the session resolves to
// no unit of its own but holds a stub or stand-in of a stored unit for.
bool machinery(qzpcx& cx, std::string_view name, const qzppu* spec) {
  if (spec) return spec->is(kQzppuBuiltin) && name == "STPROC";
  bool held = false;
  unitint::forEachUnit(cx, [&](qzppu& u) {
    if (!held && !u.parent && u.remote && u.remote->name == name) held = true;
  });
  return held;
}

// The owner of a stored package: the one whose stub or stand-in the session
// holds, else the connected user.
std::string storedOwner(qzpcx& cx, std::string_view name) {
  std::string owner;
  unitint::forEachUnit(cx, [&](qzppu& u) {
    if (owner.empty() && !u.parent && u.remote && u.remote->name == name) owner = u.remote->owner;
  });
  if (owner.empty() && cx.connection && cx.connection->main.service) owner = cx.connection->main.service->user();
  return owner;
}

}  // namespace

engine::vm::Session* qzbpkstoredstate(common::Env& env, qzpcx& cx, std::string_view name, bool& stored) {
  stored = false;
  {
    common::ErrorFrame quiet(env.errors());
    if (qzppufind(env, cx, name, kQzppuPackageSpec)) return nullptr;
  }
  if (!machinery(cx, name, nullptr)) return nullptr;
  stored = true;
  // A database run on the stack first: its session is the one running now.
  std::vector<engine::vm::Session*> candidates = storedSessions(env, cx);
  if (cx.connection && cx.connection->main.service)
    if (engine::vm::Session* db = engine::databaseEngineSession(*cx.connection->main.service))
      candidates.push_back(db);
  engine::vm::Session* own = qzhvsof(cx) ? qzhvsof(cx)->currentSession() : nullptr;
  for (engine::vm::Session* db : candidates) {
    if (db == own) continue;
    for (const engine::vm::PackageView& p : engine::vm::instantiatedPackages(*db, 0))
      if (p.name == name) return db;
  }
  return nullptr;
}

common::MsgCode qzbcxgetpackages(common::Env& env, qzbcx& bcx, int flags, std::vector<qzbpk*>& out) {
  out.clear();
  bcx.packages.clear();
  qzpcx& cx = *bcx.cx;
  std::vector<engine::vm::PackageView> list;
  {
    common::ErrorFrame quiet(env.errors());
    if (qzfca31pbvlspkgs(env, cx, list) != 0 || env.errors().count() > 0) list.clear();
  }
  for (const engine::vm::PackageView& p : list) {
    auto pk = std::make_unique<qzbpk>();
    pk->name = p.name;
    qzppu* spec = qzppufind(env, cx, p.name, kQzppuPackageSpec);
    if (spec) {
      if (auto owner = qzppugowner(*spec); owner && !owner->empty()) pk->owner = std::string(*owner);
      else if (spec->ns && spec->ns->name) pk->ns = *spec->ns->name;
    }
    pk->specOnly = qzppufind(env, cx, p.name, kQzppuPackageBody) == nullptr;
    env.errors().clear();
    if (machinery(cx, p.name, spec)) continue;
    if (pk->owner && ((flags & 0x2) == 0 || *pk->owner == "SYS")) continue;
    out.push_back(pk.get());
    bcx.packages.push_back(std::move(pk));
  }
  for (engine::vm::Session* db : storedSessions(env, cx)) {
    for (const engine::vm::PackageView& p : engine::vm::instantiatedPackages(*db, 0)) {
      auto pk = std::make_unique<qzbpk>();
      pk->name = p.name;
      pk->owner = storedOwner(cx, p.name);
      pk->engine = db;
      if (*pk->owner == "SYS") continue;
      out.push_back(pk.get());
      bcx.packages.push_back(std::move(pk));
    }
  }
  return 0;
}

common::MsgCode qzbpkgetvalues(common::Env& env, qzbcx& bcx, qzbpk& pkg, std::vector<qzbvl*>& out) {
  out.clear();
  if (!pkg.values) {
    // Collections show their first window; the rest is read when the front
    // end asks for it, as in a frame.
    std::vector<engine::vm::VarNode> nodes;
    const bool got = pkg.engine ? engine::vm::packageVariables(*pkg.engine, pkg.name, nodes, kQzbvlWindow)
                                 : qzfca32pbvpvals(env, *bcx.cx, pkg.name, nodes, kQzbvlWindow) == 0;
    if (!got) {
      env.errors().push(kQzbpkNoValues);
      return kQzbpkNoValues;
    }
    pkg.values.emplace();
    auto read = std::make_shared<const qzbvlelements>(
        [cx = bcx.cx, db = pkg.engine, name = pkg.name](common::Env& env, std::span<const std::uint32_t> path,
                                                        std::size_t first, std::size_t count,
                                                        std::vector<engine::vm::VarNode>& out) {
          if (db) return engine::vm::packageElements(*db, name, path, first, count, kQzbvlWindow, out);
          return qzfcapbvpelems(env, *cx, name, path, first, count, kQzbvlWindow, out) == 0;
        });
    qzbvltree tree(*bcx.cx, std::move(read));
    auto callback = [&](common::Env&, qzpcx&, qzplvvar& var) -> common::MsgCode {
      tree.add(var, *pkg.values, static_cast<std::uint32_t>(var.index));  // its place in the list
      return 0;
    };
    qzplvtraversevalues(env, *bcx.cx, nodes, callback);
  }
  for (const auto& v : *pkg.values) out.push_back(v.get());
  return 0;
}

common::MsgCode qzbpksetvalue(common::Env& env, qzbcx& bcx, qzbpk& pkg, std::string_view text) {
  if (pkg.engine) {
    // A stored package's variable, in the database's engine session.
    if (engine::vm::assignScalar(*pkg.engine, nullptr, pkg.name, 0, text) != engine::vm::kScalarOk) return kQzbpkRefused;
    pkg.values.reset();
    return 0;
  }
  qzfcascalar scalar;
  scalar.package = pkg.name;
  if (qzfca33pbvsetscalar(env, *bcx.cx, scalar, text) != 0) {
    env.errors().clear();
    return kQzbpkRefused;
  }
  return 0;
}

common::MsgCode qzbpkaddlist(common::Env& env, const std::vector<qzbpk*>& list, qzbmg& msg) {
  msg.ub4(static_cast<std::uint32_t>(list.size()));
  for (qzbpk* p : list) {
    if (p->handle == 0) p->handle = qzbhdadd(qzbhdkind::Package, p, msg.owner);
    msg.handle(p->handle);
    msg.ub1(p->specOnly ? 1 : 0);
    if (common::MsgCode rc = msg.string(env, p->name)) return rc;
    if (common::MsgCode rc = msg.string(env, p->ns)) return rc;
    if (common::MsgCode rc = msg.string(env, p->owner)) return rc;
  }
  return 0;
}

}  // namespace qz
