// Firing stored triggers.
#include "triggers.h"

#include <algorithm>

#include "declared_type.h"
#include "raw_form.h"
#include "sql_function_args.h"
#include "sql_text.h"
#include "unit_shapes.h"
#include "unit_store.h"

namespace db::detail {

namespace {

std::string text(sqlite3_stmt* s, int col) {
  const Value v = columnValue(s, col);
  if (auto p = std::get_if<std::string>(&v)) return *p;
  return toText(v);
}

// The prefix of every generated storage trigger; SYS names are out of users' reach.
constexpr std::string_view kPrefix = "SYS.ROWTRG ";

struct StoredTrigger {
  std::string owner, name, source;
  TriggerShape shape;
  bool invalid = false;  // DDL on what it uses left it to be compiled again
};

// The enabled triggers of a table, oldest first.
Status triggersOf(Connection& c, const std::string& stored, std::vector<StoredTrigger>& out) {
  out.clear();
  const auto dot = stored.find('.');
  std::vector<std::tuple<long long, std::string, std::string, bool>> ids;
  Status st = c.run(R"(SELECT o.object_id, o.owner, o.name, o.status = 'INVALID' FROM "SYS.TRIGGERS" t
                       JOIN "SYS.OBJECTS" o ON o.object_id = t.object_id
                       WHERE t.table_owner = ?1 AND t.table_name = ?2 AND t.status = 'ENABLED'
                       ORDER BY o.object_id)",
                    {stored.substr(0, dot), stored.substr(dot + 1)}, [&](sqlite3_stmt* s) {
                      ids.emplace_back(sqlite3_column_int64(s, 0), text(s, 1), text(s, 2),
                                       sqlite3_column_int(s, 3) != 0);
                    });
  if (!st) return st;
  for (auto& [id, owner, name, invalid] : ids) {
    StoredTrigger t{owner, name, {}, {}, invalid};
    st = c.run(R"(SELECT text FROM "SYS.SOURCE" WHERE object_id = ?1 ORDER BY line)",
               {std::int64_t{id}}, [&](sqlite3_stmt* s) { t.source += text(s, 0); });
    if (!st) return st;
    if (!readTriggerShape(t.source, t.shape)) continue;
    out.push_back(std::move(t));
  }
  return {};
}

Value valueOf(sqlite3_value* v) { return userValue(v); }

// The column names of a stored table or view, exactly as created.
std::vector<std::string> exactColumns(Connection& c, const std::string& stored) {
  std::vector<std::string> out;
  (void)c.run("SELECT name FROM pragma_table_info(?1)", {stored},
              [&](sqlite3_stmt* s) { out.push_back(text(s, 0)); });
  return out;
}

bool onEvent(const TriggerShape& s, TriggerEvent e) {
  return e == TriggerEvent::Insert ? s.onInsert : e == TriggerEvent::Update ? s.onUpdate : s.onDelete;
}

const char* eventWord(TriggerEvent e) {
  return e == TriggerEvent::Insert ? "INSERT" : e == TriggerEvent::Update ? "UPDATE" : "DELETE";
}

// UPDATE OF columns: the trigger fires when the statement sets one of them.
bool columnsMatch(Connection& c, const TriggerShape& s, TriggerEvent e) {
  if (e != TriggerEvent::Update || s.columns.empty()) return true;
  const auto& set = c.state().updateColumns;
  if (set.empty()) return true;  // not known: fire
  for (const auto& col : s.columns)
    if (std::find(set.begin(), set.end(), col) != set.end()) return true;
  return false;
}

Status fire(Connection& c, const StoredTrigger& t, const std::string& stored, TriggerEvent e,
            TriggerFiring& f) {
  auto runner = installedTriggerRunner();
  Session* session = c.session();
  if (!runner || !session) return {};
  // One DDL left INVALID is compiled again first, as a stored subprogram is
  // at its call: VALID from then on when it compiles, its errors recorded
  // when not (the firing then fails with them).
  if (t.invalid) {
    bool valid = false;
    if (Status st = revalidateUnit(c, t.owner, t.name, "TRIGGER", valid); !st) return st;
  }
  const auto dot = stored.find('.');
  f.owner = t.owner;
  f.name = t.name;
  f.tableOwner = stored.substr(0, dot);
  f.table = stored.substr(dot + 1);
  f.timing = t.shape.timing;
  f.event = e;
  f.forEachRow = t.shape.forEachRow;
  f.whenClause = t.shape.whenClause;
  f.oldName = t.shape.oldName;
  f.newName = t.shape.newName;
  f.source = t.source;
  // The body's own statements must not change what the firing statement set.
  const std::vector<std::string> setColumns = c.state().updateColumns;
  if (e == TriggerEvent::Update) f.updatedColumns = setColumns;
  // Fired by the library store's own statement, the body is still user code.
  Status st;
  {
    const Connection::LibraryTables closed(c, false);
    st = runner->fire(*session, f);
  }
  c.state().updateColumns = setColumns;
  return st;
}

// Whether a stored table keeps its rows by primary key, with no rowid.
bool withoutRowid(Connection& c, const std::string& stored) {
  bool out = false;
  (void)c.run("SELECT wr FROM pragma_table_list(?1)", {stored},
              [&](sqlite3_stmt* s) { out = sqlite3_column_int(s, 0) != 0; });
  return out;
}

// What writing a whole row back needs of a stored table beyond its column
// names, read in one pass: which columns hold RAW values, and the positions
// (from 0) of its primary key's columns in key order.
struct RowShape {
  std::vector<bool> raw;
  std::vector<int> key;
};

RowShape rowShape(Connection& c, const std::string& stored) {
  RowShape out;
  std::vector<std::pair<int, int>> keyed;  // (place in the key, column)
  (void)c.run("SELECT cid, type, pk FROM pragma_table_info(?1)", {stored}, [&](sqlite3_stmt* s) {
    const int t = externalTypeOf(text(s, 1));
    out.raw.push_back(t == type::kRaw || t == type::kLongRaw);
    if (const int pk = sqlite3_column_int(s, 2); pk > 0) keyed.emplace_back(pk, sqlite3_column_int(s, 0));
  });
  std::sort(keyed.begin(), keyed.end());
  for (const auto& k : keyed) out.key.push_back(k.second);
  return out;
}

// Writes the row as the BEFORE triggers left it, in place of the row the
// statement was about to write: an INSERT of the new row, or an UPDATE of
// the old one (found by rowid, or by its key in a table without one). The
// storage then checks NOT NULL, CHECK, keys and references on that row and
// fires the AFTER triggers for it, in that order. The statement is
// prepared as our own (it calls the database's own functions) but stepped
// as the user's, since the AFTER triggers it fires run user code whose
// statements are checked as usual.
Status writeBack(Connection& c, const std::string& stored, const std::vector<std::string>& cols,
                 TriggerEvent event, std::vector<Value> row, const std::vector<Value>& old, const Value& rowid) {
  SessionState& state = c.state();
  const RowShape shape = rowShape(c, stored);
  const std::vector<bool>& raw = shape.raw;
  // A RAW column takes hexadecimal text as its bytes.
  auto value = [&](std::size_t i) {
    const std::string v = "HV_PENDING_VALUE(" + std::to_string(i + 1) + ")";
    return i < raw.size() && raw[i] ? "HV_RAW_VALUE(" + v + ")" : v;
  };
  std::string sql;
  std::vector<Value> binds;
  if (event == TriggerEvent::Insert) {
    std::string names, values;
    for (std::size_t i = 0; i < cols.size(); ++i) {
      names += (i ? ", " : "") + quoteName(cols[i]);
      values += (i ? ", " : "") + value(i);
    }
    sql = "INSERT INTO " + quoteName(stored) + " (" + names + ") VALUES (" + values + ")";
  } else {
    sql = "UPDATE " + quoteName(stored) + " SET ";
    for (std::size_t i = 0; i < cols.size(); ++i) sql += (i ? ", " : "") + quoteName(cols[i]) + " = " + value(i);
    if (withoutRowid(c, stored)) {
      std::string where;
      for (int k : shape.key) {
        if (static_cast<std::size_t>(k) >= cols.size() || static_cast<std::size_t>(k) >= old.size()) continue;
        binds.push_back(old[static_cast<std::size_t>(k)]);
        where += (where.empty() ? "" : " AND ") + quoteName(cols[static_cast<std::size_t>(k)]) + " = ?" +
                 std::to_string(binds.size());
      }
      sql += " WHERE " + (where.empty() ? std::string("0") : where);
    } else {
      binds.push_back(rowid);
      sql += " WHERE rowid = ?1";
    }
  }
  sqlite3_stmt* prepared = nullptr;
  int rc;
  {
    const Connection::Internal own(c);
    rc = sqlite3_prepare_v2(c.db(), sql.data(), static_cast<int>(sql.size()), &prepared, nullptr);
  }
  if (rc != SQLITE_OK) return storageStatus(c.db(), rc);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(prepared, sqlite3_finalize);
  for (std::size_t i = 0; i < binds.size(); ++i) bindValue(prepared, static_cast<int>(i + 1), binds[i]);
  // The row this write fires the BEFORE triggers for is the one they made:
  // they are not fired for it again.
  const std::vector<Value> outer = std::exchange(state.pendingRow, std::move(row));
  const std::string outerSkip = std::exchange(state.skipBefore, stored);
  rc = sqlite3_step(prepared);
  state.pendingRow = outer;
  state.skipBefore = outerSkip;
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) return {};
  if (!state.functionError.ok()) return std::exchange(state.functionError, Status{});
  return storageStatus(c.db(), rc);
}

// HV_ROW_EVENT(table, timing, event, n, rowid, old1..oldn, new1..newn):
// fires the table's row triggers of that timing and event for one row.
// Answers 1 when BEFORE triggers changed the row and it was written as
// they left it: the generated trigger then drops the statement's own
// write of that row.
void fnRowEvent(sqlite3_context* ctx, int argc, sqlite3_value** v) {
  Connection& c = connOf(ctx);
  SessionState& state = c.state();
  const std::string stored = textArg(v[0]);
  const int timingCode = static_cast<int>(intArg(v[1]));
  const auto event = static_cast<TriggerEvent>(static_cast<int>(intArg(v[2])));
  const int n = static_cast<int>(intArg(v[3]));
  if (argc != 5 + 2 * n) {
    resultError(ctx, "row trigger call malformed");
    return;
  }
  const auto timing = static_cast<TriggerTiming>(timingCode);
  if (timing == TriggerTiming::Before && state.skipBefore == stored) {
    // The write of a row these triggers already made (writeBack).
    state.skipBefore.clear();
    sqlite3_result_int(ctx, 0);
    return;
  }
  std::vector<StoredTrigger> triggers;
  Status st = triggersOf(c, stored, triggers);
  TriggerFiring f;
  f.columns = exactColumns(c, stored);
  f.columns.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    f.oldValues.push_back(valueOf(v[5 + i]));
    f.newValues.push_back(valueOf(v[5 + n + i]));
  }
  const std::vector<Value> original = f.newValues;
  for (const auto& t : triggers) {
    if (!st) break;
    if (!t.shape.forEachRow || t.shape.timing != timing || !onEvent(t.shape, event) ||
        !columnsMatch(c, t.shape, event))
      continue;
    st = fire(c, t, stored, event, f);
  }
  bool written = false;
  if (st && timing == TriggerTiming::Before && event != TriggerEvent::Delete && f.newValues != original) {
    f.newValues.resize(static_cast<std::size_t>(n));
    // The rowid comes as the storage's own integer, not as a user value.
    const Value rowid = sqlite3_value_type(v[4]) == SQLITE_INTEGER ? Value{std::int64_t{sqlite3_value_int64(v[4])}}
                                                                   : Value{Null{}};
    st = writeBack(c, stored, f.columns, event, std::move(f.newValues), f.oldValues, rowid);
    if (st) {
      written = true;
      ++state.viewRows;  // the storage counts the dropped write, not this one
    }
  }
  if (!st) {
    state.functionError = st;
    resultError(ctx, st.text);
    return;
  }
  if (timing == TriggerTiming::InsteadOf) ++state.viewRows;
  sqlite3_result_int(ctx, written ? 1 : 0);
}

// HV_ROW_TRIGGERS_ON(): false while the database puts rows back itself.
void fnTriggersOn(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3_result_int(ctx, connOf(ctx).state().holdRowTriggers ? 0 : 1);
}

// HV_PENDING_TAKE(table): called by the generated triggers of data
// directories an earlier build wrote, until opening them makes those again
// (format_upgrade.cpp); no row waits for a later write any more.
void fnPendingTake(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 0); }

// HV_PENDING_VALUE(i): column i (from 1) of the row being written back.
void fnPendingValue(sqlite3_context* ctx, int, sqlite3_value** v) {
  const auto& row = connOf(ctx).state().pendingRow;
  const auto i = static_cast<std::size_t>(static_cast<int>(intArg(v[0])));
  if (i == 0 || i > row.size()) {
    sqlite3_result_null(ctx);
    return;
  }
  struct Visitor {
    sqlite3_context* ctx;
    void operator()(const Null&) const { sqlite3_result_null(ctx); }
    // A number a trigger assigned goes back in the byte form the columns hold.
    void operator()(std::int64_t x) const { resultNumber(ctx, core::Number::fromInt64(x)); }
    void operator()(double x) const {
      auto n = core::Number::fromDouble(x);
      if (n) resultNumber(ctx, n.value());
      else sqlite3_result_double(ctx, x);
    }
    void operator()(const std::string& s) const { resultText(ctx, s); }
    void operator()(const Bytes& b) const { resultRaw(ctx, b); }
    void operator()(const core::Number& n) const { resultNumber(ctx, n); }
  };
  std::visit(Visitor{ctx}, row[i - 1]);
}

std::string timingWord(TriggerTiming t) {
  return t == TriggerTiming::Before ? "BEFORE" : t == TriggerTiming::After ? "AFTER" : "INSTEAD OF";
}

}  // namespace

std::string triggerTable(Connection& c, long long id) {
  std::string out;
  (void)c.run(R"(SELECT table_owner || '.' || table_name FROM "SYS.TRIGGERS" WHERE object_id = ?1)",
              {std::int64_t{id}}, [&](sqlite3_stmt* s) { out = text(s, 0); });
  return out;
}

Status beforeObjectDdl(Connection& c, const std::string& stored) {
  if (stored.empty()) return {};
  std::vector<std::string> old;
  Status st = c.run("SELECT name FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = ?1",
                    {stored}, [&](sqlite3_stmt* s) { old.push_back(text(s, 0)); });
  if (!st) return st;
  for (const auto& name : old)
    if (name.starts_with(kPrefix) && !(st = c.run("DROP TRIGGER " + quoteName(name)))) return st;
  return {};
}

Status syncTableTriggers(Connection& c, const std::string& stored) {
  c.triggersChanged();
  Status st = beforeObjectDdl(c, stored);
  if (stored.empty() || !st) return st;
  std::vector<StoredTrigger> triggers;
  if (!(st = triggersOf(c, stored, triggers))) return st;
  bool isView = false;
  if (!(st = c.run("SELECT 1 FROM sqlite_schema WHERE type = 'view' AND name = ?1", {stored},
                   [&](sqlite3_stmt*) { isView = true; })))
    return st;
  const std::vector<std::string> cols = exactColumns(c, stored);
  const std::string table = quoteName(stored);
  const bool keyed = !isView && withoutRowid(c, stored);
  for (auto event : {TriggerEvent::Insert, TriggerEvent::Update, TriggerEvent::Delete}) {
    bool has[3] = {false, false, false};
    for (const auto& t : triggers)
      if (t.shape.forEachRow && onEvent(t.shape, event))
        has[static_cast<int>(t.shape.timing)] = true;
    auto call = [&](TriggerTiming timing) {
      std::string sql = "HV_ROW_EVENT(" + quoteString(stored) + ", " +
                        std::to_string(static_cast<int>(timing)) + ", " +
                        std::to_string(static_cast<int>(event)) + ", " + std::to_string(cols.size()) +
                        (event == TriggerEvent::Insert || keyed || isView ? ", NULL" : ", OLD.rowid");
      for (const char* side : {"OLD", "NEW"}) {
        const bool none = (event == TriggerEvent::Insert && side[0] == 'O') ||
                          (event == TriggerEvent::Delete && side[0] == 'N');
        for (const auto& col : cols) sql += none ? ", NULL" : ", " + std::string(side) + "." + quoteName(col);
      }
      return sql + ")";
    };
    auto create = [&](TriggerTiming timing, const std::string& body) {
      const std::string name = std::string(kPrefix) + stored + " " + timingWord(timing) + " " + eventWord(event);
      return c.run("CREATE TRIGGER " + quoteName(name) + " " + timingWord(timing) + " " +
                   eventWord(event) + " ON " + table + " FOR EACH ROW WHEN HV_ROW_TRIGGERS_ON() BEGIN " +
                   body + " END");
    };
    if (isView) {
      if (has[2] && !(st = create(TriggerTiming::InsteadOf, "SELECT " + call(TriggerTiming::InsteadOf) + ";")))
        return st;
      continue;
    }
    // A row the BEFORE triggers changed is written by them as they left it
    // (writeBack); the statement's own write of it is then dropped.
    if (has[0] && !(st = create(TriggerTiming::Before,
                                "SELECT RAISE(IGNORE) WHERE " + call(TriggerTiming::Before) + " = 1;")))
      return st;
    if (has[1] && !(st = create(TriggerTiming::After, "SELECT " + call(TriggerTiming::After) + ";")))
      return st;
  }
  return {};
}

Status afterObjectDdl(Connection& c, const std::string& stored) {
  const auto dot = stored.find('.');
  if (dot == std::string::npos) return {};
  const std::string owner = stored.substr(0, dot), name = stored.substr(dot + 1);
  bool exists = false;
  Status st = c.run("SELECT 1 FROM sqlite_schema WHERE name = ?1 AND type IN ('table', 'view')",
                    {stored}, [&](sqlite3_stmt*) { exists = true; });
  if (!st) return st;
  c.triggersChanged();
  if (exists) st = syncTableTriggers(c, stored);
  else
    st = c.run(R"(DELETE FROM "SYS.OBJECTS" WHERE object_id IN (SELECT object_id FROM "SYS.TRIGGERS"
                  WHERE table_owner = ?1 AND table_name = ?2))",
               {owner, name});
  for (const char* type : {"TABLE", "VIEW"})
    if (st) st = invalidateDependants(c, owner, name, type);
  return st;
}

bool hasStatementTriggers(Connection& c, const std::string& stored) {
  if (!installedTriggerRunner() || !c.session()) return false;
  const auto dot = stored.find('.');
  if (dot == std::string::npos) return false;
  // Asked before every DML statement: the answer is kept per table. Inside
  // one write transaction no other connection commits, so the storage's data
  // version is read once per transaction (or per statement outside one).
  Connection::TriggerPresence& p = c.triggerPresence();
  const bool sameWrite = c.inWrite() && p.write == c.writeNumber();
  if (p.generation != c.triggerGeneration() || !sameWrite) {
    const long long version = c.dataVersion();
    if (version < 0 || version != p.dataVersion || p.generation != c.triggerGeneration()) {
      p.tables.clear();
      p.dataVersion = version;
      p.generation = c.triggerGeneration();
    }
    p.write = c.inWrite() ? c.writeNumber() : 0;
  }
  if (const auto it = p.tables.find(stored); it != p.tables.end()) return it->second;
  bool any = false;
  (void)c.run(R"(SELECT 1 FROM "SYS.TRIGGERS" WHERE table_owner = ?1 AND table_name = ?2
                 AND trigger_type LIKE '% STATEMENT' AND status = 'ENABLED' LIMIT 1)",
              {stored.substr(0, dot), stored.substr(dot + 1)}, [&](sqlite3_stmt*) { any = true; });
  if (p.dataVersion >= 0) p.tables[stored] = any;
  return any;
}

Status fireStatementTriggers(Connection& c, const std::string& stored, TriggerEvent event,
                             TriggerTiming timing) {
  std::vector<StoredTrigger> triggers;
  Status st = triggersOf(c, stored, triggers);
  if (!st) return st;
  for (const auto& t : triggers) {
    if (t.shape.forEachRow || t.shape.timing != timing || !onEvent(t.shape, event) ||
        !columnsMatch(c, t.shape, event))
      continue;
    TriggerFiring f;
    if (!(st = fire(c, t, stored, event, f))) return st;
  }
  return {};
}

void registerTriggerFunctions(Connection& c) {
  // Called only by the storage triggers the database generates (users
  // cannot create storage triggers); marked innocuous so those may call them.
  const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
  sqlite3_create_function_v2(c.db(), "HV_ROW_EVENT", -1, flags, &c, fnRowEvent, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(c.db(), "HV_ROW_TRIGGERS_ON", 0, flags, &c, fnTriggersOn, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(c.db(), "HV_PENDING_TAKE", 1, flags, &c, fnPendingTake, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(c.db(), "HV_PENDING_VALUE", 1, flags, &c, fnPendingValue, nullptr, nullptr, nullptr);
}

}  // namespace db::detail
