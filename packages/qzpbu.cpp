#include "packages/qzpbu.h"

#include <memory>
#include <vector>

#include "foundation/qzpcx.h"
#include "foundation/qzpcxcreate.h"
#include "foundation/qzpcxhvs.h"

namespace qz {

common::MsgCode qzpbuiregister(common::Env& env, qzpcx& cx, const qzpbuattr& attr) {
  if (!cx.builtinRows) cx.builtinRows = std::make_unique<std::vector<qzpburow>>();
  cx.builtinRows->push_back(
      {attr.owner ? attr.owner : "", attr.name ? attr.name : "", attr.kind, attr.image});
  return qzpcxiupdatevecs(env, cx, nullptr);
}

namespace {
const qzpbuattr kStandard{0, "STANDARD", 0, "SYS", kQzpbuSpec, nullptr, nullptr};
constexpr std::uint32_t kStartupEngineWord = 64;
}  // namespace

qzpcx* qzpbuhalveccxinit(common::Env& env, qzpcx* parent, const char* name) {
  qzpcxhvsinstall();
  qzpcxattrs a;
  a.mask[0] = kQzpcxMore | w1::kToolSession | w1::kBuiltins;
  a.toolSession = 1;
  a.builtins = &kStandard;
  a.builtinCount = 1;
  a.mask[1] = kQzpcxMore | w2::kEngineWord | (parent ? w2::kParent : 0u);
  a.engineWord = kStartupEngineWord;
  a.parent = parent;
  a.mask[2] = w3::kSharedInterpreter | (name ? w3::kSessionName : 0u);
  a.sharedInterpreter = 1;
  a.sessionName.text = name;
  return qzpcccreate(env, a);
}

void qzpbucleanup(common::Env&, qzpcx& cx) { cx.builtinRows.reset(); }

}  // namespace qz
