// The statement interface: an environment, a server attach and a user session joined in a service context.
#include "db/client.h"

#include <utility>

#include "connection.h"
#include "db/connect_string.h"
#include "db/data_dir.h"
#include "db/host.h"
#include "db/session.h"
#include "db/version.h"

namespace db {

// --- ErrorRecord ------------------------------------------------------------

void ErrorRecord::set(const Status& st) {
  // The record mirrors the latest Status: a success overwrites an earlier error with an empty text
  // of size 0.
  code_ = st.number;
  size_ = st.ok() ? 0 : copyMessage(st.render(), text_);
  if (st.ok()) text_[0] = '\0';
}

// A default Status is a success, so this goes through the same path as any other result.
void ErrorRecord::clear() { set({}); }

// Copies the text into the caller's buffer and returns the error number, leaving the record
// unchanged, so it can be read repeatedly.
int ErrorRecord::get(std::span<char> buffer) const {
  copyMessage(text(), buffer);
  return code_;
}

namespace {

CallStatus failed(const Status& st, ErrorRecord& err) {
  err.set(st);
  return CallStatus::Error;
}

// Clearing on success means that a record shared between calls describes the last one to report
// through it, not an earlier failure.
CallStatus succeeded(ErrorRecord& err) {
  err.clear();
  return CallStatus::Success;
}

}  // namespace

// --- Server -----------------------------------------------------------------

CallStatus Server::attach(std::string_view database, ErrorRecord& err) {
  // Attaching opens nothing; it records the database name for beginSession to use. An empty name
  // is accepted and later means that no database was given.
  if (attached_) return failed(fail(err::kAlreadyConnected), err);
  if (!database.empty() && !validDatabaseName(database))
    return failed(fail(err::kDatabaseUnavailable, "not a database name"), err);
  database_ = database;
  attached_ = true;
  return succeeded(err);
}

// Sessions are not touched: one begun earlier stays connected, but a new one needs another attach.
CallStatus Server::detach(ErrorRecord& err) {
  if (!attached_) return failed(fail(err::kNotLoggedOn, "no server attached"), err);
  attached_ = false;
  database_.clear();
  return succeeded(err);
}

// --- ServiceContext -----------------------------------------------------------

ServiceContext::ServiceContext() = default;
ServiceContext::~ServiceContext() = default;  // an open session rolls back (session.h)

// A session object may outlive its connection, so both are tested. endSession looks at the pointer
// alone and can therefore clear away a session whose connection has closed.
bool ServiceContext::connected() const { return session_ && session_->connection().isOpen(); }

CallStatus ServiceContext::beginSession(UserSession& user, Credentials credentials, int mode,
                                        ErrorRecord& err) {
  // This one refusal leaves err as it was, so the caller must go by the returned CallStatus.
  if (!server_ || !server_->attached()) return CallStatus::InvalidHandle;
  if (connected()) return failed(fail(err::kAlreadyConnected), err);
  ConnectSpec spec;
  if (credentials == Credentials::External) {
    spec.external = true;
  } else {
    spec.user = user.user_;
    // The password is moved out of the UserSession, so a second attempt needs it set again, even
    // if this logon fails.
    spec.password = std::move(user.password_);
  }
  spec.hasDatabase = !server_->database().empty();
  spec.database = server_->database();
  // Also covers external logons, where the password was not used. The two early returns above
  // leave it in place.
  user.password_.wipe();
  std::unique_ptr<Session> s;
  Status st = Session::logon(spec, mode, s);
  if (!st) return failed(st, err);
  // Assigned after a good logon only, so a failed one leaves session_ unchanged.
  session_ = std::move(s);
  return succeeded(err);
}

CallStatus ServiceContext::endSession(ErrorRecord& err) {
  if (!session_) return failed(fail(err::kNotLoggedOn), err);
  // The context lets go of the session even if logoff fails; the caller sees the error but can
  // begin a new session. Statements already executed hold their own reference to the old one.
  Status st = session_->logoff();
  session_.reset();
  return st ? succeeded(err) : failed(st, err);
}

CallStatus ServiceContext::commit(ErrorRecord& err) {
  if (!connected()) return failed(fail(err::kNotLoggedOn), err);
  Status st = session_->commit();
  return st ? succeeded(err) : failed(st, err);
}

CallStatus ServiceContext::rollback(ErrorRecord& err) {
  if (!connected()) return failed(fail(err::kNotLoggedOn), err);
  Status st = session_->rollback();
  return st ? succeeded(err) : failed(st, err);
}

CallStatus ServiceContext::serverVersion(std::span<char> buffer, ErrorRecord& err) {
  if (!connected()) return failed(fail(err::kNotLoggedOn), err);
  copyMessage(serverBanner(), buffer);
  return succeeded(err);
}

// Needs no session, unlike serverVersion above, which refuses when not connected.
std::uint32_t ServiceContext::packedVersion() const { return db::serverVersion(); }

CallStatus ServiceContext::host(Host& out, ErrorRecord& err) {
  if (!connected()) return failed(fail(err::kNotLoggedOn), err);
  // Host reports through its own last error, which is turned into a Status here so that the caller
  // finds it in err as usual.
  if (out.attach(session_) != 0) return failed(fail(out.lastError()), err);
  return succeeded(err);
}

// --- ClientStatement ----------------------------------------------------------

ClientStatement::ClientStatement() = default;
ClientStatement::~ClientStatement() = default;

CallStatus ClientStatement::failWith(const Status& st, ErrorRecord& err) const {
  return failed(st, err);
}

CallStatus ClientStatement::prepare(std::string_view sql, ErrorRecord& err) {
  // Everything tied to the previous text is dropped before the new one is looked at, so a rejected
  // empty statement leaves the object unprepared. The SQL is not parsed until execute, which is
  // where syntax errors appear.
  cursor_.reset();
  parsedOn_.reset();
  binds_.clear();
  defines_.clear();
  fetched_ = 0;
  prepared_ = false;
  if (sql.find_first_not_of(" \t\r\n") == std::string_view::npos)
    return failWith(fail(err::kInvalidStatement, "empty statement"), err);
  sql_ = sql;
  prepared_ = true;
  return succeeded(err);
}

CallStatus ClientStatement::bindByPos(int position, const ValueBuffer& buffer, ErrorRecord& err) {
  if (!prepared_) return failWith(fail(err::kNotPrepared), err);
  // A live cursor takes the bind at once. The bind is also kept in binds_, because execute on
  // another session compiles a new cursor and has to hand over the same buffers again.
  if (cursor_)
    if (Status st = cursor_->bind(position, buffer); !st) return failWith(st, err);
  if (!supportedExternalType(buffer.type))
    return failWith(fail(err::kBadConversion, "external datatype " + std::to_string(buffer.type)),
                    err);
  // Binding a position again replaces the earlier entry instead of adding a second one.
  std::erase_if(binds_, [&](const PendingBind& b) { return b.position == position; });
  binds_.push_back({position, {}, buffer});
  return succeeded(err);
}

CallStatus ClientStatement::bindByName(std::string_view name, const ValueBuffer& buffer,
                                       ErrorRecord& err) {
  if (!prepared_) return failWith(fail(err::kNotPrepared), err);
  if (cursor_)
    if (Status st = cursor_->bind(name, buffer); !st) return failWith(st, err);
  if (!supportedExternalType(buffer.type))
    return failWith(fail(err::kBadConversion, "external datatype " + std::to_string(buffer.type)),
                    err);
  // Position 0 marks an entry bound by name, which is how execute later chooses between the two
  // forms of bind. Names are compared exactly as given.
  std::erase_if(binds_, [&](const PendingBind& b) { return b.position == 0 && b.name == name; });
  binds_.push_back({0, std::string(name), buffer});
  return succeeded(err);
}

CallStatus ClientStatement::defineByPos(int position, const ValueBuffer& buffer, ErrorRecord& err,
                                        const RowLayout& layout) {
  if (!prepared_) return failWith(fail(err::kNotPrepared), err);
  if (cursor_)
    if (Status st = cursor_->define(position, buffer, layout); !st) return failWith(st, err);
  if (!supportedExternalType(buffer.type))
    return failWith(fail(err::kBadConversion, "external datatype " + std::to_string(buffer.type)),
                    err);
  // As with binds, the last define for a position wins, and its layout is kept with it for a later
  // recompilation.
  std::erase_if(defines_, [&](const PendingDefine& d) { return d.position == position; });
  defines_.push_back({position, buffer, layout});
  return succeeded(err);
}

CallStatus ClientStatement::execute(ServiceContext& svc, int iterations, ErrorRecord& err) {
  if (!prepared_) return failWith(fail(err::kNotPrepared), err);
  if (!svc.connected()) return failWith(fail(err::kNotLoggedOn), err);
  fetched_ = 0;
  // Executing again on the same session reuses the compiled cursor; a different session forces a
  // new one. Since parsedOn_ holds a reference, a later session cannot occupy the same address and
  // be mistaken for it.
  if (!cursor_ || parsedOn_ != svc.sharedSession()) {
    // First execute on this context: compile, then hand over the buffers given so far.
    auto cursor = std::make_unique<Cursor>(svc.sharedSession());
    // Parsing, binds and defines share one Status, and the loops stop at the first failure. The
    // work is done on a local cursor, so a failure leaves cursor_ and parsedOn_ as they were.
    Status st = cursor->parse(sql_);
    for (const PendingBind& b : binds_) {
      if (!st) break;
      st = b.position ? cursor->bind(b.position, b.buffer) : cursor->bind(b.name, b.buffer);
    }
    for (const PendingDefine& d : defines_) {
      if (!st) break;
      st = cursor->define(d.position, d.buffer, d.layout);
    }
    if (!st) return failWith(st, err);
    cursor_ = std::move(cursor);
    parsedOn_ = svc.sharedSession();
  }
  Status st = cursor_->execute();
  if (!st) return failWith(st, err);
  // With iterations at 0 a query is executed but not fetched, so its columns can be described
  // before buffers are defined; with 10 the first fetch for 10 rows happens in the same call.
  // Other statements ignore the count.
  if (!cursor_->isQuery() || iterations <= 0) return succeeded(err);
  return afterFetch(cursor_->fetch(iterations, &fetched_), err);
}

CallStatus ClientStatement::afterFetch(const Status& st, ErrorRecord& err) {
  // The end of the data gets its own CallStatus, though err still carries the number, so callers
  // can tell it from a real error.
  if (st.number == err::kNoDataFound) {
    err.set(st);
    return CallStatus::NoData;
  }
  // A truncation can arrive as an error number or as a good Status with the cursor's cut flag set.
  // Both become SuccessWithInfo with the same error in the record.
  if (st.number == err::kTruncated || (st.ok() && cursor_->lastFetchCut())) {
    err.set(fail(err::kTruncated));
    return CallStatus::SuccessWithInfo;
  }
  return st ? succeeded(err) : failWith(st, err);
}

CallStatus ClientStatement::fetch(int rows, ErrorRecord& err) {
  // Reset first, so a refused fetch does not leave the previous call's row count behind.
  fetched_ = 0;
  if (!cursor_) return failWith(fail(err::kFetchOutOfSequence), err);
  return afterFetch(cursor_->fetch(rows, &fetched_), err);
}

int ClientStatement::columnCount() const { return cursor_ ? cursor_->columnCount() : 0; }

CallStatus ClientStatement::column(int position, ColumnInfo& out, ErrorRecord& err) const {
  // Column descriptions come from the compiled cursor, which does not exist until execute has run;
  // prepare alone is not enough.
  if (!cursor_) return failWith(fail(err::kNotPrepared, "execute the statement first"), err);
  Status st = cursor_->describe(position, out);
  return st ? succeeded(err) : failWith(st, err);
}

long long ClientStatement::rowCount() const { return cursor_ ? cursor_->rowsProcessed() : 0; }

}  // namespace db
