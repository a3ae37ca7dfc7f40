// The ICD registry of a session: the native implementation tables of the built-in packages, one row per package.
#include "packages/qzpcd.h"

#include <memory>
#include <vector>

#include "foundation/qzpcx.h"

namespace qz {

common::MsgCode qzpcdregister(common::Env& env, qzpcx& cx, const void* table,
                              std::string_view package, std::size_t count) {
  if (!cx.icdRows) cx.icdRows = std::make_shared<std::vector<qzpcdrow>>();
  cx.icdRows->push_back({table, std::string(package), count});
  return qzpcxiupdatevecs(env, cx, nullptr);
}

void qzpcddestroy(common::Env&, qzpcx& cx) { cx.icdRows.reset(); }

}  // namespace qz
