// Embedded SQL in the run loop: statements, explicit cursors and their
// attributes, transaction control, on the session's SQL connection. A
// cursor's register holds the handle of its open statement (NULL while
// closed); the statements themselves live in the session's cursor table.
// A statement run by SqlExec stays prepared for the next run of the same
// instruction, which then only binds and runs it while the database says it
// still holds.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/sql.h"
#include "engine/vm.h"

namespace engine::vm {

namespace {

constexpr int kInvalidCursor = 1001;
constexpr int kFetchOutOfSequence = 1002;
constexpr int kNotLoggedOn = 1012;
constexpr int kNoDataFound = 1403;
constexpr int kTooManyRows = 1422;
constexpr int kCursorAlreadyOpen = 6511;
constexpr int kLayoutChanged = 4061;  // what the unit was compiled against has changed

struct OpenCursor {
  std::unique_ptr<sql::Statement> stmt;
  int found = -1;  // -1 before the first fetch, then 0 / 1
  long long rows = 0;
  bool package = false;
  const SqlStatement* site = nullptr;  // the statement it runs: kept for it when closed
};

}  // namespace

struct Session::SqlState {
  std::shared_ptr<sql::Connection> connection;
  std::unordered_map<std::int64_t, OpenCursor> cursors;
  std::int64_t nextHandle = 1;
  long long lastRows = -1;  // the implicit cursor SQL: -1 before any statement

  // Statements kept prepared by the statement of the unit they run. The text
  // is kept too: a unit loaded later may hold its statement where a freed
  // one was, and only the same text may take the kept statement.
  struct Kept {
    std::string text;
    std::unique_ptr<sql::Statement> stmt;
  };
  std::unordered_map<const SqlStatement*, Kept> kept;
  static constexpr std::size_t kMaxKept = 256;
  std::uint64_t connections = 0;  // connections installed: a statement goes back only to its own

  // The statement kept for `s` when it may run again as prepared, else
  // null (one kept but no longer right is dropped). Taken out of the table
  // while it runs: a run of the same statement inside it (a function that
  // the statement calls running it again) prepares its own.
  std::unique_ptr<sql::Statement> take(const SqlStatement& s) {
    auto it = kept.find(&s);
    if (it == kept.end() || !it->second.stmt) return nullptr;
    std::unique_ptr<sql::Statement> out = std::move(it->second.stmt);
    if (it->second.text != s.text || !out->reusable()) return nullptr;
    return out;
  }
  void keep(const SqlStatement& s, std::unique_ptr<sql::Statement> stmt) {
    if (!stmt->keepable()) return;
    stmt->reset();
    auto it = kept.find(&s);
    if (it == kept.end()) {
      if (kept.size() >= kMaxKept) kept.clear();
      kept.emplace(&s, Kept{s.text, std::move(stmt)});
    } else if (!it->second.stmt) {
      if (it->second.text != s.text) it->second.text = s.text;
      it->second.stmt = std::move(stmt);
    }
  }
};

void Session::setSqlConnection(std::shared_ptr<sql::Connection> connection) {
  if (!sql_) sql_ = std::make_shared<SqlState>();
  sql_->cursors.clear();
  sql_->kept.clear();
  ++sql_->connections;
  sql_->connection = std::move(connection);
  sql_->lastRows = -1;
}

void Session::sqlRunEnded() {
  if (!sql_) return;
  std::erase_if(sql_->cursors, [](const auto& c) { return !c.second.package; });
}

namespace {

void setError(Exception& exc, int number, std::string_view text) {
  char head[24];
  std::snprintf(head, sizeof head, "HVS-%05d: ", number);
  exc.number = number;
  exc.symbol = nullptr;
  exc.place.clear();
  exc.message = text.empty() ? errorMessage(number) : head + std::string(text);
}

// The place of an error raised in stored code the statement ran: its frames,
// innermost first, which the statement's own frame then follows.
bool fail(Exception& exc, const sql::Error& e) {
  setError(exc, e.number, e.text);
  for (const sql::Frame& f : e.frames) exc.place.push_back({f.unit, f.line});
  return true;
}

bool fail(Exception& exc, int number) {
  setError(exc, number, {});
  return true;
}

// Prepares `s` and binds its values from R[base]...
sql::Error prepareBound(sql::Connection& c, const SqlStatement& s, const Value* base,
                        std::unique_ptr<sql::Statement>& out) {
  sql::Error e = c.prepare(s.text, out);
  for (std::uint16_t i = 0; e.ok() && i < s.binds; ++i) e = out->bind(i + 1, base[i]);
  return e;
}

// A row's values into R[dst]...: the statement must read exactly `n` columns.
bool takeRow(std::vector<Value>& row, std::size_t n, Value* dst, Exception& exc) {
  if (row.size() != n) {
    setError(exc, kValueError,
             "numeric or value error: the query reads " + std::to_string(row.size()) + " values into " +
                 std::to_string(n) + " targets");
    return false;
  }
  for (std::size_t i = 0; i < n; ++i) dst[i] = std::move(row[i]);
  return true;
}

}  // namespace

std::string Session::actAs(std::string owner) {
  if (!sql_ || !sql_->connection) return {};
  return sql_->connection->actAs(std::move(owner));
}

bool Session::sqlStep(const Instr& I, Value* R, const Proto& p, Exception& exc) {
  if (!sql_) sql_ = std::make_shared<SqlState>();
  SqlState& st = *sql_;
  // Stored code prepares, runs and fetches with its owner's rights.
  const OwnerRights rights(*this, p);
  switch (I.op) {
    case Opc::CurAttr: {
      if (I.c == kCurRowAddress) {  // the address of the row cursor R[b] fetched last
        const Value& h = R[I.b];
        auto it = h.kind == VKind::Int ? st.cursors.find(h.i) : st.cursors.end();
        if (it == st.cursors.end()) return fail(exc, kInvalidCursor);
        // Before the first row and past the last there is no row to name.
        if (it->second.found != 1) return fail(exc, kFetchOutOfSequence);
        if (sql::Error e = it->second.stmt->rowAddress(R[I.a]); !e.ok()) return fail(exc, e);
        return false;
      }
      const auto attr = static_cast<CursorAttr>(I.c & 3);
      Value& out = R[I.a];
      if (I.c & 4) {  // SQL%...: the latest statement
        const long long n = st.lastRows;
        switch (attr) {
          case CursorAttr::IsOpen: out = Value::boolean(false); break;
          case CursorAttr::RowCount: n < 0 ? out.setNull() : void(out = Value::integer(n)); break;
          case CursorAttr::Found: n < 0 ? out.setNull() : void(out = Value::boolean(n > 0)); break;
          case CursorAttr::NotFound: n < 0 ? out.setNull() : void(out = Value::boolean(n == 0)); break;
        }
        return false;
      }
      const Value& h = R[I.b];
      auto it = h.kind == VKind::Int ? st.cursors.find(h.i) : st.cursors.end();
      if (attr == CursorAttr::IsOpen) {
        out = Value::boolean(it != st.cursors.end());
        return false;
      }
      if (it == st.cursors.end()) return fail(exc, kInvalidCursor);
      const OpenCursor& c = it->second;
      if (attr == CursorAttr::RowCount) {
        out = Value::integer(c.rows);
      } else if (c.found < 0) {
        out.setNull();
      } else {
        out = Value::boolean((c.found == 1) == (attr == CursorAttr::Found));
      }
      return false;
    }
    case Opc::CurClose: {
      Value& h = R[I.a];
      auto it = h.kind == VKind::Int ? st.cursors.find(h.i) : st.cursors.end();
      if (it == st.cursors.end()) {
        h.setNull();
        return I.b ? false : fail(exc, kInvalidCursor);
      }
      if (it->second.site && it->second.stmt) st.keep(*it->second.site, std::move(it->second.stmt));
      st.cursors.erase(it);
      h.setNull();
      return false;
    }
    case Opc::CurFetch: {
      const Value& h = R[I.a];
      auto it = h.kind == VKind::Int ? st.cursors.find(h.i) : st.cursors.end();
      if (it == st.cursors.end()) return fail(exc, kInvalidCursor);
      OpenCursor& c = it->second;
      bool found = false;
      // Straight into the targets: no row of its own per fetch. Past the
      // last row the targets keep their values.
      if (sql::Error e = c.stmt->fetchInto({R + I.c + 1, I.b}, found); !e.ok()) return fail(exc, e);
      R[I.c] = Value::boolean(found);
      c.found = found ? 1 : 0;
      if (found) ++c.rows;
      return false;
    }
    default:
      break;
  }
  if (!st.connection) return fail(exc, kNotLoggedOn);
  // A statement costs far more than a call: a recursion that runs one at
  // each level ends at a bound of its own, long before the frame bound.
  if ((I.op == Opc::SqlExec || I.op == Opc::CurOpen) && frames_.size() > kMaxSqlFrames) [[unlikely]] {
    setError(exc, 6500, "storage error (recursion too deep: " + std::to_string(frames_.size()) +
                            " calls nested, running SQL)");
    return true;
  }
  if (layoutGuard_ && p.origin && (I.op == Opc::SqlExec || I.op == Opc::CurOpen)) {
    // The body's unit and, for another unit's cursor, the unit whose query
    // it is: either may have been compiled against an older layout.
    const CheckedUnit* from = I.b < p.sql.size() ? p.sql[I.b].unit : nullptr;
    std::string why = layoutGuard_(*p.origin);
    if (why.empty() && from && from != p.origin) why = layoutGuard_(*from);
    if (!why.empty()) {
      setError(exc, kLayoutChanged, why);
      return true;
    }
  }
  sql::Connection& conn = *st.connection;
  switch (I.op) {
    case Opc::SqlTxn: {
      const std::string& name = p.constants[I.b].str();
      sql::Error e;
      switch (static_cast<TxnKind>(I.c)) {
        case TxnKind::Commit: e = conn.commit(); break;
        case TxnKind::Rollback: e = conn.rollback(); break;
        case TxnKind::Savepoint: e = conn.savepoint(name); break;
        case TxnKind::RollbackTo: e = conn.rollbackTo(name); break;
      }
      return e.ok() ? false : fail(exc, e);
    }
    case Opc::CurOpen: {
      Value& h = R[I.a];
      if (h.kind == VKind::Int && st.cursors.count(h.i)) return fail(exc, kCursorAlreadyOpen);
      const SqlStatement& s = p.sql[I.b];
      OpenCursor c;
      c.package = s.packageCursor;
      // A package cursor may stay open while its unit is loaded again: only
      // the others, closed within their run, give their statement back.
      c.site = s.packageCursor ? nullptr : &s;
      c.stmt = st.take(s);
      sql::Error e;
      if (c.stmt) {
        for (std::uint16_t i = 0; e.ok() && i < s.binds; ++i) e = c.stmt->bind(i + 1, R[I.c + i]);
      } else {
        e = prepareBound(conn, s, R + I.c, c.stmt);
      }
      if (e.ok()) e = c.stmt->execute();
      if (!e.ok()) {
        if (c.stmt) st.keep(s, std::move(c.stmt));
        return fail(exc, e);
      }
      const std::int64_t id = st.nextHandle++;
      st.cursors.emplace(id, std::move(c));
      h = Value::integer(id);
      return false;
    }
    case Opc::SqlExec: {
      const SqlStatement& s = p.sql[I.b];
      std::unique_ptr<sql::Statement> stmt = st.take(s);
      // Back to the table however the run ends (reset, so it holds no read).
      struct Keep {
        SqlState& st;
        const SqlStatement& s;
        std::unique_ptr<sql::Statement>& stmt;
        std::uint64_t connection;
        ~Keep() {
          if (stmt && connection == st.connections) st.keep(s, std::move(stmt));
        }
      } keep{st, s, stmt, st.connections};
      sql::Error e;
      if (stmt) {
        for (std::uint16_t i = 0; e.ok() && i < s.binds; ++i) e = stmt->bind(i + 1, R[I.a + i]);
      } else {
        e = prepareBound(conn, s, R + I.a, stmt);
      }
      if (e.ok()) e = stmt->execute();
      if (!e.ok()) return fail(exc, e);
      if (!s.selectInto) {
        st.lastRows = stmt->rowCount();
        return false;
      }
      // Exactly one row: a second fetch tells whether more follow.
      std::vector<Value> row, more;
      bool found = false, again = false;
      if (e = stmt->fetch(row, found); !e.ok()) return fail(exc, e);
      if (!found) {
        st.lastRows = 0;
        return fail(exc, kNoDataFound);
      }
      if (e = stmt->fetch(more, again); !e.ok()) return fail(exc, e);
      st.lastRows = again ? 2 : 1;
      if (again) return fail(exc, kTooManyRows);
      return !takeRow(row, s.columns, R + I.c, exc);
    }
    default:
      return fail(exc, 6501);
  }
}

}  // namespace engine::vm
