// Tables, rows and conditions: values kept byte for byte, conditions taken
// as data, select and delete results.
#include <string>
#include <vector>

#include "store_fixture.h"

using namespace store;
using storetest::StoreTest;

namespace {

// Checks tables and rows through a session: definitions are created, rows inserted, then selected
// or removed under conditions and compared whole. An empty column list stands for the table's own
// columns in their defined order, and an empty condition matches every row. The helpers build two
// table definitions, rows for the smaller one and a row count. Expected failures are read with the
// fixture's takeError, which also empties the error stack, so a later check on the stack is not
// disturbed by an earlier step.
TableDef everyType() {
  return TableDef{"ALL_TYPES", "Every column type",
                  {{"CT", ColumnType::CountedText, 0},
                   {"NT", ColumnType::Text, 0},
                   {"N1", ColumnType::Number, 0},
                   {"N2", ColumnType::NumberId, 0},
                   {"N3", ColumnType::NumberKey, 0},
                   {"D", ColumnType::Date, 7},
                   {"LF", ColumnType::LongField, 0}}};
}

// The column order matters: namedRow fills its values by position, and the tests that pass no
// column list rely on the two agreeing.
TableDef named() {
  return TableDef{"T", "Named rows",
                  {{"NAME", ColumnType::Text, 0},
                   {"OWNER", ColumnType::CountedText, 0},
                   {"MODID", ColumnType::NumberId, 0}}};
}

// Both text kinds take a string value and the number id takes a 32-bit unsigned one; a value of
// another kind is refused on insert.
Row namedRow(std::string name, std::string owner, std::uint32_t modid) {
  return Row{Value{std::move(name)}, Value{std::move(owner)}, Value{modid}};
}

// An empty table answers NoRows, which is a valid count of 0 here, so the expectation rules out
// Failed and nothing else.
std::size_t countRows(common::Env& env, Session& s, std::string_view table) {
  std::vector<Row> rows;
  Outcome o = s.select(env, table, {}, Condition{}, rows);
  EXPECT_NE(o, Outcome::Failed);
  return rows.size();
}

TEST_F(StoreTest, EveryColumnTypeAndTheTableDescriptionSurviveAReopen) {
  // The explicit length 4 keeps the bytes after the embedded NUL, which the plain literal
  // constructor would cut off.
  std::string counted("a\0b\xff", 4);  // counted texts may hold any byte
  // The rows hold the limits: 0 and 0xFFFFFFFF for numbers, date bytes that need not form a real
  // date, empty texts, absent values (monostate) and a counted text of 65535 bytes, one below the
  // length refused in a later test.
  std::vector<Row> rows = {
      {Value{counted}, Value{std::string("plain text")}, Value{0u}, Value{0xFFFFFFFFu},
       Value{111733u}, Value{DateBytes{0x78, 0x7D, 0x0C, 0x0E, 0x01, 0x01, 0x01}}, Value{1u}},
      {Value{std::string()}, Value{std::string()}, Value{1u}, Value{2u}, Value{3u},
       Value{DateBytes{0, 0xFF, 0, 0xFF, 0, 0xFF, 0}}, Value{0u}},
      {Value{std::string(65535, 'x')}, Value{std::monostate{}}, Value{std::monostate{}},
       Value{7u}, Value{8u}, Value{std::monostate{}}, Value{9u}},
  };
  {
    auto s = fresh();
    ASSERT_EQ(s->createTable(env, everyType()), 0u);
    ASSERT_EQ(s->insert(env, "ALL_TYPES", {}, rows), 0u);
    ASSERT_EQ(s->commit(env), 0u);
    ASSERT_EQ(s->close(env), 0u);
  }
  auto r = open(Access::Read);
  ASSERT_NE(r, nullptr);
  auto def = r->table(env, "ALL_TYPES");
  ASSERT_TRUE(def);
  // The definition is built anew for the comparison, so name, description and columns must all
  // have come back from the file.
  EXPECT_EQ(*def, everyType());
  std::vector<Row> back;
  ASSERT_EQ(r->select(env, "ALL_TYPES", {}, Condition{}, back), Outcome::Done);
  EXPECT_EQ(back, rows);  // also: insertion order, empty text distinct from absent
  EXPECT_EQ(env.errors().count(), 0);
}

TEST_F(StoreTest, SelectLaysRowsOutByTheColumnsAsked) {
  auto s = fresh();
  ASSERT_EQ(s->createTable(env, named()), 0u);
  ASSERT_EQ(s->insert(env, "T", {}, std::vector<Row>{namedRow("LIB", "ZORBIN", 100865u)}), 0u);
  // A subset, in another order, a counted text read as a NUL text.
  std::vector<Column> key = {{"MODID", ColumnType::NumberKey, 0},
                             {"OWNER", ColumnType::Text, 0}};
  std::vector<Row> rows;
  // Values come back in the order asked, not the table's order. The requested types may differ
  // from the stored ones within a family: a NumberId is read as a NumberKey here.
  ASSERT_EQ(s->select(env, "T", key, Condition{}, rows), Outcome::Done);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (Row{Value{100865u}, Value{std::string("ZORBIN")}}));
  // Inserting a subset leaves the other columns absent.
  std::vector<Column> nameOnly = {{"NAME", ColumnType::Text, 0}};
  ASSERT_EQ(s->insert(env, "T", nameOnly, std::vector<Row>{{Value{std::string("ONLY")}}}), 0u);
  Condition c;
  c.add("NAME", "ONLY");
  ASSERT_EQ(s->select(env, "T", {}, c, rows), Outcome::Done);
  // The vector still held the previous result, so finding the new row at index 0 also shows that
  // select replaces its output instead of appending.
  EXPECT_EQ(rows[0], (Row{Value{std::string("ONLY")}, Value{}, Value{}}));
}

TEST_F(StoreTest, ConditionsAreJoinedByAndAndCompareExactly) {
  auto s = fresh();
  ASSERT_EQ(s->createTable(env, named()), 0u);
  // Three of the rows miss the condition below by one column each: modid 2, lower-case name, other
  // owner. Dropping one of the joined terms, or ignoring case, would return more than one row.
  ASSERT_EQ(s->insert(env, "T", {},
                      std::vector<Row>{namedRow("A", "ZORBIN", 1u), namedRow("A", "ZORBIN", 2u),
                                       namedRow("a", "ZORBIN", 1u), namedRow("A", "OTHER", 1u)}),
            0u);
  std::vector<Row> rows;
  Condition c;
  c.add("NAME", "A").add("OWNER", "ZORBIN").add("MODID", Value{1u});
  ASSERT_EQ(s->select(env, "T", {}, c, rows), Outcome::Done);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], namedRow("A", "ZORBIN", 1u));
  Condition none;
  // Rows named A exist, but with modid 1 or 2, so both terms together match nothing.
  none.add("NAME", "A").add("MODID", Value{3u});
  EXPECT_EQ(s->select(env, "T", {}, none, rows), Outcome::NoRows);
  // The earlier match was still in the vector; a select without a match must clear it.
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(env.errors().count(), 0);  // no rows is no error
  Condition absent;
  // Every row here has a NAME, so asking for the absent value finds nothing, and it is answered as
  // NoRows, not as a failure.
  absent.add("NAME", Value{});
  EXPECT_EQ(s->select(env, "T", {}, absent, rows), Outcome::NoRows);
}

TEST_F(StoreTest, HostileValuesAreMatchedAndStoredAsData) {
  // Quotes, statement separators, comment marks, line ends, wildcards and an embedded NUL. Taken
  // as a pattern, "%" would match all 13 rows, and the NUL text needs its length 5 to stay whole.
  const std::vector<std::string> hostile = {
      "x' OR '1'='1",
      "x\" OR \"1\"=\"1",
      "A'; DROP TABLE t1; --",
      "A; DELETE FROM store_long",
      "-- comment",
      "/* comment */ A",
      "line1\nline2\r\n",
      "' OR 1=1 --",
      "%",
      "_",
      "*",
      "c0",
      std::string("ab\0cd", 5),
  };
  auto s = fresh();
  ASSERT_EQ(s->createTable(env, named()), 0u);
  std::vector<Row> rows;
  // NAME and MODID carry the index, so a row found by its OWNER can be told from the other twelve.
  for (std::size_t i = 0; i < hostile.size(); ++i)
    rows.push_back(Row{Value{std::string("N") + std::to_string(i)}, Value{hostile[i]},
                       Value{static_cast<std::uint32_t>(i)}});
  ASSERT_EQ(s->insert(env, "T", {}, rows), 0u);
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    SCOPED_TRACE(i);
    Condition c;
    c.add("OWNER", hostile[i]);
    std::vector<Row> found;
    ASSERT_EQ(s->select(env, "T", {}, c, found), Outcome::Done);
    // More than one match would mean the value was interpreted instead of compared.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], rows[i]);
  }
  // A delete by a hostile value removes its row only.
  Condition c;
  c.add("OWNER", "A'; DROP TABLE t1; --");
  std::uint64_t n = 0;
  EXPECT_EQ(s->remove(env, "T", c, &n), Outcome::Done);
  EXPECT_EQ(n, 1u);
  // One of 13 rows is gone, so 12 must remain.
  EXPECT_EQ(countRows(env, *s, "T"), hostile.size() - 1);
  // Hostile table and column names are plain names, too.
  TableDef odd{"T'; DROP TABLE store_table; --", "", {{"tool_modid.nextval", ColumnType::Number, 0}}};
  ASSERT_EQ(s->createTable(env, odd), 0u);
  ASSERT_EQ(s->insert(env, odd.name, {}, std::vector<Row>{{Value{5u}}}), 0u);
  Condition oc;
  oc.add("tool_modid.nextval", Value{5u});
  std::vector<Row> found;
  EXPECT_EQ(s->select(env, odd.name, {}, oc, found), Outcome::Done);
  // The first table is still there after work on a table whose name reads like a statement.
  EXPECT_EQ(s->tableExists(env, "T"), std::optional<bool>(true));
}

TEST_F(StoreTest, DeleteCountsRowsAndReportsNothingMatched) {
  auto s = fresh();
  ASSERT_EQ(s->createTable(env, named()), 0u);
  ASSERT_EQ(s->insert(env, "T", {},
                      std::vector<Row>{namedRow("A", "O", 1u), namedRow("B", "O", 1u),
                                       namedRow("C", "O", 2u)}),
            0u);
  // Starts at a value no step can produce, so the count must really be written by remove.
  std::uint64_t n = 99;
  Condition m1;
  m1.add("MODID", Value{1u});
  EXPECT_EQ(s->remove(env, "T", m1, &n), Outcome::Done);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(s->remove(env, "T", m1, &n), Outcome::NoRows);
  // The same condition has nothing left to match; the count is set to 0 and does not keep the 2
  // from before.
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(env.errors().count(), 0);
  EXPECT_EQ(s->remove(env, "T", Condition{}, &n), Outcome::Done);  // every row
  // Two of the three rows went with modid 1, which leaves one for the empty condition.
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(countRows(env, *s, "T"), 0u);
}

TEST_F(StoreTest, BadNamesAndValuesAreRefusedAndLeaveNothing) {
  auto s = fresh();
  ASSERT_EQ(s->createTable(env, named()), 0u);
  std::vector<Row> rows;
  // A case without columns is inserted using the table's own layout; one with columns names the
  // layout its rows are meant for.
  struct Case {
    const char* what;
    std::vector<Row> rows;
    std::vector<Column> columns;
    common::MsgCode code;
  };
  const std::vector<Case> cases = {
      {"NUL in a NUL text", {namedRow(std::string("a\0b", 3), "O", 1u)}, {}, codes::kBadValue},
      {"counted text too long", {namedRow("A", std::string(65536, 'o'), 1u)}, {}, codes::kBadValue},
      {"number for a text", {{Value{1u}, Value{std::string("O")}, Value{1u}}}, {}, codes::kBadValue},
      {"text for a number", {{Value{std::string("A")}, Value{std::string("O")}, Value{std::string("1")}}}, {}, codes::kBadValue},
      {"row too short", {{Value{std::string("A")}}}, {}, codes::kBadValue},
      {"unknown column", {{Value{1u}}}, {{"NOPE", ColumnType::Number, 0}}, codes::kNoColumn},
      {"date asked as a number", {{Value{1u}}}, {{"NAME", ColumnType::Number, 0}}, codes::kBadValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A good row first: the failing insert must not keep it either.
    std::vector<Row> batch = {namedRow("GOOD", "O", 1u)};
    // The good row has three values and fits just the full layout, so cases that bring their own
    // columns go in without it.
    if (c.columns.empty()) batch.insert(batch.end(), c.rows.begin(), c.rows.end());
    else batch = c.rows;
    EXPECT_EQ(s->insert(env, "T", c.columns, batch), c.code);
    EXPECT_EQ(takeError(), c.code);
    // Zero rows shows that a refused insert is undone as a whole, including the good row ahead of
    // the bad one.
    EXPECT_EQ(countRows(env, *s, "T"), 0u);
  }
  EXPECT_EQ(s->select(env, "NO_SUCH", {}, Condition{}, rows), Outcome::Failed);
  EXPECT_EQ(takeError(), codes::kNoTable);
  Condition bad;
  // MODID is a number column, and the text "1" is refused instead of being converted.
  bad.add("MODID", "1");
  EXPECT_EQ(s->select(env, "T", {}, bad, rows), Outcome::Failed);
  EXPECT_EQ(takeError(), codes::kBadValue);
  Condition unknown;
  // The table has no such column, and remove checks the names in its condition just as select
  // does.
  unknown.add("LOCATION", "FILESYSTEM");
  EXPECT_EQ(s->remove(env, "T", unknown), Outcome::Failed);
  EXPECT_EQ(takeError(), codes::kNoColumn);
}

TEST_F(StoreTest, TableDescriptionsAreCheckedAndColumnsCanBeAdded) {
  auto s = fresh();
  EXPECT_EQ(s->tableExists(env, "T"), std::optional<bool>(false));
  ASSERT_EQ(s->createTable(env, named()), 0u);
  EXPECT_EQ(s->tableExists(env, "T"), std::optional<bool>(true));
  EXPECT_EQ(s->tableExists(env, "t"), std::optional<bool>(false));  // names are exact
  EXPECT_EQ(s->createTable(env, named()), codes::kTableExists);
  EXPECT_EQ(takeError(), codes::kTableExists);
  // In turn: no table name, no columns, a column name used twice, an unknown column type and an
  // empty column name.
  const std::vector<TableDef> bad = {
      {"", "", {{"A", ColumnType::Number, 0}}},
      {"E", "", {}},
      {"D", "", {{"A", ColumnType::Number, 0}, {"A", ColumnType::Text, 0}}},
      {"U", "", {{"A", static_cast<ColumnType>(0x1234), 0}}},
      {"N", "", {{"", ColumnType::Number, 0}}},
  };
  for (const TableDef& t : bad) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(s->createTable(env, t), codes::kBadTable);
    EXPECT_EQ(takeError(), codes::kBadTable);
  }
  // A row written before a column was added reads it as absent.
  ASSERT_EQ(s->insert(env, "T", {}, std::vector<Row>{namedRow("OLD", "O", 1u)}), 0u);
  std::vector<Column> location = {{"LOCATION", ColumnType::Text, 0}};
  std::vector<Row> rows;
  EXPECT_EQ(s->select(env, "T", location, Condition{}, rows), Outcome::Failed);
  EXPECT_EQ(takeError(), codes::kNoColumn);
  ASSERT_EQ(s->addColumns(env, "T", location), 0u);
  // The column exists by now, so adding it again is refused like a duplicate in a new table.
  EXPECT_EQ(s->addColumns(env, "T", location), codes::kBadTable);
  EXPECT_EQ(takeError(), codes::kBadTable);
  ASSERT_EQ(s->select(env, "T", location, Condition{}, rows), Outcome::Done);
  EXPECT_EQ(rows[0], Row{Value{}});
  // Three original columns plus the added one; the refused second call left no trace.
  EXPECT_EQ(s->table(env, "T")->columns.size(), 4u);
}

}  // namespace
