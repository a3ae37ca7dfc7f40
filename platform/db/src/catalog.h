// The catalog of a database, kept in its own tables of the SYS schema:
//
//   SYS.META           format version of the catalog
//   SYS.USERS          users (= schemas): name, password hash (salted, slow;
//                      NULL for external users), external flag, created
//   SYS.SYSTEM_PRIVS   system privileges by grantee (a user or PUBLIC), with
//                      the admin option; "LOGON MODE 2" / "LOGON MODE 4" open
//                      the two privileged logon modes
//   SYS.OBJECTS        every named object: owner, name, type (TABLE, VIEW,
//                      INDEX, SEQUENCE, SYNONYM, PROCEDURE, FUNCTION, PACKAGE,
//                      PACKAGE BODY, TYPE, TYPE BODY, TRIGGER, JAVA SOURCE...),
//                      status, created, last DDL time
//   SYS.OBJECT_PRIVS   object privileges: object, grantee, grantor, privilege
//   SYS.COLUMNS        columns of tables and views in the dialect's types
//   SYS.SOURCE         stored units' source, one row per line, as sent
//   SYS.ERRORS         compile errors of stored units
//   SYS.DEPENDENCIES   what each object refers to
//   SYS.VIEWS          view texts as sent;  SYS.SEQUENCES, SYS.SYNONYMS
//   SYS.TRIGGERS, SYS.TRIGGER_COLS, SYS.TYPES, SYS.TYPE_ATTRS,
//   SYS.TYPE_METHODS, SYS.COLL_TYPES, SYS.JAVA_NAMES   (dictionary.cpp)
//
// The dictionary views (SYS.ALL_OBJECTS, ...) are plain views over these
// tables (dictionary.h).
//
// The rows of every object table hang off SYS.OBJECTS by object_id and go
// with it, so the dictionary views are plain joins over these tables.
#pragma once

#include <string>
#include <string_view>

#include "connection.h"
#include "db/secret.h"
#include "db/status.h"

namespace db::detail {

// Creates the catalog when the database is new; the first user is the
// operating-system owner of the data directory, external, with every system
// privilege and the admin option.
Status ensureCatalog(Connection& conn, std::string_view firstUser);

// A user name is 1 to 30 bytes of valid UTF-8 without control characters,
// '"' or '.', and not PUBLIC or SYS.
bool validUserName(std::string_view name);

Status hashPassword(const Secret& password, std::string& hash);
bool verifyPassword(std::string_view hash, const Secret& password);
// Spends the time of one verification, for users who do not exist.
void verifyAgainstNothing(const Secret& password);

struct UserRow {
  bool found = false;
  std::string name;
  std::string hash;
  bool external = false;
};
Status findUser(Connection& conn, std::string_view name, UserRow& out);

Status createUser(Connection& conn, std::string_view name, const Secret* password,
                  bool external);
Status setPassword(Connection& conn, std::string_view name, const Secret& password);
Status dropUser(Connection& conn, std::string_view name, bool cascade);

bool knownSystemPrivilege(std::string_view privilege);
Status grantSystem(Connection& conn, std::string_view privilege, std::string_view grantee,
                   bool admin);
Status revokeSystem(Connection& conn, std::string_view privilege, std::string_view grantee);
bool holdsWithAdmin(Connection& conn, std::string_view user, std::string_view privilege);

}  // namespace db::detail
