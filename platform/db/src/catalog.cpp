// The catalog of a database, kept in its own tables of the SYS schema.
#include "catalog.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "db/session.h"
#include "dictionary.h"
#include "format_upgrade.h"
#include "library_tables.h"
#include "nls/nls.h"

namespace db::detail {

namespace {

// Creates the SQLite tables that hold users, privileges and objects, and reads and changes the
// user and system-privilege rows in them. ensureCatalog has to succeed before the other functions
// can find their tables; it creates them in one transaction or brings an existing catalog up to
// date. The functions that change users or privileges open no transaction themselves, so a caller
// that needs several statements to succeed or fail together must supply one. Names such as
// "SYS.USERS" are single quoted identifiers containing a dot, and user, grantee and owner columns
// compare without regard to ASCII case.
constexpr std::string_view kCatalogTables[] = {
    R"(CREATE TABLE "SYS.META"(key TEXT PRIMARY KEY, value TEXT NOT NULL))",
    R"(CREATE TABLE "SYS.USERS"(
         user_id INTEGER PRIMARY KEY,
         name TEXT NOT NULL UNIQUE COLLATE NOCASE,
         password_hash TEXT,
         external INTEGER NOT NULL DEFAULT 0,
         created TEXT NOT NULL))",
    R"(CREATE TABLE "SYS.SYSTEM_PRIVS"(
         grantee TEXT NOT NULL COLLATE NOCASE,
         privilege TEXT NOT NULL,
         admin_option INTEGER NOT NULL DEFAULT 0,
         PRIMARY KEY(grantee, privilege)))",
    R"(CREATE TABLE "SYS.OBJECTS"(
         object_id INTEGER PRIMARY KEY,
         owner TEXT NOT NULL COLLATE NOCASE,
         name TEXT NOT NULL COLLATE NOCASE,
         type TEXT NOT NULL,
         status TEXT NOT NULL DEFAULT 'VALID',
         created TEXT NOT NULL,
         last_ddl TEXT NOT NULL,
         UNIQUE(owner, name, type)))",
    R"(CREATE TABLE "SYS.OBJECT_PRIVS"(
         object_id INTEGER NOT NULL REFERENCES "SYS.OBJECTS"(object_id) ON DELETE CASCADE,
         grantee TEXT NOT NULL COLLATE NOCASE,
         grantor TEXT NOT NULL,
         privilege TEXT NOT NULL,
         grantable INTEGER NOT NULL DEFAULT 0,
         PRIMARY KEY(object_id, grantee, privilege)))",
    R"(CREATE TABLE "SYS.COLUMNS"(
         object_id INTEGER NOT NULL REFERENCES "SYS.OBJECTS"(object_id) ON DELETE CASCADE,
         column_id INTEGER NOT NULL,
         name TEXT NOT NULL,
         data_type TEXT NOT NULL,
         data_type_owner TEXT,
         data_length INTEGER,
         data_precision INTEGER,
         data_scale INTEGER,
         nullable TEXT NOT NULL DEFAULT 'Y',
         data_default TEXT,
         PRIMARY KEY(object_id, column_id)))",
    R"(CREATE TABLE "SYS.SOURCE"(
         object_id INTEGER NOT NULL REFERENCES "SYS.OBJECTS"(object_id) ON DELETE CASCADE,
         line INTEGER NOT NULL,
         text TEXT NOT NULL,
         PRIMARY KEY(object_id, line)))",
    R"(CREATE TABLE "SYS.ERRORS"(
         object_id INTEGER NOT NULL REFERENCES "SYS.OBJECTS"(object_id) ON DELETE CASCADE,
         sequence INTEGER NOT NULL,
         line INTEGER NOT NULL,
         position INTEGER NOT NULL,
         text TEXT NOT NULL,
         attribute TEXT NOT NULL DEFAULT 'ERROR',
         message_number INTEGER NOT NULL DEFAULT 0,
         PRIMARY KEY(object_id, sequence)))",
    R"(CREATE TABLE "SYS.DEPENDENCIES"(
         object_id INTEGER NOT NULL REFERENCES "SYS.OBJECTS"(object_id) ON DELETE CASCADE,
         referenced_owner TEXT NOT NULL,
         referenced_name TEXT NOT NULL,
         referenced_type TEXT NOT NULL,
         referenced_link TEXT,
         dependency_type TEXT NOT NULL DEFAULT 'HARD'))",
    R"(CREATE TABLE "SYS.VIEWS"(
         object_id INTEGER PRIMARY KEY REFERENCES "SYS.OBJECTS"(object_id) ON DELETE CASCADE,
         text TEXT NOT NULL))",
    R"(CREATE TABLE "SYS.SEQUENCES"(
         object_id INTEGER PRIMARY KEY REFERENCES "SYS.OBJECTS"(object_id) ON DELETE CASCADE,
         min_value TEXT NOT NULL,
         max_value TEXT NOT NULL,
         increment_by TEXT NOT NULL,
         cycle_flag TEXT NOT NULL DEFAULT 'N',
         order_flag TEXT NOT NULL DEFAULT 'N',
         cache_size INTEGER NOT NULL DEFAULT 20,
         last_number TEXT NOT NULL))",
    R"(CREATE TABLE "SYS.SYNONYMS"(
         object_id INTEGER PRIMARY KEY REFERENCES "SYS.OBJECTS"(object_id) ON DELETE CASCADE,
         table_owner TEXT,
         table_name TEXT NOT NULL,
         db_link TEXT))",
};

// Quotes a stored name for our own DDL; a '"' inside is doubled.
std::string quoted(std::string_view name) {
  // Identifiers cannot be bound as statement parameters, so they have to be spliced into the SQL
  // text in this form: a"b becomes "a""b".
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

}  // namespace

// Works in two modes. An existing catalog is checked for its NUMBER form and upgraded; a missing
// one is built together with its first user. Both end with the dictionary and the library tables.
Status ensureCatalog(Connection& conn, std::string_view firstUser) {
  bool present = false;
  // The probe sets present but never clears it. That is enough for its second run, which happens
  // only if the first found nothing.
  auto probe = [&] {
    return conn.run("SELECT 1 FROM sqlite_schema WHERE name = 'SYS.META'", {},
                    [&](sqlite3_stmt*) { present = true; });
  };
  Status st = probe();
  if (!st) return st;
  if (present) {
    // Earlier builds kept NUMBER columns as text; this one reads and writes
    // the byte form only, so such a directory is refused, untouched, rather
    // than answered wrongly.
    bool textNumbers = false;
    // Looks at the stored CREATE TABLE texts, so the older column form is recognised without
    // reading table data. One matching table is enough.
    st = conn.run(R"(SELECT 1 FROM sqlite_schema WHERE type = 'table'
                     AND sql LIKE '% NUMBER TEXT%COLLATE HV_NUMBER%' LIMIT 1)",
                  {}, [&](sqlite3_stmt*) { textNumbers = true; });
    if (!st) return st;
    if (textNumbers)
      return fail(err::kDatabaseUnavailable,
                  "this data directory stores NUMBER columns as text (made by an earlier build); "
                  "export its data with that build and import it into a new data directory");
    // The format upgrade comes first, so the dictionary and library steps run on an upgraded
    // catalog.
    if (!(st = upgradeFormat(conn))) return st;
    if (!(st = ensureDictionary(conn))) return st;
    return ensureLibraryTables(conn);
  }
  st = conn.beginWrite(false);
  if (!st) return st;
  // If the catalog has appeared by now, the creation block is skipped and the transaction commits
  // without having created anything.
  st = probe();  // another process may have made it meanwhile
  if (st && !present) {
    for (auto sql : kCatalogTables)
      if (!(st = conn.run(sql))) break;
    if (st) st = conn.run(R"(INSERT INTO "SYS.META" VALUES ('format', ?1))", {std::string(kDataFormat)});
    // An empty firstUser gives a catalog without users. Otherwise the user is external, so no
    // password is passed, and gets each system privilege with the admin option, which lets it
    // satisfy holdsWithAdmin when granting them on.
    if (st && !firstUser.empty()) {
      st = createUser(conn, firstUser, nullptr, true);
      for (auto priv : kSystemPrivileges) {
        if (!st) break;
        st = grantSystem(conn, priv, firstUser, true);
      }
    }
  }
  // Tables, format row, first user and its grants stand or fall together, so a failure here leaves
  // no half-built catalog for the next probe to take as complete.
  if (!st) {
    conn.rollback();
    return st;
  }
  conn.catalogChanged();
  if (!(st = conn.commit())) return st;
  // These steps come after the commit. If one fails, the catalog remains, and the next call finds
  // it present and runs them again.
  if (!(st = ensureDictionary(conn))) return st;
  return ensureLibraryTables(conn);
}

// The dot is refused because object names are stored as owner.object, and SYS because its tables
// would share names with the catalog's own. PUBLIC is kept for grants to everybody.
bool validUserName(std::string_view name) {
  // The limit counts bytes, not characters: fifteen two-byte letters already fill the 30.
  if (name.empty() || name.size() > 30 || !nls::isValidUtf8(name)) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '"' || c == '.') return false;
  const std::string upper = asciiUpper(name);
  return upper != "PUBLIC" && upper != "SYS";
}

// Accepts passwords of 1 to 1024 bytes. The result is libsodium's printable string, which carries
// its own salt and cost settings, so verifyPassword needs nothing else stored beside it.
Status hashPassword(const Secret& password, std::string& hash) {
  if (password.empty() || password.size() > 1024) return fail(err::kBadPassword);
  char out[crypto_pwhash_STRBYTES];
  const int made = crypto_pwhash_str(out, password.data(), password.size(),
                                     crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                     crypto_pwhash_MEMLIMIT_INTERACTIVE);
  // Called before the result is examined, so the failure path gets it as well.
  wipeStackBelow();
  if (made != 0) return fail(err::kStorage, "out of memory while hashing");
  hash = out;
  return {};
}

bool verifyPassword(std::string_view hash, const Secret& password) {
  // The copy supplies the terminating zero that the C function needs and a string_view does not
  // promise.
  const std::string h(hash);
  // A null data pointer is replaced by an empty string. An empty hash, which findUser gives for a
  // user without a password, never matches.
  const bool matches = crypto_pwhash_str_verify(h.c_str(), password.data() ? password.data() : "",
                                                password.size()) == 0;
  wipeStackBelow();
  return matches;
}

void verifyAgainstNothing(const Secret& password) {
  // A fixed hash of a random password nobody knows, made once.
  static const std::string dummy = [] {
    // The random bytes are wiped once the Secret is built. Because the dummy comes from
    // hashPassword, it carries the same cost settings as real hashes, which makes checking it take
    // comparable time.
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    Secret s(std::string_view(reinterpret_cast<const char*>(random), sizeof random));
    sodium_memzero(random, sizeof random);
    std::string h;
    (void)hashPassword(s, h);
    return h;
  }();
  (void)verifyPassword(dummy, password);
}

// A missing user is not a failure: the Status is good and out.found stays false, so callers must
// test both. The name handed back is the stored spelling.
Status findUser(Connection& conn, std::string_view name, UserRow& out) {
  // Clearing first keeps values of an earlier lookup from surviving when no row matches.
  out = UserRow{};
  return conn.run(
      R"(SELECT name, password_hash, external FROM "SYS.USERS" WHERE name = ?1)",
      {std::string(name)}, [&](sqlite3_stmt* s) {
        out.found = true;
        out.name = std::get<std::string>(columnValue(s, 0));
        const Value h = columnValue(s, 1);
        // A NULL hash leaves out.hash empty.
        if (auto p = std::get_if<std::string>(&h)) out.hash = *p;
        out.external = sqlite3_column_int(s, 2) != 0;
      });
}

// Adds a user row after checking the name and that no user has it in any ASCII case; with SCOTT
// present, scott is refused. An external user gets a NULL hash and its password argument is
// ignored.
Status createUser(Connection& conn, std::string_view name, const Secret* password,
                  bool external) {
  if (!validUserName(name)) return fail(err::kBadName, "user name");
  UserRow existing;
  Status st = findUser(conn, name, existing);
  if (!st) return st;
  if (existing.found) return fail(err::kUserExists);
  Value hash = Null{};
  if (!external) {
    std::string h;
    // Two failures share this line. A missing password leaves st good from the lookup, so
    // kBadPassword is made here; a failed hashPassword has put its own error in st, which is
    // returned as it is.
    if (!password || !(st = hashPassword(*password, h))) return st ? fail(err::kBadPassword) : st;
    hash = std::move(h);
  }
  st = conn.run(
      R"(INSERT INTO "SYS.USERS"(name, password_hash, external, created)
         VALUES (?1, ?2, ?3, datetime('now')))",
      {std::string(name), hash, std::int64_t{external ? 1 : 0}});
  if (st) conn.catalogChanged();
  return st;
}

// Setting a password also clears the external flag, so an external user becomes one with a
// password.
Status setPassword(Connection& conn, std::string_view name, const Secret& password) {
  UserRow user;
  Status st = findUser(conn, name, user);
  if (!st) return st;
  if (!user.found) return fail(err::kUserUnknown);
  std::string h;
  if (!(st = hashPassword(password, h))) return st;
  return conn.run(
      R"(UPDATE "SYS.USERS" SET password_hash = ?1, external = 0 WHERE name = ?2)",
      {h, user.name});
}

// Removes the user in many statements and returns at the first failure, which leaves earlier
// deletions in place unless the caller rolls back, as catalogChange does.
Status dropUser(Connection& conn, std::string_view name, bool cascade) {
  UserRow user;
  Status st = findUser(conn, name, user);
  if (!st) return st;
  if (!user.found) return fail(err::kUserUnknown);
  std::vector<std::pair<std::string, std::string>> owned;  // type, name
  // The list is collected completely before anything is dropped, because SQLite refuses to drop a
  // table while a query is still reading.
  st = conn.run(R"(SELECT type, name FROM "SYS.OBJECTS" WHERE owner = ?1 ORDER BY object_id)",
                {user.name}, [&](sqlite3_stmt* s) {
                  owned.emplace_back(std::get<std::string>(columnValue(s, 0)),
                                     std::get<std::string>(columnValue(s, 1)));
                });
  if (!st) return st;
  bool libraries = false;
  if (!(st = ownsLibraries(conn, user.name, libraries))) return st;
  // Objects of any type count here, stored units as much as tables, and so do libraries. Without
  // CASCADE the function stops before it has changed anything.
  if ((!owned.empty() || libraries) && !cascade)
    return Status{1922, "user owns objects; CASCADE drops them with the user"};
  // A new user of the same name inherits none of its libraries or library grants.
  if (!(st = dropLibrariesOf(conn, user.name))) return st;
  // Views first, then tables (their indexes go with them).
  for (std::string_view kind : {"VIEW", "TABLE"})
    for (const auto& [type, object] : owned)
      if (type == kind) {
        // Views and tables have a SQLite object named owner.object to drop. The other types get no
        // DROP here and go with their SYS.OBJECTS rows below.
        st = conn.run("DROP " + std::string(kind) + " IF EXISTS " +
                      quoted(user.name + "." + object));
        if (!st) return st;
      }
  // All four statements take the stored user name as their one parameter. The second removes
  // grants the user made as well as those received, so no row keeps naming a dropped grantor.
  for (std::string_view sql : {
           R"(DELETE FROM "SYS.OBJECTS" WHERE owner = ?1)",
           R"(DELETE FROM "SYS.OBJECT_PRIVS" WHERE grantee = ?1 OR grantor = ?1)",
           R"(DELETE FROM "SYS.SYSTEM_PRIVS" WHERE grantee = ?1)",
           R"(DELETE FROM "SYS.USERS" WHERE name = ?1)"}) {
    st = conn.run(sql, {user.name});
    if (!st) return st;
  }
  conn.catalogChanged();
  return {};
}

// The match is exact, including case: CREATE USER may be found, create user is not.
bool knownSystemPrivilege(std::string_view privilege) {
  return std::find(std::begin(kSystemPrivileges), std::end(kSystemPrivileges), privilege) !=
         std::end(kSystemPrivileges);
}

// Records the grant without checking whether the grantee exists or the granter may grant;
// adminGrantSystem does that first. A repeated grant can add the admin option but not remove it,
// since max(1, 0) stays 1.
Status grantSystem(Connection& conn, std::string_view privilege, std::string_view grantee,
                   bool admin) {
  Status st = conn.run(
      R"(INSERT INTO "SYS.SYSTEM_PRIVS"(grantee, privilege, admin_option) VALUES (?1, ?2, ?3)
         ON CONFLICT(grantee, privilege) DO UPDATE SET admin_option = max(admin_option, ?3))",
      {std::string(grantee), std::string(privilege), std::int64_t{admin ? 1 : 0}});
  if (st) conn.catalogChanged();
  return st;
}

// Removes the grant together with its admin option. Grants which the grantee made to others stay,
// because the table records no grantor.
Status revokeSystem(Connection& conn, std::string_view privilege, std::string_view grantee) {
  bool had = false;
  Status st = conn.run(
      R"(DELETE FROM "SYS.SYSTEM_PRIVS" WHERE grantee = ?1 AND privilege = ?2 RETURNING 1)",
      {std::string(grantee), std::string(privilege)}, [&](sqlite3_stmt*) { had = true; });
  if (!st) return st;
  conn.catalogChanged();
  if (!had) return Status{1952, "system privilege not granted to " + std::string(grantee)};
  return {};
}

// GRANT ANY PRIVILEGE is enough by itself, with or without its admin option; otherwise the
// privilege must be held with that option. Grants to PUBLIC are not considered, and a failed query
// yields false, so an error leads to refusal.
bool holdsWithAdmin(Connection& conn, std::string_view user, std::string_view privilege) {
  bool yes = false;
  (void)conn.run(
      R"(SELECT 1 FROM "SYS.SYSTEM_PRIVS" WHERE grantee = ?1
         AND ((privilege = ?2 AND admin_option = 1) OR privilege = 'GRANT ANY PRIVILEGE'))",
      {std::string(user), std::string(privilege)}, [&](sqlite3_stmt*) { yes = true; });
  return yes;
}

}  // namespace db::detail
