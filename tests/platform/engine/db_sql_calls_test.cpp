// Stored functions called from SQL through the engine: DATE values both
// ways, views that call them (checked as their reader), a package body's SQL
// calling the package's own functions, headings of bare calls, runaway
// recursion (in code and through SQL), and messages that name only what the
// user wrote.
#include <gtest/gtest.h>

#include "db/session.h"
#include "db/statement.h"
#include "engine/db_runners.h"
#include "db_fixture.h"

namespace {

using dbfx::Rows;

class SqlCalls : public dbfx::ScottDatabase {
 protected:
  void install() override { engine::installDatabaseRunners(); }
  void ok(std::string_view sql) {
    const db::Status st = exec(sql);
    ASSERT_TRUE(st.ok()) << sql << ": " << st.render();
  }
  // The status of a query run to its end on `s`.
  static db::Status query(db::Session& s, std::string_view sql) {
    db::Statement q;
    db::Status st = q.prepare(s, sql);
    if (st) st = q.execute();
    while (st) st = q.fetch();
    return st;
  }
  // A session of another user, made by the administrator.
  std::shared_ptr<db::Session> otherUser(const char* name) {
    std::unique_ptr<db::Session> admin, s;
    EXPECT_TRUE(db::Session::logon("/", db::kLogonNormal, admin).ok());
    EXPECT_TRUE(admin->execute(std::string("CREATE USER ") + name + " IDENTIFIED BY pw").ok());
    EXPECT_TRUE(admin->execute(std::string("GRANT CREATE SESSION, CREATE TABLE, CREATE VIEW, CREATE SEQUENCE, CREATE PROCEDURE, CREATE TRIGGER TO ") + name).ok());
    EXPECT_TRUE(db::Session::logon(std::string(name) + "/pw", db::kLogonNormal, s).ok());
    return s;
  }
};

TEST_F(SqlCalls, DatesCrossIntoAndOutOfStoredFunctions) {
  ok("CREATE TABLE doc (id NUMBER, modified DATE)");
  ok("INSERT INTO doc VALUES (1, TO_DATE('2024-02-28', 'YYYY-MM-DD'))");
  ok("CREATE FUNCTION ymd(d DATE) RETURN VARCHAR2 IS BEGIN RETURN TO_CHAR(d, 'YYYY-MM-DD'); END;");
  ok("CREATE FUNCTION echo(s VARCHAR2) RETURN VARCHAR2 IS BEGIN RETURN s; END;");
  ok("CREATE FUNCTION plus_one(d DATE) RETURN DATE IS BEGIN RETURN d + 1; END;");
  ok("CREATE FUNCTION is_null(d DATE) RETURN NUMBER IS BEGIN IF d IS NULL THEN RETURN 1; END IF; RETURN 0; END;");
  const struct {
    const char* sql;
    const char* want;
  } cases[] = {
      {"SELECT ymd(modified) FROM doc", "2024-02-28"},
      {"SELECT ymd(TO_DATE('2020-01-15 13:45', 'YYYY-MM-DD HH24:MI')) FROM dual", "2020-01-15"},
      {"SELECT LENGTH(ymd(SYSDATE)) FROM dual", "10"},
      {"SELECT is_null(NULL) FROM dual", "1"},
      // Text in the session's date format is converted as the parameter converts it.
      {"SELECT ymd('15-JAN-20') FROM dual", "2020-01-15"},
      // Text that only looks like a date stays text for a VARCHAR2 parameter.
      {"SELECT echo(TO_CHAR(modified, 'YYYY-MM-DD HH24:MI:SS')) FROM doc", "2024-02-28 00:00:00"},
      // A DATE result into a DATE parameter, and compared as a date.
      {"SELECT ymd(plus_one(modified)) FROM doc", "2024-02-29"},
      {"SELECT COUNT(*) FROM doc WHERE plus_one(modified) = TO_DATE('2024-02-29', 'YYYY-MM-DD')", "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(rows(c.sql), (Rows{{c.want}})) << c.sql;
  // A date that is no date at all is refused with the conversion's error.
  EXPECT_FALSE(query(*s_, "SELECT ymd('not a date') FROM dual").number == db::err::kNoDataFound);

  // SQL inside stored code, reading the procedure's DATE parameter.
  ok("CREATE TABLE seen (msg VARCHAR2(40))");
  ok("CREATE PROCEDURE note(p DATE) IS BEGIN "
     "INSERT INTO seen SELECT ymd(p) || ' ' || ymd(modified) FROM doc WHERE plus_one(modified) <= p; END;");
  ok("BEGIN note(TO_DATE('2024-03-01', 'YYYY-MM-DD')); note(TO_DATE('2024-02-01', 'YYYY-MM-DD')); END;");
  EXPECT_EQ(rows("SELECT msg FROM seen"), (Rows{{"2024-03-01 2024-02-28"}}));
}

TEST_F(SqlCalls, ViewsCallStoredFunctionsCheckedAsTheirReader) {
  ok("CREATE TABLE words (s VARCHAR2(10))");
  ok("INSERT INTO words VALUES ('abc')");
  ok("INSERT INTO words VALUES ('hello')");
  ok("CREATE FUNCTION len(s VARCHAR2) RETURN NUMBER IS BEGIN RETURN LENGTH(s); END;");
  ok("CREATE VIEW long_words AS SELECT s, len(s) AS n FROM words WHERE len(s) > 3");
  EXPECT_EQ(rows("SELECT s, n FROM long_words"), (Rows{{"hello", "5"}}));
  ok("GRANT SELECT ON long_words TO PUBLIC");

  // The view's reader runs the function: without EXECUTE on it, the read
  // is refused, by the view and by a call written out by hand alike.
  std::shared_ptr<db::Session> reader = otherUser("reader");
  ASSERT_TRUE(reader);
  for (const char* sql : {"SELECT n FROM scott.long_words", "SELECT HV_CALL('SCOTT', '', 'LEN', 'ab') FROM dual"}) {
    const db::Status st = query(*reader, sql);
    EXPECT_EQ(st.number, db::err::kInsufficientPrivileges) << sql << ": " << st.render();
    EXPECT_NE(st.text.find("SCOTT.LEN"), std::string::npos) << st.render();
  }
  ok("GRANT EXECUTE ON len TO reader");
  EXPECT_EQ(query(*reader, "SELECT n FROM scott.long_words").number, db::err::kNoDataFound);

  // A table's own definition never calls stored code.
  for (const char* sql : {"CREATE TABLE checked (s VARCHAR2(10) CHECK (len(s) > 1))",
                          "CREATE TABLE defaulted (n NUMBER DEFAULT len('abc'))"}) {
    const db::Status st = exec(sql);
    EXPECT_FALSE(st.ok()) << sql;
    EXPECT_EQ(st.text.find("HV_CALL"), std::string::npos) << st.render();
  }
}

TEST_F(SqlCalls, PackageBodySqlCallsThePackagesOwnFunctions) {
  ok("CREATE TABLE t (n NUMBER)");
  ok("CREATE PACKAGE pk IS FUNCTION twice(x NUMBER) RETURN NUMBER; PROCEDURE add(amt NUMBER); "
     "FUNCTION total RETURN NUMBER; FUNCTION listed RETURN VARCHAR2; END;");
  ok("CREATE PACKAGE BODY pk IS\n"
     "  FUNCTION twice(x NUMBER) RETURN NUMBER IS BEGIN RETURN x * 2; END;\n"
     "  PROCEDURE add(amt NUMBER) IS BEGIN INSERT INTO t VALUES (twice(amt)); END;\n"
     "  FUNCTION total RETURN NUMBER IS r NUMBER; BEGIN SELECT SUM(twice(n)) INTO r FROM t; RETURN r; END;\n"
     "  FUNCTION listed RETURN VARCHAR2 IS acc VARCHAR2(100);\n"
     "    CURSOR c IS SELECT twice(n) AS d FROM t ORDER BY n;\n"
     "  BEGIN FOR r IN c LOOP acc := acc || r.d || ';'; END LOOP; RETURN acc; END;\n"
     "END;");
  EXPECT_EQ(rows("SELECT text FROM user_errors WHERE name = 'PK'"), Rows{});
  ok("CALL pk.add(5)");
  ok("CALL pk.add(1)");
  EXPECT_EQ(rows("SELECT n FROM t ORDER BY n"), (Rows{{"2"}, {"10"}}));
  EXPECT_EQ(rows("SELECT pk.total, pk.listed FROM dual"), (Rows{{"24", "4;20;"}}));
}

TEST_F(SqlCalls, BareCallsAreHeadedAsWritten) {
  ok("CREATE FUNCTION sf RETURN VARCHAR2 IS BEGIN RETURN 'x'; END;");
  db::Statement q;
  ASSERT_TRUE(q.prepare(*s_, "SELECT sf, scott.sf, sf AS named, sf() FROM dual").ok());
  std::vector<std::string> names;
  for (int c = 1; c <= q.columnCount(); ++c) names.push_back(q.column(c).name);
  EXPECT_EQ(names, (std::vector<std::string>{"SF", "SCOTT.SF", "NAMED", "SF()"}));
  // A query level inside another names its column so too, and so does a view.
  EXPECT_EQ(rows("SELECT v.sf FROM (SELECT sf FROM dual) v"), (Rows{{"x"}}));
  ok("CREATE VIEW called AS SELECT sf FROM dual");
  EXPECT_EQ(rows("SELECT column_name FROM user_tab_columns WHERE table_name = 'CALLED'"), (Rows{{"SF"}}));
  EXPECT_EQ(rows("SELECT sf FROM called"), (Rows{{"x"}}));
}

TEST_F(SqlCalls, RunawayRecursionStopsSayingHowDeep) {
  ok("CREATE TABLE org (id NUMBER PRIMARY KEY, name VARCHAR2(10), boss NUMBER)");
  ok("INSERT INTO org VALUES (1, 'HEAD', 2)");
  ok("INSERT INTO org VALUES (2, 'DEPUTY', 1)");
  ok("CREATE FUNCTION chain_of(p_id NUMBER) RETURN VARCHAR2 IS v_name VARCHAR2(10); v_boss NUMBER;\n"
     "BEGIN\n"
     "  SELECT name, boss INTO v_name, v_boss FROM org WHERE id = p_id;\n"
     "  IF v_boss IS NULL THEN RETURN v_name; END IF;\n"
     "  RETURN chain_of(v_boss) || ' > ' || v_name;\n"
     "END;");
  const db::Status st = query(*s_, "SELECT chain_of(2) FROM dual");
  EXPECT_EQ(st.number, 6500) << st.render();
  EXPECT_NE(st.text.find("recursion too deep"), std::string::npos) << st.render();
  EXPECT_NE(st.text.find_first_of("0123456789"), std::string::npos) << st.render();
  // Stored code can still handle it as STORAGE_ERROR.
  ok("CREATE TABLE seen (msg VARCHAR2(40))");
  ok("DECLARE s VARCHAR2(100); c NUMBER; BEGIN s := chain_of(2); EXCEPTION WHEN STORAGE_ERROR THEN "
     "c := SQLCODE; INSERT INTO seen VALUES ('caught ' || c); END;");
  EXPECT_EQ(rows("SELECT msg FROM seen"), (Rows{{"caught -6500"}}));

  // A function that calls itself through SQL nests statements and runs on
  // the thread's stack: it ends at a bound of its own, the process intact.
  ok("CREATE FUNCTION via_sql(n NUMBER) RETURN NUMBER IS r NUMBER; BEGIN SELECT via_sql(n + 1) INTO r FROM dual; "
     "RETURN r; END;");
  const db::Status nested = query(*s_, "SELECT via_sql(1) FROM dual");
  EXPECT_EQ(nested.number, 6500) << nested.render();
  EXPECT_NE(nested.text.find("recursion too deep"), std::string::npos) << nested.render();
  EXPECT_EQ(nested.text.find("HV_CALL"), std::string::npos) << nested.render();
}

}  // namespace
