// Administrative operations on a connection: users and privileges.
#include "admin.h"

#include "catalog.h"
#include "db/session.h"
#include "library_tables.h"

namespace db::detail {

namespace {

// Checks each request to create, alter or drop a user, or to grant or revoke a privilege, against
// the session user's rights and then runs it as one transaction. The entry points test what they
// can before calling catalogChange, because that call commits the caller's open work; checks that
// read grant rows run inside the change, where a failed Status undoes it all. User and
// system-privilege SQL sits in the catalog functions, while object grants are read and written
// here in SYS.OBJECT_PRIVS. hasPrivilege refreshes the connection's privileges before testing one,
// and a failed refresh counts as not holding it.
bool hasPrivilege(Connection& c, std::string_view privilege) {
  if (!c.isOpen() || !c.refreshPrivileges()) return false;
  return c.hasSystemPrivilege(privilege);
}

}  // namespace

// Runs a catalog change as DDL does: commit what is open, change, commit.
Status catalogChange(Connection& c, const std::function<Status()>& change) {
  // The caller's earlier work is committed before the change starts, so it stays committed even
  // when the change itself fails and is rolled back.
  Status st = c.commit();
  if (!st) return st;
  if (!(st = c.beginWrite(false))) return st;
  // The change runs inside the write transaction opened above and must not commit by itself;
  // returning a failed Status is how it asks for the rollback below.
  st = change();
  if (!st) {
    c.rollback();
    return st;
  }
  st = c.commit();
  // This also runs when the commit failed. The caller gets the commit's Status, and the result of
  // the privilege refresh is dropped.
  c.catalogChanged();
  (void)c.refreshPrivileges();
  return st;
}

namespace {

// The owner of the library tables: dropping it is another road to the
// library tables, which are closed to user SQL.
Status libraryOwnerRefused() {
  return fail(err::kInsufficientPrivileges, "the library tables are reached through the library commands only");
}

}  // namespace

Status adminCreateUser(Connection& c, std::string_view name, const Secret& password) {
  if (!c.isOpen()) return fail(err::kNotLoggedOn);
  // Refusing here, ahead of catalogChange, leaves the caller's open transaction uncommitted.
  if (!hasPrivilege(c, "CREATE USER")) return fail(err::kInsufficientPrivileges);
  return catalogChange(c, [&] { return createUser(c, name, &password, false); });
}

Status adminAlterUserPassword(Connection& c, std::string_view name, const Secret& password) {
  if (!c.isOpen()) return fail(err::kNotLoggedOn);
  // Users may change their own password without ALTER USER. Both names are upper-cased because
  // SYS.USERS compares names without regard to ASCII case.
  if (asciiUpper(name) != asciiUpper(c.user()) && !hasPrivilege(c, "ALTER USER"))
    return fail(err::kInsufficientPrivileges);
  return catalogChange(c, [&] { return setPassword(c, name, password); });
}

Status adminDropUser(Connection& c, std::string_view name, bool cascade) {
  if (!c.isOpen()) return fail(err::kNotLoggedOn);
  if (!hasPrivilege(c, "DROP USER")) return fail(err::kInsufficientPrivileges);
  // The session's own user cannot be dropped, whatever the spelling of the name and even with DROP
  // USER held.
  if (asciiUpper(name) == asciiUpper(c.user())) return fail(err::kUserLoggedOn);
  if (isLibraryOwner(name)) return libraryOwnerRefused();
  return catalogChange(c, [&] { return dropUser(c, name, cascade); });
}

namespace {

Status checkGrantee(Connection& c, std::string_view grantee) {
  // PUBLIC is a valid grantee without a row in SYS.USERS, since validUserName refuses it as a user
  // name, so it has to be accepted before the lookup.
  if (grantee == "PUBLIC") return {};
  UserRow row;
  Status st = findUser(c, grantee, row);
  if (!st) return st;
  return row.found ? Status{} : fail(err::kUserUnknown, grantee);
}

}  // namespace

Status adminGrantSystem(Connection& c, std::string_view privilege, std::string_view grantee,
                                     bool adminOption) {
  if (!c.isOpen()) return fail(err::kNotLoggedOn);
  if (!knownSystemPrivilege(privilege)) return Status{990, "missing or invalid privilege"};
  return catalogChange(c, [&] {
    // Read from the privilege table inside the write transaction, so the right to grant and the
    // grant itself belong to the same transaction.
    if (!holdsWithAdmin(c, c.user(), privilege))
      return fail(err::kInsufficientPrivileges);
    Status st = checkGrantee(c, grantee);
    if (!st) return st;
    // This second lookup fetches the stored spelling of the name: a grant to scott is recorded as
    // SCOTT if the user was created so. For PUBLIC no row is found and the name passes through
    // unchanged.
    UserRow row;
    (void)findUser(c, grantee, row);
    return grantSystem(c, privilege, row.found ? row.name : grantee, adminOption);
  });
}

Status adminRevokeSystem(Connection& c, std::string_view privilege, std::string_view grantee) {
  if (!c.isOpen()) return fail(err::kNotLoggedOn);
  if (!knownSystemPrivilege(privilege)) return Status{990, "missing or invalid privilege"};
  return catalogChange(c, [&] {
    if (!holdsWithAdmin(c, c.user(), privilege))
      return fail(err::kInsufficientPrivileges);
    // An unknown grantee is not an error at this point: the name goes on as given, and
    // revokeSystem reports 1952 when it has no such grant. PUBLIC takes the same way.
    UserRow row;
    Status st = findUser(c, grantee, row);
    if (!st) return st;
    return revokeSystem(c, privilege, row.found ? row.name : grantee);
  });
}

namespace {

// Looks up a grantable object by owner and name and hands back its id and the owner as stored.
// Indexes, synonyms, triggers and package or type bodies are outside the type list, so naming one
// ends in kNoSuchObject.
Status findObject(Connection& c, std::string_view owner, std::string_view object,
                  long long& id, std::string& ownerName) {
  // Zero stands for "not found" after the query; SQLite numbers the rows of a new table from 1.
  id = 0;
  Status st = c.run(
      R"(SELECT object_id, owner FROM "SYS.OBJECTS"
         WHERE owner = ?1 AND name = ?2 AND type IN ('TABLE', 'VIEW', 'SEQUENCE', 'PROCEDURE',
                                                      'FUNCTION', 'PACKAGE', 'TYPE'))",
      {std::string(owner), std::string(object)}, [&](sqlite3_stmt* s) {
        id = sqlite3_column_int64(s, 0);
        ownerName = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
      });
  if (!st) return st;
  return id ? Status{} : fail(err::kNoSuchObject);
}

bool knownObjectPrivilege(std::string_view p) {
  if (p == "EXECUTE") return true;  // on stored units
  for (auto k : kObjectPrivileges)
    if (k == p) return true;
  return false;
}

}  // namespace

Status adminGrantObject(Connection& c, std::string_view privilege, std::string_view owner,
                                     std::string_view object, std::string_view grantee,
                                     bool grantOption) {
  if (!c.isOpen()) return fail(err::kNotLoggedOn);
  if (!knownObjectPrivilege(privilege)) return Status{990, "missing or invalid privilege"};
  return catalogChange(c, [&]() -> Status {
    long long id = 0;
    std::string ownerName;
    Status st = findObject(c, owner, object, id, ownerName);
    if (!st) return st;
    // They would open nothing (connection.cpp) but show the tables.
    if (isLibraryTable(ownerName + "." + std::string(object)))
      return fail(err::kInsufficientPrivileges, "the library tables take no grants");
    // Three ways give the right to grant: owning the object, holding GRANT ANY OBJECT PRIVILEGE,
    // or having received this same privilege on it with the grant option. The last needs a query,
    // so it is tried when the first two fail.
    bool may = asciiUpper(ownerName) == asciiUpper(c.user()) ||
               hasPrivilege(c, "GRANT ANY OBJECT PRIVILEGE");
    if (!may) {
      st = c.run(
          R"(SELECT 1 FROM "SYS.OBJECT_PRIVS" WHERE object_id = ?1 AND grantee = ?2
             AND privilege = ?3 AND grantable = 1)",
          {std::int64_t{id}, c.user(), std::string(privilege)}, [&](sqlite3_stmt*) { may = true; });
      if (!st) return st;
    }
    if (!may) return fail(err::kInsufficientPrivileges);
    if (!(st = checkGrantee(c, grantee))) return st;
    // One row exists per object, grantee and privilege. Repeating a grant without the option keeps
    // an earlier one, as max(1, 0) is 1, and the row keeps its first grantor.
    return c.run(
        R"(INSERT INTO "SYS.OBJECT_PRIVS"(object_id, grantee, grantor, privilege, grantable)
           VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(object_id, grantee, privilege)
           DO UPDATE SET grantable = max(grantable, ?5))",
        {std::int64_t{id}, std::string(grantee), c.user(), std::string(privilege),
         std::int64_t{grantOption ? 1 : 0}});
  });
}

// Revokes in two deletes: first the grantee's own row, then the grants that descend from it. If B
// passed a privilege to C and C to D, revoking B collects B, C and D and deletes the rows they
// granted. The UNION drops names already seen, so the walk ends even when grants form a circle.
Status adminRevokeObject(Connection& c, std::string_view privilege, std::string_view owner,
                                      std::string_view object, std::string_view grantee) {
  if (!c.isOpen()) return fail(err::kNotLoggedOn);
  if (!knownObjectPrivilege(privilege)) return Status{990, "missing or invalid privilege"};
  return catalogChange(c, [&]() -> Status {
    long long id = 0;
    std::string ownerName;
    Status st = findObject(c, owner, object, id, ownerName);
    if (!st) return st;
    // The owner takes back any grant on its objects, whoever made it.
    const bool any = hasPrivilege(c, "GRANT ANY OBJECT PRIVILEGE") || asciiUpper(ownerName) == asciiUpper(c.user());
    bool had = false;
    // With ?5 set to 1 the grantor test always passes; with 0 the row must have been granted by
    // the session user. RETURNING produces a row for a deletion, which is how had becomes true.
    st = c.run(
        R"(DELETE FROM "SYS.OBJECT_PRIVS" WHERE object_id = ?1 AND grantee = ?2
           AND privilege = ?3 AND (grantor = ?4 OR ?5) RETURNING 1)",
        {std::int64_t{id}, std::string(grantee), std::string(privilege), c.user(),
         std::int64_t{any ? 1 : 0}},
        [&](sqlite3_stmt*) { had = true; });
    if (!st) return st;
    // Reached both when the grant does not exist and when somebody else made it. The failed Status
    // makes catalogChange roll back.
    if (!had) return Status{1927, "cannot revoke privileges you did not grant"};
    // What the grantee passed on under GRANT OPTION goes with it, and what
    // those grantees passed on, to the end of the chain.
    return c.run(
        R"(WITH RECURSIVE lost(who) AS (
             SELECT ?2
             UNION SELECT p.grantee FROM "SYS.OBJECT_PRIVS" p JOIN lost ON p.grantor = lost.who
                    WHERE p.object_id = ?1 AND p.privilege = ?3)
           DELETE FROM "SYS.OBJECT_PRIVS" WHERE object_id = ?1 AND privilege = ?3
             AND grantor IN (SELECT who FROM lost))",
        {std::int64_t{id}, std::string(grantee), std::string(privilege)});
  });
}

}  // namespace db::detail
