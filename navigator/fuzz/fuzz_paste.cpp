// Any bytes as the clipboard item pasted into a namespace: refused with a
// clear error, or every record made into a unit; a refused item makes no
// unit at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/env.h"
#include "foundation/qzpcxcreate.h"
#include "navigator/qzoclip.h"
#include "packages/qzpbu.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qz::qzpbuattr standard{0, "STANDARD", 0, "SYS", qz::kQzpbuSpec, nullptr, nullptr};
  common::Env env;
  qz::qzpcxattrs a;
  a.mask[0] = qz::w1::kBuiltins;
  a.builtins = &standard;
  a.builtinCount = 1;
  qz::qzpcxhandle cx(qz::qzpcccreate(env, a));
  if (!cx) std::abort();
  qz::qzpns* ns = cx->rootNamespace;
  const std::size_t before = ns->units.count();
  std::vector<qz::qzppu*> made;
  const common::MsgCode rc =
      nav::pasteItem(env, *cx, ns, std::string_view(reinterpret_cast<const char*>(data), size), &made);
  if (rc == 0 && made.empty()) std::abort();
  if ((rc == nav::kOclDamaged || rc == nav::kOclNothing) && ns->units.count() != before) std::abort();
  if (rc && !env.errors().last()) std::abort();  // every refusal says why
  return 0;
}
