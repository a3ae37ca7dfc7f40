// EXEC_SQL's native table: dynamic SQL on the session's own connection or on connections the package logs on.
#include "packages/qzdeq.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/date.h"
#include "core/number.h"
#include "db/connect_string.h"
#include "db/session.h"
#include "packages/qzdsq.h"
#include "packages/sqzod.h"

namespace qz {

namespace {

using engine::native::NativeCall;

// Serves dynamic SQL to packages through numbered connections and cursors. Each table entry
// fetches the session state, then usually lets a Row turn argument 0 into a connection record and,
// for cursor calls, argument 1 into one of that connection's cursors. The normal order is open,
// parse, bind or define, execute, fetch, then read the values back. Binds and defines live in the
// cursor record, so the memory the host fills outlasts the call that named it, and the value calls
// read it later. Detected failures all surface as one package exception.
constexpr int kVarchar2 = 1;
constexpr int kNumber = 2;
constexpr int kDate = 12;

// A handle travels as a NUMBER holding the id (read without a decimal when
// the machine holds it as a whole number, as it mostly does).
bool qzdeqhandle(NativeCall& c, std::size_t i, std::int64_t& out) {
  // Zero is not a handle, so both paths answer false for it. The decimal path serves arguments
  // that are not held as whole numbers, and a failed conversion there also answers false.
  if (c.getWhole(i, out)) return out != 0;
  core::Number n;
  if (!c.getNumber(i, n)) return false;
  auto v = n.toInt64();
  if (!v) return false;
  out = v.value();
  return out != 0;
}

int setHandle(NativeCall& c, std::size_t i, std::int64_t id) { return c.setWhole(i, id); }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal with three iterators would otherwise read past
  // the end of b. The casts are needed since toupper is undefined for negative char values. ":id"
  // matches ":ID" but not ":ID1".
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// The row's prologue and what it found: the connection, and for cursor rows
// the cursor. Every failure raises PACKAGE_ERROR and answers null.
class Row {
 public:
  Row(qzdsqstate& s, NativeCall& c) : s_(s), c_(c) {}

  // A non-null result has a host, so callers use conn->host without testing it. On null the
  // exception is already raised and the caller just returns.
  qzdeqconn* connection(std::size_t i = 0) {
    std::int64_t h = 0;
    qzdeqconn* conn = qzdeqhandle(c_, i, h) ? s_.connection(h) : nullptr;
    if (!conn || !conn->host) {
      // A record that has lost its host is reported as gone, an unknown id as a bad handle. If
      // reading the argument has already raised, no second message is pushed.
      if (!c_.raised()) say(conn ? kQzdeqConnectionGone : kQzdeqBadConnection, std::to_string(h));
      fail();
      return nullptr;
    }
    return conn;
  }
  // The cursor record for (conn, number) at arguments 0 and 1.
  qzdeqcurs* cursor(qzdeqconn*& conn) {
    // conn is set before the cursor is searched, so it can be non-null while the result is null;
    // callers test the cursor pointer. Numbers are looked up in this connection only, so the same
    // number under another handle is a different cursor.
    conn = connection(0);
    if (!conn) return nullptr;
    std::int32_t n = 0;
    // An unreadable number raises without a message, while a number that matches no cursor is
    // named in one below.
    if (!c_.getInteger(1, n)) return fail(), nullptr;
    for (qzdeqcurs& k : conn->cursors) {
      if (k.number == n) return &k;
    }
    say(kQzdeqBadCursor, std::to_string(n));
    return fail(), nullptr;
  }
  void fail() { c_.raise(kQzdeqPackageError); }
  void say(common::MsgCode code, std::string_view arg) {
    // The link may have no message sink; then the exception is the only sign of the failure.
    if (s_.link().pushCode) s_.link().pushCode(code, arg);
  }
  // A client status: true for success, else PACKAGE_ERROR raised.
  bool ok(int status) {
    if (status != 0) fail();
    return status == 0;
  }

 private:
  qzdsqstate& s_;
  NativeCall& c_;
};

void grow(std::vector<unsigned char>& buffer, std::size_t size) {
  // Buffers only grow, so binding a shorter value again keeps the larger space. Resizing can move
  // the bytes, so this has to run before place takes their address.
  if (buffer.size() < size) buffer.resize(size);
}

db::ValueBuffer place(std::vector<unsigned char>& buffer, int kind, std::int16_t* ind, std::uint16_t* len,
                      std::uint16_t* code) {
  // The result owns nothing: it points at the buffer and at the indicator, length and code.
  // Callers pass fields of stored bind and define records, never locals, because the host fills
  // them in later calls.
  return {std::span(buffer.data(), buffer.size()), kind, ind, len, code};
}

// Writes a value the client left in a buffer into argument `i` of the call.
int writeValue(NativeCall& c, std::size_t i, int kind, const std::vector<unsigned char>& buffer,
               std::size_t length, std::int16_t indicator) {
  // Only -1 means null; with any other indicator the bytes are still written.
  if (indicator == -1) return c.setNull(i);
  // The reported length can exceed what the buffer holds: length 40 with an 11-byte buffer gives
  // 11 bytes.
  length = std::min(length, buffer.size());
  switch (kind) {
    case kVarchar2:
      return c.setText(i, std::string_view(reinterpret_cast<const char*>(buffer.data()), length));
    case kNumber: {
      auto n = core::Number::fromBytes(std::span(buffer.data(), length));
      return n ? c.setNumber(i, n.value()) : kQzdeqPackageError;
    }
    default: {
      // Seven bytes are read whatever the length says. They are there because bind gives a date
      // buffer at least eight bytes and define gives it seven.
      auto d = core::Date::fromBytes(std::span(buffer.data(), 7));
      return d ? c.setDate(i, d.value()) : kQzdeqPackageError;
    }
  }
}

// Rows 0-2, 8, 9: connections.

void currConnection(qzdsqstate& s, NativeCall& c) {
  std::shared_ptr<db::Host> host = s.sessionHost();
  if (!host) {
    c.setNull(0);  // not connected: no handle, and no failure
    return;
  }
  auto rec = std::make_unique<qzdeqconn>();
  // Each call makes a new record that shares the session's host. It is not marked owned, unlike
  // the records logonResult makes.
  rec->host = std::move(host);
  setHandle(c, 0, s.addConnection(std::move(rec)));
}

// Logs on a new host; on failure pushes the client's message (which never
// holds the password) and raises.
void logonResult(qzdsqstate& s, NativeCall& c, std::size_t out, std::shared_ptr<db::Host> host, int status) {
  if (status != 0) {
    // The message is read while this parameter still holds the host. No record is registered on
    // failure, so no handle is written either.
    if (s.link().push) s.link().push(host->lastMessage());
    c.raise(kQzdeqPackageError);
    return;
  }
  auto rec = std::make_unique<qzdeqconn>();
  rec->host = std::move(host);
  // Marks the host as one the package logged on itself, not one borrowed from the session.
  rec->owned = true;
  setHandle(c, out, s.addConnection(std::move(rec)));
}

void openConnection(qzdsqstate& s, NativeCall& c) {
  std::string text;
  c.getText(0, text);
  auto host = std::make_shared<db::Host>();
  const int status = host->logon(text);
  // The connect text can carry a password, so this copy is overwritten once logon returns, whether
  // it succeeded or not.
  db::wipeBytes(text.data(), text.size());
  logonResult(s, c, 1, std::move(host), status);
}

void openConnectionParts(qzdsqstate& s, NativeCall& c) {
  std::string user, password, source;
  c.getText(0, user);
  c.getText(1, password);
  db::ConnectSpec spec;
  // An empty user name asks for an external logon.
  spec.external = user.empty();
  spec.user = user;
  spec.password = db::Secret(password);
  // The plain copy is wiped only after the Secret has been built from it; the other way round the
  // logon would get zeroed bytes.
  db::wipeBytes(password.data(), password.size());
  // Records whether a database was given at all, which an empty string alone would not tell.
  spec.hasDatabase = c.getText(2, source);
  spec.database = source;
  auto host = std::make_shared<db::Host>();
  const int status = host->logon(spec);
  logonResult(s, c, 3, std::move(host), status);
}

void closeConnection(qzdsqstate& s, NativeCall& c) {
  std::int64_t h = 0;
  // Row is not used here because it refuses a record whose host has gone, and such a record must
  // still be closable. A bad handle therefore raises without a message.
  if (!qzdeqhandle(c, 0, h) || !s.closeConnection(h)) c.raise(kQzdeqPackageError);
}

void isVoxConnection(qzdsqstate& s, NativeCall& c) {
  Row row(s, c);
  if (qzdeqconn* conn = row.connection()) c.setBoolean(c.resultIndex(), conn->host->nonNative());
}

void isConnected(qzdsqstate& s, NativeCall& c) {
  // A borrowed record whose session connection has gone is no longer
  // connected: an answer, not a failure.
  std::int64_t h = 0;
  if (qzdeqhandle(c, 0, h)) {
    if (qzdeqconn* conn = s.connection(h); conn && !conn->host) {
      c.setBoolean(c.resultIndex(), false);
      return;
    }
  }
  // Handles that name no record still raise here instead of answering false.
  Row row(s, c);
  if (qzdeqconn* conn = row.connection()) c.setBoolean(c.resultIndex(), conn->host->connected());
}

// Rows 3-7: the status of the host's last statement.

template <typename Field>
void statusRow(qzdsqstate& s, NativeCall& c, Field field) {
  // The status belongs to the host, not to a cursor. With two cursors on one connection, the
  // values describe whichever ran last, so callers must read them before the next statement.
  Row row(s, c);
  if (qzdeqconn* conn = row.connection()) {
    c.setInteger(c.resultIndex(), static_cast<std::int32_t>(field(conn->host->status())));
  }
}

void lastErrorMesg(qzdsqstate& s, NativeCall& c) {
  Row row(s, c);
  qzdeqconn* conn = row.connection();
  if (!conn) return;
  std::string_view m = conn->host->lastMessage();
  // The answer holds at most 1023 bytes: a 1500-byte message gives its first 1023.
  if (m.size() > 1023) m = m.substr(0, 1023);
  c.setText(c.resultIndex(), m);
}

// Rows 10-14: cursors.

void openCursor(qzdsqstate& s, NativeCall& c) {
  Row row(s, c);
  qzdeqconn* conn = row.connection();
  if (!conn) return;
  int number = 0;
  // The host is asked for a cursor only when connected. A failed open has already raised inside
  // ok, so the inner test is there to raise for the host that was not connected.
  if (!conn->host->connected() || !row.ok(conn->host->open(number))) {
    if (!conn->host->connected()) row.fail();
    return;
  }
  // The host's own number becomes the key under which the later calls find this record.
  conn->cursors.emplace_front().number = number;
  c.setInteger(c.resultIndex(), number);
}

void closeCursor(qzdsqstate& s, NativeCall& c) {
  Row row(s, c);
  qzdeqconn* conn = row.connection();
  std::int32_t n = 0;
  if (!conn) return;
  if (!c.getInteger(1, n)) return row.fail();
  auto it = std::find_if(conn->cursors.begin(), conn->cursors.end(),
                         [n](const qzdeqcurs& k) { return k.number == n; });
  // A number that is not open is passed over without raising, so closing a cursor twice is no
  // failure.
  if (it != conn->cursors.end()) qzdeqclosecursor(*conn, it);
}

void isOpen(qzdsqstate& s, NativeCall& c) {
  Row row(s, c);
  qzdeqconn* conn = row.connection();
  std::int32_t n = 0;
  if (!conn) return;
  if (!c.getInteger(1, n)) return row.fail();
  // Answers from the record's list without asking the host. An unknown number is false here,
  // whereas Row::cursor would raise for it.
  const bool open = std::any_of(conn->cursors.begin(), conn->cursors.end(),
                                [n](const qzdeqcurs& k) { return k.number == n; });
  c.setBoolean(c.resultIndex(), open);
}

void parse(qzdsqstate& s, NativeCall& c) {
  Row row(s, c);
  qzdeqconn* conn = nullptr;
  qzdeqcurs* k = row.cursor(conn);
  if (!k) return;
  std::string text;
  c.getText(2, text);
  // The dialect flag is the low byte of LANGUAGE (99, pass-through, is 1);
  // our database has one dialect, so the flag changes nothing it does.
  k->statement = std::move(text);
  row.ok(conn->host->parse(k->number, k->statement));
}

void describeColumn(qzdsqstate& s, NativeCall& c) {
  Row row(s, c);
  qzdeqconn* conn = nullptr;
  qzdeqcurs* k = row.cursor(conn);
  std::int32_t position = 0;
  if (!k) return;
  if (!c.getInteger(2, position)) return row.fail();
  db::ColumnInfo info;
  if (!row.ok(conn->host->describe(k->number, position, info))) return;
  c.setText(3, info.name);
  // The size is held within 0 to 65535, so 70000 is reported as 65535. Only the low byte of the
  // type is answered: 268 would come out as 12.
  c.setInteger(4, std::clamp(info.size, 0, 65535));
  c.setInteger(5, info.type & 0xFF);
}

// Copies the argument into a record kept under the bind's name and gives the host pointers into
// that record. After execution variableValue finds the record again and reads what the statement
// left there.
void bind(qzdsqstate& s, NativeCall& c, int kind) {
  Row row(s, c);
  qzdeqconn* conn = nullptr;
  qzdeqcurs* k = row.cursor(conn);
  if (!k) return;
  std::string name;
  c.getText(2, name);
  std::vector<unsigned char> value;
  bool null = true;
  std::size_t maxSize = 0;
  if (kind == kVarchar2) {
    std::string text;
    null = !c.getText(3, text);
    value.assign(text.begin(), text.end());
    std::int32_t out = 0;
    // A missing, zero or negative size leaves maxSize at 0, and the buffer then only fits the
    // value itself.
    if (c.getInteger(4, out) && out > 0) maxSize = static_cast<std::size_t>(std::min(out, 65535));
  } else if (kind == kNumber) {
    core::Number n;
    null = !c.getNumber(3, n);
    if (!null) {
      const core::NumberBytes b = n.toBytes();
      value.assign(b.bytes().begin(), b.bytes().end());
    }
    maxSize = 23;
  } else {
    core::Date d;
    null = !c.getDate(3, d);
    if (!null) {
      const auto b = d.toBytes();
      value.assign(b.begin(), b.end());
    }
    maxSize = 7;
  }
  // All arguments are read before any record is touched, so a bad argument leaves an earlier bind
  // of that name as it was.
  if (c.raised()) return;
  auto it = std::find_if(k->binds.begin(), k->binds.end(),
                         [&](const qzdeqbind& b) { return equalsIgnoringCase(b.name, name); });
  // Binding a name again reuses its record, in whatever case it is written. Records must keep
  // their addresses while others are added, since the host holds pointers into them. The second
  // test against end also needs a container whose end survives an insertion at the front, as a
  // list's does.
  qzdeqbind& b = it != k->binds.end() ? *it : k->binds.emplace_front();
  if (it == k->binds.end()) b.name = name;
  b.kind = kind;
  b.maxSize = static_cast<std::uint16_t>(maxSize);
  b.indicator = null ? -1 : 0;
  b.code = 0;
  // The buffer takes the larger of the declared size plus one and the value: size 20 with "abc"
  // gives 21 bytes, size 10 with 30 characters gives 30.
  grow(b.buffer, std::max(maxSize + 1, value.size()));
  std::copy(value.begin(), value.end(), b.buffer.begin());
  b.length = static_cast<std::uint16_t>(value.size());
  // The client reads `length` bytes of the value; a value the statement
  // assigns may use the whole buffer.
  db::ValueBuffer vb = place(b.buffer, kind, &b.indicator, &b.length, &b.code);
  // The date buffer has at least eight bytes, but the host is shown exactly the seven of a date.
  if (kind == kDate) vb.data = vb.data.first(7);
  // Passes the name kept in the record, which is the spelling of the first bind and outlives this
  // call.
  row.ok(conn->host->bind(k->number, b.name, vb));
}

void define(qzdsqstate& s, NativeCall& c, int kind) {
  Row row(s, c);
  qzdeqconn* conn = nullptr;
  qzdeqcurs* k = row.cursor(conn);
  std::int32_t position = 0;
  if (!k) return;
  if (!c.getInteger(2, position)) return row.fail();
  std::size_t size = kind == kNumber ? 22 : 7;
  if (kind == kVarchar2) {
    std::int32_t n = 0;
    // Text columns must state a size of at least 1: 0 raises, and 70000 is cut to 65535.
    if (!c.getInteger(4, n) || n < 1) return row.fail();
    size = static_cast<std::size_t>(std::min(n, 65535));
  }
  auto it = std::find_if(k->defines.begin(), k->defines.end(),
                         [&](const qzdeqdef& d) { return d.position == position; });
  // There is one record per position. Defining it again, even with another kind, resets the fields
  // below so that columnValue cannot answer with a value from the earlier define.
  qzdeqdef& d = it != k->defines.end() ? *it : k->defines.emplace_front();
  d.position = position;
  d.kind = kind;
  d.indicator = 0;
  d.code = 0;
  d.length = 0;
  d.slot = db::ValueSlot{};
  // The client gets exactly the asked size, so a longer value always comes
  // cut with its full length and the truncation code.
  if (kind != kDate) {
    // Text and numbers are kept as values in the slot, and only dates go through the byte buffer.
    // columnValue makes the same split and must stay in step.
    row.ok(conn->host->define(k->number, position, kind, size, d.slot));
    return;
  }
  grow(d.buffer, size);
  db::ValueBuffer vb = place(d.buffer, kind, &d.indicator, &d.length, &d.code);
  vb.data = vb.data.first(size);
  row.ok(conn->host->define(k->number, position, vb));
}

// What the client kept in a value define, written into argument `i`. A
// NUMBER position nothing was fetched into has no value (its byte form
// would be empty): PACKAGE_ERROR, as for any value that does not read back.
int writeKept(NativeCall& c, std::size_t i, int kind, const db::ValueSlot& slot) {
  if (slot.indicator == -1) return c.setNull(i);
  // The value held in the slot decides, before the kind is looked at. An empty slot is NULL for
  // VARCHAR2 but falls through to the error for NUMBER.
  if (const auto* text = std::get_if<std::string>(&slot.value)) return c.setText(i, *text);
  if (kind == kVarchar2) return db::isNull(slot.value) ? c.setNull(i) : kQzdeqPackageError;
  if (const auto* whole = std::get_if<std::int64_t>(&slot.value)) return c.setWhole(i, *whole);
  if (const auto* n = std::get_if<core::Number>(&slot.value)) {
    // A whole number goes in as one, which setNumber would do after making
    // the engine's decimal first.
    if (const auto whole = n->toInt64(); whole.ok()) return c.setWhole(i, whole.value());
    return c.setNumber(i, *n);
  }
  return kQzdeqPackageError;
}

void execute(qzdsqstate& s, NativeCall& c) {
  Row row(s, c);
  qzdeqconn* conn = nullptr;
  qzdeqcurs* k = row.cursor(conn);
  if (!k || !row.ok(conn->host->execute(k->number))) return;
  // Read straight after execution, before another statement on this host replaces the status.
  c.setInteger(c.resultIndex(), static_cast<std::int32_t>(conn->host->status().rows));
}

void executeAndFetch(qzdsqstate& s, NativeCall& c) {
  Row row(s, c);
  qzdeqconn* conn = nullptr;
  qzdeqcurs* k = row.cursor(conn);
  if (!k) return;
  bool exact = false;
  c.getBoolean(2, exact);
  // Asks for a single row, and passes on whether the match has to be exact.
  if (!row.ok(conn->host->executeFetch(k->number, 1, exact))) return;
  c.setInteger(c.resultIndex(), static_cast<std::int32_t>(conn->host->status().rows));
}

void fetchRows(qzdsqstate& s, NativeCall& c) {
  Row row(s, c);
  qzdeqconn* conn = nullptr;
  // Sets no result: the host fills the defines, and any non-zero status raises.
  if (qzdeqcurs* k = row.cursor(conn)) row.ok(conn->host->fetch(k->number));
}

void moreResultSets(qzdsqstate& s, NativeCall& c) {
  Row row(s, c);
  qzdeqconn* conn = row.connection();
  std::int32_t n = 0;
  if (!conn) return;
  if (!c.getInteger(1, n)) return row.fail();
  // Only an answer of 1 counts as true; every other answer is false and raises nothing.
  c.setBoolean(c.resultIndex(), sqzeqmoreresultsets(conn, n) == 1);
}

void columnValue(qzdsqstate& s, NativeCall& c, int kind) {
  Row row(s, c);
  qzdeqconn* conn = nullptr;
  qzdeqcurs* k = row.cursor(conn);
  std::int32_t position = 0;
  if (!k) return;
  if (!c.getInteger(2, position)) return row.fail();
  auto it = std::find_if(k->defines.begin(), k->defines.end(),
                         [&](const qzdeqdef& d) { return d.position == position; });
  // A column must be read as the kind it was defined with: position 2 defined as NUMBER and read
  // as DATE raises.
  if (it == k->defines.end() || it->kind != kind) return row.fail();
  const bool kept = kind != kDate;
  if ((kept ? writeKept(c, 3, kind, it->slot) : writeValue(c, 3, kind, it->buffer, it->length, it->indicator)) != 0)
    return row.fail();
  // The code and indicator follow the value, so arguments 4 and 5 stay unwritten when the value
  // cannot be delivered.
  c.setWhole(4, kept ? it->slot.code : it->code);
  c.setInteger(5, kept ? it->slot.indicator : it->indicator);
}

void variableValue(qzdsqstate& s, NativeCall& c, int kind) {
  Row row(s, c);
  qzdeqconn* conn = nullptr;
  qzdeqcurs* k = row.cursor(conn);
  if (!k) return;
  std::string name;
  if (!c.getText(2, name)) return row.fail();
  auto it = std::find_if(k->binds.begin(), k->binds.end(),
                         [&](const qzdeqbind& b) { return equalsIgnoringCase(b.name, name); });
  if (it == k->binds.end() || it->kind != kind) return row.fail();
  // Binds of every kind use the byte buffer, unlike defines, so all three kinds are decoded by
  // writeValue.
  if (writeValue(c, 3, kind, it->buffer, it->length, it->indicator) != 0) row.fail();
}

}  // namespace

engine::native::NativeTable qzdeqtable(qzdsqof of) {
  using Fn = void (*)(qzdsqstate&, NativeCall&);
  // The state is looked up at each call and not captured, so the table holds no session pointer. A
  // call without a state raises.
  auto row = [of](Fn f) {
    return [of, f](NativeCall& c) {
      if (qzdsqstate* s = of(c)) f(*s, c);
      else c.raise(kQzdeqPackageError);
    };
  };
  auto typed = [of](void (*f)(qzdsqstate&, NativeCall&, int), int kind) {
    return [of, f, kind](NativeCall& c) {
      if (qzdsqstate* s = of(c)) f(*s, c, kind);
      else c.raise(kQzdeqPackageError);
    };
  };
  auto status = [of](auto field) {
    return [of, field](NativeCall& c) {
      if (qzdsqstate* s = of(c)) statusRow(*s, c, field);
      else c.raise(kQzdeqPackageError);
    };
  };
  engine::native::NativeTable t;
  t.reserve(kQzdeqRows);
  // The position in the table is the row number, counted from 0: bind has rows 15 to 17 and
  // openConnectionParts row 31. Moving an entry would connect callers to the wrong function, so
  // new rows go at the end and kQzdeqRows grows with them.
  t.push_back(row(currConnection));
  t.push_back(row(openConnection));
  t.push_back(row(closeConnection));
  t.push_back(status([](const db::HostStatus& h) { return h.errorPosition; }));
  t.push_back(status([](const db::HostStatus& h) { return h.rows; }));
  t.push_back(status([](const db::HostStatus& h) { return h.functionCode; }));
  t.push_back(status([](const db::HostStatus& h) { return h.errorCode; }));
  t.push_back(row(lastErrorMesg));
  t.push_back(row(isVoxConnection));
  t.push_back(row(isConnected));
  t.push_back(row(openCursor));
  t.push_back(row(closeCursor));
  t.push_back(row(isOpen));
  t.push_back(row(parse));
  t.push_back(row(describeColumn));
  t.push_back(typed(bind, kNumber));
  t.push_back(typed(bind, kDate));
  t.push_back(typed(bind, kVarchar2));
  t.push_back(typed(define, kNumber));
  t.push_back(typed(define, kDate));
  t.push_back(typed(define, kVarchar2));
  t.push_back(row(execute));
  t.push_back(row(executeAndFetch));
  t.push_back(row(fetchRows));
  t.push_back(row(moreResultSets));
  t.push_back(typed(columnValue, kNumber));
  t.push_back(typed(columnValue, kDate));
  t.push_back(typed(columnValue, kVarchar2));
  t.push_back(typed(variableValue, kNumber));
  t.push_back(typed(variableValue, kDate));
  t.push_back(typed(variableValue, kVarchar2));
  t.push_back(row(openConnectionParts));
  return t;
}

}  // namespace qz
