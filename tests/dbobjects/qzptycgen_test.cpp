// The source text of object types: the reference example byte for byte,
// collections, the pragmas, the refusals, and the statements run and then
// listed by the next type sync.
#include "dbobjects/qzptycgen.h"
#include "dbobjects/qzpdblabel.h"
#include "dbobjects/qzpowsync.h"
#include "dbobjects/qzptymove.h"
#include "session_fixture.h"

namespace {

using namespace qz;

// Checks the declarations that qzptycgenerate writes from an in-memory qzpso, first as exact
// strings and then by running them. The small builders make a description, each test adjusts the
// fields it is about, and the owner and the body flag are passed beside it. A refused description
// gives no text and leaves its reason as the last entry in env.errors(), so the refusal tests
// check both. The session test executes the generated text and reads the types back through the
// sync and label functions, which shows that the database accepts the text as well.
qzptd dt(std::string name, std::int32_t length = 0, std::int32_t precision = 0, std::string owner = {}) {
  qzptd t;
  t.owner = std::move(owner);
  t.name = std::move(name);
  t.length = length;
  t.precision = precision;
  return t;
}

// Starts as an object type: typeKind 3 is written AS OBJECT. Tests that want a collection
// overwrite it with 4 for VARRAY, which also uses upperBound, or with 8 for TABLE OF; both take
// their item type from element.
qzpso objectType(std::string name) {
  qzpso t;
  t.name = std::move(name);
  t.kind = 0x400;
  t.typeKind = 3;
  return t;
}

// The kind picks the leading words: 1 gives MEMBER PROCEDURE, 2 MEMBER FUNCTION and 3 MAP MEMBER
// FUNCTION. A procedure passes std::nullopt as its result, so no RETURN clause follows.
qzptm method(std::string name, int kind, std::optional<qzptd> result, std::uint32_t purity = 0) {
  qzptm m;
  m.name = std::move(name);
  m.kind = kind;
  m.returnType = std::move(result);
  m.purity = purity;
  return m;
}

// The reference example: HR.T with two attributes and a function.
qzpso example() {
  qzpso t = objectType("T");
  t.attributes = {{"ID", dt("NUMBER", 0, 10)}, {"NAME", dt("VARCHAR2", 30)}};
  t.methods = {method("F", 2, dt("NUMBER"), 0x12)};
  t.purity = 0x1;
  return t;
}

TEST(TypeSource, TheReferenceExampleByteForByte) {
  common::Env env;
  EXPECT_EQ(qzptycgenerate(env, example(), "HR", false),
            "CREATE TYPE HR.T AS OBJECT (\n  ID NUMBER(10),\n  NAME VARCHAR2(30),\n  MEMBER FUNCTION F RETURN NUMBER,\n"
            "  PRAGMA RESTRICT_REFERENCES (F, WNDS),\n  PRAGMA RESTRICT_REFERENCES (DEFAULT, RNDS)\n);");
  EXPECT_EQ(qzptycgenerate(env, example(), "HR", true),
            "TYPE BODY T AS\n  MEMBER FUNCTION F RETURN NUMBER IS\n  BEGIN\n    \n  END;\nEND;");
}

TEST(TypeSource, ShapesAndPragmas) {
  common::Env env;
  qzpso varray = objectType("NUMS");
  varray.typeKind = 4;
  varray.upperBound = 10;
  varray.element = dt("NUMBER", 0, 8);
  qzpso nested = objectType("POINTS");
  nested.typeKind = 8;
  // The owner ADAM differs from the SCOTT passed to the generator, so the element must come out
  // qualified as ADAM.POINT.
  nested.element = dt("POINT", 0, 0, "ADAM");
  qzpso plain = example();
  plain.methods.clear();
  plain.purity = 0;
  // With neither attributes nor methods the result is a bare forward declaration. Methods without
  // attributes are refused instead, as a later test checks.
  qzpso empty = objectType("FWD");
  qzpso quoted = objectType("my type");
  quoted.attributes = {{"a\"b", dt("NUMBER")}};
  qzpso params = objectType("P");
  params.attributes = {{"X", dt("NUMBER")}};
  qzptm proc = method("SETX", 1, std::nullopt, 0x10);  // a pragma word without assertions
  // Modes 0 and 1 are both written IN, and 2 is written OUT. Of the three defaults just the one on
  // A appears: B is an OUT parameter and C has mode 0. The length 10 of B is dropped too, because
  // parameter types are written without sizes.
  proc.parameters = {{"A", 1, dt("NUMBER"), "0"}, {"B", 2, dt("VARCHAR2", 10), "'X'"}, {"C", 0, dt("DATE"), "SYSDATE"}};
  params.methods = {proc, method("BY_X", 3, dt("NUMBER"))};
  struct Case {
    const char* what;
    const qzpso& type;
    bool body;
    const char* text;
  };
  // A collection has no separate body form: the body flag removes just CREATE and the owner, and
  // the rest of the declaration stays the same.
  const Case cases[] = {
      {"varray", varray, false, "CREATE TYPE SCOTT.NUMS AS VARRAY(10) OF NUMBER(8);"},
      {"varray body", varray, true, "TYPE BODY NUMS AS VARRAY(10) OF NUMBER(8);"},
      {"nested table", nested, false, "CREATE TYPE SCOTT.POINTS AS TABLE OF ADAM.POINT;"},
      {"no methods", plain, false, "CREATE TYPE SCOTT.T AS OBJECT (\n  ID NUMBER(10),\n  NAME VARCHAR2(30)\n);"},
      {"no methods body", plain, true, "TYPE BODY T AS\nEND;"},
      {"no attributes", empty, false, "CREATE TYPE SCOTT.FWD;"},
      {"quoted names", quoted, false, "CREATE TYPE SCOTT.\"my type\" AS OBJECT (\n  \"a\"\"b\" NUMBER\n);"},
      {"parameters", params, false,
       "CREATE TYPE SCOTT.P AS OBJECT (\n  X NUMBER,\n"
       "  MEMBER PROCEDURE SETX(A IN NUMBER DEFAULT 0, B OUT VARCHAR2, C IN DATE),\n"
       "  MAP MEMBER FUNCTION BY_X RETURN NUMBER\n);"},
  };
  for (const Case& c : cases) EXPECT_EQ(qzptycgenerate(env, c.type, "SCOTT", c.body), c.text) << c.what;

  EXPECT_EQ(qzptmrestrictref(nullptr, 0xF, false), "WNPS, RNPS, WNDS, RNDS");
  EXPECT_EQ(qzptmrestrictref(nullptr, 0x3, true), "PRAGMA RESTRICT_REFERENCES (DEFAULT, WNDS, RNDS)");
  EXPECT_EQ(qzptmrestrictref(nullptr, 0x10, true), "");
}

// The wizard moves an attribute or method by position; the text follows.
TEST(TypeSource, ReorderedListsDeclareInTheNewOrder) {
  common::Env env;
  qzpso t = objectType("R");
  t.attributes = {{"A", dt("NUMBER")}, {"B", dt("NUMBER")}, {"C", dt("NUMBER")}};
  t.methods = {method("F", 2, dt("NUMBER")), method("G", 2, dt("NUMBER"))};
  // Captures t by reference, so each call shows the current order: attributes first, then methods.
  auto order = [&] {
    std::string s;
    for (const qzpat& a : t.attributes) s += a.name;
    for (const qzptm& m : t.methods) s += m.name;
    return s;
  };
  struct Step {
    bool attribute;
    std::size_t from, to;
    bool ok;
    const char* after;
  };
  // The steps build on one another. The target is the item's final position: moving 0 to 2 takes A
  // out of ABC and puts it back last, giving BCA. Moving an item onto itself succeeds. A position
  // equal to the list's size, such as 3 for three attributes or 2 for two methods, is refused and
  // leaves the order alone.
  const Step steps[] = {
      {true, 0, 2, true, "BCAFG"},  {true, 2, 0, true, "ABCFG"}, {true, 1, 1, true, "ABCFG"},
      {false, 1, 0, true, "ABCGF"}, {true, 3, 0, false, "ABCGF"}, {false, 0, 2, false, "ABCGF"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(s.attribute ? qzptymoveattr(t, s.from, s.to) : qzptymovemethod(t, s.from, s.to), s.ok);
    EXPECT_EQ(order(), s.after) << s.from << "->" << s.to;
  }
  // The lists now stand at A, B, C and G, F, so this move makes the attributes C, A, B while the
  // methods stay as they are.
  ASSERT_TRUE(qzptymoveattr(t, 2, 0));
  EXPECT_EQ(qzptycgenerate(env, t, "SCOTT", false),
            "CREATE TYPE SCOTT.R AS OBJECT (\n  C NUMBER,\n  A NUMBER,\n  B NUMBER,\n"
            "  MEMBER FUNCTION G RETURN NUMBER,\n  MEMBER FUNCTION F RETURN NUMBER\n);");
}

TEST(TypeSource, RefusesWhatWouldNotBeOneDeclaration) {
  common::Env env;
  qzpso methodsOnly = objectType("M");
  methodsOnly.methods = {method("F", 2, dt("NUMBER"))};
  qzpso badDefault = objectType("D");
  badDefault.attributes = {{"X", dt("NUMBER")}};
  qzptm m = method("P", 1, std::nullopt);
  badDefault.methods = {m};
  struct Case {
    const char* dflt;
    bool ok;
  };
  // A default must be one complete expression. Separators are accepted inside quotes or
  // parentheses, as in 'a;b' and NVL(1, 2), but a bare comma, an unclosed parenthesis, a comment
  // or two values side by side are refused.
  for (const Case& c : {Case{"0); DROP TABLE x; --", false}, Case{"1, 2", false}, Case{"'a;b'", true},
                        Case{"NVL(1, 2)", true}, Case{"(1", false}, Case{"1 -- note", false},
                        Case{"sc{#P", false}, Case{"1 1", false}, Case{"SYSDATE + 1", true}}) {
    badDefault.methods[0].parameters = {{"A", 1, dt("VARCHAR2", 10), c.dflt}};
    EXPECT_EQ(qzptycgenerate(env, badDefault, "SCOTT", false).has_value(), c.ok) << c.dflt;
    if (!c.ok) {
      EXPECT_EQ(env.errors().last(), kQzptyBadDefault) << c.dflt;
    }
  }
  EXPECT_FALSE(qzptycgenerate(env, methodsOnly, "SCOTT", false));
  EXPECT_EQ(env.errors().last(), kQzptyMethodsOnly);

  // Names the dictionary could not give back as they are: refused, whether
  // they name the type, an attribute, a method or a parameter.
  for (const char* bad : {"A\nB", "\xCB" "1 -- c", "TAB\tNAME", "\x7F"}) {
    // Each pass puts the bad name in exactly one place and keeps the other three valid, so a
    // refusal can be due to that place alone.
    for (int where = 0; where < 4; ++where) {
      qzpso t = objectType(where == 0 ? bad : "T");
      t.attributes = {{where == 1 ? bad : "X", dt("NUMBER")}};
      qzptm f = method(where == 2 ? bad : "F", 2, dt("NUMBER"));
      f.parameters = {{where == 3 ? bad : "A", 1, dt("NUMBER"), ""}};
      t.methods = {f};
      EXPECT_FALSE(qzptycgenerate(env, t, "SCOTT", false)) << where << " " << bad;
      EXPECT_EQ(env.errors().last(), kQzptyBadName) << where << " " << bad;
    }
  }
  // Quotes, blanks and lower case are quoted, not refused.
  qzpso odd = objectType("my \"odd\" type");
  odd.attributes = {{"a b", dt("NUMBER")}};
  EXPECT_TRUE(qzptycgenerate(env, odd, "SCOTT", false));
}

class TypeSourceRun : public dbobjfx::SessionTest {};

TEST_F(TypeSourceRun, GeneratedTypesRunAndAreListedByTheNextSync) {
  exec("CREATE USER hr IDENTIFIED BY pw");
  qzpso t = example();
  qzpso varray = objectType("NUMS");
  varray.typeKind = 4;
  varray.upperBound = 5;
  varray.element = dt("NUMBER", 0, 8);
  qzpso nested = objectType("TS");
  nested.typeKind = 8;
  // TS is a table of HR.T, so T must be created first; the loop below runs the types in that
  // order.
  nested.element = dt("T", 0, 0, "HR");
  ASSERT_EQ(qzpdbosync(env, node()), 0u);
  for (const qzpso* type : {&t, &varray, &nested}) {
    auto text = qzptycgenerate(env, *type, "HR", false);
    ASSERT_TRUE(text);
    exec(text->substr(0, text->size() - 1));  // sent without its ";"
  }
  qzpdbinvalidate(node());
  ASSERT_EQ(qzpdbosync(env, node()), 0u);
  qzpow* hr = qzpowifind(node(), "HR");
  ASSERT_NE(hr, nullptr);
  ASSERT_EQ(qzpowysync(env, *hr), 0u);
  std::vector<std::string> listed;
  for (const qzpso& ty : hr->types) listed.push_back(ty.name + ":" + std::to_string(ty.typeKind));
  // The types are listed by name, not in the order they were created, which was T, NUMS, TS.
  EXPECT_EQ(listed, (std::vector<std::string>{"NUMS:4", "T:3", "TS:8"}));

  // Tables of the generated types: an object table and columns of both collections.
  exec("CREATE TABLE hr.ts_tab OF hr.t");
  exec("CREATE TABLE hr.lists (n hr.nums, s hr.ts)");
  ASSERT_EQ(qzpdbosync(env, node()), 0u);
  // Looked up again after the sync rather than reusing the earlier pointer.
  hr = qzpowifind(node(), "HR");
  ASSERT_NE(hr, nullptr);
  ASSERT_EQ(qzpowtsync(env, *hr), 0u);
  std::vector<std::string> tables;
  for (qzpta& table : hr->tables) {
    // The columns are read here, before the loop below adds them to the label.
    ASSERT_EQ(qzptacsync(env, *hr, table, false), 0u);
    std::string line = qzptalabel(table, "HR");
    for (const qzpcol& c : table.columns) line += " | " + qzpcolabel(env, *hr, c);
    tables.push_back(line);
  }
  // An object table shows its type in parentheses and has the type's attributes as columns. A
  // collection column spells out its shape and element, and HR is not repeated because it is the
  // owner being listed.
  EXPECT_EQ(tables, (std::vector<std::string>{"LISTS | N (NUMS: VARRAY(5) of NUMBER(8)) | S (TS: Table of T)",
                                              "TS_TAB (T) | ID (NUMBER(10)) | NAME (VARCHAR2(30))"}));
}

}  // namespace
