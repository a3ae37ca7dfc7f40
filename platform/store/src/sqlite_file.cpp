// The library-file back end: one library store per SQLite file.
//
// Layout (format 1): store_meta holds the format version; store_table and
// store_column hold each logical table's name, description and columns;
// the rows of a logical table live in a table t<id> with columns c<position>,
// so no name given by a caller ever becomes part of a statement; long fields
// live in store_long, keyed by (table, module id, id), with the next id of
// each (table, module id) in store_long_next. Texts and DATEs are kept as
// blobs, byte for byte; numbers as integers.
//
// Locking: a write connection holds SQLite's write lock (BEGIN IMMEDIATE)
// from its open to its close and takes it again right after each commit or
// rollback; a second writer is refused at once. Readers never keep a
// transaction open, so they do not hold back a writer's commit.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/env.h"
#include "sqlite_db.h"
#include "store/backend.h"
#include "store/codes.h"

namespace store {

namespace {

namespace fs = std::filesystem;
using sqlite::Db;
using sqlite::Stmt;

// Keeps logical tables and long fields in a SQLite file behind the Backend and Connection
// interfaces. The backend's create() lays down the schema in one transaction; connect() opens the
// file, lets checkStore() judge it and moves the Db into a SqliteConnection. That connection looks
// up a table's id by name, builds statements from ids and positions, and binds names and values.
// Write calls go through begin() first, and those made of several statements run inside an Atomic
// savepoint, so one failed call is undone while the session's transaction goes on.
constexpr std::int64_t kApplicationId = 0x51484C42;  // marks a library store file
constexpr std::int64_t kFormat = 1;                  // the layout this program writes
constexpr int kBusyWaitMs = 5000;                    // readers and commits wait this long
// The interface carries ids in 32 bits. createLong() still hands out this one and refuses the
// next.
constexpr std::int64_t kMaxLongId = 0xFFFFFFFF;

// create() runs this inside its transaction, so the marks of a store and its tables appear
// together or not at all. The UNIQUE name makes SQLite itself refuse a second table of the same
// name. checkStore() takes the version from the 'format' row, not from user_version; a new kFormat
// has to be written into both places here.
constexpr const char* kSchema =
    "CREATE TABLE store_meta(key TEXT PRIMARY KEY, value NOT NULL);"
    "CREATE TABLE store_table(id INTEGER PRIMARY KEY, name BLOB NOT NULL UNIQUE,"
    " description BLOB NOT NULL);"
    "CREATE TABLE store_column(table_id INTEGER NOT NULL, position INTEGER NOT NULL,"
    " name BLOB NOT NULL, type INTEGER NOT NULL, size INTEGER NOT NULL,"
    " PRIMARY KEY(table_id, position));"
    "CREATE TABLE store_long(tab BLOB NOT NULL, module INTEGER NOT NULL, id INTEGER NOT NULL,"
    " data BLOB NOT NULL, PRIMARY KEY(tab, module, id));"
    "CREATE TABLE store_long_next(tab BLOB NOT NULL, module INTEGER NOT NULL,"
    " next INTEGER NOT NULL, PRIMARY KEY(tab, module));"
    "INSERT INTO store_meta VALUES('format', 1);"
    "INSERT INTO store_meta VALUES('kind', 'library store');"
    "PRAGMA application_id = 1363692610;"  // kApplicationId
    "PRAGMA user_version = 1;";            // kFormat

// The schema text repeats the constant as a decimal literal; the build stops here when the two
// differ.
static_assert(kApplicationId == 1363692610);

// Table id 7 and position 2 give t7 and c2. Existing files hold these names, so another pattern
// would no longer find their rows.
std::string physicalTable(std::int64_t id) { return "t" + std::to_string(id); }
std::string physicalColumn(std::size_t position) { return "c" + std::to_string(position); }

// Pushes the error that fits a SQLite failure and gives its code.
MsgCode pushFailure(common::Env& env, int rc, const std::string& store, const Db& db) {
  MsgCode code;
  // The low byte is the primary result code. An extended code such as 261 (SQLITE_BUSY_RECOVERY)
  // becomes 5, SQLITE_BUSY.
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      code = codes::kBusy;
      env.errors().push(code, {store});
      return code;
    case SQLITE_READONLY:
      code = codes::kReadOnlyFile;
      env.errors().push(code, {store});
      return code;
    case SQLITE_NOTADB:
      code = codes::kNotStore;
      env.errors().push(code, {store});
      return code;
    case SQLITE_CORRUPT:
      code = codes::kDamaged;
      break;
    default:
      code = codes::kFailed;
      break;
  }
  // The message belongs to the latest failed call on this connection, so this has to run before
  // another statement does.
  env.errors().push(code, {store, db.message()});
  return code;
}

MsgCode pushDamaged(common::Env& env, const std::string& store, std::string_view reason) {
  env.errors().push(codes::kDamaged, {store, reason});
  return codes::kDamaged;
}

// Settings of every connection: files of unknown origin may carry schema
// objects meant to run code; none of it is trusted.
void configure(Db& db) {
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  // begin() lowers this wait to 0 for its own statement and then puts it back.
  sqlite3_busy_timeout(db.get(), kBusyWaitMs);
  // Makes a commit wait until its data has been synced to disk, so that it survives a power loss.
  db.exec("PRAGMA synchronous = FULL");
}

// One integer from a statement without values; rc receives SQLite's result.
std::int64_t queryInt(const Db& db, const char* sql, int& rc) {
  Stmt s(db.get(), sql);
  // A failed prepare arrives here as well, because step() returns it.
  rc = s.step();
  // A statement that gives no row leaves SQLITE_DONE in rc, which callers treat as a failure,
  // since they compare with SQLITE_OK.
  if (rc != SQLITE_ROW) return 0;
  rc = SQLITE_OK;
  return s.integer(0);
}

// 0 when the open file is a library store this program can read.
MsgCode checkStore(common::Env& env, const Db& db, const std::string& store) {
  int rc = SQLITE_OK;
  // Opening does not judge the content, so a file that is no database can get past open(); it is
  // refused here through SQLITE_NOTADB.
  std::int64_t app = queryInt(db, "PRAGMA application_id", rc);
  if (rc != SQLITE_OK) return pushFailure(env, rc, store, db);
  std::int64_t objects =
      queryInt(db, "SELECT count(*) FROM sqlite_schema WHERE type IN ('trigger', 'view')", rc);
  if (rc != SQLITE_OK) return pushFailure(env, rc, store, db);
  // An ordinary SQLite database has application id 0 and ends here. So does a store that has
  // gained a trigger or a view, since the schema creates neither.
  if (app != kApplicationId || objects != 0) {
    env.errors().push(codes::kNotStore, {store});
    return codes::kNotStore;
  }
  Stmt s(db.get(), "SELECT value FROM store_meta WHERE key = 'format'");
  rc = s.step();
  if (rc != SQLITE_ROW) {
    // A missing format row, or a statement that cannot be prepared because store_meta is not
    // there, means this is no store. A prepared statement that fails in its step keeps its own
    // error.
    if (rc == SQLITE_DONE || s.prepared() != SQLITE_OK) {
      env.errors().push(codes::kNotStore, {store});
      return codes::kNotStore;
    }
    return pushFailure(env, rc, store, db);
  }
  // The type is tested as well because SQLite would convert a text '1' to the integer 1.
  if (s.type(0) != SQLITE_INTEGER || s.integer(0) < 1)
    return pushDamaged(env, store, "the format version is unreadable");
  if (s.integer(0) > kFormat) {
    env.errors().push(codes::kNewerFormat, {store, std::to_string(s.integer(0))});
    return codes::kNewerFormat;
  }
  return 0;
}

// A savepoint around one write call: released on success, rolled back to
// (and released) when the call fails, so a failed call leaves nothing.
class Atomic {
 public:
  // Needs the transaction of begin() around it: outside one, SAVEPOINT would start a transaction
  // and RELEASE would commit it. The caller has to test started() before going on.
  explicit Atomic(Db& db) : db_(db) { rc_ = db_.exec("SAVEPOINT store_call"); }
  // Callers return pushFailure() from the middle of their work. That value, with SQLite's message
  // in it, is made before this destructor runs statements of its own. Statements declared after
  // the Atomic are finalized before it.
  ~Atomic() {
    if (rc_ == SQLITE_OK && !done_) {
      // ROLLBACK TO undoes the changes but leaves the savepoint in place, so the RELEASE has to
      // follow.
      db_.exec("ROLLBACK TO store_call");
      db_.exec("RELEASE store_call");
    }
  }
  int started() const { return rc_; }
  int release() {
    done_ = true;
    return db_.exec("RELEASE store_call");
  }

 private:
  Db& db_;
  int rc_;
  bool done_ = false;
};

// One open library file. inTxn_ records that begin() took the write lock and that no commit,
// rollback or close has ended that transaction since. A read connection keeps it false, because
// Session turns write calls away when writable() is false. Reading methods do not call begin(),
// and their statements end with the call.
class SqliteConnection final : public Connection {
 public:
  SqliteConnection(Db&& db, std::string name, bool write)
      : db_(std::move(db)), name_(std::move(name)), write_(write) {}
  ~SqliteConnection() override {
    if (inTxn_) db_.exec("ROLLBACK");
  }

  // Takes the write lock; 0 or the pushed error (strlb 5 when another
  // session holds it).
  MsgCode begin(common::Env& env) {
    // Each write method calls begin(), so a repeated call must do nothing; SQLite refuses a BEGIN
    // inside a transaction.
    if (inTxn_) return 0;
    // With no wait, a second writer is refused at once and not after 5000 ms. The wait is restored
    // before the result is looked at, so no path leaves it at 0.
    sqlite3_busy_timeout(db_.get(), 0);
    int rc = db_.exec("BEGIN IMMEDIATE");
    sqlite3_busy_timeout(db_.get(), kBusyWaitMs);
    if (rc == SQLITE_OK) {
      inTxn_ = true;
      return 0;
    }
    // Busy at this point means that another session holds the write lock, which gets its own code
    // instead of pushFailure()'s kBusy.
    if ((rc & 0xff) == SQLITE_BUSY) {
      env.errors().push(codes::kWriteLocked, {name_});
      return codes::kWriteLocked;
    }
    return pushFailure(env, rc, name_, db_);
  }

  bool writable() const override { return write_; }

  MsgCode commit(common::Env& env) override {
    if (!write_) return 0;  // a read session has nothing to commit
    if (inTxn_) {
      int rc = db_.exec("COMMIT");
      // inTxn_ stays true after a failed COMMIT, so the caller can still try again or roll back.
      if (rc != SQLITE_OK) {
        env.errors().push(codes::kCommit, {name_, db_.message()});
        return codes::kCommit;
      }
      inTxn_ = false;
    }
    // The changes are already stored, so trouble with taking the lock again must not make this
    // commit look failed.
    retake(env);
    return 0;
  }

  // Whether SQLite still holds the transaction this connection began: a
  // failed write (a full disk, an I/O error) may have rolled it back already,
  // and a second rollback would only report a failure that hides the first.
  bool transactionActive() const { return db_.get() && !sqlite3_get_autocommit(db_.get()); }

  MsgCode rollback(common::Env& env) override {
    if (!write_) return 0;
    // SQLite has ended the transaction by itself and its changes are gone. Only the flag is
    // corrected here, and retake() below starts a new transaction.
    if (inTxn_ && !transactionActive()) inTxn_ = false;
    if (inTxn_) {
      int rc = db_.exec("ROLLBACK");
      if (rc != SQLITE_OK) return pushFailure(env, rc, name_, db_);
      inTxn_ = false;
    }
    retake(env);
    return 0;
  }

  // Drops what was not committed. The file is closed even when the rollback fails; the result then
  // carries that failure.
  MsgCode close(common::Env& env) override {
    MsgCode result = 0;
    if (inTxn_ && transactionActive()) {
      int rc = db_.exec("ROLLBACK");
      if (rc != SQLITE_OK) result = pushFailure(env, rc, name_, db_);
      inTxn_ = false;
    }
    db_.reset();
    return result;
  }

  Outcome findTable(common::Env& env, std::string_view name, TableDef& table) override {
    std::int64_t id = 0;
    // The lookup fills in nothing when there is no such table. After Failed, however, the
    // definition may be partly filled, so it is to be used only on Done.
    Outcome found = tableId(env, name, id, &table.description);
    if (found != Outcome::Done) return found;
    table.name = name;
    table.columns.clear();
    Stmt s(db_.get(),
           "SELECT position, name, type, size FROM store_column WHERE table_id = ?"
           " ORDER BY position");
    s.bindInt(1, id);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
      auto type = columnType(static_cast<std::uint16_t>(s.integer(2)));
      // Rows come in position order, so each position must equal the number of columns read so
      // far: 0, 1, 3 is refused at 3, as the physical names follow the positions. The type is also
      // tested at full width, because the cast above keeps 16 bits: a stored 65537 would become 1
      // and could pass for a type. The size has to fit 32 bits.
      if (s.integer(0) != static_cast<std::int64_t>(table.columns.size()) || !type ||
          s.integer(2) < 0 || s.integer(2) > 0xFFFF || s.type(1) != SQLITE_BLOB ||
          s.integer(3) < 0 || s.integer(3) > 0xFFFFFFFF) {
        pushDamaged(env, name_, "a column description is unreadable");
        return Outcome::Failed;
      }
      table.columns.push_back(Column{std::string(s.bytes(1)), *type,
                                     static_cast<std::uint32_t>(s.integer(3))});
    }
    if (rc != SQLITE_DONE) {
      pushFailure(env, rc, name_, db_);
      return Outcome::Failed;
    }
    // Session refuses to create a table without columns, so finding none means that their
    // descriptions are lost.
    if (table.columns.empty()) {
      pushDamaged(env, name_, "a table has no columns");
      return Outcome::Failed;
    }
    return Outcome::Done;
  }

  // Describes the table, creates its physical table and describes the columns as one unit. The row
  // in store_table comes first because its id gives the physical table its name.
  MsgCode createTable(common::Env& env, const TableDef& table) override {
    if (MsgCode rc = begin(env)) return rc;
    Atomic op(db_);
    if (op.started() != SQLITE_OK) return pushFailure(env, op.started(), name_, db_);
    Stmt ins(db_.get(), "INSERT INTO store_table(name, description) VALUES(?, ?)");
    ins.bindBytes(1, table.name);
    ins.bindBytes(2, table.description);
    if (int rc = ins.step(); rc != SQLITE_DONE) return pushFailure(env, rc, name_, db_);
    // The id column is the table's rowid, so this is the id just given out. It has to be read
    // before describeColumns() inserts further rows.
    std::int64_t id = sqlite3_last_insert_rowid(db_.get());
    // The columns get no declared type, so SQLite keeps each value in the form it was bound and
    // converts nothing. readValue() relies on that.
    std::string sql = "CREATE TABLE " + physicalTable(id) + "(";
    for (std::size_t i = 0; i < table.columns.size(); ++i)
      sql += (i ? ", " : "") + physicalColumn(i);
    sql += ")";
    if (int rc = db_.exec(sql.c_str()); rc != SQLITE_OK) return pushFailure(env, rc, name_, db_);
    if (MsgCode rc = describeColumns(env, id, 0, table.columns)) return rc;
    if (int rc = op.release(); rc != SQLITE_OK) return pushFailure(env, rc, name_, db_);
    return 0;
  }

  MsgCode addColumns(common::Env& env, const TableDef& table,
                     std::span<const Column> added) override {
    if (MsgCode rc = begin(env)) return rc;
    std::int64_t id = 0;
    if (tableId(env, table.name, id, nullptr) != Outcome::Done)
      return env.errors().last() ? env.errors().last() : codes::kFailed;
    Atomic op(db_);
    if (op.started() != SQLITE_OK) return pushFailure(env, op.started(), name_, db_);
    // Numbering goes on from the definition passed in, which therefore has to be current: a table
    // with c0 to c2 gets c3, then c4. Rows already stored read as null in the new columns.
    for (std::size_t i = 0; i < added.size(); ++i) {
      std::string sql = "ALTER TABLE " + physicalTable(id) + " ADD COLUMN " +
                        physicalColumn(table.columns.size() + i);
      if (int rc = db_.exec(sql.c_str()); rc != SQLITE_OK)
        return pushFailure(env, rc, name_, db_);
    }
    if (MsgCode rc = describeColumns(env, id, table.columns.size(), added)) return rc;
    if (int rc = op.release(); rc != SQLITE_OK) return pushFailure(env, rc, name_, db_);
    return 0;
  }

  Outcome select(common::Env& env, const TableDef& table, std::span<const std::size_t> columns,
                 std::span<const Match> where, std::vector<Row>& rows) override {
    std::int64_t id = 0;
    // tableId() is silent about a missing table, while Session::select() hands on Failed as it is,
    // so the error has to be pushed here.
    if (Outcome found = tableId(env, table.name, id, nullptr); found != Outcome::Done) {
      if (found == Outcome::NoRows) env.errors().push(codes::kNoTable, {table.name});
      return Outcome::Failed;
    }
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i)
      sql += (i ? ", " : "") + physicalColumn(columns[i]);
    // Without the ORDER BY the order of rows would be up to SQLite; by rowid they normally come in
    // the order they were inserted.
    sql += " FROM " + physicalTable(id) + whereClause(where) + " ORDER BY rowid";
    Stmt s(db_.get(), sql);
    bindWhere(s, where, 1);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
      Row row;
      row.reserve(columns.size());
      for (std::size_t i = 0; i < columns.size(); ++i) {
        Value v;
        // i counts result columns, columns[i] table columns. For columns {2, 0}, result column 0
        // holds c2 and is judged by the type at table position 2.
        if (!readValue(s, static_cast<int>(i), table.columns[columns[i]].type, v)) {
          // Rows already read are thrown away, so the caller gets either the full result or none
          // of it.
          rows.clear();
          pushDamaged(env, name_, "a stored value does not suit its column");
          return Outcome::Failed;
        }
        row.push_back(std::move(v));
      }
      rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
      rows.clear();
      pushFailure(env, rc, name_, db_);
      return Outcome::Failed;
    }
    // An empty result is NoRows and pushes no error.
    return rows.empty() ? Outcome::NoRows : Outcome::Done;
  }

  MsgCode insert(common::Env& env, const TableDef& table, std::span<const std::size_t> columns,
                 std::span<const Row> rows) override {
    if (MsgCode rc = begin(env)) return rc;
    std::int64_t id = 0;
    if (tableId(env, table.name, id, nullptr) != Outcome::Done) {
      if (!env.errors().last()) env.errors().push(codes::kNoTable, {table.name});
      return env.errors().last();
    }
    // For table id 7 and columns {2, 0} this becomes INSERT INTO t7(c2, c0) VALUES(?, ?). Columns
    // left out become NULL.
    std::string sql = "INSERT INTO " + physicalTable(id) + "(";
    std::string marks;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      sql += (i ? ", " : "") + physicalColumn(columns[i]);
      marks += i ? ", ?" : "?";
    }
    sql += ") VALUES(" + marks + ")";
    Atomic op(db_);
    if (op.started() != SQLITE_OK) return pushFailure(env, op.started(), name_, db_);
    // Prepared once and used for all rows; the savepoint undoes the earlier rows when a later one
    // fails.
    Stmt s(db_.get(), sql);
    for (const Row& row : rows) {
      for (std::size_t i = 0; i < row.size(); ++i) s.bindValue(static_cast<int>(i + 1), row[i]);
      if (int rc = s.step(); rc != SQLITE_DONE) return pushFailure(env, rc, name_, db_);
      // The statement must be reset before it can be bound again. Reset keeps the old bindings, so
      // each row has to bring a value for every mark; Session checks this by comparing the sizes.
      s.reset();
    }
    if (int rc = op.release(); rc != SQLITE_OK) return pushFailure(env, rc, name_, db_);
    return 0;
  }

  Outcome remove(common::Env& env, const TableDef& table, std::span<const Match> where,
                 std::uint64_t& count) override {
    count = 0;
    if (begin(env)) return Outcome::Failed;
    std::int64_t id = 0;
    if (Outcome found = tableId(env, table.name, id, nullptr); found != Outcome::Done) {
      if (found == Outcome::NoRows) env.errors().push(codes::kNoTable, {table.name});
      return Outcome::Failed;
    }
    // An empty condition gives no WHERE and deletes all rows. One statement needs no Atomic, as
    // SQLite undoes a failed statement by itself.
    Stmt s(db_.get(), "DELETE FROM " + physicalTable(id) + whereClause(where));
    bindWhere(s, where, 1);
    if (int rc = s.step(); rc != SQLITE_DONE) {
      pushFailure(env, rc, name_, db_);
      return Outcome::Failed;
    }
    // Counts the rows of the latest write on this connection, so no other write may come between.
    count = static_cast<std::uint64_t>(sqlite3_changes64(db_.get()));
    return count ? Outcome::Done : Outcome::NoRows;
  }

  // Ids start at 1 for each pair of table and module id and come from a stored counter, not from
  // the highest id in use, so deleting a field does not free its id. The first call finds no
  // counter, creates field 1 and stores 2 as the next. The field and the counter change together
  // under the savepoint. id stays 0 unless all of it succeeds.
  MsgCode createLong(common::Env& env, std::string_view table, std::uint32_t moduleId,
                     std::uint32_t& id) override {
    id = 0;
    if (MsgCode rc = begin(env)) return rc;
    Atomic op(db_);
    if (op.started() != SQLITE_OK) return pushFailure(env, op.started(), name_, db_);
    std::int64_t next = 1;
    {
      Stmt s(db_.get(), "SELECT next FROM store_long_next WHERE tab = ? AND module = ?");
      s.bindBytes(1, table);
      s.bindInt(2, moduleId);
      int rc = s.step();
      if (rc == SQLITE_ROW) {
        next = s.integer(0);
        // A counter of another type or below 1 would hand out ids outside the valid range, so it
        // counts as damage.
        if (s.type(0) != SQLITE_INTEGER || next < 1)
          return pushDamaged(env, name_, "the next long-field id is unreadable");
      } else if (rc != SQLITE_DONE) {
        return pushFailure(env, rc, name_, db_);
      }
    }
    // Id 4294967295 is still given out and leaves 4294967296 as the next, which ends here on the
    // following call.
    if (next > kMaxLongId) {
      env.errors().push(codes::kLongIdsExhausted, {table, std::to_string(moduleId)});
      return codes::kLongIdsExhausted;
    }
    Stmt ins(db_.get(), "INSERT INTO store_long(tab, module, id, data) VALUES(?, ?, ?, ?)");
    ins.bindBytes(1, table);
    ins.bindInt(2, moduleId);
    ins.bindInt(3, next);
    // The empty view is bound as a blob of length 0, not as NULL, which the column forbids.
    // Reading a new field therefore gives no bytes and no error.
    ins.bindBytes(4, std::string_view{});
    if (int rc = ins.step(); rc != SQLITE_DONE) return pushFailure(env, rc, name_, db_);
    // Inserts the counter on the first call for this pair and overwrites it on later ones.
    Stmt up(db_.get(),
            "INSERT INTO store_long_next(tab, module, next) VALUES(?, ?, ?)"
            " ON CONFLICT(tab, module) DO UPDATE SET next = excluded.next");
    up.bindBytes(1, table);
    up.bindInt(2, moduleId);
    up.bindInt(3, next + 1);
    if (int rc = up.step(); rc != SQLITE_DONE) return pushFailure(env, rc, name_, db_);
    if (int rc = op.release(); rc != SQLITE_OK) return pushFailure(env, rc, name_, db_);
    id = static_cast<std::uint32_t>(next);
    return 0;
  }

  MsgCode writeLong(common::Env& env, std::string_view table, std::uint32_t moduleId,
                    std::uint32_t id, ByteView bytes) override {
    if (MsgCode rc = begin(env)) return rc;
    Stmt s(db_.get(), "UPDATE store_long SET data = ? WHERE tab = ? AND module = ? AND id = ?");
    s.bindBytes(1, bytes);
    s.bindBytes(2, table);
    s.bindInt(3, moduleId);
    s.bindInt(4, id);
    if (int rc = s.step(); rc != SQLITE_DONE) return pushFailure(env, rc, name_, db_);
    // SQLite counts matched rows even when the new bytes equal the old, so 0 really means that
    // there is no such field.
    if (sqlite3_changes64(db_.get()) == 0) return noLongField(env, table, moduleId, id);
    return 0;
  }

  MsgCode longLength(common::Env& env, std::string_view table, std::uint32_t moduleId,
                     std::uint32_t id, std::uint64_t& length) override {
    length = 0;
    // length() counts bytes for a blob but characters for a text, so the second column makes sure
    // that the value is a blob. The length comes back without the data being handed over.
    Stmt s(db_.get(),
           "SELECT length(data), typeof(data) = 'blob' FROM store_long"
           " WHERE tab = ? AND module = ? AND id = ?");
    s.bindBytes(1, table);
    s.bindInt(2, moduleId);
    s.bindInt(3, id);
    int rc = s.step();
    if (rc == SQLITE_DONE) return noLongField(env, table, moduleId, id);
    if (rc != SQLITE_ROW) return pushFailure(env, rc, name_, db_);
    if (s.integer(1) != 1) return pushDamaged(env, name_, "a long field is not held as bytes");
    length = static_cast<std::uint64_t>(s.integer(0));
    return 0;
  }

  MsgCode readLong(common::Env& env, std::string_view table, std::uint32_t moduleId,
                   std::uint32_t id, Bytes& bytes) override {
    bytes.clear();
    Stmt s(db_.get(), "SELECT data FROM store_long WHERE tab = ? AND module = ? AND id = ?");
    s.bindBytes(1, table);
    s.bindInt(2, moduleId);
    s.bindInt(3, id);
    int rc = s.step();
    if (rc == SQLITE_DONE) return noLongField(env, table, moduleId, id);
    if (rc != SQLITE_ROW) return pushFailure(env, rc, name_, db_);
    if (s.type(0) != SQLITE_BLOB) return pushDamaged(env, name_, "a long field is not held as bytes");
    std::string_view data = s.bytes(0);
    // Copied out because the view ends with the statement.
    bytes.assign(data.begin(), data.end());
    return 0;
  }

  MsgCode deleteLong(common::Env& env, std::string_view table, std::uint32_t moduleId,
                     std::uint32_t id) override {
    if (MsgCode rc = begin(env)) return rc;
    Stmt s(db_.get(), "DELETE FROM store_long WHERE tab = ? AND module = ? AND id = ?");
    s.bindBytes(1, table);
    s.bindInt(2, moduleId);
    s.bindInt(3, id);
    if (int rc = s.step(); rc != SQLITE_DONE) return pushFailure(env, rc, name_, db_);
    if (sqlite3_changes64(db_.get()) == 0) return noLongField(env, table, moduleId, id);
    return 0;
  }

 private:
  // After a commit or rollback: take the write lock again so no other writer
  // comes in between. When that fails the next write reports it.
  void retake(common::Env& env) {
    // Errors pushed by begin() are taken off again, down to what the caller already had. inTxn_
    // then stays false, and that is what makes the next write try for the lock.
    const int before = env.errors().count();
    begin(env);
    while (env.errors().count() > before) env.errors().pop();
  }

  // A missing table gives NoRows without an error, so each caller decides whether that is one. id
  // and description are set only on Done; pass a null description when it is not wanted.
  Outcome tableId(common::Env& env, std::string_view name, std::int64_t& id,
                  std::string* description) {
    Stmt s(db_.get(), "SELECT id, description FROM store_table WHERE name = ?");
    s.bindBytes(1, name);
    int rc = s.step();
    if (rc == SQLITE_DONE) return Outcome::NoRows;
    if (rc != SQLITE_ROW) {
      pushFailure(env, rc, name_, db_);
      return Outcome::Failed;
    }
    if (s.type(0) != SQLITE_INTEGER || s.type(1) != SQLITE_BLOB) {
      pushDamaged(env, name_, "a table description is unreadable");
      return Outcome::Failed;
    }
    id = s.integer(0);
    if (description) *description = s.bytes(1);
    return Outcome::Done;
  }

  // first is the position of columns[0]: 0 for a new table, the old column count when adding. Rows
  // written before a failure are left for the caller's Atomic to undo.
  MsgCode describeColumns(common::Env& env, std::int64_t id, std::size_t first,
                          std::span<const Column> columns) {
    Stmt s(db_.get(),
           "INSERT INTO store_column(table_id, position, name, type, size) VALUES(?, ?, ?, ?, ?)");
    for (std::size_t i = 0; i < columns.size(); ++i) {
      s.bindInt(1, id);
      s.bindInt(2, static_cast<std::int64_t>(first + i));
      s.bindBytes(3, columns[i].name);
      s.bindInt(4, static_cast<std::uint16_t>(columns[i].type));
      s.bindInt(5, columns[i].size);
      if (int rc = s.step(); rc != SQLITE_DONE) return pushFailure(env, rc, name_, db_);
      s.reset();
    }
    return 0;
  }

  // A match of column 0 with "A" and of column 3 with null gives WHERE c0 = ? AND c3 IS NULL. In
  // SQL, = ? with a bound NULL matches nothing, so null needs its own form and takes no mark.
  static std::string whereClause(std::span<const Match> where) {
    std::string sql;
    for (std::size_t i = 0; i < where.size(); ++i) {
      sql += i ? " AND " : " WHERE ";
      sql += physicalColumn(where[i].column);
      sql += std::holds_alternative<std::monostate>(where[i].value) ? " IS NULL" : " = ?";
    }
    return sql;
  }

  // Must skip the same matches as whereClause(), or values would land on the wrong marks: for "A",
  // null, 5 the number goes to mark 2. The texts are not copied, so where has to outlive the steps
  // of s.
  static void bindWhere(Stmt& s, std::span<const Match> where, int first) {
    for (const Match& m : where)
      if (!std::holds_alternative<std::monostate>(m.value)) s.bindValue(first++, m.value);
  }

  static bool readValue(const Stmt& s, int column, ColumnType type, Value& v) {
    // Taken before the value is fetched, since SQLite's answer is only dependable before a
    // conversion.
    int t = s.type(column);
    // Null is accepted whatever the column's type, as it is on insert.
    if (t == SQLITE_NULL) {
      v = std::monostate{};
      return true;
    }
    switch (valueClass(type)) {
      case ValueClass::Text:
        if (t != SQLITE_BLOB) return false;
        v = std::string(s.bytes(column));
        return true;
      case ValueClass::Number: {
        if (t != SQLITE_INTEGER) return false;
        std::int64_t n = s.integer(column);
        // SQLite integers have 64 bits. Without this test a stored 4294967296 would be cut down to
        // 0.
        if (n < 0 || n > 0xFFFFFFFF) return false;
        v = static_cast<std::uint32_t>(n);
        return true;
      }
      case ValueClass::Date: {
        std::string_view b = s.bytes(column);
        // The exact length keeps the copy below within the blob.
        if (t != SQLITE_BLOB || b.size() != 7) return false;
        DateBytes d;
        std::memcpy(d.data(), b.data(), 7);
        v = d;
        return true;
      }
    }
    return false;
  }

  MsgCode noLongField(common::Env& env, std::string_view table, std::uint32_t moduleId,
                      std::uint32_t id) {
    env.errors().push(codes::kNoLongField,
                      {table, std::to_string(moduleId), std::to_string(id)});
    return codes::kNoLongField;
  }

  Db db_;
  std::string name_;
  bool write_;
  bool inTxn_ = false;
};

// Holds only the path. Each connect() opens a handle of its own, so sessions share nothing but the
// file.
class SqliteFileBackend final : public Backend {
 public:
  explicit SqliteFileBackend(std::string_view path) : path_(path) {}

  const std::string& name() const override { return path_; }

  MsgCode create(common::Env& env) override {
    std::error_code ec;
    auto status = fs::status(path_, ec);
    const bool existed = fs::exists(status);
    if (existed && !fs::is_regular_file(status)) {
      env.errors().push(codes::kCreate, {path_, "it is not a regular file"});
      return codes::kCreate;
    }
    // A file of size 0 is treated like a missing one and gets the schema below.
    if (existed && fs::file_size(path_, ec) > 0) {
      // An existing store is left as it is; anything else is refused.
      Db db;
      if (int rc = db.open(path_, SQLITE_OPEN_READONLY); rc != SQLITE_OK) {
        env.errors().push(codes::kCreate, {path_, db.message()});
        return codes::kCreate;
      }
      configure(db);
      // 0 here means that a readable store was there already; opened read-only, it stays
      // unchanged.
      return checkStore(env, db, path_);
    }
    Db db;
    if (int rc = db.open(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE); rc != SQLITE_OK) {
      env.errors().push(codes::kCreate, {path_, db.message()});
      return codes::kCreate;
    }
    configure(db);
    // The write lock comes before the count, so no other process can add a schema between the
    // count and kSchema.
    int rc = db.exec("BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) {
      int count_rc = SQLITE_OK;
      std::int64_t objects = queryInt(db, "SELECT count(*) FROM sqlite_schema", count_rc);
      if (count_rc == SQLITE_OK && objects != 0) {
        // Someone else made it meanwhile: judge it like any existing file.
        db.exec("ROLLBACK");
        return checkStore(env, db, path_);
      }
      rc = count_rc == SQLITE_OK ? db.exec(kSchema) : count_rc;
      if (rc == SQLITE_OK) rc = db.exec("COMMIT");
      if (rc != SQLITE_OK) db.exec("ROLLBACK");
    }
    if (rc != SQLITE_OK) {
      env.errors().push(codes::kCreate, {path_, db.message()});
      db.reset();
      if (!existed) fs::remove(path_, ec);
      return codes::kCreate;
    }
    return 0;
  }

  std::unique_ptr<Connection> connect(common::Env& env, bool write) override {
    std::error_code ec;
    auto status = fs::status(path_, ec);
    if (!fs::exists(status)) {
      env.errors().push(codes::kNoStore, {path_});
      return nullptr;
    }
    if (!fs::is_regular_file(status)) {
      env.errors().push(codes::kOpen, {path_, "it is not a regular file"});
      return nullptr;
    }
    // SQLite would take an empty file for a new, empty database, so it is refused before being
    // opened.
    if (fs::file_size(path_, ec) == 0) {
      env.errors().push(codes::kNotStore, {path_});
      return nullptr;
    }
    Db db;
    if (int rc = db.open(path_, write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
        rc != SQLITE_OK) {
      env.errors().push(codes::kOpen, {path_, db.message()});
      return nullptr;
    }
    configure(db);
    // Comes before the test for write access, so a write-protected file that is no store gives
    // kNotStore, and Store::open() does not try it again for reading.
    if (checkStore(env, db, path_)) return nullptr;
    // SQLite may open a write-protected file read-only although writing was asked for, so a
    // successful open proves nothing. kReadOnlyFile is the code Store::open() looks for when it
    // falls back to reading.
    if (write && (sqlite3_db_readonly(db.get(), "main") == 1 || ::access(path_.c_str(), W_OK))) {
      env.errors().push(codes::kReadOnlyFile, {path_});
      return nullptr;
    }
    auto c = std::make_unique<SqliteConnection>(std::move(db), path_, write);
    // A writer takes the lock now and not at its first change. When that fails, c is destroyed on
    // return, which closes the file.
    if (write && c->begin(env)) return nullptr;
    return c;
  }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<Backend> sqliteFileBackend(std::string_view path) {
  return std::make_unique<SqliteFileBackend>(path);
}

}  // namespace store
