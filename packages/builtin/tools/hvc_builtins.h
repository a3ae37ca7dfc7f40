// What hvc knows of the built-in packages. The build's own hvc_boot, which
// compiles the packages' sources into their images, knows none of them;
// hvc proper finds them and keeps their names for them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class UnitResolver;
struct CheckedUnit;
}  // namespace engine

namespace hvc {

// The built-in package specifications, or null.
engine::UnitResolver* builtinUnits();
// The standard extensions every compile sees without a prefix.
std::vector<std::shared_ptr<const engine::CheckedUnit>> extensions();
// Whether a user unit of that name would take a built-in package's name.
bool reservedName(std::string_view name);
// Writes `unit` (compiled from `source`) as a built-in package image into
// the C++ source named by "OUT=SYMBOL"; false with a message on standard
// error when it cannot.
bool writeImage(const std::string& target, const engine::CheckedUnit& unit, const std::string& source);

}  // namespace hvc
