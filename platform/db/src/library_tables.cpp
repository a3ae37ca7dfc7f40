// The library tables every database carries: SYSTEM.TOOL_MODULE,
// TOOL_HALVEC, TOOL_LRAW, TOOL_ACCESS and QZ_ATTACHED_LIBS with the
// sequence SYSTEM.TOOL_MODID (with its public synonym), owned by the schema
// user SYSTEM (no one logs on as it). The tables are closed to user SQL: the
// library store reaches them on its own road (LibraryTablesAccess) and lets
// each user at his own libraries and those granted to him; the sequence is
// open to every user. Made when a data directory is created and added, or
// closed, once, in one made before.
#include "library_tables.h"

#include <string>

#include "db/dialect.h"
#include "db/library_tables.h"
#include "db/session.h"

namespace db::detail {

namespace {

constexpr std::string_view kOwner = "SYSTEM";
// 1: the tables were open to every user; 2: closed to user SQL.
constexpr std::string_view kVersion = "2";

struct Table {
  std::string_view name, columns;
};

// Texts the library writes as counted texts are VARCHAR2; numbers are
// unsigned 32-bit; the stored bytes of a unit are a LONG RAW.
constexpr Table kTables[] = {
    {"TOOL_MODULE",
     "(PRODUCT VARCHAR2(30), MODTYPE VARCHAR2(30), OWNER VARCHAR2(30), MODNAME VARCHAR2(255), "
     "MODID NUMBER(10), NEB_VER NUMBER(10), NEXT_ITEMID NUMBER(10), CREATOR VARCHAR2(30), "
     "CREATE_DATE DATE, CREATE_VER NUMBER(10), MODIFIER VARCHAR2(30), MOD_DATE DATE, "
     "MOD_VER NUMBER(10), COPYRIGHT VARCHAR2(255), REQ_ROLE VARCHAR2(30), DWU_VER NUMBER(10), "
     "QZ_VER NUMBER(10), GRESK_VER NUMBER(10))"},
    {"TOOL_HALVEC",
     "(MODID NUMBER(10), NAME VARCHAR2(255), TYPE NUMBER(10), OWNER VARCHAR2(30), "
     "ITEMID NUMBER(10), HVSLFID_EP NUMBER(10), HVSLFID_ST NUMBER(10))"},
    {"TOOL_LRAW", "(MODID NUMBER(10), LFID NUMBER(10), LRAW LONG RAW)"},
    {"TOOL_ACCESS",
     "(PRODUCT VARCHAR2(30), OWNER VARCHAR2(30), MODID NUMBER(10), GRANTEE VARCHAR2(30))"},
    {"QZ_ATTACHED_LIBS",
     "(MODID NUMBER(10), OWNER VARCHAR2(30), LIBNAME VARCHAR2(255), ITEMID NUMBER(10), "
     "LOCATION VARCHAR2(255))"},
};

Status objectIdOf(Connection& c, std::string_view name, std::string_view type, long long& id) {
  id = 0;
  return c.run(R"(SELECT object_id FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2 AND type = ?3)",
               {std::string(kOwner), std::string(name), std::string(type)},
               [&](sqlite3_stmt* s) { id = sqlite3_column_int64(s, 0); });
}

// Every object privilege on the table goes: the tables were once granted to
// PUBLIC, and no grant may open them.
Status revokeAll(Connection& c, long long id) {
  return c.run(R"(DELETE FROM "SYS.OBJECT_PRIVS" WHERE object_id = ?1)", {std::int64_t{id}});
}

Status grantPublic(Connection& c, long long id, std::string_view privilege) {
  return c.run(R"(INSERT OR IGNORE INTO "SYS.OBJECT_PRIVS"(object_id, grantee, grantor, privilege)
                  VALUES (?1, 'PUBLIC', ?2, ?3))",
               {std::int64_t{id}, std::string(kOwner), std::string(privilege)});
}

Status makeTables(Connection& c) {
  // The schema user: no password and not external, so no one logs on as it.
  Status st = c.run(R"(INSERT INTO "SYS.USERS"(name, password_hash, external, created)
                       SELECT ?1, NULL, 0, datetime('now')
                       WHERE NOT EXISTS (SELECT 1 FROM "SYS.USERS" WHERE name = ?1))",
                    {std::string(kOwner)});
  if (!st) return st;
  c.catalogChanged();
  if (!(st = c.refreshPrivileges())) return st;
  for (const Table& t : kTables) {
    long long id = 0;
    if (!(st = objectIdOf(c, t.name, "TABLE", id))) return st;
    if (id) continue;  // kept as it is: it may hold libraries
    Translation tr;
    const std::string ddl = "CREATE TABLE " + std::string(kOwner) + "." + std::string(t.name) + " " +
                            std::string(t.columns);
    if (!(st = Dialect::translate(c, ddl, tr))) return st;
    if (!(st = c.run(tr.sql))) return st;
  }
  if (!(st = c.syncObjects())) return st;
  for (const Table& t : kTables) {
    long long id = 0;
    if (!(st = objectIdOf(c, t.name, "TABLE", id))) return st;
    if (!(st = revokeAll(c, id))) return st;
  }
  long long seq = 0;
  if (!(st = objectIdOf(c, "TOOL_MODID", "SEQUENCE", seq))) return st;
  if (!seq) {
    st = c.run(R"(INSERT INTO "SYS.OBJECTS"(owner, name, type, status, created, last_ddl)
                  VALUES (?1, 'TOOL_MODID', 'SEQUENCE', 'VALID', datetime('now'), datetime('now'))
                  RETURNING object_id)",
               {std::string(kOwner)}, [&](sqlite3_stmt* s) { seq = sqlite3_column_int64(s, 0); });
    if (st)
      st = c.run(R"(INSERT INTO "SYS.SEQUENCES"(object_id, min_value, max_value, increment_by,
                    cycle_flag, cache_size, last_number) VALUES (?1, '1', '4294967295', '1', 'N', 20, '1'))",
                 {std::int64_t{seq}});
    if (!st) return st;
  }
  if (!(st = grantPublic(c, seq, "SELECT"))) return st;
  // The tools draw library ids by the sequence's public name.
  bool synonym = false;
  st = c.run(R"(SELECT 1 FROM "SYS.OBJECTS" WHERE owner = 'PUBLIC' AND name = 'TOOL_MODID' AND type = 'SYNONYM')",
             {}, [&](sqlite3_stmt*) { synonym = true; });
  if (!st) return st;
  if (!synonym) {
    long long id = 0;
    st = c.run(R"(INSERT INTO "SYS.OBJECTS"(owner, name, type, status, created, last_ddl)
                  VALUES ('PUBLIC', 'TOOL_MODID', 'SYNONYM', 'VALID', datetime('now'), datetime('now'))
                  RETURNING object_id)",
               {}, [&](sqlite3_stmt* s) { id = sqlite3_column_int64(s, 0); });
    if (st)
      st = c.run(R"(INSERT INTO "SYS.SYNONYMS"(object_id, table_owner, table_name) VALUES (?1, ?2, 'TOOL_MODID'))",
                 {std::int64_t{id}, std::string(kOwner)});
    if (!st) return st;
  }
  c.catalogChanged();
  return c.run(R"(INSERT INTO "SYS.META" VALUES ('library tables', ?1)
                  ON CONFLICT(key) DO UPDATE SET value = ?1)",
               {std::string(kVersion)});
}

}  // namespace

struct LibraryTablesOpen {
  explicit LibraryTablesOpen(Connection& c) : open(c, true) {}
  Connection::LibraryTables open;
};

bool isLibraryTable(std::string_view stored) {
  const auto dot = stored.find('.');
  if (dot == std::string_view::npos || asciiUpper(stored.substr(0, dot)) != kOwner) return false;
  const std::string name = asciiUpper(stored.substr(dot + 1));
  for (const Table& t : kTables)
    if (t.name == name) return true;
  return false;
}

bool isLibraryOwner(std::string_view user) { return asciiUpper(user) == kOwner; }

Status dropLibrariesOf(Connection& conn, std::string_view user) {
  // Rows of the user's libraries go before the libraries themselves.
  constexpr std::string_view kOwned = R"((SELECT MODID FROM "SYSTEM.TOOL_MODULE" WHERE OWNER = ?1))";
  const std::string statements[] = {
      R"(DELETE FROM "SYSTEM.TOOL_LRAW" WHERE MODID IN )" + std::string(kOwned),
      R"(DELETE FROM "SYSTEM.TOOL_HALVEC" WHERE OWNER = ?1 OR MODID IN )" + std::string(kOwned),
      R"(DELETE FROM "SYSTEM.TOOL_ACCESS" WHERE GRANTEE = ?1 OR OWNER = ?1 OR MODID IN )" + std::string(kOwned),
      R"(DELETE FROM "SYSTEM.QZ_ATTACHED_LIBS" WHERE OWNER = ?1 OR MODID IN )" + std::string(kOwned),
      R"(DELETE FROM "SYSTEM.TOOL_MODULE" WHERE OWNER = ?1)"};
  for (const std::string& sql : statements)
    if (Status st = conn.run(sql, {asciiUpper(user)}); !st) return st;
  return {};
}

Status ownsLibraries(Connection& conn, std::string_view user, bool& owns) {
  owns = false;
  return conn.run(R"(SELECT 1 FROM "SYSTEM.TOOL_MODULE" WHERE OWNER = ?1 LIMIT 1)", {asciiUpper(user)},
                  [&](sqlite3_stmt*) { owns = true; });
}

Status ensureLibraryTables(Connection& conn) {
  bool current = false;
  Status st = conn.run(R"(SELECT 1 FROM "SYS.META" WHERE key = 'library tables' AND value = ?1)",
                       {std::string(kVersion)}, [&](sqlite3_stmt*) { current = true; });
  if (!st || current) return st;
  if (!(st = conn.beginWrite(false))) return st;
  st = makeTables(conn);
  if (!st) {
    conn.rollback();
    return st;
  }
  return conn.commit();
}

}  // namespace db::detail

namespace db {

LibraryTablesAccess::LibraryTablesAccess(Session& session)
    : open_(std::make_unique<detail::LibraryTablesOpen>(session.connection())) {}

LibraryTablesAccess::~LibraryTablesAccess() = default;

}  // namespace db
