// Every entry of the dictionary package QNT_QZ run against the fixture
// database: the rows each hands to native code, in order; and the refusal
// of ids that name no object of the right kind.
#include <functional>

#include "dbobjects/qzddecall.h"
#include "dbobjects/qzddekind.h"
#include "dbobjects_fixture.h"
#include "engine/vm.h"

namespace {

using builtin::HandleKind;
using Lines = std::vector<std::string>;

// An absent datatype prints as a dash, so a row without one still has a word in that place, as in
// "type POINT 3 2 1 0 - 0".
std::string typeText(const std::unique_ptr<qz::qzptd>& t) { return t ? qz::qzptdtext(*t, true) : "-"; }
// Keeps the number of words in a line fixed when a field is empty: a relational table prints as
// "table DEPT - -", an object table as "table PLACES SCOTT POINT".
std::string orDash(std::string_view s) { return s.empty() ? "-" : std::string(s); }

// Writes every row it gets as one line; refuses the row numbered `refuseAt`.
class Recorder : public qz::qzddesink,
                 public qz::qzddeunittarget,
                 public qz::qzddetriggertarget,
                 public qz::qzddemsgtarget {
 public:
  // Holds one line for each callback, in the order the calls came, with a refused row's line
  // included.
  Lines lines;
  std::size_t refuseAt = 0;  // 1-based; 0 never

  // The line is stored before the count is compared, so the refused row is recorded too. The count
  // is at least 1 by then, which is why a refuseAt of 0 matches no row. A result of 1 refuses the
  // row and 0 accepts it.
  int add(std::string line) {
    lines.push_back(std::move(line));
    return lines.size() == refuseAt ? 1 : 0;
  }
  int owner(qz::qzddecontext*, std::string_view n) override { return add("owner " + std::string(n)); }
  // The kind prints in decimal although the code writes its bits in hex: 0xC0 shows as 192, 0x30
  // as 48, 0x400 as 1024, 0x1000 as 4096 and 0x2000 as 8192.
  int unit(qz::qzddecontext*, const qz::qzddeunitrow& r) override {
    return add("unit " + std::string(r.owner) + " " + std::string(r.name) + " " + std::to_string(r.kind) + " " +
               std::to_string(r.valid));
  }
  // Timing and events stay numbers. EMP_BI gives "9 3", where 9 is also what qzddetconstant
  // returns for "before each row".
  int trigger(qz::qzddecontext*, const qz::qzddetriggerrow& r) override {
    return add("trigger " + std::string(r.owner) + " " + std::string(r.name) + " " + std::to_string(r.timing) + " " +
               std::to_string(r.events) + " " + std::string(r.tableOwner) + "." + std::string(r.tableName) + " " +
               std::to_string(r.enabled));
  }
  int table(qz::qzddecontext*, std::string_view n, std::string_view o, std::string_view t) override {
    return add("table " + std::string(n) + " " + orDash(o) + " " + orDash(t));
  }
  int view(qz::qzddecontext*, std::string_view n, std::string_view o, std::string_view t) override {
    return add("view " + std::string(n) + " " + orDash(o) + " " + orDash(t));
  }
  // The datatype comes as a reference to its owning pointer. The recorder only reads it and does
  // not move it out, so freeing it stays with the calling side; the tests count live Datatype
  // handles afterwards to check that.
  int column(qz::qzddecontext*, std::string_view n, std::unique_ptr<qz::qzptd>& t) override {
    return add("column " + std::string(n) + " " + typeText(t));
  }
  int grantee(qz::qzddecontext*, std::string_view n) override { return add("grantee " + std::string(n)); }
  // The element datatype and the upper bound carry something for a collection, as in "type NUMS 4
  // 0 0 0 NUMBER(8) 10"; an object type such as POINT shows a dash and 0 there.
  int type(qz::qzddecontext*, const qz::qzddetyperow& r, std::unique_ptr<qz::qzptd>& e) override {
    return add("type " + std::string(r.name) + " " + std::to_string(r.kind) + " " + std::to_string(r.attributes) +
               " " + std::to_string(r.methods) + " " + std::to_string(r.incomplete) + " " + typeText(e) + " " +
               std::to_string(r.upperBound));
  }
  int attribute(qz::qzddecontext*, std::string_view n, std::unique_ptr<qz::qzptd>& t) override {
    return add("attribute " + std::string(n) + " " + typeText(t));
  }
  int method(qz::qzddecontext*, std::string_view n, std::int32_t no, int kind) override {
    return add("method " + std::string(n) + " " + std::to_string(no) + " " + std::to_string(kind));
  }
  int javaPackage(qz::qzddecontext*, std::string_view o, std::string_view n, std::string_view f) override {
    return add("jpackage " + std::string(o) + " " + std::string(n) + " " + std::string(f));
  }
  // A stored unit's groups.
  int setStatus(bool valid) override { return add("status " + std::to_string(valid)); }
  // The text is kept as it comes, line end included, so the expected rows show that each line but
  // the last of TWICE ends in a newline.
  int appendSource(std::string_view line) override { return add("line " + std::string(line)); }
  int appendError(std::int32_t l, std::int32_t c, std::string_view t) override {
    return add("error " + std::to_string(l) + " " + std::to_string(c) + " " + std::string(t));
  }
  // The last number tells the direction: the PROGUNIT_REFBY rows carry 2 and the PROGUNIT_REFS
  // rows carry 1.
  int appendUnit(std::string_view o, std::string_view n, std::uint32_t kind, int dir) override {
    return add("ref " + std::string(o) + " " + std::string(n) + " " + std::to_string(kind) + " " + std::to_string(dir));
  }
  // The modifier text stands in brackets because it can hold several words, as in "[public static
  // final]", or none.
  int javaUnit(qz::qzddecontext*, const qz::qzddejunitrow& r) override {
    return add("jclass " + std::string(r.owner) + " " + std::string(r.objectName) + " " + std::string(r.longName) +
               " " + std::to_string(r.kind) + " " + std::to_string(r.valid) + " [" + std::string(r.modifierText) +
               "] " + std::to_string(r.modifiers) + " " + std::to_string(r.properties));
  }
  int setSuperclass(std::string_view n) override { return add("extends " + std::string(n)); }
  int appendSuperinterface(std::string_view n) override { return add("implements " + std::string(n)); }
  int setModifiers(std::string_view t, std::int32_t m, bool p) override {
    return add("modifiers [" + std::string(t) + "] " + std::to_string(m) + " " + std::to_string(p));
  }
  int setResolver(std::string_view t) override { return add("resolver " + std::string(t)); }
  int appendField(const qz::qzddefieldrow& f) override {
    return add("field " + std::string(f.name) + " " + std::string(f.type) + " " + std::string(f.further) + " [" +
               std::string(f.modifierText) + "] " + std::to_string(f.modifiers) + " " + std::to_string(f.flags));
  }
  // A constructor has no return type, so Circle prints a dash there. The last dash means that the
  // method declares no exceptions.
  int appendMethod(const qz::qzddemethodrow& m) override {
    return add("jmethod " + std::string(m.name) + " " + orDash(m.returnType) + " " + std::string(m.further) + " [" +
               std::string(m.modifierText) + "] " + std::to_string(m.modifiers) + " " + std::to_string(m.flags) + " " +
               std::string(m.parameters) + " " + orDash(m.exceptions));
  }
  // A trigger's.
  int define(const qz::qzddetriggertext& t) override {
    // Only the presence of a body is recorded, as 1 or 0, so the expected row need not repeat the
    // trigger's text.
    return add("define " + std::to_string(t.timing) + " " + std::to_string(t.events) + " " + std::to_string(t.enabled) +
               " [" + std::string(t.condition) + "] [" + std::string(t.newClause) + "] [" + std::string(t.oldClause) +
               "] " + std::to_string(!t.body.empty()));
  }
  // Prints the same first word as column() but no datatype, so GET_TRIGGER gives "column SAL"
  // where ALL_COLUMNS gives "column SAL NUMBER(7, 2)".
  int appendColumn(std::string_view n) override { return add("column " + std::string(n)); }
  // Message lists share the line format of unit errors, so GET_OBJ_ERRORS and PROGUNIT_ERRORS can
  // expect the same text for the same error in PAY.
  int append(std::int32_t l, std::int32_t c, std::string_view t) override { return appendError(l, c, t); }
};

class QntQz : public dbobjfx::DictionaryTest {};

// One run of one entry. An entry may have several cases with different arguments.
struct Case {
  const char* entry;
  // Adds the arguments in the order of the entry's parameters, because they are matched by
  // position.
  std::function<void(qz::qzddecall&, Recorder&)> args;
  Lines rows;
};

// Adds the two arguments that open every listing entry: the row callback, then the context. The
// template argument selects which of the recorder's four bases is handed over, and it has to fit
// the handle kind. A null context is accepted.
void listing(qz::qzddecall& c, Recorder& r) {
  c.object<qz::qzddesink>(HandleKind::RowCallback, &r);
  c.object<qz::qzddecontext>(HandleKind::RowContext, nullptr);
}
// The names are captured by value because the returned function is kept in a Case and runs after
// this call has returned. They follow the callback and the context.
auto listingWith(std::vector<std::string> names) {
  return [names](qz::qzddecall& c, Recorder& r) {
    listing(c, r);
    for (const std::string& n : names) c.name(n);
  };
}
// owner, name, object-type number, then the unit.
auto unitEntry(std::string name, int type) {
  // The number chooses between units of one name. PAY with 11 is the body, kind 8, whose unit row
  // ends in 0, so PROGUNIT_STATUS answers "status 0"; PAY with 9 is the specification.
  return [name, type](qz::qzddecall& c, Recorder& r) {
    c.name("SCOTT");
    c.name(name);
    c.number(type);
    c.object<qz::qzddeunittarget>(HandleKind::StoredUnit, &r);
  };
}
// The table is fixed because both triggers used here, EMP_BI and EMP_AD, are on EMP. EMP_AD's row
// in ALL_TRIGS ends in 0, which agrees with the "status 0" from TRIGGER_STATUS.
auto triggerEntry(std::string name) {
  return [name](qz::qzddecall& c, Recorder& r) {
    c.name("SCOTT");
    c.name("EMP");
    c.name(name);
    c.object<qz::qzddetriggertarget>(HandleKind::Trigger, &r);
  };
}

TEST_F(QntQz, EveryEntryHandsItsRowsOver) {
  // The plain form, without Java.
  const Lines scottUnits = {"unit SCOTT HELLO 192 1", "unit SCOTT NUMS 1024 1", "unit SCOTT PAY 4 1",
                            "unit SCOTT PAY 8 0",     "unit SCOTT POINT 1024 1", "unit SCOTT TWICE 48 1"};
  // Arguments give object-type numbers while rows give kinds: 7 is 192, 8 is 48, 9 is 4, 11 is 8,
  // 28 is 8192 and 29 is 4096. A unit added to the fixture schema has to be added to every listing
  // here that would show it.
  const Case cases[] = {
      // SYSTEM owns the library tables every user may read.
      {"ALL_OBJ_OWNERS", listing, {"owner SCOTT", "owner SYSTEM"}},
      // The Java form: Java objects by their long names, and the server's Java packages.
      {"ALL_PROGUNITS", listing,
       {"unit SCOTT Greeter 8192 1", "unit SCOTT Greeter 4096 1", "unit SCOTT HELLO 192 1", "unit SCOTT NUMS 1024 1",
        "unit SCOTT PAY 4 1", "unit SCOTT PAY 8 0", "unit SCOTT POINT 1024 1", "unit SCOTT TWICE 48 1",
        "unit SCOTT shapes/Circle 8192 1", "unit SCOTT shapes/Circle 4096 1", "unit SYS DB_JAVA 4 1",
        "unit SYSTEM QNT_QZ_REFLECTION 4 1"}},
      {"SOME_PROGUNITS",
       [](qz::qzddecall& c, Recorder& r) {
         listing(c, r);
         // The entry takes six numbers, and 0 fills the places left over. Here 9, 11 and 7 let
         // through kinds 4, 8 and 192, so TWICE with 48 drops out. The rows come by owner and
         // name, not in the order of the numbers.
         for (int t : {9, 11, 7, 0, 0, 0}) c.number(t);
       },
       {"unit SCOTT HELLO 192 1", "unit SCOTT PAY 4 1", "unit SCOTT PAY 8 0", "unit SYS DB_JAVA 4 1",
        "unit SYSTEM QNT_QZ_REFLECTION 4 1"}},
      {"USER_PROGUNITS", listingWith({"SCOTT"}), scottUnits},
      {"SOME_USER_PROGUNITS",
       [](qz::qzddecall& c, Recorder& r) {
         listingWith({"SCOTT"})(c, r);
         // With 28 but not 29, each Java name appears once, as its source row with 8192; the class
         // rows with 4096 stay out.
         for (int t : {28, 8, 0, 0, 0, 0}) c.number(t);
       },
       {"unit SCOTT Greeter 8192 1", "unit SCOTT TWICE 48 1", "unit SCOTT shapes/Circle 8192 1"}},
      {"ALL_JAVA_PACKAGES", listing, {"jpackage SCOTT shapes shapes"}},
      {"USER_JAVA_PACKAGES", listingWith({"SCOTT", ""}), {"jpackage SCOTT shapes shapes"}},
      {"USER_JAVA_PACKAGES", listingWith({"SCOTT", "shapes"}), {}},
      {"USER_PKG_PROGUNITS", listingWith({"SCOTT", ""}), {"jclass SCOTT Greeter Greeter 4096 1 [public] 1 0"}},
      {"USER_PKG_PROGUNITS", listingWith({"SCOTT", "shapes"}),
       {"jclass SCOTT shapes/Circle shapes/Circle 4096 1 [public] 1 0"}},
      {"PROGUNIT_STATUS", unitEntry("PAY", 11), {"status 0"}},
      {"PROGUNIT_SRCLINES", unitEntry("TWICE", 8),
       {"line function scott.twice(n number) return number is\n", "line begin\n", "line   return n * 2;\n",
        "line end;"}},
      {"PROGUNIT_ERRORS", unitEntry("PAY", 11), {"error 4 5 no declaration found for this name: UNDEFINED_THING"}},
      {"PROGUNIT_REFBY", unitEntry("PAY", 9), {"ref SCOTT HELLO 192 2", "ref SCOTT PAY 8 2"}},
      {"PROGUNIT_REFS", unitEntry("HELLO", 7), {"ref SCOTT PAY 4 1"}},
      // A Java source's text comes in pieces put together into lines.
      {"PROGUNIT_SRCLINES", unitEntry("Greeter", 28),
       {"line  public class Greeter { public static String hi() { return \"hi\"; } }"}},
      {"PROGUNIT_MODIFIERS", unitEntry("shapes/Circle", 29), {"modifiers [public] 1 0"}},
      {"PROGUNIT_RESOLVER", unitEntry("Greeter", 28), {}},
      {"PROGUNIT_RESOLVER", unitEntry("shapes/Circle", 28), {"resolver ((* scott)(* public))"}},
      {"PROGUNIT_SUPERS", unitEntry("shapes/Circle", 29), {"extends java.lang.Object", "implements java.lang.Comparable"}},
      {"PROGUNIT_FIELDS", unitEntry("shapes/Circle", 29),
       {"field PI double D [public static final] 25 1", "field r double D [private] 2 0"}},
      {"PROGUNIT_METHODS", unitEntry("shapes/Circle", 29),
       {"jmethod Circle - (D)V [public] 1 1 (double) -", "jmethod area double ()D [public] 1 0 () -",
        "jmethod compareTo int (Lshapes/Circle;)I [public] 1 0 (shapes.Circle) -",
        "jmethod check void (I)V [protected static] 12 4 (int) java.io.IOException"}},
      // A source has no class members; an unknown class has nothing.
      {"PROGUNIT_METHODS", unitEntry("Greeter", 28), {}},
      {"PROGUNIT_FIELDS", unitEntry("shapes/Square", 29), {}},
      {"ALL_TRIGS", listingWith({"SCOTT", "EMP"}),
       {"trigger SCOTT EMP_AD 2 4 SCOTT.EMP 0", "trigger SCOTT EMP_BI 9 3 SCOTT.EMP 1"}},
      {"ALL_DBTABLES", listingWith({"SCOTT"}),
       {"table DEPT - -", "table EMP - -", "table PLACES SCOTT POINT", "table ROUTES - -"}},
      // The older servers' form lists relational tables only.
      {"ALL_DBTABLES_V7", listingWith({"SCOTT"}), {"table DEPT - -", "table EMP - -", "table ROUTES - -"}},
      {"GET_TRIGGER", triggerEntry("EMP_BI"), {"define 9 3 1 [n.sal > 0] [NEW AS N] [OLD AS O] 1", "column SAL"}},
      {"ALL_COLUMNS", listingWith({"SCOTT", "EMP"}),
       {"column EMPNO NUMBER(4)", "column ENAME VARCHAR2(10)", "column SAL NUMBER(7, 2)", "column DEPTNO NUMBER(2)"}},
      {"ALL_COLUMNS", listingWith({"SCOTT", "ROUTES"}),
       {"column ID NUMBER(4)", "column STOPS SCOTT.NUMS", "column ORIGIN SCOTT.POINT"}},
      {"ALL_COLUMNS_V7", listingWith({"SCOTT", "EMP"}),
       {"column DEPTNO NUMBER(2)", "column EMPNO NUMBER(4)", "column ENAME VARCHAR2(10)", "column SAL NUMBER(7, 2)"}},
      {"TRIGGER_STATUS", triggerEntry("EMP_AD"), {"status 0"}},
      {"PROGUNIT_GRANTEES", listingWith({"SCOTT", "EMP"}), {"grantee ADAM"}},
      {"ALL_DBVIEWS", listingWith({"SCOTT"}), {"view EMP_NAMES - -", "view RICH - -"}},
      {"ALL_DBVIEWS_V7", listingWith({"SCOTT"}), {"view EMP_NAMES - -", "view RICH - -"}},
      {"ALL_DBTYPES", listingWith({"SCOTT"}), {"type NUMS 4 0 0 0 NUMBER(8) 10", "type POINT 3 2 1 0 - 0"}},
      {"ALL_TY_ATTRS", listingWith({"SCOTT", "POINT"}), {"attribute X NUMBER", "attribute Y NUMBER(5, 2)"}},
      {"ALL_TY_METHODS", listingWith({"SCOTT", "POINT"}), {"method LEN 1 2"}},
      {"GET_OBJ_ERRORS",
       [](qz::qzddecall& c, Recorder& r) {
         // This entry takes the type as a word, PACKAGE BODY, where the PROGUNIT entries take the
         // number 11.
         for (const char* n : {"SCOTT", "PAY", "PACKAGE BODY"}) c.name(n);
         c.object<qz::qzddemsgtarget>(HandleKind::MessageList, &r);
       },
       {"error 4 5 no declaration found for this name: UNDEFINED_THING"}},
  };
  for (const Case& k : cases) {
    // Cases of the same entry share this trace, so a failure among them is told apart by its rows.
    SCOPED_TRACE(k.entry);
    // Declared outside the inner block because the call holds a pointer to it and its lines are
    // read after the call has ended. A new one for each case keeps rows from mixing.
    Recorder rec;
    {
      // The block ends the call before the handles are counted, since its handles live as long as
      // it does.
      qz::qzddecall call(packages());
      k.args(call, rec);
      const engine::vm::RunResult r = call.run(vm(), k.entry);
      // A failed run does not stop the loop, so the remaining cases are still tried.
      EXPECT_EQ(r.state, engine::vm::RunState::Finished) << r.message;
    }
    // Whole lists are compared, so a missing, extra or misplaced row fails the case.
    EXPECT_EQ(rec.lines, k.rows);
    // Nothing of the call stays in the handle table.
    for (HandleKind kind : {HandleKind::RowCallback, HandleKind::RowContext, HandleKind::StoredUnit,
                            HandleKind::Trigger, HandleKind::MessageList, HandleKind::Datatype})
      EXPECT_EQ(packages().handles().live(kind), 0u);
  }
}

TEST_F(QntQz, FunctionsAndInitAnswerForADatabaseWithJava) {
  // VCOMPARE_GE is the body's: a block calls it as the body does.
  const auto r = engine_->run(
      "DECLARE\n"
      "  PROCEDURE SHOW(V VARCHAR2) IS\n"
      "  BEGIN\n"
      "    IF QNT_QZ.VCOMPARE_GE(V) THEN TEXT_IO.PUT_LINE(V || ' yes'); ELSE TEXT_IO.PUT_LINE(V || ' no'); END IF;\n"
      "  EXCEPTION WHEN OTHERS THEN TEXT_IO.PUT_LINE(V || ' ' || SQLCODE);\n"
      "  END;\n"
      "BEGIN SHOW('8.1.5.0.0'); SHOW('99.0'); SHOW('none'); END;");
  ASSERT_EQ(r.state, engine::vm::RunState::Finished) << r.message;
  // The answers place the database's version at or above 8.1.5.0.0 and below 99.0. The text "none"
  // is no version and raises an error, which SHOW catches itself and prints, so the block still
  // finishes.
  EXPECT_EQ(engine_->output(), "8.1.5.0.0 yes\n99.0 no\nnone -302000\n");
  // The database is made with its two Java packages.
  {
    qz::qzddecall call(packages());
    // The returned position serves twice: it tells run() where the function's result goes, and
    // integer() where to read it.
    const std::size_t result = call.out(1);
    ASSERT_EQ(call.run(vm(), "IS_JAVA_PRESENT", result).state, engine::vm::RunState::Finished);
    EXPECT_EQ(call.integer(result), 1);
  }
  qz::qzddecall call(packages());
  // The two positions are taken from left to right, so version is INIT's first argument and error
  // its second. Swapping them would swap the values read below.
  const std::size_t version = call.out(0), error = call.out(0);
  // Nothing reads this third argument, but its place must be filled for the call to match INIT's
  // parameters.
  call.out(4, 1024);
  ASSERT_EQ(call.run(vm(), "INIT").state, engine::vm::RunState::Finished);
  EXPECT_EQ(call.integer(version), 1);
  EXPECT_EQ(call.integer(error), 0);
}

TEST_F(QntQz, IdsThatNameNoObjectOfTheKindAreRefused) {
  Recorder rec;
  struct Bad {
    const char* what;
    // Fills only the first argument, the callback's place; the loop adds a valid context after it,
    // so the callback alone can cause the refusal.
    std::function<void(qz::qzddecall&)> callback;
  };
  // The second id belongs to a live handle and fails only by its kind. The third shows that a null
  // callback is refused, although a null context is accepted.
  const Bad bad[] = {
      {"made up", [](qz::qzddecall& c) { c.number(12345); }},
      {"wrong kind", [&rec](qz::qzddecall& c) { c.object<qz::qzddeunittarget>(HandleKind::StoredUnit, &rec); }},
      {"NULL", [](qz::qzddecall& c) { c.object<qz::qzddesink>(HandleKind::RowCallback, nullptr); }},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    qz::qzddecall call(packages());
    b.callback(call);
    call.object<qz::qzddecontext>(HandleKind::RowContext, nullptr);
    // A bad id ends the run with the same error number as a row that the callback refuses.
    EXPECT_EQ(call.run(vm(), "ALL_OBJ_OWNERS").number, qz::kQzddeRowFailed);
  }
  // A stale id: the call that made it has ended.
  builtin::HandleId stale = 0;
  {
    qz::qzddecall first(packages());
    first.object<qz::qzddesink>(HandleKind::RowCallback, &rec);
    // The id is copied while its call is still alive. The calls of the loop have ended, so the
    // first callback id in the table is this one.
    stale = packages().handles().ids(HandleKind::RowCallback).at(0);
  }
  qz::qzddecall call(packages());
  // Passed as a plain number, so that no new callback handle is made that could make the id valid
  // again.
  call.number(stale);
  call.object<qz::qzddecontext>(HandleKind::RowContext, nullptr);
  EXPECT_EQ(call.run(vm(), "ALL_OBJ_OWNERS").number, qz::kQzddeRowFailed);
  // The recorder outlives every call here, so a row delivered through the stale id would show up
  // as a line.
  EXPECT_TRUE(rec.lines.empty());
}

TEST_F(QntQz, ARefusedRowEndsTheRunAfterTheRowsBefore) {
  Recorder rec;
  // EMP has four columns: EMPNO and ENAME are accepted, SAL is refused, and DEPTNO must not
  // arrive.
  rec.refuseAt = 3;
  {
    qz::qzddecall call(packages());
    listingWith({"SCOTT", "EMP"})(call, rec);
    EXPECT_EQ(call.run(vm(), "ALL_COLUMNS").number, qz::kQzddeRowFailed);
  }
  // Three and not two, because the recorder stores a row before refusing it; a fourth line would
  // mean that the run went on.
  EXPECT_EQ(rec.lines.size(), 3u);
  // The refused row's datatype and any made after it are freed.
  EXPECT_EQ(packages().handles().live(HandleKind::Datatype), 0u);
}

// A plain test without the fixture, because these conversions need no database.
TEST(QzddeKinds, ConversionTables) {
  struct Num {
    std::int32_t number;
    std::uint32_t kind;
  };
  // The last pair shows the fallback: 30 has no kind of its own and gives 1, as a type word that
  // is not recognised does below.
  for (const Num& n : {Num{7, 0xC0}, Num{8, 0x30}, Num{9, 0x4}, Num{11, 0x8}, Num{13, 0x400}, Num{14, 0x800},
                       Num{28, 0x2000}, Num{29, 0x1000}, Num{30, 1}}) {
    EXPECT_EQ(qz::qzddeobjkind(n.number), n.kind) << n.number;
  }
  // The way back is not a plain inverse. The single bits 0x80 and 0x20 still give 7 and 8, but
  // 0x40 and 0x10 alone give 0, and so does 0xC4, which mixes two kinds. Thus 0x80 becomes 7, and
  // 7 becomes 0xC0.
  for (const Num& n : {Num{7, 0xC0}, Num{7, 0x80}, Num{8, 0x20}, Num{8, 0x30}, Num{0, 0x40}, Num{0, 0x10},
                       Num{0, 0xC4}, Num{28, 0x2000}}) {
    EXPECT_EQ(qz::qzddeobjnum(n.kind), n.number) << n.kind;
  }
  EXPECT_EQ(qz::qzddetypecode("PACKAGE BODY"), 0x8u);
  EXPECT_EQ(qz::qzddetypecode("package body"), 1u);  // exact comparison
  // The bit 0x80 alone has no word, although it has the number 7 above.
  EXPECT_EQ(qz::qzddetypeword(0x80), "");
  EXPECT_EQ(qz::qzddetconstant("before each row"), 9);
  // A trailing space is enough to prevent a match, and text without a match gives 0.
  EXPECT_EQ(qz::qzddetconstant("BEFORE EACH ROW "), 0);
  EXPECT_EQ(qz::qzddegconstant("DELETE OR UPDATE"), 0);
  EXPECT_EQ(qz::qzddegconstant("update or delete"), 6);
  // Text and number do not round-trip: 6 is written as DELETE OR UPDATE, which reads back as 0,
  // while "update or delete" reads as 6.
  EXPECT_EQ(qz::qzddegstring(6), "DELETE OR UPDATE");
  EXPECT_EQ(qz::qzddegstring(0), "");
  // Like 0, the value 8 has no event text and gives an empty string, not an error.
  EXPECT_EQ(qz::qzddegstring(8), "");
  EXPECT_TRUE(qz::qzddeenabled("enabled"));
  EXPECT_FALSE(qz::qzddeenabled("DISABLED"));
}

}  // namespace
