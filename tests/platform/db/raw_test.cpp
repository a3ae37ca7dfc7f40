// RAW values through every part of SQL: bytes that happen to form a NUMBER
// stay RAW through functions, CAST, CASE, set operations, subqueries, CREATE
// TABLE AS, binds and trigger write-backs; RAW columns refuse what is no RAW; and a
// data directory of the earlier format, whose RAW values carry no marker, is
// upgraded on open.
#include <sqlite3.h>

#include <algorithm>

#include "db/units.h"
#include "db_fixture.h"

using namespace db;
using namespace dbtest;

namespace {

// The RAW values of the table, in byte order: each but the first is a
// valid NUMBER byte form (1, 0 and -100).
const std::vector<std::string> kHex = {"00FF", "3E6466", "80", "C102"};

Rows column(std::vector<std::string> values) {
  Rows out;
  for (auto& v : values) out.push_back({std::move(v)});
  return out;
}

class Raws : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    admin_ = adminWithScott();
    ASSERT_TRUE(admin_);
    s_ = logon("scott/tiger");
    ASSERT_TRUE(s_);
    ok("CREATE TABLE t (id NUMBER, r RAW(3), l LONG RAW)");
    // Each way in: HEXTORAW, hexadecimal text, a bound text, bound bytes, a literal.
    ok("INSERT INTO t VALUES (1, HEXTORAW('C102'), HEXTORAW('C102'))");
    ok("INSERT INTO t VALUES (2, '80', '80')");
    const Value text = std::string("3e6466"), bytes = Bytes{0x00, 0xFF};
    ASSERT_TRUE(run(*s_, "INSERT INTO t VALUES (3, :1, :2)", nullptr, {text, text}).ok());
    ASSERT_TRUE(run(*s_, "INSERT INTO t VALUES (4, :1, :2)", nullptr, {bytes, bytes}).ok());
    ok("INSERT INTO t VALUES (5, NULL, NULL)");
    ok("INSERT INTO t VALUES (7, X'C102', X'80')");
    ok("DELETE FROM t WHERE id = 7 AND r = X'C102' AND l = HEXTORAW('80')");
  }
  void ok(std::string_view sql) {
    Status st = run(*s_, sql);
    ASSERT_TRUE(st.ok()) << sql << ": " << st.render();
  }
  Rows q(std::string_view sql, std::vector<Value> binds = {}) { return rowsOf(*s_, sql, std::move(binds)); }
  std::unique_ptr<Session> admin_, s_;
};

TEST_F(Raws, ValuesThatFormNumbersStayRawOnEveryPath) {
  const Rows sorted = column(kHex);
  const struct {
    const char* sql;
    Rows want;
  } cases[] = {
      {"SELECT r FROM t WHERE r IS NOT NULL ORDER BY r", sorted},
      {"SELECT l FROM t WHERE l IS NOT NULL ORDER BY r", sorted},
      {"SELECT RAWTOHEX(r) FROM t WHERE r IS NOT NULL ORDER BY r", sorted},
      {"SELECT NVL(r, HEXTORAW('C102')) FROM t ORDER BY id", column({"C102", "80", "3E6466", "00FF", "C102"})},
      {"SELECT CASE WHEN id < 5 THEN r END FROM t WHERE id < 5 ORDER BY 1", sorted},
      {"SELECT DECODE(id, 1, r, 2, r, l) FROM t WHERE id < 5 ORDER BY 1", sorted},
      {"SELECT r FROM t WHERE id < 5 UNION SELECT HEXTORAW('80') FROM DUAL ORDER BY 1", sorted},
      {"SELECT r FROM t WHERE id < 5 MINUS SELECT HEXTORAW('C102') FROM DUAL ORDER BY 1",
       column({"00FF", "3E6466", "80"})},
      {"SELECT (SELECT r FROM t WHERE id = 1) FROM DUAL", column({"C102"})},
      {"SELECT x FROM (SELECT NVL(r, l) x FROM t) WHERE x IS NOT NULL ORDER BY x", sorted},
      {"SELECT MAX(r), MIN(NVL(r, HEXTORAW('FF'))) FROM t", {{"C102", "00FF"}}},
      {"SELECT HEXTORAW('c102'), HEXTORAW('80'), HEXTORAW('3e6466') FROM DUAL", {{"C102", "80", "3E6466"}}},
      {"SELECT X'c102', RAWTOHEX(X'80') FROM DUAL", {{"C102", "80"}}},
      {"SELECT CAST('c102' AS RAW(2)), CAST(r AS RAW(3)) FROM t WHERE id = 2", {{"C102", "80"}}},
      // Implicit conversions to characters: hexadecimal.
      {"SELECT LENGTH(r), r || '!' FROM t WHERE id = 1", {{"4", "C102!"}}},
      {"SELECT RAWTOHEX('3e6466') FROM DUAL", column({"3E6466"})},
      // Comparisons are byte-wise, against RAW values however they come.
      {"SELECT id FROM t WHERE r = HEXTORAW('C102') OR r = HEXTORAW('80') ORDER BY id", column({"1", "2"})},
      {"SELECT id FROM t WHERE r > HEXTORAW('7F') ORDER BY id", column({"1", "2"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(q(c.sql), c.want);
  }
  EXPECT_EQ(q("SELECT id FROM t WHERE r = :1", {Bytes{0xC1, 0x02}}), column({"1"}));
}

// Text compared with a RAW column (or with a RAW in GREATEST and LEAST) is
// read as hexadecimal, as it is when assigned, whichever side it stands on; text inside a longer expression
// stays text.
TEST_F(Raws, TextComparedWithRawColumnsIsHexadecimal) {
  const struct {
    const char* sql;
    Rows want;
  } cases[] = {
      {"SELECT id FROM t WHERE r = 'C102'", column({"1"})},
      {"SELECT id FROM t WHERE 'c102' = t.r", column({"1"})},
      {"SELECT id FROM t WHERE l <> '80' ORDER BY id", column({"1", "3", "4"})},
      {"SELECT id FROM t WHERE r > '7F' ORDER BY id", column({"1", "2"})},
      {"SELECT id FROM t WHERE r IN ('80', '3E6466') ORDER BY id", column({"2", "3"})},
      {"SELECT id FROM t WHERE r NOT BETWEEN '01' AND 'C0' ORDER BY id", column({"1", "4"})},
      {"SELECT x.id FROM t x WHERE x.r = '00ff'", column({"4"})},
      // GREATEST and LEAST of a RAW compare bytes and give a RAW.
      {"SELECT GREATEST(r, '80', HEXTORAW('00FF')), LEAST(r, '80') FROM t WHERE id = 1", {{"C102", "80"}}},
      {"SELECT RAWTOHEX(LEAST(r, 'C1')) FROM t WHERE id = 1", column({"C1"})},
      // Text joined to text is not a RAW operand: RAWTOHEX compares as text.
      {"SELECT id FROM t WHERE RAWTOHEX(r) = 'C1' || '02'", column({"1"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(q(c.sql), c.want);
  }
  EXPECT_EQ(q("SELECT id FROM t WHERE r = :1", {std::string("c102")}), column({"1"}));
  // No hexadecimal: refused with a clear error, as an assignment is.
  Status st = run(*s_, "SELECT id FROM t WHERE r = 'zz'");
  EXPECT_FALSE(st.ok());
}

// A NUMBER or RAW given to a character column is stored as its text, so the
// column compares and sorts as text; from literals, functions and binds.
TEST_F(Raws, NumbersAndRawsGivenToCharacterColumnsAreText) {
  ok("CREATE TABLE v (s VARCHAR2(20), g LONG)");
  ok("INSERT INTO v VALUES (12, HEXTORAW('C102'))");
  ok("INSERT INTO v VALUES (HEXTORAW('80'), 3.5)");
  ok("UPDATE v SET g = 7 WHERE s = '80'");
  const Value raw = Bytes{0x3E, 0x64, 0x66};
  ASSERT_TRUE(run(*s_, "INSERT INTO v VALUES (:1, :2)", nullptr, {raw, raw}).ok());
  EXPECT_EQ(q("SELECT s, g FROM v ORDER BY s"), (Rows{{"12", "C102"}, {"3E6466", "3E6466"}, {"80", "7"}}));
  EXPECT_EQ(q("SELECT COUNT(*) FROM v WHERE s = '12' OR g = 'C102' OR s = '3E6466'"), column({"2"}));
}

// INSERT ... SELECT converts its rows as VALUES does: to the column's
// scale, padded for CHAR, as text for a character column, whatever shape
// the query has (set operations, WITH, a parenthesised first branch).
// A query of another width is still refused.
TEST_F(Raws, InsertSelectConvertsLikeValues) {
  ok("CREATE TABLE w (n NUMBER(5,2), s VARCHAR2(20), c CHAR(4), r RAW(3))");
  ok("INSERT INTO w (n, s, c, r) SELECT 1.005, id * 10, 'a', r FROM t WHERE id = 1");
  ok("INSERT INTO w SELECT id / 3, r, 'b', r FROM t WHERE id = 2 UNION ALL SELECT 3, 'z', 'c', NULL FROM dual");
  ok("INSERT INTO w (s, n) WITH k AS (SELECT id FROM t WHERE id = 3) SELECT id + 0.5, id FROM k");
  ok("INSERT INTO w (n, c) (SELECT 4.999, 'd' FROM dual) UNION (SELECT 5, 'e' FROM dual)");
  EXPECT_EQ(q("SELECT n, s, c || '|', r FROM w ORDER BY n"),
            (Rows{{".67", "80", "b   |", "80"},
                  {"1.01", "10", "a   |", "C102"},
                  {"3", "z", "c   |", ""},
                  {"3", "3.5", "|", ""},
                  {"5", "", "d   |", ""},
                  {"5", "", "e   |", ""}}));
  EXPECT_EQ(q("SELECT COUNT(*) FROM w WHERE s IN ('10', '80', '3.5')"), column({"3"}));
  // All columns of one table, or of a copy under another name.
  ok("CREATE TABLE w2 AS SELECT * FROM w WHERE 1 = 0");
  ok("INSERT INTO w2 SELECT * FROM w x WHERE x.n < 1");
  ok("INSERT INTO w2 (n, s, c) SELECT * FROM t WHERE id = 1");
  EXPECT_EQ(q("SELECT n, s, c || '|', r FROM w2 ORDER BY n"),
            (Rows{{".67", "80", "b   |", "80"}, {"1", "C102", "C102|", ""}}));
  EXPECT_FALSE(run(*s_, "INSERT INTO w (n, s) SELECT 1 FROM dual").ok());
  EXPECT_FALSE(run(*s_, "INSERT INTO w (n) SELECT 1, 2 FROM dual").ok());
  EXPECT_FALSE(run(*s_, "INSERT INTO w (n) SELECT 123456 FROM dual").ok());
}

TEST_F(Raws, ClientsGetBytesAndDescriptionsSayRaw) {
  for (const char* sql : {"SELECT r FROM t WHERE id = 1", "SELECT NVL(r, l) FROM t WHERE id = 1",
                          "SELECT r FROM t WHERE id = 1 UNION SELECT r FROM t WHERE id = 1"}) {
    SCOPED_TRACE(sql);
    Statement st;
    ASSERT_TRUE(st.prepare(*s_, sql).ok());
    ASSERT_TRUE(st.execute().ok());
    ASSERT_TRUE(st.fetch().ok());
    EXPECT_EQ(st.value(1), (Value{Bytes{0xC1, 0x02}}));
    EXPECT_EQ(st.column(1).type, type::kRaw);
  }
}

TEST_F(Raws, CreateTableAsAndUpdatesKeepRaw) {
  ok("CREATE TABLE c AS SELECT id, NVL(r, HEXTORAW('80')) x, l FROM t");
  EXPECT_EQ(q("SELECT x, l FROM c ORDER BY id"),
            (Rows{{"C102", "C102"}, {"80", "80"}, {"3E6466", "3E6466"}, {"00FF", "00FF"}, {"80", ""}}));
  EXPECT_EQ(q("SELECT data_type FROM user_tab_columns WHERE table_name = 'C' AND column_name = 'X'"),
            column({"RAW"}));
  ok("UPDATE t SET r = 'c102', l = r WHERE id = 5");
  ok("INSERT INTO t (id, r) SELECT 6, r FROM t WHERE id = 1");
  EXPECT_EQ(q("SELECT id, r, l FROM t WHERE id >= 5 ORDER BY id"), (Rows{{"5", "C102", ""}, {"6", "C102", ""}}));
}

// A default given as hexadecimal text is the RAW it spells, odd digit
// counts read with a leading zero; a default that is no hexadecimal is
// refused when it is used.
TEST_F(Raws, HexadecimalDefaultsOfRawColumns) {
  ok("CREATE TABLE d (id NUMBER, r RAW(2) DEFAULT 'c102', o RAW(2) DEFAULT 'abc', l LONG RAW DEFAULT '80')");
  ok("INSERT INTO d (id) VALUES (1)");
  EXPECT_EQ(q("SELECT r, o, l FROM d"), (Rows{{"C102", "0ABC", "80"}}));
  ok("CREATE TABLE e (id NUMBER, r RAW(2) DEFAULT 'XY')");
  EXPECT_EQ(run(*s_, "INSERT INTO e (id) VALUES (1)").number, 1465);
}

TEST_F(Raws, RawColumnsRefuseWhatIsNoRaw) {
  const struct {
    const char* sql;
    int error;
  } cases[] = {
      {"INSERT INTO t (id, r) VALUES (9, 'XYZ')", 1465},
      {"INSERT INTO t (id, r) VALUES (9, HEXTORAW('01020304'))", 1401},
      {"INSERT INTO t (id, r) SELECT 9, 5 FROM DUAL", 1465},
      {"INSERT INTO t (id, l) SELECT 9, 'XYZ' FROM DUAL", 1465},
      {"SELECT HEXTORAW('0G') FROM DUAL", 1465},
      {"SELECT r + 1 FROM t WHERE id = 1", 1722},
      {"SELECT CAST(HEXTORAW('010203') AS RAW(2)) FROM DUAL", 6502},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(run(*s_, c.sql).number, c.error);
  }
  // Three bytes fit RAW(3): the length counts the bytes only.
  ok("INSERT INTO t (id, r) VALUES (9, HEXTORAW('010203'))");
  EXPECT_EQ(q("SELECT COUNT(*) FROM t"), column({"6"}));
}

// BEFORE triggers that assign :NEW.R hexadecimal text (as a Halvec body
// does) or change another column: the row written back holds the RAW.
class HexRunner : public TriggerRunner {
 public:
  Status fire(Session&, TriggerFiring& f) override {
    const auto r = std::find(f.columns.begin(), f.columns.end(), "R") - f.columns.begin();
    seen.push_back(toText(f.newValues.at(r)));
    if (f.name == "T_SET") f.newValues[r] = std::string("3E6466");
    if (f.name == "T_KEEP") f.newValues[0] = std::int64_t{20};
    return {};
  }
  std::vector<std::string> seen;
};

TEST_F(Raws, TriggerWriteBacksKeepRaw) {
  auto runner = std::make_shared<HexRunner>();
  installTriggerRunner(runner);
  ok("CREATE TABLE g (id NUMBER, r RAW(3))");
  ok("CREATE TRIGGER t_set BEFORE INSERT ON g FOR EACH ROW BEGIN NULL; END;");
  ok("INSERT INTO g VALUES (1, HEXTORAW('C102'))");
  ok("CREATE OR REPLACE TRIGGER t_set BEFORE UPDATE ON g FOR EACH ROW BEGIN NULL; END;");
  ok("CREATE TRIGGER t_keep BEFORE INSERT ON g FOR EACH ROW BEGIN NULL; END;");
  ok("INSERT INTO g VALUES (2, HEXTORAW('80'))");
  installTriggerRunner(nullptr);
  EXPECT_EQ(runner->seen, (std::vector<std::string>{"C102", "80"}));
  EXPECT_EQ(q("SELECT id, r FROM g ORDER BY id"), (Rows{{"1", "3E6466"}, {"20", "80"}}));
  EXPECT_EQ(q("SELECT id FROM g WHERE r = HEXTORAW('3E6466')"), column({"1"}));
}

// A database of the first format: RAW values bare, or hexadecimal text, and
// RAW(n) checked by length() of the stored value.
class RawUpgrade : public DbTest {
 protected:
  std::string file() const { return (dir_ / "default" / "data.db").string(); }
  void exec(sqlite3* raw, const std::string& sql) {
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << sql << ": " << (msg ? msg : "");
    sqlite3_free(msg);
  }
  std::string format() {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(file().c_str(), &raw), SQLITE_OK);
    std::string out;
    sqlite3_exec(
        raw, R"(SELECT value FROM "SYS.META" WHERE key = 'format')",
        [](void* o, int, char** v, char**) {
          *static_cast<std::string*>(o) = v[0] ? v[0] : "";
          return 0;
        },
        &out, nullptr);
    sqlite3_close(raw);
    return out;
  }
};

TEST_F(RawUpgrade, FirstFormatRawsAreReadAsRawAfterOpen) {
  {
    auto admin = adminWithScott();
    ASSERT_TRUE(admin);
    auto s = logon("scott/tiger");
    ASSERT_TRUE(s);
    ASSERT_TRUE(run(*s, "CREATE TABLE o (k VARCHAR2(5), r RAW(2), l LONG RAW)").ok());
    ASSERT_TRUE(run(*s, "CREATE INDEX oi ON o (r)").ok());
    ASSERT_TRUE(run(*s, "CREATE VIEW ov AS SELECT k, NVL(r, l) x FROM o").ok());
  }
  {
    // The table as the first format wrote it, and its values.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &raw), SQLITE_OK);
    exec(raw, "PRAGMA writable_schema = ON");
    exec(raw, R"(UPDATE sqlite_schema SET sql = 'CREATE TABLE "SCOTT.O" ("K" VARCHAR2(5) CONSTRAINT hv_length )"
              R"(CHECK (length(CAST("K" AS BLOB)) <= 5), "R" RAW BLOB(2) CONSTRAINT hv_length CHECK )"
              R"((length("R") <= 2), "L" LONG RAW BLOB)' WHERE name = 'SCOTT.O')");
    exec(raw, "PRAGMA writable_schema = RESET");
    exec(raw, R"(INSERT INTO "SCOTT.O" VALUES ('a', X'C102', X'C102'), ('b', X'80', NULL),)"
              R"( ('c', 'C1', '3e6466'), ('d', NULL, 'not hex'), ('e', X'FF00', X''))");
    exec(raw, R"(UPDATE "SYS.META" SET value = '1' WHERE key = 'format')");
    sqlite3_close(raw);
  }
  auto s = logon("scott/tiger");
  ASSERT_TRUE(s);
  EXPECT_EQ(format(), "3");
  EXPECT_EQ(rowsOf(*s, "SELECT o.k, o.r, RAWTOHEX(o.l), ov.x FROM o, ov WHERE ov.k = o.k ORDER BY o.k"),
            (Rows{{"a", "C102", "C102", "C102"},
                  {"b", "80", "", "80"},
                  {"c", "C1", "3E6466", "C1"},
                  {"d", "", "6E6F7420686578", "6E6F7420686578"},
                  {"e", "FF00", "", "FF00"}}));
  EXPECT_EQ(rowsOf(*s, "SELECT k FROM o WHERE r = HEXTORAW('C102')"), (Rows{{"a"}}));
  // RAW(2) takes two bytes and no more, and refuses text that is no RAW.
  EXPECT_TRUE(run(*s, "INSERT INTO o (k, r) VALUES ('f', HEXTORAW('0102'))").ok());
  EXPECT_EQ(run(*s, "INSERT INTO o (k, r) VALUES ('g', HEXTORAW('010203'))").number, 1401);
  EXPECT_EQ(run(*s, "INSERT INTO o (k, r) SELECT 'g', 'XYZ' FROM DUAL").number, 1465);
  // Opening again changes nothing.
  ASSERT_TRUE(s->commit().ok());
  s.reset();
  s = logon("scott/tiger");
  ASSERT_TRUE(s);
  EXPECT_EQ(rowsOf(*s, "SELECT r FROM o WHERE k IN ('a', 'f') ORDER BY k"), (Rows{{"C102"}, {"0102"}}));
}

TEST_F(RawUpgrade, AnUnknownFormatIsRefusedUntouched) {
  adminWithScott();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file().c_str(), &raw), SQLITE_OK);
  exec(raw, R"(UPDATE "SYS.META" SET value = '9' WHERE key = 'format')");
  sqlite3_close(raw);
  const Status st = tryLogon("scott/tiger");
  EXPECT_EQ(st.number, err::kDatabaseUnavailable) << st.render();
  EXPECT_EQ(format(), "9");
}

}  // namespace

// A statement reads each column's declared type once per execute: run again
// after the table was made anew, it reads the new column's type.
TEST_F(Raws, AStatementRunAgainReadsTheColumnsAnew) {
  Statement st;
  ASSERT_TRUE(st.prepare(*s_, "SELECT r FROM t WHERE id = 1").ok());
  ASSERT_TRUE(st.execute().ok());
  ASSERT_TRUE(st.fetch().ok());
  EXPECT_EQ(st.storedValue(1), Value(Bytes{0xC1, 0x02}));
  EXPECT_FALSE(st.fetch().ok());  // no more rows: the statement lets go of the table
  ok("DROP TABLE t");
  ok("CREATE TABLE t (id NUMBER, r NUMBER)");
  ok("INSERT INTO t VALUES (1, 5)");
  ASSERT_TRUE(st.execute().ok());
  ASSERT_TRUE(st.fetch().ok());
  const Value v = st.storedValue(1);
  EXPECT_FALSE(std::holds_alternative<Bytes>(v));
  EXPECT_EQ(q("SELECT r FROM t WHERE id = 1"), column({"5"}));
}
