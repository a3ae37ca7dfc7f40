// How the engine runs SQL: a connection installed per engine session
// (vm::Session::setSqlConnection) on which embedded SQL, cursors and
// transaction statements run. Every value travels as a bind, by position
// (:1, :2, ... in the statement text); nothing is ever pasted into SQL text.
// Failures come back as the database's error number and text, which the
// engine raises as the Halvec exception of that number.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/compile.h"
#include "engine/value.h"

namespace engine::sql {

// The outcome of a call: 0 for success, else the error number and its text
// (without the "HVS-nnnnn: " prefix, which the engine adds).
// A frame of stored code the statement ran (a trigger it fired, a function
// it called) that an error left, as the engine's trace names it.
struct Frame {
  std::string unit;  // PKG.PROC, a subprogram's or trigger's name, or empty for a block
  std::uint32_t line = 0;
};

struct Error {
  Error() = default;
  Error(int n, std::string t) : number(n), text(std::move(t)) {}
  int number = 0;
  std::string text;
  // Where stored code the statement ran raised it, innermost first; empty
  // when the statement failed of itself.
  std::vector<Frame> frames;
  bool ok() const { return number == 0; }
};

// One prepared statement. A query is executed, then fetched row by row.
class Statement {
 public:
  virtual ~Statement() = default;
  // Binds placeholder `position` (1-based) to a value; read at execute.
  virtual Error bind(int position, const vm::Value& value) = 0;
  virtual Error execute() = 0;
  // The next row of a query into `row` (one value per column): `found`
  // false after the last row, `row` then untouched.
  virtual Error fetch(std::vector<vm::Value>& row, bool& found) = 0;
  // The next row straight into `targets`, one per column: `found` false
  // after the last row, the targets then untouched. A row of another width
  // is error 6502 before any target is written. A failed conversion may
  // leave the targets before it written.
  virtual Error fetchInto(std::span<vm::Value> targets, bool& found) {
    std::vector<vm::Value> row;
    Error e = fetch(row, found);
    if (!e.ok() || !found) return e;
    if (row.size() != targets.size()) return widthError(row.size(), targets.size());
    for (std::size_t i = 0; i < row.size(); ++i) targets[i] = std::move(row[i]);
    return {};
  }
  // Whether the statement may run again as prepared, with new binds: false
  // when something it was prepared against has changed since (its text is
  // then prepared afresh).
  virtual bool reusable() { return false; }
  // Whether it is worth keeping for a next run at all (reusable() may say
  // yes then): the kinds of statement that can run again as prepared.
  virtual bool keepable() const { return false; }
  // Ends the current run (rows not yet fetched are dropped), so that a
  // statement kept for its next run holds nothing of the database meanwhile.
  virtual void reset() {}
  // The select list of a query (empty for other statements); known once
  // prepared.
  virtual Error describe(std::vector<ColumnInfo>& columns) = 0;
  // Rows changed by DML.
  virtual long long rowCount() const = 0;
  // The address of the row fetched last, for "WHERE ROWID = :n" (asked
  // only while on a row). A query that reads no row addresses (not FOR
  // UPDATE of one table, or of a view) answers error 1410.
  virtual Error rowAddress(vm::Value& out) {
    out = vm::Value{};
    return {kNoRowAddress, "invalid ROWID: the cursor's query reads no row address (FOR UPDATE of one table)"};
  }
  static constexpr int kNoRowAddress = 1410;

 protected:
  static Error widthError(std::size_t columns, std::size_t targets) {
    return {vm::kValueError, "numeric or value error: the query reads " + std::to_string(columns) +
                                 " values into " + std::to_string(targets) + " targets"};
  }
};

// The session's database connection.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual Error prepare(std::string_view text, std::unique_ptr<Statement>& out) = 0;
  virtual Error commit() = 0;
  virtual Error rollback() = 0;
  virtual Error savepoint(std::string_view name) = 0;
  virtual Error rollbackTo(std::string_view name) = 0;
  // Whose rights and schema the statements prepared, run and fetched from
  // now on use: the owner of the stored code that runs them (empty: the
  // session user). Answers the one it replaces, which the caller puts back.
  virtual std::string actAs(std::string owner) {
    (void)owner;
    return {};
  }
};

}  // namespace engine::sql
