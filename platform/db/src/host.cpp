// A host connection of the older cursor interface: one logged-on session and its cursors.
#include "db/host.h"

#include <algorithm>
#include <cctype>

#include "connection.h"
#include "db/session.h"
#include "db/version.h"

namespace db {

namespace {

// The function code of a statement by its leading keyword (HostStatus).
std::uint8_t functionCode(std::string_view sql) {
  // Skips blanks, opening parentheses and comments in any mixture, so a commented, parenthesised
  // SELECT still gives 4. A comment that never ends gives 0.
  std::size_t i = 0;
  for (;;) {
    while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
    // Stops on the newline itself, which the next turn skips as a blank.
    if (sql.substr(i, 2) == "--") {
      i = sql.find('\n', i);
      if (i == std::string_view::npos) return 0;
    } else if (sql.substr(i, 2) == "/*") {
      i = sql.find("*/", i + 2);
      if (i == std::string_view::npos) return 0;
      i += 2;
    } else {
      break;
    }
  }
  std::string word;
  // Letters only, in upper case: "select*" gives SELECT and "BEGIN;" gives BEGIN.
  while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i]))) {
    word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++]))));
  }
  static constexpr std::pair<std::string_view, std::uint8_t> kCodes[] = {
      {"CREATE", 1},  {"INSERT", 3},     {"SELECT", 4},     {"WITH", 4},     {"UPDATE", 5},
      {"DELETE", 9},  {"DROP", 12},      {"ALTER", 15},     {"GRANT", 17},   {"REVOKE", 18},
      {"LOCK", 26},   {"COMMIT", 44},    {"ROLLBACK", 45},  {"SAVEPOINT", 46},
      {"BEGIN", 47},  {"DECLARE", 47},   {"CALL", 170}};
  // The whole word must match, so CREATED is not CREATE. An unknown or empty word gives 0.
  for (const auto& [name, code] : kCodes) {
    if (word == name) return code;
  }
  return 0;
}

}  // namespace

Host::Host() = default;
// Without logoff() a session the host made ends rolled back, like any session.
Host::~Host() { cursors_.clear(); }

// Records the outcome of a call for later queries and returns its number. The status field is
// clamped to 16 bits, the returned number is not. `st` is read before it is moved away.
int Host::done(Status st) {
  status_.errorCode = static_cast<std::uint16_t>(std::clamp(st.number, 0, 65535));
  last_ = std::move(st);
  if (last_.ok())
    message_.clear();
  else
    message_ = last_.render();
  return last_.number;
}

int Host::done(Status st, const Cursor& c) {
  // The row count is taken on failure too, so rows handled before an error are still reported.
  status_.rows = c.rowsProcessed();
  return done(std::move(st));
}

bool Host::nonNative() const { return session_ && session_->nonNative(); }

// A session may be attached and shared, so holding one is not enough: its connection must still be
// open.
bool Host::connected() const { return session_ && session_->connection().isOpen(); }

int Host::logon(std::string_view connect, int mode) {
  if (session_) return done(fail(err::kAlreadyConnected));
  // The new session stays local until logon succeeds; a failure leaves the host without one, free
  // to try again.
  std::unique_ptr<Session> s;
  Status st = Session::logon(connect, mode, s);
  if (!st) return done(st);
  session_ = std::move(s);
  ownsSession_ = true;
  return done({});
}

// The password is wiped on every return, also when the host already has a session, so a caller who
// tries again must set it anew.
int Host::logon(ConnectSpec& spec, int mode) {
  if (session_) {
    spec.password.wipe();
    return done(fail(err::kAlreadyConnected));
  }
  std::unique_ptr<Session> s;
  Status st = Session::logon(spec, mode, s);
  spec.password.wipe();
  if (!st) return done(st);
  session_ = std::move(s);
  ownsSession_ = true;
  return done({});
}

int Host::attach(std::shared_ptr<Session> session) {
  if (session_) return done(fail(err::kAlreadyConnected));
  if (!session) return done(fail(err::kNotLoggedOn));
  session_ = std::move(session);
  // The session belongs to someone else; logoff() will let go of it without logging it off.
  ownsSession_ = false;
  return done({});
}

int Host::logoff() {
  if (!session_) return done(fail(err::kNotLoggedOn));
  // Cursors hold the session too, so they go before it is logged off. Even if that fails the
  // session is dropped and its error returned, and the host can log on again.
  cursors_.clear();
  Status st = ownsSession_ ? session_->logoff() : Status{};
  session_.reset();
  ownsSession_ = false;
  return done(st);
}

// Null for a number never given out or already closed; callers turn that into kInvalidCursor.
Cursor* Host::find(int cursor) {
  auto it = cursors_.find(cursor);
  return it == cursors_.end() ? nullptr : it->second.get();
}

int Host::open(int& cursor) {
  cursor = 0;
  if (!connected()) return done(fail(err::kNotLoggedOn));
  // Numbers count upward and are not reset by close or logoff, so a stale one does not reach a
  // newer cursor. On failure the caller gets 0.
  cursor = nextCursor_++;
  cursors_.emplace(cursor, std::make_unique<Cursor>(session_));
  return done({});
}

int Host::parse(int cursor, std::string_view sql) {
  Cursor* c = find(cursor);
  if (!c) return done(fail(err::kInvalidCursor));
  // Set before parsing, so the code describes the statement even when the parse fails.
  status_.functionCode = functionCode(sql);
  status_.rows = 0;
  return done(c->parse(sql));
}

int Host::bind(int cursor, int position, const ValueBuffer& buffer) {
  Cursor* c = find(cursor);
  if (!c) return done(fail(err::kInvalidCursor));
  return done(c->bind(position, buffer));
}

int Host::bind(int cursor, std::string_view name, const ValueBuffer& buffer) {
  Cursor* c = find(cursor);
  if (!c) return done(fail(err::kInvalidCursor));
  return done(c->bind(name, buffer));
}

int Host::define(int cursor, int position, const ValueBuffer& buffer, const RowLayout& layout) {
  Cursor* c = find(cursor);
  if (!c) return done(fail(err::kInvalidCursor));
  return done(c->define(position, buffer, layout));
}

int Host::define(int cursor, int position, int externalType, std::size_t room, ValueSlot& slot) {
  Cursor* c = find(cursor);
  if (!c) return done(fail(err::kInvalidCursor));
  return done(c->define(position, externalType, room, slot));
}

int Host::describe(int cursor, int position, ColumnInfo& out) {
  Cursor* c = find(cursor);
  if (!c) return done(fail(err::kInvalidCursor));
  return done(c->describe(position, out));
}

int Host::execute(int cursor) {
  Cursor* c = find(cursor);
  if (!c) return done(fail(err::kInvalidCursor));
  // The statement runs before the body of done(), which therefore reads the row count it left.
  return done(c->execute(), *c);
}

int Host::executeFetch(int cursor, int rows, bool exact) {
  Cursor* c = find(cursor);
  if (!c) return done(fail(err::kInvalidCursor));
  return done(c->executeFetch(rows, exact), *c);
}

int Host::fetch(int cursor) { return fetch(cursor, 1); }

int Host::fetch(int cursor, int rows) {
  Cursor* c = find(cursor);
  if (!c) return done(fail(err::kInvalidCursor));
  return done(c->fetch(rows), *c);
}

// Leaves the status and last error alone; an unknown cursor counts 0 rows.
long long Host::rowsProcessed(int cursor) const {
  auto it = cursors_.find(cursor);
  return it == cursors_.end() ? 0 : it->second->rowsProcessed();
}

int Host::close(int cursor) {
  // Erasing the entry destroys the cursor; closing it twice is an error.
  if (cursors_.erase(cursor) == 0) return done(fail(err::kInvalidCursor));
  return done({});
}

std::size_t Host::lastMessage(std::span<char> buffer) const {
  return copyMessage(message_, buffer);
}

std::string_view Host::versionText() const { return serverBanner(); }

// False means either no connection, which records an error, or an empty buffer, which records
// none. Success leaves the last error as it was.
bool Host::versionText(std::span<char> buffer) {
  if (!connected()) {
    done(fail(err::kNotLoggedOn));
    return false;
  }
  copyMessage(serverBanner(), buffer);
  return !buffer.empty();
}

std::uint32_t Host::packedVersion() const { return serverVersion(); }

}  // namespace db
