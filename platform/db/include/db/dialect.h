// The server dialect: statements as the Parts and Halvec programs send them,
// translated into the storage's SQL. Translation works on tokens, never on
// pasted values, and says what the session must do around the statement.
#pragma once

#include <string>
#include <string_view>

#include "db/status.h"

namespace db {

namespace detail { class Connection; }

struct Translation {
  enum class Kind { Sql, Commit, Rollback, Savepoint, RollbackTo };
  Kind kind = Kind::Sql;
  std::string sql;        // what SQLite compiles (Kind::Sql)
  std::string savepoint;  // the savepoint name (Kind::Savepoint, Kind::RollbackTo)
  bool forUpdate = false; // the query locks what it reads: take the write lock
  bool nowait = false;    // ... and fail at once when another session holds it
};

class Dialect {
 public:
  // Today: transaction control (COMMIT [WORK], ROLLBACK [WORK],
  // SAVEPOINT n, ROLLBACK [WORK] TO [SAVEPOINT] n) and a trailing
  // FOR UPDATE [OF ...] [NOWAIT]; every other text passes through to SQLite.
  static Status translate(detail::Connection& conn, std::string_view text, Translation& out);
};

}  // namespace db
