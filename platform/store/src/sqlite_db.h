// Thin owners of SQLite connections and statements for the file back end.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "store/types.h"

namespace store::sqlite {

class Db {
 public:
  Db() = default;
  ~Db() { reset(); }
  Db(Db&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  Db& operator=(Db&&) = delete;

  // SQLite result code; on failure message() tells why.
  int open(const std::string& path, int flags);
  void reset();
  sqlite3* get() const { return db_; }
  std::string message() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }
  // Runs statements that take no values.
  int exec(const char* sql);

 private:
  sqlite3* db_ = nullptr;
};

class Stmt {
 public:
  Stmt(sqlite3* db, std::string_view sql);
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  int prepared() const { return rc_; }  // SQLITE_OK when the statement is ready
  // Binds are 1-based. Texts are bound as their bytes.
  int bindBytes(int index, std::string_view bytes);
  int bindBytes(int index, ByteView bytes);
  int bindInt(int index, std::int64_t value);
  int bindValue(int index, const Value& value);
  int step() { return rc_ == SQLITE_OK ? sqlite3_step(stmt_) : rc_; }
  int reset() { return sqlite3_reset(stmt_); }

  int type(int column) const { return sqlite3_column_type(stmt_, column); }
  std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string_view bytes(int column) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

}  // namespace store::sqlite
