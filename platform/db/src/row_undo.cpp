// Undo of our own for a statement that runs while another statement steps.
// The storage library is built with its pre-update hook; its header declares
// the hook's calls only when asked to.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "row_undo.h"

#include <algorithm>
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
  // The row before (to write back) and after (to find a row of a table
  // without row ids by its key).
  const int n = sqlite3_preupdate_count(db);
  auto take = [&](std::vector<OwnedValue>& out, int (*read)(sqlite3*, int, sqlite3_value**)) {
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      sqlite3_value* v = nullptr;
      OwnedValue copy;
      if (read(db, i, &v) != SQLITE_OK || !(copy = OwnedValue(sqlite3_value_dup(v)))) return false;
      out.push_back(std::move(copy));
    }
    return true;
  };
  if ((op != SQLITE_INSERT && !take(ch.old, sqlite3_preupdate_old)) ||
      (op != SQLITE_DELETE && !take(ch.now, sqlite3_preupdate_new))) {
    failed_ = true;
    return;
  }
  log_.push_back(std::move(ch));
}

// Each step can be taken again on a row the storage has already put back
// itself (a statement inside the scope that failed on its own): an insert
// undone deletes nothing more, a row deleted is written over when it is
// there, a row updated is found under its new id or not at all.
Status RowUndo::putBack(const Change& ch) {
  const std::string table = quoteName(ch.schema) + "." + quoteName(ch.table);
  std::vector<std::string> columns;
  std::vector<std::pair<int, std::size_t>> key;  // a table without row ids: (key order, column)
  Status st = c_.run("SELECT name, pk FROM pragma_table_info(?1, ?2)", {ch.table, ch.schema}, [&](sqlite3_stmt* s) {
    const auto* p = sqlite3_column_text(s, 0);
    if (const int pk = sqlite3_column_int(s, 1)) key.emplace_back(pk, columns.size());
    columns.emplace_back(p ? reinterpret_cast<const char*>(p) : "");
  });
  if (!st) return st;
  bool rowids = true;
  if (!(st = c_.run("SELECT wr FROM pragma_table_list WHERE schema = ?2 AND name = ?1", {ch.table, ch.schema},
                    [&](sqlite3_stmt* s) { rowids = sqlite3_column_int(s, 0) == 0; })))
    return st;
  std::sort(key.begin(), key.end());
  const std::size_t n = columns.size();
  if ((ch.op != SQLITE_INSERT && ch.old.size() != n) || (ch.op != SQLITE_DELETE && ch.now.size() != n) ||
      (!rowids && key.empty()))
    return db::fail(err::kStorage, "a changed row could not be put back");
  // The values bound: the row before as ?1..?n, then the key of the row as
  // it stands now (a table without row ids).
  std::vector<sqlite3_value*> values;
  for (const OwnedValue& v : ch.old) values.push_back(v.get());
  const std::vector<OwnedValue>& current = ch.op == SQLITE_DELETE ? ch.old : ch.now;
  std::string where = " WHERE ";
  if (rowids) {
    where += "rowid = " + std::to_string(ch.op == SQLITE_DELETE ? ch.before : ch.after);
  } else {
    for (std::size_t k = 0; k < key.size(); ++k) {
      const std::size_t col = key[k].second;
      values.push_back(current[col].get());
      where += (k ? " AND " : "") + quoteName(columns[col]) + " = ?" + std::to_string(values.size());
    }
  }
  long long changed = 0;
  if (ch.op == SQLITE_INSERT) {
    // Only the key values are bound: they are numbered from 1.
    std::vector<sqlite3_value*> keys(values.begin() + static_cast<std::ptrdiff_t>(ch.old.size()), values.end());
    std::string keyWhere = " WHERE ";
    if (rowids) keyWhere = where;
    for (std::size_t k = 0; !rowids && k < key.size(); ++k)
      keyWhere += (k ? " AND " : "") + quoteName(columns[key[k].second]) + " = ?" + std::to_string(k + 1);
    return runBound(c_, "DELETE FROM " + table + keyWhere, keys, changed);
  }
  std::string set = rowids ? "rowid = " + std::to_string(ch.before) : "";
  for (std::size_t i = 0; i < n; ++i)
    set += (set.empty() ? "" : ", ") + quoteName(columns[i]) + " = ?" + std::to_string(i + 1);
  if (!(st = runBound(c_, "UPDATE " + table + " SET " + set + where, values, changed))) return st;
  if (changed > 0 || ch.op == SQLITE_UPDATE) return {};
  std::string names = rowids ? "rowid" : "", marks = rowids ? std::to_string(ch.before) : "";
  for (std::size_t i = 0; i < n; ++i) {
    names += (names.empty() ? "" : ", ") + quoteName(columns[i]);
    marks += (marks.empty() ? "?" : ", ?") + std::to_string(i + 1);
  }
  values.resize(n);
  return runBound(c_, "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")", values, changed);
}

}  // namespace db::detail
