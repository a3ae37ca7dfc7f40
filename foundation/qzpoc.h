// The database connection block of a session: the main connection, the
// second (debug) connection and the default slot that stands for no
// connection. A connection is a database session (db::Session); the block
// derives from each the host through which cursors and the engine reach it.
//
// Passwords: a connect string's password goes to the database only. It is
// parsed into guarded memory, wiped after the logon on every path, and never
// kept, shown, logged or returned; error texts never quote it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "db/secret.h"
#include "db/session.h"
#include "db/status.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

// A host: the older interface's connection; connected while it has a session.
struct qzpochost {
  db::Session* session = nullptr;
};

// The call interface's environment and error handles.
struct qzpocenv {
  std::uint32_t mode = 2;
};
struct qzpocerr {
  db::Status last;  // the last failure reported through the handle
};

struct qzpocslot {
  db::Session* service = nullptr;  // none: the slot has no connection
  std::unique_ptr<qzpochost> host; // the slot's own host while it has one
};

class qzpoc {
 public:
  qzpcx* owner = nullptr;
  qzpocenv* envHandle = nullptr;
  qzpocerr* errHandle = nullptr;
  std::unique_ptr<qzpocenv> ownEnv;
  std::unique_ptr<qzpocerr> ownErr;
  qzpocslot main, second, dflt;
  // Sessions this block logged on; freed when they are logged off.
  std::vector<std::unique_ptr<db::Session>> owned;
};

// Connection property descriptor: one mask word, one slot per bit position.
enum : std::uint32_t {
  kQzpocEnv = 0x1, kQzpocErr = 0x2, kQzpocMain = 0x4, kQzpocSecond = 0x8, kQzpocMode = 0x20,
};
struct qzpocattrs {
  std::uint32_t mask = 0;
  qzpocenv* envHandle = nullptr;
  qzpocerr* errHandle = nullptr;
  db::Session* main = nullptr;
  db::Session* second = nullptr;
  std::uintptr_t unused = 0;
  std::uint32_t mode = 0;
};

std::unique_ptr<qzpoc> qzpoccreate(common::Env& env, qzpcx& cx, const qzpocattrs& attrs);
// Logs off what the session owns (reporting a failed commit) and frees the
// session's block; 0 or the first error.
common::MsgCode qzpocdestroy(common::Env& env, qzpcx& cx);
common::MsgCode qzpocset(common::Env& env, qzpoc& block, const qzpocattrs& attrs);
common::MsgCode qzpocget(common::Env& env, const qzpoc& block, qzpocattrs& attrs);

// Parts of a connect string; absent parts are empty optionals (the password
// is present, maybe empty, or absent).
struct qzpocconnparts {
  std::optional<std::string> user;
  std::optional<db::Secret> password;
  std::optional<std::string> database;
};
common::MsgCode qzpocconnstrparse(common::Env& env, std::string_view connect,
                                  qzpocconnparts& out);

// Logs on and makes the connection the main one (which 0) or the second one.
common::MsgCode qzpoclogon(common::Env& env, qzpcx& cx, std::string_view connect, int mode,
                           int which);
// The two halves of qzpoclogon, for a caller that must keep its connection
// until the new logon is known to succeed: the database session of the
// connect string, not yet the session's; then that session made the main
// (which 0) or the second connection.
common::MsgCode qzpoclogonopen(common::Env& env, qzpcx& cx, std::string_view connect, int mode,
                               std::unique_ptr<db::Session>& out);
common::MsgCode qzpoclogonplace(common::Env& env, qzpcx& cx, std::unique_ptr<db::Session> session, int which);
// Opens the second connection as a companion of the main one: the same
// user, database and logon mode, without the password (which is not kept).
common::MsgCode qzpoclogoncompanion(common::Env& env, qzpcx& cx);
// Logs off both connections as far as the session owns them. The main
// connection's open work is committed first; a failed commit is rolled
// back and reported (qzpoc 13), and the log-off still goes on.
common::MsgCode qzpocl0logoff(common::Env& env, qzpcx& cx);
int qzpocisconnected(common::Env& env, qzpcx& cx, int which);
// The call-interface flag of the current connection (mode bit 0x8000).
common::MsgCode qzpocchkdbklogon(common::Env& env, qzpcx& cx, int& flag);
// The database user name of the second connection, else of the main one.
common::MsgCode qzpocorauser(common::Env& env, qzpcx& cx, std::string& user);
common::MsgCode qzpocsigmode(common::Env& env, qzpcx& cx);
// The name of the object the last DDL statement of the main connection
// made; qzpoc 9 without a connection, qzpoc 12 when the database gives none.
common::MsgCode qzpoclastddlname(common::Env& env, qzpcx& cx, std::string& name);
// The block's handles, both connections and the call-interface flag (0 or
// 0x8000).
struct qzpocdbkenv {
  qzpocenv* envHandle = nullptr;
  qzpocerr* errHandle = nullptr;
  db::Session* main = nullptr;
  db::Session* second = nullptr;
  std::uint32_t flag = 0;
};
common::MsgCode qzpocgetdbkenv(common::Env& env, qzpcx& cx, qzpocdbkenv& out);
// The server's packed version (major<<24 | minor<<20 | release<<12 |
// patch<<8 | port), 0 when it cannot be read.
std::uint32_t qzpocserverversion(common::Env& env, qzpcx& cx);
// Packs the first version found in a banner; 0 when it holds no digit.
std::uint32_t qzpocparseversion(std::string_view banner);
// Modes: 0 =, 1 <, 2 <=, 3 >, 4 >=, 5 in [min(a,b), max(a,b)); a server
// version of 0 makes every mode false.
int qzpocvcompare(common::Env& env, qzpcx& cx, std::uint32_t a, std::uint32_t b, int mode);
int qzpocvcompareversion(std::uint32_t server, std::uint32_t a, std::uint32_t b, int mode);
// Pushes the error of a failed database call (qzpoc 11 with its text);
// 0 for success.
common::MsgCode qzpocerrpush(common::Env& env, qzpocerr* err, const db::Status& status);

inline constexpr common::MsgCode kQzpocNoEnv = common::msgcode("qzpoc", 1);
inline constexpr common::MsgCode kQzpocBadConnect = common::msgcode("qzpoc", 8);
inline constexpr common::MsgCode kQzpocNoService = common::msgcode("qzpoc", 9);
inline constexpr common::MsgCode kQzpocNoUser = common::msgcode("qzpoc", 10);
inline constexpr common::MsgCode kQzpocClient = common::msgcode("qzpoc", 11);
inline constexpr common::MsgCode kQzpocNoDdlName = common::msgcode("qzpoc", 12);
inline constexpr common::MsgCode kQzpocCommit = common::msgcode("qzpoc", 13);

}  // namespace qz
