// The library tables every database carries (library_tables.cpp).
#pragma once

#include "connection.h"

namespace db::detail {

// Makes the SYSTEM library tables and their sequence (with its public
// grant) when the database lacks them, and closes the tables of a database
// made when they were open to every user; one transaction of its own.
Status ensureLibraryTables(Connection& conn);

// Whether a stored name ("OWNER.NAME", any case) is one of the library
// tables, which only the library store reaches (db/library_tables.h).
bool isLibraryTable(std::string_view stored);

// Whether `user` is the schema user that owns the library tables, which no
// statement may drop.
bool isLibraryOwner(std::string_view user);

// Removes what a dropped user had in the library tables: its database
// libraries (their units and attachments) and the library grants made to it.
Status dropLibrariesOf(Connection& conn, std::string_view user);
// Whether `user` owns a database library.
Status ownsLibraries(Connection& conn, std::string_view user, bool& owns);

}  // namespace db::detail
