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
  if (st) st = c.syncObjects();
  if (st) st = recordViewText(c, stored, text);
  if (!st) {
    c.rollback();
    return st;
  }
  return c.commit();
}

}  // namespace db::detail
