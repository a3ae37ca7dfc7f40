// Views: their text as sent, kept in the catalog for ALL_VIEWS, and CREATE OR REPLACE VIEW.
#include "view_ddl.h"

#include <memory>

#include "sql_text.h"

namespace db::detail {

// Runs one statement as the session user's: through the authorizer.
Status runAsUser(Connection& c, const std::string& sql) {
  Status st = c.refreshPrivileges();
  if (!st) return st;
  c.beginUserPrepare();
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(c.db(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
  if (rc != SQLITE_OK) return c.denial().ok() ? storageStatus(c.db(), rc) : c.denial();
  rc = sqlite3_step(raw);
  if (rc != SQLITE_DONE) return c.denial().ok() ? storageStatus(c.db(), rc) : c.denial();
  return {};
}

Status ownerMayReadView(Connection& c, const std::string& stored) {
  const std::string owner = stored.substr(0, stored.find('.'));
  // Another schema's view (CREATE ANY VIEW) is read as its owner: the
  // owner acts for the check, and whoever acted before comes back on every
  // path (the session user, or the owner of the stored code running).
  struct Acting {
    Connection& c;
    std::string before;
    Acting(Connection& conn, std::string owner) : c(conn), before(conn.actAs(std::move(owner))) {}
    ~Acting() { c.actAs(std::move(before)); }
  } acting{c, asciiUpper(owner) == asciiUpper(c.user()) ? c.user() : owner};
  Status st = c.refreshPrivileges();
  if (!st) return st;
  c.beginUserPrepare();
  const std::string read = "SELECT * FROM " + quoteName(stored);
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(c.db(), read.c_str(), static_cast<int>(read.size()), &raw, nullptr);
  sqlite3_finalize(raw);
  if (rc == SQLITE_OK) return {};
  return c.denial().ok() ? storageStatus(c.db(), rc) : c.denial();
}

Status recordViewText(Connection& c, const std::string& stored, const std::string& text) {
  return c.run(R"(INSERT OR REPLACE INTO "SYS.VIEWS"(object_id, text)
                  SELECT object_id, ?2 FROM "SYS.OBJECTS"
                  WHERE owner || '.' || name = ?1 AND type = 'VIEW')",
               {stored, text});
}

Status replaceView(Connection& c, const std::string& stored, const std::string& create,
                   const std::string& text) {
  Status st = c.commit();
  if (!st || !(st = c.beginWrite(false))) return st;
  bool exists = false;
  st = c.run("SELECT 1 FROM sqlite_schema WHERE type = 'view' AND name = ?1", {stored},
             [&](sqlite3_stmt*) { exists = true; });
  if (st && exists) st = runAsUser(c, "DROP VIEW " + quoteName(stored));
  if (st) st = runAsUser(c, create);
  if (st) st = ownerMayReadView(c, stored);
  if (st) st = c.syncObjects();
  if (st) st = recordViewText(c, stored, text);
  if (!st) {
    c.rollback();
    return st;
  }
  return c.commit();
}

}  // namespace db::detail
