// The library store in a database: the logical library tables are tables
// of one schema of the connected database (SYSTEM, where every database
// keeps TOOL_MODULE, TOOL_HALVEC, TOOL_LRAW, TOOL_ACCESS, QZ_ATTACHED_LIBS
// and the sequence TOOL_MODID), reached through the database client's
// session. Those tables are closed to user SQL: each operation of the store
// runs its own statements on the store's road (db/library_tables.h), and
// the library operations above it check owners and grants.
//
// A table is described by the dictionary (ALL_TAB_COLUMNS): VARCHAR2 and
// CHAR columns hold texts, NUMBER columns numbers, DATE columns dates; the
// library tables keep the column types this program gives them (SYSTEM's,
// which the dictionary does not show every user, are taken as given). Rows come
// back in the order they were inserted. Long fields are rows (MODID, LFID,
// LRAW) of the long-field table; a new id is one past the module's highest.
// An empty text is NULL in the database, so it reads back as absent and is
// looked for as absent. Every value is bound, never pasted into a
// statement. Two read-only tables answer what a library asks its database:
// DUAL (column USER, the session's user) and all_users (column
// "tool_modid.nextval", the next value of TOOL_MODID).
//
// The database session is the caller's and is shared by every connection:
// commit and rollback act on its transaction.
#pragma once

#include <memory>
#include <string_view>

#include "store/backend.h"

namespace db { class Session; }

namespace qz {

inline constexpr std::string_view kQzplidbSchema = "SYSTEM";

// A store over `session` in schema `schema` (a valid unquoted name;
// SYSTEM when empty). The session must outlive the store and its
// connections.
std::unique_ptr<store::Backend> qzplidbbackend(db::Session& session, std::string_view schema = {});

// A valid name for a schema, a logical table or a column: 1 to 30 bytes of
// letters, digits, '_', '$' and '#', starting with a letter.
bool qzplidbname(std::string_view name);

}  // namespace qz
