// Debugger packages: the packages instantiated in the stopped program's session, with their variables.
#include "exec/qzbpk.h"

#include <memory>
#include <span>

#include "common/env.h"
#include "exec/qzbcx.h"
#include "exec/qzbhd.h"
#include "exec/qzbmg.h"
#include "exec/qzbvl.h"
#include "exec/qzplv.h"
#include "foundation/qzfcadbg.h"
#include "foundation/qzpcx.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"

namespace qz {

qzbpk::qzbpk() = default;
qzbpk::~qzbpk() { qzbhdremove(handle); }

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
    if (pk->owner && ((flags & 0x2) == 0 || *pk->owner == "SYS")) continue;
    out.push_back(pk.get());
    bcx.packages.push_back(std::move(pk));
  }
  return 0;
}

common::MsgCode qzbpkgetvalues(common::Env& env, qzbcx& bcx, qzbpk& pkg, std::vector<qzbvl*>& out) {
  out.clear();
  if (!pkg.values) {
    // Collections show their first window; the rest is read when the front
    // end asks for it, as in a frame.
    std::vector<engine::vm::VarNode> nodes;
    if (qzfca32pbvpvals(env, *bcx.cx, pkg.name, nodes, kQzbvlWindow) != 0) {
      env.errors().push(kQzbpkNoValues);
      return kQzbpkNoValues;
    }
    pkg.values.emplace();
    auto read = std::make_shared<const qzbvlelements>(
        [cx = bcx.cx, name = pkg.name](common::Env& env, std::span<const std::uint32_t> path, std::size_t first,
                                       std::size_t count, std::vector<engine::vm::VarNode>& out) {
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
