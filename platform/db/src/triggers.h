// Firing stored triggers. Row triggers ride on storage triggers the database
// generates per table and event (never written by users): each calls back
// into the session, which hands the row to the installed TriggerRunner. A
// row whose :NEW the BEFORE row triggers changed is written as they left it
// in place of the statement's own write, so NOT NULL, CHECK, keys and
// references are checked on that row, and the AFTER row triggers see it.
// Statement triggers fire around the statement (Statement::execute).
#pragma once

#include <string>
#include <vector>

#include "connection.h"
#include "db/units.h"

namespace db::detail {

// The stored name ("OWNER.TABLE") of the table of trigger `id`, empty when none.
std::string triggerTable(Connection& c, long long id);

// Makes the storage triggers of a table match its enabled stored triggers.
Status syncTableTriggers(Connection& c, const std::string& stored);

// Before DDL on a table or view (stored name; empty: nothing): the storage
// triggers generated for it go, since they name every column and the storage
// refuses to drop or rename a column a trigger names; afterObjectDdl makes
// them again for the new columns (a failed DDL rolls back and keeps them).
Status beforeObjectDdl(Connection& c, const std::string& stored);

// After DDL on a table or view (stored name; empty: nothing): its triggers
// are generated again for its columns, or dropped with it; the units that
// depend on it become INVALID.
Status afterObjectDdl(Connection& c, const std::string& stored);

// Whether the table has enabled statement triggers.
bool hasStatementTriggers(Connection& c, const std::string& stored);

// Fires the enabled statement triggers of a table for one statement.
Status fireStatementTriggers(Connection& c, const std::string& stored, TriggerEvent event,
                             TriggerTiming timing);

// The functions the generated storage triggers call.
void registerTriggerFunctions(Connection& c);

}  // namespace db::detail
