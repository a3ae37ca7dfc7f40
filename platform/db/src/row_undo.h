// Undo of our own for a statement that runs while another statement steps
// (inside a row trigger or a function the outer statement calls): the
// storage opens no savepoint then, so the rows it and its statement
// triggers change are noted as they change and put back when it fails.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/status.h"

namespace db::detail {

class Connection;

class RowUndo {
 public:
  explicit RowUndo(Connection& c) : c_(c) {}
  RowUndo(const RowUndo&) = delete;
  RowUndo& operator=(const RowUndo&) = delete;

  // Hooks the connection for good, before it prepares any statement: the
  // storage deletes a whole table in one step, passing no row to the hook,
  // in statements prepared while no hook is set, and a statement prepared
  // before a scope may run inside one. Outside scopes the hook notes nothing.
  void install();

  // One statement's part of the log: every row changed while it lives is
  // noted; fail() puts back those changed since it began. Scopes nest; the
  // changes of one that ends well stay noted for the scope around it.
  class Scope {
   public:
    explicit Scope(RowUndo& u);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    // Puts back, newest first, every row changed since the scope began.
    Status fail();

   private:
    RowUndo& u_;
    std::size_t mark_;
  };

 private:
  struct ValueFree {
    void operator()(sqlite3_value* v) const { sqlite3_value_free(v); }
  };
  using OwnedValue = std::unique_ptr<sqlite3_value, ValueFree>;
  struct Change {
    int op = 0;  // SQLITE_INSERT, SQLITE_DELETE or SQLITE_UPDATE
    std::string schema, table;
    std::int64_t before = 0, after = 0;  // the row id before and after
    std::vector<OwnedValue> old;         // the row before (DELETE, UPDATE)
    std::vector<OwnedValue> now;         // the row after (INSERT, UPDATE)
  };

  static void hook(void* self, sqlite3* db, int op, const char* schema, const char* table,
                   sqlite3_int64 before, sqlite3_int64 after);
  void note(sqlite3* db, int op, const char* schema, const char* table, sqlite3_int64 before,
            sqlite3_int64 after);
  Status putBack(const Change& ch);

  Connection& c_;
  std::vector<Change> log_;
  int scopes_ = 0;
  bool replaying_ = false;
  bool failed_ = false;  // a change could not be noted (out of memory)
};

}  // namespace db::detail
