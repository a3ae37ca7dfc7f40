// The state behind a session: its SQLite connection, its transaction and savepoints.
#include "connection.h"
#include "short_number.h"

#include "declared_type.h"
#include "dialect_names.h"
#include "library_tables.h"
#include "object_values.h"
#include "raw_form.h"
#include "sql_functions.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace db::detail {

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

namespace {

// What a storage constraint message names after its own wording ("UNIQUE
// constraint failed: T.ID" gives "T.ID"), so that our wording is said once.
std::string_view constraintTarget(std::string_view msg, std::string_view wording) {
  if (msg.starts_with(wording)) msg.remove_prefix(wording.size());
  if (msg.starts_with(":")) msg.remove_prefix(1);
  while (msg.starts_with(" ")) msg.remove_prefix(1);
  return msg;
}

}  // namespace

Status storageStatus(sqlite3* db, int rc) {
  const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  switch (rc) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      return fail(err::kUniqueViolated, constraintTarget(msg, "UNIQUE constraint failed"));
    case SQLITE_CONSTRAINT_NOTNULL: {
      const std::string_view target = constraintTarget(msg, "NOT NULL constraint failed");
      return Status{1400, target.empty() ? std::string("cannot insert NULL")
                                         : std::string("cannot insert NULL into ") + std::string(target)};
    }
    case SQLITE_CONSTRAINT_CHECK: {
      // The checks the dialect gives typed columns have their own errors.
      const std::string_view m = msg;
      if (m.find("hv_length") != m.npos) return Status{1401, "inserted value too large for column"};
      if (m.find("hv_precision") != m.npos)
        return Status{1438, "value larger than specified precision allowed for this column"};
      if (m.find("hv_number") != m.npos) return Status{1722, "invalid number"};
      if (m.find("hv_date") != m.npos) return Status{1858, "a value of a DATE column is no date"};
      if (m.find("hv_raw") != m.npos)
        return Status{1465, "invalid hex number: a RAW column takes bytes or hexadecimal text"};
      const std::string_view target = constraintTarget(m, "CHECK constraint failed");
      return Status{err::kCheckViolated, target.empty() ? std::string("check constraint violated")
                                         : std::string("check constraint violated: ") + std::string(target)};
    }
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      // Which side failed is known only from the statement (parentKeyStatus).
      return Status{err::kParentKeyNotFound, "integrity constraint violated: parent key not found"};
    default: break;
  }
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return fail(err::kResourceBusy);
    case SQLITE_AUTH: return fail(err::kInsufficientPrivileges);
    case SQLITE_INTERRUPT: return fail(err::kCancelled);
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_NOMEM: return fail(err::kStorage, msg);
    default: break;
  }
  const std::string text = withoutStorageNames(withoutSchemaPrefix(msg));
  const std::string_view v = text;
  if (v.starts_with("no such table: ")) return fail(err::kNoSuchObject, v.substr(15));
  if (v.starts_with("no such view: ")) return fail(err::kNoSuchObject, v.substr(14));
  if (v.starts_with("no such index: ")) return fail(err::kNoSuchIndex, v.substr(15));
  // "table ROOT.T has no column named X": an INSERT's column list.
  if (constexpr std::string_view kNoColumn = " has no column named "; v.starts_with("table ")) {
    if (const auto at = v.find(kNoColumn); at != std::string_view::npos)
      return fail(err::kInvalidIdentifier, v.substr(at + kNoColumn.size()));
  }
  // "wrong number of arguments to function SUBSTR()"
  if (constexpr std::string_view kCount = "wrong number of arguments to function "; v.starts_with(kCount)) {
    std::string_view fn = v.substr(kCount.size());
    if (fn.ends_with("()")) fn.remove_suffix(2);
    if (fn == "ifnull") fn = "NVL";  // the dialect's NVL runs as the storage's own
    return fail(err::kArgumentCount, fn);
  }
  // A handler tells a misspelt column and a name in use by their own numbers.
  if (v.starts_with("no such column: ")) return fail(err::kInvalidIdentifier, v.substr(16));
  // A call of a function that neither the dialect nor the schema has.
  if (v.starts_with("no such function: ")) return fail(err::kInvalidIdentifier, v.substr(18));
  constexpr std::string_view kExists = " already exists";
  if (v.ends_with(kExists)) {
    // "table \"ROOT.T\" already exists", "index ROOT.T_X already exists"
    std::string_view name = v.substr(0, v.size() - kExists.size());
    name.remove_prefix(std::min(name.size(), name.find(' ') + 1));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    return fail(err::kNameTaken, name);
  }
  return fail(err::kInvalidStatement, text);
}

std::string withoutSchemaPrefix(std::string_view msg) {
  // The storage names its own database ("main.ROOT.P3"); users know no such name.
  std::string out;
  constexpr std::string_view kMain = "main.";
  for (std::size_t i = 0; i < msg.size();) {
    const bool wordStart = i == 0 || msg[i - 1] == ' ' || msg[i - 1] == '"' || msg[i - 1] == '(';
    if (wordStart && msg.substr(i).starts_with(kMain) && i + kMain.size() < msg.size() &&
        msg[i + kMain.size()] != ' ') {
      i += kMain.size();
      continue;
    }
    out += msg[i++];
  }
  return out;
}

std::string withoutStorageNames(std::string_view msg) {
  // The dialect's functions are the storage's HV_NAME(...): a message names
  // them as the user wrote them.
  std::string out;
  constexpr std::string_view kPrefix = "HV_";
  auto nameChar = [](char ch) { return (ch >= 'A' && ch <= 'Z') || ch == '_' || (ch >= '0' && ch <= '9'); };
  for (std::size_t i = 0; i < msg.size();) {
    const bool wordStart = i == 0 || !nameChar(msg[i - 1]);
    if (wordStart && msg.substr(i).starts_with(kPrefix)) {
      std::size_t end = i + kPrefix.size();
      while (end < msg.size() && nameChar(msg[end])) ++end;
      if (end > i + kPrefix.size() && end < msg.size() && msg[end] == '(') {
        i += kPrefix.size();
        continue;
      }
    }
    out += msg[i++];
  }
  return out;
}

Status parentKeyStatus(Connection& c, std::string_view table, int dmlEvent,
                       std::span<const std::string> updateColumns, Status st) {
  if (st.number != err::kParentKeyNotFound || table.empty()) return st;
  const Status children{err::kChildRecordFound, "integrity constraint violated: child record found"};
  if (dmlEvent == 3) return children;  // a DELETE takes rows away: it leaves children behind
  if (dmlEvent != 2) return st;
  // An UPDATE that sets one of the table's own foreign key columns may have
  // lost its parent; one that sets only other columns of a table others
  // refer to has left children behind.
  bool ownKey = false, referenced = false;
  (void)c.run(R"(SELECT "from" FROM pragma_foreign_key_list(?1))", {std::string(table)}, [&](sqlite3_stmt* s) {
    const std::string from = asciiUpper(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    for (const auto& col : updateColumns)
      if (asciiUpper(col) == from) ownKey = true;
  });
  (void)c.run(R"(SELECT 1 FROM sqlite_schema m, pragma_foreign_key_list(m.name) f
                 WHERE m.type = 'table' AND f."table" = ?1 COLLATE NOCASE LIMIT 1)",
              {std::string(table)}, [&](sqlite3_stmt*) { referenced = true; });
  return referenced && !ownKey ? children : st;
}

void bindValue(sqlite3_stmt* stmt, int position, const Value& value) {
  struct Visitor {
    sqlite3_stmt* s;
    int p;
    void operator()(const Null&) const { sqlite3_bind_null(s, p); }
    void operator()(std::int64_t i) const { sqlite3_bind_int64(s, p, i); }
    void operator()(double d) const { sqlite3_bind_double(s, p, d); }
    void operator()(const std::string& t) const {
      sqlite3_bind_text64(s, p, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    void operator()(const Bytes& b) const {
      const Bytes stored = rawForm(b);
      sqlite3_bind_blob64(s, p, stored.data(), stored.size(), SQLITE_TRANSIENT);
    }
    void operator()(const core::Number& n) const {
      const core::NumberBytes b = numberBytes(n);
      sqlite3_bind_blob(s, p, b.data.data(), b.size, SQLITE_TRANSIENT);
    }
  };
  std::visit(Visitor{stmt, position}, value);
}

Value numberOrBytes(const unsigned char* p, int size) {
  if (!p) return Bytes{};
  const std::span<const unsigned char> stored(p, static_cast<std::size_t>(size));
  // NUMBERs first, the common case: no byte form of a NUMBER starts with
  // the object or RAW marker (0xFF then 0x01 or 0x00 would be a digit of 0
  // or below), so the order does not change what a value is.
  if (core::Number n; readShortNumber(stored, n)) return n;
  if (size > 0 && size <= core::Number::kMaxBytes)
    if (auto n = core::Number::fromBytes(stored)) return n.value();
  if (isObjectForm(stored)) return objectText(stored);
  const auto bytes = rawPayload(stored);
  return Bytes(bytes.begin(), bytes.end());
}

Value userValue(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return core::Number::fromInt64(sqlite3_value_int64(v));
    case SQLITE_FLOAT: {
      auto n = core::Number::fromDouble(sqlite3_value_double(v));
      return n ? Value{n.value()} : Value{sqlite3_value_double(v)};
    }
    case SQLITE_TEXT: {
      auto p = reinterpret_cast<const char*>(sqlite3_value_text(v));
      return std::string(p, static_cast<std::size_t>(sqlite3_value_bytes(v)));
    }
    case SQLITE_BLOB:
      return numberOrBytes(static_cast<const unsigned char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
    default: return Null{};
  }
}

Value columnValue(sqlite3_stmt* stmt, int column) { return cellValue(sqlite3_column_value(stmt, column)); }

Value cellValue(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_TEXT: {
      auto p = reinterpret_cast<const char*>(sqlite3_value_text(v));
      return std::string(p, static_cast<std::size_t>(sqlite3_value_bytes(v)));
    }
    case SQLITE_BLOB: {
      auto p = static_cast<const unsigned char*>(sqlite3_value_blob(v));
      if (!p) return Bytes{};
      const auto bytes = rawPayload({p, static_cast<std::size_t>(sqlite3_value_bytes(v))});
      return Bytes(bytes.begin(), bytes.end());
    }
    default: return Null{};
  }
}

Connection::Connection(sqlite3* db, std::string database)
    : db_(db), database_(std::move(database)) {
  sqlite3_set_authorizer(db_, &Connection::authorizerThunk, this);
  // The storage asks between its own steps whether the statement is to end.
  sqlite3_progress_handler(db_, 4096, &Connection::progressThunk, this);
  // Lock waits end at the interrupt check, and at once where they could never end.
  sqlite3_busy_handler(db_, &Connection::busyThunk, this);
  rowUndo_.install();
  registerSqlFunctions(*this);
}

Connection::~Connection() { close(); }

void Connection::publishDdl(DdlEvent event) {
  if (event.kind.empty()) return;
  if (event.owner.empty() && event.kind != "USER") event.owner = user();
  detail::ddlCommitted.fetch_add(1, std::memory_order_acq_rel);
  ddlPublisher_->publish(event);
}

void Connection::setUser(std::string user, int mode) {
  user_ = std::move(user);
  acting_.clear();
  mode_ = mode;
}

void Connection::close() {
  if (!db_) return;
  forgetWriter();
  {
    Internal in(*this);
    if (inWrite_ && !state_.sequencesAdvanced.empty()) (void)rollback();
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  inWrite_ = false;
  readOnly_ = false;
  savepoints_.clear();
  sqlite3_finalize(std::exchange(dataVersionStmt_, nullptr));
  sqlite3_close_v2(db_);  // statements still open keep it until they finish
  db_ = nullptr;
}

Status Connection::run(std::string_view sql, std::initializer_list<Value> binds,
                       const std::function<void(sqlite3_stmt*)>& onRow) {
  if (!db_) return fail(err::kNotLoggedOn);
  Internal in(*this);
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  if (rc != SQLITE_OK) return storageStatus(db_, rc);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
  int pos = 1;
  for (const Value& v : binds) bindValue(raw, pos++, v);
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
    if (onRow) onRow(raw);
  if (rc != SQLITE_DONE) return storageStatus(db_, rc);
  return {};
}

// --- transactions -------------------------------------------------------

Status Connection::beginWrite(bool nowait) {
  if (!db_) return fail(err::kNotLoggedOn);
  if (inWrite_) return {};
  if (readOnly_) return fail(err::kReadOnlyTransaction);
  const int timeout = std::exchange(lockTimeoutMs_, nowait ? 0 : lockTimeoutMs_);
  lockRefusal_ = LockRefusal::None;
  Status st = run("BEGIN IMMEDIATE");
  lockTimeoutMs_ = timeout;
  if (!st) {
    if (st.number == err::kResourceBusy && nowait && lockRefusal_ != LockRefusal::Interrupted)
      return fail(err::kResourceBusy, "another session holds the lock and NOWAIT was given");
    return lockStatus(st);
  }
  noteWriter();
  // The transaction's own mark: ROLLBACK goes back to it, keeping the lock
  // while the sequences it advanced are written back (keepSequences).
  if (!(st = run("SAVEPOINT hv_transaction"))) {
    (void)run("ROLLBACK");
    return st;
  }
  inWrite_ = true;
  ++writeNumber_;
  // Savepoints set before the first write mark the start of the transaction.
  for (const auto& sp : savepoints_) {
    st = run("SAVEPOINT " + sp.internal);
    if (!st) return st;
  }
  return {};
}

Status Connection::beginReadOnly() {
  if (!db_) return fail(err::kNotLoggedOn);
  if (inWrite_ || readOnly_) return fail(err::kSetTransactionNotFirst);
  // The first read of a deferred transaction fixes what it sees.
  Status st = run("BEGIN DEFERRED");
  if (st && !(st = run("SELECT count(*) FROM sqlite_schema"))) (void)run("ROLLBACK");
  if (st) readOnly_ = true;
  return st;
}

// Ends a read-only transaction (nothing to keep).
Status Connection::endReadOnly() {
  if (!readOnly_) return {};
  readOnly_ = false;
  savepoints_.clear();
  return sqlite3_get_autocommit(db_) ? Status{} : run("COMMIT");
}

Status Connection::commit() {
  if (!db_) return fail(err::kNotLoggedOn);
  if (transactionHeld_ && inWrite_) return fail(err::kTransactionHeld);
  if (readOnly_) return endReadOnly();
  if (!inWrite_) {
    savepoints_.clear();
    return {};
  }
  Status st = keepSequences();
  if (st) st = run("COMMIT");
  if (!st) {
    checkTransaction();
    return st;
  }
  inWrite_ = false;
  savepoints_.clear();
  state_.sequencesAdvanced.clear();
  return st;
}

Status Connection::keepSequences() {
  for (const auto& [id, next] : state_.sequencesAdvanced) {
    Status st = run(R"(UPDATE "SYS.SEQUENCES" SET last_number = ?1 WHERE object_id = ?2)",
                    {next, std::int64_t{id}});
    if (!st) return st;
  }
  return {};
}

Status Connection::rollback() {
  if (!db_) return fail(err::kNotLoggedOn);
  if (transactionHeld_ && inWrite_) return fail(err::kTransactionHeld);
  triggersChanged();  // what the transaction did to triggers is undone
  if (readOnly_) return endReadOnly();
  savepoints_.clear();
  if (!inWrite_) return {};
  holdOpenQueries();  // open queries keep the rows the work undone had made
  Status st;
  if (!state_.sequencesAdvanced.empty()) {
    // Undo the work but not the sequences: back to the transaction's mark,
    // the sequences written again, and that committed, all under the lock,
    // so no session reads the old values in between.
    if ((st = run("ROLLBACK TO hv_transaction")) && (st = keepSequences()))
      st = run("COMMIT");
    state_.sequencesAdvanced.clear();
    if (st) {
      inWrite_ = false;
      return st;
    }
  }
  st = run("ROLLBACK");
  inWrite_ = false;
  return st;
}

namespace {

bool validSavepointName(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

Status Connection::savepoint(std::string_view name) {
  if (!db_) return fail(err::kNotLoggedOn);
  if (!validSavepointName(name)) return fail(err::kBadName, "savepoint name");
  // A name used again moves the savepoint: the old mark is forgotten.
  std::erase_if(savepoints_, [&](const Savepoint& s) { return s.name == name; });
  Savepoint sp{std::string(name), "sp" + std::to_string(++savepointCounter_)};
  if (inWrite_) {
    Status st = run("SAVEPOINT " + sp.internal);
    if (!st) return st;
  }
  savepoints_.push_back(std::move(sp));
  return {};
}

void Connection::forgetSavepoint(std::string_view name) {
  // The storage's savepoint goes too when nothing was marked after it: left
  // open, every block run in one transaction would nest one more, and each
  // page written would be noted in all of them. One with later marks stays
  // (releasing it would release those).
  if (inWrite_ && !savepoints_.empty() && savepoints_.back().name == name) {
    (void)run("RELEASE " + savepoints_.back().internal);
    savepoints_.pop_back();
    return;
  }
  std::erase_if(savepoints_, [&](const Savepoint& s) { return s.name == name; });
}

Status Connection::rollbackTo(std::string_view name) {
  if (!db_) return fail(err::kNotLoggedOn);
  auto it = std::find_if(savepoints_.begin(), savepoints_.end(),
                         [&](const Savepoint& s) { return s.name == name; });
  if (it == savepoints_.end()) return fail(err::kSavepointUnknown);
  if (inWrite_) {
    triggersChanged();
    holdOpenQueries();
    Status st = run("ROLLBACK TO " + it->internal);
    if (!st) return st;
  }
  savepoints_.erase(it + 1, savepoints_.end());
  return {};
}

void Connection::checkTransaction() {
  if (inWrite_ && db_ && sqlite3_get_autocommit(db_)) {
    inWrite_ = false;
    savepoints_.clear();
    // The storage rolled back on its own: the sequences' values stay given,
    // written again in a transaction of their own.
    if (!state_.sequencesAdvanced.empty() && run("BEGIN IMMEDIATE")) {
      const bool kept = keepSequences() && run("COMMIT");
      if (!kept && !sqlite3_get_autocommit(db_)) (void)run("ROLLBACK");
    }
    state_.sequencesAdvanced.clear();
  }
}

long long Connection::dataVersion() {
  if (!db_) return -1;
  Internal in(*this);  // the authorizer passes it, now and when it is prepared again
  if (!dataVersionStmt_ &&
      sqlite3_prepare_v3(db_, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &dataVersionStmt_,
                         nullptr) != SQLITE_OK)
    return -1;
  long long version = -1;
  if (sqlite3_step(dataVersionStmt_) == SQLITE_ROW) version = sqlite3_column_int64(dataVersionStmt_, 0);
  sqlite3_reset(dataVersionStmt_);
  return version;
}

bool Connection::stampHolds(PrepareStamp& s) {
  if (!db_ || s.generation != generation_ || s.triggers != triggerGeneration_ || s.commands != commands_ ||
      s.user != user())
    return false;
  if (inWrite_ && s.write == writeNumber_) return true;
  const long long version = dataVersion();
  if (version < 0 || version != s.dataVersion) return false;
  s.write = inWrite_ ? writeNumber_ : 0;
  return true;
}

bool Connection::hasSqlFunction(std::string_view name) {
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& ch : out)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
  };
  if (!sqlFunctions_) {
    std::set<std::string, std::less<>> names;
    const Status st = run("SELECT DISTINCT name FROM pragma_function_list", {}, [&](sqlite3_stmt* s) {
      if (auto p = sqlite3_column_text(s, 0)) names.insert(lower(reinterpret_cast<const char*>(p)));
    });
    // Unread, the list is asked again next time rather than kept empty.
    if (!st) return false;
    sqlFunctions_ = std::move(names);
  }
  return sqlFunctions_->contains(lower(name));
}

// --- privileges -----------------------------------------------------------

Status Connection::refreshPrivileges() {
  // Asked before every user statement: through the statement kept prepared.
  long long version = dataVersion();
  if (version < 0) {
    Status st = run("PRAGMA data_version", {},
                    [&](sqlite3_stmt* s) { version = sqlite3_column_int64(s, 0); });
    if (!st) return st;
  }
  if (privs_.user != user()) {
    // Stored code of another owner runs: its owner's privileges count.
    if (!privs_.user.empty()) otherPrivs_[privs_.user] = std::move(privs_);
    auto kept = otherPrivs_.find(user());
    if (kept != otherPrivs_.end()) {
      privs_ = std::move(kept->second);
      otherPrivs_.erase(kept);
    } else {
      privs_ = {};
    }
  }
  if (version == privs_.dataVersion && generation_ == privs_.generation && privs_.user == user()) return {};
  PrivilegeCache fresh;
  fresh.user = user();
  Status st = run("SELECT name FROM \"SYS.USERS\"", {}, [&](sqlite3_stmt* s) {
    std::string name = std::get<std::string>(columnValue(s, 0));
    fresh.users.emplace(asciiUpper(name), name);
  });
  if (!st) return st;
  st = run("SELECT privilege FROM \"SYS.SYSTEM_PRIVS\" WHERE grantee IN (?1, 'PUBLIC')",
           {user()}, [&](sqlite3_stmt* s) {
             fresh.system.insert(std::get<std::string>(columnValue(s, 0)));
           });
  if (!st) return st;
  st = run(
      "SELECT p.privilege, o.owner, o.name FROM \"SYS.OBJECT_PRIVS\" p "
      "JOIN \"SYS.OBJECTS\" o ON o.object_id = p.object_id WHERE p.grantee IN (?1, 'PUBLIC')",
      {user()}, [&](sqlite3_stmt* s) {
        fresh.objects.insert(std::get<std::string>(columnValue(s, 0)) + "\t" +
                             asciiUpper(std::get<std::string>(columnValue(s, 1)) + "." +
                                        std::get<std::string>(columnValue(s, 2))));
      });
  if (!st) return st;
  fresh.dataVersion = version;
  fresh.generation = generation_;
  privs_ = std::move(fresh);
  return {};
}

bool Connection::hasSystemPrivilege(std::string_view privilege) const {
  return privs_.system.count(std::string(privilege)) > 0;
}

void Connection::beginUserPrepare() {
  sawDdl_ = false;
  sawCreateTable_ = false;
  sawAlterTable_ = false;
  sawDictionary_ = false;
  dropping_.clear();
  reads_.clear();
  noting_ = true;
  accessRead_ = {};
  accessWritten_ = {};
  denial_ = {};
}

long long Connection::schemaVersion() {
  long long version = -1;
  (void)run("PRAGMA schema_version", {}, [&](sqlite3_stmt* s) { version = sqlite3_column_int64(s, 0); });
  return version;
}

namespace {

void noteRead(std::vector<std::string>& reads, std::string_view stored) {
  if (stored.find('.') == std::string_view::npos || asciiUpper(stored).starts_with("SYS.")) return;
  if (std::find(reads.begin(), reads.end(), stored) == reads.end()) reads.emplace_back(stored);
}

}  // namespace

bool Connection::deny(std::string_view why) {
  if (denial_.ok()) denial_ = fail(err::kInsufficientPrivileges, why);
  return false;
}

bool Connection::knownOwner(std::string_view owner) const {
  return privs_.users.count(asciiUpper(owner)) > 0;
}

// A stored name is "OWNER.NAME". The session user may do anything in its
// own schema; elsewhere it needs the object privilege or the ANY privilege.
// The catalog schema SYS is reached only through our own statements, the
// library tables only through the library store's (whoever the user is).
bool Connection::allowedOn(std::string_view stored, std::string_view objectPriv,
                           std::string_view anyPriv, bool* known) {
  const auto dot = stored.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == stored.size())
    return deny("objects are named OWNER.NAME");
  const std::string owner = asciiUpper(stored.substr(0, dot));
  if (known) *known = knownOwner(owner);
  if (owner == "SYS") {
    // The dictionary's views and DUAL are open to every reader.
    if (objectPriv == "SELECT" && isDictionaryName(asciiUpper(stored.substr(dot + 1)))) return true;
    return deny("the catalog is read through the dictionary");
  }
  if (isLibraryTable(stored))
    return libraryTables_ || deny("the library tables are reached through the library commands only");
  if (!knownOwner(owner)) return deny("no such schema");
  if (owner == asciiUpper(user())) return true;
  if (!anyPriv.empty() && hasSystemPrivilege(anyPriv)) return true;
  if (!objectPriv.empty() &&
      privs_.objects.count(std::string(objectPriv) + "\t" + asciiUpper(stored)) > 0)
    return true;
  return deny(stored);
}

// Creating an object: in one's own schema it takes the system privilege of
// its kind (or the ANY form), elsewhere the ANY form.
bool Connection::mayCreate(std::string_view stored, std::string_view ownPriv,
                           std::string_view anyPriv) {
  const auto dot = stored.find('.');
  if (dot == std::string_view::npos || asciiUpper(stored.substr(0, dot)) != asciiUpper(user()))
    return allowedOn(stored, "", anyPriv);
  return hasSystemPrivilege(ownPriv) || hasSystemPrivilege(anyPriv) || deny(ownPriv);
}

// What a statement reaches, for the read consistency of open queries
// (query_rows.h): the tables it reads (through a view as well as the view)
// and writes, whoever is acting; a stored function called from SQL may
// read anything.
void Connection::noteAccess(int action, const char* a, const char* b, const char* inner) {
  switch (action) {
    case SQLITE_READ:
      if (a) accessRead_.note(a);
      if (inner && !std::string_view(inner).starts_with("SYS.ROWTRG ")) accessRead_.note(inner);
      break;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      if (a) accessWritten_.note(a);
      break;
    case SQLITE_FUNCTION:
      if (b && (asciiUpper(b) == "HV_CALL" || asciiUpper(b) == "HV_CALL_TYPED")) accessRead_.anything = true;
      break;
    default: break;
  }
}

int Connection::authorizerThunk(void* self, int action, const char* a, const char* b,
                                const char* dbName, const char* inner) {
  return static_cast<Connection*>(self)->authorize(action, a, b, dbName, inner);
}

int Connection::authorize(int action, const char* a, const char* b, const char* dbName,
                          const char* inner) {
  if (noting_) noteAccess(action, a, b, inner);
  if (internal_) return SQLITE_OK;
  const std::string_view sa = a ? a : "", sb = b ? b : "", sdb = dbName ? dbName : "";
  // The row triggers the database generates (triggers.h) act for the
  // statement that fired them; their calls are theirs alone.
  if (inner && std::string_view(inner).starts_with("SYS.ROWTRG ")) return SQLITE_OK;
  if (action == SQLITE_FUNCTION && (asciiUpper(sb).starts_with("HV_ROW_") ||
                                    asciiUpper(sb).starts_with("HV_PENDING_"))) {
    deny("a function of the database's own triggers");
    return SQLITE_DENY;
  }
  auto verdict = [](bool ok) { return ok ? SQLITE_OK : SQLITE_DENY; };
  auto isSchemaTable = [](std::string_view t) {
    return t == "sqlite_master" || t == "sqlite_schema" || t == "sqlite_temp_master" ||
           t == "sqlite_temp_schema";
  };
  // ALTER TABLE names its database first; its last argument is the column
  // a DROP COLUMN takes, not a database.
  const std::string_view where = action == SQLITE_ALTER_TABLE ? sa : sdb;
  if (!where.empty() && where != "main" && !(where == "temp" && sawDdl_ && isSchemaTable(sa)))
    return verdict(deny("only the main database is reachable"));
  switch (action) {
    case SQLITE_SELECT:
      // A query inside CREATE TABLE: the dialect will rewrite it into
      // CREATE plus INSERT ... SELECT; until then it is refused.
      if (sawCreateTable_) return verdict(deny("CREATE TABLE ... AS SELECT"));
      return SQLITE_OK;
    case SQLITE_RECURSIVE: return SQLITE_OK;
    case SQLITE_FUNCTION:
      // Functions that reach past SQL (native pointers, shared libraries).
      if (sb == "fts3_tokenizer" || sb == "load_extension") return verdict(deny(sb));
      return SQLITE_OK;
    case SQLITE_READ:
      if (isSchemaTable(sa)) return verdict(sawDdl_ || deny("the storage schema"));
      if (!sawDdl_) {
        noteRead(reads_, sa);
        if (inner) noteRead(reads_, inner);
      }
      // A catalog table behind a dictionary view that the query reads for
      // no column (the storage names no view then): only rows are counted.
      if (sb.empty() && !inner && sawDictionary_ && asciiUpper(sa).starts_with("SYS."))
        return SQLITE_OK;
      if (inner && asciiUpper(inner).starts_with("SYS.")) sawDictionary_ = true;
      // Adding a column with a check verifies the table's rows this way.
      if (sa == "pragma_quick_check" && sawAlterTable_) return SQLITE_OK;
      if (inner) {
        // Read through a view: a reader of the view may read what the view
        // reads of its owner's own tables. (SQLite reports some reads, such
        // as count(*) over a view, without the view; those need a grant on
        // the table itself.)
        const std::string_view v = inner;
        const auto dv = v.find('.'), dt = sa.find('.');
        if (dv != std::string_view::npos && dt != std::string_view::npos &&
            asciiUpper(v.substr(0, dv)) == asciiUpper(sa.substr(0, dt)) && !isLibraryTable(sa))
          return verdict(allowedOn(v, "SELECT", "SELECT ANY TABLE"));
      }
      return verdict(allowedOn(sa, "SELECT", "SELECT ANY TABLE"));
    case SQLITE_INSERT:
      if (isSchemaTable(sa)) return SQLITE_OK;  // SQLite itself refuses direct writes
      return verdict(allowedOn(sa, "INSERT", "INSERT ANY TABLE"));
    case SQLITE_UPDATE:
      if (isSchemaTable(sa)) return SQLITE_OK;
      return verdict(allowedOn(sa, "UPDATE", "UPDATE ANY TABLE"));
    case SQLITE_DELETE:
      if (isSchemaTable(sa) || dropping_.count(asciiUpper(sa))) return SQLITE_OK;
      return verdict(allowedOn(sa, "DELETE", "DELETE ANY TABLE"));
    case SQLITE_CREATE_TABLE:
      sawDdl_ = sawCreateTable_ = true;
      return verdict(mayCreate(sa, "CREATE TABLE", "CREATE ANY TABLE"));
    case SQLITE_CREATE_VIEW:
      sawDdl_ = true;
      return verdict(mayCreate(sa, "CREATE VIEW", "CREATE ANY VIEW"));
    case SQLITE_CREATE_INDEX: {
      sawDdl_ = true;
      if (sa.starts_with("sqlite_autoindex_")) return SQLITE_OK;  // a key of a new table
      const auto di = sa.find('.'), dt = sb.find('.');
      if (di == std::string_view::npos || dt == std::string_view::npos ||
          asciiUpper(sa.substr(0, di)) != asciiUpper(sb.substr(0, dt)))
        return verdict(deny("an index belongs to its table's owner"));
      return verdict(allowedOn(sa, "", "CREATE ANY INDEX"));
    }
    case SQLITE_REINDEX:
      if (!sawDdl_) return verdict(deny("REINDEX"));
      return verdict(sa.starts_with("sqlite_autoindex_") || allowedOn(sa, "", "CREATE ANY INDEX"));
    case SQLITE_DROP_TABLE:
      sawDdl_ = true;
      dropping_.insert(asciiUpper(sa));
      return verdict(allowedOn(sa, "", "DROP ANY TABLE"));
    case SQLITE_DROP_VIEW:
      sawDdl_ = true;
      dropping_.insert(asciiUpper(sa));
      return verdict(allowedOn(sa, "", "DROP ANY VIEW"));
    case SQLITE_DROP_INDEX:
      sawDdl_ = true;
      return verdict(allowedOn(sa, "", "DROP ANY INDEX"));
    case SQLITE_ALTER_TABLE:
      sawDdl_ = sawAlterTable_ = true;
      return verdict(allowedOn(sb, "", "ALTER ANY TABLE"));
    case SQLITE_PRAGMA:
      // The check of the rows behind a column added with a check.
      if (sa == "quick_check" && sawAlterTable_) return SQLITE_OK;
      return verdict(deny("statement kind not open to users"));
    case SQLITE_DROP_TRIGGER:
      // A table or view dropped takes the row triggers generated for it.
      if (sa.starts_with("SYS.ROWTRG ") && dropping_.count(asciiUpper(sb))) return SQLITE_OK;
      return verdict(deny("statement kind not open to users"));
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
      return verdict(deny("transactions are controlled by COMMIT, ROLLBACK and SAVEPOINT"));
    default:
      // PRAGMA, ATTACH, DETACH, ANALYZE, triggers, temporary and virtual
      // tables: not open to user statements.
      return verdict(deny("statement kind not open to users"));
  }
}

Status Connection::syncObjects() {
  // Tables, views and indexes the storage has but the catalog does not, and
  // the other way round. Names are "OWNER.NAME"; SQLite's own are skipped.
  Status st = run(
      "INSERT INTO \"SYS.OBJECTS\"(owner, name, type, created, last_ddl) "
      "SELECT substr(m.name, 1, instr(m.name, '.') - 1), substr(m.name, instr(m.name, '.') + 1), "
      "upper(m.type), datetime('now'), datetime('now') FROM sqlite_schema m "
      "WHERE m.type IN ('table', 'view', 'index') AND instr(m.name, '.') > 1 "
      "AND m.name NOT LIKE 'SYS.%' AND m.name NOT LIKE 'sqlite%' "
      "AND NOT EXISTS (SELECT 1 FROM \"SYS.OBJECTS\" o WHERE o.owner || '.' || o.name = m.name "
      "COLLATE NOCASE AND o.type = upper(m.type))");
  if (!st) return st;
  st = run(
      "DELETE FROM \"SYS.OBJECTS\" WHERE type IN ('TABLE', 'VIEW', 'INDEX') AND NOT EXISTS "
      "(SELECT 1 FROM sqlite_schema m WHERE m.name = \"SYS.OBJECTS\".owner || '.' || "
      "\"SYS.OBJECTS\".name COLLATE NOCASE AND upper(m.type) = \"SYS.OBJECTS\".type)");
  if (!st) return st;
  catalogChanged();
  return syncColumns();
}

Status Connection::syncColumns() {
  // Recomputed whole after each DDL: simple, and DDL is rare.
  Status st = run(
      R"(DELETE FROM "SYS.COLUMNS" WHERE object_id IN
         (SELECT object_id FROM "SYS.OBJECTS" WHERE type IN ('TABLE', 'VIEW')))");
  if (!st) return st;
  std::vector<std::pair<std::int64_t, std::string>> objects;
  st = run(R"(SELECT object_id, owner || '.' || name FROM "SYS.OBJECTS"
              WHERE type IN ('TABLE', 'VIEW'))",
           {}, [&](sqlite3_stmt* s) {
             objects.emplace_back(sqlite3_column_int64(s, 0),
                                  std::get<std::string>(columnValue(s, 1)));
           });
  if (!st) return st;
  for (const auto& [id, stored] : objects) {
    struct Column {
      std::int64_t position;
      std::string name;
      DeclaredType type;
      bool notNull;
      Value dflt;
      std::string typeOwner;  // a column of a user type: its owner (and type.name its name)
    };
    std::vector<Column> columns;
    st = run(R"(SELECT cid, name, type, "notnull", dflt_value FROM pragma_table_info(?1))",
             {stored}, [&](sqlite3_stmt* s) {
               const Value decl = columnValue(s, 2);
               const auto* text = std::get_if<std::string>(&decl);
               columns.push_back({sqlite3_column_int64(s, 0) + 1,
                                  std::get<std::string>(columnValue(s, 1)),
                                  parseDeclared(text ? *text : ""),
                                  sqlite3_column_int(s, 3) != 0, columnValue(s, 4), {}});
               std::string typeName;
               if (text && objectColumnOf(*text, columns.back().typeOwner, typeName))
                 columns.back().type = DeclaredType{typeName};
             });
    if (!st) return st;
    for (const auto& c : columns) {
      const bool number = c.type.name == "NUMBER" || c.type.name == "DECIMAL";
      st = run(R"(INSERT INTO "SYS.COLUMNS"(object_id, column_id, name, data_type, data_length,
                  data_precision, data_scale, nullable, data_default, data_type_owner)
                  VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10))",
               {id, c.position, c.name, c.type.name, number ? Value{Null{}} : c.type.first,
                number ? c.type.first : Value{Null{}}, number ? c.type.second : Value{Null{}},
                std::string(c.notNull ? "N" : "Y"), c.dflt,
                c.typeOwner.empty() ? Value{Null{}} : Value{c.typeOwner}});
      if (!st) return st;
    }
  }
  return {};
}

}  // namespace db::detail
