// The parts of a unit's image: its own code and its debugger tables.
#include <algorithm>

#include "engine/image.h"
#include "engine/vm.h"

namespace engine::image {

namespace {

// Leaves a body in place (indices into the body list stay valid) with
// nothing of its own.
void empty(CompiledUnit& unit, std::size_t i) {
  auto blank = std::make_unique<vm::Proto>();
  unit.bodies[i] = std::move(blank);
  unit.links[i] = BodyLinks{};
}

std::uint32_t bytes(const CompiledUnit& unit) { return static_cast<std::uint32_t>(flatten(unit).size()); }

}  // namespace

ImageStatus measure(vm::Session& session, const CheckedUnit& unit, ImageSizes& out, std::string& detail) {
  out = {};
  const std::vector<const vm::Proto*> roots = session.protosOf(&unit);
  if (roots.empty()) return ImageStatus::Ok;
  CompiledUnit image;
  if (ImageStatus st = capture(session, roots, image, detail); st != ImageStatus::Ok) return st;
  const std::size_t own = roots.size();  // the roots are the first bodies
  for (std::size_t i = own; i < image.bodies.size(); ++i) empty(image, i);
  std::vector<bool> ownGlobal(image.globals.size());
  for (std::size_t g = 0; g < image.globals.size(); ++g) {
    const std::uint32_t pkg = image.globals[g].package;
    ownGlobal[g] = pkg < image.packages.size() && image.packages[pkg].name == unit.name;
    if (!ownGlobal[g] && g < image.globalDecls.size()) image.globalDecls[g] = DeclRow{};
  }
  const std::uint32_t whole = bytes(image);
  for (std::size_t i = 0; i < own; ++i) image.links[i].vars.clear();
  for (std::size_t g = 0; g < image.globalDecls.size(); ++g) image.globalDecls[g] = DeclRow{};
  image.types.clear();
  const std::uint32_t code = bytes(image);
  for (std::size_t i = 0; i < own; ++i) empty(image, i);
  const std::uint32_t frame = bytes(image);
  out.code = code - frame;
  out.debug = whole - code;
  return ImageStatus::Ok;
}

}  // namespace engine::image
