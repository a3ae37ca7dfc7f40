// The engine as the database's compiler of stored units: compiles a unit's
// source with the database catalog as the resolver of other units and the
// describer of tables, and hands back messages, dependencies and the
// specification's signature (db/units.h).
#pragma once

#include <memory>

#include "db/units.h"

namespace engine {

std::shared_ptr<db::UnitCompiler> makeDatabaseCompiler();

// Installs it for every database of the process.
void installDatabaseCompiler();

}  // namespace engine
