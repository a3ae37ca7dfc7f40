// Table DDL the storage cannot do right alone: renaming a table whole, and
// refusing DDL that would leave a view reading an object that is gone.
#pragma once

#include <string>

#include "connection.h"
#include "sql_text.h"

namespace db::detail {

// ALTER TABLE owner.from RENAME TO to (and RENAME from TO to): the table
// keeps its rows, indexes, constraints, grants and triggers under the new
// name, in the storage and the catalog alike; what depends on the old name
// becomes INVALID. Refused, before anything changes, when the name is taken
// or a view reads the table. `stored` is "OWNER.FROM". Its own transaction.
Status renameTable(Connection& c, const std::string& stored, const std::string& to);

// After DDL inside its transaction: a view that no longer reads (the object
// it reads was dropped) refuses the DDL, naming the view. The storage would
// otherwise keep the view and refuse every later column change of any table.
Status refuseBrokenViews(Connection& c);

// After ALTER TABLE `stored` ADD `column` ... DEFAULT NULL inside its
// transaction: the rows there take `expression` (in parentheses), as an
// insert would give them, and the column takes it as its default, evaluated
// at each insert.
Status setAddedDefault(Connection& c, const std::string& stored, const std::string& column,
                       const std::string& expression);

// ALTER TABLE forms the storage cannot do (MODIFY a column, ADD or DROP a
// constraint): refused as not supported (3001), naming the form, before the
// storage would call them a syntax error.
Status refuseAlterTableForms(const SqlTokens& t);

}  // namespace db::detail
