// Stored program units in the catalog: store, compile, invalidate, drop.
#pragma once

#include <string>
#include <string_view>

#include "connection.h"
#include "db/units.h"

namespace db::detail {

// The object types of units, as ALL_OBJECTS names them.
bool isUnitType(std::string_view type);
// Whether a unit type has a specification signature others compile against.
bool isSpecificationType(std::string_view type);

// CREATE [OR REPLACE] of a unit: keeps the source, fills the dictionary rows
// of its shape (triggers, types), compiles it when a compiler is installed
// and invalidates dependants when its signature changed. `compiledWithErrors`
// tells the caller to report the unit stored but invalid. The caller holds
// the write lock.
Status storeUnit(Connection& c, const UnitSource& unit, bool replace, bool& compiledWithErrors);

// ALTER ... COMPILE: compiles the stored source again.
Status recompileUnit(Connection& c, const std::string& owner, const std::string& name,
                     const std::string& type, bool& compiledWithErrors);

// DROP of a unit (DROP PACKAGE / TYPE also drop the body); dependants become INVALID.
Status dropUnit(Connection& c, const std::string& owner, const std::string& name,
                const std::string& type);

// Marks INVALID every object depending on owner.name of that type, transitively.
Status invalidateDependants(Connection& c, const std::string& owner, const std::string& name,
                            const std::string& type);

}  // namespace db::detail
