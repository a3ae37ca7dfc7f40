// Embedded SQL over our database's statement interface: values cross as
// binds (NUMBER as its exact canonical text or a 64-bit integer, DATE in the
// database's stored form), rows come back converted by their column's type.
#include "engine/db_link.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "db/session.h"
#include "db/statement.h"
#include "db/status.h"

namespace engine::dblink {

namespace {

// Adapts a database session to the engine's SQL connection and statement interfaces, translating
// values, column descriptions and errors on the way. A Connection hands out Statements that share
// its session; each is prepared, bound, executed and fetched, and the column types recorded while
// preparing decide how fromDb reads each row's text. Failures travel as sql::Error values, and
// those of execute and fetch also carry the stored code's frames. Describer prepares or runs small
// queries over a session to answer what columns a table or query has and whether a sequence
// exists.
sql::Error errorOf(const db::Status& st) { return st.ok() ? sql::Error{} : sql::Error{st.number, st.text}; }

// A statement's failure with the frames of the stored code it ran that the
// exception left (a trigger it fired, a function it called); `session`'s
// record of them was emptied before the statement ran, so none is stale.
sql::Error errorOf(const db::Status& st, db::Session& session) {
  if (st.ok()) return {};
  sql::Error e{st.number, st.text};
  for (db::Session::ErrorFrame& f : session.takeErrorTrace()) e.frames.push_back({std::move(f.unit), f.line});
  return e;
}

// DATE values in the database's stored form "YYYY-MM-DD HH:MI:SS".
std::string storedDate(const core::Date& d) {
  char buf[40];
  // Zero padding gives the fixed layout parseStoredDate reads back: 5 March 2024 at 7:08:09
  // becomes "2024-03-05 07:08:09".
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), d.hour(),
                d.minute(), d.second());
  return buf;
}

bool parseStoredDate(const std::string& s, core::Date& out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  char tail = 0;
  // The extra %c catches trailing text: "2024-03-05 07:08:09x" converts seven items and a date
  // without a time only three, so just six means a whole match.
  if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &se, &tail) != 6) return false;
  // sscanf accepts numbers such as month 13, so make decides whether they form a date; `out` is
  // written only after it succeeds.
  auto r = core::Date::make(y, mo, d, h, mi, se);
  if (!r) return false;
  out = r.value();
  return true;
}

sql::Error toDb(const vm::Value& v, db::Value& out) {
  switch (v.kind) {
    case vm::VKind::Null: out = db::Null{}; return {};
    case vm::VKind::Int: out = v.i; return {};
    case vm::VKind::Num: out = v.num; return {};
    case vm::VKind::Dec: {
      core::Number n;
      vm::toNumber(v, n);
      out = n;
      return {};
    }
    case vm::VKind::Str: out = v.str(); return {};
    case vm::VKind::Date: out = storedDate(v.date); return {};
    case vm::VKind::Bool: return {vm::kValueError, "numeric or value error: BOOLEAN values cannot be bound"};
    default: return {vm::kValueError, "numeric or value error: composite values cannot be bound"};
  }
}

// Whole numbers and texts are written into the value in place: a fetch
// into the same registers row after row then reuses their text buffers.
void setNumber(vm::Value& out, const core::Number& n) {
  // 5 is stored as a 64-bit integer and 2.5 as a Number. 10^20 is whole but does not fit 64 bits,
  // so toInt64 fails and it stays a Number too.
  if (n.isInteger())
    if (auto whole = n.toInt64(); whole.ok()) {
      out.setInt(whole.value());
      return;
    }
  out = vm::Value::number(n);
}

void setText(vm::Value& out, std::string_view s) {
  out.setText(s);  // NULL when empty
}

// The alternative the value holds picks the conversion; `type` matters only for text, which may
// stand for a number, a date or itself.
sql::Error fromDb(const db::Value& v, int type, vm::Value& out) {
  if (db::isNull(v)) {
    out.setNull();
    return {};
  }
  if (const auto* i = std::get_if<std::int64_t>(&v)) {
    out.setInt(*i);
    return {};
  }
  if (const auto* x = std::get_if<core::Number>(&v)) {
    setNumber(out, *x);
    return {};
  }
  if (const auto* d = std::get_if<double>(&v)) {
    auto n = core::Number::fromDouble(*d);
    if (!n) return {vm::kValueError, "numeric or value error: number out of range"};
    out = vm::Value::number(n.value());
    return {};
  }
  if (const auto* b = std::get_if<db::Bytes>(&v)) {
    out = vm::Value::text(db::toText(*b));  // RAW as hexadecimal text
    return {};
  }
  // std::get throws for anything but text here, so a new alternative of db::Value needs its own
  // branch above.
  const std::string& s = std::get<std::string>(v);
  if (type == db::type::kNumber) {
    auto n = core::Number::fromText(s);
    if (!n) return {vm::kInvalidNumber, "invalid number"};
    setNumber(out, n.value());
    return {};
  }
  if (type == db::type::kDate) {
    core::Date d;
    if (!parseStoredDate(s, d)) return {1858, "a value of a DATE column is no date"};
    out = vm::Value::ofDate(d);
    return {};
  }
  setText(out, s);
  return {};
}

ColumnInfo columnOf(const db::ColumnInfo& c) {
  ColumnInfo out;
  // As the database names it: upper case unless created or aliased quoted,
  // and a quoted name keeps its case (r."Title" is not r.title).
  out.name = c.name;
  switch (c.type) {
    case db::type::kNumber:
      out.kind = TypeKind::Number;
      // A floating column keeps the decimal digits its bits hold, with no
      // fixed scale, as FLOAT(p) declares a variable.
      if (c.scale == db::kBinaryFloatScale && c.precision > 0) {
        out.precision = static_cast<std::int32_t>(c.precision * 0.30103) + 1;
      } else if (c.precision > 0) {
        // NUMBER(10,2) yields precision 10 and scale 2; with no declared precision both keep
        // ColumnInfo's defaults.
        out.precision = c.precision;
        out.scale = c.scale;
      }
      break;
    case db::type::kDate: out.kind = TypeKind::Date; break;
    case db::type::kChar: out.kind = TypeKind::Char; break;
    case db::type::kLong: out.kind = TypeKind::Long; break;
    case db::type::kRaw: out.kind = TypeKind::Raw; break;
    case db::type::kLongRaw: out.kind = TypeKind::LongRaw; break;
    case db::type::kRowid: out.kind = TypeKind::Rowid; break;
    default: out.kind = TypeKind::Varchar; break;
  }
  const bool sized = out.kind == TypeKind::Varchar || out.kind == TypeKind::Char || out.kind == TypeKind::Raw;
  // Computed columns have no declared length: left unconstrained.
  if (sized && c.size > 0) out.length = c.size;
  return out;
}

class Statement : public sql::Statement {
 public:
  explicit Statement(std::shared_ptr<db::Session> session) : session_(std::move(session)) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sql::Error prepare(std::string_view text) {
    const db::Status st = stmt_.prepare(*session_, text);
    // Cleared even when preparing fails, so types of an earlier text never describe the new one.
    // Keeping them here spares convertRow a column lookup for every value.
    types_.clear();
    if (st.ok())
      for (int c = 1; c <= stmt_.columnCount(); ++c) types_.push_back(stmt_.column(c).type);
    return errorOf(st);
  }
  bool reusable() override { return stmt_.reusable(); }
  bool keepable() const override { return stmt_.keepable(); }
  void reset() override { stmt_.reset(); }
  sql::Error bind(int position, const vm::Value& value) override {
    db::Value v;
    if (sql::Error e = toDb(value, v); !e.ok()) return e;
    return errorOf(stmt_.bind(position, v));
  }
  sql::Error execute() override {
    (void)session_->takeErrorTrace();
    // The statement runs while the argument is evaluated, so its frames are already recorded when
    // errorOf takes them.
    return errorOf(stmt_.execute(), *session_);
  }
  sql::Error fetch(std::vector<vm::Value>& row, bool& found) override {
    (void)session_->takeErrorTrace();
    const db::Status st = stmt_.fetch();
    found = st.ok();
    // The end of the rows is no error: the caller sees success with `found` false.
    if (st.number == db::err::kNoDataFound) return {};
    if (!st.ok()) return errorOf(st, *session_);
    // With an unchanged width, resize leaves the values in place, so their text buffers serve the
    // next row.
    row.resize(static_cast<std::size_t>(stmt_.columnCount()));
    return convertRow(row);
  }
  sql::Error fetchInto(std::span<vm::Value> targets, bool& found) override {
    (void)session_->takeErrorTrace();
    const db::Status st = stmt_.fetch();
    found = st.ok();
    if (st.number == db::err::kNoDataFound) return {};
    if (!st.ok()) return errorOf(st, *session_);
    const auto n = static_cast<std::size_t>(stmt_.columnCount());
    // The row is already consumed and `found` is true at this point, so callers must look at the
    // error before trusting `found`.
    if (n != targets.size()) return widthError(n, targets.size());
    return convertRow(targets);
  }
  sql::Error describe(std::vector<ColumnInfo>& columns) override {
    columns.clear();
    for (int c = 1; c <= stmt_.columnCount(); ++c) columns.push_back(columnOf(stmt_.column(c)));
    return {};
  }
  long long rowCount() const override { return stmt_.rowCount(); }
  sql::Error rowAddress(vm::Value& out) override {
    if (!stmt_.hasRowAddress()) return sql::Statement::rowAddress(out);
    const db::Value v = stmt_.rowAddress();
    // A null address takes the same path as a statement without one, so the base class gives the
    // answer for both.
    if (db::isNull(v)) return sql::Statement::rowAddress(out);  // a view's rows have none
    out = vm::Value::text(db::toText(v));
    return {};
  }

 private:
  // The current row's columns into `out`, one each.
  sql::Error convertRow(std::span<vm::Value> out) {
    for (std::size_t c = 0; c < out.size(); ++c) {
      const int type = c < types_.size() ? types_[c] : 0;
      // Database columns count from 1, so out[0] receives column 1. A failure stops midway,
      // leaving earlier targets already overwritten.
      if (sql::Error e = fromDb(stmt_.value(static_cast<int>(c) + 1), type, out[c]); !e.ok()) return e;
    }
    return {};
  }

  // Declared before stmt_ and therefore destroyed after it, so the session is still held while the
  // statement closes.
  std::shared_ptr<db::Session> session_;
  db::Statement stmt_;
  std::vector<int> types_;
};

class Connection : public sql::Connection {
 public:
  explicit Connection(std::shared_ptr<db::Session> session) : session_(std::move(session)) {}
  sql::Error prepare(std::string_view text, std::unique_ptr<sql::Statement>& out) override {
    auto s = std::make_unique<Statement>(session_);
    // On failure the new statement is dropped and the caller's `out` stays as it was.
    if (sql::Error e = s->prepare(text); !e.ok()) return e;
    out = std::move(s);
    return {};
  }
  // Transaction calls use the errorOf without a session, so their failures carry number and text
  // but no frames.
  sql::Error commit() override { return errorOf(session_->commit()); }
  sql::Error rollback() override { return errorOf(session_->rollback()); }
  sql::Error savepoint(std::string_view name) override { return errorOf(session_->savepoint(name)); }
  sql::Error rollbackTo(std::string_view name) override { return errorOf(session_->rollbackTo(name)); }
  std::string actAs(std::string owner) override { return session_->actAs(std::move(owner)); }

 private:
  std::shared_ptr<db::Session> session_;
};

// A name the describer may put into a query text: an identifier, nothing else.
bool plainName(std::string_view n) {
  // EMP_2 passes; 2EMP, _EMP, A.B and quoted names do not. Names are joined into the query text
  // because a table name cannot be a bind.
  if (n.empty() || n.size() > 128) return false;
  const auto c0 = static_cast<unsigned char>(n[0]);
  if (!((c0 >= 'A' && c0 <= 'Z') || (c0 >= 'a' && c0 <= 'z'))) return false;
  for (char ch : n) {
    const auto c = static_cast<unsigned char>(ch);
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
          c == '#'))
      return false;
  }
  return true;
}

}  // namespace

// For text the caller's `type` decides the reading: SessionEngine::call tries an argument as a
// DATE first, then takes the same value as VARCHAR2.
sql::Error valueFromDb(const db::Value& v, int type, vm::Value& out) { return fromDb(v, type, out); }
sql::Error valueToDb(const vm::Value& v, db::Value& out) { return toDb(v, out); }

std::shared_ptr<sql::Connection> connectionOver(std::shared_ptr<db::Session> session) {
  // The connection holds the pointer as given. SessionEngine passes one that owns nothing, so
  // there the database session must outlive the connection.
  return std::make_shared<Connection>(std::move(session));
}

bool Describer::describe(std::string_view owner, std::string_view table, std::vector<ColumnInfo>& columns) {
  // An empty owner is allowed and leaves the table name unqualified; HR and EMP give "SELECT *
  // FROM HR.EMP".
  if (!plainName(table) || (!owner.empty() && !plainName(owner))) return false;
  std::string q = "SELECT * FROM ";
  if (!owner.empty()) q.append(owner).push_back('.');
  q.append(table);
  return describeQuery(q, columns);
}

bool Describer::describeQuery(std::string_view query, std::vector<ColumnInfo>& columns) {
  // failure_ is filled only when preparing fails; a missing session or a statement without columns
  // returns false with it empty.
  failure_.clear();
  if (!session_) return false;
  Statement s(session_);
  if (const sql::Error e = s.prepare(query); !e.ok()) {
    failure_ = e.text;
    return false;
  }
  // The statement is prepared but not executed, so no rows are read. Text that prepares without
  // yielding columns counts as a failure.
  return s.describe(columns).ok() && !columns.empty();
}

bool Describer::isSequence(std::string_view owner, std::string_view name) {
  if (!session_ || name.empty()) return false;
  db::Statement s;
  const std::string_view query = owner.empty()
      ? "SELECT 1 FROM USER_SEQUENCES WHERE SEQUENCE_NAME = :1"
      : "SELECT 1 FROM ALL_SEQUENCES WHERE SEQUENCE_NAME = :1 AND SEQUENCE_OWNER = :2";
  // The name is bound, so it needs no plainName check, but it is compared exactly: seq1 does not
  // match a sequence stored as SEQ1.
  if (!s.prepare(*session_, query).ok() || !s.bind(1, db::Value(std::string(name))).ok()) return false;
  if (!owner.empty() && !s.bind(2, db::Value(std::string(owner))).ok()) return false;
  // A fetched row means the sequence exists. No row and a failed query both return false, so
  // callers cannot tell them apart.
  return s.execute().ok() && s.fetch().ok();
}

}  // namespace engine::dblink
