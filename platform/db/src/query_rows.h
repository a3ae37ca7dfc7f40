// Rows of an open query read ahead into memory when its session is about to
// change a table the query reads, so the query goes on giving the rows as
// they stood when it opened, whatever the statements run meanwhile change or add.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "db/status.h"

namespace db::detail {

class Connection;

// The tables a statement reads or writes, as the storage named them to the
// authorizer while compiling it: those behind views, in subqueries, and
// those the storage's own triggers and foreign key actions write included.
struct TableAccess {
  std::vector<std::string> tables;  // stored names, ASCII upper case
  bool catalog = false;   // a table of the catalog (SYS.*)
  bool anything = false;  // may reach any table (stored code called from SQL)
  void note(std::string_view stored);
  // Whether a query that reads these may see what a statement writing
  // `written` changes. A catalog reader meets every write: the catalog
  // also changes on roads no statement names (sequences, recompiles).
  bool meets(const TableAccess& written) const;
};

// The rows a query has yet to give, each column a copy of the storage's value.
class HeldRows {
 public:
  HeldRows() = default;
  ~HeldRows() { clear(); }
  HeldRows(const HeldRows&) = delete;
  HeldRows& operator=(const HeldRows&) = delete;

  // Reads the statement's current row (when `current`) and every row after
  // it, then resets the statement, which then holds no read of the storage.
  // A failure on the way is kept for the fetch that reaches it.
  void take(Connection& c, sqlite3_stmt* stmt, bool current);
  bool active() const { return active_; }
  // Moves onto the next row; false after the last.
  bool next();
  // Column `column` (0-based, the hidden row address included) of the current row.
  sqlite3_value* cell(int column) const { return cells_[current_ * width_ + static_cast<std::size_t>(column)]; }
  // Why the rows ended early (ok when they ran out).
  const Status& failure() const { return failure_; }
  void clear();

 private:
  std::vector<sqlite3_value*> cells_;
  std::size_t width_ = 0;
  std::size_t current_ = 0;
  std::size_t next_ = 0;
  bool active_ = false;
  Status failure_;
};

// A query with rows still to give, known to its connection so it can read
// them ahead before the connection changes data.
class OpenQuery {
 public:
  virtual ~OpenQuery() = default;
  virtual void holdRows() = 0;
  // Whether a write of `written` may change what the query has yet to give.
  virtual bool touchedBy(const TableAccess& written) const = 0;
  bool stepping = false;  // inside one of its own steps: cannot be read ahead then
};

}  // namespace db::detail
