// A cursor: one statement of a session whose binds and defines are the caller's buffers.
#include "db/cursor.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "db/session.h"

namespace db {

namespace {

// Folds a name the way bind by name compares it with the statement's own bind names: a leading
// colon is dropped, a quoted name keeps its case and loses its quotes, and any other name is put
// in upper case, ASCII letters only. So :dept and DEPT both give DEPT, while :"Dept" gives Dept.
std::string placeholderName(std::string_view name) {
  if (!name.empty() && name.front() == ':') name.remove_prefix(1);
  // The size test keeps a lone quote, which is front and back at once, from passing as a quoted
  // name of no characters.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    return std::string(name.substr(1, name.size() - 2));
  std::string up(name);
  for (char& c : up)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return up;
}

// Stores one value for a row in an array of the caller's. The skip counts bytes, not elements, so
// the places may lie inside larger records: with a skip of 24, row 2 is written at byte 48. A null
// base means the caller did not ask for that value.
template <class T>
void put(T* base, std::size_t skip, int row, T value) {
  if (!base) return;
  auto* at = reinterpret_cast<unsigned char*>(base) + skip * static_cast<std::size_t>(row);
  // Copied bytewise because a skip chosen by the caller may give an address not aligned for the
  // type.
  std::memcpy(at, &value, sizeof value);
}

}  // namespace

Cursor::Cursor(std::shared_ptr<Session> session) : session_(std::move(session)) {}
Cursor::~Cursor() = default;

// Keeps the session, so the cursor can be parsed again. Only the records of binds and defines go;
// the buffers they point to belong to the caller.
void Cursor::close() {
  stmt_ = Statement();
  parsed_ = executed_ = ended_ = cut_ = false;
  rows_ = 0;
  binds_.clear();
  defines_.clear();
  columnTypes_.clear();
}

// Starts from a closed cursor, so earlier binds and defines are gone even when the new statement
// fails to prepare, and parsed_ is set only once it has succeeded.
Status Cursor::parse(std::string_view sql, const BindTypes& bindTypes) {
  close();
  if (!session_) return fail(err::kNotLoggedOn);
  Status st = stmt_.prepare(*session_, sql, bindTypes);
  if (!st) return st;
  parsed_ = true;
  const int n = stmt_.columnCount();
  defines_.assign(static_cast<std::size_t>(n), Define{});
  // Type 0 marks a column nobody defined; writeRow passes over it.
  for (Define& d : defines_) d.buffer.type = 0;
  columnTypes_.resize(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) columnTypes_[static_cast<std::size_t>(i - 1)] = stmt_.column(i).type;
  return {};
}

// Only notes where the value lies. applyBinds reads it at each execute, so the caller may change
// the contents between runs and must keep the memory alive until the last one.
Status Cursor::bind(int position, const ValueBuffer& buffer) {
  if (!parsed_) return fail(err::kNotPrepared);
  if (position < 1 || position > stmt_.bindCount()) return fail(err::kBindUnknown);
  if (!supportedExternalType(buffer.type))
    return fail(err::kBadConversion, "external datatype " + std::to_string(buffer.type));
  // Binding a position again replaces its buffer. Binds made by name carry position 0 and are not
  // matched here.
  for (Bind& b : binds_)
    if (b.position == position) {
      b.buffer = buffer;
      return {};
    }
  binds_.push_back({position, {}, buffer});
  return {};
}

Status Cursor::bind(std::string_view name, const ValueBuffer& buffer) {
  if (!parsed_) return fail(err::kNotPrepared);
  const std::string wanted = placeholderName(name);
  bool known = false;
  for (int i = 1; i <= stmt_.bindCount() && !known; ++i) known = stmt_.bindName(i) == wanted;
  if (!known) return fail(err::kBindUnknown, wanted);
  if (!supportedExternalType(buffer.type))
    return fail(err::kBadConversion, "external datatype " + std::to_string(buffer.type));
  for (Bind& b : binds_)
    if (b.position == 0 && b.name == wanted) {
      b.buffer = buffer;
      return {};
    }
  // Position 0 marks a bind made by name, since real positions start at 1.
  binds_.push_back({0, wanted, buffer});
  return {};
}

Status Cursor::define(int position, const ValueBuffer& buffer, const RowLayout& layout) {
  if (!parsed_) return fail(err::kNotPrepared);
  if (position < 1 || position > columnCount()) return fail(err::kBadColumn);
  if (!supportedExternalType(buffer.type))
    return fail(err::kBadConversion, "external datatype " + std::to_string(buffer.type));
  Define d{buffer, layout};
  // The order matters: the size is settled first because the value skip defaults to it. A buffer
  // of 40 bytes with size 10 and no skip holds rows at 0, 10, 20 and 30; with size 0 the whole
  // buffer is one row's place.
  if (d.layout.size == 0 || d.layout.size > buffer.data.size()) d.layout.size = buffer.data.size();
  if (d.layout.valueSkip == 0) d.layout.valueSkip = d.layout.size;
  if (d.layout.indicatorSkip == 0) d.layout.indicatorSkip = sizeof(std::int16_t);
  if (d.layout.lengthSkip == 0) d.layout.lengthSkip = sizeof(std::uint16_t);
  if (d.layout.codeSkip == 0) d.layout.codeSkip = sizeof(std::uint16_t);
  defines_[static_cast<std::size_t>(position - 1)] = d;
  return {};
}

// Keeps the fetched value in the caller's slot instead of writing bytes; room limits its size as a
// buffer's length would. The slot is held by address and must outlive the fetches.
Status Cursor::define(int position, int externalType, std::size_t room, ValueSlot& slot) {
  if (!parsed_) return fail(err::kNotPrepared);
  if (position < 1 || position > columnCount()) return fail(err::kBadColumn);
  if (externalType != type::kVarchar2 && externalType != type::kNumber)
    return fail(err::kBadConversion, "external datatype " + std::to_string(externalType) + " kept as a value");
  Define d;
  d.buffer.type = externalType;
  d.layout.size = room;
  d.slot = &slot;
  defines_[static_cast<std::size_t>(position - 1)] = d;
  return {};
}

int Cursor::columnCount() const { return parsed_ ? stmt_.columnCount() : 0; }

Status Cursor::describe(int position, ColumnInfo& out) const {
  if (!parsed_) return fail(err::kNotPrepared);
  if (position < 1 || position > columnCount()) return fail(err::kBadColumn);
  out = stmt_.column(position);
  return {};
}

namespace {

// The bytes a bind sends: a variable-length value with a length place sends
// that many bytes, so its buffer may be larger (room for an OUT value).
std::span<const unsigned char> bindBytes(const ValueBuffer& b) {
  const bool variable = b.type == type::kVarchar2 || b.type == type::kNumber || b.type == type::kRaw ||
                        b.type == type::kChar;
  if (!variable || !b.length) return b.data;
  // A length beyond the buffer is held to the buffer's size: 5 in a buffer of 20 sends 5 bytes, 50
  // sends 20.
  return std::span<const unsigned char>(b.data).first(std::min<std::size_t>(*b.length, b.data.size()));
}

}  // namespace

Status Cursor::applyBinds() {
  // Indexed by position from 1; element 0 stays unused.
  std::vector<bool> bound(static_cast<std::size_t>(stmt_.bindCount()) + 1, false);
  for (const Bind& b : binds_) {
    Value v;
    // An OUT bind starts NULL whatever its buffer still holds.
    Status st;
    if (b.buffer.direction != BindDirection::Out)
      st = readExternal(bindBytes(b.buffer), b.buffer.type, b.buffer.indicator, v);
    if (!st) return st;
    if (b.position > 0) {
      if (!(st = stmt_.bind(b.position, v))) return st;
      bound[static_cast<std::size_t>(b.position)] = true;
    } else {
      if (!(st = stmt_.bind(b.name, v))) return st;
      // One name may stand at several places in the statement, and a single bind by name covers
      // them all.
      for (int i = 1; i <= stmt_.bindCount(); ++i)
        if (stmt_.bindName(i) == b.name) bound[static_cast<std::size_t>(i)] = true;
    }
  }
  for (int i = 1; i <= stmt_.bindCount(); ++i)
    if (!bound[static_cast<std::size_t>(i)])
      return fail(err::kNotAllBound, "placeholder " + std::to_string(i));
  return {};
}

Status Cursor::execute() {
  if (!parsed_) return fail(err::kNotPrepared);
  // Cleared before anything can fail, so after a failed execute a fetch is refused rather than
  // giving rows of the earlier run.
  executed_ = ended_ = cut_ = false;
  rows_ = 0;
  Status st = applyBinds();
  if (!st) return st;
  std::vector<Value> before;
  // Taken after the binds are applied and before the block runs, so writeBlockBinds can tell which
  // placeholders the block changed.
  if (stmt_.isBlock())
    for (int i = 1; i <= stmt_.bindCount(); ++i) before.push_back(stmt_.boundValue(i));
  if (!(st = stmt_.execute())) return st;
  // An error here comes after the block has run: its work is done although execute reports
  // failure.
  if (stmt_.isBlock() && !(st = writeBlockBinds(before))) return st;
  executed_ = true;
  if (!stmt_.isQuery()) rows_ = stmt_.rowCount();
  return {};
}

Status Cursor::writeBlockBinds(const std::vector<Value>& before) {
  Status result;
  for (int i = 1; i <= stmt_.bindCount() && static_cast<std::size_t>(i) <= before.size(); ++i) {
    const Value v = stmt_.boundValue(i);
    // Placeholders the block did not change keep their buffers as the caller
    // left them, except OUT ones: what they held never went in.
    const bool unchanged = v == before[static_cast<std::size_t>(i - 1)];
    // The source type follows from what the value holds now, as a block may leave another kind
    // than was bound. Whatever is neither number nor bytes, NULL included, goes as text.
    const int from = std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v) ||
                             std::holds_alternative<core::Number>(v)
                         ? type::kNumber
                     : std::holds_alternative<Bytes>(v)                                        ? type::kRaw
                                                                                              : type::kVarchar2;
    // Does not stop at the first match: a placeholder bound both by position and by name fills
    // both buffers.
    for (const Bind& b : binds_) {
      if (b.position != i && (b.position != 0 || b.name != stmt_.bindName(i))) continue;
      if (b.buffer.direction == BindDirection::In) continue;
      if (unchanged && b.buffer.direction != BindDirection::Out) continue;
      WriteOutcome o = writeExternal(v, from, b.buffer.type, b.buffer.data);
      if (!o.error.ok()) return o.error;
      put(b.buffer.indicator, 0, 0, o.indicator);
      put(b.buffer.length, 0, 0, o.length);
      put(b.buffer.code, 0, 0, o.code);
      // A cut value is an error only when neither indicator nor code can tell of it; for a NULL
      // only an indicator will do. The first such error is kept while the remaining placeholders
      // are still written.
      if (o.code == err::kTruncated && !b.buffer.indicator && !b.buffer.code && result.ok())
        result = fail(err::kTruncated, "placeholder " + std::to_string(i));
      if (o.code == err::kFetchedNull && !b.buffer.indicator && result.ok())
        result = fail(err::kFetchedNull, "placeholder " + std::to_string(i));
    }
  }
  return result;
}

// Writes the statement's current row into place `row` of each define. A conversion error stops at
// once, but a cut value or an unannounced NULL lets the other columns be written and is returned
// at the end.
Status Cursor::writeRow(int row) {
  Status result;
  const auto r = static_cast<std::size_t>(row);
  for (std::size_t c = 0; c < defines_.size(); ++c) {
    Define& d = defines_[c];
    if (d.buffer.type == 0) continue;
    if (d.slot) {
      if (Status st = keepRow(row, c, d); !st) return st;
      continue;
    }
    const std::size_t offset = r * d.layout.valueSkip;
    // With size and skip 10 in a buffer of 40, row 3 ends at byte 40 and fits; row 4 would end at
    // 50 and is refused.
    if (offset + d.layout.size > d.buffer.data.size())
      return fail(err::kBadConversion, "define buffer of column " + std::to_string(c + 1) +
                                           " holds fewer rows than fetched");
    const int t = d.buffer.type;
    const bool numeric = t == type::kNumber || t == type::kVarNum || t == type::kInteger;
    const int position = static_cast<int>(c) + 1;
    const std::span<unsigned char> place = d.buffer.data.subspan(offset, d.layout.size);
    // Stored NUMBERs and texts go from the storage's row into the buffer
    // with no value made in between; the rest takes the general road.
    const Statement::StoredView view = stmt_.storedView(position);
    WriteOutcome o;
    if (view.kind == Statement::StoredView::Kind::Number && numeric)
      o = writeNumberBytes(view.bytes, t, place);
    else if (view.kind == Statement::StoredView::Kind::Text && isTextType(t))
      o = writeText({reinterpret_cast<const char*>(view.bytes.data()), view.bytes.size()}, t, place);
    else
      o = writeExternal(numeric ? stmt_.storedValue(position) : stmt_.value(position), columnTypes_[c], t,
                        place);
    if (!o.error.ok()) return o.error;
    put(d.buffer.indicator, d.layout.indicatorSkip, row, o.indicator);
    put(d.buffer.length, d.layout.lengthSkip, row, o.length);
    put(d.buffer.code, d.layout.codeSkip, row, o.code);
    if (o.code == err::kTruncated) {
      // Noted even when the caller has a place for the code, and kept for the rest of this fetch
      // call.
      cut_ = true;
      if (!d.buffer.indicator && !d.buffer.code && result.ok()) result = fail(err::kTruncated);
    } else if (o.code == err::kFetchedNull && !d.buffer.indicator && result.ok()) {
      result = fail(err::kFetchedNull, "column " + std::to_string(c + 1));
    }
  }
  return result;
}

// A value define: the same value and outcome as a byte define, kept as a
// value. It always has an indicator and a code, so a NULL or a cut value is
// no error.
Status Cursor::keepRow(int row, std::size_t c, Define& d) {
  // A slot has room for one value, so fetching more rows at once fails at the second, which the
  // statement has already given by then.
  if (row > 0)
    return fail(err::kBadConversion, "define of column " + std::to_string(c + 1) + " holds one row");
  const int position = static_cast<int>(c) + 1;
  Value v = d.buffer.type == type::kNumber ? stmt_.storedValue(position) : stmt_.value(position);
  WriteOutcome o = keepExternal(std::move(v), d.buffer.type, d.layout.size, d.slot->value);
  if (!o.error.ok()) return o.error;
  d.slot->indicator = o.indicator;
  d.slot->code = o.code;
  if (o.code == err::kTruncated) cut_ = true;
  return {};
}

// When fewer rows are left than asked for, the status is no data found and the rows before it are
// valid: asking for 10 with 7 left sets fetched to 7.
Status Cursor::fetch(int rows, int* fetched) {
  if (fetched) *fetched = 0;
  if (!executed_ || !stmt_.isQuery()) return fail(err::kFetchOutOfSequence);
  cut_ = false;
  if (rows < 1) rows = 1;
  for (int i = 0; i < rows; ++i) {
    // After the end the statement is not stepped again; later calls get the same answer from here.
    if (ended_) return fail(err::kNoDataFound);
    Status st = stmt_.fetch();
    if (st.number == err::kNoDataFound) {
      ended_ = true;
      return st;
    }
    if (!st) return st;
    // Counted before the row is written, so a row that fails in writeRow is included. The fetch
    // stops there, and the next call goes on with the following row at place 0.
    ++rows_;
    if (fetched) ++*fetched;
    if (!(st = writeRow(i))) return st;
  }
  return {};
}

// Only fetch sets the count, so it keeps the caller's value when execute fails or the statement is
// no query.
Status Cursor::executeFetch(int rows, bool exact, int* fetched) {
  Status st = execute();
  if (!st) return st;
  if (!stmt_.isQuery()) return {};
  if (!(st = fetch(rows, fetched))) return st;
  if (exact) {
    // One more row means the query gave more than was asked for.
    Status more = stmt_.fetch();
    if (more.ok()) return fail(err::kExactFetchTooMany);
    ended_ = true;
    if (more.number != err::kNoDataFound) return more;
  }
  return {};
}

}  // namespace db
