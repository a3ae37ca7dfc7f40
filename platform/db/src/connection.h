// The state behind a session: its SQLite connection, its transaction and
// savepoints, and the authorizer that checks every table a user statement
// touches against the session user's privileges.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/ddl_event.h"
#include "db/statement.h"
#include "db/status.h"
#include "db/value.h"
#include "query_rows.h"
#include "row_undo.h"

namespace db {
class Session;
}

namespace db::detail {

std::string asciiUpper(std::string_view text);

// Maps an SQLite result code (and the connection's message) to a status.
Status storageStatus(sqlite3* db, int rc);

// A storage message without the storage's own database name ("main.").
std::string withoutSchemaPrefix(std::string_view msg);

// A storage message naming the dialect's functions as written (SUBSTR, not
// the storage's HV_SUBSTR).
std::string withoutStorageNames(std::string_view msg);

// Values as the storage holds them; a core::Number is bound as its byte
// form, the one representation of NUMBER in tables and expressions (its
// bytes order as the values do, so the storage compares, sorts, groups and
// indexes them exactly with no collation of ours). Bytes are bound as a RAW
// in its marked form (raw_form.h), and read back without the marker.
void bindValue(sqlite3_stmt* stmt, int position, const Value& value);
Value columnValue(sqlite3_stmt* stmt, int column);
Value cellValue(sqlite3_value* v);  // the same for a value of a row
// Bytes that are the byte form of a NUMBER as that number, a RAW as its
// bytes, other bytes as they are.
Value numberOrBytes(const unsigned char* p, int size);
// The same for a storage value: integers and reals of the storage's own
// (counts, dictionary figures) become numbers as well.
Value userValue(sqlite3_value* v);

// What the authorizer needs, read from the catalog before each user prepare
// (the authorizer itself may not run statements).
struct PrivilegeCache {
  std::string user;                         // whose privileges these are
  std::set<std::string> system;             // held by the user or by PUBLIC
  std::set<std::string> objects;            // "PRIV\tOWNER.NAME", ASCII upper
  std::map<std::string, std::string> users; // ASCII-upper name -> name
  long long dataVersion = -1;
  long long generation = -1;
};

// What a session keeps besides its transaction: settings of ALTER SESSION,
// the object of its last DDL, and the last value of each sequence it advanced.
struct SessionState {
  std::map<std::string, std::string> settings;  // upper-case name -> value as given
  std::string lastDdlObject;
  std::map<std::string, std::string> currval;   // "OWNER.NAME" -> canonical number
  // Sequences advanced in the open write transaction: object id -> the value
  // their next NEXTVAL gives. A value given out is never given again, so
  // these are written back whatever undoes the transaction's own writes (a
  // failed statement, ROLLBACK TO, ROLLBACK).
  std::map<long long, std::string> sequencesAdvanced;
  // The error of a dialect function that failed the running statement, with
  // its own number (the storage reports only that a function failed).
  Status functionError;
  // Row triggers: the columns the running UPDATE sets (for UPDATE OF); the
  // row BEFORE triggers changed while it is written as they left it, and the
  // table whose BEFORE triggers that write does not fire again; whether the
  // generated triggers are held off while the database puts rows back.
  std::vector<std::string> updateColumns;
  std::vector<Value> pendingRow;
  std::string skipBefore;
  bool holdRowTriggers = false;
  // View rows the running statement handed to INSTEAD OF triggers: the
  // storage counts none of them among its changes.
  long long viewRows = 0;
  // What the last unit statement reports besides success (a unit stored
  // with compilation errors).
  Status info;
  // While a command statement runs: the values bound to it, and the object
  // it made when only running it tells which (CREATE JAVA CLASS names the
  // class its bytes hold), published in place of the translation's.
  std::vector<Value> commandBinds;
  std::optional<DdlEvent> commandDdl;
};

class OpenQuery;

// DDL statements committed by the connections of this process
// (db::ddlCommittedInProcess).
extern std::atomic<std::uint64_t> ddlCommitted;

class Connection {
 public:
  Connection(sqlite3* db, std::string database);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* db() const { return db_; }
  bool isOpen() const { return db_ != nullptr; }
  // The user whose schema names resolve in and whose privileges are
  // checked: the owner of the stored code running now, else the session user.
  const std::string& user() const { return acting_.empty() ? user_ : acting_; }
  // The user who logged on, whatever stored code runs.
  const std::string& sessionUser() const { return user_; }
  const std::string& database() const { return database_; }
  int mode() const { return mode_; }
  void setUser(std::string user, int mode);
  // Makes `owner` the acting user (empty: the session user again) and
  // answers the one it replaces (Session::ActingUser keeps the pairs).
  std::string actAs(std::string owner) {
    std::string before = std::move(acting_);
    acting_ = owner == user_ ? std::string() : std::move(owner);
    return before;
  }

  // While one of these lives, statements are our own and pass the authorizer.
  class Internal {
   public:
    explicit Internal(Connection& c) : c_(c), prev_(c.internal_) { c_.internal_ = true; }
    ~Internal() { c_.internal_ = prev_; }
    Internal(const Internal&) = delete;
    Internal& operator=(const Internal&) = delete;
   private:
    Connection& c_;
    bool prev_;
  };

  // The library tables (library_tables.h) are closed to user statements;
  // the library store's own statements reach them while one of these lives
  // with open true. Stored code those statements set off (a function, a
  // trigger) runs under one with open false: with the tables closed again.
  class LibraryTables {
   public:
    LibraryTables(Connection& c, bool open) : c_(c), prev_(c.libraryTables_) { c_.libraryTables_ = open; }
    ~LibraryTables() { c_.libraryTables_ = prev_; }
    LibraryTables(const LibraryTables&) = delete;
    LibraryTables& operator=(const LibraryTables&) = delete;
   private:
    Connection& c_;
    bool prev_;
  };

  // Runs a statement of our own, values bound by position; each row goes to onRow.
  Status run(std::string_view sql, std::initializer_list<Value> binds = {},
             const std::function<void(sqlite3_stmt*)>& onRow = {});

  // Transactions.
  Status beginWrite(bool nowait);
  Status commit();
  Status rollback();
  Status savepoint(std::string_view name);
  Status rollbackTo(std::string_view name);
  // Drops a savepoint from the list without rolling back (a mark of our own
  // that is no longer needed; the storage's savepoint is released when no
  // mark was set after it); nothing when there is none of that name.
  void forgetSavepoint(std::string_view name);
  bool inWrite() const { return inWrite_; }
  bool hasSavepoints() const { return !savepoints_.empty(); }
  std::uint64_t writeNumber() const { return writeNumber_; }
  // A read-only transaction: reads see the database as it was when it
  // began, and every write is refused until COMMIT or ROLLBACK ends it.
  Status beginReadOnly();
  bool readOnly() const { return readOnly_; }
  void setLockTimeout(int ms) { lockTimeoutMs_ = ms < 0 ? 0 : ms; }
  // After a failed statement: notices when SQLite ended the transaction itself.
  void checkTransaction();
  // User statements stepping on this connection now; more than one while a
  // trigger's statement runs inside the statement that fired it, where the
  // storage opens no savepoint (RowUndo stands in for one).
  class Stepping {
   public:
    explicit Stepping(Connection& c) : c_(c) { ++c_.stepping_; }
    ~Stepping() { --c_.stepping_; }
    Stepping(const Stepping&) = delete;
    Stepping& operator=(const Stepping&) = delete;
   private:
    Connection& c_;
  };
  bool insideStatement() const { return stepping_ > 0; }
  // Queries with rows still to give (query_rows.h). Before a statement
  // changes data, each that reads a table it writes (`written`; every one
  // when null) reads its remaining rows ahead, so it keeps giving the rows
  // as they stood when it opened (query_rows.cpp).
  void queryOpened(OpenQuery* q);
  void queryClosed(OpenQuery* q);
  void holdOpenQueries(const TableAccess* written = nullptr);
  bool hasOpenQueries() const { return !openQueries_.empty(); }
  // The undo of statements that run inside another statement (row_undo.h).
  RowUndo& rowUndo() { return rowUndo_; }

  // Privileges and the authorizer.
  void catalogChanged() { ++generation_; }
  Status refreshPrivileges();
  bool hasSystemPrivilege(std::string_view privilege) const;
  // Called before a user statement is compiled; collects its DDL and denials.
  void beginUserPrepare();
  bool sawDdl() const { return sawDdl_; }
  // The tables and views (stored names, "OWNER.NAME") the last user
  // statement prepared reads, those behind a view as well as the view
  // (none for DDL).
  const std::vector<std::string>& reads() const { return reads_; }
  // Every table the user statement being prepared reads, and writes
  // (noted from beginUserPrepare to takeAccess, which ends the noting).
  void takeAccess(TableAccess& reads, TableAccess& writes) {
    reads = std::move(accessRead_);
    writes = std::move(accessWritten_);
    noting_ = false;
  }
  // The synonyms ("OWNER.NAME", the owner PUBLIC for public ones) the
  // translation of the statement being prepared resolved.
  const std::vector<std::string>& synonymsResolved() const { return synonyms_; }
  void noteSynonym(std::string stored) {
    if (std::find(synonyms_.begin(), synonyms_.end(), stored) == synonyms_.end()) synonyms_.push_back(std::move(stored));
  }
  void forgetSynonyms() { synonyms_.clear(); }
  // SQLite's schema version: it changes with every schema change committed
  // by any connection to the database, this process's or another's.
  long long schemaVersion();
  const Status& denial() const { return denial_; }
  // Brings the object catalog in line with the storage after DDL.
  Status syncObjects();
  Status syncColumns();

  SessionState& state() { return state_; }

  // The storage's count of commits by other connections (PRAGMA
  // data_version), read through a statement kept prepared; -1 on failure.
  long long dataVersion();
  // What a prepared user statement's translation rests on: the catalog as
  // this connection changed it (DDL, grants, stored units), its triggers and
  // the transactions that undid such changes, the commands it ran, and the
  // commits of other connections. A statement prepared under one stamp runs
  // again as prepared while stampHolds() says the stamp still holds.
  struct PrepareStamp {
    long long dataVersion = -1;
    long long generation = -1;
    std::uint64_t triggers = 0;
    std::uint64_t commands = 0;
    std::uint64_t write = 0;  // the write transaction the data version was last checked in
    std::string user;         // the acting user it was translated and checked for
  };
  // The stamp now, with the data version read before the statement's translation.
  PrepareStamp prepareStamp(long long dataVersionBefore) const {
    return {dataVersionBefore, generation_, triggerGeneration_, commands_, 0, user()};
  }
  // Inside one write transaction no other connection commits, so the data
  // version is read once per transaction there (outside one, on every call).
  bool stampHolds(PrepareStamp& s);
  // A command (or DDL) ran: what it changed may touch any translation.
  void commandRan() { ++commands_; }
  // Which tables have enabled statement triggers (triggers.cpp), kept while
  // neither this connection's trigger changes nor another connection's
  // commit came in between.
  struct TriggerPresence {
    long long dataVersion = -1;
    std::uint64_t generation = 0;
    std::uint64_t write = 0;  // the write transaction the figures were checked in
    std::map<std::string, bool> tables;
  };
  TriggerPresence& triggerPresence() { return triggerPresence_; }
  void triggersChanged() { ++triggerGeneration_; }
  std::uint64_t triggerGeneration() const { return triggerGeneration_; }
  // Whether the storage knows an SQL function of that name (any case):
  // every function is registered when the connection opens, so the list is
  // read once, on the first question.
  bool hasSqlFunction(std::string_view name);
  // Who hears the DDL this connection commits (db/ddl_event.h).
  const std::shared_ptr<DdlPublisher>& ddlPublisher() const { return ddlPublisher_; }
  // Fills the owner an event left empty with the session user (a user has
  // none) and tells the listeners.
  void publishDdl(DdlEvent event);
  // The session this connection serves (trigger bodies run on it).
  Session* session() const { return session_; }
  void setSession(Session* s) { session_ = s; }

  // Ends the connection: rolls back open work and closes.
  void close();

  // The interrupt check of the session's statements (Session::setInterruptCheck).
  void setInterruptCheck(std::function<bool()> check) { interruptCheck_ = std::move(check); }
  // The placeholder types the statement being prepared declares, while it lives.
  class DeclaredBinds {
   public:
    DeclaredBinds(Connection& c, const BindTypes& types) : c_(c), outer_(c.bindTypes_) { c.bindTypes_ = &types; }
    ~DeclaredBinds() { c_.bindTypes_ = outer_; }
    DeclaredBinds(const DeclaredBinds&) = delete;
    DeclaredBinds& operator=(const DeclaredBinds&) = delete;
   private:
    Connection& c_;
    const BindTypes* outer_;
  };
  // The declared external type of placeholder `name`, 0 when none is.
  int declaredBindType(std::string_view name) const {
    if (!bindTypes_) return 0;
    auto it = bindTypes_->find(name);
    return it == bindTypes_->end() ? 0 : it->second;
  }
  // Marks a user statement as running while it lives; the outermost one
  // starts the clock and clears the last statement's interruption.
  class Running {
   public:
    explicit Running(Connection& c);
    ~Running() { --c_.running_; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
   private:
    Connection& c_;
  };
  // The running statement's interruption state, set aside while its stored
  // code stands stopped (Session::Aside) and put back when it goes on.
  // Meanwhile the stopped statement's open work is neither committed nor
  // undone by what runs there (transactionHeld_).
  struct RunState {
    int running = 0;
    bool interrupted = false;
    bool held = false;
    std::chrono::steady_clock::time_point since{};
  };
  RunState setAside() {
    const RunState was{running_, interrupted_, transactionHeld_, runningSince_};
    running_ = 0;
    interrupted_ = false;
    transactionHeld_ = true;
    return was;
  }
  void putBack(const RunState& was) {
    running_ = was.running;
    interrupted_ = was.interrupted;
    transactionHeld_ = was.held;
    runningSince_ = was.since;
  }
  // Whether the running statement is to end: once the check said so, every
  // layer of it hears yes until the outermost statement is over.
  bool interruptRequested();
  bool interrupted() const { return interrupted_; }
  // True while the check runs: the storage takes no statement then.
  bool inInterruptCheck() const { return inCheck_; }

 private:
  static int progressThunk(void* self);
  // The storage's busy handler: waits for another session's lock (lock_wait.cpp).
  static int busyThunk(void* self, int count);
  // Whether another connection of this process, used by this thread, holds
  // the write lock of this connection's database.
  bool lockHeldOnThisThread() const;
  // This connection began a write / ends: the process's list of writers.
  void noteWriter();
  void forgetWriter();
  // A busy status as the last lock wait ended: 1013 when the interrupt
  // check ended it, a refusal with its reason when the holder is this thread.
  Status lockStatus(Status st) const;
  static int authorizerThunk(void* self, int action, const char* a, const char* b,
                             const char* dbName, const char* inner);
  int authorize(int action, const char* a, const char* b, const char* dbName, const char* inner);
  void noteAccess(int action, const char* a, const char* b, const char* inner);
  bool deny(std::string_view why);
  Status endReadOnly();
  // Writes the sequences advanced in this transaction back (see
  // SessionState::sequencesAdvanced).
  Status keepSequences();
  bool allowedOn(std::string_view stored, std::string_view objectPriv,
                 std::string_view anyPriv, bool* known = nullptr);
  bool knownOwner(std::string_view owner) const;
  bool mayCreate(std::string_view stored, std::string_view ownPriv, std::string_view anyPriv);

  struct Savepoint {
    std::string name;      // as the user gave it
    std::string internal;  // the SQLite name we use ("sp<n>")
  };

  sqlite3* db_ = nullptr;
  std::string database_;
  std::string user_;
  std::string acting_;  // the owner of the stored code running, empty outside it
  int mode_ = 0;
  bool internal_ = false;
  bool libraryTables_ = false;
  bool inWrite_ = false;
  bool transactionHeld_ = false;  // see RunState
  std::uint64_t writeNumber_ = 0;  // write transactions begun
  bool readOnly_ = false;
  int lockTimeoutMs_ = 60000;
  // The last lock wait: when it began and why it was given up.
  enum class LockRefusal { None, HeldHere, Interrupted };
  std::chrono::steady_clock::time_point lockWaitStart_{};
  LockRefusal lockRefusal_ = LockRefusal::None;
  int stepping_ = 0;
  std::vector<OpenQuery*> openQueries_;
  std::vector<Savepoint> savepoints_;
  long long savepointCounter_ = 0;
  long long generation_ = 0;
  PrivilegeCache privs_;  // the acting user's
  // Those of the other users stored code acted as, kept for their next turn.
  std::map<std::string, PrivilegeCache> otherPrivs_;
  SessionState state_;
  sqlite3_stmt* dataVersionStmt_ = nullptr;
  TriggerPresence triggerPresence_;
  std::uint64_t triggerGeneration_ = 1;
  std::uint64_t commands_ = 0;
  std::optional<std::set<std::string, std::less<>>> sqlFunctions_;  // lower case
  Session* session_ = nullptr;
  std::shared_ptr<DdlPublisher> ddlPublisher_ = std::make_shared<DdlPublisher>();
  // Per user prepare.
  bool sawDdl_ = false;
  bool sawCreateTable_ = false;
  bool sawAlterTable_ = false;
  bool sawDictionary_ = false;
  std::set<std::string> dropping_;
  std::vector<std::string> synonyms_;
  std::vector<std::string> reads_;
  bool noting_ = false;
  TableAccess accessRead_, accessWritten_;
  Status denial_;
  // The interrupt check and the running statement's state.
  std::function<bool()> interruptCheck_;
  int running_ = 0;
  const BindTypes* bindTypes_ = nullptr;
  std::chrono::steady_clock::time_point runningSince_{};
  bool interrupted_ = false;
  bool inCheck_ = false;
  RowUndo rowUndo_{*this};
};

// A foreign key failure of a DML statement on `table` (stored name; event 1
// INSERT, 2 UPDATE, 3 DELETE) told by its side: rows a DELETE or a key
// UPDATE left without their parent are 2292, a missing parent stays 2291.
// Any other status is returned as it is.
Status parentKeyStatus(Connection& c, std::string_view table, int dmlEvent,
                       std::span<const std::string> updateColumns, Status st);

}  // namespace db::detail
