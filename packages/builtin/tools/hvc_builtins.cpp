// hvc proper: the built-in package specifications are visible to every
// compile, and their names are theirs.
#include "hvc_builtins.h"

#include "engine/compile.h"
#include "packages/builtin/bltcatalog.h"
#include "packages/builtin/bltsession.h"

namespace hvc {

engine::UnitResolver* builtinUnits() {
  static builtin::BuiltinSpecs specs;
  return &specs;
}

std::vector<std::shared_ptr<const engine::CheckedUnit>> extensions() {
  std::vector<std::shared_ptr<const engine::CheckedUnit>> out;
  for (const builtin::ImageRow& r : builtin::imageTable()) {
    std::string error;
    if (!r.standardExtension) continue;
    if (auto u = builtin::builtinUnit(r.package, r.part, error)) out.push_back(std::move(u));
  }
  return out;
}

bool reservedName(std::string_view name) { return builtin::isBuiltinName(name); }

}  // namespace hvc
