// The count of committed changes to what the dictionary lists: users, their
// privileges, objects (made, dropped, renamed, compiled, their state) and
// grants on objects. Kept by the catalog itself, in the transaction of each
// change, so it moves for the changes of every process, whatever road they
// took; with the schema version (tables, columns, views, indexes, row
// triggers) it tells a cache of the dictionary that it is out of date.
#pragma once

#include "connection.h"

namespace db::detail {

// Adds the count and the catalog triggers that keep it (an older catalog
// gets them once); run inside the dictionary's own upgrade transaction.
Status ensureDictionaryChanges(Connection& conn);

// The count as the connection sees it now; -1 when it cannot be read.
long long dictionaryChanges(Connection& conn);

}  // namespace db::detail
