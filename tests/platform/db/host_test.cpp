// The cursor interface over a host: binds and defines in caller buffers,
// array fetch, describe, errors and the version.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "db/host.h"
#include "db/version.h"
#include "db_fixture.h"

namespace {

using dbtest::DbTest;
using dbtest::rowsOf;
using dbtest::run;
using U8 = std::vector<unsigned char>;
namespace err = db::err;

// The buffer points into the string's own storage, so the string must outlive the bind or define
// and keep its size. After a change that may resize or move it, call this again and bind anew.
db::ValueBuffer text(std::string& s, int type = db::type::kVarchar2) {
  return {std::span(reinterpret_cast<unsigned char*>(s.data()), s.size()), type};
}

// Gives each test a logged-on host and an empty table T. Setup statements go through run() on the
// host's own session, while the cursor calls under test go through host_, so both see the same
// uncommitted rows.
class HostTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    ASSERT_EQ(host_.logon("/"), 0) << host_.lastMessage();
    ASSERT_TRUE(run(*host_.session(),
                    "CREATE TABLE T (N NUMBER(10,2), S VARCHAR2(20), C CHAR(5), D DATE, R RAW(10))")
                    .ok());
  }
  // Leaves C, D and R NULL and numbers rows from 1, so fill(10) gives N = 1 to 10 and S = "row1"
  // to "row10". Tests rely on N matching the number in S.
  void fill(int rows) {
    for (int i = 1; i <= rows; ++i)
      ASSERT_TRUE(run(*host_.session(), "INSERT INTO T (N, S) VALUES (:1, :2)", nullptr,
                      {std::int64_t{i}, "row" + std::to_string(i)})
                      .ok());
  }
  // Uses EXPECT because the ASSERT macros need a function returning void. After a failure the
  // caller still gets a cursor number, and its own next check fails too.
  int parsed(std::string_view sql) {
    int c = 0;
    EXPECT_EQ(host_.open(c), 0);
    EXPECT_EQ(host_.parse(c, sql), 0) << host_.lastMessage();
    return c;
  }
  db::Host host_;
};

// Sends a value in under one external type, checks what the table holds as text, then fetches it
// under the same type and expects identical bytes.
TEST_F(HostTest, EveryExternalTypeGoesInAndComesBack) {
  struct Case {
    const char* column;
    int type;
    U8 bytes;
    const char* stored;  // as the table shows it
  };
  std::int32_t i32 = -42;
  U8 asInt(4);
  // Type 3 takes the integer in the machine's own byte order, so the expected bytes are copied
  // from a real int32 rather than spelled out.
  std::memcpy(asInt.data(), &i32, 4);
  // Type 5 carries a closing zero that is not stored, and type 6 puts a count byte, 3 here, before
  // the same bytes type 2 uses. In the date, month and day stand as they are, while hour, minute
  // and second are one higher: 14, 46, 8 for 13:45:07.
  const std::vector<Case> cases = {
      {"S", 1, U8{'a', 'b', 'c'}, "abc"},
      {"S", 5, U8{'x', 'y', 0}, "xy"},
      {"S", 8, U8{'l', 'o', 'n', 'g'}, "long"},
      {"S", 96, U8{'f', 'i', 'x', ' '}, "fix "},
      {"N", 2, U8{0xC1, 0x0D, 0x33}, "12.5"},
      {"N", 6, U8{3, 0xC1, 0x0D, 0x33}, "12.5"},
      {"N", 3, asInt, "-42"},
      {"D", 12, U8{120, 124, 2, 29, 14, 46, 8}, "2024-02-29 13:45:07"},
      {"R", 23, U8{0x00, 0xFF, 0x10}, "00FF10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " as " + std::to_string(c.type));
    // The checks below expect a single row, so the previous case's row has to go first.
    ASSERT_TRUE(run(*host_.session(), "DELETE FROM T").ok());
    // The case is const and the bind wants a writable buffer, so a copy is bound. It has to live
    // until execute has read it.
    U8 in = c.bytes;
    int ins = parsed(std::string("INSERT INTO T (") + c.column + ") VALUES (:1)");
    ASSERT_EQ(host_.bind(ins, 1, {in, c.type}), 0) << host_.lastMessage();
    ASSERT_EQ(host_.execute(ins), 0) << host_.lastMessage();
    EXPECT_EQ(host_.rowsProcessed(ins), 1);
    EXPECT_EQ(rowsOf(*host_.session(), std::string("SELECT ") + c.column + " FROM T"),
              dbtest::Rows{{c.stored}});
    // And back out as the same type.
    int sel = parsed(std::string("SELECT ") + c.column + " FROM T");
    U8 out(c.bytes.size() + (c.type == 5 ? 0 : 0), 0xEE);
    // The indicator and code start at values a good fetch would not leave, so the zeros checked
    // later must have been written by the fetch.
    std::int16_t ind = 7;
    std::uint16_t len = 0, code = 9;
    ASSERT_EQ(host_.define(sel, 1, {out, c.type, &ind, &len, &code}), 0) << host_.lastMessage();
    ASSERT_EQ(host_.execute(sel), 0);
    ASSERT_EQ(host_.fetch(sel), 0) << host_.lastMessage();
    EXPECT_EQ(out, c.bytes);
    EXPECT_EQ(ind, 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(host_.fetch(sel), err::kNoDataFound);
    EXPECT_EQ(host_.close(ins), 0);
    EXPECT_EQ(host_.close(sel), 0);
  }
}

TEST_F(HostTest, NullIndicatorsAndTruncationCodes) {
  std::string s = "abcdef";
  std::int16_t nullInd = -1;
  int ins = parsed("INSERT INTO T (N, S) VALUES (1, :1)");
  db::ValueBuffer b = text(s);
  b.indicator = &nullInd;
  ASSERT_EQ(host_.bind(ins, 1, b), 0);
  ASSERT_EQ(host_.execute(ins), 0);
  // Changing the indicator alone turns the same bind from NULL into "abcdef"; there is no second
  // bind call.
  nullInd = 0;
  ASSERT_EQ(host_.execute(ins), 0);  // the buffers are read again at each execute
  EXPECT_EQ(rowsOf(*host_.session(), "SELECT NVL(S, 'null') FROM T ORDER BY 1"),
            (dbtest::Rows{{"abcdef"}, {"null"}}));

  // NULLS LAST fixes the order the checks depend on: the value that gets cut comes first, the NULL
  // second.
  int sel = parsed("SELECT S FROM T ORDER BY S NULLS LAST");
  std::array<unsigned char, 3> out{};
  std::int16_t ind = 0;
  std::uint16_t len = 0, code = 0;
  ASSERT_EQ(host_.define(sel, 1, {out, 1, &ind, &len, &code}), 0);
  ASSERT_EQ(host_.execute(sel), 0);
  ASSERT_EQ(host_.fetch(sel), 0);
  EXPECT_EQ(std::string(out.begin(), out.end()), "abc");
  // On a cut value the indicator holds the full length, 6, while the length place holds the 3
  // bytes delivered. A caller can size a larger buffer from the indicator.
  EXPECT_EQ(ind, 6);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(code, err::kTruncated);
  ASSERT_EQ(host_.fetch(sel), 0);
  EXPECT_EQ(ind, -1);
  EXPECT_EQ(code, err::kFetchedNull);

  // Without places to say so, the fetch itself reports the cut and the NULL.
  ASSERT_EQ(host_.define(sel, 1, {out, 1}), 0);
  // Executing again restarts the query, so the same two rows come back under the new define.
  ASSERT_EQ(host_.execute(sel), 0);
  EXPECT_EQ(host_.fetch(sel), err::kTruncated);
  EXPECT_EQ(host_.fetch(sel), err::kFetchedNull);
  // Both rows count as processed although both fetches returned a nonzero code.
  EXPECT_EQ(host_.rowsProcessed(sel), 2);
}

TEST_F(HostTest, ArrayFetchWithRowSkipsAndFetchN) {
  fill(10);
  // Values and their indicator, length and code places lie interleaved in one struct, so
  // successive rows are sizeof(Row) apart. The name field is not terminated and must be read with
  // nameLen.
  struct Row {
    char name[6];
    std::int16_t nameInd;
    std::uint16_t nameLen;
    std::uint16_t nameCode;
    std::int32_t n;
    std::int16_t nInd;
  };
  std::array<Row, 4> rows{};
  auto* base = reinterpret_cast<unsigned char*>(rows.data());
  // The span covers the whole array, and each define takes the part from its field's offset
  // onward. That length is what limits how many rows a fetch may write.
  const std::span<unsigned char> area(base, sizeof rows);
  int sel = parsed("SELECT S, N FROM T ORDER BY N");
  // The first number is the width of one value; the others are the steps from one row to the next
  // for the value, indicator, length and code. The layout for N has zero for the last two because
  // that define gives no such places.
  db::RowLayout layout{sizeof(Row::name), sizeof(Row), sizeof(Row), sizeof(Row), sizeof(Row)};
  ASSERT_EQ(host_.define(sel, 1,
                         {area.subspan(offsetof(Row, name)), 1, &rows[0].nameInd,
                          &rows[0].nameLen, &rows[0].nameCode},
                         layout),
            0);
  db::RowLayout numbers{sizeof(Row::n), sizeof(Row), sizeof(Row), 0, 0};
  ASSERT_EQ(host_.define(sel, 2, {area.subspan(offsetof(Row, n)), 3, &rows[0].nInd}, numbers), 0)
      << host_.lastMessage();
  ASSERT_EQ(host_.execute(sel), 0);
  // 10 rows by 4: 0, 0 (more may follow), then 1403 with two rows.
  ASSERT_EQ(host_.fetch(sel, 4), 0) << host_.lastMessage();
  EXPECT_EQ(std::string(rows[0].name, rows[0].nameLen), "row1");
  EXPECT_EQ(rows[3].n, 4);
  // Each batch is written from rows[0] again, so rows 5 to 8 replace rows 1 to 4.
  ASSERT_EQ(host_.fetch(sel, 4), 0);
  EXPECT_EQ(std::string(rows[0].name, rows[0].nameLen), "row5");
  EXPECT_EQ(std::string(rows[3].name, rows[3].nameLen), "row8");
  EXPECT_EQ(host_.rowsProcessed(sel), 8);
  // A marker in the third slot shows whether the short last batch writes beyond its two rows.
  rows[2].n = -1;
  // No-data here still delivers rows. The caller finds how many from the change in rowsProcessed:
  // 10 - 8 = 2.
  EXPECT_EQ(host_.fetch(sel, 4), err::kNoDataFound);
  EXPECT_EQ(host_.rowsProcessed(sel), 10);
  EXPECT_EQ(rows[0].n, 9);
  EXPECT_EQ(std::string(rows[1].name, rows[1].nameLen), "row10");
  EXPECT_EQ(rows[1].nameCode, 0);
  EXPECT_EQ(rows[2].n, -1);  // untouched past the end
  EXPECT_EQ(host_.fetch(sel, 4), err::kNoDataFound);

  // Exactly n rows left answers 0: the end is only seen by the next call.
  ASSERT_EQ(host_.execute(sel), 0);
  ASSERT_EQ(host_.fetch(sel, 4), 0);
  ASSERT_EQ(host_.fetch(sel, 4), 0);
  // 4 + 4 + 2 uses up the ten rows exactly, and the batch size may change between fetches.
  EXPECT_EQ(host_.fetch(sel, 2), 0);
  EXPECT_EQ(host_.rowsProcessed(sel), 10);
  EXPECT_EQ(host_.fetch(sel, 2), err::kNoDataFound);
  EXPECT_EQ(host_.rowsProcessed(sel), 10);
  // More rows than the buffers hold is refused, not written past their end.
  ASSERT_EQ(host_.execute(sel), 0);
  EXPECT_EQ(host_.fetch(sel, 5), err::kBadConversion);
}

TEST_F(HostTest, ExecuteAndFetchExactly) {
  fill(2);
  int sel = parsed("SELECT N FROM T WHERE N >= :1 ORDER BY N");
  std::int32_t n = 0, from = 2;
  ASSERT_EQ(host_.bind(sel, 1, {std::span(reinterpret_cast<unsigned char*>(&from), 4), 3}), 0);
  ASSERT_EQ(host_.define(sel, 1, {std::span(reinterpret_cast<unsigned char*>(&n), 4), 3}), 0);
  // With the last argument true, the query must yield exactly the requested count. From 2 one row
  // matches, from 1 two rows do and the call reports too many, and from 5 none do.
  EXPECT_EQ(host_.executeFetch(sel, 1, true), 0);
  EXPECT_EQ(n, 2);
  // The bind holds the address of from, so assigning to it is enough for the next execution.
  from = 1;
  EXPECT_EQ(host_.executeFetch(sel, 1, true), err::kExactFetchTooMany);
  from = 5;
  EXPECT_EQ(host_.executeFetch(sel, 1, true), err::kNoDataFound) << n;
  // The same condition run through the session confirms that no row matches 5, so the no-data
  // answer above comes from the query itself.
  EXPECT_EQ(rowsOf(*host_.session(), "SELECT N FROM T WHERE N >= :1", {std::int64_t{5}}), dbtest::Rows{});
}

TEST_F(HostTest, DescribeGivesSizeTypeAndName) {
  // Describe needs a parse but no execute or rows: T is empty here and the cursor is never
  // executed.
  int sel = parsed("SELECT N, S, C, D, R, COUNT(*) OVER () AS CNT FROM T");
  struct Want {
    const char* name;
    int type, size, precision, scale;
  };
  // Size is in the column's internal form, so NUMBER(10,2) gives 22 whatever its precision, and
  // DATE gives 7. Precision and scale stay 0 for the other types.
  const Want want[] = {{"N", 2, 22, 10, 2}, {"S", 1, 20, 0, 0}, {"C", 96, 5, 0, 0},
                       {"D", 12, 7, 0, 0},  {"R", 23, 10, 0, 0}};
  for (int i = 0; i < 5; ++i) {
    db::ColumnInfo info;
    // Column positions count from 1.
    ASSERT_EQ(host_.describe(sel, i + 1, info), 0) << host_.lastMessage();
    EXPECT_EQ(info.name, want[i].name);
    EXPECT_EQ(info.type, want[i].type) << want[i].name;
    EXPECT_EQ(info.size, want[i].size) << want[i].name;
    EXPECT_EQ(info.precision, want[i].precision) << want[i].name;
    EXPECT_EQ(info.scale, want[i].scale) << want[i].name;
  }
  db::ColumnInfo info;
  EXPECT_EQ(host_.describe(sel, 6, info), 0);
  EXPECT_EQ(info.name, "CNT");
  EXPECT_EQ(host_.describe(sel, 7, info), err::kBadColumn);  // callers describe until this
}

TEST_F(HostTest, ErrorsCarryNumberAndMessage) {
  int c = 0;
  ASSERT_EQ(host_.open(c), 0);
  EXPECT_EQ(host_.parse(c, "SELECT * FROM NO_SUCH_TABLE"), err::kNoSuchObject);
  EXPECT_NE(host_.lastMessage().find("ERROR 942"), std::string::npos) << host_.lastMessage();
  std::array<char, 16> small{};
  // The return value counts the characters copied, without the terminator: a 16-byte buffer takes
  // 15 and a closing zero.
  EXPECT_EQ(host_.lastMessage(small), 15u);
  EXPECT_EQ(small[15], '\0');
  // A failed parse leaves the cursor open but with nothing to execute; the next parse on it can
  // succeed.
  EXPECT_EQ(host_.execute(c), err::kNotPrepared);
  EXPECT_EQ(host_.parse(c, "SELECT N FROM T WHERE N = :1 AND S = :S"), 0);
  EXPECT_EQ(host_.execute(c), err::kNotAllBound);
  std::string v = "1";
  // The statement has two placeholders, so position 3 is unknown even though one of them is named.
  EXPECT_EQ(host_.bind(c, 3, text(v)), err::kBindUnknown);
  EXPECT_EQ(host_.bind(c, ":NOPE", text(v)), err::kBindUnknown);
  EXPECT_EQ(host_.bind(c, 1, {{}, db::type::kCursor}), err::kBadConversion);
  // The execute above failed, so there is no result set to fetch from.
  EXPECT_EQ(host_.fetch(c), err::kFetchOutOfSequence);
  EXPECT_EQ(host_.close(c), 0);
  EXPECT_EQ(host_.close(c), err::kInvalidCursor);
  EXPECT_EQ(host_.parse(c, "SELECT 1 FROM DUAL"), err::kInvalidCursor);
  EXPECT_EQ(host_.parse(999, "SELECT 1 FROM DUAL"), err::kInvalidCursor);
  // Numbers are not reused.
  int next = 0;
  ASSERT_EQ(host_.open(next), 0);
  // A stale number kept after close therefore cannot reach a cursor opened later.
  EXPECT_GT(next, c);
  // A successful call clears the previous error text, so read the message before making another
  // call.
  EXPECT_EQ(host_.lastMessage(), "");

  EXPECT_TRUE(host_.connected());
  EXPECT_EQ(host_.logon("/"), err::kAlreadyConnected);
  EXPECT_EQ(host_.logoff(), 0);
  EXPECT_FALSE(host_.connected());
  EXPECT_EQ(host_.open(next), err::kNotLoggedOn);
  std::array<char, 64> banner{};
  EXPECT_FALSE(host_.versionText(banner));

  db::Host other;
  EXPECT_EQ(other.logon("nobody/x"), err::kLogonDenied);
  EXPECT_FALSE(other.connected());
}

TEST_F(HostTest, HostileValuesAreData) {
  const std::vector<std::string> hostile = {
      "x'); DROP TABLE T; --", "' OR '1'='1", "a\"b", "semi;colon", "/* comment */",
      "line\nend", "-- not a comment", ":1", "'; DELETE FROM T WHERE '1'='1"};
  ASSERT_TRUE(run(*host_.session(), "CREATE TABLE H (S VARCHAR2(100), C CHAR(5))").ok());
  // One bind by name fills both uses of :V, and the name matches without regard to case, as the
  // lower-case bind shows. SUBSTR keeps the second use within CHAR(5).
  int ins = parsed("INSERT INTO H (S, C) VALUES (:V, SUBSTR(:V, 1, 5))");
  std::string value;
  for (const std::string& h : hostile) {
    value = h;
    // Assigning to value can change its size and storage, so the buffer is bound again for every
    // string.
    ASSERT_EQ(host_.bind(ins, ":v", text(value)), 0);
    ASSERT_EQ(host_.execute(ins), 0) << h << ": " << host_.lastMessage();
  }
  int sel = parsed("SELECT COUNT(*) FROM H WHERE S = :1");
  std::int32_t count = 0;
  ASSERT_EQ(host_.define(sel, 1, {std::span(reinterpret_cast<unsigned char*>(&count), 4), 3}), 0);
  for (const std::string& h : hostile) {
    value = h;
    ASSERT_EQ(host_.bind(sel, 1, text(value, db::type::kChar)), 0);
    // COUNT(*) yields one row whether or not anything matches, so the outcome is read from count
    // and not from the return code.
    ASSERT_EQ(host_.executeFetch(sel, 1, false), 0) << host_.lastMessage();
    EXPECT_EQ(count, 1) << h;
  }
  EXPECT_EQ(rowsOf(*host_.session(), "SELECT COUNT(*) FROM H"),
            dbtest::Rows{{std::to_string(hostile.size())}});
  EXPECT_EQ(rowsOf(*host_.session(), "SELECT COUNT(*) FROM T"), dbtest::Rows{{"0"}});
  // A hostile placeholder name is just an unknown name.
  EXPECT_EQ(host_.bind(ins, ":V; DROP TABLE T", text(value)), err::kBindUnknown);
}

// The parts take 8, 4, 8, 4 and 8 bits from the top down, and missing parts are zero. A part too
// large for its field is capped instead of spilling into its neighbour: in 10.20.300.16.256, 20
// becomes 15, 300 becomes 255, 16 becomes 15 and 256 becomes 255.
TEST(Version, PackedFromTheBanner) {
  struct Case {
    const char* banner;
    std::uint32_t packed;
  };
  const Case cases[] = {
      {"Halvec Database Release 8.1.7.0.0 - Production", (8u << 24) | (1u << 20) | (7u << 12)},
      {"Release 7.3.4", (7u << 24) | (3u << 20) | (4u << 12)},
      {"v8.0.4.1.2 beta", (8u << 24) | (4u << 12) | (1u << 8) | 2u},
      {"9", 9u << 24},
      {"10.20.300.16.256", (10u << 24) | (15u << 20) | (255u << 12) | (15u << 8) | 255u},
      {"no digits at all", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(db::packVersion(c.banner), c.packed) << c.banner;
  EXPECT_GE(db::serverVersion(), db::packVersion("8.1.7"));
  // With the major number in the highest bits, plain integer comparison orders releases.
  EXPECT_GT(db::packVersion("8.1.5"), db::packVersion("8.0.4"));
}

TEST_F(HostTest, VersionText) {
  std::array<char, 4096> buf{};
  ASSERT_TRUE(host_.versionText(buf));
  EXPECT_EQ(std::string(buf.data()), db::serverBanner());
  // The packed number must agree with the banner text, so callers may use either to decide on a
  // release.
  EXPECT_EQ(host_.packedVersion(), db::packVersion(buf.data()));
}

}  // namespace

namespace {

TEST_F(HostTest, LogoffCommitsAndADroppedHostRollsBack) {
  // A failed ASSERT in here leaves just the lambda, not the test; the row counts checked
  // afterwards would then expose it.
  auto insertOne = [](db::Host& h) {
    int c = 0;
    ASSERT_EQ(h.open(c), 0);
    ASSERT_EQ(h.parse(c, "INSERT INTO T (N) VALUES (7)"), 0) << h.lastMessage();
    ASSERT_EQ(h.execute(c), 0) << h.lastMessage();
  };
  {
    // The block ends this host's life without a logoff, which is the rollback case.
    db::Host dropped;
    ASSERT_EQ(dropped.logon("/"), 0);
    insertOne(dropped);
  }
  // The count runs in another session, which sees the inserted row only once it is committed.
  EXPECT_EQ(rowsOf(*host_.session(), "SELECT COUNT(*) FROM T"), dbtest::Rows{{"0"}});
  db::Host ended;
  ASSERT_EQ(ended.logon("/"), 0);
  insertOne(ended);
  ASSERT_EQ(ended.logoff(), 0);
  EXPECT_EQ(rowsOf(*host_.session(), "SELECT COUNT(*) FROM T"), dbtest::Rows{{"1"}});
  EXPECT_EQ(ended.logoff(), err::kNotLoggedOn);
}

}  // namespace

namespace {

TEST_F(HostTest, StatusRecordOfTheLastStatement) {
  fill(3);
  const int c = parsed("UPDATE T SET S = 'x' WHERE N > 1");
  // The function code is set by parse, before anything runs. It is found past leading blanks, an
  // opening parenthesis or a comment, as the later statements show.
  EXPECT_EQ(host_.status().functionCode, 5);
  ASSERT_EQ(host_.execute(c), 0);
  EXPECT_EQ(host_.status().rows, 2);
  EXPECT_EQ(host_.status().errorCode, 0);
  const int q = parsed("  (SELECT N FROM T)");
  EXPECT_EQ(host_.status().functionCode, 4);
  ASSERT_EQ(host_.execute(q), 0);
  // Asking for 10 of 3 rows ends in no-data, yet the status still reports the 3 rows that were
  // fetched.
  ASSERT_EQ(host_.fetch(q, 10), err::kNoDataFound);
  EXPECT_EQ(host_.status().rows, 3);
  EXPECT_EQ(host_.status().errorCode, err::kNoDataFound);
  // Parsing on an open cursor replaces its statement, so no close is needed between them.
  EXPECT_EQ(host_.parse(q, "/* note */ COMMIT"), 0);
  EXPECT_EQ(host_.status().functionCode, 44);
  const int rc = host_.parse(q, "FROB");
  EXPECT_NE(rc, 0);
  EXPECT_EQ(host_.status().errorCode, rc);
  // A failed parse resets the function code, so the code of the earlier COMMIT does not linger.
  EXPECT_EQ(host_.status().functionCode, 0);
}

TEST_F(HostTest, LogonByPartsAndTheNonNativeMark) {
  auto admin = adminWithScott();
  db::ConnectSpec spec;
  spec.user = "SCOTT";
  // The part before the @ is the right password, so the refusal shows that the password is taken
  // whole and not split as a connect string would be.
  spec.password = db::Secret("tiger@elsewhere");
  db::Host refused;
  EXPECT_EQ(refused.logon(spec), err::kLogonDenied);
  // Logon empties the password in the caller's spec even when it is refused, so it must be set
  // again before another try.
  EXPECT_TRUE(spec.password.empty());
  spec.password = db::Secret("tiger");
  db::Host h;
  ASSERT_EQ(h.logon(spec), 0) << h.lastMessage();
  EXPECT_FALSE(h.nonNative());
  // The mark lives on the session; the host reports what its session holds.
  h.session()->setNonNative(true);
  EXPECT_TRUE(h.nonNative());
}

TEST_F(HostTest, TextBindWithALengthSendsThatMuchAndTakesBackMore) {
  // A bind buffer larger than its value: the length place says how much is
  // the value; the rest is room for what the statement assigns.
  std::string buf = "abXXXXXXXXXX";
  // Of the buffer's bytes just "ab" is the value, so the query yields "ab!". Taking the whole
  // buffer would put X characters after "ab" and fail the check.
  std::uint16_t len = 2;
  std::int16_t ind = 0;
  db::ValueBuffer b = text(buf);
  b.length = &len;
  b.indicator = &ind;
  const int c = parsed("SELECT :v || '!' FROM DUAL");
  // The name is given without its colon here, while other tests bind with it; both forms are
  // accepted.
  ASSERT_EQ(host_.bind(c, "v", b), 0) << host_.lastMessage();
  std::string out(10, ' ');
  ASSERT_EQ(host_.define(c, 1, text(out)), 0);
  ASSERT_EQ(host_.execute(c), 0) << host_.lastMessage();
  ASSERT_EQ(host_.fetch(c), 0) << host_.lastMessage();
  EXPECT_EQ(out.substr(0, 3), "ab!");
}

}  // namespace
