// Collections, records and parameters at run time: every collection method
// and error on every collection kind, elements that are records or
// collections, OUT parameters, calls of functions returning collections,
// and changes of tables of enclosing scopes made in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/vm.h"
#include "unit_map.h"

namespace engine::vm {
namespace {

// A session with SINK.LINE(s) collecting lines.
class CollectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.addNative("SINK", "LINE", [this](std::span<Value> a, Value&) {
      lines.push_back(toText(a[0]));
      return 0;
    });
    enginefx::loadUnit(session, units, "PACKAGE sink IS PROCEDURE line(s VARCHAR2); END;");
  }
  // Runs a block; its lines, then "unhandled N" when an exception left it.
  std::vector<std::string> run(const std::string& block) {
    lines.clear();
    auto unit = enginefx::loadUnit(session, units, block);
    if (!unit) return {"does not compile"};
    std::string error;
    const Proto* main = session.load(unit, error);
    if (!main) return {"does not load: " + error};
    RunResult r = session.run(main);
    if (r.state == RunState::Unhandled) lines.push_back("unhandled " + std::to_string(r.number));
    if (r.state == RunState::Failed) lines.push_back("failed: " + r.message);
    return lines;
  }

  Session session;
  enginefx::UnitMap units;
  std::vector<std::string> lines;
};

// One collection kind: its declaration, a collection c with elements
// (keys 1, 2, 4 or 'a', 'b', 'd'; the nested table has a deleted slot 3),
// and keys to ask about.
struct Kind {
  const char* name;
  const char* decl;
  const char* fill;
  const char* key;     // the key type
  const char* k1;      // lowest key
  const char* k2;      // the key after k1
  const char* gap;     // a key in range without an element
  const char* past;    // a key above every element
};

const Kind kIndexInt{"index-by numeric", "TYPE t IS TABLE OF NUMBER INDEX BY HVS_INTEGER; c t;",
                     "c(1) := 10; c(2) := 20; c(4) := 40;", "HVS_INTEGER", "1", "2", "3", "5"};
const Kind kIndexText{"index-by character", "TYPE t IS TABLE OF NUMBER INDEX BY VARCHAR2(5); c t;",
                      "c('a') := 10; c('b') := 20; c('d') := 40;", "VARCHAR2(5)", "'a'", "'b'", "'c'", "'e'"};
const Kind kNested{"nested table", "TYPE t IS TABLE OF NUMBER; c t := t(10, 20, 30, 40);", "c.DELETE(3);",
                   "HVS_INTEGER", "1", "2", "3", "5"};
const Kind kVarray{"VARRAY", "TYPE t IS VARRAY(6) OF NUMBER; c t := t(10, 20, 40);", "", "HVS_INTEGER", "1", "2",
                   "9", "4"};

// Replaces each {k1} {k2} {gap} {past} of a row by the kind's key.
std::string withKeys(std::string text, const Kind& k) {
  const std::pair<const char*, const char*> keys[] = {{"{k1}", k.k1}, {"{k2}", k.k2}, {"{gap}", k.gap}, {"{past}", k.past}};
  for (const auto& [from, to] : keys) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, std::string(from).size(), to);
    }
  }
  return text;
}

// The block of a row: the kind's collection, the row's statements, then the
// row's expression and the collection's contents as "key=value ... #COUNT",
// or the SQLCODE of the exception.
std::string rowBlock(const Kind& k, const std::string& stmts, const std::string& expr) {
  return std::string("DECLARE\n  ") + k.decl +
         "\n  FUNCTION shown RETURN VARCHAR2 IS s VARCHAR2(400); k " + k.key +
         ";\n  BEGIN k := c.FIRST; WHILE k IS NOT NULL LOOP s := s || k || '=' || c(k) || ' '; k := c.NEXT(k);"
         " END LOOP; RETURN s || '#' || c.COUNT; END;\n"
         "  FUNCTION b(x BOOLEAN) RETURN VARCHAR2 IS BEGIN IF x THEN RETURN 'T'; ELSIF NOT x THEN RETURN 'F';"
         " END IF; RETURN 'N'; END;\n"
         "BEGIN\n  " + k.fill + "\n  " + stmts + "\n  sink.line(" + expr + ");\n  sink.line(shown);\n"
         "EXCEPTION WHEN OTHERS THEN sink.line('error ' || SQLCODE);\nEND;";
}

struct Row {
  const Kind* kind;
  const char* stmts;
  const char* expr;
  std::vector<std::string> want;
};

TEST_F(CollectionsTest, MethodsOnEveryKind) {
  const Row rows[] = {
      // COUNT, FIRST, LAST
      {&kIndexInt, "", "c.COUNT || ' ' || c.FIRST || ' ' || c.LAST", {"3 1 4", "1=10 2=20 4=40 #3"}},
      {&kIndexText, "", "c.COUNT || ' ' || c.FIRST || ' ' || c.LAST", {"3 a d", "a=10 b=20 d=40 #3"}},
      {&kNested, "", "c.COUNT || ' ' || c.FIRST || ' ' || c.LAST", {"3 1 4", "1=10 2=20 4=40 #3"}},
      {&kVarray, "", "c.COUNT || ' ' || c.FIRST || ' ' || c.LAST", {"3 1 3", "1=10 2=20 3=40 #3"}},
      // FIRST and LAST of an empty collection are NULL
      {&kIndexInt, "c.DELETE;", "'[' || c.FIRST || c.LAST || ']'", {"[]", "#0"}},
      {&kIndexText, "c.DELETE;", "'[' || c.FIRST || c.LAST || ']'", {"[]", "#0"}},
      {&kNested, "c.DELETE;", "'[' || c.FIRST || c.LAST || ']'", {"[]", "#0"}},
      {&kVarray, "c.DELETE;", "'[' || c.FIRST || c.LAST || ']'", {"[]", "#0"}},
      // EXISTS: present, missing, out of range, NULL key
      {&kIndexInt, "", "b(c.EXISTS({k1})) || b(c.EXISTS({gap})) || b(c.EXISTS(-7)) || b(c.EXISTS(NULL))",
       {"TFFF", "1=10 2=20 4=40 #3"}},
      {&kIndexText, "", "b(c.EXISTS({k1})) || b(c.EXISTS({gap})) || b(c.EXISTS('zz')) || b(c.EXISTS(NULL))",
       {"TFFF", "a=10 b=20 d=40 #3"}},
      {&kNested, "", "b(c.EXISTS({k1})) || b(c.EXISTS({gap})) || b(c.EXISTS(99)) || b(c.EXISTS(NULL))",
       {"TFFF", "1=10 2=20 4=40 #3"}},
      {&kVarray, "", "b(c.EXISTS({k1})) || b(c.EXISTS({gap})) || b(c.EXISTS(0)) || b(c.EXISTS(NULL))",
       {"TFFF", "1=10 2=20 3=40 #3"}},
      // PRIOR and NEXT: neighbours across gaps, NULL at the ends and for NULL
      {&kIndexInt, "", "c.NEXT({k2}) || ' ' || c.PRIOR({past}) || ' [' || c.PRIOR({k1}) || c.NEXT(4) || c.NEXT(NULL) || ']'",
       {"4 4 []", "1=10 2=20 4=40 #3"}},
      {&kIndexText, "", "c.NEXT({k2}) || ' ' || c.PRIOR({past}) || ' [' || c.PRIOR({k1}) || c.NEXT('d') || c.NEXT(NULL) || ']'",
       {"d d []", "a=10 b=20 d=40 #3"}},
      {&kNested, "", "c.NEXT({k2}) || ' ' || c.PRIOR({past}) || ' [' || c.PRIOR({k1}) || c.NEXT(4) || c.NEXT(NULL) || ']'",
       {"4 4 []", "1=10 2=20 4=40 #3"}},
      {&kVarray, "", "c.NEXT({k2}) || ' ' || c.PRIOR({past}) || ' [' || c.PRIOR({k1}) || c.NEXT(3) || c.NEXT(NULL) || ']'",
       {"3 3 []", "1=10 2=20 3=40 #3"}},
      // DELETE(k) and DELETE(k1, k2); a NULL key or an empty range deletes nothing
      {&kIndexInt, "c.DELETE({k2}); c.DELETE(NULL); c.DELETE(4, 1);", "'x'", {"x", "1=10 4=40 #2"}},
      {&kIndexInt, "c(9) := 90; c.DELETE(2, 4);", "'x'", {"x", "1=10 9=90 #2"}},
      {&kIndexText, "c.DELETE({k2}); c.DELETE(NULL);", "'x'", {"x", "a=10 d=40 #2"}},
      {&kIndexText, "c('z') := 26; c.DELETE('b', 'y'); c.DELETE('d', 'a'); c.DELETE('a', NULL);", "'x'",
       {"x", "a=10 z=26 #2"}},
      {&kNested, "c.DELETE({k2}); c.DELETE(1, 1);", "c.LAST || ' ' || c.NEXT(0)", {"4 4", "4=40 #1"}},
      {&kNested, "c.DELETE(2, 10);", "c.LAST", {"1", "1=10 #1"}},
      // EXTEND, EXTEND(n), EXTEND(n, i)
      {&kNested, "c.EXTEND; c.EXTEND(2, 1); c(5) := 50;", "c.LAST || ' ' || c.COUNT",
       {"7 6", "1=10 2=20 4=40 5=50 6=10 7=10 #6"}},
      {&kVarray, "c.EXTEND(2); c(4) := 4; c.EXTEND(1, 2);", "c.LAST", {"6", "1=10 2=20 3=40 4=4 5= 6=20 #6"}},
      {&kNested, "c.EXTEND(1, 3);", "'x'", {"error 100"}},  // copy of a deleted element
      {&kNested, "c.EXTEND(1, 9);", "'x'", {"error -6533"}},
      {&kVarray, "c.EXTEND(1, NULL);", "'x'", {"error -6502"}},
      {&kNested, "c.EXTEND(0); c.EXTEND(NULL);", "c.LAST", {"4", "1=10 2=20 4=40 #3"}},
      {&kNested, "c.EXTEND(-1);", "'x'", {"error -6532"}},
      {&kVarray, "c.EXTEND(4);", "'x'", {"error -6532"}},
      // past the index range: refused before anything is made
      {&kNested, "c.EXTEND(2147483644);", "'x'", {"error -6532"}},
      {&kNested, "c.EXTEND(2147483643); c(5) := 1;", "'x'", {"error -6500"}},
      // TRIM, TRIM(n)
      {&kNested, "c.TRIM; c.EXTEND;", "c.LAST || ' [' || c(4) || ']'", {"4 []", "1=10 2=20 4= #3"}},
      {&kVarray, "c.TRIM(2);", "c.LAST", {"1", "1=10 #1"}},
      {&kVarray, "c.TRIM(4);", "'x'", {"error -6533"}},
      {&kNested, "c.TRIM(-1);", "'x'", {"error -6532"}},
      // LIMIT: the VARRAY's, else NULL
      {&kIndexInt, "", "'[' || c.LIMIT || ']'", {"[]", "1=10 2=20 4=40 #3"}},
      {&kIndexText, "", "'[' || c.LIMIT || ']'", {"[]", "a=10 b=20 d=40 #3"}},
      {&kNested, "", "'[' || c.LIMIT || ']'", {"[]", "1=10 2=20 4=40 #3"}},
      {&kVarray, "", "'[' || c.LIMIT || ']'", {"[6]", "1=10 2=20 3=40 #3"}},
      // subscript errors
      {&kIndexInt, "", "c({gap})", {"error 100"}},
      {&kIndexText, "", "c({gap})", {"error 100"}},
      {&kIndexInt, "", "c(NULL)", {"error -6502"}},
      {&kIndexText, "", "c(NULL)", {"error -6502"}},
      {&kNested, "", "c(3)", {"error 100"}},
      {&kNested, "", "c(5)", {"error -6533"}},
      {&kNested, "", "c(0)", {"error -6532"}},
      {&kVarray, "", "c(4)", {"error -6533"}},
      {&kVarray, "", "c(7)", {"error -6532"}},
      {&kVarray, "c(NULL) := 1;", "'x'", {"error -6502"}},
  };
  for (const Row& r : rows) {
    const std::string stmts = withKeys(r.stmts, *r.kind);
    const std::string expr = withKeys(r.expr, *r.kind);
    EXPECT_EQ(run(rowBlock(*r.kind, stmts, expr)), r.want) << r.kind->name << ": " << stmts << " " << expr;
  }
}

TEST_F(CollectionsTest, NullCollectionsAnswerOnlyExists) {
  const char* decls[] = {"TYPE t IS TABLE OF NUMBER; c t;", "TYPE t IS VARRAY(3) OF NUMBER; c t;"};
  const char* uses[] = {"c.COUNT", "c.FIRST", "c.LAST", "c.NEXT(1)", "c.PRIOR(1)", "c.LIMIT", "c(1)"};
  const char* changes[] = {"c.DELETE;", "c.EXTEND;", "c.EXTEND(2);", "c.EXTEND(1, 1);", "c.TRIM;", "c(1) := 1;"};
  for (const char* d : decls) {
    EXPECT_EQ(run(std::string("DECLARE ") + d +
                  " BEGIN IF NOT c.EXISTS(1) AND NOT c.EXISTS(NULL) THEN sink.line('none'); END IF; END;"),
              std::vector<std::string>{"none"});
    for (const char* u : uses) {
      EXPECT_EQ(run(std::string("DECLARE ") + d + " BEGIN sink.line(" + u + "); END;"),
                std::vector<std::string>{"unhandled 6531"})
          << d << " " << u;
    }
    for (const char* c : changes) {
      EXPECT_EQ(run(std::string("DECLARE ") + d + " BEGIN " + c + " END;"), std::vector<std::string>{"unhandled 6531"})
          << d << " " << c;
    }
  }
}

TEST_F(CollectionsTest, ElementsThatAreRecordsOrCollections) {
  // EXTEND appends records with NULL fields, never NULL records; index-by
  // elements start empty; collections of collections chain subscripts and
  // methods, also inside subprograms given them.
  EXPECT_EQ(run(R"(DECLARE
  TYPE item IS RECORD (name VARCHAR2(10), qty NUMBER);
  TYPE items IS TABLE OF item;
  TYPE shelf IS VARRAY(3) OF item;
  TYPE nums IS TABLE OF NUMBER INDEX BY HVS_INTEGER;
  TYPE bag IS TABLE OF nums;
  it items := items();
  sh shelf := shelf();
  bg bag := bag();
BEGIN
  it.EXTEND;
  sink.line('[' || it(1).name || ']');
  it(1).name := 'bolt';
  it.EXTEND(2, 1);
  sink.line(it(3).name || ' ' || it.COUNT);
  sh.EXTEND(2);
  sh(2).qty := 5;
  sink.line(sh(2).qty || '[' || sh(1).qty || ']');
  bg.EXTEND;
  sink.line(bg(1).COUNT);
  bg(1)(7) := 70;
  sink.line(bg(1)(7) || ' ' || bg(1).FIRST);
END;)"),
            (std::vector<std::string>{"[]", "bolt 3", "5[]", "0", "70 7"}));

  EXPECT_EQ(run(R"(DECLARE
  TYPE nt IS TABLE OF NUMBER;
  TYPE grid IS TABLE OF nt;
  TYPE byname IS TABLE OF nt INDEX BY VARCHAR2(10);
  g grid := grid();
  m byname;
  PROCEDURE grow(q IN OUT grid) IS
  BEGIN
    q.EXTEND;
    q(q.LAST) := nt(1);
    q(q.LAST).EXTEND(2);
    q(q.LAST)(3) := 5;
    q(1).DELETE(1);
    sink.line(q(1).COUNT || ' ' || q(1)(3) || ' ' || q(1).FIRST);
  END;
  PROCEDURE put(q IN OUT byname, k VARCHAR2) IS
  BEGIN
    q(k) := nt(3, 4);
    q(k).EXTEND;
    q(k)(3) := 9;
    q(k).TRIM(2);
  END;
BEGIN
  grow(g);
  sink.line(g(1)(3) || ' ' || g(1).COUNT || ' ' || g.COUNT);
  put(m, 'x');
  sink.line(m('x').COUNT || ' ' || m('x')(1));
END;)"),
            (std::vector<std::string>{"2 5 2", "5 2 1", "1 3"}));
}

TEST_F(CollectionsTest, ObjectElementsAndParametersStayNullUntilConstructed) {
  // Unlike records, objects are NULL until made: reading an attribute gives
  // NULL, writing one raises 6530.
  enginefx::loadUnit(session, units, "TYPE spot AS OBJECT (x NUMBER, y NUMBER);");
  EXPECT_EQ(run(R"(DECLARE
  TYPE spots IS TABLE OF spot;
  s spots := spots();
  p spot := spot(1, 2);
  PROCEDURE give(o OUT spot) IS BEGIN sink.line('[' || o.x || ']'); END;
BEGIN
  s.EXTEND;
  sink.line('[' || s(1).x || ']');
  give(p);
  IF p IS NULL THEN sink.line('p NULL'); END IF;
  BEGIN s(1).y := 5; EXCEPTION WHEN ACCESS_INTO_NULL THEN sink.line('access ' || SQLCODE); END;
  s(1) := spot(3, 4);
  s(1).y := 5;
  sink.line(s(1).x || ' ' || s(1).y);
END;)"),
            (std::vector<std::string>{"[]", "[]", "p NULL", "access -6530", "3 5"}));
}

TEST_F(CollectionsTest, OutParametersStartEmpty) {
  EXPECT_EQ(run(R"(DECLARE
  TYPE inner IS RECORD (a NUMBER);
  TYPE item IS RECORD (name VARCHAR2(10), qty NUMBER := 1, sub inner);
  TYPE ib IS TABLE OF NUMBER INDEX BY HVS_INTEGER;
  TYPE nt IS TABLE OF NUMBER;
  r item;
  t ib;
  n nt := nt(1);
  PROCEDURE fill(x OUT item) IS
  BEGIN
    sink.line('[' || x.name || x.qty || x.sub.a || ']');
    x.sub.a := 7;
  END;
  PROCEDURE untouched(x OUT item) IS BEGIN NULL; END;
  PROCEDURE tab(x OUT ib) IS BEGIN sink.line(x.COUNT); x(3) := 1; END;
  PROCEDURE nested(x OUT nt) IS BEGIN IF x IS NULL THEN sink.line('null'); END IF; END;
BEGIN
  r.name := 'old';
  fill(r);
  sink.line('[' || r.name || '] ' || r.sub.a);
  untouched(r);
  r.qty := 3;
  sink.line('[' || r.name || '] ' || r.qty);
  t(1) := 5;
  tab(t);
  sink.line(t.COUNT || ' ' || t.FIRST);
  nested(n);
  IF n IS NULL THEN sink.line('n null'); END IF;
END;)"),
            (std::vector<std::string>{"[]", "[] 7", "[] 3", "0", "1 3", "null", "n null"}));
}

TEST_F(CollectionsTest, OneArgumentCallsAndSubscriptsOfResults) {
  EXPECT_EQ(run(R"(DECLARE
  TYPE nums IS TABLE OF NUMBER;
  a nums := nums(1, 2, 3);
  b nums;
  FUNCTION squares(n NUMBER) RETURN nums IS
    r nums := nums();
  BEGIN
    FOR i IN 1..n LOOP r.EXTEND; r(i) := i * i; END LOOP;
    RETURN r;
  END;
  FUNCTION same(x nums) RETURN nums IS BEGIN RETURN x; END;
  FUNCTION fixed RETURN nums IS BEGIN RETURN nums(7, 8, 9); END;
BEGIN
  b := squares(4);
  sink.line(b.COUNT || ' ' || b(4));
  b := same(a);
  sink.line(b.COUNT || ' ' || b(3));
  sink.line(fixed(2) || ' ' || fixed()(3) || ' ' || squares(5)(5) || ' ' || fixed.COUNT);
END;)"),
            (std::vector<std::string>{"4 16", "3 3", "8 9 25 3"}));
}

TEST_F(CollectionsTest, BlockLabelsQualifyVariables) {
  EXPECT_EQ(run(R"(<<outer_blk>>
DECLARE
  x NUMBER := 1;
  TYPE nums IS TABLE OF NUMBER INDEX BY HVS_INTEGER;
  t nums;
BEGIN
  DECLARE
    x NUMBER := 2;
    t nums;
  BEGIN
    outer_blk.x := outer_blk.x + 10;
    outer_blk.t(1) := x;
    sink.line(outer_blk.x || ' ' || x || ' ' || outer_blk.t(1) || ' ' || t.COUNT);
  END;
  sink.line(x || ' ' || t.COUNT);
END;)"),
            (std::vector<std::string>{"11 2 2 0", "11 1"}));
}

TEST_F(CollectionsTest, TablesOfEnclosingScopesChangeInPlace) {
  // n changes through a nested subprogram and through a package variable:
  // no copy of the table per change (a copy each would be n copies).
  enginefx::loadUnit(session, units, R"(PACKAGE store IS
  TYPE nums IS TABLE OF NUMBER INDEX BY HVS_INTEGER;
  TYPE list IS TABLE OF NUMBER;
  saved nums;
  kept list := list();
END;)");
  const std::uint64_t before = compositeCopies();
  EXPECT_EQ(run(R"(DECLARE
  TYPE nums IS TABLE OF NUMBER INDEX BY HVS_INTEGER;
  TYPE rec IS RECORD (n NUMBER);
  TYPE recs IS TABLE OF rec INDEX BY HVS_INTEGER;
  t nums;
  rs recs;
  PROCEDURE add(i NUMBER) IS
  BEGIN
    t(i) := i;
    IF i > 1 THEN t(i) := t(i - 1) + t.COUNT; END IF;
    rs(i).n := i;
    store.saved(i) := i;
    store.kept.EXTEND;
    store.kept(store.kept.LAST) := store.saved(i);
  END;
BEGIN
  FOR i IN 1..5000 LOOP add(i); END LOOP;
  sink.line(t.COUNT || ' ' || t(5000) || ' ' || rs(5000).n || ' ' || store.saved.COUNT || ' ' || store.kept(5000));
END;)"),
            (std::vector<std::string>{"5000 12502500 5000 5000 5000"}));
  EXPECT_LT(compositeCopies() - before, 50u);
}

TEST_F(CollectionsTest, ElementWritesKeepCopiesApart) {
  // A copy of an index-by table is a value of its own: writes to either
  // side, in the run and beyond it, never show in the other; a missing
  // element and a NULL key are errors, and a failed read leaves the target.
  EXPECT_EQ(run(R"(DECLARE
  TYPE nums IS TABLE OF NUMBER INDEX BY HVS_INTEGER;
  a nums;
  b nums;
  x NUMBER := 7;
  k HVS_INTEGER;
BEGIN
  FOR i IN 1..3 LOOP a(i) := i * 10; END LOOP;
  b := a;
  a(2) := 99;
  a(4) := 40;
  b(1) := 1.5;
  sink.line(a.COUNT || ' ' || a(1) || ' ' || a(2) || ' ' || a(4) || ' | ' || b.COUNT || ' ' || b(1) || ' ' || b(2));
  BEGIN x := b(4); EXCEPTION WHEN NO_DATA_FOUND THEN sink.line('no ' || x); END;
  BEGIN x := a(k); EXCEPTION WHEN VALUE_ERROR THEN sink.line('null ' || x); END;
  BEGIN a(k) := 1; EXCEPTION WHEN VALUE_ERROR THEN sink.line('null ' || a.COUNT); END;
END;)"),
            (std::vector<std::string>{"4 10 99 40 | 3 1.5 20", "no 7", "null 7", "null 4"}));
}

TEST_F(CollectionsTest, FailedChangeOfAnEnclosingTableKeepsIt) {
  // An exception between moving the table out and putting it back puts it
  // back: nothing is lost.
  EXPECT_EQ(run(R"(DECLARE
  TYPE list IS VARRAY(2) OF NUMBER;
  v list := list(1, 2);
  PROCEDURE grow IS BEGIN v.EXTEND; END;
  PROCEDURE poke IS BEGIN v(5) := 1; END;
BEGIN
  BEGIN grow; EXCEPTION WHEN SUBSCRIPT_OUTSIDE_LIMIT THEN sink.line('limit ' || v.COUNT); END;
  BEGIN poke; EXCEPTION WHEN OTHERS THEN sink.line(SQLCODE || ' ' || v(2)); END;
END;)"),
            (std::vector<std::string>{"limit 2", "-6532 2"}));
}

}  // namespace
}  // namespace engine::vm
