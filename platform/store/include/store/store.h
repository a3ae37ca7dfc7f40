// The library store: named tables of rows and long fields, in a library file
// (or, through another back end, in a database), read and written in
// sessions with commit and rollback.
//
//   auto st = store::Store::file("lib.hvl");
//   st->create(env);                                  // new file, once
//   auto s = st->open(env, store::Access::Write);     // holds the write lock
//   s->createTable(env, def); s->insert(env, "T", cols, rows); s->commit(env);
//   s->close(env);                                    // uncommitted work is rolled back
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/location.h"
#include "common/msgcode.h"
#include "store/backend.h"
#include "store/condition.h"
#include "store/types.h"

namespace common {
class Env;
}

namespace store {

class Session;

class Store {
 public:
  explicit Store(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}
  // A store over a library file; nothing is touched until create or open.
  static std::unique_ptr<Store> file(std::string_view path);

  const std::string& name() const { return backend_->name(); }

  // Makes a new, empty store (see Backend::create); 0 or the error code.
  MsgCode create(common::Env& env);
  // Opens a session, or pushes the error and gives nullptr. A Write open of
  // a store that cannot be written fails with strlb 4 and may be retried
  // with Read; WriteIfPossible does that retry itself.
  std::unique_ptr<Session> open(common::Env& env, Access access);

 private:
  std::unique_ptr<Backend> backend_;
};

// One session on a store. Writes stay uncommitted until commit; rollback
// discards every uncommitted write; close (and the destructor) end the
// session and roll back whatever was not committed. A write call that fails
// leaves nothing of itself behind; earlier uncommitted writes stay until the
// caller commits or rolls back. After close every call fails with strlb 18.
class Session : public common::StoreSession {
 public:
  Session(std::unique_ptr<Connection> connection, std::string storeName);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool writable() const { return connection_ && connection_->writable(); }
  bool isOpen() const { return connection_ != nullptr; }
  const std::string& storeName() const { return storeName_; }

  // The owner text the session writes for; a database back end places the
  // tables by it, a library file keeps it with the session only.
  void setOwner(std::string_view owner);
  const std::string& owner() const { return owner_; }

  MsgCode commit(common::Env& env);
  MsgCode rollback(common::Env& env);
  MsgCode close(common::Env& env);

  // Tables. tableExists gives none on failure (error pushed).
  std::optional<bool> tableExists(common::Env& env, std::string_view name);
  std::optional<TableDef> table(common::Env& env, std::string_view name);
  MsgCode createTable(common::Env& env, const TableDef& table);
  MsgCode addColumns(common::Env& env, std::string_view table, std::span<const Column> added);

  // Rows are laid out by `columns`: names of the table's columns, each with
  // a type of the column's class; an empty list means every column of the
  // table in its order. Texts are kept byte for byte.
  Outcome select(common::Env& env, std::string_view table, std::span<const Column> columns,
                 const Condition& where, std::vector<Row>& rows);
  MsgCode insert(common::Env& env, std::string_view table, std::span<const Column> columns,
                 std::span<const Row> rows);
  // Deletes the rows that meet the condition; `count` (when given) receives
  // how many. NoRows when none matched.
  Outcome remove(common::Env& env, std::string_view table, const Condition& where,
                 std::uint64_t* count = nullptr);

  // Long fields, named by (table, module id, id). createLong gives a new
  // empty field's id (> 0), none on failure. writeLong replaces the whole
  // content; readLong gives all of it.
  std::optional<std::uint32_t> createLong(common::Env& env, std::string_view table,
                                          std::uint32_t moduleId);
  MsgCode writeLong(common::Env& env, std::string_view table, std::uint32_t moduleId,
                    std::uint32_t id, ByteView bytes);
  std::optional<std::uint64_t> longLength(common::Env& env, std::string_view table,
                                          std::uint32_t moduleId, std::uint32_t id);
  MsgCode readLong(common::Env& env, std::string_view table, std::uint32_t moduleId,
                   std::uint32_t id, Bytes& bytes);
  MsgCode deleteLong(common::Env& env, std::string_view table, std::uint32_t moduleId,
                     std::uint32_t id);

 private:
  bool usable(common::Env& env) const;
  bool writableOrPush(common::Env& env) const;
  // The table's description, or an error pushed (strlb 9 when absent).
  std::optional<TableDef> requireTable(common::Env& env, std::string_view name);
  bool resolveColumns(common::Env& env, const TableDef& table, std::span<const Column> columns,
                      std::vector<std::size_t>& positions, std::vector<Column>& layout);
  bool resolveCondition(common::Env& env, const TableDef& table, const Condition& where,
                        std::vector<Match>& matches);

  std::unique_ptr<Connection> connection_;
  std::string storeName_;
  std::string owner_;
};

}  // namespace store
