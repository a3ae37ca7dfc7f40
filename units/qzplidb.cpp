// The library store in a database.
#include "units/qzplidb.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/env.h"
#include "db/library_tables.h"
#include "db/session.h"
#include "db/statement.h"
#include "store/codes.h"
#include "units/qzplitab.h"

namespace qz {

using common::Env;
using common::MsgCode;
using store::Outcome;

// Accepts 1 to 30 characters: an ASCII letter, then letters, digits, "_", "$" or "#". TOOL_MODID
// passes, while "1ABC" and "A.B" do not. A double quote cannot pass either, which lets the
// statements below place an accepted name between double quotes unchanged.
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
// The column name under which the pseudo table all_users hands out module ids. findTable describes
// that table and select answers it from the sequence, so the real view is not read.
constexpr std::string_view kNextval = "tool_modid.nextval";
// One name serves all groups of writes, which works because atomic calls are not nested: an inner
// group would move the savepoint of the outer one.
constexpr std::string_view kSavepoint = "STORE_CALL";

MsgCode pushDb(Env& env, const std::string& store, const db::Status& st) {
  // A busy resource gets a code of its own, so that callers can tell it from other database
  // failures.
  MsgCode code = st.number == db::err::kResourceBusy ? store::codes::kBusy : store::codes::kFailed;
  env.errors().push(code, {store, st.text});
  return code;
}

// OWNER.TABLE, each part quoted so that it keeps its case.
std::string quoted(std::string_view schema, std::string_view name) {
  // The parts go in as they are, without escaping. The schema has passed qzplidbname in
  // DbBackend::connect, and table names pass it in findTable, checkNames or checkLongTable.
  return "\"" + std::string(schema) + "\".\"" + std::string(name) + "\"";
}

// The date of a library row as the database keeps a DATE: the text
// "YYYY-MM-DD HH24:MI:SS" (years 1 to 9999).
std::optional<std::string> dateText(const store::DateBytes& d) {
  // Century and year of the century are each stored 100 higher: bytes 120 and 124 give 20 * 100 +
  // 24 = 2024.
  const int year = (d[0] - 100) * 100 + (d[1] - 100);
  // Hour, minute and second are stored one higher, so their ranges are 1 to 24 and 1 to 60. The
  // day is checked against 31 only, not against the length of the month.
  if (year < 1 || year > 9999 || d[2] < 1 || d[2] > 12 || d[3] < 1 || d[3] > 31 || d[4] < 1 ||
      d[4] > 24 || d[5] < 1 || d[5] > 60 || d[6] < 1 || d[6] > 60)
    return std::nullopt;
  char buf[24];
  // Takes the added one off the time parts: bytes 120, 124, 2, 29, 14, 31, 1 become "2024-02-29
  // 13:30:00". That is 19 characters, which fit the buffer with their end mark.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, d[2], d[3], d[4] - 1,
                d[5] - 1, d[6] - 1);
  return std::string(buf);
}

// The reverse of dateText: "1999-12-31 23:59:58" gives 119, 199, 12, 31, 24, 60, 59. Text behind
// the first 19 characters is ignored, and all six numbers must be read or there is no date. The
// ranges of the parts are not checked in this direction.
std::optional<store::DateBytes> dateBytes(std::string_view t) {
  int y = 0, mo = 0, da = 0, h = 0, mi = 0, se = 0;
  if (t.size() < 19 ||
      std::sscanf(std::string(t).c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &da, &h, &mi, &se) != 6)
    return std::nullopt;
  return store::DateBytes{static_cast<std::uint8_t>(y / 100 + 100),
                          static_cast<std::uint8_t>(y % 100 + 100),
                          static_cast<std::uint8_t>(mo),
                          static_cast<std::uint8_t>(da),
                          static_cast<std::uint8_t>(h + 1),
                          static_cast<std::uint8_t>(mi + 1),
                          static_cast<std::uint8_t>(se + 1)};
}

// Texts travel as texts (an empty text is NULL in the database), numbers as
// integers, dates as DATE texts.
db::Value toDb(const store::Value& v) {
  if (auto* t = std::get_if<std::string>(&v)) return *t;
  // Widened to 64 bits so that ids above 2147483647 stay positive.
  if (auto* n = std::get_if<std::uint32_t>(&v)) return static_cast<std::int64_t>(*n);
  if (auto* d = std::get_if<store::DateBytes>(&v)) {
    if (auto text = dateText(*d)) return *text;
  }
  // Reached by an empty value and also by a date that dateText cannot write; both are sent as
  // NULL.
  return db::Null{};
}

// NUMBER columns read as exact numbers.
std::optional<std::int64_t> intOf(const db::Value& v) {
  // Takes an integer, an exact number or a text of digits, whichever form the value arrives in. A
  // number that toInt64 cannot convert gives none.
  if (auto* n = std::get_if<std::int64_t>(&v)) return *n;
  if (auto* x = std::get_if<core::Number>(&v)) {
    auto i = x->toInt64();
    return i ? std::optional<std::int64_t>(i.value()) : std::nullopt;
  }
  if (auto* t = std::get_if<std::string>(&v)) {
    std::int64_t n = 0;
    auto r = std::from_chars(t->data(), t->data() + t->size(), n);
    // The whole text must be used up: "42" is a number, "42 " and "42a" are not, and a value too
    // large for 64 bits is refused through the error code.
    if (r.ec == std::errc() && r.ptr == t->data() + t->size()) return n;
  }
  return std::nullopt;
}

// Raw and text values are both taken byte for byte. Other kinds, NULL among them, give none, which
// callers turn into an empty value or an empty string.
std::optional<std::string> bytesOf(const db::Value& v) {
  if (auto* b = std::get_if<db::Bytes>(&v)) return std::string(b->begin(), b->end());
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  return std::nullopt;
}

// Converts by the class of the column as the table definition states it, not by what the database
// sent. A value that does not fit the class becomes an empty value, not an error.
store::Value fromDb(const db::Value& v, store::ColumnType type) {
  if (db::isNull(v)) return {};
  switch (store::valueClass(type)) {
    case store::ValueClass::Text:
      if (auto t = bytesOf(v)) return *t;
      return {};
    case store::ValueClass::Number:
      // Store numbers are unsigned 32-bit, so -1 or 4294967296 is read as empty instead of being
      // cut down to some other id.
      if (auto n = intOf(v); n && *n >= 0 && *n <= 0xFFFFFFFFll) return static_cast<std::uint32_t>(*n);
      return {};
    case store::ValueClass::Date:
      if (auto t = bytesOf(v))
        if (auto d = dateBytes(*t)) return *d;
      return {};
  }
  return {};
}

// The library tables as this program describes them (their columns in the
// database are the same, with the database's types).
const store::TableDef* libraryTable(std::string_view name) {
  // Compares names exactly, case included. The result points at the shared definition, so
  // findTable copies it before handing it out.
  for (const store::TableDef* def : {&qzplimoduledef(), &qzpliitemdef(), &qzpliaccessdef(), &qzpliatdef()})
    if (def->name == name) return def;
  return nullptr;
}

// Turns store operations into statements on a database session it borrows, which must outlive it.
// Names are written into the SQL text and values are bound. The transaction belongs to that
// session: commit and rollback act on everything pending there, including work done through
// another connection on it. Reads may run on any connection, while row and long-field writes go
// through atomic, which refuses a read connection.
class DbConnection final : public store::Connection {
 public:
  DbConnection(db::Session& s, std::string schema, std::string name, bool write)
      : s_(s), schema_(std::move(schema)), name_(std::move(name)), write_(write) {}
  ~DbConnection() override {
    // Covers a write connection dropped without close. There is no Env here to report to, so a
    // failed rollback goes unnoticed.
    if (write_ && open_) s_.rollback();
  }

  bool writable() const override { return write_; }

  MsgCode commit(Env& env) override {
    // A read connection leaves the transaction alone, because what is pending on the shared
    // session is not its own work.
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
    // Closing undoes whatever was not committed. A second close does nothing and gives 0.
    MsgCode rc = open_ ? rollback(env) : 0;
    // Cleared even when the rollback failed, so the destructor does not try it again.
    open_ = false;
    return rc;
  }

  // A table is described by the database's dictionary: its columns in
  // order, each by its type's class. The library tables keep the types this
  // program gives them, when the database has every column of theirs.
  Outcome findTable(Env& env, std::string_view name, store::TableDef& table) override {
    // The two pseudo tables come first: they are answered without the dictionary, and
    // "tool_modid.nextval" could not pass as a plain column name.
    if (name == kDual) {
      table = {std::string(kDual), "", {{"USER", store::ColumnType::CountedText, 0}}};
      return Outcome::Done;
    }
    if (name == kAllUsers) {
      table = {std::string(kAllUsers), "", {{std::string(kNextval), store::ColumnType::NumberId, 0}}};
      return Outcome::Done;
    }
    // A name that could not be a table here is reported as missing, not as an error. createTable
    // checks names beforehand, so it does not take such a name for a table still to be made.
    if (!qzplidbname(name)) return Outcome::NoRows;
    // The database's own library tables are closed to the dictionary of a
    // user without the ANY privileges; they have the columns this program
    // gives them.
    if (const store::TableDef* known = libraryTable(name); known && schema_ == kQzplidbSchema) {
      // Answered without asking whether the table exists, so createTable makes nothing for these
      // names in this schema.
      table = *known;
      return Outcome::Done;
    }
    db::Statement st;
    db::Status rc = prepareBind(st,
                                "SELECT COLUMN_NAME, DATA_TYPE FROM ALL_TAB_COLUMNS WHERE OWNER = :1 "
                                "AND TABLE_NAME = :2 ORDER BY COLUMN_ID",
                                {schema_, std::string(name)});
    if (rc) rc = st.execute();
    if (!rc) return failed(env, rc);
    table = {std::string(name), "", {}};
    // The loop ends on any false status. Only the "no data found" number means the normal end, so
    // the check after the loop must stay to catch a fetch that broke off.
    while ((rc = st.fetch())) {
      const std::string column = bytesOf(st.value(1)).value_or("");
      const std::string type = bytesOf(st.value(2)).value_or("");
      // Starts as text; NUMBER and DATE change it below, and the character types keep it.
      store::Column c{column, store::ColumnType::CountedText, 0};
      if (type == "NUMBER")
        c.type = store::ColumnType::Number;
      else if (type == "DATE")
        c = {column, store::ColumnType::Date, 7};
      else if (type != "VARCHAR2" && type != "CHAR" && type != "VARCHAR")
        continue;  // long fields and other types are not read as row values
      table.columns.push_back(std::move(c));
    }
    if (rc.number != db::err::kNoDataFound) return failed(env, rc);
    // The dictionary query itself succeeds for an unknown table, so an empty column list is the
    // sign that it is missing. A table whose columns were all skipped above ends here too.
    if (table.columns.empty()) return Outcome::NoRows;
    if (const store::TableDef* known = libraryTable(name)) {
      bool all = true;
      for (const store::Column& k : known->columns) {
        auto it = std::find_if(table.columns.begin(), table.columns.end(),
                               [&](const store::Column& c) { return c.name == k.name; });
        // Columns are matched by name and value class, not by position or exact type.
        all = all && it != table.columns.end() && store::valueClass(it->type) == store::valueClass(k.type);
      }
      // The count must agree as well, so the program's definition is used only for a full match.
      // An attached-library table without LOCATION keeps the dictionary's description, which is
      // how ensureLocation can see that the column is missing.
      if (all && table.columns.size() == known->columns.size()) table = *known;
    }
    return Outcome::Done;
  }

  // Tables the schema lacks are made with the database's types; a table
  // that is there is left as it is.
  MsgCode createTable(Env& env, const store::TableDef& table) override {
    // Checked before anything else, since the table and column names become part of the statement
    // text.
    if (MsgCode rc = checkNames(env, table, table.columns)) return rc;
    store::TableDef existing;
    switch (findTable(env, table.name, existing)) {
      case Outcome::Failed: return store::codes::kFailed;
      case Outcome::Done: return 0;
      case Outcome::NoRows: break;
    }
    std::string ddl = "CREATE TABLE " + quoted(schema_, table.name) + "(";
    // Two columns A (number) and B (date) give ("A" NUMBER(10), "B" DATE). The column's own length
    // is not used; sqlType goes by its class alone.
    for (std::size_t i = 0; i < table.columns.size(); ++i)
      ddl += (i ? ", \"" : "\"") + table.columns[i].name + "\" " + sqlType(table.columns[i].type);
    ddl += ")";
    if (db::Status st = s_.execute(ddl); !st) return pushDb(env, name_, st);
    return 0;
  }

  MsgCode addColumns(Env& env, const store::TableDef& table,
                     std::span<const store::Column> added) override {
    // All added names are checked before the first statement runs, so a bad name in second place
    // does not leave the first column added.
    if (MsgCode rc = checkNames(env, table, added)) return rc;
    for (const store::Column& c : added) {
      db::Status st = s_.execute("ALTER TABLE " + quoted(schema_, table.name) + " ADD (\"" +
                                 c.name + "\" " + sqlType(c.type) + ")");
      if (!st) return pushDb(env, name_, st);
    }
    return 0;
  }

  Outcome select(Env& env, const store::TableDef& table, std::span<const std::size_t> columns,
                 std::span<const store::Match> where, std::vector<store::Row>& rows) override {
    // Held until the function returns, so that it covers the fetches as well as the execute.
    const db::LibraryTablesAccess access(s_);
    rows.clear();
    // The answer is the session's user, whatever columns and conditions were asked for.
    if (table.name == kDual) {
      rows.push_back({s_.user()});
      return Outcome::Done;
    }
    if (table.name == kAllUsers) {
      // Drawing a sequence value changes the database, so a read connection is refused although
      // this looks like a plain select.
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
    // `columns` holds positions in table.columns, and the result follows their order: {4, 0}
    // selects the fifth column and then the first, and each row comes back that way round.
    for (std::size_t i = 0; i < columns.size(); ++i)
      sql += (i ? ", \"" : "\"") + table.columns[columns[i]].name + "\"";
    // Filled by whereClause while the text is built, so binds[0] belongs to :1 and so on.
    std::vector<db::Value> binds;
    // In the order the rows were inserted.
    sql += " FROM " + quoted(schema_, table.name) + whereClause(table, where, binds) + " ORDER BY ROWID";
    db::Statement st;
    db::Status rc = prepareBind(st, sql, binds);
    if (rc) rc = st.execute();
    if (!rc) return failed(env, rc);
    while ((rc = st.fetch())) {
      store::Row row;
      // Statement values count from 1, the column list from 0.
      for (std::size_t i = 0; i < columns.size(); ++i)
        row.push_back(fromDb(st.value(static_cast<int>(i + 1)), table.columns[columns[i]].type));
      rows.push_back(std::move(row));
    }
    if (rc.number != db::err::kNoDataFound) return failed(env, rc);
    return rows.empty() ? Outcome::NoRows : Outcome::Done;
  }

  MsgCode insert(Env& env, const store::TableDef& table, std::span<const std::size_t> columns,
                 std::span<const store::Row> rows) override {
    const db::LibraryTablesAccess access(s_);
    std::string sql = "INSERT INTO " + quoted(schema_, table.name) + "(";
    std::string marks;
    // Builds the column list and the matching marks together; two columns A and B give ("A", "B")
    // VALUES (:1, :2). Each row must therefore hold its values in the order of `columns`.
    for (std::size_t i = 0; i < columns.size(); ++i) {
      sql += (i ? ", \"" : "\"") + table.columns[columns[i]].name + "\"";
      marks += (i ? ", :" : ":") + std::to_string(i + 1);
    }
    sql += ") VALUES (" + marks + ")";
    // All rows form one group: if the third fails, the first two are taken back as well, while
    // writes made before this call stay pending.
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
    const db::LibraryTablesAccess access(s_);
    std::vector<db::Value> binds;
    // An empty `where` yields no WHERE clause, and the statement then deletes every row of the
    // table.
    std::string sql =
        "DELETE FROM " + quoted(schema_, table.name) + whereClause(table, where, binds);
    long long n = 0;
    MsgCode rc = atomic(env, [&] {
      db::Statement st;
      db::Status s = prepareBind(st, sql, binds);
      if (s) s = st.execute();
      // Read inside the group because the statement ends with it; the count is used only when the
      // group succeeded.
      n = st.rowCount();
      return s;
    });
    if (rc) return Outcome::Failed;
    count = static_cast<std::uint64_t>(n);
    // A delete that matches nothing is still a success to the database, so the row count has to
    // tell NoRows from Done.
    return n ? Outcome::Done : Outcome::NoRows;
  }

  // Long fields are rows (MODID, LFID, LRAW) of the long-field table. A new
  // id is one past the highest of the module's fields.
  MsgCode createLong(Env& env, std::string_view table, std::uint32_t modid,
                     std::uint32_t& id) override {
    const db::LibraryTablesAccess access(s_);
    if (MsgCode rc = checkLongTable(env, table)) return rc;
    // Stays 1 for a module without long fields, where MAX gives NULL and intOf gives none. With a
    // highest id of 7 the new one is 8.
    std::int64_t next = 1;
    {
      db::Statement st;
      db::Status rc = prepareBind(st,
                                  "SELECT MAX(\"LFID\") FROM " + quoted(schema_, table) +
                                      " WHERE \"MODID\" = :1",
                                  {std::int64_t{modid}});
      if (rc) rc = st.execute();
      if (rc) rc = st.fetch();
      if (rc) {
        if (auto n = intOf(st.value(1))) next = *n + 1;
      } else if (rc.number != db::err::kNoDataFound) {
        return pushDb(env, name_, rc);
      }
    }
    // Ids are 32-bit in the store. 4294967295 can still be given out; the next request is refused
    // here, before the cast below could wrap it to 0.
    if (next > 0xFFFFFFFFll) {
      env.errors().push(store::codes::kLongIdsExhausted, {table, std::to_string(modid)});
      return store::codes::kLongIdsExhausted;
    }
    // The field starts as NULL and writeLong fills it later; until then readLong gives zero bytes
    // for it.
    MsgCode rc = atomic(env, [&] {
      return runValues("INSERT INTO " + quoted(schema_, table) +
                           "(\"MODID\", \"LFID\", \"LRAW\") VALUES (:1, :2, NULL)",
                       {std::int64_t{modid}, next});
    });
    // The caller's id is set only once the row exists, so a failure leaves it as it was.
    if (!rc) id = static_cast<std::uint32_t>(next);
    return rc;
  }

  MsgCode writeLong(Env& env, std::string_view table, std::uint32_t modid, std::uint32_t id,
                    store::ByteView bytes) override {
    const db::LibraryTablesAccess access(s_);
    if (MsgCode rc = checkLongTable(env, table)) return rc;
    long long n = 0;
    // Replaces the whole content of the field; nothing is appended. The bytes are :1 and the two
    // ids follow, in the order of the marks.
    MsgCode rc = atomic(env, [&] {
      db::Statement st;
      db::Status s = prepareBind(st,
                                 "UPDATE " + quoted(schema_, table) +
                                     " SET \"LRAW\" = :1 WHERE \"MODID\" = :2 AND \"LFID\" = :3",
                                 {db::Bytes(bytes.begin(), bytes.end()), std::int64_t{modid},
                                  std::int64_t{id}});
      if (s) s = st.execute();
      n = st.rowCount();
      return s;
    });
    if (rc) return rc;
    // Updating a field that does not exist succeeds with a count of 0, so the count is what
    // reveals a missing row. writeLong does not create one; that takes createLong.
    return n ? 0 : noLong(env, table, modid, id);
  }

  MsgCode longLength(Env& env, std::string_view table, std::uint32_t modid, std::uint32_t id,
                     std::uint64_t& length) override {
    store::Bytes b;
    // Reads the complete field just to measure it, so asking for the length costs as much as
    // readLong. A missing field gives the same error as there.
    if (MsgCode rc = readLong(env, table, modid, id, b)) return rc;
    length = b.size();
    return 0;
  }

  MsgCode readLong(Env& env, std::string_view table, std::uint32_t modid, std::uint32_t id,
                   store::Bytes& bytes) override {
    const db::LibraryTablesAccess access(s_);
    if (MsgCode rc = checkLongTable(env, table)) return rc;
    db::Statement st;
    db::Status rc = prepareBind(st,
                                "SELECT \"LRAW\" FROM " + quoted(schema_, table) +
                                    " WHERE \"MODID\" = :1 AND \"LFID\" = :2",
                                {std::int64_t{modid}, std::int64_t{id}});
    if (rc) rc = st.execute();
    if (rc) rc = st.fetch();
    // Must come before the general check: "no data found" is a false status too and would
    // otherwise be reported as a database failure instead of a missing field.
    if (rc.number == db::err::kNoDataFound) return noLong(env, table, modid, id);
    if (!rc) return pushDb(env, name_, rc);
    // A field that is still NULL counts as empty, not as missing.
    std::string b = bytesOf(st.value(1)).value_or("");
    bytes.assign(b.begin(), b.end());
    return 0;
  }

  MsgCode deleteLong(Env& env, std::string_view table, std::uint32_t modid,
                     std::uint32_t id) override {
    const db::LibraryTablesAccess access(s_);
    if (MsgCode rc = checkLongTable(env, table)) return rc;
    long long n = 0;
    // Deletes the row itself, so a later read reports a missing field, unlike after writing zero
    // bytes.
    MsgCode rc = atomic(env, [&] {
      db::Statement st;
      db::Status s = prepareBind(st,
                                 "DELETE FROM " + quoted(schema_, table) +
                                     " WHERE \"MODID\" = :1 AND \"LFID\" = :2",
                                 {std::int64_t{modid}, std::int64_t{id}});
      if (s) s = st.execute();
      n = st.rowCount();
      return s;
    });
    if (rc) return rc;
    // As in writeLong, a count of 0 means there was no such field.
    return n ? 0 : noLong(env, table, modid, id);
  }

 private:
  // Pushes the database's error and gives the outcome in one step, for the functions that return
  // an Outcome instead of a code.
  Outcome failed(Env& env, const db::Status& st) {
    pushDb(env, name_, st);
    return Outcome::Failed;
  }
  MsgCode noLong(Env& env, std::string_view table, std::uint32_t modid, std::uint32_t id) {
    env.errors().push(store::codes::kNoLongField,
                      {table, std::to_string(modid), std::to_string(id)});
    return store::codes::kNoLongField;
  }
  // The long-field table is named into statements: a plain name only.
  MsgCode checkLongTable(Env& env, std::string_view table) {
    // Long-field tables are passed by bare name and do not go through findTable, so each
    // long-field function makes this check itself before building a statement.
    if (qzplidbname(table)) return 0;
    env.errors().push(store::codes::kBadTable, {table, "names in a database store are plain identifiers"});
    return store::codes::kBadTable;
  }
  static const char* sqlType(store::ColumnType type) {
    switch (store::valueClass(type)) {
      case store::ValueClass::Text: return "VARCHAR2(4000)";
      // Ten digits are enough for the largest store number, 4294967295.
      case store::ValueClass::Number: return "NUMBER(10)";
      case store::ValueClass::Date: return "DATE";
    }
    return "VARCHAR2(4000)";
  }
  MsgCode checkNames(Env& env, const store::TableDef& table,
                     std::span<const store::Column> columns) {
    bool ok = qzplidbname(table.name);
    // Only the columns passed in are checked: all of them for a new table, just the added ones for
    // addColumns.
    for (const store::Column& c : columns) ok = ok && qzplidbname(c.name);
    if (ok) return 0;
    env.errors().push(store::codes::kBadTable,
                      {table.name, "names in a database store are plain identifiers"});
    return store::codes::kBadTable;
  }
  std::string whereClause(const store::TableDef& table, std::span<const store::Match> where,
                          std::vector<db::Value>& binds) {
    // Joins the conditions with AND. MODID 5 with an empty GRANTEE gives WHERE "MODID" = :1 AND
    // "GRANTEE" IS NULL, with one bind. No conditions give an empty string.
    std::string sql;
    for (const store::Match& m : where) {
      sql += sql.empty() ? " WHERE \"" : " AND \"";
      sql += table.columns[m.column].name + "\"";
      const auto* text = std::get_if<std::string>(&m.value);
      // The database keeps an empty text as NULL, and a comparison with NULL is not true for any
      // row. Without this case, rows stored with an empty text could not be found again.
      if (std::holds_alternative<std::monostate>(m.value) || (text && text->empty())) {
        sql += " IS NULL";
      } else {
        // The mark's number comes from the binds gathered so far, so IS NULL conditions use up
        // none. The caller has to pass in an empty list, because the marks count from its start.
        sql += " = :" + std::to_string(binds.size() + 1);
        binds.push_back(toDb(m.value));
      }
    }
    return sql;
  }
  db::Status prepareBind(db::Statement& st, const std::string& sql,
                         const std::vector<db::Value>& binds) {
    db::Status rc = st.prepare(s_, sql);
    // Stops at the first bind that fails and returns its status. binds[0] goes to :1, hence the
    // added one.
    for (std::size_t i = 0; rc && i < binds.size(); ++i)
      rc = st.bind(static_cast<int>(i + 1), binds[i]);
    return rc;
  }
  db::Status runValues(const std::string& sql, const std::vector<db::Value>& binds) {
    db::Statement st;
    db::Status rc = prepareBind(st, sql, binds);
    // Executes only when preparing and binding both succeeded; otherwise their status is returned.
    return rc ? st.execute() : rc;
  }
  // The next value of the schema's sequence TOOL_MODID.
  MsgCode nextSequence(Env& env, std::uint32_t& value) {
    db::Statement st;
    // A drawn value is not given back by a rollback, so module ids may have gaps.
    db::Status rc = st.prepare(s_, "SELECT " + quoted(schema_, "TOOL_MODID") + ".NEXTVAL FROM DUAL");
    if (rc) rc = st.execute();
    if (rc) rc = st.fetch();
    if (!rc) return pushDb(env, name_, rc);
    auto n = intOf(st.value(1));
    // Accepts 1 to 4294967295 only, because the id has to fit the store's 32-bit number.
    if (!n || *n < 1 || *n > 0xFFFFFFFFll) {
      env.errors().push(store::codes::kFailed, {name_, "sequence TOOL_MODID exhausted"});
      return store::codes::kFailed;
    }
    value = static_cast<std::uint32_t>(*n);
    return 0;
  }
  // Runs a group of writes so that a failure leaves none of them.
  template <class F>
  MsgCode atomic(Env& env, F&& f) {
    // Refused before the savepoint is set, so a read connection does not touch the shared
    // transaction.
    if (!write_) {
      env.errors().push(store::codes::kReadOnlySession, {name_});
      return store::codes::kReadOnlySession;
    }
    if (db::Status st = s_.savepoint(kSavepoint); !st) return pushDb(env, name_, st);
    db::Status st = f();
    if (st) return 0;
    // Goes back to the savepoint only, which keeps earlier uncommitted writes. Its own result is
    // not looked at; the error reported is the one that made the group fail.
    s_.rollbackTo(kSavepoint);
    return pushDb(env, name_, st);
  }

  db::Session& s_;
  std::string schema_;
  // Used in messages only; statements are built from schema_.
  std::string name_;
  bool write_;
  // Says that close has not run yet; close and the destructor use it so that the rollback happens
  // once.
  bool open_ = true;
};

// Binds a database session to one schema and makes connections for it. All of them work on that
// same session and so share its transaction; the session is borrowed and must outlive both the
// backend and its connections.
class DbBackend final : public store::Backend {
 public:
  DbBackend(db::Session& s, std::string schema)
      : s_(s), schema_(std::move(schema)), name_(s.database() + ":" + schema_) {}
  const std::string& name() const override { return name_; }
  // The library tables come with the database; there is nothing to make.
  MsgCode create(Env& env) override { return qzplidbname(schema_) ? 0 : badSchema(env); }
  std::unique_ptr<store::Connection> connect(Env& env, bool write) override {
    // The last point at which the schema is checked: a DbConnection puts it into its statements
    // without looking at it again.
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
  // Has to stay declared after schema_: the constructor builds it from schema_, and members are
  // initialized in the order of their declaration.
  std::string name_;
};

}  // namespace

std::unique_ptr<store::Backend> qzplidbbackend(db::Session& session, std::string_view schema) {
  // An empty schema stands for the database's own library schema, for which findTable answers the
  // library tables without the dictionary.
  return std::make_unique<DbBackend>(session, schema.empty() ? std::string(kQzplidbSchema) : std::string(schema));
}

}  // namespace qz
