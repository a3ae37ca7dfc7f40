// The library tables every database carries (library_tables.cpp).
#pragma once

#include "connection.h"

namespace db::detail {

// Makes the SYSTEM library tables, their sequence and their grants when
// the database lacks them; one transaction of its own.
Status ensureLibraryTables(Connection& conn);

}  // namespace db::detail
