// Undo of our own for a statement that runs while another statement steps.
// The storage library is built with its pre-update hook; its header declares
// the hook's calls only when asked to.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "row_undo.h"

#include <utility>

#include "connection.h"
#include "sql_text.h"

namespace db::detail {

namespace {

// Runs one statement of the undo with its values bound by position; the
// number of rows it changed goes to `changed`.
Status runBound(Connection& c, const std::string& sql, const std::vector<sqlite3_value*>& values,
                long long& changed) {
  sqlite3* db = c.db();
  const Connection::Internal in(c);
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
  if (rc != SQLITE_OK) return storageStatus(db, rc);
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
  for (std::size_t i = 0; i < values.size(); ++i) sqlite3_bind_value(raw, static_cast<int>(i + 1), values[i]);
  rc = sqlite3_step(raw);
  if (rc != SQLITE_DONE) return storageStatus(db, rc);
  changed = sqlite3_changes64(db);
  return {};
}

}  // namespace

RowUndo::Scope::Scope(RowUndo& u) : u_(u), mark_(u.log_.size()) {
  if (u_.scopes_++ == 0) {
    u_.log_.clear();
    u_.failed_ = false;
  }
}

RowUndo::Scope::~Scope() {
  if (--u_.scopes_ == 0) u_.log_.clear();
}

Status RowUndo::Scope::fail() {
  // With no transaction open the storage has rolled back all of it (an
  // interrupted or failed write can end the transaction): nothing is left
  // to put back, and a write now would stand on its own.
  if (sqlite3_get_autocommit(u_.c_.db())) {
    u_.log_.resize(mark_);
    return {};
  }
  if (u_.failed_) return db::fail(err::kStorage, "the changes of a failed statement could not be undone");
  // The generated row triggers stay quiet while rows are put back, and
  // references are checked once the whole undo is done, since rows come
  // back one at a time.
  SessionState& state = u_.c_.state();
  const bool held = std::exchange(state.holdRowTriggers, true);
  bool deferred = false;
  (void)u_.c_.run("PRAGMA defer_foreign_keys", {}, [&](sqlite3_stmt* s) { deferred = sqlite3_column_int(s, 0) != 0; });
  if (!deferred) (void)u_.c_.run("PRAGMA defer_foreign_keys = ON");
  u_.replaying_ = true;
  Status st;
  while (u_.log_.size() > mark_) {
    if (st) st = u_.putBack(u_.log_.back());
    u_.log_.pop_back();
  }
  u_.replaying_ = false;
  if (!deferred) (void)u_.c_.run("PRAGMA defer_foreign_keys = OFF");
  state.holdRowTriggers = held;
  return st;
}

void RowUndo::install() { sqlite3_preupdate_hook(c_.db(), &RowUndo::hook, this); }

void RowUndo::hook(void* self, sqlite3* db, int op, const char* schema, const char* table,
                   sqlite3_int64 before, sqlite3_int64 after) {
  static_cast<RowUndo*>(self)->note(db, op, schema, table, before, after);
}

void RowUndo::note(sqlite3* db, int op, const char* schema, const char* table, sqlite3_int64 before,
                   sqlite3_int64 after) {
  if (scopes_ == 0 || replaying_ || failed_) return;
  Change ch;
  ch.op = op;
  ch.schema = schema ? schema : "main";
  ch.table = table ? table : "";
  ch.before = before;
  ch.after = after;
  if (op != SQLITE_INSERT) {
    const int n = sqlite3_preupdate_count(db);
    ch.old.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      sqlite3_value* v = nullptr;
      OwnedValue copy;
      if (sqlite3_preupdate_old(db, i, &v) != SQLITE_OK || !(copy = OwnedValue(sqlite3_value_dup(v)))) {
        failed_ = true;
        return;
      }
      ch.old.push_back(std::move(copy));
    }
  }
  log_.push_back(std::move(ch));
}

// Each step can be taken again on a row the storage has already put back
// itself (a statement inside the scope that failed on its own): an insert
// undone deletes nothing more, a row deleted is written over when it is
// there, a row updated is found under its new id or not at all.
Status RowUndo::putBack(const Change& ch) {
  const std::string table = quoteName(ch.schema) + "." + quoteName(ch.table);
  long long changed = 0;
  if (ch.op == SQLITE_INSERT)
    return runBound(c_, "DELETE FROM " + table + " WHERE rowid = " + std::to_string(ch.after), {}, changed);
  std::vector<std::string> columns;
  Status st = c_.run("SELECT name FROM pragma_table_info(?1, ?2)", {ch.table, ch.schema}, [&](sqlite3_stmt* s) {
    const auto* p = sqlite3_column_text(s, 0);
    columns.emplace_back(p ? reinterpret_cast<const char*>(p) : "");
  });
  if (!st) return st;
  if (columns.size() != ch.old.size()) return db::fail(err::kStorage, "a changed row could not be put back");
  std::vector<sqlite3_value*> values;
  for (const OwnedValue& v : ch.old) values.push_back(v.get());
  std::string set = "rowid = " + std::to_string(ch.before);
  for (std::size_t i = 0; i < columns.size(); ++i)
    set += ", " + quoteName(columns[i]) + " = ?" + std::to_string(i + 1);
  const std::int64_t now = ch.op == SQLITE_UPDATE ? ch.after : ch.before;
  if (!(st = runBound(c_, "UPDATE " + table + " SET " + set + " WHERE rowid = " + std::to_string(now), values,
                      changed)))
    return st;
  if (changed > 0 || ch.op == SQLITE_UPDATE) return {};
  std::string names = "rowid", marks = std::to_string(ch.before);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    names += ", " + quoteName(columns[i]);
    marks += ", ?" + std::to_string(i + 1);
  }
  return runBound(c_, "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")", values, changed);
}

}  // namespace db::detail
