// Bind references: the host variables a unit's compiled code uses, each by its variable number and direction.
#include "units/qzpbr.h"

#include <algorithm>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

namespace qz {

std::unique_ptr<qzpbr> qzpbrcreate(common::Env&, const qzpbrattrs& attrs) {
  auto ref = std::make_unique<qzpbr>();
  if (attrs.mask & kQzpbrNumber) ref->number = attrs.number;
  if (attrs.mask & kQzpbrMode) ref->mode = attrs.mode;
  return ref;
}

common::MsgCode qzpbrget(common::Env&, const qzpbr& ref, qzpbrattrs& attrs) {
  if (attrs.mask & kQzpbrNumber) attrs.number = ref.number;
  if (attrs.mask & kQzpbrMode) attrs.mode = ref.mode;
  return 0;
}

common::MsgCode qzpbrset(common::Env&, qzpbr& ref, const qzpbrattrs& attrs) {
  if (attrs.mask & kQzpbrNumber) ref.number = attrs.number;
  if (attrs.mask & kQzpbrMode) ref.mode = attrs.mode;
  return 0;
}

std::unique_ptr<qzpbr> qzpbrcopy(common::Env& env, const qzpbr& ref) {
  return qzpbrcreate(env, {kQzpbrNumber | kQzpbrMode, ref.number, ref.mode});
}

qzpbr* qzpbrfind(common::Env&, std::span<const std::unique_ptr<qzpbr>> list, std::uint32_t number) {
  for (const auto& r : list)
    if (r->number == number) return r.get();
  return nullptr;
}

namespace {

// Every base unit of the session and the edit copies of its chain.
std::vector<qzppu*> sessionUnits(qzpcx& cx) {
  std::vector<qzppu*> out;
  if (!cx.namespaces) return out;
  for (std::size_t i = 0; i < cx.namespaces->count(); ++i) {
    qzpns* ns = cx.namespaces->at(i);
    for (std::size_t j = 0; j < ns->units.count(); ++j)
      for (qzppu* u = ns->units.at(j); u; u = u->openCopy) out.push_back(u);
  }
  return out;
}

}  // namespace

common::MsgCode qzpbrinvalidate(common::Env& env, qzpcx* cx, std::span<const std::uint32_t> numbers,
                                std::span<qzppu* const> leaveAlone) {
  if (!cx) return 0;
  std::vector<qzppu*> units = sessionUnits(*cx);
  for (std::size_t i = 0; i < units.size(); ++i) {
    qzppu* u = units[i];
    if (std::find(leaveAlone.begin(), leaveAlone.end(), u) != leaveAlone.end()) continue;
    bool uses = std::any_of(u->bindRefs.begin(), u->bindRefs.end(), [&](const auto& r) {
      return std::find(numbers.begin(), numbers.end(), r->number) != numbers.end();
    });
    if (!uses) continue;
    if (common::MsgCode rc = qzppuinvalidate(env, *u, true, true)) return rc;
    // The invalidation may have destroyed units: go on from the unit's new
    // place in the rebuilt list, or from the start when it is gone.
    std::vector<qzppu*> now = sessionUnits(*cx);
    auto it = std::find(now.begin(), now.end(), u);
    std::size_t next = it == now.end() ? 0 : static_cast<std::size_t>(it - now.begin()) + 1;
    units = std::move(now);
    i = next - 1;  // the loop's ++ brings it to next (wraps to 0 when next is 0)
  }
  return 0;
}

}  // namespace qz
