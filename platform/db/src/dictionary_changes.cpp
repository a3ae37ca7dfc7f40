// The count of committed changes to what the dictionary lists, kept by triggers on the catalog.
#include "dictionary_changes.h"

#include <string>
#include <string_view>

namespace db::detail {

namespace {

constexpr std::string_view kKey = "dictionary changes";

// The catalog tables whose rows the dictionary lists, and when an update
// changes what it shows. SYS.COLUMNS is left out: it is written whole again
// after every table DDL, which the schema version already tells.
struct Watched {
  std::string_view table;
  std::string_view changed;
};
constexpr Watched kWatched[] = {
    {"SYS.USERS", "OLD.name IS NOT NEW.name"},
    {"SYS.SYSTEM_PRIVS",
     "OLD.grantee IS NOT NEW.grantee OR OLD.privilege IS NOT NEW.privilege OR OLD.admin_option IS NOT "
     "NEW.admin_option"},
    {"SYS.OBJECTS",
     "OLD.owner IS NOT NEW.owner OR OLD.name IS NOT NEW.name OR OLD.type IS NOT NEW.type OR OLD.status IS NOT "
     "NEW.status OR OLD.last_ddl IS NOT NEW.last_ddl"},
    {"SYS.OBJECT_PRIVS",
     "OLD.object_id IS NOT NEW.object_id OR OLD.grantee IS NOT NEW.grantee OR OLD.privilege IS NOT NEW.privilege "
     "OR OLD.grantable IS NOT NEW.grantable"},
};

}  // namespace

Status ensureDictionaryChanges(Connection& conn) {
  Status st = conn.run(R"(INSERT INTO "SYS.META" VALUES (?1, '0') ON CONFLICT(key) DO NOTHING)",
                       {std::string(kKey)});
  const std::string bump = R"( BEGIN UPDATE "SYS.META" SET value = CAST(value AS INTEGER) + 1 WHERE key = ')" +
                           std::string(kKey) + "'; END";
  for (const Watched& w : kWatched) {
    const std::string on = " ON \"" + std::string(w.table) + "\"";
    const std::string name = "\"" + std::string(w.table) + " CHANGES ";
    if (st) st = conn.run("CREATE TRIGGER IF NOT EXISTS " + name + "I\" AFTER INSERT" + on + bump);
    if (st) st = conn.run("CREATE TRIGGER IF NOT EXISTS " + name + "D\" AFTER DELETE" + on + bump);
    if (st)
      st = conn.run("CREATE TRIGGER IF NOT EXISTS " + name + "U\" AFTER UPDATE" + on + " WHEN " +
                    std::string(w.changed) + bump);
  }
  return st;
}

long long dictionaryChanges(Connection& conn) {
  long long count = -1;
  const Status st = conn.run(R"(SELECT CAST(value AS INTEGER) FROM "SYS.META" WHERE key = ?1)",
                             {std::string(kKey)}, [&](sqlite3_stmt* s) { count = sqlite3_column_int64(s, 0); });
  return st ? count : -1;
}

}  // namespace db::detail
