// The library store in a database: the logical library tables kept as
// tables of one schema of the connected database, reached through the
// database client's session.
//
// Layout in schema S (tables named S.T, each part quoted so it keeps its case):
//   S.STORE_TABLES(NAME, DESCRIPTION) and S.STORE_COLUMNS(TNAME, POS, NAME,
//   TYPE, SIZE)          the descriptions of the logical tables;
//   S.<table>(ROWSEQ NUMBER(20) PRIMARY KEY, one column per logical column
//   under its own name)  the rows, numbered in insertion order;
//   S.STORE_LONGS(TNAME, MODID, ID, BYTES LONG RAW) and S.STORE_LONG_IDS(TNAME,
//   MODID, NEXT)         long fields and the ids already given;
//   S.STORE_SEQUENCES(NAME, NEXT)  the sequence TOOL_MODID.
// Tables are made when the dictionary (ALL_TABLES) does not list them. Texts
// are VARCHAR2(65535), numbers NUMBER(10), dates RAW(7); an empty text is
// NULL in the database, so it reads back as absent and is looked for as
// absent. Every value is bound, never pasted into a statement. Two read-only
// tables answer what a library asks its database: DUAL (column USER, the
// session's user) and all_users (column "tool_modid.nextval", the next value
// of TOOL_MODID).
//
// The database session is the caller's and is shared by every connection:
// commit and rollback act on its transaction, and creating a table or adding
// columns is DDL, which commits the session's open work.
#pragma once

#include <memory>
#include <string_view>

#include "store/backend.h"

namespace db { class Session; }

namespace qz {

// A store over `session` in schema `schema` (a valid unquoted name; the
// session's user when empty). The session must outlive the store and its
// connections.
std::unique_ptr<store::Backend> qzplidbbackend(db::Session& session, std::string_view schema = {});

// A valid name for a schema, a logical table or a column: 1 to 30 bytes of
// letters, digits, '_', '$' and '#', starting with a letter.
bool qzplidbname(std::string_view name);

}  // namespace qz
