// The language's conformance checklist, one table row per checked fragment:
// each case compiles its units in order in one session and runs its blocks,
// and its outcome must be exactly the expected text. The outcome is the
// lines the program wrote (O.P), joined by '|', then "!N" for an unhandled
// exception N; a unit with messages gives them instead, "N@LINE:COL" each,
// warnings included, and nothing runs.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/compile.h"
#include "engine/debug.h"
#include "engine/run.h"
#include "engine/host_values.h"
#include "engine/vm.h"
#include "sql_double.h"
#include "unit_map.h"

namespace engine::vm {
namespace {

using sqltest::Answer;
using sqltest::SqlDouble;

using Units = enginefx::UnitMap;

// Host variables are kept by name in one map, so a value set in one block of a case can be read in
// a later one. A name that was not set yields a default Value and returns 0 just as a hit does.
class Hosts : public HostValues {
 public:
  int get(std::string_view name, Value& out) override {
    auto it = values.find(std::string(name));
    out = it == values.end() ? Value() : it->second;
    return 0;
  }
  int set(std::string_view name, const Value& v) override {
    values[std::string(name)] = v;
    return 0;
  }
  std::map<std::string, Value> values;
};

// EMP(EMPNO NUMBER(4), ENAME VARCHAR2(10), SAL NUMBER(7,2)).
class EmpDescriber : public RowDescriber {
 public:
  bool describe(std::string_view, std::string_view table, std::vector<ColumnInfo>& cols) override {
    // The comparison is case-sensitive, so a source that says emp must arrive here in upper case.
    // Other tables, such as the t of the cases, are left undescribed.
    if (table != "EMP") return false;
    // -1 marks a length or precision that does not apply, and kNoScale does the same for a scale.
    cols = {{"EMPNO", TypeKind::Number, -1, 4, 0},
            {"ENAME", TypeKind::Varchar, 10, -1, kNoScale},
            {"SAL", TypeKind::Number, -1, 7, 2}};
    return true;
  }
};

using Script = std::function<Answer(const std::string&, const std::vector<Value>&)>;

// The row is the checklist number and may repeat, as several fragments can belong to one row. The
// units of a case share a session, so package state and earlier specifications carry over from one
// to the next.
struct Case {
  int row;
  std::vector<std::string> units;  // compiled in order; blocks run as loaded
  std::string expected;
  Script sql = {};  // answers the run's SQL; the double's default otherwise
};

// O.F fails the way a package call fails without an exception of its own.
// O.P(s) writes a line ("NULL" for NULL); O.B(b) writes TRUE, FALSE or NULL.
constexpr std::string_view kOut =
    "PACKAGE o IS PROCEDURE p(s VARCHAR2); PROCEDURE b(v BOOLEAN); PROCEDURE f; END;";

// Compiles O's specification and then each unit of the case, loads it and runs it if there is
// something to run. Written lines, warnings and unhandled exceptions gather in lines in the order
// they happen. A compile error ends the case at once and returns its messages alone, dropping what
// was collected; a load error does the same with its own text.
std::string outcome(const Case& c, RunResult* last = nullptr) {
  Session session;
  Units units;
  EmpDescriber describer;
  auto db = std::make_shared<SqlDouble>();
  // An empty script leaves the double's default answer in place.
  if (c.sql) db->answer = c.sql;
  session.setSqlConnection(db);
  session.setHostValues(std::make_shared<Hosts>());
  std::vector<std::string> lines;
  // The native holds lines by reference and is called during session.run(), while lines is alive.
  session.addNative("O", "P", [&lines](std::span<Value> a, Value&) {
    lines.push_back(a[0].isNull() ? "NULL" : toText(a[0]));
    return 0;
  });
  session.addNative("O", "B", [&lines](std::span<Value> a, Value&) {
    lines.push_back(a[0].isNull() ? "NULL" : a[0].i ? "TRUE" : "FALSE");
    return 0;
  });
  // A non-zero return becomes an exception of that number: in row 50 EXCEPTION_INIT with -302000
  // catches it, and SQLCODE then gives the negative number.
  session.addNative("O", "F", [](std::span<Value>, Value&) { return 302000; });
  // O's specification goes first, since the case's units are compiled against it when they call
  // o.p, o.b or o.f.
  std::vector<std::string> units_ = {std::string(kOut)};
  units_.insert(units_.end(), c.units.begin(), c.units.end());
  std::string out;
  for (const std::string& text : units_) {
    CompileOptions options;
    options.describer = &describer;
    // The map passed here is the one filled below, so each unit can refer to those before it.
    CompileResult r = compileUnit({}, text, {}, options, &units);
    std::string messages;
    for (const Diagnostic& d : r.diagnostics) {
      // Diagnostics numbered 0 are left out of the outcome.
      if (d.number == 0) continue;
      messages += (messages.empty() ? "" : " ") + std::to_string(d.number) + "@" + std::to_string(d.line) + ":" +
                  std::to_string(d.column);
    }
    if (!r.unit || r.hasErrors()) return messages;
    // Warnings alone do not stop the unit: they become a line of the outcome, and the unit is
    // loaded and run. Row 10 therefore gives 804@4:10 first and then its four written values.
    if (!messages.empty()) lines.push_back(messages);
    // A package body bears its specification's name and would overwrite it in the map, and a block
    // has no name to be found under, so both are left out.
    if ((r.unit->kind & (kUnitPackageBody | kUnitBlock)) == 0) units.units[r.unit->name] = r.unit;
    std::string error;
    const Proto* main = session.load(r.unit, error);
    if (!error.empty()) return "load: " + error;
    // A null result without an error means there is nothing to run, as for a specification.
    if (!main) continue;
    RunResult rr = session.run(main);
    // Overwritten by each block, so the caller gets the result of the last one run.
    if (last) *last = rr;
    // The exception is noted and the loop goes on, so later blocks of the case still run.
    if (rr.state == RunState::Unhandled) lines.push_back("!" + std::to_string(rr.number));
    if (rr.state == RunState::Failed) lines.push_back("failed: " + rr.message);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "|" : "") + lines[i];
  return out;
}

std::vector<Value> row(std::initializer_list<Value> v) { return v; }

// Queries answer with as many rows as the first bind says (none without
// binds); DML changes no rows.
Answer rowsByBind(const std::string& text, const std::vector<Value>& binds) {
  Answer a;
  // Searching backwards from position 0 tests for a prefix, so a statement that does not begin
  // with SELECT gets an answer without rows.
  if (text.rfind("SELECT", 0) != 0) return a;
  // The first bind decides the outcome: in row 35 a k of 0 gives no row and SELECT INTO raises
  // 1403, while a k of 2 gives two rows and raises 1422.
  const long n = binds.empty() || binds[0].isNull() ? 0 : std::stol(toText(binds[0]));
  for (long i = 1; i <= n; ++i) a.rows.push_back(row({Value::integer(i)}));
  return a;
}

// Blocks.
std::string blk(std::string_view decl, std::string_view body) {
  return "DECLARE\n" + std::string(decl) + "\nBEGIN\n" + std::string(body) + "\nEND;";
}

// Some expected texts need working out. NUMBER(5,2) rounds 123.456 to 123.46, while 1234 does not
// fit NUMBER(3) and raises 6502. 2 ** 3 * 2 is 16 because ** binds tighter than *, -2 ** 2 is -4
// because it binds tighter than the sign, and 1 + 2 || 3 joins 3 and 3 to 33. In 505@2:20 the
// message points at the assigned i, which follows the 19 characters of "FOR i IN 1..3 LOOP ".
const std::vector<Case>& runCases() {
  // Other cases turn on what survives between units or calls. In row 23 the OUT value 5 is not
  // copied back because the procedure raises, so x stays 1. In row 27 k.n goes from 0 to 2 across
  // two blocks. In row 28 loading the body again resets the package, so the second bump gives 11
  // and not 12. In row 29 a failed initialisation is tried anew by the next block. In row 37 the
  // fetch past the end leaves x as it was.
  static const std::vector<Case> cases = {
      {1, {"DECLARE \"aB\" NUMBER; ab NUMBER; BEGIN \"aB\" := 1; ab := 2; :r := \"aB\" + AB; o.p(:r); END;"}, "3"},
      {3, {blk("s VARCHAR2(10);", "s := 'it''s'; o.p(s); o.p(LENGTH(s));")}, "it's|4"},
      {5, {blk("n NUMBER(5,2) := 123.456;", "o.p(n);")}, "123.46"},
      {5, {blk("n NUMBER(3) := 1234;", "o.p(n);")}, "!6502"},
      {6, {blk("i HVS_INTEGER := 2147483647;", "i := i + 1; o.p(i);")}, "!6502"},
      {7, {blk("v VARCHAR2(3) := 'abcd';", "o.p(v);")}, "!6502"},
      {8, {blk("", "o.b('' IS NULL); o.p(LENGTH(''));")}, "TRUE|NULL"},
      {9, {blk("c CHAR(5) := 'ab'; v VARCHAR2(5) := 'ab ';", "o.b(c = 'ab'); o.b(v = 'ab');")}, "TRUE|FALSE"},
      {10,
       {blk("b BOOLEAN;", "o.b(NULL = NULL); o.b(TRUE OR NULL); o.b(FALSE AND NULL); o.b(NOT b);")},
       "804@4:10|NULL|TRUE|FALSE|NULL"},
      {11, {blk("b BOOLEAN := 'TRUE';", "NULL;")}, "401@2:14"},
      {12,
       {blk("d DATE;", "d := TO_DATE('31-12-1999 23:59:59','DD-MM-YYYY HH24:MI:SS') + 1/86400;"
                       " o.p(TO_CHAR(d, 'YYYY-MM-DD HH24:MI:SS'));")},
       "2000-01-01 00:00:00"},
      {13,
       {blk("a DATE := TO_DATE('01-01-2000 00:00:00','DD-MM-YYYY HH24:MI:SS');"
            " b DATE := TO_DATE('02-01-2000 12:00:00','DD-MM-YYYY HH24:MI:SS');",
            "o.p(b - a);")},
       "1.5"},
      {14,
       {blk("r emp%ROWTYPE;", "SELECT * INTO r FROM emp; o.p(r.empno || ' ' || r.ename || ' ' || r.sal);")},
       "7839 KING 5000",
       [](const std::string&, const std::vector<Value>&) {
         // Answers whatever the statement's text is; the three values follow the column order that
         // EmpDescriber gives for SELECT *.
         Answer a;
         a.rows = {row({Value::integer(7839), Value::text("KING"), Value::integer(5000)})};
         return a;
       }},
      {14,
       {blk("TYPE r1t IS RECORD (a NUMBER); TYPE r2t IS RECORD (a NUMBER); r1 r1t; r2 r2t;", "r1 := r2;")},
       "400@4:7"},
      {15,
       {blk("TYPE tt IS TABLE OF VARCHAR2(5) INDEX BY HVS_INTEGER; t tt;",
            "t(5) := 'a'; t(1) := 'b'; o.p(t.FIRST); o.p(t.NEXT(1)); o.p(t.COUNT); o.p(t(3));")},
       "1|5|2|!1403"},
      {16, {blk("TYPE nt IS TABLE OF NUMBER; t nt;", "t.EXTEND;")}, "!6531"},
      {17,
       {blk("TYPE vt IS VARRAY(3) OF NUMBER; va vt := vt(1, 2);", "o.p(va.COUNT); va.EXTEND(5);")},
       "2|!6532"},
      {18,
       {blk("TYPE t IS TABLE OF NUMBER; nt t;",
            "nt := t(1, 2, 3); nt.DELETE(2); o.p(nt.COUNT); o.p(nt.NEXT(1)); o.p(nt(2));")},
       "2|3|!1403"},
      {19,
       {blk("TYPE tt IS TABLE OF NUMBER INDEX BY VARCHAR2(10); t tt;", "t('b') := 1; t('a') := 2; o.p(t.FIRST);")},
       "a"},
      {20,
       {"TYPE point AS OBJECT (x NUMBER, y NUMBER, MEMBER FUNCTION dist(q point) RETURN NUMBER);",
        "TYPE BODY point AS MEMBER FUNCTION dist(q point) RETURN NUMBER IS"
        " BEGIN RETURN SQRT((x - q.x) ** 2 + (y - q.y) ** 2); END; END;",
        blk("p point;", "o.p(point(3, 4).dist(point(0, 0))); p.x := 1;")},
       "5|!6530"},
      {22,
       {"PROCEDURE p(a NUMBER, b NUMBER, c NUMBER := 7) IS BEGIN o.p(a || ' ' || b || ' ' || c); END;",
        "BEGIN p(b => 2, a => 1); END;"},
       "1 2 7"},
      {23,
       {"PROCEDURE p(a OUT NUMBER) IS BEGIN a := 5; RAISE NO_DATA_FOUND; END;",
        blk("x NUMBER := 1;", "p(x); EXCEPTION WHEN NO_DATA_FOUND THEN o.p(x);")},
       "1"},
      {24, {"FUNCTION f RETURN NUMBER IS BEGIN NULL; END;"}, "801@1:41"},
      {25,
       {blk("PROCEDURE f(n NUMBER) IS BEGIN o.p('NUMBER'); END;"
            " PROCEDURE f(s VARCHAR2) IS BEGIN o.p('VARCHAR2'); END;",
            "f(1); f('a');")},
       "NUMBER|VARCHAR2"},
      {25,
       {blk("PROCEDURE f(n NUMBER) IS BEGIN o.p('NUMBER'); END;"
            " PROCEDURE f(s VARCHAR2) IS BEGIN o.p('VARCHAR2'); END;",
            "f(NULL);")},
       "602@4:1"},
      {26,
       {blk("FUNCTION ev(n NUMBER) RETURN BOOLEAN; FUNCTION od(n NUMBER) RETURN BOOLEAN IS BEGIN"
            " IF n = 0 THEN RETURN FALSE; END IF; RETURN ev(n - 1); END; FUNCTION ev(n NUMBER) RETURN BOOLEAN IS"
            " BEGIN IF n = 0 THEN RETURN TRUE; END IF; RETURN od(n - 1); END;",
            "o.b(ev(10)); o.b(od(7));")},
       "TRUE|TRUE"},
      {26,
       {blk("FUNCTION od(n NUMBER) RETURN BOOLEAN IS BEGIN"
            " IF n = 0 THEN RETURN FALSE; END IF; RETURN ev(n - 1); END; FUNCTION ev(n NUMBER) RETURN BOOLEAN IS"
            " BEGIN IF n = 0 THEN RETURN TRUE; END IF; RETURN od(n - 1); END;",
            "o.b(ev(10));")},
       "300@2:90"},
      {27,
       {"PACKAGE k IS n NUMBER := 0; END;", "BEGIN k.n := k.n + 1; END;", "BEGIN k.n := k.n + 1; o.p(k.n); END;"},
       "2"},
      {28,
       {"PACKAGE k IS n NUMBER; PROCEDURE bump; END;",
        "PACKAGE BODY k IS PROCEDURE bump IS BEGIN n := n + 1; END; BEGIN n := 10; END;",
        "BEGIN k.bump; o.p(k.n); END;",
        "PACKAGE BODY k IS PROCEDURE bump IS BEGIN n := n + 1; END; BEGIN n := 10; END;",
        "BEGIN k.bump; o.p(k.n); END;"},
       "11|11"},
      {29,
       {"PACKAGE k IS n NUMBER := 1 / 0; END;",
        "BEGIN o.p(k.n); EXCEPTION WHEN ZERO_DIVIDE THEN o.p('first'); END;",
        "BEGIN o.p(k.n); EXCEPTION WHEN ZERO_DIVIDE THEN o.p('second'); END;"},
       "first|second"},
      {30,
       {"BEGIN :s := NULL; FOR i IN REVERSE 1..3 LOOP :s := :s || i; END LOOP; o.p(:s);"
        " FOR i IN 3..1 LOOP o.p('never'); END LOOP; END;"},
       "321"},
      {31, {"BEGIN\nFOR i IN 1..3 LOOP i := 2; END LOOP;\nEND;"}, "505@2:20"},
      {32, {blk("n NUMBER := 0;", "<<o>> LOOP LOOP n := n + 1; EXIT o; END LOOP; n := 100; END LOOP; o.p(n);")}, "1"},
      {33, {blk("n NUMBER := 3;", "CASE n WHEN 1 THEN o.p('one'); END CASE;")}, "!6592"},
      {33, {blk("n NUMBER := 3;", "o.p(CASE n WHEN 1 THEN 'one' END);")}, "NULL"},
      {34, {"BEGIN\nGOTO l;\nIF TRUE THEN <<l>> NULL; END IF;\nEND;"}, "800@3:1 307@2:1"},
      {35, {blk("x NUMBER; k NUMBER := 0;", "SELECT 1 INTO x FROM dual WHERE a = k;")}, "!1403", rowsByBind},
      {35, {blk("x NUMBER; k NUMBER := 2;", "SELECT 1 INTO x FROM dual WHERE a = k;")}, "!1422", rowsByBind},
      {36,
       {blk("a NUMBER;", "UPDATE t SET a = a WHERE 1 = 0; o.p(SQL%ROWCOUNT); o.b(SQL%NOTFOUND);")},
       "0|TRUE",
       rowsByBind},
      {37,
       {blk("n NUMBER := 1; x NUMBER := 42; CURSOR c IS SELECT a FROM t WHERE k = n;",
            "OPEN c; o.b(c%FOUND); FETCH c INTO x; o.p(x); FETCH c INTO x; o.p(x); o.b(c%NOTFOUND); CLOSE c;")},
       "NULL|1|1|TRUE",
       rowsByBind},
      {38,
       {blk("n NUMBER := 2; CURSOR c IS SELECT empno FROM emp WHERE empno = n;",
            "BEGIN FOR r IN c LOOP RAISE NO_DATA_FOUND; END LOOP; EXCEPTION WHEN NO_DATA_FOUND THEN NULL; END;"
            " OPEN c; o.b(c%ISOPEN); CLOSE c;")},
       "TRUE",
       rowsByBind},
      {39,
       {blk("x NUMBER := 1; y NUMBER := 2; r VARCHAR2(20);",
            "SELECT count(*) INTO r FROM t WHERE a = x AND b = y; o.p(r);")},
       "binds 1,2",
       [](const std::string& text, const std::vector<Value>& binds) {
         // Turns the binds into the answer itself, so the expected text shows that x and y were
         // sent as binds, in the order they stand in the query.
         Answer a;
         if (text.rfind("SELECT", 0) != 0) return a;
         std::string seen = "binds ";
         for (std::size_t i = 0; i < binds.size(); ++i) seen += (i ? "," : "") + toText(binds[i]);
         a.rows = {row({Value::text(seen)})};
         return a;
       }},
      {40, {blk("n NUMBER := 1; CURSOR c IS SELECT a FROM t WHERE k = n;", "OPEN c; OPEN c;")}, "!6511", rowsByBind},
      {40, {blk("x NUMBER; CURSOR c IS SELECT a FROM t;", "FETCH c INTO x;")}, "!1001", rowsByBind},
      {41, {"BEGIN o.p(2 ** 3 * 2); o.p(-2 ** 2); o.p(1 + 2 || 3); END;"}, "16|-4|33"},
      {42, {"BEGIN o.b(2 IN (1, NULL)); o.b(NULL LIKE '%'); o.b(NOT (1 = NULL)); END;"}, "804@1:59|NULL|NULL|NULL"},
      {43,
       {"BEGIN o.p(SUBSTR('abcdef', -3, 2)); o.p(INSTR('abcabc', 'c', 1, 2)); o.p(MOD(7, 0)); END;"},
       "de|6|7"},
      {44,
       {"BEGIN o.p('[' || TO_CHAR(1234.5, '9,990.00') || ']'); o.p(TO_CHAR(0.5)); o.p(TO_CHAR(123, '99')); END;"},
       "[ 1,234.50]|.5|###"},
      {45, {blk("v VARCHAR2(1);", "v := DECODE(1, 1, 'a');")}, "416@4:6"},
      {46, {"BEGIN o.p(NVL(NULL, 3)); o.p(GREATEST(1, NULL)); o.p(USER); END;"}, "3|NULL|NULL"},
      {47,
       {blk("n NUMBER := 0;", "n := 1 / n; EXCEPTION WHEN OTHERS THEN o.p(SQLCODE); o.p(SQLERRM);")},
       "-1476|HVS-01476: divisor is equal to zero"},
      {49,
       {"BEGIN DECLARE n NUMBER := 1 / 0; BEGIN NULL; EXCEPTION WHEN OTHERS THEN o.p('inner'); END;"
        " EXCEPTION WHEN OTHERS THEN o.p('outer'); END;"},
       "outer"},
      {50,
       {blk("e EXCEPTION; PRAGMA EXCEPTION_INIT(e, -302000);", "o.f; o.p('not reached');"
            " EXCEPTION WHEN e THEN o.p('caught ' || SQLCODE);")},
       "caught -302000"},
  };
  return cases;
}

TEST(Checklist, RunAndCompileOutcomes) {
  // The row number is printed because one test covers the whole table and a mismatch does not end
  // the loop.
  for (const Case& c : runCases()) EXPECT_EQ(outcome(c), c.expected) << "row " << c.row;
}

// Rows whose run result is checked beyond its number.
TEST(Checklist, UnhandledRunResults) {
  // Reused by the outcome() calls below, each of which overwrites it with its last block's result.
  // The expected field stays empty in them because outcome() does not read it.
  RunResult r;
  // Row 24: the function compiles with warning 801 and raises 6503 at run.
  EXPECT_EQ(outcome({24, {"FUNCTION f RETURN NUMBER IS BEGIN NULL; END;", "BEGIN o.p(f); END;"}, ""}, &r),
            "801@1:41|!6503");
  // Loading the function runs nothing, so this is the state of the block that called it.
  EXPECT_EQ(r.state, RunState::Unhandled);
  // Row 48: result 3, number 20001, the application's own text.
  EXPECT_EQ(outcome({48, {"BEGIN RAISE_APPLICATION_ERROR(-20001, 'boom'); END;"}, ""}, &r), "!20001");
  // Compared as a plain number, so renumbering RunState fails here even if its names still match.
  EXPECT_EQ(static_cast<int>(r.state), 3);
  EXPECT_EQ(r.number, 20001);
  // The number in the prefix has at least five digits, which is why 1403 further down reads
  // HVS-01403.
  EXPECT_EQ(r.message, "HVS-20001: boom");
  // Row 51: 1403 from p3 of block -> p1 -> p2 -> p3: four frames, innermost first.
  EXPECT_EQ(outcome({51,
                     {"PROCEDURE p3 IS\nBEGIN\n  RAISE NO_DATA_FOUND;\nEND;", "PROCEDURE p2 IS\nBEGIN\n  p3;\nEND;",
                      "PROCEDURE p1 IS\nBEGIN\n  p2;\nEND;", "BEGIN\n  NULL;\n  p1;\nEND;"},
                     ""},
                    &r),
            "!1403");
  std::string trace;
  // Each frame prints as unit:line. The block has no unit name and so appears as ":3", its call to
  // p1 being on the third line.
  for (const TraceEntry& t : r.trace) trace += t.unit + ":" + std::to_string(t.line) + " ";
  EXPECT_EQ(trace, "P3:3 P2:3 P1:3 :3 ");
  EXPECT_EQ(r.message, "HVS-01403: no data found");
}

// Row 21: the kinds of a procedure specification, a procedure body and a
// package body, as numbers.
TEST(Checklist, UnitKinds) {
  Units units;
  // The kinds are written as values and not as enumerators, so renumbering them fails here. The
  // same procedure is 0x40 as a bare specification and 0x80 once it has a body.
  const std::pair<std::string_view, std::uint32_t> cases[] = {
      {"PROCEDURE p(a NUMBER);", 0x40},
      {"PROCEDURE p(a NUMBER) IS BEGIN NULL; END;", 0x80},
      {"PACKAGE BODY k IS PROCEDURE q IS BEGIN NULL; END; END;", 0x8},
  };
  // The body of k is compiled against this specification, so it has to be in the map first, under
  // its upper-case name.
  units.units["K"] = compileUnit({}, "PACKAGE k IS PROCEDURE q; END;", {}, CompileOptions{}, &units).unit;
  for (const auto& [src, kind] : cases) {
    CompileResult r = compileUnit({}, src, {}, CompileOptions{}, &units);
    ASSERT_TRUE(r.unit) << src;
    EXPECT_FALSE(r.hasErrors()) << src;
    EXPECT_EQ(r.unit->kind, kind) << src;
  }
}

// Row 2: lexical errors, each with its position.
TEST(Checklist, LexicalErrorsCarryTheirPositions) {
  // The name in the first case has 31 characters. An unclosed comment or string is reported where
  // it opens and not at the end of the text: the quote in "  o.p('" is the seventh character,
  // hence 2:7.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"DECLARE\n  abcdefghijabcdefghijabcdefghij1 NUMBER;\nBEGIN NULL; END;", "103@2:3"},
      {"BEGIN NULL; END;\n/* never closed", "105@2:1"},
      {"BEGIN\n  o.p('never closed);\nEND;", "101@2:7"},
  };
  for (const auto& [src, want] : cases) EXPECT_EQ(outcome({2, {src}, want}), want) << src;
}

// The debugger rows on one session: units loaded, runs started stoppable.
class ChecklistDebug : public ::testing::Test {
 protected:
  // O.P is the one native provided here, so the programs below can write lines but have no o.b or
  // o.f.
  void SetUp() override {
    session.addNative("O", "P", [this](std::span<Value> a, Value&) {
      lines.push_back(a[0].isNull() ? "NULL" : toText(a[0]));
      return 0;
    });
    load("PACKAGE o IS PROCEDURE p(s VARCHAR2); END;");
  }
  // Later units see earlier ones through the shared map, so a specification must be loaded before
  // its body and its callers.
  std::shared_ptr<const CheckedUnit> load(std::string_view text) { return enginefx::loadUnit(session, units, text); }
  // Nothing runs yet: the first resume() starts the program, which leaves room to set breakpoints
  // and flags. The tests end the run with freeRun().
  RunContext* start(const CheckedUnit& unit) { return session.createRun(session.entry(unit, 1), {}, true); }

  Units units;
  Session session;
  std::vector<std::string> lines;
};

// Row 59: only lines with code are set, not blank or comment lines: the
// statements, ELSIF conditions, initialised declarations, the handler's
// first statement and the closing END.
TEST_F(ChecklistDebug, CodeLineBitmapLeavesOutBlankAndCommentLines) {
  auto unit = load(
      "PROCEDURE p IS\n"      // 1
      "  x NUMBER := 1;\n"    // 2
      "\n"                    // 3
      "BEGIN\n"               // 4
      "  -- a comment\n"      // 5
      "  x := x + 1;\n"       // 6
      "  /* a comment\n"      // 7
      "     on two lines */\n"  // 8
      "\n"                    // 9
      "  IF x = 1 THEN\n"     // 10
      "    o.p(x);\n"         // 11
      "  ELSIF x = 2 THEN\n"  // 12
      "    NULL;\n"           // 13
      "  END IF;\n"           // 14
      "EXCEPTION\n"           // 15
      "  WHEN OTHERS THEN\n"  // 16
      "    o.p('e');\n"       // 17
      "END;\n");              // 18
  ASSERT_NE(unit, nullptr);
  const std::vector<std::uint8_t> bits = codeLines(session, *unit);
  std::vector<std::uint32_t> set;
  for (std::uint32_t line = 0; line < bits.size() * 8; ++line) {
    if ((bits[line / 8] >> (line % 8)) & 1) set.push_back(line);
  }
  EXPECT_EQ(set, (std::vector<std::uint32_t>{2, 6, 10, 11, 12, 13, 17, 18}));
}

// Rows 60 and 66: a stop in a package-body procedure names PKG.PROC at its
// line and depth; the package listing then holds both packages used, each
// with its variables.
TEST_F(ChecklistDebug, StopInPackageBodyAndPackageListing) {
  load("PACKAGE first IS n NUMBER := 1; END;");
  load("PACKAGE pkg IS total NUMBER := 0; PROCEDURE proc(a NUMBER); END;");
  auto body = load(
      "PACKAGE BODY pkg IS\n"           // 1
      "  PROCEDURE proc(a NUMBER) IS\n"  // 2
      "  BEGIN\n"                        // 3
      "    total := total + a;\n"        // 4
      "  END;\n"
      "END;\n");
  // The block reads first.n before it calls pkg.proc, so both packages are instantiated by the
  // time of the stop.
  auto block = load("BEGIN\n  o.p(first.n);\n  pkg.proc(2);\nEND;\n");
  BreakId id = 0;
  ASSERT_EQ(breakAt(session, *body, 4, id), kBreakOk);
  RunContext* run = start(*block);
  ASSERT_EQ(session.resume(*run).state, RunState::Suspended);
  const std::vector<FrameInfo> frames = session.frames(*run);
  // The outermost frame comes first: frames[0] is the block and frames[1] the procedure in which
  // the run stopped.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].unitName, "");  // a block frame has no unit name
  EXPECT_EQ(frames[1].subprogram, "PKG.PROC");
  EXPECT_EQ(frames[1].line, 4u);
  EXPECT_EQ(frames[1].depth, 2u);
  EXPECT_FALSE(frames[1].packageInit);
  std::map<std::string, std::string> listed;
  // Gathered by package name, so the order of the listing does not matter and a missing package
  // reads as an empty string.
  for (const PackageView& p : instantiatedPackages(session)) {
    for (const VarNode& v : p.variables) listed[p.name] += v.name + "=" + v.value + " ";
  }
  EXPECT_EQ(listed["FIRST"], "N=1 ");
  EXPECT_EQ(listed["PKG"], "TOTAL=0 ");
  EXPECT_EQ(session.resume(*run).state, RunState::Finished);
  session.freeRun(run);
}

// Rows 61, 62 and 63: stepping over a call at depth 2 stops no deeper; a
// record and a table shown as trees; scalars assigned from text.
TEST_F(ChecklistDebug, StepOverTreesAndAssignments) {
  auto block = load(
      "DECLARE\n"                                                  // 1
      "  TYPE rt IS RECORD (a NUMBER, b VARCHAR2(5));\n"           // 2
      "  TYPE tt IS TABLE OF NUMBER INDEX BY HVS_INTEGER;\n"      // 3
      "  r rt; t tt; n NUMBER; b BOOLEAN; c VARCHAR2(5) := 'x';\n"  // 4
      "  PROCEDURE leaf IS BEGIN o.p('leaf'); END;\n"              // 5
      "  PROCEDURE mid IS\n"                                        // 6
      "  BEGIN\n"                                                   // 7
      "    leaf;\n"                                                 // 8
      "    o.p('mid');\n"                                           // 9
      "  END;\n"                                                    // 10
      "BEGIN\n"                                                     // 11
      "  r.a := 1; r.b := 'b'; t(5) := 5; t(1) := 1; t(2) := 2;\n"  // 12
      "  mid;\n"                                                    // 13
      "  o.p(n); o.p(c);\n"                                          // 14
      "END;\n");
  BreakId id = 0;
  ASSERT_EQ(breakAt(session, *block, 8, id), kBreakOk);
  RunContext* run = start(*block);
  ASSERT_EQ(session.resume(*run).state, RunState::Suspended);
  // With the breakpoint off, the next stop has to come from stepping.
  ASSERT_EQ(disableBreak(session, id), kBreakOk);
  // The block is at depth 1 and mid at depth 2, so a stop inside leaf would show depth 3.
  ASSERT_EQ(run->depth(), 2u);
  run->setFlags(kStepOver);
  ASSERT_EQ(session.resume(*run).state, RunState::Suspended);
  const std::vector<FrameInfo> frames = session.frames(*run);
  ASSERT_FALSE(frames.empty());
  EXPECT_LE(frames.back().depth, 2u);
  EXPECT_EQ(frames.back().line, 9u);
  EXPECT_EQ(lines, std::vector<std::string>{"leaf"});

  std::vector<VarNode> vars;
  // Asks for frame 1, the block, and not for the stopped mid, because the variables are declared
  // in the block.
  ASSERT_TRUE(frameVariables(session, *run, 1, vars));
  std::string tree;
  for (const VarNode& v : vars) {
    if (v.name != "R" && v.name != "T") continue;
    tree += v.name + "{";
    // Table elements come in key order; they were assigned in the order 5, 1, 2.
    for (const VarNode& c : v.children) tree += c.name + " ";
    tree += "} ";
  }
  EXPECT_EQ(tree, "R{A B } T{(1) (2) (5) } ");

  // The text is taken like an assignment in the language: '12.5' converts to NUMBER, but a string
  // does not convert to BOOLEAN, just as in row 11, so B needs the bare word TRUE.
  EXPECT_EQ(assignScalar(session, run, {}, 1, "N:='12.5';"), kScalarOk);
  EXPECT_EQ(assignScalar(session, run, {}, 1, "B:='TRUE';"), kScalarBadValue);
  EXPECT_EQ(assignScalar(session, run, {}, 1, "B:=TRUE;"), kScalarOk);
  // An empty string is NULL in this language, as in row 8.
  EXPECT_EQ(assignScalar(session, run, {}, 1, "C:='';"), kScalarOk);
  // The preset text shows that readScalar really writes its result.
  std::string text = "unread";
  EXPECT_EQ(readScalar(session, run, 1, "N", text), kScalarOk);
  EXPECT_EQ(text, "12.5");
  EXPECT_EQ(readScalar(session, run, 1, "B", text), kScalarOk);
  EXPECT_EQ(text, "TRUE");
  // Read anew, since vars was filled before the assignments.
  ASSERT_TRUE(frameVariables(session, *run, 1, vars));
  for (const VarNode& v : vars) {
    if (v.name == "C") {
      EXPECT_FALSE(v.hasValue) << v.value;  // NULL
    }
  }
  // Clears kStepOver so that the run goes on to its end and not to the next step.
  run->setFlags(0);
  EXPECT_EQ(session.resume(*run).state, RunState::Finished);
  // The program itself prints 12.5 and NULL, which shows that the assignments reached the running
  // variables and not just the debugger's view of them.
  EXPECT_EQ(lines, (std::vector<std::string>{"leaf", "mid", "12.5", "NULL"}));
  session.freeRun(run);
}

// Row 64: with the exception breakpoint set to {1403}, code raising 1476
// and then 1403 stops once, at 1403, before its handler runs.
TEST_F(ChecklistDebug, ExceptionBreakpointStopsOnlyForItsNumbers) {
  auto block = load(
      "DECLARE\n"
      "  n NUMBER := 0;\n"
      "BEGIN\n"
      "  BEGIN n := 1 / n; EXCEPTION WHEN ZERO_DIVIDE THEN o.p('zero'); END;\n"  // 4
      "  RAISE NO_DATA_FOUND;\n"                                                  // 5
      "EXCEPTION WHEN NO_DATA_FOUND THEN o.p('handled');\n"
      "END;\n");
  std::vector<std::pair<int, std::uint32_t>> stops;
  std::vector<std::string> linesAtStop;
  // The choice of numbers is made in this hook: for other events it returns at once and the run
  // goes on. For 1403 it notes number and line, keeps what was written so far and suspends the
  // run. It holds locals by reference, so it must not be called once this test's body has ended.
  setDebugHook(session, [&](const StopEvent& ev) {
    if (ev.reason != StopReason::Exception || ev.exception != 1403) return;
    stops.emplace_back(ev.exception, ev.line);
    // Copied now, because lines goes on growing when the run is resumed.
    linesAtStop = lines;
    session.suspend(*ev.run, false);
  });
  RunContext* run = start(*block);
  // Set before the first resume, so that the flag is already on when the exceptions are raised.
  run->setFlags(kStopOnException);
  ASSERT_EQ(session.resume(*run).state, RunState::Suspended);
  EXPECT_EQ(stops, (std::vector<std::pair<int, std::uint32_t>>{{1403, 5}}));
  // "zero" shows that the first exception reached its handler undisturbed, and the lack of
  // "handled" that the stop came before the second handler.
  EXPECT_EQ(linesAtStop, std::vector<std::string>{"zero"});
  EXPECT_EQ(session.resume(*run).state, RunState::Finished);
  EXPECT_EQ(lines, (std::vector<std::string>{"zero", "handled"}));
  // Resuming passes the exception on to its handler and must not report it a second time.
  EXPECT_EQ(stops.size(), 1u);
  session.freeRun(run);
}

}  // namespace
}  // namespace engine::vm
