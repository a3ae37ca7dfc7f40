// Semantic analysis: well-formed programs compile clean, ill-formed ones get
// the intended message at the intended position; resolution across units;
// signatures; the message sink.
#include "engine/compile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace engine {
namespace {

// Specifications compiled earlier, found by name.
class FakeUnits : public UnitResolver {
 public:
  // The question is logged before the lookup, so failed searches show up in asked too. An empty
  // owner leaves a leading dot: looking for K without an owner is logged as ".K". The owner plays
  // no part in the lookup itself, and an unknown name gives a null pointer.
  std::shared_ptr<const CheckedUnit> findUnit(std::string_view owner, std::string_view name) override {
    asked.emplace_back(std::string(owner) + "." + std::string(name));
    auto it = units.find(std::string(name));
    return it == units.end() ? nullptr : it->second;
  }
  // Needs a result with a unit, since the pointer is dereferenced for its name. Adding a second
  // unit of the same name replaces the first, so a body added after its specification would take
  // the specification's place.
  void add(const CompileResult& r) { units[r.unit->name] = r.unit; }
  std::map<std::string, std::shared_ptr<const CheckedUnit>> units;
  std::vector<std::string> asked;
};

// The EMP and DEPT tables of the test database.
class FakeTables : public RowDescriber {
 public:
  // The comparison is exact and in capitals, so the programs' lower-case emp matches only once
  // analysis has folded the name. The owner is ignored. For another table the result is false and
  // cols stays untouched, which is how nosuch%ROWTYPE comes to be reported as an unknown name.
  bool describe(std::string_view, std::string_view table, std::vector<ColumnInfo>& cols) override {
    if (table == "EMP") {
      // Order and count matter: SELECT * and emp%ROWTYPE take their fields from this list, and a
      // FETCH of such a row into a single NUMBER is expected to fail.
      cols = {{"EMPNO", TypeKind::Number, -1, 4, 0},
              {"ENAME", TypeKind::Varchar, 10},
              {"SAL", TypeKind::Number, -1, 7, 2},
              {"HIREDATE", TypeKind::Date},
              {"DEPTNO", TypeKind::Number, -1, 2, 0}};
      return true;
    }
    return false;
  }
  // Accepts SEQ alone or under SCOTT. That separates seq.NEXTVAL, a sequence used outside SQL
  // (416), from other.NEXTVAL, where the qualifier is simply unknown (300).
  bool isSequence(std::string_view owner, std::string_view name) override {
    return name == "SEQ" && (owner.empty() || owner == "SCOTT");
  }
};

// Shared by the tests that need table descriptions. It holds no data of its own, so one test
// cannot influence another through it.
FakeTables gTables;

// Compiles text with the fake tables in place. Without units there is no resolver to ask for other
// units, and v1 switches on the tolerance for version 1 sources. No host variable list is set, so
// programs compiled through here may use any :name.
CompileResult compile(const std::string& text, UnitResolver* units = nullptr, bool v1 = false) {
  CompileOptions o;
  o.describer = &gTables;
  o.version1 = v1;
  return compileUnit({}, text, {}, o, units);
}

// "LINE:COLUMN NUMBER" of every error and warning, one per line.
std::string messages(const CompileResult& r) {
  // Entries keep the order in which they were reported, which is not always source order: a
  // subprogram missing from a package body is found at the end but placed at 1:1, so it follows
  // messages from later lines.
  std::string out;
  for (const Diagnostic& d : r.diagnostics) {
    // For a compile's messages this field holds the severity. Dropping Info removes the closing
    // summary, so a clean program yields an empty string.
    if (d.second == static_cast<std::uint32_t>(Severity::Info)) continue;
    out += std::to_string(d.line) + ":" + std::to_string(d.column) + " " + std::to_string(d.number) + "\n";
  }
  return out;
}

// Every message but the closing summary.
std::string full(const CompileResult& r) {
  std::string out;
  for (const Diagnostic& d : r.diagnostics) {
    // Filters by number rather than by severity, so an informational message with a number of its
    // own would still appear. Tests comparing this with "" are therefore stricter than those using
    // messages().
    if (d.number != 0) out += formatDiagnostic(d) + "\n";
  }
  return out;
}

// Guards against false alarms: one unwanted error or warning fails the program. Several entries
// would misbehave when run, such as n := 1 / 0, and must still compile, because that failure
// belongs to run time.
TEST(Sema, WellFormedProgramsCompileClean) {
  // Adjacent string literals join into one program without a line break, so each program is a
  // single line and a failure's column counts through the joined text. The trailing space inside a
  // literal keeps the words on both sides apart.
  const std::vector<std::string> programs = {
      // names: quoted and unquoted, host variables
      "DECLARE \"aB\" NUMBER; ab NUMBER; BEGIN \"aB\" := 1; ab := 2; :r := \"aB\" + AB; END;",
      // literals, NULL as the empty string, three-valued logic
      "DECLARE s VARCHAR2(10) := 'it''s'; b BOOLEAN; BEGIN b := '' IS NULL; b := TRUE OR NULL; "
      "b := NOT b; s := s || NULL || 1; END;",
      // numbers and constraints, subtypes
      "DECLARE n NUMBER(5,2) := 123.456; m NUMBER(*,2); i HVS_INTEGER := 2147483647; "
      "SUBTYPE money IS NUMBER(12,2) NOT NULL; x money := 0; p POSITIVE := 1; f FLOAT(10); SUBTYPE txt IS VARCHAR2; "
      "BEGIN i := i + 1; n := i * 2 ** 3; x := n / 3; END;",
      // implicit conversions
      "DECLARE n NUMBER; s VARCHAR2(20); d DATE; r RAW(10); BEGIN n := '12.5'; s := n; d := s; s := d; "
      "d := d + 1; n := d - d; r := s; s := r; END;",
      // records, %TYPE, %ROWTYPE from the database, SELECT INTO
      "DECLARE r emp%ROWTYPE; n emp.sal%TYPE; m n%TYPE; TYPE pair IS RECORD (a NUMBER, b VARCHAR2(5) := 'x'); "
      "p pair; q pair; BEGIN SELECT * INTO r FROM emp WHERE empno = 7; n := r.sal; p := q; p.a := r.empno; "
      "m := n; END;",
      // collections and their methods
      "DECLARE TYPE ib IS TABLE OF VARCHAR2(10) INDEX BY HVS_INTEGER; TYPE sk IS TABLE OF NUMBER INDEX BY "
      "VARCHAR2(10); TYPE nt IS TABLE OF NUMBER; TYPE va IS VARRAY(3) OF NUMBER; t ib; s sk; n nt; v va; "
      "k VARCHAR2(10); BEGIN t(5) := 'a'; t(1) := 'b'; k := t(t.FIRST) || t.NEXT(1) || t.COUNT; "
      "s('b') := 1; k := s.FIRST; n := nt(1,2,3); n.DELETE(2); n.EXTEND; v := va(1,2); v.EXTEND(1); "
      "IF n.EXISTS(2) THEN NULL; END IF; t.DELETE; END;",
      // subprograms: named, positional and mixed notation, defaults, OUT
      "DECLARE x NUMBER; PROCEDURE p(a NUMBER, b VARCHAR2, c IN NUMBER := 3) IS BEGIN NULL; END; "
      "PROCEDURE q(a OUT NUMBER, b IN OUT NUMBER) IS BEGIN a := b; b := 1; END; "
      "FUNCTION f(a NUMBER) RETURN NUMBER IS BEGIN RETURN a + 1; END; "
      "BEGIN p(b => 'x', a => 1); p(1, c => 4, b => 'y'); q(x, x); x := f(f(1)); END;",
      // overloads chosen by family, NULL into the only candidate
      "DECLARE v VARCHAR2(10); n NUMBER; FUNCTION f(a NUMBER) RETURN NUMBER IS BEGIN RETURN 1; END; "
      "FUNCTION f(a VARCHAR2) RETURN VARCHAR2 IS BEGIN RETURN 'a'; END; "
      "FUNCTION g(a DATE) RETURN NUMBER IS BEGIN RETURN 1; END; "
      "BEGIN n := f(1); v := f('a'); n := g(NULL); n := TO_NUMBER('1'); v := TO_CHAR(n, '999'); END;",
      // mutual recursion through a forward declaration
      "DECLARE PROCEDURE b(n NUMBER); PROCEDURE a(n NUMBER) IS BEGIN IF n > 0 THEN b(n - 1); END IF; END; "
      "PROCEDURE b(n NUMBER) IS BEGIN a(n); END; BEGIN a(3); END;",
      // loops, labels, EXIT and GOTO
      "BEGIN FOR i IN REVERSE 1..3 LOOP :s := :s || i; END LOOP; <<o>> LOOP LOOP EXIT o; END LOOP; "
      "END LOOP; WHILE 1 = 2 LOOP EXIT WHEN TRUE; END LOOP; GOTO done; <<done>> NULL; END;",
      // CASE statement and expression
      "DECLARE n NUMBER := 1; s VARCHAR2(5); BEGIN CASE n WHEN 1 THEN s := 'a'; ELSE NULL; END CASE; "
      "s := CASE WHEN n > 1 THEN 'x' ELSE 'y' END; s := CASE n WHEN 1 THEN 'z' END; END;",
      // cursors: attributes, parameters, FOR loops, FETCH
      "DECLARE CURSOR c(d NUMBER := 10) IS SELECT ename, sal FROM emp WHERE deptno = d; "
      "CURSOR e RETURN emp%ROWTYPE IS SELECT * FROM emp; r emp%ROWTYPE; n NUMBER; "
      "BEGIN OPEN c(20); CLOSE c; FOR x IN c LOOP n := x.sal; END LOOP; FOR y IN (SELECT 1 a FROM dual) LOOP "
      "n := y.a; END LOOP; OPEN e; FETCH e INTO r; IF e%FOUND OR e%ROWCOUNT > 1 OR NOT e%ISOPEN THEN NULL; "
      "END IF; CLOSE e; UPDATE emp SET sal = sal WHERE 1 = 0; n := SQL%ROWCOUNT; END;",
      // exceptions, EXCEPTION_INIT, RAISE_APPLICATION_ERROR, SQLCODE
      "DECLARE e EXCEPTION; PRAGMA EXCEPTION_INIT(e, -302000); n NUMBER; s VARCHAR2(200); "
      "BEGIN n := 1 / 0; RAISE e; EXCEPTION WHEN zero_divide OR e THEN n := SQLCODE; s := SQLERRM; "
      "WHEN OTHERS THEN RAISE_APPLICATION_ERROR(-20001, 'boom'); RAISE; END;",
      // built-ins of STANDARD, qualified with STANDARD too
      "DECLARE s VARCHAR2(30); n NUMBER; d DATE; BEGIN s := SUBSTR('abcdef', -3, 2); n := INSTR('abcabc', 'c', 1, 2); "
      "n := MOD(7, 0); n := NVL(NULL, 3); n := GREATEST(1, NULL, 3); d := TO_DATE('31-12-1999', 'DD-MM-YYYY') + "
      "1/86400; n := STANDARD.LENGTH(s); s := USER; d := SYSDATE; END;",
      // object types declared in a block are not allowed, but nested blocks, SQL binds and labels are
      "<<outer>> DECLARE x NUMBER; PROCEDURE p(x NUMBER) IS y NUMBER; BEGIN DECLARE y NUMBER; BEGIN "
      "y := p.x + p.y; END; END; BEGIN DECLARE x NUMBER; BEGIN x := outer.x; END; "
      "SELECT COUNT(*) INTO x FROM emp WHERE sal > x AND ename = USER; COMMIT; END;",
  };
  for (const std::string& p : programs) {
    CompileResult r = compile(p);
    // The source and the formatted messages are printed on failure, since the list index alone
    // would not tell which program broke.
    EXPECT_EQ(messages(r), "") << p << "\n" << full(r);
  }
}

TEST(Sema, IllFormedProgramsGetTheirMessage) {
  // Each pair holds a program and the exact messages expected, so an extra follow-up error fails
  // the case as well. Columns count from 1: in "DECLARE b BOOLEAN := 'TRUE'" the opening quote is
  // character 22, hence 1:22. An empty expectation marks a legal neighbour of an error, such as a
  // GOTO from a handler to a label in the enclosing block, next to one into the handler's own
  // block. The case with three 405 messages shows that analysis continues after an error.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"DECLARE b BOOLEAN := 'TRUE'; BEGIN NULL; END;", "1:22 401\n"},
      {"DECLARE x NUMBER; BEGIN y := 1; END;", "1:25 300\n"},
      {"DECLARE x NUMBER; x DATE; BEGIN NULL; END;", "1:19 301\n"},
      {"DECLARE TYPE r1 IS RECORD (a NUMBER); TYPE r2 IS RECORD (a NUMBER); a r1; b r2; "
       "BEGIN a := b; END;",
       "1:92 400\n"},
      {"DECLARE TYPE r1 IS RECORD (a NUMBER); a r1; BEGIN a.b := 1; END;", "1:53 303\n"},
      {"DECLARE x NUMBER; BEGIN x := 'a' + TRUE; END;", "1:36 401\n"},
      {"DECLARE x NUMBER; BEGIN IF x THEN NULL; END IF; END;", "1:28 408\n"},
      {"DECLARE x NUMBER NOT NULL := 1; BEGIN x := NULL; END;", "1:44 406\n"},
      {"DECLARE c CONSTANT NUMBER := 1; BEGIN c := 2; END;", "1:39 403\n"},
      {"DECLARE PROCEDURE p(a NUMBER) IS BEGIN a := 1; END; BEGIN p(1); END;", "1:40 403\n"},
      {"BEGIN FOR i IN 1..3 LOOP i := 2; END LOOP; END;", "1:26 505\n"},
      {"DECLARE PROCEDURE p(a OUT NUMBER) IS BEGIN a := 1; END; BEGIN p(1); END;", "1:65 603\n"},
      {"DECLARE x NUMBER; PROCEDURE p(a NUMBER) IS BEGIN NULL; END; BEGIN x := p(1); END;", "1:72 308\n"},
      {"DECLARE FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END; BEGIN f; END;", "1:64 308\n"},
      {"DECLARE PROCEDURE p(a NUMBER, b NUMBER := 1) IS BEGIN NULL; END; BEGIN p(b => 2); END;",
       "1:72 402\n"},
      {"DECLARE PROCEDURE p(a NUMBER) IS BEGIN NULL; END; BEGIN p(c => 2); END;", "1:57 402\n"},
      {"DECLARE PROCEDURE p(a DATE) IS BEGIN NULL; END; BEGIN p(TRUE); END;", "1:57 401\n"},
      // checklist 25: f(NULL) between NUMBER and VARCHAR2
      {"DECLARE n NUMBER; FUNCTION f(a NUMBER) RETURN NUMBER IS BEGIN RETURN 1; END; "
       "FUNCTION f(a VARCHAR2) RETURN NUMBER IS BEGIN RETURN 2; END; BEGIN n := f(NULL); END;",
       "1:150 602\n"},
      {"DECLARE PROCEDURE p(a NUMBER) IS BEGIN NULL; END; PROCEDURE p(b INTEGER) IS BEGIN NULL; END; "
       "BEGIN NULL; END;",
       "1:51 601\n"},
      // checklist 26: mutual recursion without a forward declaration
      {"DECLARE PROCEDURE a(n NUMBER) IS BEGIN b(n); END; PROCEDURE b(n NUMBER) IS BEGIN a(n); END; "
       "BEGIN NULL; END;",
       "1:40 300\n"},
      {"DECLARE PROCEDURE p(n NUMBER); BEGIN p(1); END;", "1:9 304\n"},
      {"DECLARE PROCEDURE p(n NUMBER); PROCEDURE p(m NUMBER) IS BEGIN NULL; END; BEGIN NULL; END;",
       "1:32 305\n"},
      // checklist 24: a function falling off its end
      {"DECLARE FUNCTION f RETURN NUMBER IS BEGIN NULL; END; BEGIN NULL; END;", "1:49 801\n"},
      {"BEGIN RETURN; NULL; END;", "1:15 800\n"},
      // checklist 34: GOTO into an IF branch
      {"BEGIN IF TRUE THEN <<l>> NULL; END IF; GOTO l; END;", "1:40 307\n"},
      {"BEGIN <<l>> NULL; BEGIN NULL; EXCEPTION WHEN OTHERS THEN GOTO m; END; <<m>> NULL; END;", ""},
      {"BEGIN NULL; <<l>> NULL; EXCEPTION WHEN OTHERS THEN GOTO l; END;", "1:52 307\n"},
      {"BEGIN <<o>> LOOP EXIT p; END LOOP; END;", "1:18 502\n"},
      // checklist 45 and its mirror
      {"DECLARE s VARCHAR2(5); BEGIN s := DECODE(1, 1, 'a'); END;", "1:35 416\n"},
      {"DECLARE n NUMBER; BEGIN UPDATE emp SET sal = SQLCODE; END;", "1:46 416\n"},
      // a sequence's NEXTVAL and CURRVAL are SQL's; a name that is no sequence is unknown
      {"DECLARE n NUMBER; BEGIN n := seq.NEXTVAL; END;", "1:30 416\n"},
      {"DECLARE n NUMBER; BEGIN n := scott.seq.CURRVAL; END;", "1:30 416\n"},
      {"DECLARE n NUMBER; BEGIN n := other.NEXTVAL; END;", "1:30 300\n"},
      {"DECLARE TYPE p IS RECORD (nextval NUMBER); seq p; n NUMBER; BEGIN n := seq.nextval; END;", ""},
      {"DECLARE n NUMBER; BEGIN SELECT seq.NEXTVAL INTO n FROM dual; END;", ""},
      {"DECLARE x NUMBER; BEGIN RAISE x; END;", "1:31 400\n"},
      {"BEGIN NULL; EXCEPTION WHEN no_such_thing THEN NULL; END;", "1:28 300\n"},
      {"DECLARE v VARCHAR2; BEGIN NULL; END;", "1:11 405\n"},
      {"DECLARE v VARCHAR2(0); n NUMBER(39); m NUMBER(5,200); BEGIN NULL; END;", "1:19 405\n1:32 405\n1:46 405\n"},
      {"DECLARE c CLOB; BEGIN NULL; END;", "1:11 413\n"},
      {"DECLARE TYPE va IS VARRAY(0) OF NUMBER; BEGIN NULL; END;", "1:27 405\n"},
      {"DECLARE e EXCEPTION; BEGIN NULL; END; ", ""},
      {"DECLARE e EXCEPTION; PRAGMA EXCEPTION_INIT(e, -1000000); BEGIN NULL; END;", "1:47 701\n"},
      {"DECLARE x NUMBER; PRAGMA EXCEPTION_INIT(x, -1); BEGIN NULL; END;", "1:41 701\n"},
      {"DECLARE r emp%ROWTYPE; BEGIN r.nothing := 1; END;", "1:32 303\n"},
      {"DECLARE r nosuch%ROWTYPE; BEGIN NULL; END;", "1:11 300\n"},
      {"DECLARE n NUMBER; BEGIN OPEN n; END;", "1:30 400\n"},
      {"DECLARE CURSOR c IS SELECT a FROM t; BEGIN UPDATE t SET a = 1 WHERE CURRENT OF c; END;", ""},
      {"DECLARE n NUMBER; BEGIN UPDATE t SET a = 1 WHERE CURRENT OF n; END;", "1:61 400\n"},
      // A cursor without RETURN has the described select list as its row.
      {"DECLARE CURSOR c IS SELECT ename FROM emp; a NUMBER; b NUMBER; BEGIN FETCH c INTO a, b; END;", "1:83 501\n"},
      {"DECLARE a NUMBER; b NUMBER; BEGIN SELECT ename, 'x,y', NVL(sal, 0) INTO a, b FROM emp; END;", "1:73 501\n"},
      {"DECLARE a NUMBER; r emp%ROWTYPE; BEGIN SELECT * INTO r FROM emp; SELECT COUNT(*) INTO a FROM emp; END;", ""},
      {"DECLARE TYPE r IS RECORD (a NUMBER NOT NULL); BEGIN NULL; END;", "1:27 306\n"},
      {"DECLARE CURSOR c RETURN emp%ROWTYPE IS SELECT * FROM emp; a NUMBER; BEGIN FETCH c INTO a; END;",
       "1:88 501\n"},
  };
  for (const auto& [src, want] : cases) {
    CompileResult r = compile(src);
    EXPECT_EQ(messages(r), want) << src << "\n" << full(r);
  }
}

// The driver's feature program, with the database's row types known.
TEST(Sema, FeatureProgramCompilesCleanWithRowTypes) {
  // The path is relative, so the working directory decides whether the file is found.
  std::ifstream in("fixtures/features.hv");  // tests run in their source folder
  std::stringstream text;
  text << in.rdbuf();
  // A file that cannot be opened leaves the stream empty. Stopping here makes that visible as a
  // missing fixture instead of as a confusing compile result.
  ASSERT_FALSE(text.str().empty());
  CompileResult r = compile(text.str());
  EXPECT_EQ(full(r), "");
}

// Checks values computed at compile time, including operator precedence. C is 2 ** 3 * 2 = 8 * 2 =
// 16; D is -(2 ** 2) = -4, not 4; E adds first and then concatenates, so 1 + 2 || 3 gives 3 || 3 =
// '33'. F uses the folded C, 16 / 3, and G is FALSE because FALSE AND NULL does not depend on the
// NULL.
TEST(Sema, ConstantsFoldExactly) {
  CompileResult r = compile("DECLARE c CONSTANT NUMBER := 2 ** 3 * 2; d CONSTANT NUMBER := -2 ** 2; "
                            "e CONSTANT VARCHAR2(5) := 1 + 2 || 3; f CONSTANT NUMBER := c / 3; "
                            "g CONSTANT BOOLEAN := FALSE AND NULL; z CONSTANT NUMBER := 1 / 0; BEGIN NULL; END;");
  ASSERT_EQ(messages(r), "");
  std::map<std::string, std::string> values;
  for (const Symbol& s : r.unit->symbols) {
    if (s.kind != SymbolKind::Constant) continue;
    // The value is turned into text by its kind so that one map can hold numbers, strings and
    // booleans. Text gets quotes, which keeps '33' apart from the number 33. A constant without a
    // folded value falls through to "?".
    const Value& v = s.value;
    std::string text = v.kind == Value::Kind::Number    ? v.number.toText()
                       : v.kind == Value::Kind::Text    ? "'" + v.text + "'"
                       : v.kind == Value::Kind::Boolean ? (v.boolean ? "TRUE" : "FALSE")
                       : v.kind == Value::Kind::Null    ? "NULL"
                                                        : "?";
    values[std::string(s.name)] = text;
  }
  // Names are looked up in capitals, as the symbols store them. A constant missing from the
  // symbols reads as an empty string here and so fails its comparison.
  EXPECT_EQ(values["C"], "16");
  EXPECT_EQ(values["D"], "-4");
  EXPECT_EQ(values["E"], "'33'");
  EXPECT_EQ(values["F"], "5.3333333333333333333333333333333333333");
  EXPECT_EQ(values["G"], "FALSE");
  EXPECT_EQ(values["Z"], "?");  // division by zero is left to run time
}

// Shared by the resolution and signature tests. The signature test replaces exact pieces of this
// text, so a change in spelling or spacing here must be repeated in its list of originals. The two
// get functions differ only in their parameters and result, which makes bodies and calls choose
// between overloads.
const char* kSpec =
    "PACKAGE k IS\n"
    "  counter NUMBER := 0;\n"
    "  TYPE pair IS RECORD (a NUMBER, b VARCHAR2(10));\n"
    "  boom EXCEPTION;\n"
    "  PROCEDURE inc(amount NUMBER := 1);\n"
    "  FUNCTION get(p pair) RETURN VARCHAR2;\n"
    "  FUNCTION get RETURN NUMBER;\n"
    "  PRAGMA RESTRICT_REFERENCES(get, WNDS);\n"
    "END k;\n";

TEST(Sema, UnitsResolveAcrossTheFindUnitCallback) {
  FakeUnits units;
  CompileResult spec = compile(kSpec, &units);
  ASSERT_EQ(full(spec), "");
  // Has to come before the body is compiled: the body finds counter, pair and the headings through
  // the resolver.
  units.add(spec);

  // The bodies come in another order than the headings, and inc calls get before the body of get
  // appears. Both work because the specification has already declared the names.
  CompileResult body = compile(
      "PACKAGE BODY k IS\n"
      "  hidden NUMBER;\n"
      "  PROCEDURE inc(amount NUMBER := 1) IS BEGIN counter := counter + amount; hidden := get; END;\n"
      "  FUNCTION get RETURN NUMBER IS BEGIN RETURN counter; END;\n"
      "  FUNCTION get(p pair) RETURN VARCHAR2 IS BEGIN RETURN p.b; END;\n"
      "END k;\n",
      &units);
  EXPECT_EQ(full(body), "");
  // The body uses several things from K, yet the dependency is listed once, with the signature K
  // had when it was compiled.
  ASSERT_EQ(body.dependencies.size(), 1u);
  EXPECT_EQ(body.dependencies[0].name, "K");
  EXPECT_EQ(body.dependencies[0].signature, spec.signature);

  // k.get resolves to the version without parameters and k.get(p) to the one taking a pair. The
  // single error stands at the member name: in k.nothing the k is at column 44, so the message
  // points at column 46.
  CompileResult user = compile(
      "DECLARE p k.pair; s VARCHAR2(10); BEGIN k.inc; k.inc(amount => 2); k.counter := k.get; s := k.get(p);\n"
      "  RAISE k.boom; EXCEPTION WHEN k.boom THEN k.nothing; END;",
      &units);
  EXPECT_EQ(messages(user), "2:46 303\n") << full(user);
  ASSERT_EQ(user.dependencies.size(), 1u);

  // A body missing a subprogram, one with a different heading, a private one.
  CompileResult bad = compile(
      "PACKAGE BODY k IS\n"
      "  PROCEDURE inc(step NUMBER := 1) IS BEGIN NULL; END;\n"
      "  FUNCTION get RETURN NUMBER IS BEGIN INSERT INTO t VALUES (1); RETURN 1; END;\n"
      "END k;\n",
      &units);
  // Renaming the parameter amount to step already makes a different heading (305), and inc is not
  // reported as missing on top of that. The INSERT breaks the WNDS promise the specification makes
  // for get (703). The absent get(p pair) is known only after the whole body has been read, so its
  // 304 comes last.
  EXPECT_EQ(messages(bad), "2:3 305\n3:39 703\n1:1 304\n") << full(bad);

  // The package body without its specification.
  FakeUnits none;
  EXPECT_EQ(messages(compile("PACKAGE BODY k IS END k;", &none)), "1:1 300\n");
  // Proves that the resolver was really asked, in capitals and without an owner, rather than the
  // error being raised without a search.
  EXPECT_NE(std::find(none.asked.begin(), none.asked.end(), ".K"), none.asked.end());
}

TEST(Sema, SignaturesFollowTheSpecificationOnly) {
  FakeUnits units;
  CompileResult a = compile(kSpec, &units);
  // Differs from kSpec in case, spacing, comments and the missing name after END, none of which
  // may reach the signature.
  CompileResult relaid = compile(
      "package K is -- the same, laid out anew\n counter number := 0; type PAIR is record (A number, "
      "b varchar2(10));\n boom exception; procedure inc(amount number := 1);\n function get(p pair) return varchar2;\n"
      "/* comment */ function get return number; pragma restrict_references(get, wnds); end;",
      &units);
  EXPECT_EQ(full(relaid), "");
  EXPECT_EQ(a.signature, relaid.signature);
  // Zero is the signature of an anonymous block, as checked at the end of this test, so a
  // specification must have another value for the comparisons to mean anything.
  EXPECT_NE(a.signature, 0u);

  // Runs parallel to originals: entry i here replaces entry i there. The changes cover an initial
  // value, a constraint, a record field's length, a parameter default, a parameter mode and a
  // result type.
  const std::vector<std::string> changes = {
      "counter NUMBER := 1;", "counter NUMBER(5) := 0;", "TYPE pair IS RECORD (a NUMBER, b VARCHAR2(11));",
      "PROCEDURE inc(amount NUMBER := 2);", "PROCEDURE inc(amount IN OUT NUMBER);", "FUNCTION get RETURN VARCHAR2;"};
  const std::vector<std::string> originals = {
      "counter NUMBER := 0;", "counter NUMBER := 0;", "TYPE pair IS RECORD (a NUMBER, b VARCHAR2(10));",
      "PROCEDURE inc(amount NUMBER := 1);", "PROCEDURE inc(amount NUMBER := 1);", "FUNCTION get RETURN NUMBER;"};
  for (std::size_t i = 0; i < changes.size(); ++i) {
    std::string text = kSpec;
    // An original that does not occur in kSpec makes find return npos, and replace then throws
    // instead of quietly comparing an unchanged text. Each round starts from a fresh copy, so a
    // difference comes from one change alone.
    text.replace(text.find(originals[i]), originals[i].size(), changes[i]);
    CompileResult c = compile(text, &units);
    EXPECT_NE(c.signature, a.signature) << changes[i];
  }

  // Standalone procedures: the heading counts, the body does not.
  CompileResult p1 = compile("PROCEDURE p(a NUMBER) IS BEGIN NULL; END;");
  // A local variable, other statements and a name after END all differ from p1, while the heading
  // is the same.
  CompileResult p2 = compile("PROCEDURE p(a NUMBER) IS x NUMBER; BEGIN x := a; END p;");
  CompileResult p3 = compile("PROCEDURE p(a VARCHAR2) IS BEGIN NULL; END;");
  CompileResult p4 = compile("PROCEDURE p(a NUMBER);");
  EXPECT_EQ(p1.signature, p2.signature);
  EXPECT_EQ(p1.signature, p4.signature);  // the specification unit of the same heading
  EXPECT_NE(p1.signature, p3.signature);
  EXPECT_EQ(compile("BEGIN NULL; END;").signature, 0u);
}

TEST(Sema, ObjectTypesAndTheirBodies) {
  FakeUnits units;
  CompileResult spec = compile(
      "TYPE point AS OBJECT (x NUMBER, y NUMBER,\n"
      "  MEMBER FUNCTION dist(p point) RETURN NUMBER, MEMBER PROCEDURE move(dx NUMBER),\n"
      "  STATIC FUNCTION origin RETURN point, MAP MEMBER FUNCTION key RETURN INTEGER);",
      &units);
  ASSERT_EQ(full(spec), "");
  // Later compiles in this test see point through the resolver. The body is not added, so callers
  // work from the specification alone.
  units.add(spec);
  CompileResult body = compile(
      "TYPE BODY point AS\n"
      "  MEMBER FUNCTION dist(p point) RETURN NUMBER IS BEGIN RETURN SQRT(POWER(x - p.x, 2) + POWER(y - p.y, 2)); END;\n"
      "  MEMBER PROCEDURE move(dx NUMBER) IS BEGIN x := x + dx; END;\n"
      "  STATIC FUNCTION origin RETURN point IS BEGIN RETURN point(0, 0); END;\n"
      "  MAP MEMBER FUNCTION key RETURN INTEGER IS BEGIN x := 1; SELF.y := 2; move(1); RETURN SELF.x; END;\n"
      "END;",
      &units);
  // In the MAP function, x at column 51 means SELF.x, so assigning it is refused just like SELF.y
  // at 59. The call of move at 72 is refused too, since move changes its object. The same kind of
  // assignment inside move itself passes, because SELF can be written in a member procedure.
  EXPECT_EQ(messages(body), "5:51 403\n5:59 403\n5:72 403\n") << full(body);  // SELF is IN in member functions
  CompileResult missing = compile("TYPE BODY point AS MEMBER PROCEDURE move(dx NUMBER) IS BEGIN NULL; END; END;", &units);
  // Three declared methods have no body here: dist, origin and key. Each gets a message of its
  // own, placed at the start of the unit since there is no better position.
  EXPECT_EQ(messages(missing), "1:1 304\n1:1 304\n1:1 304\n") << full(missing);
  CompileResult user = compile(
      "DECLARE p point; n NUMBER; BEGIN n := point(3,4).dist(point(0,0)); p.x := 1; p.move(2); "
      "p := point.origin; p := point(1); END;",
      &units);
  // The one error is point(1): the constructor needs a value for both x and y. The calls before it
  // show what is allowed: a method on a freshly built object, attribute access, a member procedure
  // on a variable and a static function through the type name.
  EXPECT_EQ(messages(user), "1:113 402\n") << full(user);
  // A member procedure changes SELF: its object must be a variable; member
  // methods need an object; only MAP or ORDER give objects an order.
  CompileResult misuse = compile(
      "PROCEDURE u(a point, b IN OUT point) IS n NUMBER; BEGIN\n"
      "point(1, 2).move(1); a.move(1); b.move(1);\n"
      "n := point.dist(a);\n"
      "IF a < b THEN NULL; END IF; END;",
      &units);
  // The freshly built object at 2:1 and the IN parameter a at 2:22 cannot be changed by move,
  // while the IN OUT parameter b can. point.dist names the type where an object is needed. a < b
  // passes because point has a MAP function.
  EXPECT_EQ(messages(misuse), "2:1 603\n2:22 603\n3:6 400\n") << full(misuse);
  CompileResult plain = compile("TYPE pair AS OBJECT (a NUMBER, b NUMBER);", &units);
  // pair has no MAP or ORDER method, which the next compile relies on.
  units.add(plain);
  CompileResult order = compile("DECLARE p pair; BEGIN IF p = p OR p <> p OR p < p THEN NULL; END IF; END;", &units);
  // Equality and inequality work without an ordering method; only p < p is refused, at its left
  // operand in column 45.
  EXPECT_EQ(messages(order), "1:45 400\n") << full(order);
}

TEST(Sema, RestrictReferencesAndInterfacePragmas) {
  // The error marks the name nothing, which the package does not declare. The binding of n before
  // it is accepted, so naming a declared procedure is enough.
  EXPECT_EQ(messages(compile(
                "PACKAGE t IS g NUMBER; FUNCTION f RETURN NUMBER; PRAGMA RESTRICT_REFERENCES(f, WNDS, WNPS);\n"
                "PROCEDURE n(x NUMBER); PRAGMA INTERFACE(C, n, 11265); PRAGMA INTERFACE(C, nothing, 1); END;")),
            "2:75 702\n");
  FakeUnits units;
  CompileResult spec =
      compile("PACKAGE t IS g NUMBER; FUNCTION f RETURN NUMBER; PRAGMA RESTRICT_REFERENCES(f, WNPS, RNDS); END;");
  units.add(spec);
  // The specification promises WNPS and RNDS for f. Reading the package variable g breaks neither,
  // so x := g passes; writing g at column 9 and the SELECT at column 17 each break one.
  EXPECT_EQ(messages(compile("PACKAGE BODY t IS FUNCTION f RETURN NUMBER IS x NUMBER; BEGIN\n"
                             "x := g; g := 1; SELECT 1 INTO x FROM dual; RETURN x; END; END;",
                             &units)),
            "2:9 703\n2:17 703\n");
  // Through a call of a body checked before.
  EXPECT_EQ(messages(compile("PACKAGE BODY t IS PROCEDURE w IS BEGIN g := 2; END;\n"
                             "FUNCTION f RETURN NUMBER IS BEGIN w; RETURN 1; END; END;",
                             &units)),
            "2:35 703\n");
  // An operator symbol in quotes is refused as a function name, and the message stands at the
  // declaration's first word, column 14.
  EXPECT_EQ(messages(compile("PACKAGE t IS FUNCTION \"+\"(a NUMBER, b NUMBER) RETURN NUMBER; END;")), "1:14 606\n");
}

// Native bindings: INTERFACE in the specification and in the body stand for
// bodies; what has neither is missing.
TEST(Sema, InterfacePragmasStandForBodies) {
  // The four subprograms cover the possibilities: a and b are bound in the specification, c in the
  // body, and d nowhere, so one message is expected.
  FakeUnits units;
  CompileResult spec = compile(
      "PACKAGE tool IS PROCEDURE a; PRAGMA INTERFACE(C, a, qa); FUNCTION b RETURN NUMBER;\n"
      "PRAGMA INTERFACE(C, b, qb); PROCEDURE c(x NUMBER); PROCEDURE d; END;",
      &units);
  ASSERT_EQ(full(spec), "");
  EXPECT_EQ(spec.unit->kind, kUnitPackageSpec);
  units.add(spec);
  CompileResult body = compile("PACKAGE BODY tool IS PRAGMA INTERFACE(C, c, qc); END;", &units);
  EXPECT_EQ(messages(body), "1:1 304\n");  // D
  EXPECT_EQ(body.unit->kind, kUnitPackageBody);
  // The heading alone, ended by a semicolon, gives a specification unit; the same heading followed
  // by IS gives a body unit.
  EXPECT_EQ(compile("PROCEDURE p(a NUMBER);").unit->kind, kUnitProcedureSpec);
  EXPECT_EQ(compile("PROCEDURE p(a NUMBER) IS BEGIN NULL; END;").unit->kind, kUnitProcedureBody);
}

TEST(Sema, MessagesGoToTheSinkAsFound) {
  std::vector<Diagnostic> seen;
  CompileOptions o;
  CompileResult r = compileUnit("-- leading\n", "BEGIN x := ;\n y := 1; END;", {}, o, nullptr,
                                [&](const Diagnostic& d) { seen.push_back(d); });
  // The sink must receive exactly as many messages as the result holds, the summary included. The
  // asserts on size also protect the indexing below.
  ASSERT_EQ(seen.size(), r.diagnostics.size());
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(formatDiagnostic(seen[3]), "0:0 0 errors and warnings of this compile: 3 errors, 0 warnings");
  // The missing expression after := is a parse error, yet x in the same statement is still
  // analysed and found undeclared. That gives 150, then 300 for x and 300 for y.
  EXPECT_EQ(seen[0].number, 150);  // the parser's first, then analysis on the recovered tree
  EXPECT_EQ(seen[1].number, 300);
  EXPECT_EQ(seen[2].number, 300);
  EXPECT_EQ(seen[2].line, 3u);  // counted over the whole source
  EXPECT_EQ(seen[2].column, 2u);
  EXPECT_EQ(seen[2].second, 1u);
}

TEST(Sema, Version1ReportsFunctionsFallingOffTheirEnd) {
  CompileResult r = compile("DECLARE\n  FUNCTION f RETURN NUMBER IS BEGIN NULL;\n  END;\nBEGIN NULL; END;", nullptr, true);
  EXPECT_EQ(messages(r), "");
  // Without this flag the loop would pass when no report with code 9 exists, as its checks would
  // not run.
  bool found = false;
  for (const ConversionReport& c : r.conversions) {
    if (c.code == 9) {
      found = true;
      EXPECT_EQ(c.line, 3u);
      EXPECT_EQ(c.column, 3u);
    }
  }
  EXPECT_TRUE(found);
}

// Version 1 took table and column names as types; unresolved names are
// reported by their role so that the conversion can supply another name.
TEST(Sema, Version1ReportsTablesAsTypesAndUnresolvedNamesByRole) {
  CompileResult r = compile("DECLARE\n  v emp.ename;\n  r emp;\nBEGIN\n  v := r.ename;\n  q.x := nothing;\n"
                            "  go(1);\n  RAISE oops;\nEND;",
                            nullptr, true);
  EXPECT_EQ(messages(r), "6:3 300\n6:10 300\n7:3 300\n8:9 300\n") << full(r);
  std::string codes;
  for (const ConversionReport& c : r.conversions) {
    if (c.code == 27) continue;  // every statement and declaration start
    codes += std::to_string(c.code) + "@" + std::to_string(c.line) + ":" + std::to_string(c.column) + " " + c.text + "\n";
  }
  // The first two positions lie just behind the name: in "  v emp.ename;" the name ends at column
  // 13 and the report says 14. The other four point at the start of the name, with a different
  // code for a qualifier, a value, a call and an exception.
  EXPECT_EQ(codes, "15@2:14 ENAME\n16@3:8 EMP\n17@6:3 Q\n22@6:10 NOTHING\n18@7:3 GO\n21@8:9 OOPS\n");
  // The same text outside tolerance: ordinary errors, no reports.
  CompileResult plain = compile("DECLARE\n  v emp.ename;\n  r emp;\nBEGIN NULL; END;");
  EXPECT_EQ(messages(plain), "2:5 300\n3:5 300\n");
  EXPECT_TRUE(plain.conversions.empty());
}

// Knows two host variables, by their names in capitals. For other names kind is left unset, so a
// caller may read it only after a true result.
class FakeHosts : public HostVariables {
 public:
  bool find(std::string_view name, TypeKind& kind) override {
    if (name == "DEPT") kind = TypeKind::Number;
    else if (name == "TITLE") kind = TypeKind::Varchar;
    else return false;
    return true;
  }
};

TEST(Sema, HostVariablesAndTriggerRows) {
  FakeHosts hosts;
  CompileOptions o;
  // With a list of host variables set, an unknown one becomes an error: :nobody gives 507. The
  // type found counts too, so assigning TRUE to the numeric :dept gives 401.
  o.hosts = &hosts;
  o.describer = &gTables;
  CompileResult r = compileUnit({}, "BEGIN :title := :dept || 'x'; UPDATE emp SET sal = 1 WHERE deptno = :dept "
                                    "AND ename = :nobody; :dept := TRUE; END;", {}, o, nullptr);
  EXPECT_EQ(messages(r), "1:87 507\n1:105 401\n") << full(r);
  o.storedUnit = true;
  // In a trigger, :n and :old are rows of the table and not host variables; FakeHosts knows
  // neither, yet no 507 is raised. NEW is renamed to n, written without the colon in the WHEN
  // condition. The fields come from the description of EMP, so n.nothing is an unknown field.
  CompileResult t = compileUnit({}, "CREATE TRIGGER t BEFORE UPDATE ON emp REFERENCING NEW AS n FOR EACH ROW "
                                    "WHEN (n.sal > 0) BEGIN :n.sal := :old.sal + 1; IF UPDATING('SAL') THEN "
                                    ":n.nothing := 1; END IF; END;", {}, o, nullptr);
  EXPECT_EQ(messages(t), "1:147 303\n") << full(t);
}

TEST(Sema, Version1ResolvesNullArgumentsAndOldFunctions) {
  const std::string text =
      "DECLARE n NUMBER; FUNCTION f(a NUMBER) RETURN NUMBER IS BEGIN RETURN 1; END;\n"
      "FUNCTION f(a VARCHAR2) RETURN NUMBER IS BEGIN RETURN 2; END;\n"
      "BEGIN n := f(NULL); n := To_Hvs_Integer('5'); END;";
  CompileResult v1 = compile(text, nullptr, true);
  EXPECT_EQ(messages(v1), "");
  std::string codes;
  for (const ConversionReport& c : v1.conversions) {
    if (c.code == 27) continue;
    codes += std::to_string(c.code) + "@" + std::to_string(c.line) + ":" + std::to_string(c.column) + " " + c.text + "\n";
  }
  // The report for the NULL argument carries no text, hence the space right before the line break.
  // The second one keeps the spelling of the source, To_Hvs_Integer, instead of folding it to
  // capitals.
  EXPECT_EQ(codes, "11@3:14 \n7@3:26 To_Hvs_Integer\n");
  // Walks to the first statement of the block, n := f(NULL), and takes its right side, the call.
  // Changing the program text above or the shape of the tree breaks this path.
  const Node* call = v1.tree->root->child(1)->child(1)->first->child(1);
  ASSERT_NE(v1.unit->symbolOf(call), nullptr);
  EXPECT_EQ(v1.unit->symbolOf(call)->params[0].type->kind, TypeKind::Varchar);  // the character overload
  // Outside version 1 the same source has an ambiguous call, reported at f, and an unknown
  // function name.
  EXPECT_EQ(messages(compile(text)), "3:12 602\n3:26 300\n");
}

TEST(Sema, SqlNamesBecomeBindsOrStayColumns) {
  // sal is both a variable and a column of EMP, and inside the statement the column wins. p_dept
  // is no column, so it becomes a bind. comm is in neither the fake table nor the declarations and
  // stays as written, without a message.
  CompileResult r = compile(
      "DECLARE sal NUMBER; p_dept NUMBER; v VARCHAR2(10); BEGIN SELECT ename INTO v FROM emp e WHERE e.deptno = p_dept "
      "AND ename <> USER AND empno = :h AND comm > sal; END;");
  ASSERT_EQ(messages(r), "") << full(r);
  const Node* sql = r.tree->root->child(1)->child(1)->first;
  ASSERT_EQ(sql->kind, NodeKind::Sql);
  // The callback asks the analysed unit whether a reference is a bind, so sqlText needs the
  // results of analysis. Binds are numbered from left to right: p_dept becomes :1 and the host
  // variable :h becomes :2.
  EXPECT_EQ(sqlText(sql, [&](const Node* ref) { return r.unit->isBind(ref); }),
            "SELECT ENAME FROM EMP E WHERE E.DEPTNO = :1 AND ENAME <> USER AND EMPNO = :2 AND COMM > SAL");
}

TEST(Sema, AnalysisStopsAtTheErrorLimit) {
  CompileOptions o;
  // The third error reaches the limit, and 900 follows at that error's position. d is undeclared
  // as well but is no longer reported.
  o.maxErrors = 3;
  CompileResult r = compileUnit({}, "BEGIN a := 1; b := 2; c := 3; d := 4; END;", {}, o, nullptr);
  EXPECT_EQ(messages(r), "1:7 300\n1:15 300\n1:23 300\n1:23 900\n");
  // A long operator chain is no nesting; deep nesting ends analysis before
  // the stack does.
  std::string chain = "BEGIN :x := 'a'";
  // Builds 900 concatenations in a row, twice as many operators as the 450 nested levels below, to
  // show that length alone does not count towards the nesting bound.
  for (int i = 0; i < 900; ++i) chain += " || 'a'";
  chain += "; END;";
  EXPECT_EQ(full(compileUnit({}, chain, {}, o, nullptr)), "");
  std::string deep = "BEGIN :x := ";
  for (int i = 0; i < 450; ++i) deep += "-(";
  // The closing parentheses must match the 450 opened in the loop, or a parse error would hide the
  // result wanted here.
  deep += "1" + std::string(450, ')') + "; END;";
  // The nested part starts at column 13 with two characters a level, so column 678 is the
  // parenthesis of level 333, well before the innermost one.
  EXPECT_EQ(messages(compileUnit({}, deep, {}, o, nullptr)), "1:678 900\n");  // where the bound is reached
}

TEST(Sema, ParseOnlyStopsBeforeAnalysis) {
  CompileOptions o;
  o.parseOnly = true;
  CompileResult r = compileUnit({}, "BEGIN x := 1; END;", {}, o, nullptr);
  // No unit exists after parsing alone, so callers have to test the pointer before using it. The
  // undeclared x goes unreported because names are not looked up.
  EXPECT_EQ(r.unit, nullptr);
  ASSERT_EQ(r.diagnostics.size(), 1u);  // the summary only
  EXPECT_EQ(r.diagnostics[0].number, 0);
}

}  // namespace
}  // namespace engine
