// The engine's link to our database: the SQL connection of an engine
// session over a logged-on database session, and a describer of the
// database's tables, views and queries for %ROWTYPE, %TYPE and cursor rows.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "db/value.h"
#include "engine/compile.h"
#include "engine/sql.h"

namespace db {
class Session;
}  // namespace db

namespace engine::dblink {

// Embedded SQL of an engine session runs on `session` (shared with the
// caller, who logs it off).
std::shared_ptr<sql::Connection> connectionOver(std::shared_ptr<db::Session> session);

// One value across, converted as embedded SQL converts binds and columns;
// `type` is the database column's external type code (db::type).
sql::Error valueFromDb(const db::Value& v, int type, vm::Value& out);
sql::Error valueToDb(const vm::Value& v, db::Value& out);

class Describer : public RowDescriber {
 public:
  explicit Describer(std::shared_ptr<db::Session> session) : session_(std::move(session)) {}
  // A table or view the session can read; owner empty for the session's own
  // names and synonyms.
  bool describe(std::string_view owner, std::string_view table, std::vector<ColumnInfo>& columns) override;
  // Any query the database can prepare (placeholders left unbound).
  bool describeQuery(std::string_view query, std::vector<ColumnInfo>& columns) override;
  std::string failure() const override { return failure_; }
  bool isSequence(std::string_view owner, std::string_view name) override;

 private:
  std::shared_ptr<db::Session> session_;
  std::string failure_;
};

}  // namespace engine::dblink
