#include "db/host.h"

#include "connection.h"
#include "db/session.h"
#include "db/version.h"

namespace db {

Host::Host() = default;
// Without logoff() a session the host made ends rolled back, like any session.
Host::~Host() { cursors_.clear(); }

int Host::done(Status st) {
  last_ = std::move(st);
  message_ = last_.ok() ? std::string() : last_.render();
  return last_.number;
}

bool Host::connected() const { return session_ && session_->connection().isOpen(); }

int Host::logon(std::string_view connect, int mode) {
  if (session_) return done(fail(err::kAlreadyConnected));
  std::unique_ptr<Session> s;
  Status st = Session::logon(connect, mode, s);
  if (!st) return done(st);
  session_ = std::move(s);
  ownsSession_ = true;
  return done({});
}

int Host::attach(std::shared_ptr<Session> session) {
  if (session_) return done(fail(err::kAlreadyConnected));
  if (!session) return done(fail(err::kNotLoggedOn));
  session_ = std::move(session);
  ownsSession_ = false;
  return done({});
}

int Host::logoff() {
  if (!session_) return done(fail(err::kNotLoggedOn));
  cursors_.clear();
  Status st = ownsSession_ ? session_->logoff() : Status{};
  session_.reset();
  ownsSession_ = false;
  return done(st);
}

Cursor* Host::find(int cursor) {
  auto it = cursors_.find(cursor);
  return it == cursors_.end() ? nullptr : it->second.get();
}

int Host::open(int& cursor) {
  cursor = 0;
  if (!connected()) return done(fail(err::kNotLoggedOn));
  cursor = nextCursor_++;
  cursors_.emplace(cursor, std::make_unique<Cursor>(session_));
  return done({});
}

int Host::parse(int cursor, std::string_view sql) {
  Cursor* c = find(cursor);
  if (!c) return done(fail(err::kInvalidCursor));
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

int Host::describe(int cursor, int position, ColumnInfo& out) {
  Cursor* c = find(cursor);
  if (!c) return done(fail(err::kInvalidCursor));
  return done(c->describe(position, out));
}

int Host::execute(int cursor) {
  Cursor* c = find(cursor);
  if (!c) return done(fail(err::kInvalidCursor));
  return done(c->execute());
}

int Host::executeFetch(int cursor, int rows, bool exact) {
  Cursor* c = find(cursor);
  if (!c) return done(fail(err::kInvalidCursor));
  return done(c->executeFetch(rows, exact));
}

int Host::fetch(int cursor) { return fetch(cursor, 1); }

int Host::fetch(int cursor, int rows) {
  Cursor* c = find(cursor);
  if (!c) return done(fail(err::kInvalidCursor));
  return done(c->fetch(rows));
}

long long Host::rowsProcessed(int cursor) const {
  auto it = cursors_.find(cursor);
  return it == cursors_.end() ? 0 : it->second->rowsProcessed();
}

int Host::close(int cursor) {
  if (cursors_.erase(cursor) == 0) return done(fail(err::kInvalidCursor));
  return done({});
}

std::size_t Host::lastMessage(std::span<char> buffer) const {
  return copyMessage(message_, buffer);
}

std::string_view Host::versionText() const { return serverBanner(); }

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
