#include "units/qzplidb.h"

#include <charconv>
#include <string>
#include <vector>

#include "common/env.h"
#include "db/session.h"
#include "db/statement.h"
#include "store/codes.h"

namespace qz {

using common::Env;
using common::MsgCode;
using store::Outcome;

bool qzplidbname(std::string_view name) {
  if (name.empty() || name.size() > 30) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '$' && c != '#') return false;
  return true;
}

namespace {

constexpr std::string_view kDual = "DUAL";
constexpr std::string_view kAllUsers = "all_users";
constexpr std::string_view kNextval = "tool_modid.nextval";
constexpr std::string_view kSavepoint = "STORE_CALL";

MsgCode pushDb(Env& env, const std::string& store, const db::Status& st) {
  MsgCode code = st.number == db::err::kResourceBusy ? store::codes::kBusy : store::codes::kFailed;
  env.errors().push(code, {store, st.text});
  return code;
}

// OWNER.TABLE, each part quoted so that it keeps its case.
std::string quoted(std::string_view schema, std::string_view name) {
  return "\"" + std::string(schema) + "\".\"" + std::string(name) + "\"";
}

// Texts travel as texts (an empty text is NULL in the database), numbers as
// integers, dates as their 7 bytes.
db::Value toDb(const store::Value& v) {
  if (auto* t = std::get_if<std::string>(&v)) return *t;
  if (auto* n = std::get_if<std::uint32_t>(&v)) return static_cast<std::int64_t>(*n);
  if (auto* d = std::get_if<store::DateBytes>(&v)) return db::Bytes(d->begin(), d->end());
  return db::Null{};
}

// NUMBER columns read as exact numbers.
std::optional<std::int64_t> intOf(const db::Value& v) {
  if (auto* n = std::get_if<std::int64_t>(&v)) return *n;
  if (auto* x = std::get_if<core::Number>(&v)) {
    auto i = x->toInt64();
    return i ? std::optional<std::int64_t>(i.value()) : std::nullopt;
  }
  if (auto* t = std::get_if<std::string>(&v)) {
    std::int64_t n = 0;
    auto r = std::from_chars(t->data(), t->data() + t->size(), n);
    if (r.ec == std::errc() && r.ptr == t->data() + t->size()) return n;
  }
  return std::nullopt;
}

std::optional<std::string> bytesOf(const db::Value& v) {
  if (auto* b = std::get_if<db::Bytes>(&v)) return std::string(b->begin(), b->end());
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  return std::nullopt;
}

store::Value fromDb(const db::Value& v, store::ColumnType type) {
  if (db::isNull(v)) return {};
  switch (store::valueClass(type)) {
    case store::ValueClass::Text:
      if (auto t = bytesOf(v)) return *t;
      return {};
    case store::ValueClass::Number:
      if (auto n = intOf(v); n && *n >= 0 && *n <= 0xFFFFFFFFll) return static_cast<std::uint32_t>(*n);
      return {};
    case store::ValueClass::Date:
      if (auto t = bytesOf(v); t && t->size() == 7) {
        store::DateBytes d{};
        std::copy(t->begin(), t->end(), d.begin());
        return d;
      }
      return {};
  }
  return {};
}

class DbConnection final : public store::Connection {
 public:
  DbConnection(db::Session& s, std::string schema, std::string name, bool write)
      : s_(s), schema_(std::move(schema)), name_(std::move(name)), write_(write) {}
  ~DbConnection() override {
    if (write_ && open_) s_.rollback();
  }

  bool writable() const override { return write_; }

  MsgCode commit(Env& env) override {
    if (!write_) return 0;
    if (db::Status st = s_.commit(); !st) {
      env.errors().push(store::codes::kCommit, {name_, st.text});
      return store::codes::kCommit;
    }
    return 0;
  }
  MsgCode rollback(Env& env) override {
    if (!write_) return 0;
    if (db::Status st = s_.rollback(); !st) return pushDb(env, name_, st);
    return 0;
  }
  MsgCode close(Env& env) override {
    MsgCode rc = open_ ? rollback(env) : 0;
    open_ = false;
    return rc;
  }

  Outcome findTable(Env& env, std::string_view name, store::TableDef& table) override {
    if (name == kDual) {
      table = {std::string(kDual), "", {{"USER", store::ColumnType::CountedText, 0}}};
      return Outcome::Done;
    }
    if (name == kAllUsers) {
      table = {std::string(kAllUsers), "", {{std::string(kNextval), store::ColumnType::NumberId, 0}}};
      return Outcome::Done;
    }
    if (!qzplidbname(name)) return Outcome::NoRows;
    db::Statement st;
    db::Status rc = st.prepare(s_, "SELECT \"DESCRIPTION\" FROM " + quoted(schema_, "STORE_TABLES") +
                                        " WHERE \"NAME\" = :1");
    if (!rc) return rc.number == db::err::kNoSuchObject || missingTable(rc) ? Outcome::NoRows
                                                                           : failed(env, rc);
    st.bind(1, std::string(name));
    if (rc = st.execute(); !rc) return failed(env, rc);
    rc = st.fetch();
    if (rc.number == db::err::kNoDataFound) return Outcome::NoRows;
    if (!rc) return failed(env, rc);
    table.name = name;
    table.description = bytesOf(st.value(1)).value_or("");
    table.columns.clear();
    db::Statement cols;
    rc = cols.prepare(s_, "SELECT \"NAME\", \"TYPE\", \"SIZE\" FROM " +
                              quoted(schema_, "STORE_COLUMNS") +
                              " WHERE \"TNAME\" = :1 ORDER BY \"POS\"");
    if (rc) rc = cols.bind(1, std::string(name));
    if (rc) rc = cols.execute();
    if (!rc) return failed(env, rc);
    while ((rc = cols.fetch())) {
      store::Column c;
      c.name = bytesOf(cols.value(1)).value_or("");
      auto type = intOf(cols.value(2));
      auto t = type ? store::columnType(static_cast<std::uint16_t>(*type)) : std::nullopt;
      if (!t) {
        env.errors().push(store::codes::kDamaged, {name_, "a column type is unknown"});
        return Outcome::Failed;
      }
      c.type = *t;
      if (auto size = intOf(cols.value(3))) c.size = static_cast<std::uint32_t>(*size);
      table.columns.push_back(std::move(c));
    }
    if (rc.number != db::err::kNoDataFound) return failed(env, rc);
    return Outcome::Done;
  }

  MsgCode createTable(Env& env, const store::TableDef& table) override {
    if (MsgCode rc = checkNames(env, table, table.columns)) return rc;
    if (MsgCode rc = ensureCatalog(env)) return rc;
    bool exists = false;
    if (db::Status st = tableExists(table.name, exists); !st) return pushDb(env, name_, st);
    if (!exists) {
      std::string ddl = "CREATE TABLE " + quoted(schema_, table.name) +
                        "(\"ROWSEQ\" NUMBER(20) PRIMARY KEY";
      for (const store::Column& c : table.columns)
        ddl += ", \"" + c.name + "\" " + sqlType(c.type);
      ddl += ")";
      if (db::Status st = s_.execute(ddl); !st) return pushDb(env, name_, st);
    }
    return atomic(env, [&] {
      db::Status st = run("INSERT INTO " + quoted(schema_, "STORE_TABLES") +
                              "(\"NAME\", \"DESCRIPTION\") VALUES (:1, :2)",
                          {table.name, table.description});
      return st ? describeColumns(table.name, 0, table.columns) : st;
    });
  }

  MsgCode addColumns(Env& env, const store::TableDef& table,
                     std::span<const store::Column> added) override {
    if (MsgCode rc = checkNames(env, table, added)) return rc;
    for (const store::Column& c : added) {
      db::Status st = s_.execute("ALTER TABLE " + quoted(schema_, table.name) + " ADD (\"" +
                                 c.name + "\" " + sqlType(c.type) + ")");
      if (!st) return pushDb(env, name_, st);
    }
    return atomic(env, [&] { return describeColumns(table.name, table.columns.size(), added); });
  }

  Outcome select(Env& env, const store::TableDef& table, std::span<const std::size_t> columns,
                 std::span<const store::Match> where, std::vector<store::Row>& rows) override {
    rows.clear();
    if (table.name == kDual) {
      rows.push_back({s_.user()});
      return Outcome::Done;
    }
    if (table.name == kAllUsers) {
      if (!write_) {
        env.errors().push(store::codes::kReadOnlySession, {name_});
        return Outcome::Failed;
      }
      std::uint32_t next = 0;
      if (nextSequence(env, next)) return Outcome::Failed;
      rows.push_back({next});
      return Outcome::Done;
    }
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i)
      sql += (i ? ", \"" : "\"") + table.columns[columns[i]].name + "\"";
    std::vector<db::Value> binds;
    sql += " FROM " + quoted(schema_, table.name) + whereClause(table, where, binds) +
           " ORDER BY \"ROWSEQ\"";
    db::Statement st;
    db::Status rc = prepareBind(st, sql, binds);
    if (rc) rc = st.execute();
    if (!rc) return failed(env, rc);
    while ((rc = st.fetch())) {
      store::Row row;
      for (std::size_t i = 0; i < columns.size(); ++i)
        row.push_back(fromDb(st.value(static_cast<int>(i + 1)), table.columns[columns[i]].type));
      rows.push_back(std::move(row));
    }
    if (rc.number != db::err::kNoDataFound) return failed(env, rc);
    return rows.empty() ? Outcome::NoRows : Outcome::Done;
  }

  MsgCode insert(Env& env, const store::TableDef& table, std::span<const std::size_t> columns,
                 std::span<const store::Row> rows) override {
    // Rows are numbered in insertion order; the insert holds the write lock
    // while it reads the highest number, so no other session takes it.
    const std::string target = quoted(schema_, table.name);
    std::string sql = "INSERT INTO " + target + "(\"ROWSEQ\"";
    std::string marks = "(SELECT NVL(MAX(\"ROWSEQ\"), 0) + 1 FROM " + target + ")";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      sql += ", \"" + table.columns[columns[i]].name + "\"";
      marks += ", :" + std::to_string(i + 1);
    }
    sql += ") VALUES (" + marks + ")";
    return atomic(env, [&] {
      for (const store::Row& r : rows) {
        std::vector<db::Value> binds;
        for (const store::Value& v : r) binds.push_back(toDb(v));
        if (db::Status st = runValues(sql, binds); !st) return st;
      }
      return db::Status{};
    });
  }

  Outcome remove(Env& env, const store::TableDef& table, std::span<const store::Match> where,
                 std::uint64_t& count) override {
    std::vector<db::Value> binds;
    std::string sql =
        "DELETE FROM " + quoted(schema_, table.name) + whereClause(table, where, binds);
    long long n = 0;
    MsgCode rc = atomic(env, [&] {
      db::Statement st;
      db::Status s = prepareBind(st, sql, binds);
      if (s) s = st.execute();
      n = st.rowCount();
      return s;
    });
    if (rc) return Outcome::Failed;
    count = static_cast<std::uint64_t>(n);
    return n ? Outcome::Done : Outcome::NoRows;
  }

  MsgCode createLong(Env& env, std::string_view table, std::uint32_t modid,
                     std::uint32_t& id) override {
    if (MsgCode rc = ensureCatalog(env)) return rc;
    std::int64_t next = 1;
    {
      db::Statement st;
      db::Status rc = prepareBind(st,
                                  "SELECT \"NEXT\" FROM " + quoted(schema_, "STORE_LONG_IDS") +
                                      " WHERE \"TNAME\" = :1 AND \"MODID\" = :2",
                                  {std::string(table), std::int64_t{modid}});
      if (rc) rc = st.execute();
      if (rc) rc = st.fetch();
      if (rc) {
        if (auto n = intOf(st.value(1))) next = *n;
      } else if (rc.number != db::err::kNoDataFound) {
        return pushDb(env, name_, rc);
      }
    }
    if (next > 0xFFFFFFFFll) {
      env.errors().push(store::codes::kLongIdsExhausted, {table, std::to_string(modid)});
      return store::codes::kLongIdsExhausted;
    }
    MsgCode rc = atomic(env, [&] {
      db::Status st = runValues("DELETE FROM " + quoted(schema_, "STORE_LONG_IDS") +
                                    " WHERE \"TNAME\" = :1 AND \"MODID\" = :2",
                                {std::string(table), std::int64_t{modid}});
      if (st)
        st = runValues("INSERT INTO " + quoted(schema_, "STORE_LONG_IDS") +
                           "(\"TNAME\", \"MODID\", \"NEXT\") VALUES (:1, :2, :3)",
                       {std::string(table), std::int64_t{modid}, next + 1});
      if (st)
        st = runValues("INSERT INTO " + quoted(schema_, "STORE_LONGS") +
                           "(\"TNAME\", \"MODID\", \"ID\", \"BYTES\") VALUES (:1, :2, :3, :4)",
                       {std::string(table), std::int64_t{modid}, next, db::Bytes{}});
      return st;
    });
    if (!rc) id = static_cast<std::uint32_t>(next);
    return rc;
  }

  MsgCode writeLong(Env& env, std::string_view table, std::uint32_t modid, std::uint32_t id,
                    store::ByteView bytes) override {
    long long n = 0;
    MsgCode rc = atomic(env, [&] {
      db::Statement st;
      db::Status s = prepareBind(st,
                                 "UPDATE " + quoted(schema_, "STORE_LONGS") +
                                     " SET \"BYTES\" = :1 WHERE \"TNAME\" = :2 AND \"MODID\" = :3 "
                                     "AND \"ID\" = :4",
                                 {db::Bytes(bytes.begin(), bytes.end()), std::string(table),
                                  std::int64_t{modid}, std::int64_t{id}});
      if (s) s = st.execute();
      n = st.rowCount();
      return s;
    });
    if (rc) return rc;
    return n ? 0 : noLong(env, table, modid, id);
  }

  MsgCode longLength(Env& env, std::string_view table, std::uint32_t modid, std::uint32_t id,
                     std::uint64_t& length) override {
    store::Bytes b;
    if (MsgCode rc = readLong(env, table, modid, id, b)) return rc;
    length = b.size();
    return 0;
  }

  MsgCode readLong(Env& env, std::string_view table, std::uint32_t modid, std::uint32_t id,
                   store::Bytes& bytes) override {
    db::Statement st;
    db::Status rc = prepareBind(st,
                                "SELECT \"BYTES\" FROM " + quoted(schema_, "STORE_LONGS") +
                                    " WHERE \"TNAME\" = :1 AND \"MODID\" = :2 AND \"ID\" = :3",
                                {std::string(table), std::int64_t{modid}, std::int64_t{id}});
    if (rc) rc = st.execute();
    if (rc) rc = st.fetch();
    if (rc.number == db::err::kNoDataFound || missingTable(rc)) return noLong(env, table, modid, id);
    if (!rc) return pushDb(env, name_, rc);
    std::string b = bytesOf(st.value(1)).value_or("");
    bytes.assign(b.begin(), b.end());
    return 0;
  }

  MsgCode deleteLong(Env& env, std::string_view table, std::uint32_t modid,
                     std::uint32_t id) override {
    long long n = 0;
    MsgCode rc = atomic(env, [&] {
      db::Statement st;
      db::Status s = prepareBind(st,
                                 "DELETE FROM " + quoted(schema_, "STORE_LONGS") +
                                     " WHERE \"TNAME\" = :1 AND \"MODID\" = :2 AND \"ID\" = :3",
                                 {std::string(table), std::int64_t{modid}, std::int64_t{id}});
      if (s) s = st.execute();
      n = st.rowCount();
      return s;
    });
    if (rc) return rc;
    return n ? 0 : noLong(env, table, modid, id);
  }

  MsgCode ensureCatalog(Env& env) {
    if (catalogReady_) return 0;
    struct Table {
      std::string_view name, columns;
    };
    constexpr Table tables[] = {
        {"STORE_TABLES", "(\"NAME\" VARCHAR2(30) PRIMARY KEY, \"DESCRIPTION\" LONG RAW)"},
        {"STORE_COLUMNS",
         "(\"TNAME\" VARCHAR2(30), \"POS\" NUMBER(10), \"NAME\" VARCHAR2(30), "
         "\"TYPE\" NUMBER(5), \"SIZE\" NUMBER(10), PRIMARY KEY(\"TNAME\", \"POS\"))"},
        {"STORE_LONGS",
         "(\"TNAME\" VARCHAR2(30), \"MODID\" NUMBER(10), \"ID\" NUMBER(10), \"BYTES\" LONG RAW, "
         "PRIMARY KEY(\"TNAME\", \"MODID\", \"ID\"))"},
        {"STORE_LONG_IDS",
         "(\"TNAME\" VARCHAR2(30), \"MODID\" NUMBER(10), \"NEXT\" NUMBER(11), "
         "PRIMARY KEY(\"TNAME\", \"MODID\"))"},
        {"STORE_SEQUENCES", "(\"NAME\" VARCHAR2(30) PRIMARY KEY, \"NEXT\" NUMBER(11))"}};
    for (const Table& t : tables) {
      bool exists = false;
      db::Status st = tableExists(t.name, exists);
      if (st && !exists)
        st = s_.execute("CREATE TABLE " + quoted(schema_, t.name) + std::string(t.columns));
      if (!st) return pushDb(env, name_, st);
    }
    catalogReady_ = true;
    return 0;
  }

 private:
  static bool missingTable(const db::Status& st) {
    return st.number == db::err::kNoSuchObject ||
           st.text.find("no such table") != std::string::npos;
  }
  Outcome failed(Env& env, const db::Status& st) {
    pushDb(env, name_, st);
    return Outcome::Failed;
  }
  MsgCode noLong(Env& env, std::string_view table, std::uint32_t modid, std::uint32_t id) {
    env.errors().push(store::codes::kNoLongField,
                      {table, std::to_string(modid), std::to_string(id)});
    return store::codes::kNoLongField;
  }
  // Texts up to the longest counted text; numbers unsigned 32-bit; dates
  // their 7 bytes.
  static const char* sqlType(store::ColumnType type) {
    switch (store::valueClass(type)) {
      case store::ValueClass::Text: return "VARCHAR2(65535)";
      case store::ValueClass::Number: return "NUMBER(10)";
      case store::ValueClass::Date: return "RAW(7)";
    }
    return "VARCHAR2(65535)";
  }
  // Whether the schema holds the table, from the dictionary.
  db::Status tableExists(std::string_view table, bool& exists) {
    db::Statement st;
    db::Status rc = prepareBind(st,
                                "SELECT 1 FROM ALL_TABLES WHERE OWNER = :1 AND TABLE_NAME = :2",
                                {schema_, std::string(table)});
    if (rc) rc = st.execute();
    if (rc) rc = st.fetch();
    exists = rc.ok();
    return rc.number == db::err::kNoDataFound ? db::Status{} : rc;
  }
  MsgCode checkNames(Env& env, const store::TableDef& table,
                     std::span<const store::Column> columns) {
    bool ok = qzplidbname(table.name);
    for (const store::Column& c : columns) ok = ok && qzplidbname(c.name) && c.name != "ROWSEQ";
    if (ok) return 0;
    env.errors().push(store::codes::kBadTable,
                      {table.name, "names in a database store are plain identifiers"});
    return store::codes::kBadTable;
  }
  std::string whereClause(const store::TableDef& table, std::span<const store::Match> where,
                          std::vector<db::Value>& binds) {
    std::string sql;
    for (const store::Match& m : where) {
      sql += sql.empty() ? " WHERE \"" : " AND \"";
      sql += table.columns[m.column].name + "\"";
      const auto* text = std::get_if<std::string>(&m.value);
      if (std::holds_alternative<std::monostate>(m.value) || (text && text->empty())) {
        sql += " IS NULL";
      } else {
        sql += " = :" + std::to_string(binds.size() + 1);
        binds.push_back(toDb(m.value));
      }
    }
    return sql;
  }
  db::Status prepareBind(db::Statement& st, const std::string& sql,
                         const std::vector<db::Value>& binds) {
    db::Status rc = st.prepare(s_, sql);
    for (std::size_t i = 0; rc && i < binds.size(); ++i)
      rc = st.bind(static_cast<int>(i + 1), binds[i]);
    return rc;
  }
  db::Status runValues(const std::string& sql, const std::vector<db::Value>& binds) {
    db::Statement st;
    db::Status rc = prepareBind(st, sql, binds);
    return rc ? st.execute() : rc;
  }
  db::Status run(const std::string& sql, std::initializer_list<std::string> texts) {
    std::vector<db::Value> binds;
    for (const std::string& t : texts) binds.push_back(db::Bytes(t.begin(), t.end()));
    binds.front() = *texts.begin();  // the table name is a text, the rest are bytes
    return runValues(sql, binds);
  }
  db::Status describeColumns(const std::string& table, std::size_t first,
                             std::span<const store::Column> columns) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      db::Status st = runValues(
          "INSERT INTO " + quoted(schema_, "STORE_COLUMNS") +
              "(\"TNAME\", \"POS\", \"NAME\", \"TYPE\", \"SIZE\") VALUES (:1, :2, :3, :4, :5)",
          {table, static_cast<std::int64_t>(first + i), columns[i].name,
           static_cast<std::int64_t>(columns[i].type), static_cast<std::int64_t>(columns[i].size)});
      if (!st) return st;
    }
    return {};
  }
  MsgCode nextSequence(Env& env, std::uint32_t& value) {
    if (MsgCode rc = ensureCatalog(env)) return rc;
    return atomic(env, [&] {
      const std::string seq = quoted(schema_, "STORE_SEQUENCES");
      db::Statement st;
      db::Status rc = prepareBind(st, "SELECT \"NEXT\" FROM " + seq + " WHERE \"NAME\" = :1",
                                  {std::string("TOOL_MODID")});
      if (rc) rc = st.execute();
      std::int64_t next = 1;
      if (rc) rc = st.fetch();
      if (rc) {
        if (auto n = intOf(st.value(1))) next = *n;
      } else if (rc.number != db::err::kNoDataFound) {
        return rc;
      }
      if (next > 0xFFFFFFFFll) return db::fail(db::err::kStorage, "sequence TOOL_MODID exhausted");
      rc = runValues("DELETE FROM " + seq + " WHERE \"NAME\" = :1", {std::string("TOOL_MODID")});
      if (rc)
        rc = runValues("INSERT INTO " + seq + "(\"NAME\", \"NEXT\") VALUES (:1, :2)",
                       {std::string("TOOL_MODID"), next + 1});
      value = static_cast<std::uint32_t>(next);
      return rc;
    });
  }
  // Runs a group of writes so that a failure leaves none of them.
  template <class F>
  MsgCode atomic(Env& env, F&& f) {
    if (!write_) {
      env.errors().push(store::codes::kReadOnlySession, {name_});
      return store::codes::kReadOnlySession;
    }
    if (db::Status st = s_.savepoint(kSavepoint); !st) return pushDb(env, name_, st);
    db::Status st = f();
    if (st) return 0;
    s_.rollbackTo(kSavepoint);
    return pushDb(env, name_, st);
  }

  db::Session& s_;
  std::string schema_;
  std::string name_;
  bool write_;
  bool open_ = true;
  bool catalogReady_ = false;
};

class DbBackend final : public store::Backend {
 public:
  DbBackend(db::Session& s, std::string schema)
      : s_(s), schema_(std::move(schema)), name_(s.database() + ":" + schema_) {}
  const std::string& name() const override { return name_; }
  MsgCode create(Env& env) override {
    if (!qzplidbname(schema_)) return badSchema(env);
    DbConnection c(s_, schema_, name_, true);
    MsgCode rc = c.ensureCatalog(env);
    c.close(env);
    return rc;
  }
  std::unique_ptr<store::Connection> connect(Env& env, bool write) override {
    if (!qzplidbname(schema_)) {
      badSchema(env);
      return nullptr;
    }
    return std::make_unique<DbConnection>(s_, schema_, name_, write);
  }

 private:
  MsgCode badSchema(Env& env) {
    env.errors().push(store::codes::kOpen, {name_, "the schema name is not a plain identifier"});
    return store::codes::kOpen;
  }
  db::Session& s_;
  std::string schema_;
  std::string name_;
};

}  // namespace

std::unique_ptr<store::Backend> qzplidbbackend(db::Session& session, std::string_view schema) {
  return std::make_unique<DbBackend>(session, schema.empty() ? session.user() : std::string(schema));
}

}  // namespace qz
