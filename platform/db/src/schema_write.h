// Writes the storage's own schema text (sqlite_schema), for changes the
// storage's DDL cannot make: the defensive mode is off only while a
// SchemaWrite lives.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "connection.h"

namespace db::detail {

class SchemaWrite {
 public:
  explicit SchemaWrite(Connection& c) : c_(c) {
    sqlite3_db_config(c_.db(), SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
  }
  // RESET also reloads this connection's schema, so the statements that
  // follow see the new texts.
  ~SchemaWrite() {
    (void)c_.run("PRAGMA writable_schema = RESET");
    sqlite3_db_config(c_.db(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  }
  SchemaWrite(const SchemaWrite&) = delete;
  SchemaWrite& operator=(const SchemaWrite&) = delete;

  // The new texts, then a new schema version so every connection reads them.
  Status replace(const std::vector<std::pair<std::string, std::string>>& tables) {
    std::int64_t version = 0;
    Status st = c_.run("PRAGMA schema_version", {},
                       [&](sqlite3_stmt* s) { version = sqlite3_column_int64(s, 0); });
    if (st) st = c_.run("PRAGMA writable_schema = ON");
    for (const auto& [name, sql] : tables) {
      if (!st) break;
      st = c_.run("UPDATE sqlite_schema SET sql = ?1 WHERE type = 'table' AND name = ?2", {sql, name});
    }
    if (st) st = c_.run("PRAGMA schema_version = " + std::to_string(version + 1));
    return st;
  }

 private:
  Connection& c_;
};

}  // namespace db::detail
