// hvc_boot: the compiler that makes the built-in packages' images knows none.
#include "hvc_builtins.h"

namespace hvc {

engine::UnitResolver* builtinUnits() { return nullptr; }
std::vector<std::shared_ptr<const engine::CheckedUnit>> extensions() { return {}; }
bool reservedName(std::string_view) { return false; }

}  // namespace hvc
