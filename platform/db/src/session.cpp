// A logged-on user of one database: its own SQLite connection, its transaction and savepoints.
#include "db/session.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "admin.h"
#include "catalog.h"
#include "connection.h"
#include "db/data_dir.h"
#include "db/debug_link.h"
#include "db/statement.h"
#include "db/version.h"
#include "nls/nls.h"

namespace db {

namespace fs = std::filesystem;
using detail::Connection;

namespace {
std::string& bannerInUse() {
  static std::string banner;
  return banner;
}
}  // namespace

std::string_view serverBanner() {
  const std::string& set = bannerInUse();
  return set.empty() ? std::string_view("Halvec Database Release 8.1.7.0.0 - Production") : std::string_view(set);
}

void setServerBanner(std::string_view banner) { bannerInUse() = std::string(banner); }

namespace {

std::string osUserName(uid_t uid) {
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found) return {};
  return found->pw_name;
}

// The database user an operating-system user logs on as with "/".
std::string externalName(uid_t uid) { return detail::asciiUpper(osUserName(uid)); }

// Unquoted user names fold to upper case; "Name" keeps its case.
std::string logonName(std::string_view written) {
  if (written.size() >= 2 && written.front() == '"' && written.back() == '"')
    return std::string(written.substr(1, written.size() - 2));
  return nls::toUpper(written);
}

Status makeFolder(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return {};
  if (!dir.parent_path().empty() && dir.parent_path() != dir) {
    Status st = makeFolder(dir.parent_path());
    if (!st) return st;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(err::kDatabaseUnavailable, "cannot create the folder " + dir.string());
  return {};
}

// Page caches without a bulk block. By default SQLite gives every page
// cache, and so every temporary b-tree a statement opens (IN lists,
// sorting, DISTINCT, automatic indexes), an 87 KB block up front and frees
// it when the statement ends. Freed at the top of the heap, that block
// makes the C library hand the memory back to the system, and the next
// statement faults it in again: a few hundred small dictionary queries
// then spend more time in the kernel than in SQLite. Pages taken one by
// one as needed are reused from the heap's free lists. The setting is
// SQLite's own and can only be made before SQLite starts in this process;
// when another part of the process has started it first, it stays as it
// is and nothing else changes.
// Nor does SQLite count its memory: the count takes a process-wide mutex
// on every allocation (a few per row of a sort or of an exact SQL
// function's result), and nothing here reads it.
void configureStorageMemory() {
  static const int once = [] {
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, static_cast<void*>(nullptr), 0, 0);
    return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  }();
  (void)once;
}

// A database file that exists but is shorter than a database header, with
// no write-ahead log holding its pages, is damaged (cut short): SQLite
// would take it for a new database and write an empty catalog over what is
// left. It is refused instead, and left as it is. A new database has its
// header written as it is opened (the journal mode is set at once), so a
// file of ours is this short only for that moment.
Status checkExisting(const fs::path& file) {
  constexpr std::uintmax_t kHeaderSize = 100;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size >= kHeaderSize) return {};
  fs::path log = file;
  log += "-wal";
  const std::uintmax_t logSize = fs::file_size(log, ec);
  if (!ec && logSize > 0) return {};
  return fail(err::kDatabaseUnavailable, "file is not a database: " + file.string() + " holds " +
                                             std::to_string(size) + (size == 1 ? " byte" : " bytes"));
}

Status openStorage(const fs::path& file, sqlite3*& out) {
  configureStorageMemory();
  // Made by us first, so the file (and its log, which copies the mode) is
  // private. Only a file that does not exist yet is opened here: closing a
  // descriptor of a file drops every lock this process holds on it, so
  // opening and closing one that another connection of the process has open
  // would take away that connection's shared lock. Another process could
  // then remove the log under it and start a new one, and that connection
  // would go on reading the removed log (missing what others commit, or
  // writing where nobody reads).
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    return fail(err::kDatabaseUnavailable, "cannot open " + file.string());
  } else if (Status st = checkExisting(file); !st) {
    return st;
  }
  sqlite3* db = nullptr;
  // A session is used by one thread at a time (a native may run on the
  // thread that waits for it, never beside it), so the connection takes no
  // mutex of its own; the storage's shared state keeps its locks.
  int rc = sqlite3_open_v2(file.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    Status st = fail(err::kDatabaseUnavailable, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return st;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  // A double-quoted name is always a name, never a string literal.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_busy_timeout(db, 60000);
  // LIKE tells upper from lower case, as the dialect defines it.
  for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL",
                             "PRAGMA foreign_keys = ON", "PRAGMA case_sensitive_like = ON"}) {
    rc = sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      Status st = fail(err::kDatabaseUnavailable, sqlite3_errmsg(db));
      sqlite3_close_v2(db);
      return st;
    }
  }
  out = db;
  return {};
}

}  // namespace

Session::Session(std::shared_ptr<Connection> conn) : conn_(std::move(conn)) {
  static std::atomic<std::uint64_t> next{1};
  serial_ = next.fetch_add(1, std::memory_order_relaxed);
  conn_->setSession(this);
}

Session::~Session() {
  detail::forgetDebugLinks(*this);
  attachment_.reset();  // its statements end before the connection does
  if (conn_) conn_->setSession(nullptr);
  if (conn_) conn_->close();
}

Status Session::logon(std::string_view connect, int mode, std::unique_ptr<Session>& out) {
  ConnectSpec spec;
  Status st = parseConnectString(connect, spec);
  if (!st) return st;
  return logon(spec, mode, out);
}

// The last step of a logon: the connection takes the user and its
// privileges; a user logging on with a password needs CREATE SESSION, and a
// privileged logon mode must be granted. An external user ("/") is the
// operating-system owner of the data directory, who holds its files anyway:
// refusing it would protect nothing and could lock the owner out of its own
// data.
static Status admit(Connection& conn, const detail::UserRow& user, int mode) {
  conn.setUser(user.name, mode);
  if (Status st = conn.refreshPrivileges(); !st) return st;
  if (!user.external && !conn.hasSystemPrivilege("CREATE SESSION")) {
    Status refused = fail(err::kNoCreateSession);
    refused.text = "user " + user.name + " lacks CREATE SESSION privilege; logon denied";
    return refused;
  }
  if (((mode & kLogonPrivileged2) && !conn.hasSystemPrivilege("LOGON MODE 2")) ||
      ((mode & kLogonPrivileged4) && !conn.hasSystemPrivilege("LOGON MODE 4")))
    return fail(err::kInsufficientPrivileges, "logon mode " + std::to_string(mode));
  return {};
}

Status Session::logon(ConnectSpec& spec, int mode, std::unique_ptr<Session>& out) {
  struct Wipe {
    ConnectSpec& spec;
    ~Wipe() { spec.password.wipe(); }
  } wipe{spec};
  out.reset();
  if (mode != kLogonNormal && mode != kLogonPrivileged2 && mode != kLogonPrivileged4 &&
      mode != (kLogonPrivileged2 | kLogonPrivileged4))
    return fail(err::kBadLogonMode);

  const std::string name = spec.hasDatabase ? spec.database : std::string(kDefaultDatabase);
  fs::path folder;
  Status st = databaseFolder(name, folder);
  if (!st) return st;
  const fs::path dataDir = dataDirectory();
  const fs::path file = folder / "data.db";

  // "/" is for the operating-system user who owns the data directory.
  const uid_t me = ::geteuid();
  struct stat dirInfo {};
  const bool haveDataDir = ::stat(dataDir.c_str(), &dirInfo) == 0;
  const bool ownsData = !haveDataDir || dirInfo.st_uid == me;

  std::error_code ec;
  if (!fs::exists(file, ec)) {
    if (!spec.external)
      return fail(err::kDatabaseUnavailable,
                  "database " + name + " does not exist; logging on with \"/\" creates it");
    if (!ownsData) return fail(err::kLogonDenied);
    if (!(st = makeFolder(folder))) return st;
  }

  sqlite3* raw = nullptr;
  if (!(st = openStorage(file, raw))) return st;
  auto conn = std::make_shared<Connection>(raw, name);
  struct stat ownerInfo {};
  const uid_t owner = ::stat(dataDir.c_str(), &ownerInfo) == 0 ? ownerInfo.st_uid : me;
  // The owner of the data directory becomes the first user (when its name can be one).
  std::string first = externalName(owner);
  if (!detail::validUserName(first)) first.clear();
  if (!(st = detail::ensureCatalog(*conn, first))) return st;

  detail::UserRow user;
  if (spec.external) {
    const std::string osName = externalName(me);
    if (!ownsData || osName.empty() || !detail::validUserName(osName))
      return fail(err::kLogonDenied);
    if (!(st = detail::findUser(*conn, osName, user))) return st;
    if (!user.found) {
      st = detail::catalogChange(*conn, [&] { return detail::createUser(*conn, osName, nullptr, true); });
      if (!st) return st;
      user.found = user.external = true;
      user.name = osName;
    }
    if (!user.external) return fail(err::kLogonDenied);
  } else {
    const std::string wanted = logonName(spec.user);
    if (!(st = detail::findUser(*conn, wanted, user))) return st;
    if (!user.found || user.external || user.hash.empty()) {
      detail::verifyAgainstNothing(spec.password);
      return fail(err::kLogonDenied);
    }
    if (!detail::verifyPassword(user.hash, spec.password)) return fail(err::kLogonDenied);
  }
  spec.password.wipe();

  if (!(st = admit(*conn, user, mode))) return st;
  out.reset(new Session(std::move(conn)));
  return {};
}

Status Session::companion(std::unique_ptr<Session>& out) const {
  out.reset();
  if (!conn_->isOpen()) return fail(err::kNotLoggedOn);
  fs::path folder;
  Status st = databaseFolder(conn_->database(), folder);
  if (!st) return st;
  sqlite3* raw = nullptr;
  if (!(st = openStorage(folder / "data.db", raw))) return st;
  auto conn = std::make_shared<Connection>(raw, conn_->database());
  detail::UserRow user;
  if (!(st = detail::findUser(*conn, conn_->sessionUser(), user))) return st;
  if (!user.found) return fail(err::kLogonDenied);
  const int mode = conn_->mode();
  if (!(st = admit(*conn, user, mode))) return st;
  out.reset(new Session(std::move(conn)));
  return {};
}

Status Session::logoff() {
  if (!conn_->isOpen()) return fail(err::kNotLoggedOn);
  Status st = conn_->commit();
  conn_->close();
  return st;
}

const std::string& Session::user() const { return conn_->sessionUser(); }
const std::string& Session::currentUser() const { return conn_->user(); }

std::string Session::actAs(std::string owner) { return conn_->actAs(std::move(owner)); }

Session::ActingUser::ActingUser(Session& session, std::string owner)
    : conn_(session.conn_), before_(conn_->actAs(std::move(owner))) {}

Session::ActingUser::~ActingUser() { conn_->actAs(std::move(before_)); }
const std::string& Session::database() const { return conn_->database(); }
int Session::mode() const { return conn_->mode(); }

Status Session::commit() { return conn_->commit(); }
Status Session::rollback() { return conn_->rollback(); }
Status Session::savepoint(std::string_view name) { return conn_->savepoint(name); }
Status Session::rollbackTo(std::string_view name) { return conn_->rollbackTo(name); }
bool Session::inTransaction() const { return conn_->inWrite(); }
std::uint64_t Session::transactionNumber() const { return conn_->writeNumber(); }
void Session::setLockTimeout(int milliseconds) { conn_->setLockTimeout(milliseconds); }

bool Session::hasSystemPrivilege(std::string_view privilege) {
  if (!conn_->isOpen() || !conn_->refreshPrivileges()) return false;
  return conn_->hasSystemPrivilege(privilege);
}

Status Session::createUser(std::string_view name, const Secret& password) {
  return detail::adminCreateUser(*conn_, name, password);
}
Status Session::alterUserPassword(std::string_view name, const Secret& password) {
  return detail::adminAlterUserPassword(*conn_, name, password);
}
Status Session::dropUser(std::string_view name, bool cascade) {
  return detail::adminDropUser(*conn_, name, cascade);
}
Status Session::grantSystemPrivilege(std::string_view privilege, std::string_view grantee,
                                     bool adminOption) {
  return detail::adminGrantSystem(*conn_, privilege, grantee, adminOption);
}
Status Session::revokeSystemPrivilege(std::string_view privilege, std::string_view grantee) {
  return detail::adminRevokeSystem(*conn_, privilege, grantee);
}
Status Session::grantObjectPrivilege(std::string_view privilege, std::string_view owner,
                                     std::string_view object, std::string_view grantee,
                                     bool grantOption) {
  return detail::adminGrantObject(*conn_, privilege, owner, object, grantee, grantOption);
}
Status Session::revokeObjectPrivilege(std::string_view privilege, std::string_view owner,
                                      std::string_view object, std::string_view grantee) {
  return detail::adminRevokeObject(*conn_, privilege, owner, object, grantee);
}

std::string Session::setting(std::string_view name) const {
  const auto& all = conn_->state().settings;
  auto it = all.find(std::string(name));
  return it == all.end() ? std::string() : it->second;
}

Status Session::execute(std::string_view sql) {
  Statement stmt;
  Status st = stmt.prepare(*this, sql);
  if (!st) return st;
  return stmt.execute();
}

void Session::setInterruptCheck(std::function<bool()> check) { conn_->setInterruptCheck(std::move(check)); }

bool Session::interruptRequested() { return conn_->interruptRequested(); }

bool Session::interrupted() const { return conn_->interrupted(); }

Session::Aside::Aside(Session& s) : s_(s) {
  const detail::Connection::RunState was = s.conn_->setAside();
  running_ = was.running;
  interrupted_ = was.interrupted;
  held_ = was.held;
  since_ = was.since;
}

Session::Aside::~Aside() { s_.conn_->putBack({running_, interrupted_, held_, since_}); }

}  // namespace db
