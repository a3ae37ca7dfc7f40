// A host connection of the older cursor interface: one logged-on session and
// its cursors, named by numbers the host gives out. Every call answers 0 or
// the error number; the host keeps the last error for lastMessage().
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "db/connect_string.h"
#include "db/cursor.h"
#include "db/external.h"
#include "db/statement.h"
#include "db/status.h"

namespace db {

class Session;

// The status record of a host: what its last statement did. Function codes
// name the statement by its leading keyword: 1 CREATE, 3 INSERT, 4 SELECT,
// 5 UPDATE, 9 DELETE, 12 DROP, 15 ALTER, 17 GRANT, 18 REVOKE, 26 LOCK,
// 44 COMMIT, 45 ROLLBACK, 46 SAVEPOINT, 47 an anonymous block, 170 CALL,
// 0 anything else. The database does not locate errors inside a
// statement's text, so errorPosition stays 0.
struct HostStatus {
  long long rows = 0;            // rows processed by the last statement
  std::int16_t errorPosition = 0;
  std::uint8_t functionCode = 0;
  std::uint16_t errorCode = 0;   // 0 after success
};

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Logs on with a connect string "user/password@database" or "/"; the host
  // must not be connected already.
  int logon(std::string_view connect, int mode = 0);
  // The same with the parts given apart, so no character of a user name or
  // password is read as a separator; the password is wiped.
  int logon(ConnectSpec& spec, int mode = 0);
  // Works over a session that is already logged on (shared with its owner).
  int attach(std::shared_ptr<Session> session);
  // Closes the cursors and ends the session, committing, when the host made
  // it (a host destroyed without logoff() leaves it rolled back); a session
  // given to attach() stays with its owner.
  int logoff();
  bool connected() const;
  Session* session() { return session_.get(); }

  // Cursors: numbers count from 1 within the host; a closed number is not reused.
  int open(int& cursor);
  int parse(int cursor, std::string_view sql);
  int bind(int cursor, int position, const ValueBuffer& buffer);
  int bind(int cursor, std::string_view name, const ValueBuffer& buffer);
  int define(int cursor, int position, const ValueBuffer& buffer, const RowLayout& layout = {});
  int define(int cursor, int position, int externalType, std::size_t room, ValueSlot& slot);
  // err::kBadColumn (1007) past the last column.
  int describe(int cursor, int position, ColumnInfo& out);
  int execute(int cursor);
  // Executes and fetches `rows`; with `exact`, more rows is an error.
  int executeFetch(int cursor, int rows, bool exact);
  // One row: 0, or 1403 at the end.
  int fetch(int cursor);
  // Up to `rows` rows: 0 when they all came (more may follow), 1403 when the
  // data ended; rowsProcessed() counts them.
  int fetch(int cursor, int rows);
  long long rowsProcessed(int cursor) const;
  int close(int cursor);

  // What the last statement did (its cursor's rows, its kind, its error).
  const HostStatus& status() const { return status_; }
  // Whether the connection goes through the non-native adapter (a property
  // of the session the host works over).
  bool nonNative() const;

  // The last error of this host: its number, and its message "ERROR n: text"
  // (empty after success).
  int lastError() const { return last_.number; }
  const std::string& lastMessage() const { return message_; }
  // The same into a fixed buffer (cut, NUL-terminated); the bytes written.
  std::size_t lastMessage(std::span<char> buffer) const;

  // The server's banner, and whether it was written (not when disconnected).
  std::string_view versionText() const;
  bool versionText(std::span<char> buffer);
  std::uint32_t packedVersion() const;

 private:
  int done(Status st);
  int done(Status st, const Cursor& c);
  Cursor* find(int cursor);

  std::shared_ptr<Session> session_;
  bool ownsSession_ = false;
  std::map<int, std::unique_ptr<Cursor>> cursors_;
  int nextCursor_ = 1;
  Status last_;
  HostStatus status_;
  std::string message_;
};

}  // namespace db
