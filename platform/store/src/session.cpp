// Sessions: the checks every back end relies on (names, types, values), then
// the call into the connection.
#include <set>
#include <string>

#include "common/env.h"
#include "store/codes.h"
#include "store/store.h"

namespace store {

namespace {

// Turns a store into sessions and screens calls before a back end sees them. Store asks its
// backend for a connection and wraps it in a Session, which owns it until close or destruction.
// Session calls first test that the connection is still there and, for changes, that it is
// writable; row calls then fetch the table's definition, turn column names into positions and test
// the values before the connection is called. Failures are pushed on the caller's Env, and several
// returns hand back the last code in that list, so the push has to come before such a return.
constexpr std::size_t kMaxColumns = 1000;
constexpr std::size_t kMaxCountedText = 0xFFFF;

// Empty when the value suits a column of that type, else the reason.
std::string_view unsuitable(const Value& value, ColumnType type) {
  // Null suits a column of whatever type, so an insert can store it and a condition can ask for
  // it.
  if (std::holds_alternative<std::monostate>(value)) return {};
  switch (valueClass(type)) {
    case ValueClass::Text: {
      const auto* text = std::get_if<std::string>(&value);
      if (!text) return "a text is expected";
      // A text of 65535 bytes still passes; 65536 is refused.
      if (type == ColumnType::CountedText && text->size() > kMaxCountedText)
        return "the text is longer than 65535 bytes";
      if (type == ColumnType::Text && text->find('\0') != std::string::npos)
        return "the text holds a NUL byte";
      return {};
    }
    case ValueClass::Number:
      return std::holds_alternative<std::uint32_t>(value) ? std::string_view{}
                                                           : "a number is expected";
    case ValueClass::Date:
      return std::holds_alternative<DateBytes>(value) ? std::string_view{}
                                                      : "a 7-byte date is expected";
  }
  // Reached when valueClass() gives none of the classes above, so such a value is refused rather
  // than let through.
  return "unknown column type";
}

}  // namespace

// For the file back end this only records the path; the file is first touched by create() or
// open().
std::unique_ptr<Store> Store::file(std::string_view path) {
  return std::make_unique<Store>(sqliteFileBackend(path));
}

MsgCode Store::create(common::Env& env) { return backend_->create(env); }

std::unique_ptr<Session> Store::open(common::Env& env, Access access) {
  std::unique_ptr<Connection> c;
  if (access == Access::WriteIfPossible) {
    // A store that cannot be written is no failure here: read it instead.
    const int before = env.errors().count();
    c = backend_->connect(env, true);
    // Only kReadOnlyFile leads to a second try. A store locked by another writer, or a file that
    // is no store, still gives nullptr with its error kept. Popping down to the earlier count
    // spares what the caller had: with 2 errors before and 3 now, one is removed.
    if (!c && env.errors().last() == codes::kReadOnlyFile) {
      while (env.errors().count() > before) env.errors().pop();
      c = backend_->connect(env, false);
    }
  } else {
    c = backend_->connect(env, access == Access::Write);
  }
  if (!c) return nullptr;
  return std::make_unique<Session>(std::move(c), backend_->name());
}

Session::Session(std::unique_ptr<Connection> connection, std::string storeName)
    : connection_(std::move(connection)), storeName_(std::move(storeName)) {}

// After close() connection_ is null and nothing is left to do. Otherwise changes not yet committed
// are lost, since the file back end's close rolls them back.
Session::~Session() {
  if (connection_) {
    common::Env scratch;  // errors of a close nobody asked for go nowhere
    connection_->close(scratch);
  }
}

void Session::setOwner(std::string_view owner) {
  owner_ = owner;
  if (connection_) connection_->setOwner(owner_);
}

bool Session::usable(common::Env& env) const {
  if (connection_) return true;
  env.errors().push(codes::kClosed);
  return false;
}

// The closed test comes first because connection_ is dereferenced next. Both failures push an
// error, which lets callers return the last code.
bool Session::writableOrPush(common::Env& env) const {
  if (!usable(env)) return false;
  if (connection_->writable()) return true;
  env.errors().push(codes::kReadOnlySession, {storeName_});
  return false;
}

MsgCode Session::commit(common::Env& env) {
  if (!usable(env)) return codes::kClosed;
  return connection_->commit(env);
}

MsgCode Session::rollback(common::Env& env) {
  if (!usable(env)) return codes::kClosed;
  return connection_->rollback(env);
}

// The connection is dropped even when its close reports an error, so a later call, a second
// close() included, gets kClosed.
MsgCode Session::close(common::Env& env) {
  if (!usable(env)) return codes::kClosed;
  MsgCode rc = connection_->close(env);
  connection_.reset();
  return rc;
}

// No value means the question could not be answered and an error was pushed; false pushes nothing.
// Test the optional itself before its bool.
std::optional<bool> Session::tableExists(common::Env& env, std::string_view name) {
  if (!usable(env)) return std::nullopt;
  TableDef def;
  switch (connection_->findTable(env, name, def)) {
    case Outcome::Done: return true;
    case Outcome::NoRows: return false;
    case Outcome::Failed: break;
  }
  return std::nullopt;
}

// Unlike tableExists(), this makes a missing table an error, so an empty result comes with a
// pushed code.
std::optional<TableDef> Session::requireTable(common::Env& env, std::string_view name) {
  if (!usable(env)) return std::nullopt;
  TableDef def;
  switch (connection_->findTable(env, name, def)) {
    case Outcome::Done: return def;
    case Outcome::NoRows: env.errors().push(codes::kNoTable, {name}); break;
    case Outcome::Failed: break;
  }
  return std::nullopt;
}

std::optional<TableDef> Session::table(common::Env& env, std::string_view name) {
  return requireTable(env, name);
}

// The definition is checked completely before the existence test and the back end call, so a bad
// one never reaches the file.
MsgCode Session::createTable(common::Env& env, const TableDef& table) {
  if (!writableOrPush(env)) return env.errors().last();
  auto bad = [&](std::string_view reason) {
    env.errors().push(codes::kBadTable, {table.name, reason});
    return codes::kBadTable;
  };
  if (table.name.empty()) return bad("the table has no name");
  if (table.columns.empty()) return bad("the table has no columns");
  if (table.columns.size() > kMaxColumns) return bad("the table has more than 1000 columns");
  // The set holds views into table.columns, which stays unchanged here. Names are compared byte
  // for byte, so "A" and "a" are two columns.
  std::set<std::string_view> names;
  for (const Column& c : table.columns) {
    if (c.name.empty()) return bad("a column has no name");
    // The enum can carry a number that is no column type, so it goes back through the lookup by
    // number.
    if (!columnType(static_cast<std::uint16_t>(c.type))) return bad("a column type is unknown");
    if (!names.insert(c.name).second) return bad("two columns have the same name");
  }
  auto exists = tableExists(env, table.name);
  if (!exists) return env.errors().last();
  if (*exists) {
    env.errors().push(codes::kTableExists, {table.name});
    return codes::kTableExists;
  }
  return connection_->createTable(env, table);
}

MsgCode Session::addColumns(common::Env& env, std::string_view name,
                            std::span<const Column> added) {
  if (!writableOrPush(env)) return env.errors().last();
  auto def = requireTable(env, name);
  if (!def) return env.errors().last();
  // Comes after the checks above, so a closed session, a read session or a missing table is
  // reported even when there is nothing to add.
  if (added.empty()) return 0;
  // With 998 columns, adding 2 gives 1000 and passes; adding 3 is refused.
  if (def->columns.size() + added.size() > kMaxColumns) {
    env.errors().push(codes::kBadTable, {name, "the table would have more than 1000 columns"});
    return codes::kBadTable;
  }
  std::set<std::string_view> names;
  // Starting from the existing names lets one insert below catch both a name the table has and a
  // name given twice in added.
  for (const Column& c : def->columns) names.insert(c.name);
  for (const Column& c : added) {
    if (c.name.empty() || !columnType(static_cast<std::uint16_t>(c.type)) ||
        !names.insert(c.name).second) {
      env.errors().push(codes::kBadTable,
                        {name, "an added column has no name, an unknown type or a taken name"});
      return codes::kBadTable;
    }
  }
  return connection_->addColumns(env, *def, added);
}

// On success positions[i] and layout[i] both describe the i-th requested column: its place in the
// table and the type the caller asked for. On failure both may be partly filled.
bool Session::resolveColumns(common::Env& env, const TableDef& table,
                             std::span<const Column> columns, std::vector<std::size_t>& positions,
                             std::vector<Column>& layout) {
  positions.clear();
  layout.clear();
  // No columns given means all of them, in table order.
  if (columns.empty()) {
    for (std::size_t i = 0; i < table.columns.size(); ++i) positions.push_back(i);
    layout = table.columns;
    return true;
  }
  for (const Column& c : columns) {
    auto at = table.find(c.name);
    if (!at) {
      env.errors().push(codes::kNoColumn, {table.name, c.name});
      return false;
    }
    // Only the class has to agree, so a Text column may be requested as CountedText, but not as a
    // number.
    if (valueClass(c.type) != valueClass(table.columns[*at].type)) {
      std::string reason = "the column holds ";
      reason += typeName(table.columns[*at].type);
      reason += ", not ";
      reason += typeName(c.type);
      env.errors().push(codes::kBadValue, {table.name, c.name, reason});
      return false;
    }
    positions.push_back(*at);
    layout.push_back(c);
  }
  return true;
}

bool Session::resolveCondition(common::Env& env, const TableDef& table, const Condition& where,
                               std::vector<Match>& matches) {
  matches.clear();
  for (const Condition::Term& t : where.terms()) {
    auto at = table.find(t.column);
    if (!at) {
      env.errors().push(codes::kNoColumn, {table.name, t.column});
      return false;
    }
    // The stored column's type decides whether the value can be compared; a null passes and later
    // becomes an IS NULL test.
    std::string_view reason = unsuitable(t.value, table.columns[*at].type);
    if (!reason.empty()) {
      env.errors().push(codes::kBadValue, {table.name, t.column, reason});
      return false;
    }
    matches.push_back(Match{*at, t.value});
  }
  return true;
}

Outcome Session::select(common::Env& env, std::string_view name, std::span<const Column> columns,
                        const Condition& where, std::vector<Row>& rows) {
  // Cleared before the first check, so a failed call does not leave rows of an earlier one.
  rows.clear();
  auto def = requireTable(env, name);
  if (!def) return Outcome::Failed;
  std::vector<std::size_t> positions;
  std::vector<Column> layout;
  std::vector<Match> matches;
  if (!resolveColumns(env, *def, columns, positions, layout) ||
      !resolveCondition(env, *def, where, matches))
    return Outcome::Failed;
  return connection_->select(env, *def, positions, matches, rows);
}

MsgCode Session::insert(common::Env& env, std::string_view name, std::span<const Column> columns,
                        std::span<const Row> rows) {
  if (!writableOrPush(env)) return env.errors().last();
  auto def = requireTable(env, name);
  if (!def) return env.errors().last();
  std::vector<std::size_t> positions;
  std::vector<Column> layout;
  if (!resolveColumns(env, *def, columns, positions, layout)) return env.errors().last();
  // Every row is checked before the connection is called, so a bad third row means the first two
  // are not stored either.
  for (const Row& row : rows) {
    if (row.size() != layout.size()) {
      env.errors().push(codes::kBadValue,
                        {def->name, "", "the row does not have one value per column"});
      return codes::kBadValue;
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
      // The stored column's type decides (a counted text stays within 65535).
      std::string_view reason = unsuitable(row[i], def->columns[positions[i]].type);
      // The requested type counts as well: a text with a NUL byte suits a stored CountedText, yet
      // is refused when the caller asked for the column as Text.
      if (reason.empty()) reason = unsuitable(row[i], layout[i].type);
      if (!reason.empty()) {
        env.errors().push(codes::kBadValue, {def->name, layout[i].name, reason});
        return codes::kBadValue;
      }
    }
  }
  if (rows.empty()) return 0;
  return connection_->insert(env, *def, positions, rows);
}

Outcome Session::remove(common::Env& env, std::string_view name, const Condition& where,
                        std::uint64_t* count) {
  if (count) *count = 0;
  if (!writableOrPush(env)) return Outcome::Failed;
  auto def = requireTable(env, name);
  if (!def) return Outcome::Failed;
  std::vector<Match> matches;
  if (!resolveCondition(env, *def, where, matches)) return Outcome::Failed;
  std::uint64_t n = 0;
  Outcome rc = connection_->remove(env, *def, matches, n);
  if (count) *count = n;
  return rc;
}

// The table name is only part of the field's key here; whether a table of that name exists is not
// tested.
std::optional<std::uint32_t> Session::createLong(common::Env& env, std::string_view table,
                                                 std::uint32_t moduleId) {
  if (!writableOrPush(env)) return std::nullopt;
  std::uint32_t id = 0;
  if (connection_->createLong(env, table, moduleId, id) != 0) return std::nullopt;
  return id;
}

// The field has to exist already under the same table, module id and id; the file back end
// replaces its bytes and does not add a field.
MsgCode Session::writeLong(common::Env& env, std::string_view table, std::uint32_t moduleId,
                           std::uint32_t id, ByteView bytes) {
  if (!writableOrPush(env)) return env.errors().last();
  return connection_->writeLong(env, table, moduleId, id, bytes);
}

std::optional<std::uint64_t> Session::longLength(common::Env& env, std::string_view table,
                                                 std::uint32_t moduleId, std::uint32_t id) {
  if (!usable(env)) return std::nullopt;
  // A length of 0 is a proper answer, as for a field just created; failure is the empty optional.
  std::uint64_t length = 0;
  if (connection_->longLength(env, table, moduleId, id, length) != 0) return std::nullopt;
  return length;
}

MsgCode Session::readLong(common::Env& env, std::string_view table, std::uint32_t moduleId,
                          std::uint32_t id, Bytes& bytes) {
  bytes.clear();
  if (!usable(env)) return codes::kClosed;
  return connection_->readLong(env, table, moduleId, id, bytes);
}

MsgCode Session::deleteLong(common::Env& env, std::string_view table, std::uint32_t moduleId,
                            std::uint32_t id) {
  if (!writableOrPush(env)) return env.errors().last();
  return connection_->deleteLong(env, table, moduleId, id);
}

}  // namespace store
