// The back ends of the library store. A Backend stands for one store (a
// library file, or later a database schema reached through the database
// client); a Connection is one session's link to it. Sessions check names,
// types and values against the table descriptions before they call a
// connection, so a back end receives resolved column positions and values
// that already suit their columns.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "store/types.h"

namespace common {
class Env;
}

namespace store {

using common::MsgCode;

// One term of a resolved condition: the column's position in the table
// description and the value it must equal.
struct Match {
  std::size_t column = 0;
  Value value;
};

class Connection {
 public:
  virtual ~Connection() = default;

  virtual bool writable() const = 0;
  // The owner the session writes for. A database back end places the
  // logical tables by it; a library file has no use for it.
  virtual void setOwner(std::string_view owner) {}

  // Writes of a writable connection stay uncommitted until commit; rollback
  // discards all of them. close ends the connection and rolls back what was
  // not committed. Every write call is atomic on its own: when it fails,
  // nothing of it remains, while earlier uncommitted writes stay.
  virtual MsgCode commit(common::Env& env) = 0;
  virtual MsgCode rollback(common::Env& env) = 0;
  virtual MsgCode close(common::Env& env) = 0;

  // Done with the description in `table`, NoRows when there is no table of
  // that name, Failed with an error pushed.
  virtual Outcome findTable(common::Env& env, std::string_view name, TableDef& table) = 0;
  virtual MsgCode createTable(common::Env& env, const TableDef& table) = 0;
  // Appends columns (absent in existing rows) to the table's description.
  virtual MsgCode addColumns(common::Env& env, const TableDef& table,
                             std::span<const Column> added) = 0;

  // Rows in the order they were inserted, each holding the values of
  // `columns` (positions in `table`) in that order.
  virtual Outcome select(common::Env& env, const TableDef& table,
                         std::span<const std::size_t> columns, std::span<const Match> where,
                         std::vector<Row>& rows) = 0;
  // Each row holds the values of `columns`; other columns stay absent.
  virtual MsgCode insert(common::Env& env, const TableDef& table,
                         std::span<const std::size_t> columns, std::span<const Row> rows) = 0;
  virtual Outcome remove(common::Env& env, const TableDef& table, std::span<const Match> where,
                         std::uint64_t& count) = 0;

  // Long fields are named by (table, module id, id). A new field is empty;
  // ids of one (table, module id) start at 1 and are never given twice.
  virtual MsgCode createLong(common::Env& env, std::string_view table, std::uint32_t moduleId,
                             std::uint32_t& id) = 0;
  virtual MsgCode writeLong(common::Env& env, std::string_view table, std::uint32_t moduleId,
                            std::uint32_t id, ByteView bytes) = 0;
  virtual MsgCode longLength(common::Env& env, std::string_view table, std::uint32_t moduleId,
                             std::uint32_t id, std::uint64_t& length) = 0;
  virtual MsgCode readLong(common::Env& env, std::string_view table, std::uint32_t moduleId,
                           std::uint32_t id, Bytes& bytes) = 0;
  virtual MsgCode deleteLong(common::Env& env, std::string_view table, std::uint32_t moduleId,
                             std::uint32_t id) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // The name messages give the store (a file name, a schema).
  virtual const std::string& name() const = 0;
  // Makes the store when it does not exist yet; an existing store is left as
  // it is. Something that exists but is no store is refused.
  virtual MsgCode create(common::Env& env) = 0;
  // Opens a connection for reading or writing (never WriteIfPossible: the
  // session decides the fallback). A write connection holds the store's
  // write lock until it is closed.
  virtual std::unique_ptr<Connection> connect(common::Env& env, bool write) = 0;
};

// A library store in one SQLite file.
std::unique_ptr<Backend> sqliteFileBackend(std::string_view path);

}  // namespace store
