// Rows of an open query read ahead into memory before its session changes a table it reads.
#include "query_rows.h"

#include <algorithm>
#include <utility>

#include "connection.h"

namespace db::detail {

void TableAccess::note(std::string_view stored) {
  std::string name = asciiUpper(stored);
  if (name.starts_with("SYS.")) catalog = true;
  if (std::find(tables.begin(), tables.end(), name) == tables.end()) tables.push_back(std::move(name));
}

bool TableAccess::meets(const TableAccess& written) const {
  if (anything || written.anything || catalog) return true;
  for (const std::string& t : written.tables)
    if (std::find(tables.begin(), tables.end(), t) != tables.end()) return true;
  return false;
}

void HeldRows::take(Connection& c, sqlite3_stmt* stmt, bool current) {
  clear();
  width_ = static_cast<std::size_t>(sqlite3_column_count(stmt));
  // False when memory ran out: the row is not kept.
  auto copyRow = [&] {
    for (int k = 0; k < static_cast<int>(width_); ++k) {
      sqlite3_value* v = sqlite3_value_dup(sqlite3_column_value(stmt, k));
      if (!v) {
        for (int j = 0; j < k; ++j, cells_.pop_back()) sqlite3_value_free(cells_.back());
        return false;
      }
      cells_.push_back(v);
    }
    return true;
  };
  // Without memory for the current row the query is left as it is.
  if (current && !copyRow()) return;
  bool ok = true;
  int rc = SQLITE_DONE;
  while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) ok = copyRow();
  if (!ok) {
    failure_ = fail(err::kStorage, "out of memory reading the rows of an open query");
  } else if (rc != SQLITE_DONE) {
    failure_ = storageStatus(c.db(), rc);
    if (!c.state().functionError.ok()) failure_ = std::exchange(c.state().functionError, Status{});
  }
  sqlite3_reset(stmt);
  active_ = true;
  // A current row stays current; the next fetch gives the one after it.
  current_ = 0;
  next_ = current ? 1 : 0;
}

bool HeldRows::next() {
  if (width_ == 0 || next_ >= cells_.size() / width_) return false;
  current_ = next_++;
  return true;
}

void HeldRows::clear() {
  for (sqlite3_value* v : cells_) sqlite3_value_free(v);
  cells_.clear();
  width_ = current_ = next_ = 0;
  active_ = false;
  failure_ = {};
}

void Connection::holdOpenQueries(const TableAccess* written) {
  if (openQueries_.empty()) return;
  // A copy: reading ahead closes the queries, which leave the list.
  const std::vector<OpenQuery*> open = openQueries_;
  for (OpenQuery* q : open)
    if (!q->stepping && (!written || q->touchedBy(*written))) q->holdRows();
}

void Connection::queryOpened(OpenQuery* q) { openQueries_.push_back(q); }

void Connection::queryClosed(OpenQuery* q) {
  for (std::size_t i = openQueries_.size(); i-- > 0;)
    if (openQueries_[i] == q) {
      openQueries_[i] = openQueries_.back();
      openQueries_.pop_back();
      return;
    }
}

}  // namespace db::detail
