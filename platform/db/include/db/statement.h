// One SQL statement of a session: prepare, bind, define, execute, fetch, and
// its description. Outside values only ever travel as binds.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/status.h"
#include "db/value.h"

namespace db {

class Session;
namespace detail { class Connection; class StatementState; }

// The scale that marks a binary floating-point precision (FLOAT(p), REAL,
// DOUBLE PRECISION: p in bits) in a column's description.
inline constexpr int kBinaryFloatScale = -127;

struct ColumnInfo {
  std::string name;
  int type = type::kVarchar2;  // external datatype code
  int size = 0;                // bytes (declared length, or the type's size)
  int precision = 0;           // NUMBER(p,s): p, 0 when not declared; FLOAT(p): p bits
  int scale = 0;               // NUMBER(p,s): s; kBinaryFloatScale for a floating type
  bool nullable = true;        // false for a table column declared NOT NULL
};

// Types of placeholders their caller declares (name as Statement names
// them -> external type code): the statement's own types then know them, as
// a DATE placeholder's text shown and joined in the session's date format.
using BindTypes = std::map<std::string, int, std::less<>>;

class Statement {
 public:
  Statement();
  ~Statement();
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) noexcept;

  // Translates the text into the storage's SQL and compiles it; a statement
  // may be prepared again with another text.
  Status prepare(Session& session, std::string_view sql, const BindTypes& bindTypes = {});

  int bindCount() const;
  // The name of placeholder `position` (upper case unless quoted; ":1" gives
  // "1"), empty when out of range.
  std::string bindName(int position) const;
  // Positions count from 1; a name is given with or without its ':'.
  Status bind(int position, const Value& value);
  Status bind(std::string_view name, const Value& value);
  // A block or CALL statement: the value of placeholder `position` as the
  // last execute left it (OUT and IN OUT binds), else as bound; NULL for
  // other statements.
  Value boundValue(int position) const;
  // An anonymous block or CALL statement (run by the block runner, db/units.h).
  bool isBlock() const;
  // Asks for a column as an external type (text 1/5/96, number 2, raw 23);
  // without a define a column comes as stored.
  Status define(int position, int externalType);

  // Whether the statement, once prepared, may run again as it is: a
  // statement of the storage's SQL (not DDL, a command, a block) while
  // nothing its translation rests on has changed since (the catalog, the
  // session's DDL, commands and triggers, a rollback, another session's
  // commit). Otherwise the text is to be prepared again.
  bool reusable();
  // The kind of statement reusable() may say yes to (the storage's SQL, not DDL).
  bool keepable() const;
  // Ends the current run: no row is current, and the statement holds no
  // read of the storage until it runs again. Bound values stay.
  void reset();

  // Runs the statement with the values bound now. A query is then ready to fetch.
  Status execute();
  // The next row: ok, err::kNoDataFound after the last.
  Status fetch();

  bool isQuery() const;
  int columnCount() const;
  ColumnInfo column(int position) const;
  Value value(int position) const;  // of the current row
  // The same as stored, before NUMBER texts are put in canonical form (for
  // callers that read it as a number anyway).
  Value storedValue(int position) const;
  // The current row's column as the storage holds it, without a copy, for
  // callers that write values straight into buffers of their own: a NUMBER
  // in its byte form (as storedValue() would give it), or a text (as
  // value() would). Kind None leaves the value to those two: NULL, RAW,
  // objects, the storage's own integers and reals, a defined column. The
  // bytes last until the next fetch.
  struct StoredView {
    enum class Kind { None, Number, Text } kind = Kind::None;
    std::span<const unsigned char> bytes;
  };
  StoredView storedView(int position) const;
  // A FOR UPDATE query of one table reads the address of each row (hidden
  // from the columns): a statement may then name the row by
  // "WHERE ROWID = :address". NULL when there is none or no current row.
  bool hasRowAddress() const;
  Value rowAddress() const;
  long long rowCount() const;       // rows changed, or fetched so far
  // What the last execute reports besides success: 24344 when it stored a
  // unit that did not compile (its messages are in ALL_ERRORS), else ok.
  Status info() const;

 private:
  std::unique_ptr<detail::StatementState> s_;
};

}  // namespace db
