// The engine as the runner of our database's stored code: trigger bodies
// fired by DML, stored functions called from SQL, and anonymous blocks and
// CALL statements sent as SQL (db/units.h).
//
// Each database session gets an engine session of its own, kept with it
// (db::Session::attachment) and running its SQL on that same database
// session, so a trigger's statements are part of the firing statement's
// transaction. Stored units are loaded from the catalog when first used,
// compiled by the same compiler the database uses; when the catalog says a
// loaded unit changed or is no longer VALID, the engine session is started
// afresh (package state included) before the next firing or call.
//
// A trigger body runs with :NEW and :OLD (or its REFERENCING names) bound to
// the row; a BEFORE row trigger may assign :NEW columns, other triggers get
// 4084 (:NEW) or 4085 (:OLD) when they try. The WHEN condition is evaluated
// first; INSERTING, UPDATING and DELETING tell the event. An exception the
// body does not handle fails the firing statement with its number and text.
#pragma once

#include <memory>

#include "db/units.h"

namespace engine {

namespace vm {
class Session;
class HostValues;
}  // namespace vm
namespace dblink {
class CatalogUnits;
}  // namespace dblink

// Makes `engine` the engine session of `database`: the triggers and stored
// functions the database runs for it use the same loaded units (`units`,
// which load into `engine`) and package state as the code the caller runs
// there, so a package variable one side sets is what the other reads.
// `outside` are the host variables of the caller's own code. Both must
// outlive every firing; the caller keeps its units current. The share ends
// with the database session's attachment, which must go (reset it) before
// `engine` does.
void shareEngineSession(db::Session& database, vm::Session& engine, dblink::CatalogUnits& units,
                        std::shared_ptr<vm::HostValues> outside);

// The engine session that runs `database`'s stored code, holding its
// stored packages' state; null before any stored code ran for it.
vm::Session* databaseEngineSession(db::Session& database);

std::shared_ptr<db::TriggerRunner> makeDatabaseTriggerRunner();
std::shared_ptr<db::RoutineRunner> makeDatabaseRoutineRunner();
// Anonymous blocks and CALL statements sent as SQL, on the same engine
// session; :name placeholders are host variables of the block, read from
// and written back to the statement's binds.
std::shared_ptr<db::BlockRunner> makeDatabaseBlockRunner();

// Installs the compiler (engine/db_compiler.h) and the runners for every
// database of the process.
void installDatabaseRunners();

}  // namespace engine
