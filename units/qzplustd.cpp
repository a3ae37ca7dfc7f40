// The session's standard extensions: built-in packages given to every compile.
#include "units/qzplustd.h"

#include <string>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "packages/qzpbu.h"
#include "units/qzppu.h"

namespace qz {

common::MsgCode qzplustdextension(common::Env& env, qzpcx& cx, std::string_view owner,
                                  std::string_view name) {
  // Capacity is tested before the lookup, so a full table answers qzplu 14 even for a name that is
  // no built-in; with 127 entries one more still fits.
  if (cx.standardExtensions.size() >= kQzpluStdExtensionsMax) {
    env.errors().push(kQzpluStdExtensionsFull, {std::string(name)});
    return kQzpluStdExtensionsFull;
  }
  const qzpburow* found = nullptr;
  // The first specification row with an image wins; a session without rows falls through to qzplu
  // 9, leaving the table unchanged.
  if (cx.builtinRows)
    for (const qzpburow& row : *cx.builtinRows)
      if (!found && row.owner == owner && row.name == name && row.kind == kQzpbuSpec && row.image)
        found = &row;
  if (!found) {
    env.errors().push(kQzpluNotBuiltin, {std::string(name)});
    return kQzpluNotBuiltin;
  }
  cx.standardExtensions.push_back({found->owner, found->name, found->image});
  return 0;
}

bool qzpluisstdextension(const qzpcx& cx, const qzppu& unit) {
  // The loop below dereferences the explicit name, so a unit without one must leave here.
  if (!unit.is(kQzppuBuiltin) || !unit.explicitName) return false;
  for (const auto& e : cx.standardExtensions)
    if (e.name == *unit.explicitName) return true;
  return false;
}

}  // namespace qz
