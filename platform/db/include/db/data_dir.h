// Where databases live. The data directory is named by HALVEC_DATA_DIR, else
// $XDG_DATA_HOME/halvec, else ~/.local/share/halvec. Each database is a folder
// of that directory named after the database:
//
//   <data dir>/<name>/data.db      one SQLite file (write-ahead log beside it)
//
// The one file holds the catalog and every schema. Catalog tables are named
// "SYS.<TABLE>"; a user's objects are stored as "<OWNER>.<NAME>" (the quoted
// SQLite name holds the dot). One file keeps transactions atomic across
// schemas (an attached file per schema would not be, under a write-ahead
// log), lets views and triggers refer to any schema, and lets one authorizer
// see the owner of every table a statement touches. SQLite compares table
// names without ASCII case, so user and object names that differ only in
// ASCII case are one name (the catalog enforces it for users).
//
// Privileges: an SQLite authorizer checks every table a user statement
// reads, writes, creates or drops. A user may do anything in its own schema;
// another schema's table needs an object privilege (to the user or PUBLIC)
// or the matching ANY system privilege; SYS (the catalog) and SQLite's own
// tables, pragmas, ATTACH, triggers, temporary and virtual tables are closed
// to user statements, except the dictionary's views and DUAL, which every
// user reads (they show only what the reader may see). A view's reader needs
// SELECT on the view; the view's reads of its owner's own tables then pass.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "db/status.h"

namespace db {

// The database used when a connect string names none.
inline constexpr std::string_view kDefaultDatabase = "default";

std::filesystem::path dataDirectory();

// A database name is 1 to 64 bytes of letters, digits, '_', '-' and '.', not
// starting with '.' (so never "..", "/", a control character or a hidden folder).
bool validDatabaseName(std::string_view name);

// The folder of the named database; err::kDatabaseUnavailable for a bad name.
Status databaseFolder(std::string_view name, std::filesystem::path& out);

}  // namespace db
