// Embedded SQL in the run loop: statements, explicit cursors and their
// attributes, transaction control, on the session's SQL connection. A
// cursor's register holds the handle of its open statement (NULL while
// closed); the statements themselves live in the session's cursor table.
#include <cstdio>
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

struct OpenCursor {
  std::unique_ptr<sql::Statement> stmt;
  int found = -1;  // -1 before the first fetch, then 0 / 1
  long long rows = 0;
  bool package = false;
};

}  // namespace

struct Session::SqlState {
  std::shared_ptr<sql::Connection> connection;
  std::unordered_map<std::int64_t, OpenCursor> cursors;
  std::int64_t nextHandle = 1;
  long long lastRows = -1;  // the implicit cursor SQL: -1 before any statement
};

void Session::setSqlConnection(std::shared_ptr<sql::Connection> connection) {
  if (!sql_) sql_ = std::make_shared<SqlState>();
  sql_->cursors.clear();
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
  exc.message = text.empty() ? errorMessage(number) : head + std::string(text);
}

bool fail(Exception& exc, const sql::Error& e) {
  setError(exc, e.number, e.text);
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

bool Session::sqlStep(const Instr& I, Value* R, const Proto& p, Exception& exc) {
  if (!sql_) sql_ = std::make_shared<SqlState>();
  SqlState& st = *sql_;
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
      sql::Error e = prepareBound(conn, s, R + I.c, c.stmt);
      if (e.ok()) e = c.stmt->execute();
      if (!e.ok()) return fail(exc, e);
      const std::int64_t id = st.nextHandle++;
      st.cursors.emplace(id, std::move(c));
      h = Value::integer(id);
      return false;
    }
    case Opc::SqlExec: {
      const SqlStatement& s = p.sql[I.b];
      std::unique_ptr<sql::Statement> stmt;
      sql::Error e = prepareBound(conn, s, R + I.a, stmt);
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
