// The statement interface: an environment, a server attach and a user
// session joined in a service context, statements with caller buffers, and
// an error record filled by every call that fails.
//
//   db::Environment env;
//   db::ErrorRecord err;
//   db::Server server;          server.attach("", err);            // default database
//   db::UserSession user;       user.setUser("SCOTT"); user.setPassword("tiger");
//   db::ServiceContext svc;     svc.setServer(server);
//   svc.beginSession(user, db::Credentials::Password, 0, err);
//   db::ClientStatement stmt;   stmt.prepare("select ...", err);
//   stmt.defineByPos(1, buffer, err);  stmt.execute(svc, 0, err);  stmt.fetch(1, err);
//
// Every call answers a CallStatus; on Error the record holds the number and
// its message.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/cursor.h"
#include "db/external.h"
#include "db/secret.h"
#include "db/statement.h"
#include "db/status.h"

namespace db {

class Host;
class Session;

enum class CallStatus : int {
  Success = 0,
  SuccessWithInfo = 1,  // done; the record says what to know (a value cut)
  NoData = 100,         // a fetch found no more rows
  Error = -1,           // the record holds the error
  InvalidHandle = -2,   // a handle used before it was set up
};

// The last error of a call: number and message, at most 511 bytes of text.
class ErrorRecord {
 public:
  static constexpr std::size_t kSize = 512;
  void set(const Status& st);
  void clear();
  int code() const { return code_; }
  std::string_view text() const { return {text_.data(), size_}; }
  // Copies the message into the caller's buffer (cut, NUL-terminated) and answers the number.
  int get(std::span<char> buffer) const;

 private:
  int code_ = 0;
  std::array<char, kSize> text_{};
  std::size_t size_ = 0;
};

// The environment the handles belong to. It holds the mode it was made with
// and the record of errors raised while no other record is at hand.
class Environment {
 public:
  explicit Environment(int mode = 0) : mode_(mode) {}
  int mode() const { return mode_; }
  ErrorRecord& errors() { return errors_; }

 private:
  int mode_;
  ErrorRecord errors_;
};

// Which database a session will use: "" is the default one.
class Server {
 public:
  CallStatus attach(std::string_view database, ErrorRecord& err);
  CallStatus detach(ErrorRecord& err);
  bool attached() const { return attached_; }
  const std::string& database() const { return database_; }

 private:
  bool attached_ = false;
  std::string database_;
};

enum class Credentials : int { Password = 1, External = 2 };

// The user a session begins as. The password is kept in guarded memory and
// wiped once a session has begun with it.
class UserSession {
 public:
  void setUser(std::string_view name) { user_ = name; }
  void setPassword(std::string_view password) { password_ = Secret(password); }
  const std::string& user() const { return user_; }

 private:
  friend class ServiceContext;
  std::string user_;
  Secret password_;
};

// A server and a user session joined: the connection statements execute on.
class ServiceContext {
 public:
  ServiceContext();
  ~ServiceContext();
  ServiceContext(const ServiceContext&) = delete;
  ServiceContext& operator=(const ServiceContext&) = delete;

  void setServer(const Server& server) { server_ = &server; }
  // Logs on as `user` on the server's database; mode 0, 2 or 4.
  CallStatus beginSession(UserSession& user, Credentials credentials, int mode, ErrorRecord& err);
  // Commits open work and ends the session.
  CallStatus endSession(ErrorRecord& err);
  bool connected() const;
  Session* session() { return session_.get(); }
  std::shared_ptr<Session> sharedSession() { return session_; }

  CallStatus commit(ErrorRecord& err);
  CallStatus rollback(ErrorRecord& err);

  // The server's banner into the caller's buffer, and its packed version.
  CallStatus serverVersion(std::span<char> buffer, ErrorRecord& err);
  std::uint32_t packedVersion() const;

  // A host of the cursor interface over this context's session.
  CallStatus host(Host& out, ErrorRecord& err);

 private:
  const Server* server_ = nullptr;
  std::shared_ptr<Session> session_;
};

// A statement of the statement interface. Binds and defines are the
// caller's buffers; binds are read at each execute. Prepare only keeps the
// text: it is compiled at the first execute on a service context.
class ClientStatement {
 public:
  ClientStatement();
  ~ClientStatement();
  ClientStatement(const ClientStatement&) = delete;
  ClientStatement& operator=(const ClientStatement&) = delete;

  CallStatus prepare(std::string_view sql, ErrorRecord& err);
  CallStatus bindByPos(int position, const ValueBuffer& buffer, ErrorRecord& err);
  CallStatus bindByName(std::string_view name, const ValueBuffer& buffer, ErrorRecord& err);
  CallStatus defineByPos(int position, const ValueBuffer& buffer, ErrorRecord& err,
                         const RowLayout& layout = {});
  // Runs the statement. For a query, `iterations` rows are fetched at once
  // (0: none; the query is only opened and described).
  CallStatus execute(ServiceContext& svc, int iterations, ErrorRecord& err);
  // Up to `rows` rows into the defines: NoData when the data ended first
  // (rowsFetched() tells how many came), SuccessWithInfo when a value was cut.
  CallStatus fetch(int rows, ErrorRecord& err);

  // Attributes, known after execute.
  int columnCount() const;
  CallStatus column(int position, ColumnInfo& out, ErrorRecord& err) const;
  long long rowCount() const;
  int rowsFetched() const { return fetched_; }

 private:
  struct PendingBind {
    int position;
    std::string name;
    ValueBuffer buffer;
  };
  struct PendingDefine {
    int position;
    ValueBuffer buffer;
    RowLayout layout;
  };
  CallStatus failWith(const Status& st, ErrorRecord& err) const;
  CallStatus afterFetch(const Status& st, ErrorRecord& err);

  std::string sql_;
  bool prepared_ = false;
  std::shared_ptr<Session> parsedOn_;
  std::unique_ptr<Cursor> cursor_;
  std::vector<PendingBind> binds_;
  std::vector<PendingDefine> defines_;
  int fetched_ = 0;
};

}  // namespace db
