// Thin owners of SQLite connections and statements for the file back end.
#include "sqlite_db.h"

namespace store::sqlite {

namespace {
// A non-null pointer for empty byte runs: a null pointer would bind NULL.
constexpr char kEmpty[1] = {0};
}  // namespace

// Wraps SQLite handles and prepared statements so that their owner releases them. Db::open() drops
// an earlier handle and keeps the new one even on failure, so message() can read its error. Stmt
// remembers the result of preparing and step() returns it, so callers may bind and step without
// asking first. Bound bytes are not copied and must outlive the step.
int Db::open(const std::string& path, int flags) {
  reset();
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc == SQLITE_OK) sqlite3_extended_result_codes(db_, 0);
  return rc;
}

void Db::reset() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

int Db::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

Stmt::Stmt(sqlite3* db, std::string_view sql) {
  rc_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  // Empty SQL prepares successfully to no statement; that is turned into a failure.
  if (rc_ == SQLITE_OK && !stmt_) rc_ = SQLITE_MISUSE;
}

int Stmt::bindBytes(int index, std::string_view bytes) {
  const char* p = bytes.empty() ? kEmpty : bytes.data();
  return sqlite3_bind_blob64(stmt_, index, p, bytes.size(), SQLITE_STATIC);
}

int Stmt::bindBytes(int index, ByteView bytes) {
  const void* p = bytes.empty() ? static_cast<const void*>(kEmpty) : bytes.data();
  return sqlite3_bind_blob64(stmt_, index, p, bytes.size(), SQLITE_STATIC);
}

int Stmt::bindInt(int index, std::int64_t value) {
  return sqlite3_bind_int64(stmt_, index, value);
}

int Stmt::bindValue(int index, const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return bindBytes(index, *text);
  if (const auto* number = std::get_if<std::uint32_t>(&value)) return bindInt(index, *number);
  if (const auto* date = std::get_if<DateBytes>(&value))
    return bindBytes(index, ByteView(date->data(), date->size()));
  return sqlite3_bind_null(stmt_, index);
}

// The view lasts until the next step, reset or finalize. NULL and an empty blob look alike here;
// type() tells them apart.
std::string_view Stmt::bytes(int column) const {
  const void* p = sqlite3_column_blob(stmt_, column);
  int n = sqlite3_column_bytes(stmt_, column);
  if (!p || n <= 0) return {};
  return {static_cast<const char*>(p), static_cast<std::size_t>(n)};
}

}  // namespace store::sqlite
