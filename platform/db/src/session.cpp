#include "db/session.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "catalog.h"
#include "connection.h"
#include "db/data_dir.h"
#include "db/statement.h"
#include "nls/nls.h"

namespace db {

namespace fs = std::filesystem;
using detail::Connection;

std::string_view serverBanner() { return "Halvec Database Release 8.1.7.0.0 - Production"; }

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

Status openStorage(const fs::path& file, sqlite3*& out) {
  // Made by us first, so the file (and its log, which copies the mode) is private.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(err::kDatabaseUnavailable, "cannot open " + file.string());
  ::close(fd);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX,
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
  for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL",
                             "PRAGMA foreign_keys = ON"}) {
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

// Runs a catalog change as DDL does: commit what is open, change, commit.
template <typename F>
Status catalogChange(Connection& c, F&& change) {
  Status st = c.commit();
  if (!st) return st;
  if (!(st = c.beginWrite(false))) return st;
  st = change();
  if (!st) {
    c.rollback();
    return st;
  }
  st = c.commit();
  c.catalogChanged();
  (void)c.refreshPrivileges();
  return st;
}

}  // namespace

Session::Session(std::shared_ptr<Connection> conn) : conn_(std::move(conn)) {}

Session::~Session() {
  if (conn_) conn_->close();
}

Status Session::logon(std::string_view connect, int mode, std::unique_ptr<Session>& out) {
  ConnectSpec spec;
  Status st = parseConnectString(connect, spec);
  if (!st) return st;
  return logon(spec, mode, out);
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
      st = catalogChange(*conn, [&] { return detail::createUser(*conn, osName, nullptr, true); });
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

  conn->setUser(user.name, mode);
  if (!(st = conn->refreshPrivileges())) return st;
  if (((mode & kLogonPrivileged2) && !conn->hasSystemPrivilege("LOGON MODE 2")) ||
      ((mode & kLogonPrivileged4) && !conn->hasSystemPrivilege("LOGON MODE 4")))
    return fail(err::kInsufficientPrivileges, "logon mode " + std::to_string(mode));
  out.reset(new Session(std::move(conn)));
  return {};
}

Status Session::logoff() {
  if (!conn_->isOpen()) return fail(err::kNotLoggedOn);
  Status st = conn_->commit();
  conn_->close();
  return st;
}

const std::string& Session::user() const { return conn_->user(); }
const std::string& Session::database() const { return conn_->database(); }
int Session::mode() const { return conn_->mode(); }

Status Session::commit() { return conn_->commit(); }
Status Session::rollback() { return conn_->rollback(); }
Status Session::savepoint(std::string_view name) { return conn_->savepoint(name); }
Status Session::rollbackTo(std::string_view name) { return conn_->rollbackTo(name); }
bool Session::inTransaction() const { return conn_->inWrite(); }
void Session::setLockTimeout(int milliseconds) { conn_->setLockTimeout(milliseconds); }

bool Session::hasSystemPrivilege(std::string_view privilege) {
  if (!conn_->isOpen() || !conn_->refreshPrivileges()) return false;
  return conn_->hasSystemPrivilege(privilege);
}

Status Session::createUser(std::string_view name, const Secret& password) {
  if (!conn_->isOpen()) return fail(err::kNotLoggedOn);
  if (!hasSystemPrivilege("CREATE USER")) return fail(err::kInsufficientPrivileges);
  return catalogChange(*conn_, [&] { return detail::createUser(*conn_, name, &password, false); });
}

Status Session::alterUserPassword(std::string_view name, const Secret& password) {
  if (!conn_->isOpen()) return fail(err::kNotLoggedOn);
  if (detail::asciiUpper(name) != detail::asciiUpper(user()) && !hasSystemPrivilege("ALTER USER"))
    return fail(err::kInsufficientPrivileges);
  return catalogChange(*conn_, [&] { return detail::setPassword(*conn_, name, password); });
}

Status Session::dropUser(std::string_view name, bool cascade) {
  if (!conn_->isOpen()) return fail(err::kNotLoggedOn);
  if (!hasSystemPrivilege("DROP USER")) return fail(err::kInsufficientPrivileges);
  if (detail::asciiUpper(name) == detail::asciiUpper(user())) return fail(err::kUserLoggedOn);
  return catalogChange(*conn_, [&] { return detail::dropUser(*conn_, name, cascade); });
}

namespace {

Status checkGrantee(Connection& c, std::string_view grantee) {
  if (grantee == "PUBLIC") return {};
  detail::UserRow row;
  Status st = detail::findUser(c, grantee, row);
  if (!st) return st;
  return row.found ? Status{} : fail(err::kUserUnknown, grantee);
}

}  // namespace

Status Session::grantSystemPrivilege(std::string_view privilege, std::string_view grantee,
                                     bool adminOption) {
  if (!conn_->isOpen()) return fail(err::kNotLoggedOn);
  if (!detail::knownSystemPrivilege(privilege)) return Status{990, "missing or invalid privilege"};
  return catalogChange(*conn_, [&] {
    if (!detail::holdsWithAdmin(*conn_, user(), privilege))
      return fail(err::kInsufficientPrivileges);
    Status st = checkGrantee(*conn_, grantee);
    if (!st) return st;
    detail::UserRow row;
    (void)detail::findUser(*conn_, grantee, row);
    return detail::grantSystem(*conn_, privilege, row.found ? row.name : grantee, adminOption);
  });
}

Status Session::revokeSystemPrivilege(std::string_view privilege, std::string_view grantee) {
  if (!conn_->isOpen()) return fail(err::kNotLoggedOn);
  if (!detail::knownSystemPrivilege(privilege)) return Status{990, "missing or invalid privilege"};
  return catalogChange(*conn_, [&] {
    if (!detail::holdsWithAdmin(*conn_, user(), privilege))
      return fail(err::kInsufficientPrivileges);
    detail::UserRow row;
    Status st = detail::findUser(*conn_, grantee, row);
    if (!st) return st;
    return detail::revokeSystem(*conn_, privilege, row.found ? row.name : grantee);
  });
}

namespace {

Status findObject(Connection& c, std::string_view owner, std::string_view object,
                  long long& id, std::string& ownerName) {
  id = 0;
  Status st = c.run(
      R"(SELECT object_id, owner FROM "SYS.OBJECTS"
         WHERE owner = ?1 AND name = ?2 AND type IN ('TABLE', 'VIEW'))",
      {std::string(owner), std::string(object)}, [&](sqlite3_stmt* s) {
        id = sqlite3_column_int64(s, 0);
        ownerName = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
      });
  if (!st) return st;
  return id ? Status{} : fail(err::kNoSuchObject);
}

bool knownObjectPrivilege(std::string_view p) {
  for (auto k : kObjectPrivileges)
    if (k == p) return true;
  return false;
}

}  // namespace

Status Session::grantObjectPrivilege(std::string_view privilege, std::string_view owner,
                                     std::string_view object, std::string_view grantee,
                                     bool grantOption) {
  if (!conn_->isOpen()) return fail(err::kNotLoggedOn);
  if (!knownObjectPrivilege(privilege)) return Status{990, "missing or invalid privilege"};
  return catalogChange(*conn_, [&]() -> Status {
    long long id = 0;
    std::string ownerName;
    Status st = findObject(*conn_, owner, object, id, ownerName);
    if (!st) return st;
    bool may = detail::asciiUpper(ownerName) == detail::asciiUpper(user()) ||
               conn_->hasSystemPrivilege("GRANT ANY OBJECT PRIVILEGE");
    if (!may) {
      st = conn_->run(
          R"(SELECT 1 FROM "SYS.OBJECT_PRIVS" WHERE object_id = ?1 AND grantee = ?2
             AND privilege = ?3 AND grantable = 1)",
          {std::int64_t{id}, user(), std::string(privilege)}, [&](sqlite3_stmt*) { may = true; });
      if (!st) return st;
    }
    if (!may) return fail(err::kInsufficientPrivileges);
    if (!(st = checkGrantee(*conn_, grantee))) return st;
    return conn_->run(
        R"(INSERT INTO "SYS.OBJECT_PRIVS"(object_id, grantee, grantor, privilege, grantable)
           VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(object_id, grantee, privilege)
           DO UPDATE SET grantable = max(grantable, ?5))",
        {std::int64_t{id}, std::string(grantee), user(), std::string(privilege),
         std::int64_t{grantOption ? 1 : 0}});
  });
}

Status Session::revokeObjectPrivilege(std::string_view privilege, std::string_view owner,
                                      std::string_view object, std::string_view grantee) {
  if (!conn_->isOpen()) return fail(err::kNotLoggedOn);
  if (!knownObjectPrivilege(privilege)) return Status{990, "missing or invalid privilege"};
  return catalogChange(*conn_, [&]() -> Status {
    long long id = 0;
    std::string ownerName;
    Status st = findObject(*conn_, owner, object, id, ownerName);
    if (!st) return st;
    const bool any = conn_->hasSystemPrivilege("GRANT ANY OBJECT PRIVILEGE");
    bool had = false;
    st = conn_->run(
        R"(DELETE FROM "SYS.OBJECT_PRIVS" WHERE object_id = ?1 AND grantee = ?2
           AND privilege = ?3 AND (grantor = ?4 OR ?5) RETURNING 1)",
        {std::int64_t{id}, std::string(grantee), std::string(privilege), user(),
         std::int64_t{any ? 1 : 0}},
        [&](sqlite3_stmt*) { had = true; });
    if (!st) return st;
    return had ? Status{} : Status{1927, "cannot revoke privileges you did not grant"};
  });
}

Status Session::execute(std::string_view sql) {
  Statement stmt;
  Status st = stmt.prepare(*this, sql);
  if (!st) return st;
  return stmt.execute();
}

}  // namespace db
