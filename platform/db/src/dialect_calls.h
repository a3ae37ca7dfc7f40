// Stored functions called in SQL: [owner.]package.function(...) and
// [owner.]function(...) naming a stored unit the session user may execute
// become HV_CALL('OWNER', 'PACKAGE', 'FUNCTION', args...), which hands the
// call to the installed RoutineRunner (db/units.h). In queries and DML a
// function without parameters may be called without parentheses, where its
// name is no column, table or alias of the statement.
#pragma once

#include "connection.h"
#include "sql_text.h"

namespace db::detail {

// Notes on the "(" of each call that may be a stored function which of its
// arguments are DATEs (SqlToken::dateArgs); run before the rewrites that
// hide the arguments' types, and read by rewriteStoredCalls.
void markDateArguments(Connection& c, SqlTokens& t);

Status rewriteStoredCalls(Connection& c, SqlTokens& t);

void registerCallFunction(Connection& c);

}  // namespace db::detail
