// One SQL statement of a session: prepare, bind, define, execute, fetch, and its description.
#include "db/statement.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

#include "connection.h"
#include "core/number.h"
#include "db/dialect.h"
#include "db/session.h"
#include "db/units.h"
#include "declared_type.h"
#include "object_values.h"
#include "query_rows.h"
#include "raw_form.h"
#include "short_number.h"
#include "sql_text.h"
#include "table_ddl.h"
#include "triggers.h"
#include "view_ddl.h"

namespace db {

namespace detail {

class StatementState : public OpenQuery {
 public:
  ~StatementState() override { finalize(); }
  void finalize() {
    closeRows();
    if (stmt) sqlite3_finalize(stmt);
    stmt = nullptr;
  }
  std::shared_ptr<Connection> conn;
  Translation tr;
  sqlite3_stmt* stmt = nullptr;
  bool ddl = false;
  bool executed = false;
  bool pendingRow = false;  // execute stepped onto the first row
  bool onRow = false;       // value() reads the current row
  bool done = false;
  long long rows = 0;
  std::vector<int> defines;
  // The declared external type of each column, read once per execute
  // (parsing the declared type on every row cost more than the row).
  std::vector<int> columnTypes;
  Status info;
  std::vector<Value> blockValues;  // Kind::Block: by placeholder, in and out
  // The byte form of each NUMBER bound, by placeholder: the storage reads
  // it in place (no copy of its own) until that placeholder is bound again
  // or the statement is finalized, which the destructor does first. Sized
  // once, at the first bind, so no entry ever moves.
  std::vector<core::NumberBytes> numberBinds;
  // What the translation rested on when prepared (Statement::reusable).
  Connection::PrepareStamp stamp;
  // The select list's width, read again whenever the storage may have
  // compiled the statement anew (prepare, execute): asked for every value.
  int columns = 0;
  void countColumns() {
    columns = stmt ? sqlite3_column_count(stmt) - (tr.rowAddress ? 1 : 0) : 0;
  }
  bool block() const { return tr.kind == Translation::Kind::Block; }

  // A query with rows still to give is on its connection's list, and reads
  // them ahead (held) before the connection changes a table it reads.
  HeldRows held;
  bool listed = false;
  // The tables it reads and writes, as prepared, and how often the storage
  // had compiled it again by then (another connection's DDL).
  TableAccess reads, writes;
  int recompiles = 0;
  bool recompiled() const {
    return sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0) != recompiles;
  }
  bool touchedBy(const TableAccess& written) const override {
    // Compiled again since: what it reads now is not known.
    return recompiled() || reads.meets(written);
  }
  void opened() {
    if (listed || !conn) return;
    conn->queryOpened(this);
    listed = true;
  }
  // No rows left to give, or no more wanted.
  void closeRows() {
    if (listed) conn->queryClosed(this);
    listed = false;
    if (held.active()) held.clear();
  }
  void holdRows() override {
    stepping = true;
    held.take(*conn, stmt, onRow || pendingRow);
    stepping = false;
    if (!held.active()) return;
    conn->queryClosed(this);
    listed = false;
  }
  // Column `column` (0-based) of the current row.
  sqlite3_value* cell(int column) const {
    return held.active() ? held.cell(column) : sqlite3_column_value(stmt, column);
  }
  // Blocks, and commands with placeholders, keep their bound values here.
  bool keepsValues() const {
    return block() || (tr.kind == Translation::Kind::Command && !tr.binds.empty());
  }
};

}  // namespace detail

namespace {

using detail::Connection;

// Whether only spaces and comments follow the first statement.
bool onlyCommentsLeft(const char* tail) {
  return !tail || !detail::hasContent(tail);
}

// The size of a column: the declared length of texts and raw, else the type's own.
int sizeOfDeclared(const detail::DeclaredType& d, int type) {
  if (auto n = std::get_if<std::int64_t>(&d.first); n && type != type::kNumber && *n > 0)
    return static_cast<int>(*n);
  switch (type) {
    case type::kNumber: return 22;
    case type::kDate: return 7;
    case type::kRowid: return 18;
    case type::kLong:
    case type::kLongRaw: return 0;
    default: return 4000;
  }
}

Value convertTo(const Value& v, int externalType) {
  if (isNull(v) || externalType == 0) return v;
  switch (externalType) {
    case 1: case 5: case 8: case 96: case 97: return toText(v);
    case type::kNumber: {
      if (auto s = std::get_if<std::string>(&v)) {
        auto n = core::Number::fromText(*s);
        return n ? Value{n.value()} : Value{Null{}};
      }
      return v;
    }
    case type::kRaw:
    case type::kLongRaw:
      if (auto s = std::get_if<std::string>(&v)) return Bytes(s->begin(), s->end());
      return v;
    default: return v;
  }
}

// A statement sent while the running one hands the host its moment: the
// storage cannot take it then.
Status busy() { return fail(err::kResourceBusy, "the session is running a statement"); }

}  // namespace

Statement::Statement() : s_(std::make_unique<detail::StatementState>()) {}
Statement::~Statement() = default;
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;

Status Statement::prepare(Session& session, std::string_view sql, const BindTypes& bindTypes) {
  s_ = std::make_unique<detail::StatementState>();
  s_->conn = session.conn_;
  Connection& c = *s_->conn;
  if (!c.isOpen()) return fail(err::kNotLoggedOn);
  if (c.inInterruptCheck()) return busy();
  // The translation of a long statement takes its time too: it hears the
  // interrupt check as a running statement does.
  const Connection::Running running(c);
  // Read before the translation reads the catalog: a commit in between
  // makes the stamp stale rather than the statement.
  const long long versionBefore = c.dataVersion();
  const Connection::DeclaredBinds declared(c, bindTypes);
  c.forgetSynonyms();
  Status st = Dialect::translate(c, sql, s_->tr);
  if (!st) return st;
  if (s_->keepsValues()) s_->blockValues.assign(s_->tr.binds.size(), Null{});
  if (s_->tr.kind != Translation::Kind::Sql) return {};
  s_->columnTypes.clear();
  if (!(st = c.refreshPrivileges())) return st;
  c.beginUserPrepare();
  const char* tail = nullptr;
  const std::string& text = s_->tr.sql;
  int rc = sqlite3_prepare_v2(c.db(), text.c_str(), static_cast<int>(text.size()), &s_->stmt,
                              &tail);
  if (rc != SQLITE_OK && s_->tr.rowAddress && c.denial().ok()) {
    // The table has no row address (a view): the query runs without one.
    s_->finalize();
    if (!(st = Dialect::translatePlain(c, sql, s_->tr))) return st;
    c.beginUserPrepare();
    rc = sqlite3_prepare_v2(c.db(), text.c_str(), static_cast<int>(text.size()), &s_->stmt, &tail);
  }
  c.takeAccess(s_->reads, s_->writes);
  if (rc != SQLITE_OK) {
    s_->finalize();
    if (!c.denial().ok()) return c.denial();
    return detail::storageStatus(c.db(), rc);
  }
  if (!s_->stmt) return fail(err::kInvalidStatement, "empty statement");
  if (!onlyCommentsLeft(tail)) {
    s_->finalize();
    return fail(err::kInvalidStatement, "one statement at a time");
  }
  s_->ddl = c.sawDdl();
  s_->recompiles = sqlite3_stmt_status(s_->stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
  s_->stamp = c.prepareStamp(versionBefore);
  s_->countColumns();
  s_->defines.assign(static_cast<std::size_t>(columnCount()), 0);
  return {};
}

int Statement::bindCount() const {
  return s_->stmt || s_->keepsValues() ? static_cast<int>(s_->tr.binds.size()) : 0;
}

std::string Statement::bindName(int position) const {
  if (position < 1 || position > bindCount()) return {};
  return s_->tr.binds[static_cast<std::size_t>(position - 1)];
}

namespace {

// An empty text is NULL in the dialect; integers and reals are bound as
// NUMBER values, so they compare with the tables' numbers.
Value bound(const Value& v) {
  if (auto s = std::get_if<std::string>(&v); s && s->empty()) return Null{};
  if (auto i = std::get_if<std::int64_t>(&v)) return core::Number::fromInt64(*i);
  if (auto d = std::get_if<double>(&v))
    if (auto n = core::Number::fromDouble(*d)) return n.value();
  return v;
}

// Binds a value at `position`; NUMBERs (and integers, made NUMBERs) from
// the statement's own copy of their byte form.
void bindAt(detail::StatementState& s, int position, const Value& value) {
  core::Number made;
  const core::Number* n = std::get_if<core::Number>(&value);
  if (auto i = std::get_if<std::int64_t>(&value)) {
    made = core::Number::fromInt64(*i);
    n = &made;
  }
  if (!n) {
    detail::bindValue(s.stmt, position, bound(value));
    return;
  }
  if (s.numberBinds.empty())
    s.numberBinds.resize(std::max(s.tr.binds.size(), static_cast<std::size_t>(sqlite3_bind_parameter_count(s.stmt))));
  core::NumberBytes& b = s.numberBinds.at(static_cast<std::size_t>(position - 1));
  b = detail::numberBytes(*n);
  sqlite3_bind_blob(s.stmt, position, b.data.data(), b.size, SQLITE_STATIC);
}

// A statement still on its rows takes no new values: it is reset first
// (the storage would refuse the bind and keep the old value).
void rewind(detail::StatementState& s) {
  if (!s.executed && !s.pendingRow) return;
  s.closeRows();
  sqlite3_reset(s.stmt);
  s.executed = s.pendingRow = s.onRow = false;
  s.done = true;
}

}  // namespace

bool Statement::isBlock() const { return s_->block(); }

bool Statement::keepable() const {
  const detail::StatementState& s = *s_;
  return s.stmt && !s.ddl && s.tr.kind == Translation::Kind::Sql && s.conn;
}

bool Statement::reusable() { return keepable() && s_->conn->stampHolds(s_->stamp); }

void Statement::reset() {
  if (!s_->stmt) return;
  s_->closeRows();
  sqlite3_reset(s_->stmt);
  s_->executed = s_->pendingRow = s_->onRow = false;
  s_->done = true;
}

Value Statement::boundValue(int position) const {
  if (!s_->keepsValues() || position < 1 || position > bindCount()) return Null{};
  return s_->blockValues[static_cast<std::size_t>(position - 1)];
}

Status Statement::bind(int position, const Value& value) {
  if (s_->keepsValues()) {
    if (!s_->conn->isOpen()) return fail(err::kNotLoggedOn);
    if (position < 1 || position > bindCount()) return fail(err::kBindUnknown);
    s_->blockValues[static_cast<std::size_t>(position - 1)] = bound(value);
    return {};
  }
  if (!s_->stmt) return fail(err::kNotPrepared);
  if (!s_->conn->isOpen()) return fail(err::kNotLoggedOn);
  if (position < 1 || position > bindCount()) return fail(err::kBindUnknown);
  rewind(*s_);
  bindAt(*s_, position, value);
  return {};
}

Status Statement::bind(std::string_view name, const Value& value) {
  if (!s_->stmt && !s_->keepsValues()) return fail(err::kNotPrepared);
  if (!s_->conn->isOpen()) return fail(err::kNotLoggedOn);
  if (!name.empty() && name.front() == ':') name.remove_prefix(1);
  // Unquoted names are compared in upper case; a quoted one (":\"Name\"") as written.
  std::string wanted(name);
  if (wanted.size() >= 2 && wanted.front() == '"' && wanted.back() == '"')
    wanted = wanted.substr(1, wanted.size() - 2);
  else
    wanted = detail::asciiUpper(wanted);
  bool found = false;
  if (!s_->keepsValues()) rewind(*s_);
  for (int i = 1; i <= bindCount(); ++i) {
    if (s_->tr.binds[static_cast<std::size_t>(i - 1)] == wanted) {
      if (s_->keepsValues())
        s_->blockValues[static_cast<std::size_t>(i - 1)] = bound(value);
      else
        bindAt(*s_, i, value);
      found = true;
    }
  }
  return found ? Status{} : fail(err::kBindUnknown);
}

Status Statement::define(int position, int externalType) {
  if (!s_->stmt) return fail(err::kNotPrepared);
  if (position < 1 || position > columnCount()) return fail(err::kBadColumn);
  s_->defines[static_cast<std::size_t>(position - 1)] = externalType;
  return {};
}

namespace {

// Hands a block or CALL statement to the installed runner, with the values
// bound now; the values the block leaves are kept for boundValue().
Status runBlock(detail::StatementState& s) {
  std::shared_ptr<BlockRunner> runner = installedBlockRunner();
  Session* session = s.conn->session();
  if (!runner || !session) return fail(err::kInvalidStatement, "anonymous blocks are not available yet");
  BlockCall block;
  block.text = s.tr.blockText;
  block.call = s.tr.blockCall;
  block.bindNames = s.tr.binds;
  block.binds = s.blockValues;
  // The block stands or falls as one statement: a failure undoes its work
  // (unless the block itself ended the transaction first).
  static std::atomic<long long> marks{0};
  const std::string mark = " block " + std::to_string(++marks);
  Status st = s.conn->savepoint(mark);
  if (!st) return st;
  st = runner->run(*session, block);
  if (!st) (void)s.conn->rollbackTo(mark);
  s.conn->forgetSavepoint(mark);
  if (!st) return st;
  if (block.binds.size() == s.blockValues.size()) s.blockValues = std::move(block.binds);
  return {};
}

}  // namespace

Status Statement::execute() {
  if (!s_->conn) return fail(err::kNotPrepared);
  Connection& c = *s_->conn;
  if (!c.isOpen()) return fail(err::kNotLoggedOn);
  if (c.inInterruptCheck()) return busy();
  const Connection::Running running(c);
  switch (s_->tr.kind) {
    case Translation::Kind::Commit: return c.commit();
    case Translation::Kind::Rollback: return c.rollback();
    case Translation::Kind::Savepoint: return c.savepoint(s_->tr.savepoint);
    case Translation::Kind::RollbackTo: return c.rollbackTo(s_->tr.savepoint);
    case Translation::Kind::Command: {
      c.holdOpenQueries();
      c.commandRan();
      c.state().info = {};
      c.state().commandBinds = s_->blockValues;
      c.state().commandDdl.reset();
      Status st = s_->tr.command(c);
      s_->info = std::exchange(c.state().info, Status{});
      c.state().commandBinds.clear();
      const std::optional<DdlEvent> made = std::exchange(c.state().commandDdl, std::nullopt);
      if (!st) return st;
      if (made) {
        c.state().lastDdlObject = made->name;
        c.publishDdl(*made);
      } else {
        if (!s_->tr.ddlObject.empty()) c.state().lastDdlObject = s_->tr.ddlObject;
        c.publishDdl(s_->tr.ddl);
      }
      return st;
    }
    case Translation::Kind::Block: return runBlock(*s_);
    case Translation::Kind::Sql: break;
  }
  if (!s_->stmt) return fail(err::kNotPrepared);
  s_->closeRows();
  sqlite3_reset(s_->stmt);
  s_->executed = s_->pendingRow = s_->onRow = s_->done = false;
  s_->rows = 0;
  s_->columnTypes.clear();
  Status st;
  // The queries open on the connection that read what the statement
  // writes keep the rows as they stand now. What DDL changes, or a
  // statement whose translation may be stale, is not known: all of them do.
  if (s_->ddl) {
    c.holdOpenQueries();
  } else if ((s_->tr.writes || !sqlite3_stmt_readonly(s_->stmt)) && c.hasOpenQueries()) {
    const bool known = (!s_->writes.tables.empty() || sqlite3_stmt_readonly(s_->stmt)) &&
                       !s_->recompiled() && c.stampHolds(s_->stamp);
    c.holdOpenQueries(known ? &s_->writes : nullptr);
  }
  if (s_->ddl) {
    // DDL ends the open transaction and is its own.
    if (!(st = c.commit()) || !(st = c.beginWrite(false))) return st;
    if (!(st = detail::beforeObjectDdl(c, s_->tr.ddlStored))) {
      c.rollback();
      return st;
    }
  } else if (!sqlite3_stmt_readonly(s_->stmt) || s_->tr.forUpdate || s_->tr.writes) {
    if (!(st = c.beginWrite(s_->tr.nowait))) return st;
  }
  // Statement triggers of the table written fire around the statement, which
  // then stands or falls with them as one unit.
  const auto event = static_cast<TriggerEvent>(s_->tr.dmlEvent - 1);
  const bool statementTriggers =
      s_->tr.dmlEvent && !s_->ddl && detail::hasStatementTriggers(c, s_->tr.dmlTable);
  c.state().updateColumns = s_->tr.updateColumns;
  // Inside another statement (a row trigger's) the storage opens no
  // savepoint while that one runs: the rows changed are noted instead and
  // put back when this statement fails, so a handler that catches its
  // failure sees none of its work.
  const bool mark = statementTriggers && !c.insideStatement();
  std::optional<detail::RowUndo::Scope> undo;
  if (statementTriggers && !mark) undo.emplace(c.rowUndo());
  auto undone = [&](Status failure) {
    if (undo) {
      if (Status u = undo->fail(); !u) return u;
    } else if (mark) {
      (void)c.run("ROLLBACK TO hv_statement_triggers");
      (void)c.run("RELEASE hv_statement_triggers");
    }
    return failure;
  };
  if (statementTriggers) {
    if (mark && !(st = c.run("SAVEPOINT hv_statement_triggers"))) return st;
    st = detail::fireStatementTriggers(c, s_->tr.dmlTable, event, TriggerTiming::Before);
    if (!st) return undone(std::move(st));
  }
  int rc = 0;
  // The statements a trigger runs meanwhile count their own view rows.
  const long long outerViewRows = std::exchange(c.state().viewRows, 0);
  {
    const detail::Connection::Stepping stepping(c);
    rc = sqlite3_step(s_->stmt);
  }
  const long long changed = sqlite3_changes64(c.db()) + std::exchange(c.state().viewRows, outerViewRows);
  s_->countColumns();
  if (statementTriggers) {
    if (rc == SQLITE_DONE) {
      st = detail::fireStatementTriggers(c, s_->tr.dmlTable, event, TriggerTiming::After);
      if (!st) {
        sqlite3_reset(s_->stmt);
        s_->done = true;
        return undone(std::move(st));
      }
    }
    if (rc == SQLITE_DONE && mark) (void)c.run("RELEASE hv_statement_triggers");
  }
  if (rc == SQLITE_ROW) {
    s_->pendingRow = true;
    s_->opened();
  } else if (rc == SQLITE_DONE) {
    s_->done = true;
    if (sqlite3_column_count(s_->stmt) == 0) s_->rows = changed;
    sqlite3_reset(s_->stmt);
  } else {
    st = c.denial().ok() ? detail::storageStatus(c.db(), rc) : c.denial();
    if (!c.state().functionError.ok()) st = std::exchange(c.state().functionError, Status{});
    st = detail::parentKeyStatus(c, s_->tr.dmlTable, s_->tr.dmlEvent, s_->tr.updateColumns, std::move(st));
    sqlite3_reset(s_->stmt);
    // What the BEFORE statement triggers did goes with the statement.
    if (statementTriggers) st = undone(std::move(st));
    c.checkTransaction();
    if (s_->ddl) c.rollback();
    return st;
  }
  if (s_->ddl) {
    if ((!s_->tr.addedDefault.empty() &&
         !(st = detail::setAddedDefault(c, s_->tr.ddlStored, s_->tr.addedColumn, s_->tr.addedDefault))) ||
        !(st = detail::refuseBrokenViews(c)) || !(st = c.syncObjects()) ||
        !(st = detail::afterObjectDdl(c, s_->tr.ddlStored)) ||
        (!s_->tr.viewStored.empty() &&
         (!(st = detail::ownerMayReadView(c, s_->tr.viewStored)) ||
          !(st = detail::recordViewText(c, s_->tr.viewStored, s_->tr.viewText))))) {
      c.rollback();
      return st;
    }
    if (!(st = c.commit())) return st;
    if (!s_->tr.ddlObject.empty()) c.state().lastDdlObject = s_->tr.ddlObject;
    c.publishDdl(s_->tr.ddl);
  }
  s_->executed = true;
  return {};
}

Status Statement::fetch() {
  if (s_->conn && !s_->conn->isOpen()) return fail(err::kNotLoggedOn);
  if (!s_->stmt || !s_->executed) return fail(err::kFetchOutOfSequence);
  if (s_->conn->inInterruptCheck()) return busy();
  const Connection::Running running(*s_->conn);
  if (s_->pendingRow) {
    s_->pendingRow = false;
    s_->onRow = true;
    ++s_->rows;
    return {};
  }
  s_->onRow = false;
  if (s_->done) return fail(err::kNoDataFound);
  if (s_->held.active()) {
    if (s_->held.next()) {
      s_->onRow = true;
      ++s_->rows;
      return {};
    }
    s_->done = true;
    Status st = s_->held.failure();
    s_->closeRows();
    return st ? fail(err::kNoDataFound) : st;
  }
  s_->stepping = true;
  const int rc = sqlite3_step(s_->stmt);
  s_->stepping = false;
  if (rc == SQLITE_ROW) {
    s_->onRow = true;
    ++s_->rows;
    return {};
  }
  s_->done = true;
  s_->closeRows();
  if (rc == SQLITE_DONE) {
    sqlite3_reset(s_->stmt);
    return fail(err::kNoDataFound);
  }
  Status st = detail::storageStatus(s_->conn->db(), rc);
  if (!s_->conn->state().functionError.ok())
    st = std::exchange(s_->conn->state().functionError, Status{});
  sqlite3_reset(s_->stmt);
  s_->conn->checkTransaction();
  return st;
}

bool Statement::isQuery() const { return columnCount() > 0; }

int Statement::columnCount() const { return s_->stmt ? s_->columns : 0; }

bool Statement::hasRowAddress() const { return s_->stmt && s_->tr.rowAddress; }

Value Statement::rowAddress() const {
  if (!hasRowAddress() || !s_->onRow || !s_->conn->isOpen()) return Null{};
  // As text: a bound text compares with the storage's integer row id by
  // value, where a bound NUMBER (its byte form) would match nothing.
  const Value id = detail::cellValue(s_->cell(sqlite3_column_count(s_->stmt) - 1));
  if (auto i = std::get_if<std::int64_t>(&id)) return std::to_string(*i);
  return id;
}

namespace {

// The declared type of a result column: the translation's where a set
// operation's branches need a wider one than the storage's (the first
// branch's), else the storage's.
const char* declaredType(const detail::StatementState& s, int column) {
  const auto k = static_cast<std::size_t>(column);
  if (k < s.tr.itemDeclared.size() && !s.tr.itemDeclared[k].empty()) return s.tr.itemDeclared[k].c_str();
  return sqlite3_column_decltype(s.stmt, column);
}

}  // namespace

ColumnInfo Statement::column(int position) const {
  ColumnInfo info;
  if (!s_->conn || !s_->conn->isOpen() || position < 1 || position > columnCount()) return info;
  const char* name = sqlite3_column_name(s_->stmt, position - 1);
  info.name = name ? name : "";
  const char* decl = declaredType(*s_, position - 1);
  const detail::DeclaredType declared = detail::parseDeclared(decl ? decl : "");
  info.type = decl ? detail::externalTypeOf(decl) : type::kVarchar2;
  const auto item = static_cast<std::size_t>(position - 1);
  const int told = item < s_->tr.itemTypes.size() ? s_->tr.itemTypes[item] : 0;
  // The storage declares the row address INTEGER: the translation knows better.
  if (told == type::kRowid || (!decl && told)) info.type = told;
  if (!decl && !told && (s_->onRow || s_->pendingRow)) {
    const Value v = detail::userValue(s_->cell(position - 1));
    if (std::holds_alternative<core::Number>(v)) info.type = type::kNumber;
    if (std::holds_alternative<Bytes>(v)) info.type = type::kRaw;
  }
  info.size = sizeOfDeclared(declared, info.type);
  if (info.type == type::kNumber) detail::numberShape(declared, info.precision, info.scale);
  const char* table = sqlite3_column_table_name(s_->stmt, position - 1);
  const char* origin = sqlite3_column_origin_name(s_->stmt, position - 1);
  int notNull = 0;
  if (table && origin &&
      sqlite3_table_column_metadata(s_->conn->db(),
                                    sqlite3_column_database_name(s_->stmt, position - 1), table,
                                    origin, nullptr, nullptr, &notNull, nullptr,
                                    nullptr) == SQLITE_OK)
    info.nullable = notNull == 0;
  return info;
}

namespace {

// Column `position` of the current row as stored, the position checked.
// Bytes of a RAW column stay bytes; every other value in the byte form of
// a NUMBER, and the storage's own integers, are numbers.
Value storedColumn(detail::StatementState& s, int position, int columns) {
  std::vector<int>& types = s.columnTypes;
  if (types.size() != static_cast<std::size_t>(columns)) types.assign(static_cast<std::size_t>(columns), -1);
  int& declared = types[static_cast<std::size_t>(position - 1)];
  if (declared < 0) {
    const char* decl = declaredType(s, position - 1);
    const auto item = static_cast<std::size_t>(position - 1);
    // The storage declares the row address INTEGER: the translation tells it.
    const bool rowid = item < s.tr.itemTypes.size() && s.tr.itemTypes[item] == type::kRowid;
    declared = rowid ? type::kRowid : decl ? detail::externalTypeOf(decl) : 0;
  }
  sqlite3_value* v = s.cell(position - 1);
  if (declared == type::kRaw || declared == type::kLongRaw) return detail::cellValue(v);
  // A row address reads as its text, the form that finds the row again.
  if (declared == type::kRowid && sqlite3_value_type(v) == SQLITE_INTEGER)
    return std::to_string(sqlite3_value_int64(v));
  return detail::userValue(v);
}

}  // namespace

Value Statement::value(int position) const {
  if (!s_->stmt || !s_->onRow || !s_->conn->isOpen()) return Null{};
  const int columns = columnCount();
  if (position < 1 || position > columns) return Null{};
  const int define = s_->defines[static_cast<std::size_t>(position - 1)];
  // Most columns are read as they are stored: made in the caller's place then.
  if (define == 0) return storedColumn(*s_, position, columns);
  return convertTo(storedColumn(*s_, position, columns), define);
}

Statement::StoredView Statement::storedView(int position) const {
  if (!s_->stmt || !s_->onRow || !s_->conn->isOpen()) return {};
  const int columns = columnCount();
  if (position < 1 || position > columns) return {};
  const int column = position - 1;
  // One call for the column (each of the storage's column calls checks the
  // statement and its connection again); the value's own calls are cheap.
  sqlite3_value* v = s_->cell(column);
  switch (sqlite3_value_type(v)) {
    case SQLITE_TEXT: {
      // value() converts a column with a define of its own.
      if (s_->defines.size() == static_cast<std::size_t>(columns) &&
          s_->defines[static_cast<std::size_t>(column)] != 0)
        return {};
      const auto* p = sqlite3_value_text(v);
      return {StoredView::Kind::Text, {p, static_cast<std::size_t>(sqlite3_value_bytes(v))}};
    }
    case SQLITE_BLOB: {
      std::vector<int>& types = s_->columnTypes;
      if (types.size() != static_cast<std::size_t>(columns)) types.assign(static_cast<std::size_t>(columns), -1);
      int& declared = types[static_cast<std::size_t>(column)];
      if (declared < 0) {
        const char* decl = declaredType(*s_, column);
        declared = decl ? detail::externalTypeOf(decl) : 0;
      }
      if (declared == type::kRaw || declared == type::kLongRaw) return {};
      const auto* p = static_cast<const unsigned char*>(sqlite3_value_blob(v));
      const std::span<const unsigned char> stored(p, static_cast<std::size_t>(sqlite3_value_bytes(v)));
      if (!p || detail::isObjectForm(stored) || detail::isRawForm(stored) || !core::Number::isBytes(stored))
        return {};
      return {StoredView::Kind::Number, stored};
    }
    default: return {};
  }
}

Value Statement::storedValue(int position) const {
  if (!s_->stmt || !s_->onRow || !s_->conn->isOpen()) return Null{};
  const int columns = columnCount();
  if (position < 1 || position > columns) return Null{};
  return storedColumn(*s_, position, columns);
}

long long Statement::rowCount() const { return s_->rows; }

Status Statement::info() const { return s_->info; }

}  // namespace db
