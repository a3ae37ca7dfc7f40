// What the database's own engine sessions know of the built-in packages.
// The engine does not have them: whoever links them installs a hook that
// equips each engine session the database makes (blocks sent as SQL,
// triggers, stored functions) and a resolver of their specifications for
// the database's compiler of stored units.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/compile.h"

namespace db {
class Session;
}

namespace engine {

namespace vm {
class Session;
}

struct SessionPackages {
  std::shared_ptr<void> keep;          // lives as long as the engine session
  UnitResolver* units = nullptr;       // finds (and loads) the packages
  std::vector<std::shared_ptr<const CheckedUnit>> extensions;  // for CompileOptions
};

// `database` is the database session the engine session's SQL runs on.
using SessionPackagesHook =
    std::function<SessionPackages(vm::Session& engine, std::shared_ptr<db::Session> database)>;

// Installed once per process; null removes it.
void setSessionPackages(SessionPackagesHook hook, std::shared_ptr<UnitResolver> specifications);
// The packages of a new engine session (nothing without a hook).
SessionPackages sessionPackages(vm::Session& engine, std::shared_ptr<db::Session> database);
// The packages' specifications, compiled only (null without a hook).
UnitResolver* packageSpecifications();

}  // namespace engine
