#include "packages/qzpbu.h"

#include <memory>
#include <vector>

#include "foundation/qzpcx.h"

namespace qz {

common::MsgCode qzpbuiregister(common::Env& env, qzpcx& cx, const qzpbuattr& attr) {
  if (!cx.builtinRows) cx.builtinRows = std::make_unique<std::vector<qzpburow>>();
  cx.builtinRows->push_back(
      {attr.owner ? attr.owner : "", attr.name ? attr.name : "", attr.kind, attr.image});
  return qzpcxiupdatevecs(env, cx, nullptr);
}

void qzpbucleanup(common::Env&, qzpcx& cx) { cx.builtinRows.reset(); }

}  // namespace qz
