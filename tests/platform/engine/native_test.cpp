// Native calls: INTERFACE rows (specification first, then body), the typed
// accessors and their mode rules, exceptions raised into the caller, entry
// runs with argument buffers, and the run-time checks of hand-built code.
#include "engine/native.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/compile.h"
#include "engine/vm.h"
#include "unit_map.h"

namespace engine::vm {
namespace {

using native::EntryArgument;
using native::ExternalType;
using native::NativeCall;
using native::NativeTable;

using Units = enginefx::UnitMap;

constexpr std::string_view kSpec = R"(PACKAGE nat IS
  FUNCTION twice(n NUMBER) RETURN NUMBER;
  PRAGMA INTERFACE (C, twice, nat_twice);
  PROCEDURE split(s VARCHAR2, head OUT VARCHAR2, n IN OUT HVS_INTEGER);
  PRAGMA INTERFACE (C, split, nat_split);
  PROCEDURE probe(s VARCHAR2, o OUT VARCHAR2, nat OUT NATURAL);
  PRAGMA INTERFACE (C, probe, nat_probe);
  FUNCTION next_day(d DATE, flag BOOLEAN) RETURN DATE;
  PRAGMA INTERFACE (C, next_day, nat_next_day);
  PROCEDURE fail(n NUMBER);
  PRAGMA INTERFACE (C, fail, nat_fail);
  PROCEDURE late;
  PROCEDURE beyond;
  PRAGMA INTERFACE (C, beyond, nat_beyond);
  FUNCTION whole(x NUMBER, n OUT HVS_INTEGER) RETURN NUMBER;
  PRAGMA INTERFACE (C, whole, nat_whole);
  boom EXCEPTION;
  PRAGMA EXCEPTION_INIT (boom, -300500);
END;)";
// The body binds LATE to the row after the specification's seven.
constexpr std::string_view kBody = R"(PACKAGE BODY nat IS
  PRAGMA INTERFACE (C, late, nat_late);
END;)";

// Gives a test a session with the NAT natives and a SINK.LINE that collects output. The natives
// capture this and leave what they saw in the members below, so a test runs a block first and then
// compares lines and the flags.
class NativeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeTable t(8);
    t[0] = [](NativeCall& c) {
      core::Number n;
      // Arguments count from 0 and the result has an index of its own. A NULL argument makes
      // getNumber return false, so the result stays unwritten and the caller gets NULL.
      if (c.getNumber(0, n)) c.setNumber(c.resultIndex(), n.mul(core::Number::fromInt64(2)).value());
    };
    t[1] = [](NativeCall& c) {
      std::string s;
      std::int32_t n = 0;
      if (c.getText(0, s)) c.setText(1, s.substr(0, 1));
      if (c.getInteger(2, n)) c.setInteger(2, n + static_cast<std::int32_t>(s.size()));
    };
    t[2] = [this](NativeCall& c) {
      std::string ignored;
      // An OUT argument holds no incoming value: the caller's 'old' cannot be read here, so
      // getText fails and isNull is true. Writing the IN argument 0 reports 0, so it is passed
      // over without a raise.
      outReadsNull = !c.getText(1, ignored) && c.isNull(1);
      inSetIgnored = c.setText(0, "changed") == 0;
      c.setText(1, "written");
      rangeError = c.setInteger(2, -1);  // NATURAL: refused and raised
    };
    t[3] = [](NativeCall& c) {
      core::Date d;
      bool flag = false;
      if (!c.getDate(0, d) || !c.getBoolean(1, flag)) {
        c.setNull(c.resultIndex());
        return;
      }
      c.setDate(c.resultIndex(), d.addSeconds(flag ? 86400 : 0).value());
    };
    t[4] = [](NativeCall& c) {
      std::int32_t n = 0;
      c.getInteger(0, n);
      c.raise(n);
      c.raise(1);  // the first raise wins
    };
    t[5] = [this](NativeCall& c) {
      ++beyondCalls;
      context = c.context();
    };
    // The integer path: what it reads, and the same value written back.
    t[6] = [this](NativeCall& c) {
      std::int64_t v = 0;
      // getWhole returns false for NULL, fractions and numbers not held as integers. Recording
      // raised() apart from a plain refusal lets the test show that the refusal raises nothing.
      if (!c.getWhole(0, v)) {
        wholeReads.push_back(c.raised() ? "raised" : "not whole");
        c.setNull(c.resultIndex());
        return;
      }
      wholeReads.push_back(std::to_string(v));
      // 0 means the result took the value; the same value then goes to the OUT argument, where the
      // narrower HVS_INTEGER may still refuse it.
      if (c.setWhole(c.resultIndex(), v) == 0) c.setWhole(1, v);
    };
    t[7] = [this](NativeCall&) { lateCalled = true; };
    session.registerNatives("NAT", "", std::move(t));
    session.setNativeContext(0x5eed);
    session.addNative("SINK", "LINE", [this](std::span<Value> a, Value&) {
      lines.push_back(toText(a[0]));
      return 0;
    });
    load("PACKAGE sink IS PROCEDURE line(s VARCHAR2); END;");
    load(kSpec);
    load(kBody);
  }
  // Compiles against units, so a text can use the packages loaded before it, and hands the unit to
  // the session. A failed compile is recorded and gives null; EXPECT is used because ASSERT needs
  // a function returning void.
  const Proto* load(std::string_view text) {
    CompileResult r = compileUnit({}, text, {}, CompileOptions{}, &units);
    EXPECT_FALSE(r.hasErrors()) << text << (r.diagnostics.empty() ? std::string() : formatDiagnostic(r.diagnostics[0]));
    if (r.hasErrors()) return nullptr;
    // Bodies and blocks are left out of units: a package body carries the same name as its
    // specification and would replace it there, hiding the declarations that callers compile
    // against.
    if ((r.unit->kind & (kUnitPackageBody | kUnitBlock)) == 0) units.units[r.unit->name] = r.unit;
    std::string error;
    const Proto* main = session.load(r.unit, error);
    EXPECT_EQ(error, "") << text;
    return main;
  }
  // Compiles the block anew, so its call sites start unbound. A test that needs bound sites to
  // carry over calls load once and runs the same Proto again.
  RunResult run(std::string_view block) { return session.run(load(block)); }

  Session session;
  Units units;
  std::vector<std::string> lines;
  bool outReadsNull = false;
  bool inSetIgnored = false;
  int rangeError = 0;
  int beyondCalls = 0;
  bool lateCalled = false;
  std::uintptr_t context = 0;
  std::vector<std::string> wholeReads;
};

TEST_F(NativeTest, RowsReadAndWriteArguments) {
  RunResult r = run(R"(DECLARE h VARCHAR2(5); n HVS_INTEGER := 10; BEGIN
    sink.line(nat.twice(21));
    sink.line(NVL(TO_CHAR(nat.twice(NULL)), 'null'));
    nat.split('abc', h, n);
    sink.line(h || ' ' || n);
    sink.line(TO_CHAR(nat.next_day(TO_DATE('2024-02-28', 'YYYY-MM-DD'), TRUE), 'YYYY-MM-DD'));
    nat.beyond;
    nat.late;
  END;)");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(lines, (std::vector<std::string>{"42", "null", "a 13", "2024-02-29"}));
  EXPECT_EQ(beyondCalls, 1);
  EXPECT_EQ(context, 0x5eedu);
  EXPECT_TRUE(lateCalled);
}

TEST_F(NativeTest, ModeRulesAndRefusedWrites) {
  RunResult r = run(R"(DECLARE o VARCHAR2(10) := 'old'; k NATURAL := 3; BEGIN
    nat.probe('in', o, k);
  EXCEPTION WHEN VALUE_ERROR THEN sink.line('refused ' || o || ' ' || k);
  END;)");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_TRUE(outReadsNull);
  EXPECT_TRUE(inSetIgnored);
  EXPECT_EQ(rangeError, kValueError);
  // The raise leaves the actuals as they were.
  EXPECT_EQ(lines, std::vector<std::string>{"refused old 3"});
}

// Whole numbers held as integers skip the decimal form; everything else
// is refused without a raise, for the caller's general path. A write goes
// through the declared type's checks like any other.
TEST_F(NativeTest, WholeNumbersTakeTheIntegerPath) {
  // 42 and the lowest 32-bit value fit both the result and n. 2.5, 1E40 and NULL take the refused
  // path, which leaves n unwritten and so NULL. Then n is set to 7, so that the last call, whose
  // value fits 64 bits but not 32, can show n unchanged.
  RunResult r = run(R"(DECLARE n HVS_INTEGER := 1; BEGIN
    sink.line(nat.whole(42, n) || ' ' || n);
    sink.line(nat.whole(-2147483648, n) || ' ' || n);
    sink.line(NVL(TO_CHAR(nat.whole(2.5, n)), 'null') || ' ' || NVL(TO_CHAR(n), 'null'));
    sink.line(NVL(TO_CHAR(nat.whole(1E40, n)), 'null'));
    sink.line(NVL(TO_CHAR(nat.whole(NULL, n)), 'null'));
    n := 7;
    sink.line(nat.whole(9000000000000000000, n));
  EXCEPTION WHEN VALUE_ERROR THEN sink.line('refused ' || n);
  END;)");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(wholeReads, (std::vector<std::string>{"42", "-2147483648", "not whole", "not whole", "not whole",
                                                  "9000000000000000000"}));
  // The NUMBER result takes the large value; the HVS_INTEGER OUT argument
  // refuses it, and the raise leaves the actual as it was.
  EXPECT_EQ(lines, (std::vector<std::string>{"42 42", "-2147483648 -2147483648", "null null", "null", "null",
                                             "refused 7"}));
}

TEST_F(NativeTest, RaisedNumbersReachTheCallersHandlers) {
  RunResult r = run(R"(BEGIN
    BEGIN nat.fail(300500); EXCEPTION WHEN nat.boom THEN sink.line('boom ' || SQLCODE); END;
    nat.fail(1476);
  END;)");
  EXPECT_EQ(lines, std::vector<std::string>{"boom -300500"});
  EXPECT_EQ(r.state, RunState::Unhandled);
  EXPECT_EQ(r.number, 1476);
}

TEST_F(NativeTest, MissingTableOrRowIsProgramError) {
  // Registering NAT again replaces the table from SetUp. BEYOND is row 5, past the end of this
  // one; TWICE is row 0, which exists but has no function. Both are answered with 6501 instead of
  // a call.
  session.registerNatives("NAT", "", NativeTable(2));  // rows 0-1 only, both empty
  RunResult r = run("BEGIN nat.beyond; END;");
  EXPECT_EQ(r.state, RunState::Unhandled);
  EXPECT_EQ(r.number, 6501);
  r = run("BEGIN sink.line(nat.twice(1)); END;");
  EXPECT_EQ(r.number, 6501);
  // No table: a native offered by name serves, else 6501.
  load("PACKAGE bare IS PROCEDURE a; PRAGMA INTERFACE (C, a, bare_a); PROCEDURE b; PRAGMA INTERFACE (C, b, bare_b); END;");
  // BARE is already loaded at this point, so the name is looked up when the call is made. B has
  // neither a table row nor a name.
  session.addNative("BARE", "A", [this](std::span<Value>, Value&) {
    lines.push_back("by name");
    return 0;
  });
  EXPECT_EQ(run("BEGIN bare.a; END;").state, RunState::Finished);
  EXPECT_EQ(run("BEGIN bare.b; END;").number, 6501);
  EXPECT_EQ(lines, std::vector<std::string>{"by name"});
}

// ---- entry runs ------------------------------------------------------------

EntryArgument text(std::vector<std::uint8_t>& buf, std::string_view s) {
  // The argument refers to buf without owning it: buf must outlive the call, and OUT text is
  // written back into it. The 32 bytes also limit the returned text, and s must fit in them.
  buf.assign(32, 0);
  std::memcpy(buf.data(), s.data(), s.size());
  return {ExternalType::Text, buf, static_cast<std::uint32_t>(s.size()), s.empty(), 0};
}

EntryArgument integer(std::vector<std::uint8_t>& buf, std::int32_t v) {
  buf.assign(4, 0);
  std::memcpy(buf.data(), &v, 4);
  return {ExternalType::Integer, buf, 4, false, 0};
}

EntryArgument number(std::vector<std::uint8_t>& buf, std::string_view v) {
  buf.assign(22, 0);
  const core::NumberBytes b = core::Number::fromText(v).value().toPrefixedBytes();
  std::memcpy(buf.data(), b.data.data(), b.size);
  return {ExternalType::Number, buf, b.size, false, 0};
}

TEST_F(NativeTest, EntryRunConvertsArgumentsBothWays) {
  load(R"(FUNCTION mix(n NUMBER, s IN OUT VARCHAR2, d OUT DATE, b BOOLEAN, i OUT HVS_INTEGER) RETURN NUMBER IS
  BEGIN
    s := s || '!' || CASE WHEN b THEN 'T' ELSE 'F' END;
    d := TO_DATE('2001-02-03 04:05:06', 'YYYY-MM-DD HH24:MI:SS');
    i := LENGTH(s);
    RETURN n * 3;
  END;)");
  std::vector<std::uint8_t> b0, b1, b2, b3, b4, rb;
  std::vector<EntryArgument> args{number(b0, "1.5"), text(b1, "hi"), {ExternalType::Date, {}, 0, true, 0},
                                  integer(b3, 1), integer(b4, 0)};
  // Sized before it is attached, because a vector that grows later may move and leave the argument
  // pointing at freed memory.
  b2.assign(7, 0);
  args[2].buffer = b2;
  EntryArgument result = number(rb, "0");
  RunResult r = session.callEntry("MIX", "", args, &result);
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b1.data()), args[1].length), "hi!T");
  EXPECT_FALSE(args[2].null);
  EXPECT_EQ(core::Date::fromBytes(std::span(b2).first(7)).value().toBytes(),
            core::Date::make(2001, 2, 3, 4, 5, 6).value().toBytes());
  std::int32_t i = 0;
  std::memcpy(&i, b4.data(), 4);
  EXPECT_EQ(i, 4);
  // The first byte holds the count of the bytes after it, so the whole value is one byte longer.
  EXPECT_EQ(result.length, rb[0] + 1u);
  EXPECT_EQ(core::Number::fromPrefixedBytes(rb).value().toText(), "4.5");

  // A NULL IN value, and OUT text that does not fit its buffer.
  args[0].null = true;
  args[1] = text(b1, std::string(31, 'x'));  // 33 bytes back into 32
  r = session.callEntry("MIX", "", args, &result);
  ASSERT_EQ(r.state, RunState::Unhandled);
  EXPECT_EQ(r.number, kValueError);
}

TEST_F(NativeTest, EntryRunFindsPackageSubprogramsAndRefusesUnknownOnes) {
  load("PACKAGE ent IS n NUMBER := 5; PROCEDURE add(k IN OUT NUMBER); END;");
  load("PACKAGE BODY ent IS PROCEDURE add(k IN OUT NUMBER) IS BEGIN n := n + k; k := n; END; END;");
  std::vector<std::uint8_t> b;
  std::vector<EntryArgument> args{number(b, "2")};
  // Both the package variable and the buffer carry over: the first call leaves 7 in n and in b,
  // and the second reads that 7 back as its argument.
  ASSERT_EQ(session.callEntry("ENT", "ADD", args).state, RunState::Finished);
  ASSERT_EQ(session.callEntry("ENT", "ADD", args).state, RunState::Finished);
  EXPECT_EQ(core::Number::fromPrefixedBytes(b).value().toText(), "14");  // 5+2, then 7+7
  EXPECT_EQ(session.callEntry("ENT", "NONE", args).number, 6508);
  std::vector<EntryArgument> none;
  EXPECT_EQ(session.callEntry("ENT", "ADD", none).number, 6508);  // no overload without parameters
}

TEST_F(NativeTest, NativeCodeMayRunHalvecCodeInsideACall) {
  load("FUNCTION sq(n NUMBER) RETURN NUMBER IS BEGIN RETURN n * n; END;");
  NativeTable t(1);
  t[0] = [](NativeCall& c) {
    std::int32_t n = 0;
    c.getInteger(0, n);
    std::vector<std::uint8_t> b, rb;
    std::vector<EntryArgument> args{integer(b, n)};
    EntryArgument res = integer(rb, 0);
    // Re-enters the session while the outer block is still inside its call. SQ returns a NUMBER,
    // but the result is described as an integer, so it arrives converted in the four bytes of rb.
    RunResult r = c.session().callEntry("SQ", "SQ", args, &res);
    if (r.state != RunState::Finished) return c.raise(r.number);
    std::int32_t v = 0;
    std::memcpy(&v, rb.data(), 4);
    c.setInteger(c.resultIndex(), v);
  };
  session.registerNatives("OUTER", "", std::move(t));
  load("PACKAGE outer IS FUNCTION sq_native(n HVS_INTEGER) RETURN HVS_INTEGER;"
       " PRAGMA INTERFACE (C, sq_native, outer_sq); END;");
  // The sum of the squares of 1 to 200 is 200 * 201 * 401 / 6 = 2686700, which needs s and i to
  // survive 200 nested runs.
  RunResult r = run(R"(DECLARE s NUMBER := 0; BEGIN
    FOR i IN 1..200 LOOP s := s + outer.sq_native(i); END LOOP;
    sink.line(s);
  END;)");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(lines, std::vector<std::string>{"2686700"});
}

// A direct form adds 1 to a whole number of 0 or more, declines anything
// else, and raises 300500 with a reason for 13.
struct DirectSeen {
  int direct = 0;
  int generic = 0;
};
int plusOne(const void* context, native::DirectCall& d) {
  auto& seen = *static_cast<DirectSeen*>(const_cast<void*>(context));
  const Value& n = d.args[0];
  // Declining has to come before any effect, since the generic entry then handles the same call
  // from the start.
  if (n.kind != VKind::Int || n.i < 0) return native::kDecline;
  ++seen.direct;
  if (n.i == 13) {
    NativeCall c = d.call();
    c.raise(300500, "unlucky");
    return d.fail(c);
  }
  return d.setWhole(1, n.i + 1);
}

// A call site takes a row's direct form from its second call on (the first
// binds it); a call the form declines, and a subprogram the form does not
// fit, get the generic entry; a raise keeps its reason; a registration made
// after a site was bound is what the site calls next.
TEST_F(NativeTest, DirectFormsServeBoundSitesAndFollowRegistrations) {
  DirectSeen seen;
  auto table = [&seen](int add, bool direct) {
    // add is copied because the closure lives on in the session's table after this helper has
    // returned; seen belongs to the test and is shared by reference.
    native::NativeEntry::Body inc = [&seen, add](NativeCall& c) {
      ++seen.generic;
      core::Number n;
      if (c.getNumber(0, n)) c.setNumber(1, n.add(core::Number::fromInt64(add)).value());
    };
    NativeTable t;
    t.push_back(direct ? native::NativeEntry(inc, {plusOne, &seen, 1, true}) : native::NativeEntry(inc));
    // PUT's row has a direct form too, but PUT has an OUT parameter and no result, so the form
    // does not fit and its calls land here. Index 0 is that OUT parameter.
    t.push_back(native::NativeEntry(
        [&seen](NativeCall& c) {
          ++seen.generic;
          c.setWhole(0, 7);
        },
        {plusOne, &seen, 1, true}));
    return t;
  };
  session.registerNatives("FAST", "", table(1, true));
  load("PACKAGE fast IS FUNCTION inc(n NUMBER) RETURN NUMBER; PRAGMA INTERFACE (C, inc, fast_inc);"
       " PROCEDURE put(n OUT NUMBER); PRAGMA INTERFACE (C, put, fast_put); END;");
  // Kept as one Proto and run three times, so that sites bound in one run meet the registration
  // made before the next.
  const Proto* block = load(R"(DECLARE s NUMBER := 0; k NUMBER; BEGIN
    FOR i IN 1 .. 4 LOOP s := s + fast.inc(CASE WHEN i = 3 THEN -5 ELSE i END); END LOOP;
    FOR i IN 1 .. 2 LOOP fast.put(k); s := s + k; END LOOP;
    sink.line(s);
    FOR i IN 12 .. 13 LOOP s := fast.inc(i); END LOOP;
  EXCEPTION WHEN nat.boom THEN sink.line(s || ' ' || SQLERRM);
  END;)");
  ASSERT_EQ(session.run(block).state, RunState::Finished);
  // Direct: inc(2), inc(4), inc(13); generic: inc(1) binding, inc(-5)
  // declined, both puts, inc(12) binding its own site.
  EXPECT_EQ(seen.direct, 3);
  EXPECT_EQ(seen.generic, 5);
  ASSERT_EQ(lines.size(), 2u);
  // The first loop gives 2 + 3 - 4 + 5 = 6, and two puts of 7 make 20.
  EXPECT_EQ(lines[0], "20");
  EXPECT_EQ(lines[1].rfind("13 HVS-300500", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("(unlucky)"), std::string::npos) << lines[1];

  // Without a direct form, 4 + 2 + 2 = 8 more generic calls bring the count from 5 to 13. Adding
  // 100 gives 101 + 102 + 95 + 104 = 402, plus 14 is 416. inc(13) no longer raises, so this run
  // prints one line.
  session.registerNatives("FAST", "", table(100, false));
  ASSERT_EQ(session.run(block).state, RunState::Finished);
  EXPECT_EQ(seen.direct, 3);
  EXPECT_EQ(seen.generic, 13);
  EXPECT_EQ(lines[2], "416");

  // With the form back, both inc sites bind anew through a generic call and then go direct, which
  // adds the same 3 as the first run.
  session.registerNatives("FAST", "", table(1, true));
  ASSERT_EQ(session.run(block).state, RunState::Finished);
  EXPECT_EQ(seen.direct, 6);
  EXPECT_EQ(lines.back(), lines[1]);
}

// A native function that returns without writing its result hands back
// NULL on every road (a table row, its direct form, a native offered by
// name), whatever the register receiving it held before the call.
int writesNothing(const void*, native::DirectCall&) { return 0; }

TEST_F(NativeTest, AResultTheNativeDoesNotWriteIsNull) {
  NativeTable t;
  t.push_back(native::NativeEntry([](NativeCall&) {}));
  t.push_back(native::NativeEntry([](NativeCall&) {}, {writesNothing, nullptr, 1, true}));
  session.registerNatives("QUIET", "", std::move(t));
  session.addNative("QUIETN", "NAMED", [](std::span<Value>, Value&) { return 0; });
  load("PACKAGE quiet IS FUNCTION row(n NUMBER) RETURN NUMBER; PRAGMA INTERFACE (C, row, quiet_row);"
       " FUNCTION fast(n NUMBER) RETURN NUMBER; PRAGMA INTERFACE (C, fast, quiet_fast); END;");
  load("PACKAGE quietn IS FUNCTION named(n NUMBER) RETURN NUMBER; PRAGMA INTERFACE (C, named, quietn_named); END;");
  // twice(21) runs first so that a leftover 42 would show if the next result were not cleared. The
  // second pass is needed for the direct form, which takes over after the binding call. NULL + 1
  // is NULL, so four lines per pass make eight.
  RunResult r = run(R"(DECLARE a NUMBER; o NUMBER; BEGIN
    FOR i IN 1 .. 2 LOOP
      a := nat.twice(21); o := quiet.row(7); sink.line(NVL(TO_CHAR(o), 'null'));
      a := nat.twice(21); o := quiet.fast(7); sink.line(NVL(TO_CHAR(o), 'null'));
      a := nat.twice(21); o := quietn.named(7); sink.line(NVL(TO_CHAR(o), 'null'));
      o := 5; o := quiet.row(7) + 1; sink.line(NVL(TO_CHAR(o), 'null'));
    END LOOP;
  END;)");
  ASSERT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(lines, std::vector<std::string>(8, "null"));
}

TEST_F(NativeTest, UserIsTheSessionsUserName) {
  const Proto* b = load("BEGIN sink.line(NVL(USER, 'none')); END;");
  session.run(b);
  session.setUserName("SCOTT");
  session.run(b);
  EXPECT_EQ(lines, (std::vector<std::string>{"none", "SCOTT"}));
}

// ---- run-time checks of code that images or faults could produce -------------

RunResult runCode(Session& s, std::vector<Instr> code, std::uint16_t nregs) {
  // Keeps the Protos until the program ends, so a session can still refer to code it has run;
  // unique_ptr holds their addresses steady while the vector grows.
  static std::vector<std::unique_ptr<Proto>> keep;
  keep.push_back(std::make_unique<Proto>());
  Proto& p = *keep.back();
  p.nregs = nregs;
  p.code = std::move(code);
  return s.run(&p);
}

TEST(RunChecks, FieldAccessOutsideTheRecordIsProgramError) {
  Session s;
  // No compiler has checked this code, so the machine must. The record has one field: reading
  // field 5 and writing field 3 are 6501, while using a NULL where a record or object is needed is
  // 6530.
  RunResult r = runCode(s, {{Opc::NewRecord, 0, 0, 1, 0}, {Opc::GetField, 0, 1, 0, 5}, {Opc::Return}}, 2);
  EXPECT_EQ(r.number, 6501);
  r = runCode(s, {{Opc::NewRecord, 0, 0, 1, 0}, {Opc::SetField, 0, 0, 3, 0}, {Opc::Return}}, 2);
  EXPECT_EQ(r.number, 6501);
  r = runCode(s, {{Opc::LoadNull, 0, 0, 0, 0}, {Opc::SetField, 0, 0, 0, 0}, {Opc::Return}}, 2);
  EXPECT_EQ(r.number, 6530);
  r = runCode(s, {{Opc::NewTable, 0, 0, 0, 0}, {Opc::GetAttr, 0, 1, 0, 0}, {Opc::Return}}, 2);
  EXPECT_EQ(r.number, 6501);
  r = runCode(s, {{Opc::LoadNull, 0, 0, 0, 0}, {Opc::GetAttr, 0, 1, 0, 3}, {Opc::ObjCheck, 0, 0, 0, 0},
                  {Opc::Return}}, 2);
  EXPECT_EQ(r.number, 6530);
}

TEST(RunChecks, ConditionalBackJumpsCountAgainstTheStepLimit) {
  Session s;
  s.setStepLimit(1000);
  for (Opc jump : {Opc::JmpIf, Opc::JmpIfNot, Opc::JmpIfFalse, Opc::JmpIfNotNull}) {
    // Picks the value that makes the jump taken: true for JmpIf and JmpIfNotNull, false for the
    // other two.
    const bool value = jump == Opc::JmpIf || jump == Opc::JmpIfNotNull;
    // The jump goes back to instruction 0, so the loop has no way out but the limit of 1000 steps,
    // which ends the run as Failed, a state apart from Unhandled.
    RunResult r = runCode(s, {{Opc::LoadBool, 0, 0, static_cast<std::uint16_t>(value ? 1 : 0), 0}, {jump, 0, 0, 0, 0}, {Opc::Return}}, 1);
    EXPECT_EQ(r.state, RunState::Failed) << static_cast<int>(jump);
  }
}

}  // namespace
}  // namespace engine::vm
