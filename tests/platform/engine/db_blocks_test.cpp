// Anonymous blocks and CALL statements sent to the database as SQL, run by
// the engine session kept with the database session: DML and stored units,
// binds in and out, errors with their numbers, and the refusal without a
// runner.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>

#include "db/cursor.h"
#include "db/session.h"
#include "db/statement.h"
#include "engine/db_runners.h"
#include "db_fixture.h"

namespace {

using dbfx::Rows;

class DbBlocks : public dbfx::ScottDatabase {
 protected:
  void install() override { engine::installDatabaseRunners(); }
  void SetUp() override {
    ScottDatabase::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(exec("CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10))").ok());
    ASSERT_TRUE(exec("CREATE PROCEDURE add_emp(n NUMBER, e VARCHAR2) IS\n"
                     "BEGIN\n  INSERT INTO emp VALUES (n, e);\nEND;\n")
                    .ok());
    ASSERT_TRUE(exec("CREATE FUNCTION headcount RETURN NUMBER IS n NUMBER;\n"
                     "BEGIN\n  SELECT COUNT(*) INTO n FROM emp;\n  RETURN n;\nEND;\n")
                    .ok());
  }
};

TEST_F(DbBlocks, BlockRunsDmlAndStoredProceduresInTheSessionsTransaction) {
  ASSERT_TRUE(exec("DECLARE\n  k NUMBER := 2;\nBEGIN\n"
                   "  INSERT INTO emp VALUES (1, 'A');\n"
                   "  add_emp(k, 'B');\n"
                   "  UPDATE emp SET ename = LOWER(ename) WHERE empno = k;\n"
                   "END;")
                  .ok());
  EXPECT_EQ(rows("SELECT empno, ename FROM emp ORDER BY empno"), (Rows{{"1", "A"}, {"2", "b"}}));
  // The block's work is the session's open work: ROLLBACK undoes it.
  ASSERT_TRUE(exec("ROLLBACK").ok());
  EXPECT_EQ(rows("SELECT COUNT(*) FROM emp"), (Rows{{"0"}}));
  // A block may end the transaction itself.
  ASSERT_TRUE(exec("BEGIN add_emp(4, 'D'); COMMIT; END;").ok());
  ASSERT_TRUE(exec("ROLLBACK").ok());
  EXPECT_EQ(rows("SELECT ename FROM emp"), (Rows{{"D"}}));
  ASSERT_TRUE(exec("DELETE FROM emp").ok());
  // A block without its final semicolon runs too.
  ASSERT_TRUE(exec("BEGIN add_emp(3, 'C'); END").ok());
  EXPECT_EQ(rows("SELECT ename FROM emp"), (Rows{{"C"}}));
}

TEST_F(DbBlocks, CallRunsProceduresAndFunctionsWithArgumentsAndBinds) {
  ASSERT_TRUE(exec("CALL add_emp(7, 'G')").ok());
  ASSERT_TRUE(exec("call scott.add_emp(8, 'H');").ok());
  db::Statement st;
  ASSERT_TRUE(st.prepare(*s_, "CALL add_emp(:n, :e)").ok());
  ASSERT_EQ(st.bindCount(), 2);
  for (int n : {9, 10}) {
    ASSERT_TRUE(st.bind(":N", db::Value{std::int64_t{n}}).ok());
    ASSERT_TRUE(st.bind("e", db::Value{std::string("X") + std::to_string(n)}).ok());
    ASSERT_TRUE(st.execute().ok());
  }
  EXPECT_EQ(rows("SELECT empno, ename FROM emp ORDER BY empno"),
            (Rows{{"7", "G"}, {"8", "H"}, {"9", "X9"}, {"10", "X10"}}));
  // A function's result goes to the INTO placeholder.
  db::Statement f;
  ASSERT_TRUE(f.prepare(*s_, "CALL headcount() INTO :r").ok());
  ASSERT_EQ(f.bindCount(), 1);
  EXPECT_EQ(f.bindName(1), "R");
  ASSERT_TRUE(f.execute().ok());
  EXPECT_EQ(db::toText(f.boundValue(1)), "4");
}

TEST_F(DbBlocks, BindsGoInAndComeOutByName) {
  db::Statement st;
  // :a appears twice and is one placeholder; :"Out" keeps its case.
  ASSERT_TRUE(st.prepare(*s_, "BEGIN\n  :\"Out\" := :a * 10 + :a;\n  :msg := 'got ' || :txt;\n"
                              "  :txt := UPPER(:txt);\nEND;")
                  .ok());
  ASSERT_EQ(st.bindCount(), 4);
  EXPECT_EQ(st.bindName(1), "Out");
  EXPECT_EQ(st.bindName(2), "A");
  ASSERT_TRUE(st.bind("a", db::Value{std::int64_t{4}}).ok());
  ASSERT_TRUE(st.bind(4, db::Value{std::string("in")}).ok());
  EXPECT_EQ(st.bind("nope", db::Value{std::int64_t{1}}).number, db::err::kBindUnknown);
  ASSERT_TRUE(st.execute().ok());
  EXPECT_EQ(db::toText(st.boundValue(1)), "44");
  EXPECT_EQ(db::toText(st.boundValue(2)), "4");
  EXPECT_EQ(db::toText(st.boundValue(3)), "got in");
  EXPECT_EQ(db::toText(st.boundValue(4)), "IN");  // IN OUT
  EXPECT_TRUE(db::isNull(st.boundValue(5)));
  // Rebinding runs again with the new values.
  ASSERT_TRUE(st.bind("A", db::Value{std::int64_t{1}}).ok());
  ASSERT_TRUE(st.bind("TXT", db::Value{std::string("x")}).ok());
  ASSERT_TRUE(st.execute().ok());
  EXPECT_EQ(db::toText(st.boundValue(1)), "11");
  EXPECT_EQ(db::toText(st.boundValue(4)), "X");
}

TEST_F(DbBlocks, CursorBuffersReceiveWhatTheBlockAssigned) {
  db::Cursor c(s_);
  ASSERT_TRUE(c.parse("BEGIN :total := :a * 2; :note := 'n=' || :a; END;").ok());
  std::array<char, 16> a{}, total{}, note{};
  std::strcpy(a.data(), "21");
  std::strcpy(note.data(), "old");
  std::int16_t noteIndicator = -7;
  std::uint16_t noteLength = 0;
  auto bytes = [](std::array<char, 16>& b) { return std::span(reinterpret_cast<unsigned char*>(b.data()), b.size()); };
  ASSERT_TRUE(c.bind("a", {bytes(a), db::type::kString}).ok());
  ASSERT_TRUE(c.bind(":TOTAL", {bytes(total), db::type::kString}).ok());
  ASSERT_TRUE(c.bind(3, {bytes(note), db::type::kString, &noteIndicator, &noteLength}).ok());
  ASSERT_TRUE(c.execute().ok());
  EXPECT_STREQ(total.data(), "42");
  EXPECT_STREQ(note.data(), "n=21");
  EXPECT_EQ(noteIndicator, 0);
  EXPECT_EQ(noteLength, 4);
  EXPECT_STREQ(a.data(), "21");
  // The buffers are read again at the next execute.
  std::strcpy(a.data(), "5");
  ASSERT_TRUE(c.execute().ok());
  EXPECT_STREQ(total.data(), "10");
  EXPECT_STREQ(note.data(), "n=5");
}

TEST_F(DbBlocks, ErrorsComeBackWithTheirNumberAndText) {
  struct Case {
    const char* sql;
    int number;
    const char* text;  // a part of the message
  };
  const Case cases[] = {
      {"BEGIN RAISE_APPLICATION_ERROR(-20042, 'no such thing'); END;", 20042, "no such thing"},
      {"DECLARE x NUMBER := 0; BEGIN x := 1 / x; END;", 1476, ""},
      {"BEGIN INSERT INTO emp VALUES (1, 'far too long a name'); END;", 1401, ""},
      {"BEGIN no_such_proc(1); END;", 6550, "NO_SUCH_PROC"},
      {"CALL no_such_proc(1)", 6550, "NO_SUCH_PROC"},
      {"CALL add_emp('x', 'y')", 6502, ""},
      {"BEGIN x := ; END;", 6550, ""},
  };
  for (const Case& c : cases) {
    const db::Status st = exec(c.sql);
    EXPECT_EQ(st.number, c.number) << c.sql << ": " << st.render();
    EXPECT_NE(st.text.find(c.text), std::string::npos) << c.sql << ": " << st.render();
  }
  // The message comes without a second copy of its number.
  EXPECT_EQ(exec("BEGIN RAISE_APPLICATION_ERROR(-20042, 'no such thing'); END;").text, "no such thing");
  // A failed block undoes its own work only; the open work before it stays.
  ASSERT_TRUE(exec("INSERT INTO emp VALUES (1, 'kept')").ok());
  EXPECT_EQ(exec("BEGIN add_emp(2, 'gone'); RAISE_APPLICATION_ERROR(-20002, 'undo'); END;").number, 20002);
  EXPECT_EQ(exec("CALL add_emp(3, 'much too long a name')").number, 1401);
  EXPECT_EQ(rows("SELECT ename FROM emp"), (Rows{{"kept"}}));
  // A handled exception is no failure.
  EXPECT_TRUE(exec("BEGIN RAISE_APPLICATION_ERROR(-20001, 'x'); EXCEPTION WHEN OTHERS THEN NULL; END;").ok());
}

TEST_F(DbBlocks, WithoutARunnerBlocksAndCallAreRefused) {
  db::installBlockRunner(nullptr);
  for (const char* sql : {"BEGIN NULL; END;", "DECLARE x NUMBER; BEGIN NULL; END;", "CALL add_emp(1, 'A')"}) {
    const db::Status st = exec(sql);
    EXPECT_EQ(st.number, db::err::kInvalidStatement) << sql;
    EXPECT_NE(st.text.find("anonymous blocks are not available"), std::string::npos) << st.render();
  }
  EXPECT_EQ(rows("SELECT COUNT(*) FROM emp"), (Rows{{"0"}}));
}

}  // namespace
