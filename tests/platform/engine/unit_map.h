// Units by name for the compiler's resolver callback in engine tests: each
// compiled specification or standalone unit is entered under its name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/compile.h"

namespace enginefx {

class UnitMap : public engine::UnitResolver {
 public:
  std::shared_ptr<const engine::CheckedUnit> findUnit(std::string_view, std::string_view name) override {
    auto it = units.find(std::string(name));
    return it == units.end() ? nullptr : it->second;
  }
  std::map<std::string, std::shared_ptr<const engine::CheckedUnit>> units;
};

}  // namespace enginefx
