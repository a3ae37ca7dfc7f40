// Units by name for the compiler's resolver callback in engine tests: each
// compiled specification or standalone unit is entered under its name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/compile.h"
#include "engine/vm.h"

namespace enginefx {

class UnitMap : public engine::UnitResolver {
 public:
  std::shared_ptr<const engine::CheckedUnit> findUnit(std::string_view, std::string_view name) override {
    auto it = units.find(std::string(name));
    return it == units.end() ? nullptr : it->second;
  }
  std::map<std::string, std::shared_ptr<const engine::CheckedUnit>> units;
};

// Compiles `text`, enters it in `units` when other units may name it, and
// loads it into `session`; null (with a test failure) when it does not
// compile or load.
inline std::shared_ptr<const engine::CheckedUnit> loadUnit(engine::vm::Session& session, UnitMap& units,
                                                           std::string_view text) {
  engine::CompileResult r = engine::compileUnit({}, text, {}, engine::CompileOptions{}, &units);
  EXPECT_FALSE(r.hasErrors()) << text
                              << (r.diagnostics.empty() ? std::string() : engine::formatDiagnostic(r.diagnostics[0]));
  if (r.hasErrors()) return nullptr;
  if ((r.unit->kind & (engine::kUnitPackageBody | engine::kUnitBlock)) == 0) units.units[r.unit->name] = r.unit;
  std::string error;
  session.load(r.unit, error);
  EXPECT_EQ(error, "") << text;
  return r.unit;
}

}  // namespace enginefx
