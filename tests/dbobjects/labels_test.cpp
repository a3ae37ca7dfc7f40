// What the model shows of each record and the reads behind it: the labels
// of units, tables, columns, triggers, types, attributes and methods on
// the fixture schema; datatype sameness and the object type a datatype
// names; a trigger's status and messages; the groups a unit reads by its
// state; names as statements write them; and the older releases' entries.
#include <algorithm>

#include "db/session.h"
#include "db/version.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpdblabel.h"
#include "dbobjects/qzpowsync.h"
#include "dbobjects/qzpsoname.h"
#include "session_fixture.h"

namespace {

using namespace qz;

class Labels : public dbobjfx::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    script("fixture.sql");
  }
  qzpow& owner(std::string_view name) {
    EXPECT_EQ(qzpdbosync(env, node()), 0u);
    qzpow* o = qzpowifind(node(), name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }
  qzpta& table(qzpow& o, std::string_view name, bool view = false) {
    EXPECT_EQ(view ? qzpowvsync(env, o) : qzpowtsync(env, o), 0u);
    qzpta* t = qzptafind(o, name, view);
    EXPECT_NE(t, nullptr) << name;
    return *t;
  }
  qzptr& trigger(qzpow& o, qzpta& t, std::string_view name, bool view = false) {
    EXPECT_EQ(qzptatsync(env, o, t, view), 0u);
    auto at = std::find_if(t.triggers.begin(), t.triggers.end(), [&](const qzptr& r) { return r.name == name; });
    EXPECT_NE(at, t.triggers.end()) << name;
    return *at;
  }
  qzpso& type(qzpow& o, std::string_view name) {
    EXPECT_EQ(qzpowysync(env, o), 0u);
    qzpso* t = qzptyifind(o, name);
    EXPECT_NE(t, nullptr) << name;
    return *t;
  }
  std::vector<std::string> runsSince(std::size_t from) {
    return {node().runs.begin() + static_cast<std::ptrdiff_t>(from), node().runs.end()};
  }
};

TEST_F(Labels, EveryKindOnTheFixtureSchema) {
  exec("CREATE TYPE adam.addr_t AS OBJECT (street VARCHAR2(30))");
  exec("CREATE TYPE scott.pts AS TABLE OF adam.addr_t");
  exec("CREATE TABLE scott.others OF adam.addr_t");
  exec("CREATE TYPE BODY scott.point AS MEMBER FUNCTION len RETURN NUMBER IS BEGIN RETURN oops; END; END;");
  exec("CREATE TRIGGER adam.emp_audit AFTER UPDATE OR DELETE ON scott.emp FOR EACH ROW BEGIN NULL; END;");
  exec("CREATE TRIGGER scott.names_io INSTEAD OF INSERT ON scott.emp_names BEGIN NULL; END;");
  qzpow& scott = owner("SCOTT");
  ASSERT_EQ(qzpowssync(env, scott), 0u);
  qzpta& emp = table(scott, "EMP");
  qzpta& routes = table(scott, "ROUTES");
  ASSERT_EQ(qzptacsync(env, scott, routes, false), 0u);
  qzpso& point = type(scott, "POINT");
  ASSERT_EQ(qzptyattrs(env, scott, point, kQzptyAttributes | kQzptyMethods), 0u);
  ASSERT_EQ(point.methods.size(), 1u);
  // A type the wizard is making, and an incomplete one.
  qzpso draft;
  draft.name = "DRAFT_T";
  draft.kind = 0x400;
  draft.typeKind = 3;
  qzpso half = type(scott, "PTS");
  half.incomplete = true;
  struct Row {
    std::string got, want;
  };
  const Row rows[] = {
      {qzpsolabel(env, *cx, *qzpsoifind(scott, "PAY", 0x8)), "PAY* (Package Body)"},
      {qzpsolabel(env, *cx, *qzpsoifind(scott, "PAY", 0x4)), "PAY (Package Spec)"},
      {qzpsolabel(env, *cx, *qzpsoifind(scott, "HELLO", 0xC0)), "HELLO (Procedure)"},
      {qzpsolabel(env, *cx, *qzpsoifind(scott, "TWICE", 0x30)), "TWICE (Function)"},
      {qzptalabel(emp, "SCOTT"), "EMP"},
      {qzptalabel(table(scott, "PLACES"), "SCOTT"), "PLACES (POINT)"},
      {qzptalabel(table(scott, "OTHERS"), "SCOTT"), "OTHERS (ADAM.ADDR_T)"},
      {qzpcolabel(env, scott, routes.columns[0]), "ID (NUMBER(4))"},
      {qzpcolabel(env, scott, routes.columns[1]), "STOPS (NUMS: VARRAY(10) of NUMBER(8))"},
      {qzpcolabel(env, scott, routes.columns[2]), "ORIGIN (POINT)"},
      {qzpcolabel(env, scott, qzpcol{"ADDR", {"ADAM", "ADDR_T", "REF", 0, 0, 0}}), "ADDR (REF ADAM.ADDR_T)"},
      {qzptrlabel(env, scott, trigger(scott, emp, "EMP_AD")), "EMP_AD* (After Statement Delete)"},
      {qzptrlabel(env, scott, trigger(scott, emp, "EMP_BI")), "EMP_BI (Before Each Row Insert or Update)"},
      {qzptrlabel(env, scott, trigger(scott, emp, "EMP_AUDIT")), "ADAM.EMP_AUDIT (After Each Row Update or Delete)"},
      {qzptrlabel(env, scott, trigger(scott, table(scott, "EMP_NAMES", true), "NAMES_IO", true)),
       "NAMES_IO (Instead Of Insert)"},
      {qzptylabel(env, scott, point), "POINT (Object Type & Body*)"},
      {qzptylabel(env, scott, type(scott, "NUMS")), "NUMS (VARRAY(10) of NUMBER(8))"},
      {qzptylabel(env, scott, type(scott, "NUMS"), true), "VARRAY(10) of NUMBER(8)"},
      {qzptylabel(env, scott, type(scott, "PTS")), "PTS (Table of ADAM.ADDR_T)"},
      {qzptylabel(env, scott, half), "PTS* (Table of ADAM.ADDR_T)"},
      {qzptylabel(env, scott, draft), "DRAFT_T (Type)"},
      {qzpatlabel(env, scott, point.attributes[1]), "Y (NUMBER(5, 2))"},
      {qzpatlabel(env, scott, point.attributes[1], true), "Y NUMBER(5, 2)"},
      {qzpatlabel(env, scott, qzpat{"S", {"SCOTT", "NUMS", "", 0, 0, 0}}), "S (NUMS: VARRAY(10) of NUMBER(8))"},
      {qzpatlabel(env, scott, qzpat{"S", {"SCOTT", "NUMS", "", 0, 0, 0}}, true), "S NUMS"},
      {qzptmlabel(point.methods[0]), "LEN (Function)"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want);
  // An incomplete type's star is its specification's, never its body's.
  qzpso incompletePoint = point;
  incompletePoint.incomplete = true;
  EXPECT_EQ(qzptylabel(env, scott, incompletePoint), "POINT (Object Type* & Body)");

  // What a column's or attribute's datatype is to the navigator.
  EXPECT_EQ(qzpcotypeclass(env, scott, routes.columns[0].type), kQzpcoClassNone);
  EXPECT_EQ(qzpcotypeclass(env, scott, routes.columns[1].type), kQzpcoClassVarray);
  EXPECT_EQ(qzpcotypeclass(env, scott, routes.columns[2].type), kQzpcoClassObject);
  EXPECT_EQ(qzpcotypeclass(env, scott, qzptd{"ADAM", "ADDR_T", "REF", 0, 0, 0}), kQzpcoClassRef);
  EXPECT_EQ(qzpcotypeclass(env, scott, qzptd{"SCOTT", "PTS", "", 0, 0, 0}), kQzpcoClassTable);
  EXPECT_EQ(qzpcodisplaytype(env, scott, routes.columns[2].type), &point);
  EXPECT_EQ(qzpcodisplaytype(env, scott, routes.columns[1].type), nullptr);  // a VARRAY of NUMBER
  qzpso* addr = qzpcodisplaytype(env, scott, qzptd{"SCOTT", "PTS", "", 0, 0, 0});
  ASSERT_NE(addr, nullptr);
  EXPECT_EQ(addr->name, "ADDR_T");
  // A type's owner that no owner list holds names no type.
  EXPECT_EQ(qzptd2type(env, node(), qzptd{"NOBODY", "POINT", "", 0, 0, 0}), nullptr);
  EXPECT_EQ(qzptd2type(env, node(), qzptd{"", "POINT", "", 0, 0, 0}), nullptr);
}

TEST_F(Labels, MethodDeclarationsKeepSizesAndShowOnlyInDefaults) {
  qzptm p;
  p.name = "P";
  p.kind = 1;
  p.parameters = {{"A", 1, {"", "NUMBER", "", 0, 0, 0}, "0"},
                  {"B", 2, {"", "VARCHAR2", "", 10, 0, 0}, "'X'"},
                  {"C", 0, {"HR", "ADDR_T", "", 0, 0, 0}, "NULL"}};
  EXPECT_EQ(qzptmdecltext(p), "MEMBER PROCEDURE P(A IN NUMBER DEFAULT 0, B OUT VARCHAR2(10), C IN ADDR_T)");
  EXPECT_EQ(qzptmlabel(p), "P (Procedure)");
  qzptm map;
  map.name = "COMPARE_BY_ID";
  map.kind = 3;
  map.returnType = qzptd{"HR", "NUMBER", "", 0, 0, 0};
  EXPECT_EQ(qzptmdecltext(map), "MAP MEMBER FUNCTION COMPARE_BY_ID RETURN NUMBER");
  EXPECT_EQ(qzptmlabel(map), "COMPARE_BY_ID (Map Function)");

  // Methods by name and number, parameters by name; case counts.
  std::vector<qzptm> methods{p, map};
  methods[1].number = 2;
  EXPECT_EQ(qzptmfind(methods, "COMPARE_BY_ID", 2), &methods[1]);
  EXPECT_EQ(qzptmfind(methods, "COMPARE_BY_ID", 1), nullptr);
  EXPECT_EQ(qzptpfind(methods[0], "B"), &methods[0].parameters[1]);
  EXPECT_EQ(qzptpfind(methods[0], "b"), nullptr);
}

TEST(Datatypes, SamenessFollowsOwnersModifiersNamesAndSizes) {
  struct Case {
    qzptd a, b;
    bool same;
  };
  const Case cases[] = {
      {{"", "NUMBER", "", 0, 10, 2}, {"", "NUMBER", "", 0, 10, 2}, true},
      {{"", "NUMBER", "", 0, 10, 2}, {"", "NUMBER", "", 0, 10, 0}, false},
      {{"", "VARCHAR2", "", 30, 0, 0}, {"", "VARCHAR2", "", 20, 0, 0}, false},
      // Without owners the modifiers do not count; with them they do.
      {{"", "NUMBER", "REF", 0, 0, 0}, {"", "NUMBER", "", 0, 0, 0}, true},
      {{"HR", "ADDR_T", "REF", 0, 0, 0}, {"HR", "ADDR_T", "", 0, 0, 0}, false},
      {{"HR", "ADDR_T", "", 0, 0, 0}, {"", "ADDR_T", "", 0, 0, 0}, false},
      {{"HR", "ADDR_T", "", 0, 0, 0}, {"hr", "ADDR_T", "", 0, 0, 0}, false},
      // A descriptor without a name is the same as none, not even itself.
      {{"", "", "", 0, 0, 0}, {"", "", "", 0, 0, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(qzptdissame(c.a, c.b), c.same) << qzptdtext(c.a, true);
  EXPECT_EQ(qzptdtext({"HR", "ADDR_T", "REF", 0, 0, 0}, true), "REF HR.ADDR_T");
  EXPECT_EQ(qzptdtext({"HR", "ADDR_T", "REF", 0, 0, 0}, false), "REF ADDR_T");
}

// A re-read keeps a column whose datatype differs from the row's only where
// sameness does not look (the modifier of a built-in type), and gives one
// whose size differs the row's datatype.
TEST_F(Labels, AColumnTakesADatatypeThatIsNotTheSame) {
  qzpow& scott = owner("SCOTT");
  qzpta& emp = table(scott, "EMP");
  ASSERT_EQ(qzptacsync(env, scott, emp, false), 0u);
  emp.columns[1].type.modifier = "KEPT";
  emp.columns[2].type.precision = 5;
  emp.synced &= ~kQzptaColumns;
  ASSERT_EQ(qzptacsync(env, scott, emp, false), 0u);
  EXPECT_EQ(emp.columns[1].type.modifier, "KEPT");
  EXPECT_EQ(qzpcolabel(env, scott, emp.columns[2]), "SAL (NUMBER(7, 2))");
}

TEST_F(Labels, TriggerStatusAndMessagesAreReadOnDemand) {
  exec("CREATE TRIGGER scott.dept_bad BEFORE INSERT ON scott.dept FOR EACH ROW BEGIN nothing_here := 1; END;");
  qzpow& scott = owner("SCOTT");
  qzpta& dept = table(scott, "DEPT");
  qzptr& bad = trigger(scott, dept, "DEPT_BAD");
  std::size_t from = node().runs.size();
  ASSERT_EQ(qzptrmsync(env, scott, bad), 0u);
  ASSERT_FALSE(bad.messages.empty());
  EXPECT_NE(bad.messages[0].text.find("NOTHING_HERE"), std::string::npos) << bad.messages[0].text;
  // Read once until invalidated.
  ASSERT_EQ(qzptrmsync(env, scott, bad), 0u);
  EXPECT_EQ(runsSince(from), (std::vector<std::string>{"GET_OBJ_ERRORS SCOTT DEPT_BAD TRIGGER"}));

  // The status: the dictionary's, and the trigger's watchers hear of a change.
  qzpta& emp = table(scott, "EMP");
  qzptr& ad = trigger(scott, emp, "EMP_AD");
  int heard = 0;
  ad.listeners.list().add(
      kQzptrEvState,
      [](common::Env&, void* data, std::uint32_t, void*, void*) -> common::MsgCode {
        ++*static_cast<int*>(data);
        return 0;
      },
      &heard);
  ad.state = 1;  // as a stale listing would have it
  from = node().runs.size();
  ASSERT_EQ(qzptrsync(env, scott, emp, ad), 0u);
  EXPECT_EQ(ad.state, 2);
  EXPECT_EQ(heard, 1);
  ASSERT_EQ(qzptrsync(env, scott, emp, ad), 0u);
  EXPECT_EQ(runsSince(from), (std::vector<std::string>{"TRIGGER_STATUS SCOTT EMP EMP_AD"}));
  // The definition brings the status: no status read after it.
  qzptrinvalidate(ad);
  from = node().runs.size();
  ASSERT_EQ(qzptrdefine(env, scott, emp, ad), 0u);
  ASSERT_EQ(qzptrsync(env, scott, emp, ad), 0u);
  EXPECT_EQ(runsSince(from), (std::vector<std::string>{"GET_TRIGGER SCOTT EMP EMP_AD"}));

  // A trigger made here and never stored reads nothing and keeps its star.
  qzptr fresh;
  fresh.owner = "SCOTT";
  fresh.name = "NEW_T";
  fresh.timing = 1;
  fresh.events = 1;
  from = node().runs.size();
  EXPECT_EQ(qzptrsync(env, scott, emp, fresh), 0u);
  EXPECT_EQ(qzptrdefine(env, scott, emp, fresh), 0u);
  EXPECT_EQ(qzptrmsync(env, scott, fresh), 0u);
  EXPECT_TRUE(runsSince(from).empty());
  EXPECT_EQ(qzptrlabel(env, scott, fresh), "NEW_T* (Before Statement Insert)");
}

TEST_F(Labels, AUnitReadsItsGroupsByItsState) {
  qzpow& scott = owner("SCOTT");
  ASSERT_EQ(qzpowssync(env, scott), 0u);
  // Not stored yet: nothing read, the groups stay read and empty.
  qzpso draft;
  draft.name = "HELLO";  // a stored unit's name: still nothing is asked
  draft.kind = 0xC0;
  std::size_t from = node().runs.size();
  ASSERT_EQ(qzpsoattrs(env, scott, draft, kQzpsoSource | kQzpsoErrors | kQzpsoRefs), 0u);
  EXPECT_TRUE(draft.source.empty());
  EXPECT_TRUE(runsSince(from).empty());
  EXPECT_EQ(draft.synced & (kQzpsoSource | kQzpsoErrors | kQzpsoRefs), kQzpsoSource | kQzpsoErrors | kQzpsoRefs);
  // Once described as valid and invalidated, the lines are read.
  draft.state = 1;
  qzpsoinvalidate(draft);
  ASSERT_EQ(qzpsoattrs(env, scott, draft, kQzpsoSource), 0u);
  EXPECT_FALSE(draft.source.empty());

  // An invalid Java class shows no members and asks for none; its resolver
  // is read all the same.
  qzpso cls;
  cls.name = "shapes/Circle";
  cls.kind = 0x1000;
  cls.state = 2;
  cls.java().longName = "shapes/Circle";
  int fieldsHeard = 0;
  cls.listeners.list().add(
      kQzpsoEvFields,
      [](common::Env&, void* data, std::uint32_t, void*, void*) -> common::MsgCode {
        ++*static_cast<int*>(data);
        return 0;
      },
      &fieldsHeard);
  from = node().runs.size();
  ASSERT_EQ(qzpsoattrs(env, scott, cls, kQzpsoFields | kQzpsoJavaMethods | kQzpsoResolver), 0u);
  EXPECT_TRUE(cls.java().fields.empty());
  EXPECT_EQ(fieldsHeard, 1);
  EXPECT_EQ(runsSince(from), (std::vector<std::string>{"PROGUNIT_RESOLVER SCOTT shapes/Circle"}));

  // The whole source: the stored lines joined as they are.
  qzpso& hello = *qzpsoifind(scott, "HELLO", 0xC0);
  const std::optional<std::string> whole = qzpsogsource(env, scott, hello);
  ASSERT_TRUE(whole);
  std::string joined;
  for (const std::string& l : hello.source) joined += l;
  EXPECT_EQ(*whole, joined);
  EXPECT_NE(whole->find("scott.pay.raise_all(1);"), std::string::npos) << *whole;
  qzpso empty;
  empty.name = "NONE";
  empty.kind = 0xC0;
  EXPECT_FALSE(qzpsogsource(env, scott, empty));
}

TEST_F(Labels, NamesAsStatementsWriteThem) {
  qzpow& scott = owner("SCOTT");
  ASSERT_EQ(qzpowssync(env, scott), 0u);
  const std::string me = db().user();
  qzpso lower;
  lower.name = "Mixed";
  lower.kind = 0xC0;
  qzpso reserved;
  reserved.name = "TABLE";
  reserved.kind = 0xC0;
  qzpso cls;
  cls.name = "x/Short";
  cls.kind = 0x1000;
  cls.java().longName = "shapes/Circle";
  EXPECT_EQ(qzpsoqname(scott, *qzpsoifind(scott, "HELLO", 0xC0)), "SCOTT.HELLO");
  EXPECT_EQ(qzpsosqlname(env, *cx, scott, *qzpsoifind(scott, "HELLO", 0xC0)), "SCOTT.HELLO");
  EXPECT_EQ(qzpsosqlname(env, *cx, scott, lower), "SCOTT.\"Mixed\"");
  EXPECT_EQ(qzpsosqlname(env, *cx, scott, reserved), "SCOTT.\"TABLE\"");
  EXPECT_EQ(qzpsosqlname(env, *cx, scott, cls), "SCOTT.\"shapes/Circle\"");
  // The connected user's own units carry no owner; a quote inside is doubled.
  EXPECT_EQ(qzpsosqlname(env, *cx, me, "P", 0xC0), "P");
  EXPECT_EQ(qzpsosqlname(env, *cx, me, "a\"b", 0xC0), "\"a\"\"b\"");
}

// Against a release before 8.0.0 the model asks the older entries.
TEST_F(Labels, AnOlderReleaseReadsTheOlderEntries) {
  db::setServerBanner("Halvec Database Release 7.3.4.0.0 - Production");
  struct Restore {
    ~Restore() { db::setServerBanner({}); }
  } restore;
  qzpow& scott = owner("SCOTT");
  const std::size_t from = node().runs.size();
  qzpta& emp = table(scott, "EMP");
  ASSERT_EQ(qzptacsync(env, scott, emp, false), 0u);
  table(scott, "EMP_NAMES", true);
  EXPECT_EQ(runsSince(from), (std::vector<std::string>{"ALL_DBTABLES_V7 SCOTT", "ALL_COLUMNS_V7 SCOTT EMP",
                                                       "ALL_DBVIEWS_V7 SCOTT"}));
  // Relational tables only, columns in name order.
  EXPECT_EQ(qzptafind(scott, "PLACES", false), nullptr);
  ASSERT_EQ(emp.columns.size(), 4u);
  EXPECT_EQ(emp.columns[0].name, "DEPTNO");
}

}  // namespace
