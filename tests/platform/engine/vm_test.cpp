// The virtual machine through its session interface: run states, results
// of natives, deep recursion on data frames, the step limit, code that does
// not generate yet; and the value operations the run loop relies on.
#include "engine/vm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/compile.h"
#include "engine/types.h"
#include "unit_map.h"

namespace engine::vm {
namespace {

using Units = enginefx::UnitMap;

// A session with SINK.LINE(s) collecting lines and SINK.TWICE(n, r OUT) as a
// native with an OUT argument.
class VmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.addNative("SINK", "LINE", [this](std::span<Value> a, Value&) {
      lines.push_back(toText(a[0]));
      return 0;
    });
    session.addNative("SINK", "TWICE", [](std::span<Value> a, Value&) {
      return mul(a[0], Value::integer(2), a[1]);
    });
    session.addNative("SINK", "FAIL", [](std::span<Value>, Value&) { return 6502; });
    ASSERT_EQ(load("PACKAGE sink IS PROCEDURE line(s VARCHAR2); PROCEDURE twice(n NUMBER, r OUT NUMBER);"
                   " PROCEDURE fail; END;"),
              nullptr);
  }
  // Compiles and loads one unit; the block's main code, or null.
  const Proto* load(std::string_view text) {
    CompileResult r = compileUnit({}, text, {}, CompileOptions{}, &units);
    EXPECT_FALSE(r.hasErrors()) << text << (r.diagnostics.empty() ? std::string() : formatDiagnostic(r.diagnostics[0]));
    if (r.hasErrors()) return nullptr;
    if ((r.unit->kind & (kUnitPackageBody | kUnitBlock)) == 0) units.units[r.unit->name] = r.unit;
    std::string error;
    const Proto* main = session.load(r.unit, error);
    EXPECT_EQ(error, "") << text;
    return main;
  }
  RunResult run(std::string_view block) {
    const Proto* p = load(block);
    EXPECT_NE(p, nullptr);
    return session.run(p);
  }

  Session session;
  Units units;
  std::vector<std::string> lines;
};

TEST_F(VmTest, FinishedRunAndNativeOutArgument) {
  RunResult r = run("DECLARE x NUMBER; BEGIN sink.twice(21, x); sink.line(x); END;");
  EXPECT_EQ(r.state, RunState::Finished);
  EXPECT_EQ(lines, std::vector<std::string>{"42"});
}

TEST_F(VmTest, UnhandledExceptionReportsNumberMessageAndTrace) {
  load("PROCEDURE inner IS BEGIN RAISE NO_DATA_FOUND; END;");
  RunResult r = run("BEGIN\n  inner;\nEND;");
  EXPECT_EQ(r.state, RunState::Unhandled);
  EXPECT_EQ(r.number, 1403);
  EXPECT_EQ(r.message, "HVS-01403: no data found");
  ASSERT_EQ(r.trace.size(), 2u);
  EXPECT_EQ(r.trace[0].unit, "INNER");
  EXPECT_EQ(r.trace[1].line, 2u);
  // The session stays usable after an unhandled exception.
  EXPECT_EQ(run("BEGIN sink.line('again'); END;").state, RunState::Finished);
  EXPECT_EQ(lines.back(), "again");
}

TEST_F(VmTest, NativeRaisesIntoTheCaller) {
  RunResult r = run("BEGIN sink.fail; EXCEPTION WHEN VALUE_ERROR THEN sink.line(SQLCODE); END;");
  EXPECT_EQ(r.state, RunState::Finished);
  EXPECT_EQ(lines, std::vector<std::string>{"-6502"});
}

TEST_F(VmTest, DeepRecursionRunsOnDataFrames) {
  // Far deeper than a C++ recursion per call could go with small stacks.
  RunResult r = run(
      "DECLARE FUNCTION depth(n NUMBER) RETURN NUMBER IS BEGIN IF n = 0 THEN RETURN 0; END IF;"
      " RETURN depth(n - 1) + 1; END; BEGIN sink.line(depth(50000)); END;");
  EXPECT_EQ(r.state, RunState::Finished);
  EXPECT_EQ(lines, std::vector<std::string>{"50000"});
}

TEST_F(VmTest, ExceptionsInHandStayWithTheirFrames) {
  // Each level handles the exception from below, raises and handles one of
  // its own inside the handler, then raises the first again; a function
  // called from a handler sees its caller's exception (SQLCODE); a RETURN
  // or an EXIT out of a handler leaves nothing in hand behind.
  RunResult r = run(
      "DECLARE\n"
      "  FUNCTION code RETURN NUMBER IS BEGIN RETURN SQLCODE; END;\n"
      "  FUNCTION caught RETURN NUMBER IS BEGIN RAISE ZERO_DIVIDE; EXCEPTION WHEN OTHERS THEN RETURN SQLCODE; END;\n"
      "  PROCEDURE down(n NUMBER) IS BEGIN\n"
      "    IF n = 0 THEN RAISE NO_DATA_FOUND; END IF;\n"
      "    down(n - 1);\n"
      "  EXCEPTION WHEN NO_DATA_FOUND THEN\n"
      "    BEGIN RAISE VALUE_ERROR; EXCEPTION WHEN VALUE_ERROR THEN sink.line(n || ' ' || SQLCODE || ' ' || code); END;\n"
      "    sink.line(n || ' ' || SQLCODE || ' ' || code || ' ' || caught || ' ' || SQLCODE);\n"
      "    RAISE;\n"
      "  END;\n"
      "BEGIN\n"
      "  sink.line(caught || ' ' || SQLCODE);\n"
      "  FOR i IN 1..3 LOOP BEGIN RAISE VALUE_ERROR; EXCEPTION WHEN OTHERS THEN EXIT; END; END LOOP;\n"
      "  sink.line(SQLCODE);\n"
      "  down(3);\n"
      "EXCEPTION WHEN NO_DATA_FOUND THEN sink.line('top ' || SQLCODE || ' ' || code);\n"
      "END;");
  EXPECT_EQ(r.state, RunState::Finished) << r.message;
  EXPECT_EQ(lines, (std::vector<std::string>{"-1476 0", "0", "0 -6502 -6502", "0 100 100 -1476 100", "1 -6502 -6502",
                                             "1 100 100 -1476 100", "2 -6502 -6502", "2 100 100 -1476 100",
                                             "3 -6502 -6502", "3 100 100 -1476 100", "top 100 100"}));
  // A run that ended in a handler leaves nothing in hand for the next.
  lines.clear();
  EXPECT_EQ(run("BEGIN sink.line(SQLCODE); END;").state, RunState::Finished);
  EXPECT_EQ(lines, std::vector<std::string>{"0"});
}

TEST_F(VmTest, CallsFollowABodyCompiledAgain) {
  // Call sites that took the short way to a body reach the body that
  // replaced it under the same identity.
  const int identity = 0;
  const auto loadAs = [&](std::string_view text) {
    CompileResult r = compileUnit({}, text, {}, CompileOptions{}, &units);
    ASSERT_FALSE(r.hasErrors()) << text;
    units.units[r.unit->name] = r.unit;
    std::string error;
    session.load(r.unit, error, &identity);
    EXPECT_EQ(error, "");
  };
  loadAs("PROCEDURE p IS BEGIN sink.line('one'); END;");
  const Proto* block = load("BEGIN p; p; END;");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(session.run(block).state, RunState::Finished);
  loadAs("PROCEDURE p IS BEGIN sink.line('two'); END;");
  EXPECT_EQ(session.run(block).state, RunState::Finished);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "one", "two", "two"}));
}

TEST_F(VmTest, ABlockUnloadedLeavesNothingUnderItsIdentity) {
  // The host makes block after block at one identity (its unit record's
  // address, reused once the record goes); a block's code goes after its
  // run. The next block loaded there must not be compared with the one
  // that went (the sanitizer build sees such a read of freed memory).
  const int identity = 0;
  for (const char* text : {"BEGIN sink.line('first'); END;", "BEGIN sink.line('second'); END;",
                           "BEGIN sink.line('third'); END;"}) {
    CompileResult r = compileUnit({}, text, {}, CompileOptions{}, &units);
    ASSERT_FALSE(r.hasErrors()) << text;
    std::string error;
    const Proto* block = session.load(r.unit, error, &identity);
    ASSERT_NE(block, nullptr) << error;
    EXPECT_EQ(session.run(block).state, RunState::Finished);
    EXPECT_TRUE(session.unload(r.unit.get()));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(VmTest, AUnitWhoseCodeCannotBeMadeIsNeverRunInPart) {
  // More literals than the code generator can address: the compile says so
  // (906, at the first literal past the limit), and code generation stops
  // part way when the unit is loaded all the same.
  std::string text = "PROCEDURE big IS x NUMBER := 0; BEGIN sink.line('start');\n";
  for (int i = 0; i < 70000; ++i) text += "x := x + " + std::to_string(i + 2) + ";\n";
  text += "sink.line(x); END;";
  CompileResult r = compileUnit({}, text, {}, CompileOptions{}, &units);
  ASSERT_TRUE(r.unit);
  ASSERT_EQ(r.errorCount(), 1);
  const auto tooLarge = std::find_if(r.diagnostics.begin(), r.diagnostics.end(),
                                     [](const Diagnostic& d) { return d.number == 906; });
  ASSERT_NE(tooLarge, r.diagnostics.end());
  EXPECT_EQ(tooLarge->line, 65536u);
  units.units[r.unit->name] = r.unit;
  // Each load fails the same way; none leaves the unit counted as loaded.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string error;
    EXPECT_EQ(session.load(r.unit, error), nullptr);
    EXPECT_NE(error.find("more than 65,535 constants"), std::string::npos) << error;
    EXPECT_FALSE(session.loaded(r.unit.get())) << attempt;
  }
  // A caller finds no code of it: the call fails, and nothing of BIG ran.
  EXPECT_NE(run("BEGIN big; END;").state, RunState::Finished);
  EXPECT_EQ(lines, std::vector<std::string>{});
}

TEST_F(VmTest, RunawayRecursionIsStorageError) {
  RunResult r = run("DECLARE PROCEDURE p IS BEGIN p; END; BEGIN p; END;");
  EXPECT_EQ(r.state, RunState::Unhandled);
  EXPECT_EQ(r.number, 6500);
}

TEST_F(VmTest, CallsKeepTheCallersRegistersAndBoundTheirOwn) {
  // A callee's frame starts at its arguments: arguments that are calls
  // themselves, IN OUT and OUT values, a result used in the caller's
  // expression and the caller's variables all come through.
  RunResult r = run(
      "DECLARE a NUMBER := 1; b NUMBER := 2; s VARCHAR2(20) := 'x';"
      " FUNCTION f(x NUMBER, y NUMBER) RETURN NUMBER IS t NUMBER := 100; BEGIN RETURN x * 10 + y + t; END;"
      " PROCEDURE g(x IN OUT NUMBER, y OUT VARCHAR2, z NUMBER) IS u NUMBER := 7; BEGIN x := x + z + u; y := 'out' || z; END;"
      " BEGIN g(a, s, f(a, f(b, 3))); sink.line(a || ' ' || b || ' ' || s || ' ' || (f(1, 2) + f(0, 0))); END;");
  EXPECT_EQ(r.state, RunState::Finished);
  EXPECT_EQ(lines, std::vector<std::string>{"241 2 out233 212"});
  // Recursion whose callers keep registers live reaches the register bound.
  lines.clear();
  session.setRegisterLimit(3000);
  r = run("DECLARE PROCEDURE p(n NUMBER) IS a NUMBER := n; b NUMBER := n; c NUMBER := n; d NUMBER := n;"
          " BEGIN p(a + b + c + d); END; BEGIN p(0); END;");
  EXPECT_EQ(r.state, RunState::Unhandled);
  EXPECT_EQ(r.number, 6500);
}

TEST_F(VmTest, StepLimitStopsEndlessLoop) {
  session.setStepLimit(1000);
  RunResult r = run("BEGIN LOOP NULL; END LOOP; END;");
  EXPECT_EQ(r.state, RunState::Failed);
  session.setStepLimit(0);
  EXPECT_EQ(run("BEGIN sink.line('after'); END;").state, RunState::Finished);
}

TEST_F(VmTest, PackageStateResetsOnRequestAndOnNewBody) {
  load("PACKAGE k IS n NUMBER := 0; PROCEDURE bump; END;");
  load("PACKAGE BODY k IS PROCEDURE bump IS BEGIN n := n + 1; END; END;");
  const Proto* b = load("BEGIN k.bump; sink.line(k.n); END;");
  session.run(b);
  session.run(b);
  session.resetPackages();
  session.run(b);
  load("PACKAGE BODY k IS PROCEDURE bump IS BEGIN n := n + 10; END; END;");
  session.run(load("BEGIN k.bump; sink.line(k.n); END;"));
  EXPECT_EQ(lines, (std::vector<std::string>{"1", "2", "1", "10"}));
}

TEST_F(VmTest, LongUnitsKeepTheFactsOfEveryNode) {
  // Enough statements to fill several arena blocks: facts of nodes in early
  // blocks must still be found after later ones were visited.
  std::string text = "DECLARE x NUMBER := 0; BEGIN\n";
  for (int i = 0; i < 3000; ++i) text += "x := x + 1;\n";
  text += "sink.line(x); END;";
  EXPECT_EQ(run(text).state, RunState::Finished);
  EXPECT_EQ(lines, std::vector<std::string>{"3000"});
}

TEST(Values, ArithmeticLeavesTheFastPathOnOverflow) {
  Value out;
  ASSERT_EQ(add(Value::integer(INT64_MAX), Value::integer(1), out), 0);
  EXPECT_EQ(out.kind, VKind::Num);
  EXPECT_EQ(toText(out), "9223372036854775808");
  ASSERT_EQ(mul(Value::integer(INT64_MIN), Value::integer(-1), out), 0);
  EXPECT_EQ(toText(out), "9223372036854775808");
  EXPECT_EQ(div(Value::integer(1), Value::integer(0), out), kZeroDivide);
  ASSERT_EQ(div(Value::integer(INT64_MIN), Value::integer(-1), out), 0);
  EXPECT_EQ(toText(out), "9223372036854775808");
  ASSERT_EQ(add(Value::null(), Value::integer(1), out), 0);
  EXPECT_TRUE(out.isNull());
  EXPECT_EQ(add(Value::text("x"), Value::integer(1), out), kValueError);
}

TEST(Values, AppendInPlaceKeepsOneBuffer) {
  Value s = Value::text("a");
  s.ownText().reserve(64);
  const char* buffer = s.str().data();
  for (int i = 0; i < 10; ++i) concat(s, Value::integer(i), s);
  EXPECT_EQ(s.str(), "a0123456789");
  EXPECT_EQ(s.str().data(), buffer);
  // Copies share the text until one of them appends: that one gets its own
  // buffer once, the others keep theirs unchanged.
  Value copy = s;
  EXPECT_EQ(copy.str().data(), buffer);
  concat(s, Value::text("x"), s);
  EXPECT_EQ(copy.str(), "a0123456789");
  EXPECT_EQ(copy.str().data(), buffer);
  EXPECT_EQ(s.str(), "a0123456789x");
  EXPECT_EQ(copy.holders(), 1u);
  s.ownText().reserve(64);
  const char* own = s.str().data();
  concat(s, s, s);  // appending itself
  EXPECT_EQ(s.str(), "a0123456789xa0123456789x");
  EXPECT_EQ(s.str().data(), own);
  Value t;
  concat(t, Value::null(), t);
  EXPECT_TRUE(t.isNull());
}

TEST(Values, CoerceChecksConstraints) {
  struct Case {
    Value in;
    TypeKind kind;
    int length, precision, scale;
    int err;
    std::string text;
  };
  const int none = kNoScale;
  const Case cases[] = {
      {Value::text("123.456"), TypeKind::Number, -1, 5, 2, 0, "123.46"},
      {Value::integer(1234), TypeKind::Number, -1, 3, 0, kValueError, ""},
      {Value::integer(-5), TypeKind::Number, -1, -1, -1, 0, "-10"},
      {Value::integer(2147483648), TypeKind::Integer, -1, -1, none, kValueError, ""},
      {Value::text("2.5"), TypeKind::Integer, -1, -1, none, 0, "3"},
      {Value::text("abcd"), TypeKind::Varchar, 3, -1, none, kValueError, ""},
      {Value::text("ab   "), TypeKind::Char, 3, -1, none, 0, "ab "},
      {Value::text("ab"), TypeKind::Char, 5, -1, none, 0, "ab   "},
      {Value::text("x"), TypeKind::Boolean, -1, -1, none, kValueError, ""},
      {Value::text("1e"), TypeKind::Number, -1, -1, none, kValueError, ""},
  };
  for (const Case& c : cases) {
    TypeSpec t;
    t.kind = static_cast<std::uint8_t>(c.kind);
    t.length = c.length;
    t.precision = c.precision;
    t.scale = c.scale;
    Value v = c.in;
    EXPECT_EQ(coerce(v, t), c.err) << toText(c.in);
    if (c.err == 0) {
      EXPECT_EQ(toText(v), c.text) << toText(c.in);
    }
  }
  TypeSpec natural;
  natural.kind = static_cast<std::uint8_t>(TypeKind::Integer);
  natural.hasRange = true;
  natural.high = 10;
  natural.notNull = true;
  Value v = Value::integer(-1);
  EXPECT_EQ(coerce(v, natural), kValueError);
  v = Value::null();
  EXPECT_EQ(coerce(v, natural), kValueError);
}

TEST(Values, LikePatterns) {
  struct Case {
    const char* text;
    const char* pattern;
    char escape;
    bool match;
  };
  const Case cases[] = {
      {"abc", "abc", 0, true},   {"abc", "a%", 0, true},     {"abc", "%c", 0, true},
      {"abc", "a_c", 0, true},   {"abc", "a_", 0, false},    {"", "%", 0, true},
      {"aXbXc", "a%b%c", 0, true}, {"a%c", "a!%c", '!', true}, {"abc", "a!%c", '!', false},
      {"mississippi", "%iss%ppi", 0, true}, {"abc", "%%%d", 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(like(c.text, c.pattern, c.escape), c.match) << c.text << " " << c.pattern;
}

}  // namespace
}  // namespace engine::vm
