// A logged-on user of one database: its own SQLite connection, its
// transaction and savepoints, and the typed administrative operations.
//
// Transactions: statements that only read run on their own, each seeing the
// latest committed data. The first statement that writes takes the
// database's write lock (waiting up to the lock timeout for another
// session's commit, or failing at once with NOWAIT: err::kResourceBusy) and
// holds it until COMMIT or ROLLBACK. So two sessions never see each other's
// uncommitted rows, and a second writer waits for the first. Locking is by
// database, the unit SQLite locks. DDL commits before and after itself.
//
// Ending a session without logoff() rolls its open transaction back;
// logoff() commits it first.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/connect_string.h"
#include "db/secret.h"
#include "db/status.h"

namespace db {

namespace detail { class Connection; }
class Statement;

// Logon modes: 0 normal; 2 and 4 the two privileged modes (6 asks for both),
// open only to users granted "LOGON MODE 2" / "LOGON MODE 4".
inline constexpr int kLogonNormal = 0;
inline constexpr int kLogonPrivileged2 = 2;
inline constexpr int kLogonPrivileged4 = 4;

// The system privileges the catalog knows. A new database's first user (the
// operating-system user who owns the data directory, logged on with "/")
// holds every one of them with the admin option.
inline constexpr std::string_view kSystemPrivileges[] = {
    "CREATE SESSION",    "CREATE USER",         "ALTER USER",         "DROP USER",
    "CREATE TABLE",      "CREATE ANY TABLE",    "ALTER ANY TABLE",    "DROP ANY TABLE",
    "SELECT ANY TABLE",  "INSERT ANY TABLE",    "UPDATE ANY TABLE",   "DELETE ANY TABLE",
    "CREATE VIEW",       "CREATE ANY VIEW",     "DROP ANY VIEW",      "CREATE ANY INDEX",
    "DROP ANY INDEX",    "CREATE SEQUENCE",     "CREATE PROCEDURE",   "CREATE ANY PROCEDURE",
    "DROP ANY PROCEDURE", "EXECUTE ANY PROCEDURE", "CREATE TRIGGER",  "GRANT ANY PRIVILEGE",
    "GRANT ANY OBJECT PRIVILEGE", "CREATE PUBLIC SYNONYM", "DROP PUBLIC SYNONYM",
    "LOGON MODE 2", "LOGON MODE 4", "CREATE ANY TRIGGER", "DEBUG ANY SESSION"};

// Object privileges on tables and views.
inline constexpr std::string_view kObjectPrivileges[] = {"SELECT", "INSERT", "UPDATE", "DELETE"};

// The version banner; the version is its first run of digits.
std::string_view serverBanner();

class Session {
 public:
  // Logs on with a connect string. The password is held only in guarded
  // memory and wiped before this returns, on every path. An unknown user, a
  // wrong password and an external logon by someone who does not own the
  // data directory all get the same err::kLogonDenied; a user with the right
  // password but without CREATE SESSION gets err::kNoCreateSession (an
  // external "/" logon, the data directory's owner, needs no grant). The
  // caller's own copy of the text is the caller's to wipe (wipeBytes).
  //
  // A database that does not exist yet is made by the first "/" logon of
  // the operating-system user who owns the data directory; a password logon
  // to it gets err::kDatabaseUnavailable. A "/" user missing from an existing
  // database is added as an external user without privileges.
  static Status logon(std::string_view connect, int mode, std::unique_ptr<Session>& out);
  // The same with a parsed connect string; its password is wiped.
  static Status logon(ConnectSpec& spec, int mode, std::unique_ptr<Session>& out);
  // A second session of this one's user, database and mode, opened on the
  // strength of this logon (no password is asked again or kept). A user
  // dropped since, or one that lost a logon mode, is refused as at logon.
  Status companion(std::unique_ptr<Session>& out) const;

  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Commits open work and ends the session; later calls get err::kNotLoggedOn.
  Status logoff();

  // The user who logged on.
  const std::string& user() const;
  // The user whose schema unqualified names resolve in and whose privileges
  // are checked: the owner of the stored code running, else user().
  const std::string& currentUser() const;
  // Makes `owner` the current user (empty: the session user) and answers
  // the one before, which the caller puts back (ActingUser does both).
  std::string actAs(std::string owner);
  // Stored code runs with its owner's rights: while one of these lives,
  // `owner` is the current user (empty: the session user); the one before
  // comes back when it goes, also when the code raised.
  class ActingUser {
   public:
    ActingUser(Session& session, std::string owner);
    ~ActingUser();
    ActingUser(const ActingUser&) = delete;
    ActingUser& operator=(const ActingUser&) = delete;

   private:
    std::shared_ptr<detail::Connection> conn_;
    std::string before_;
  };
  const std::string& database() const;
  int mode() const;

  Status commit();
  Status rollback();
  Status savepoint(std::string_view name);
  Status rollbackTo(std::string_view name);
  bool inTransaction() const;
  // Counts the write transactions this session began: the same number while
  // inTransaction() means the same transaction (which no DDL has ended, and
  // in which no other session can change the schema).
  std::uint64_t transactionNumber() const;
  // How long a writer waits for another session's lock, in milliseconds.
  void setLockTimeout(int milliseconds);

  // Users. Names are taken exactly as given (callers fold unquoted names to
  // upper case); passwords only ever reach the catalog as salted slow hashes.
  Status createUser(std::string_view name, const Secret& password);
  Status alterUserPassword(std::string_view name, const Secret& password);
  Status dropUser(std::string_view name, bool cascade);

  // Privileges. Grantee "PUBLIC" stands for every user.
  Status grantSystemPrivilege(std::string_view privilege, std::string_view grantee,
                              bool adminOption);
  Status revokeSystemPrivilege(std::string_view privilege, std::string_view grantee);
  Status grantObjectPrivilege(std::string_view privilege, std::string_view owner,
                              std::string_view object, std::string_view grantee,
                              bool grantOption);
  Status revokeObjectPrivilege(std::string_view privilege, std::string_view owner,
                               std::string_view object, std::string_view grantee);
  bool hasSystemPrivilege(std::string_view privilege);

  // A setting made by ALTER SESSION SET name = value (name upper case);
  // empty when never set.
  std::string setting(std::string_view name) const;

  // Runs one statement without binds or rows (a convenience over Statement).
  Status execute(std::string_view sql);

  detail::Connection& connection() { return *conn_; }

  // Asked now and then while a statement of this session runs (its SQL and
  // the stored code it calls), once it has run for a tenth of a second: the
  // host's moment, and true to end the statement, which then fails with
  // err::kCancelled and leaves the session ready for the next one. While
  // the check runs, the session refuses statements (err::kResourceBusy).
  void setInterruptCheck(std::function<bool()> check);
  // Whether the running statement is to end (stored code asks it).
  bool interruptRequested();
  // Whether the last statement ended on such a request.
  bool interrupted() const;
  // While the running statement's stored code stands stopped (a debugger's
  // stop), statements run there are statements of their own: a request
  // that ends one of them ends it alone, and the stopped statement goes on
  // as it was once the guard is gone.
  class Aside {
   public:
    explicit Aside(Session& s);
    ~Aside();
    Aside(const Aside&) = delete;
    Aside& operator=(const Aside&) = delete;

   private:
    Session& s_;
    int running_;
    bool interrupted_;
    bool held_;
    std::chrono::steady_clock::time_point since_;
  };

  // Marks a connection that reaches its data through the non-native
  // adapter; the host program sets it, the built-in packages read it.
  void setNonNative(bool on) { nonNative_ = on; }
  bool nonNative() const { return nonNative_; }

  // State a higher layer keeps with this session (the engine's runners of
  // stored code); destroyed with the session, before its connection.
  std::shared_ptr<void>& attachment() { return attachment_; }

  // Where the last exception that left stored code was raised: one frame
  // per subprogram or block, innermost first, as the stored code's runner
  // set it. Taking it empties it, so a later failure never shows a stale one.
  struct ErrorFrame {
    std::string unit;  // PKG.PROC, a subprogram's name, or empty for a block
    std::uint32_t line = 0;
  };
  void setErrorTrace(std::vector<ErrorFrame> frames) { errorTrace_ = std::move(frames); }
  std::vector<ErrorFrame> takeErrorTrace() { return std::exchange(errorTrace_, {}); }

  // A number no other session of this process has had: it tells this
  // session apart from one made later at the same address (a holder of a
  // bare pointer checks it before use).
  std::uint64_t serial() const { return serial_; }

 private:
  explicit Session(std::shared_ptr<detail::Connection> conn);
  friend class Statement;
  std::shared_ptr<detail::Connection> conn_;
  std::shared_ptr<void> attachment_;
  std::vector<ErrorFrame> errorTrace_;
  bool nonNative_ = false;
  std::uint64_t serial_;
};

}  // namespace db
