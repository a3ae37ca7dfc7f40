// Stored program units in the catalog: store, compile, invalidate, drop.
#pragma once

#include <string>
#include <string_view>

#include "connection.h"
#include "db/units.h"
#include "java_compile.h"

namespace db::detail {

// The object types of units, as ALL_OBJECTS names them.
bool isUnitType(std::string_view type);
// Whether a unit type has a specification signature others compile against.
bool isSpecificationType(std::string_view type);

// A Java source compiled before the write lock was taken, so that other
// sessions can change the catalog while javac runs (it may take long). It
// stands for the compile of exactly the text it was made from; a source
// that is stored otherwise is compiled again under the lock.
struct CompiledJava {
  std::string source;
  JavacResult result;
};

// CREATE [OR REPLACE] of a unit: keeps the source, fills the dictionary rows
// of its shape (triggers, types), compiles it when a compiler is installed
// and invalidates dependants when its signature changed. `compiledWithErrors`
// tells the caller to report the unit stored but invalid. The caller holds
// the write lock.
Status storeUnit(Connection& c, const UnitSource& unit, bool replace, bool& compiledWithErrors,
                 const CompiledJava* java = nullptr);

// ALTER ... COMPILE: compiles the stored source again. A trigger's table
// gets its storage triggers made again unless `remakeStorage` is false (a
// compile while one of them runs, which leaves its shape as it was).
Status recompileUnit(Connection& c, const std::string& owner, const std::string& name,
                     const std::string& type, bool& compiledWithErrors, const CompiledJava* java = nullptr,
                     bool remakeStorage = true);

// A unit DDL left INVALID compiled again (what it depends on first, when
// INVALID too); `valid` tells whether it is VALID now. Not for Java units;
// nothing in a read-only transaction. A trigger may be compiled so as it
// fires: its table's storage triggers stay as they are.
Status revalidateUnit(Connection& c, const std::string& owner, const std::string& name, const std::string& type,
                      bool& valid);

// The stored text of a unit (empty when there is none), read without the
// write lock.
std::string storedSource(Connection& c, const std::string& owner, const std::string& name, const std::string& type);

// DROP of a unit (DROP PACKAGE / TYPE also drop the body); dependants become INVALID.
Status dropUnit(Connection& c, const std::string& owner, const std::string& name,
                const std::string& type);

// Stores a unit's source in SYS.SOURCE, one row per line (the unit's rows are gone before).
Status storeSource(Connection& c, long long id, std::string_view source);

// Marks INVALID every object depending on owner.name of that type, transitively.
Status invalidateDependants(Connection& c, const std::string& owner, const std::string& name,
                            const std::string& type);

}  // namespace db::detail
