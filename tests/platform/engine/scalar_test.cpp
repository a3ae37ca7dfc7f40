// Scalar rules as programs see them: CHAR lengths on every kind of target,
// comparisons of every kind of value,
// HVS_INTEGER arithmetic checked per operation, the precision of the NUMBER
// subtypes, date conversion errors, and words that are not reserved used as
// names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/token.h"
#include "engine/compile.h"
#include "engine/vm.h"
#include "unit_map.h"

namespace engine::vm {
namespace {

// Fixture that turns a block of source into one string a table of cases can compare. The package
// sink has no body here; its procedure line is backed by a native that stores the text in lines,
// and run compiles, loads and executes a block and then folds those lines into its result. Gtest
// builds a new fixture for each TEST_F, so packages and output do not pass from one test to
// another.
class ScalarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The native captures this, so it writes to the fixture's own lines and depends on the fixture
    // outliving the session's calls. It reads a[0] without a count check because the spec below
    // gives line exactly one parameter.
    session.addNative("SINK", "LINE", [this](std::span<Value> a, Value&) {
      lines.push_back(toText(a[0]));
      return 0;
    });
    // Blocks can name sink only after its spec is loaded. A fatal failure in SetUp makes gtest
    // skip the test body, so a broken spec shows up once here and not as a failure of each case.
    ASSERT_TRUE(enginefx::loadUnit(session, units, "PACKAGE sink IS PROCEDURE line(s VARCHAR2); END;"));
  }
  // Runs a block; its lines joined by "|", or "error N" for an unhandled
  // exception, or "compile N" for the first compile error.
  std::string run(std::string_view block) {
    // A test calls run many times on one fixture; without this, a block's result would begin with
    // the lines of the block before it.
    lines.clear();
    // The map is the one loadUnit was given, which lets a block refer to sink, and to pk in the
    // CHAR test.
    CompileResult r = compileUnit({}, block, {}, CompileOptions{}, &units);
    for (const Diagnostic& d : r.diagnostics) {
      // Diagnostics that are not errors are passed over, so a block that only draws warnings still
      // runs.
      if (d.isError()) return "compile " + std::to_string(d.number);
    }
    std::string error;
    const Proto* main = session.load(r.unit, error);
    // Either an error text or a null main counts as a failed load. The "load " prefix matches no
    // expected value in these tests, so such a case fails with the reason in its message.
    if (!error.empty() || !main) return "load " + error;
    RunResult rr = session.run(main);
    // Lines printed before the exception are dropped, because this returns ahead of the join. The
    // number is positive here, 6502, where SQLCODE inside a block gives -6502.
    if (rr.state != RunState::Finished) return "error " + std::to_string(rr.number);
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : "|") + l;
    return out;
  }

  // One session serves all run calls of a test, so a package loaded at the start of the test is
  // there for each block after it.
  Session session;
  enginefx::UnitMap units;
  std::vector<std::string> lines;
};

// One row of a table test. The text is usually a whole block, but the NUMBER subtype test puts
// only the type and initial value of a declaration here and builds the block around it.
struct Case {
  const char* text;
  const char* want;
};

// A CHAR(3) pads 'ab' to 'ab ', so the brackets reveal both the padding and whether the failed
// 'abcd' left anything behind. The element added by EXTEND is still NULL after its failed
// assignment and prints as nothing, "[]". The declaration with a bad initial value sits in an
// inner block because an exception raised in a declaration part goes to the enclosing block's
// handler, not to the block's own.
TEST_F(ScalarTest, CharTooLongIsValueErrorOnEveryTargetAndKeepsItsValue) {
  // A package variable needs a unit of its own, as it is declared outside the blocks that assign
  // to it. Its initial 'ab' is the value the failed assignment must leave in place.
  ASSERT_TRUE(enginefx::loadUnit(session, units, "PACKAGE pk IS v CHAR(3) := 'ab'; END;"));
  // Each block shows the target after the failed assignment between brackets.
  const Case cases[] = {
      {"DECLARE c CHAR(3) := 'ab'; BEGIN c := 'abcd';"
       " EXCEPTION WHEN VALUE_ERROR THEN sink.line('[' || c || ']'); END;",
       "[ab ]"},
      {"DECLARE c CHAR(3) := 'x'; s VARCHAR2(10) := 'abcd'; BEGIN c := s;"
       " EXCEPTION WHEN VALUE_ERROR THEN sink.line('[' || c || ']'); END;",
       "[x  ]"},
      // Surplus trailing blanks are dropped, not refused.
      {"DECLARE c CHAR(3); BEGIN c := 'ab    '; sink.line('[' || c || ']' || LENGTH(c)); END;", "[ab ]3"},
      {"BEGIN DECLARE c CHAR(3) := 'abcd'; BEGIN NULL; END;"
       " EXCEPTION WHEN VALUE_ERROR THEN sink.line(SQLCODE); END;",
       "-6502"},
      {"DECLARE TYPE r IS RECORD (f CHAR(3)); v r; BEGIN v.f := 'ab'; v.f := 'abcd';"
       " EXCEPTION WHEN VALUE_ERROR THEN sink.line('[' || v.f || ']'); END;",
       "[ab ]"},
      {"DECLARE TYPE t IS TABLE OF CHAR(3) INDEX BY HVS_INTEGER; v t; BEGIN v(1) := 'ab'; v(1) := 'abcd';"
       " EXCEPTION WHEN VALUE_ERROR THEN sink.line('[' || v(1) || ']' || v.COUNT); END;",
       "[ab ]1"},
      {"DECLARE TYPE t IS TABLE OF CHAR(3); v t := t('ab'); BEGIN v.EXTEND; v(2) := 'abcd';"
       " EXCEPTION WHEN VALUE_ERROR THEN sink.line('[' || v(1) || '][' || v(2) || ']'); END;",
       "[ab ][]"},
      {"BEGIN pk.v := 'abcd'; EXCEPTION WHEN VALUE_ERROR THEN sink.line('[' || pk.v || ']'); END;", "[ab ]"},
      // OUT and IN OUT parameters are copied back into the CHAR actual.
      {"DECLARE c CHAR(3) := 'ab'; PROCEDURE p(x OUT VARCHAR2) IS BEGIN x := 'abcd'; END;"
       " BEGIN p(c); EXCEPTION WHEN VALUE_ERROR THEN sink.line('[' || c || ']'); END;",
       "[ab ]"},
      {"DECLARE c CHAR(3) := 'ab'; PROCEDURE p(x IN OUT VARCHAR2) IS BEGIN x := x || 'cd'; END;"
       " BEGIN p(c); EXCEPTION WHEN VALUE_ERROR THEN sink.line('[' || c || ']'); END;",
       "[ab ]"},
      // Parameters and results of a constrained subtype.
      {"DECLARE SUBTYPE c3 IS CHAR(3); PROCEDURE p(x c3) IS BEGIN sink.line('in ' || x); END;"
       " BEGIN p('ab'); p('abcd'); EXCEPTION WHEN VALUE_ERROR THEN sink.line('refused'); END;",
       "in ab |refused"},
      {"DECLARE SUBTYPE c3 IS CHAR(3); FUNCTION f RETURN c3 IS BEGIN RETURN 'abcd'; END;"
       " BEGIN sink.line(f); EXCEPTION WHEN VALUE_ERROR THEN sink.line('refused'); END;",
       "refused"},
  };
  // All rows share this source line, so the block is streamed to tell which one failed. EXPECT
  // rather than ASSERT lets the remaining rows run after a failure.
  for (const Case& c : cases) EXPECT_EQ(run(c.text), c.want) << c.text;
}

// The result goes into a NUMBER, which could hold any of these values, so a 6502 can come only
// from the integer operation itself. 46340 * 46340 is 2147395600 and fits below 2147483647; 50000
// * 50000 is 2500000000 and does not. In i * j / j the final value would fit, but the product
// 4294967294 has already failed. The lower end is -2147483648, so i - j may reach it, yet negating
// it or dividing it by -1 overflows.
TEST_F(ScalarTest, IntegerArithmeticIsCheckedAtEachOperation) {
  // i, j HVS_INTEGER; n NUMBER keeps 7 when the operation fails.
  struct IntCase {
    const char* i;
    // Given as "0" where the expression does not use j, since the block declares both variables in
    // every case.
    const char* j;
    const char* expr;
    // On failure this is the positive error number and the value n still has, "6502 7"; otherwise
    // just the printed result.
    const char* want;
  } cases[] = {
      {"50000", "0", "i * i", "6502 7"},
      {"46340", "0", "i * i", "2147395600"},
      {"2147483647", "1", "i + j", "6502 7"},
      {"-2147483647", "2", "i - j", "6502 7"},
      {"-2147483647", "1", "(i - j) + j", "-2147483647"},
      {"-2147483647", "1", "-(i - j)", "6502 7"},
      {"-2147483647", "-1", "(i + j) / j", "6502 7"},
      {"7", "2", "i / j", "3.5"},
      {"2147483647", "2", "i * j / j", "6502 7"},
      // A NUMBER operand (a literal among them) makes NUMBER arithmetic.
      {"50000", "0", "i * 50000", "2500000000"},
      {"2147483647", "0", "i + 1", "2147483648"},
  };
  for (const IntCase& c : cases) {
    // The values are spliced in as initial values of variables, so the operands of expr are
    // HVS_INTEGER variables and not literals, which would turn the operation into NUMBER
    // arithmetic. The minus before SQLCODE makes -6502 print as 6502.
    const std::string block = std::string("DECLARE i HVS_INTEGER := ") + c.i + "; j HVS_INTEGER := " + c.j +
                              "; n NUMBER := 7; BEGIN n := " + c.expr +
                              "; sink.line(n); EXCEPTION WHEN VALUE_ERROR THEN sink.line(-SQLCODE || ' ' || n); END;";
    EXPECT_EQ(run(block), c.want) << c.expr << " with i " << c.i << ", j " << c.j;
  }
  // The subtypes compute in the base range; only assignment checks theirs.
  const Case subtypes[] = {
      {"DECLARE p POSITIVE := 50000; n NUMBER; BEGIN n := p * p; END;", "error 6502"},
      {"DECLARE a NATURAL := 0; n NUMBER; BEGIN n := a - 1; sink.line(n); END;", "-1"},
      {"DECLARE s SIGNTYPE := 1; n NUMBER; BEGIN n := s + s; sink.line(n); s := s + s;"
       " EXCEPTION WHEN VALUE_ERROR THEN sink.line(s); END;",
       "2|1"},
      {"DECLARE a NATURALN := 2147483647; b POSITIVEN := 1; n NUMBER; BEGIN n := a + b; END;", "error 6502"},
  };
  // The rows without a handler let the exception escape, so run reports "error 6502". For
  // SIGNTYPE, s + s gives 2 in a NUMBER without complaint, and the same sum assigned to s is
  // refused and leaves 1.
  for (const Case& c : subtypes) EXPECT_EQ(run(c.text), c.want) << c.text;
  // A constant step assigned back checks the target's range at once, the
  // variable keeping its value when the step does not fit.
  const Case steps[] = {
      {"DECLARE s SIGNTYPE := 1; BEGIN s := s - 1; sink.line(s); s := s + 1; s := s + 1;"
       " EXCEPTION WHEN VALUE_ERROR THEN sink.line(s); END;",
       "0|1"},
      {"DECLARE i HVS_INTEGER := 2147483646; BEGIN i := i + 1; sink.line(i); i := i + 1;"
       " EXCEPTION WHEN VALUE_ERROR THEN sink.line(i); END;",
       "2147483647|2147483647"},
      {"DECLARE p POSITIVE := 1; BEGIN p := p - 1; EXCEPTION WHEN VALUE_ERROR THEN sink.line(p); END;", "1"},
      {"DECLARE n NUMBER(2) := 98; BEGIN n := n + 1; sink.line(n); n := n + 1;"
       " EXCEPTION WHEN VALUE_ERROR THEN sink.line(n); END;",
       "99|99"},
      {"DECLARE n NUMBER(3,-1) := 40; BEGIN n := n + 4; sink.line(n); END;", "40"},
  };
  // NUMBER(2) takes 98 + 1 but refuses 100. NUMBER(3,-1) rounds to tens, so 40 + 4 is 44 and is
  // stored as 40: a step has to apply the target's scale as well as its range.
  for (const Case& c : steps) EXPECT_EQ(run(c.text), c.want) << c.text;
}

TEST_F(ScalarTest, IntegerResultsOfTwoOperandsAreCheckedAgainstTheirTarget) {
  // The sum, difference or product of two registers checked against the
  // target it is assigned or returned to: out of range or NULL into a NOT
  // NULL subtype is VALUE_ERROR with the target unchanged; a NUMBER operand
  // with a fraction is converted as before.
  const Case cases[] = {
      {"DECLARE i HVS_INTEGER := 2147483647; j HVS_INTEGER := 1; BEGIN i := i + j;"
       " EXCEPTION WHEN VALUE_ERROR THEN sink.line(i); END;",
       "2147483647"},
      {"DECLARE i HVS_INTEGER := -2147483647; n NUMBER := 2; BEGIN i := i - n;"
       " EXCEPTION WHEN VALUE_ERROR THEN sink.line(i); END;",
       "-2147483647"},
      {"DECLARE i HVS_INTEGER := 65536; n NUMBER := 32768; BEGIN i := i * n;"
       " EXCEPTION WHEN VALUE_ERROR THEN sink.line(i); END;",
       "65536"},
      {"DECLARE i HVS_INTEGER := 65535; n NUMBER := 32768; BEGIN i := i * n; sink.line(i); END;", "2147450880"},
      {"DECLARE s SIGNTYPE := 1; t SIGNTYPE := 1; BEGIN s := s - t; sink.line(s); s := t + t;"
       " EXCEPTION WHEN VALUE_ERROR THEN sink.line(s); END;",
       "0|0"},
      {"DECLARE p POSITIVE := 3; q POSITIVE := 3; BEGIN p := p - q; EXCEPTION WHEN VALUE_ERROR THEN sink.line(p); END;",
       "3"},
      {"DECLARE p POSITIVEN := 1; q HVS_INTEGER; BEGIN p := p + q; EXCEPTION WHEN VALUE_ERROR THEN sink.line(p); END;",
       "1"},
      {"DECLARE i HVS_INTEGER := 1; q HVS_INTEGER; BEGIN i := i * q; IF i IS NULL THEN sink.line('null'); END IF; END;",
       "null"},
      {"DECLARE i HVS_INTEGER; n NUMBER := 1.5; BEGIN i := n * n; sink.line(i); i := n + n; sink.line(i); END;", "2|3"},
      {"DECLARE i HVS_INTEGER := 1; n NUMBER := 3000000000; BEGIN i := n - n; sink.line(i); i := n + n;"
       " EXCEPTION WHEN VALUE_ERROR THEN sink.line(i); END;",
       "0|0"},
      {"DECLARE FUNCTION f(a HVS_INTEGER, b HVS_INTEGER) RETURN POSITIVE IS BEGIN RETURN a + b; END;"
       " BEGIN sink.line(f(2, 3)); sink.line(f(1, -1)); EXCEPTION WHEN VALUE_ERROR THEN sink.line('raised'); END;",
       "5|raised"},
  };
  // A NULL sum is refused by POSITIVEN but stored by plain HVS_INTEGER. In the function row the
  // check happens at RETURN: 2 + 3 passes as 5, and 1 + -1 is 0, which POSITIVE does not admit.
  for (const Case& c : cases) EXPECT_EQ(run(c.text), c.want) << c.text;
}

// A result must survive the calls made after it in the same expression. sq(2) + sq(3) * sq(sq(2))
// is 4 + 9 * 16, or 148. g(m) + m is 1 + 5, or 6; reading m before the call would give 2. fib(20)
// repeats the same demand at each level of recursion, since the first call's result waits while
// the second one runs.
TEST_F(ScalarTest, FunctionResultsServeAsOperandsWhereTheyLand) {
  // A function's result read in place by the operation that uses it: two
  // calls in one expression, a call as another's argument, OUT values
  // written back before the rest of the expression reads them.
  const Case cases[] = {
      {"DECLARE FUNCTION sq(x NUMBER) RETURN NUMBER IS BEGIN RETURN x * x; END;"
       " BEGIN sink.line(sq(2) + sq(3) * sq(sq(2))); sink.line(sq(3) - sq(2)); END;",
       "148|5"},
      {"DECLARE FUNCTION sq(x NUMBER) RETURN NUMBER IS BEGIN RETURN x * x; END;"
       " BEGIN IF sq(2) < sq(3) THEN sink.line('lt'); END IF; IF sq(3) = 9 THEN sink.line('eq'); END IF; END;",
       "lt|eq"},
      {"DECLARE m NUMBER := 1; FUNCTION g(x OUT NUMBER) RETURN NUMBER IS BEGIN x := 5; RETURN 1; END;"
       " BEGIN sink.line(g(m) + m); END;",
       "6"},
      {"DECLARE FUNCTION w(s VARCHAR2) RETURN VARCHAR2 IS BEGIN RETURN '<' || s || '>'; END;"
       " BEGIN sink.line(w('a') || w(w('b'))); END;",
       "<a><<b>>"},
      {"DECLARE FUNCTION fib(n HVS_INTEGER) RETURN HVS_INTEGER IS BEGIN IF n < 2 THEN RETURN n; END IF;"
       " RETURN fib(n - 1) + fib(n - 2); END; BEGIN sink.line(fib(20)); END;",
       "6765"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.text), c.want) << c.text;
}

TEST_F(ScalarTest, ComparisonsHoldForEachOrdering) {
  // Each operator against operands below, equal to and above, of every kind;
  // a constant right operand and a variable one take different paths.
  struct Cmp {
    // Type of both l and rv, so the two operands are always of the same declared type.
    const char* type;
    const char* left;
    // Used as the initial value of rv and, in the constant run, also written straight into each
    // comparison.
    const char* right;
    const char* want;  // = <> < <= > >= in turn: T, F, or N for NULL
  } cases[] = {
      {"NUMBER", "5", "7", "FTTTFF"},
      {"NUMBER", "7", "7", "TFFTFT"},
      {"NUMBER", "9", "7", "FTFFTT"},
      {"NUMBER", "1.5", "1.25", "FTFFTT"},
      {"NUMBER", "-1.5", "-1.25", "FTTTFF"},
      {"NUMBER", "12345678901234567890123", "12345678901234567890124", "FTTTFF"},
      {"NUMBER", "NULL", "7", "NNNNNN"},
      {"VARCHAR2(9)", "'abc'", "'abd'", "FTTTFF"},
      {"VARCHAR2(9)", "'b'", "'abc'", "FTFFTT"},
      {"DATE", "TO_DATE('2024-01-02', 'YYYY-MM-DD')", "TO_DATE('2024-01-01', 'YYYY-MM-DD')", "FTFFTT"},
  };
  // The order must match the letters of want, because the block appends one letter per operator in
  // this sequence.
  const char* ops[] = {"=", "<>", "<", "<=", ">", ">="};
  for (const Cmp& c : cases) {
    // Both forms must give the same six letters. The variable rv is declared in either run, but
    // the constant one leaves it unread.
    for (bool constant : {true, false}) {
      const std::string rhs = constant ? c.right : "rv";
      std::string block = std::string("DECLARE r VARCHAR2(10); l ") + c.type + " := " + c.left + "; rv " + c.type +
                          " := " + c.right + "; BEGIN ";
      for (const char* op : ops) {
        const std::string test = std::string("l ") + op + " " + rhs;
        // A plain ELSE could not tell false from NULL. NOT of NULL is NULL again, so a NULL
        // comparison fails both tests and reaches the 'N', as the row with a NULL left operand
        // expects six times.
        block += "IF " + test + " THEN r := r || 'T'; ELSIF NOT (" + test + ") THEN r := r || 'F'; ELSE r := r || 'N'; END IF; ";
      }
      block += "sink.line(r); END;";
      EXPECT_EQ(run(block), c.want) << c.left << " vs " << c.right << (constant ? " (constant)" : " (variable)");
    }
  }
  // Blank-padded comparison of CHAR values: trailing blanks do not count.
  EXPECT_EQ(run("DECLARE a CHAR(5) := 'ab'; b CHAR(3) := 'ab'; c CHAR(3) := 'ac'; r VARCHAR2(10); BEGIN"
                " IF a = b THEN r := r || 'T'; END IF; IF a < c THEN r := r || 'T'; END IF;"
                " IF NOT (a >= c) THEN r := r || 'T'; END IF; IF a <> c THEN r := r || 'T'; END IF; sink.line(r); END;"),
            "TTTT");
}

// Rows are chosen so that a shortcut would show. As text '12' sorts before '7', so "gt" proves a
// numeric comparison. 2.5 must not equal 2 by losing its fraction. A NULL n must skip the <>
// branch and reach IS NULL. 'x' = 1 must raise instead of counting as false. The 20-digit literals
// do not fit in 64 bits.
TEST_F(ScalarTest, TestsAgainstLiteralsJumpAsTheirBooleanWould) {
  // IF, ELSIF, WHILE, EXIT WHEN and searched CASE test a value against a
  // literal by jumping on the relation itself; each case is also written
  // with its test assigned to a BOOLEAN first, which must print the same.
  struct Pair {
    const char* direct;
    // Same logic with the relation stored first. The loops have to recompute b on each pass, or
    // the stored value would go stale.
    const char* viaBoolean;
    const char* want;
  } cases[] = {
      {"DECLARE i NUMBER := 0; BEGIN WHILE i < 3 LOOP i := i + 1; END LOOP; sink.line(i); END;",
       "DECLARE i NUMBER := 0; b BOOLEAN := i < 3; BEGIN WHILE b LOOP i := i + 1; b := i < 3; END LOOP;"
       " sink.line(i); END;",
       "3"},
      {"DECLARE i NUMBER := 0; BEGIN LOOP i := i + 0.5; EXIT WHEN i >= 2; END LOOP; sink.line(i); END;",
       "DECLARE i NUMBER := 0; b BOOLEAN; BEGIN LOOP i := i + 0.5; b := i >= 2; EXIT WHEN b; END LOOP;"
       " sink.line(i); END;",
       "2"},
      {"DECLARE n NUMBER := 2.5; BEGIN CASE WHEN n = 2 THEN sink.line('two'); WHEN n > 2 THEN sink.line('more');"
       " ELSE sink.line('less'); END CASE; END;",
       "DECLARE n NUMBER := 2.5; b BOOLEAN := n = 2; c BOOLEAN := n > 2; BEGIN CASE WHEN b THEN sink.line('two');"
       " WHEN c THEN sink.line('more'); ELSE sink.line('less'); END CASE; END;",
       "more"},
      {"DECLARE n NUMBER; BEGIN IF n <> 1 THEN sink.line('ne'); ELSIF n IS NULL THEN sink.line('null'); END IF; END;",
       "DECLARE n NUMBER; b BOOLEAN := n <> 1; BEGIN IF b THEN sink.line('ne'); ELSIF n IS NULL THEN"
       " sink.line('null'); END IF; END;",
       "null"},
      {"DECLARE v VARCHAR2(5) := '12'; BEGIN IF v > 7 THEN sink.line('gt'); END IF; IF v <= 12 THEN sink.line('le');"
       " END IF; END;",
       "DECLARE v VARCHAR2(5) := '12'; b BOOLEAN := v > 7; c BOOLEAN := v <= 12; BEGIN IF b THEN sink.line('gt');"
       " END IF; IF c THEN sink.line('le'); END IF; END;",
       "gt|le"},
      {"DECLARE v VARCHAR2(5) := 'x'; BEGIN IF v = 1 THEN sink.line('eq'); END IF; EXCEPTION WHEN VALUE_ERROR THEN"
       " sink.line('value error'); END;",
       "DECLARE v VARCHAR2(5) := 'x'; b BOOLEAN; BEGIN b := v = 1; IF b THEN sink.line('eq'); END IF;"
       " EXCEPTION WHEN VALUE_ERROR THEN sink.line('value error'); END;",
       "value error"},
      {"DECLARE n NUMBER := 99999999999999999999; BEGIN IF n >= 99999999999999999999 THEN sink.line('ge'); END IF;"
       " IF n < 100000000000000000000 THEN sink.line('lt'); END IF; END;",
       "DECLARE n NUMBER := 99999999999999999999; b BOOLEAN := n >= 99999999999999999999;"
       " c BOOLEAN := n < 100000000000000000000; BEGIN IF b THEN sink.line('ge'); END IF; IF c THEN sink.line('lt');"
       " END IF; END;",
       "ge|lt"},
      {"DECLARE i HVS_INTEGER := -2147483647; BEGIN IF i - 1 < -2147483647 THEN sink.line('lt'); END IF; END;",
       "DECLARE i HVS_INTEGER := -2147483647; b BOOLEAN := i - 1 < -2147483647; BEGIN IF b THEN sink.line('lt');"
       " END IF; END;",
       "lt"},
  };
  for (const Pair& c : cases) {
    EXPECT_EQ(run(c.direct), c.want) << c.direct;
    // Each form is compared with the literal want and not with the other form, so two equal but
    // wrong results cannot pass.
    EXPECT_EQ(run(c.viaBoolean), c.want) << c.viaBoolean;
  }
}

// 9223372036854775807 + 1 must carry on as an exact NUMBER rather than wrap. The row with n and m
// walks across the limits: 0 + 127 is 127 and 127 - 128 is -1, then 127 + 128 is 255 and -1 - 129
// is -130. A text variable is converted, stepped and stored as text again: '5' becomes 6, then -4.
// The last row steps by a loop variable, 0 - 3 - 2 - 1.
TEST_F(ScalarTest, StepsBySmallConstantsKeepEveryKindExact) {
  // x := x + k and y := x - k for constants inside and just outside
  // -128..127, in place and into another variable, at the ends of 64-bit
  // whole numbers, on fractions, NULL and text, and into HVS_INTEGER.
  const Case cases[] = {
      {"DECLARE n NUMBER := 9223372036854775807; BEGIN n := n + 1; sink.line(n); END;", "9223372036854775808"},
      {"DECLARE n NUMBER := -9223372036854775808; BEGIN n := n - 1; sink.line(n); END;", "-9223372036854775809"},
      {"DECLARE n NUMBER := 9223372036854775800; m NUMBER; BEGIN m := n + 127; sink.line(m); END;",
       "9223372036854775927"},
      {"DECLARE n NUMBER := 0; m NUMBER; BEGIN n := n + 127; m := n - 128; sink.line(n || ' ' || m);"
       " n := n + 128; m := m - 129; sink.line(n || ' ' || m); END;",
       "127 -1|255 -130"},
      {"DECLARE n NUMBER := 1.5; BEGIN n := n + 1; sink.line(n); n := n - 3; sink.line(n); END;", "2.5|-.5"},
      {"DECLARE n NUMBER; BEGIN n := n + 1; IF n IS NULL THEN sink.line('null'); END IF; END;", "null"},
      {"DECLARE v VARCHAR2(5) := '5'; BEGIN v := v + 1; sink.line(v); v := v - 10; sink.line(v); END;", "6|-4"},
      {"DECLARE i HVS_INTEGER := 2147483646; BEGIN i := i + 1; sink.line(i); i := i + 1;"
       " EXCEPTION WHEN VALUE_ERROR THEN sink.line('value error ' || i); END;",
       "2147483647|value error 2147483647"},
      {"DECLARE p POSITIVE := 2; BEGIN p := p - 1; sink.line(p); p := p - 1;"
       " EXCEPTION WHEN VALUE_ERROR THEN sink.line('value error ' || p); END;",
       "1|value error 1"},
      {"DECLARE i NUMBER := 0; BEGIN FOR k IN REVERSE 1..3 LOOP i := i - k; END LOOP; sink.line(i); END;", "-6"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.text), c.want) << c.text;
}

// FLOAT counts binary digits: 10 of them come to 10 * 0.30103, or 3.01, rounded up to 4
// significant decimal digits, so -123456 becomes -123500 and 0.000123456 becomes .0001235. The
// digits are counted from the first nonzero one, not from the decimal point. The DECIMAL and
// INTEGER kinds round to their scale, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
// SMALLINT takes 1E20, so its name implies no small range.
TEST_F(ScalarTest, NumberSubtypesHoldTheirPrecision) {
  const Case cases[] = {
      {"FLOAT(10) := 1234", "1234"},
      {"FLOAT(10) := -123456", "-123500"},
      {"FLOAT(10) := 0.000123456", ".0001235"},
      {"FLOAT(1) := 0.37", ".4"},
      {"FLOAT(126) := 1/3", ".33333333333333333333333333333333333333"},
      {"FLOAT := 2/3", ".66666666666666666666666666666666666667"},
      {"REAL := 1/3", ".3333333333333333333"},
      {"DOUBLE PRECISION := 1/3", ".33333333333333333333333333333333333333"},
      {"DECIMAL := 2.5", "3"},
      {"DEC(5,2) := 123.456", "123.46"},
      {"NUMERIC(3) := 1234", "6502"},
      {"INTEGER := -2.5", "-3"},
      {"INT := 7.4", "7"},
      {"SMALLINT := 1E20", "100000000000000000000"},
  };
  for (const Case& c : cases) {
    // The declaration is in an inner block so that an initial value that does not fit, such as
    // 1234 in NUMERIC(3), is caught by the outer handler and printed as 6502.
    const std::string block = std::string("BEGIN DECLARE x ") + c.text +
                              "; BEGIN sink.line(x); END; EXCEPTION WHEN VALUE_ERROR THEN sink.line('6502'); END;";
    EXPECT_EQ(run(block), c.want) << c.text;
  }
  // Just past the two ends accepted above, FLOAT(1) and FLOAT(126); a precision outside them is a
  // compile error, so the block never runs.
  EXPECT_EQ(run("DECLARE x FLOAT(127); BEGIN NULL; END;"), "compile 405");
  EXPECT_EQ(run("DECLARE x FLOAT(0); BEGIN NULL; END;"), "compile 405");
}

// The code depends on which part is wrong: a month that does not exist, numeric or named, gives
// -1843; a day the month lacks gives -1847, with February judged by its year, so 2023 is refused
// and 2024 accepted. Letters where digits belong give -1858, text differing from a quoted literal
// -1861, and an unknown format element -1821, even when the input ends before reaching it. The fm
// prefix drops the blanks that would pad the day and month names.
TEST_F(ScalarTest, DateConversionErrorsNameTheirCause) {
  struct DateCase {
    const char* call;
    // Either the SQLCODE of the error or the converted text, as both are printed through
    // sink.line.
    const char* want;
  } cases[] = {
      {"TO_DATE('2024-13-01', 'YYYY-MM-DD')", "-1843"},
      {"TO_DATE('05-FOO-2024', 'DD-MON-YYYY')", "-1843"},
      {"TO_DATE('29-02-2023', 'DD-MM-YYYY')", "-1847"},
      {"TO_DATE('31-04-2024', 'DD-MM-YYYY')", "-1847"},
      {"TO_DATE('2024-AB-01', 'YYYY-MM-DD')", "-1858"},
      {"TO_DATE('T5', '\"AD\"DD')", "-1861"},
      {"TO_DATE('2024', 'YYYY-MM-DDT')", "-1821"},
      {"TO_CHAR(SYSDATE, 'XX')", "-1821"},
      // Punctuation of any kind is copied and read back.
      {"TO_CHAR(TO_DATE('2024-02-05 15:07', 'YYYY-MM-DD HH24:MI'), 'YYYYMMDD_HH24MI')", "20240205_1507"},
      {"TO_CHAR(TO_DATE('(05)', '(DD)'), '[DD]')", "[05]"},
      {"TO_CHAR(TO_DATE('29-02-2024', 'DD-MM-YYYY'), 'fmDay, Month DD')", "Thursday, February 29"},
  };
  for (const DateCase& c : cases) {
    // WHEN OTHERS catches whatever is raised, so a wrong error code appears as a mismatched number
    // instead of ending the block.
    const std::string block = std::string("BEGIN sink.line(") + c.call +
                              "); EXCEPTION WHEN OTHERS THEN sink.line(SQLCODE); END;";
    EXPECT_EQ(run(block), c.want) << c.call;
  }
}

// Every word that is not reserved, and the words built-in package
// specifications use as names.
std::vector<std::string> unreservedWords() {
  std::vector<std::string> words;
  for (std::uint32_t i = 1; i < 0x310; ++i) {
    const common::Tok t = common::tokenAt(i);
    // Gaps in the token table, tokens that are not words, and reserved words are left out; the
    // last cannot serve as plain names.
    if (t == common::Tok::None || !common::isWord(t) || common::isReservedWord(t)) continue;
    const std::string_view s = common::spelling(t);
    if (!s.empty()) words.emplace_back(s);
  }
  // Added without looking for duplicates: a word also found in the token table is simply tested
  // twice.
  for (const char* w : {"TYPE",     "NAME",    "VALUE",   "POSITION", "COLUMN",  "DATA",    "OBJECT",
                        "LIST",     "METHOD",  "MESSAGE", "CONTEXT",  "TRIGGER", "ERROR",   "VERSION",
                        "STATIC",   "LANGUAGE", "OFFSET", "INPUT",    "FILE",    "BUFFER",  "ATTRIBUTE",
                        "EXECUTE",  "LENGTH",  "DECIMAL", "HANDLE",   "ID",      "DEBUG",   "CODE"}) {
    words.emplace_back(w);
  }
  return words;
}

TEST_F(ScalarTest, UnreservedWordsAreNamesEverywhere) {
  const std::vector<std::string> words = unreservedWords();
  // The fixed list supplies only 28 words, so more than 90 proves that the scan of the token table
  // contributed. Without this check an empty scan would let the test pass on the fixed list alone.
  ASSERT_GT(words.size(), 90u);
  for (const std::string& w : words) {
    // The blocks mix w and its lower-case form for one name, so they also check that a name
    // matches whatever its case.
    const std::string lw = [&] {
      std::string s = w;
      // Only A to Z are changed, independent of locale; digits and underscores stay as they are.
      for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      return s;
    }();
    // A variable: declared, assigned, read in expressions.
    EXPECT_EQ(run("DECLARE " + lw + " NUMBER := 1; BEGIN " + lw + " := " + lw + " + 1; sink.line(" + w +
                  " * 2); END;"),
              "4")
        << w;
    // Repeats the check with a character type and passes the bare name as a call's only argument,
    // where the parser meets the word directly before a closing parenthesis.
    EXPECT_EQ(run("DECLARE " + lw + " VARCHAR2(10) := 'x'; BEGIN " + lw + " := " + lw + " || 'y'; sink.line(" +
                  lw + "); END;"),
              "xy")
        << w;
    // A record field and parameters, positional and named.
    EXPECT_EQ(run("DECLARE TYPE rt IS RECORD (" + lw + " NUMBER); r rt;"
                  " PROCEDURE p(" + lw + " NUMBER, x IN OUT NUMBER) IS BEGIN x := " + lw + " + x; END;"
                  " BEGIN r." + lw + " := 1; p(" + lw + " => 2, x => r." + w + "); p(3, r." + lw +
                  "); sink.line(r." + lw + "); END;"),
              "6")
        << w;
    // Procedure and function names.
    EXPECT_EQ(run("DECLARE PROCEDURE " + lw + "(a NUMBER) IS BEGIN sink.line(a); END;"
                  " BEGIN " + lw + "(5); END;"),
              "5")
        << w;
    // Here the word is followed by a parenthesis inside an expression, and the local function has
    // to win over a built-in of the same name. For LENGTH, the built-in would give 1 for the
    // argument 5, while the declared function gives 6.
    EXPECT_EQ(run("DECLARE FUNCTION " + lw + "(a NUMBER) RETURN NUMBER IS BEGIN RETURN a + 1; END;"
                  " BEGIN sink.line(" + lw + "(5)); END;"),
              "6")
        << w;
  }
}

// The same word opens a statement and names a variable within one block, so the parser must decide
// by what follows: TYPE t IS is a type declaration and type VARCHAR2(10) a variable, CLOSE c
// closes a cursor and close := assigns. The block is compiled but not run.
TEST_F(ScalarTest, StatementsThoseWordsStartStillParse) {
  const char* block =
      "DECLARE\n"
      "  TYPE t IS TABLE OF NUMBER INDEX BY HVS_INTEGER;\n"
      "  type VARCHAR2(10) := 'x';\n"
      "  close NUMBER := 0;\n"
      "  CURSOR c IS SELECT 1 FROM dual;\n"
      "BEGIN\n"
      "  OPEN c;\n"
      "  CLOSE c;\n"
      "  close := close + 1;\n"
      "  SAVEPOINT s;\n"
      "  ROLLBACK TO SAVEPOINT s;\n"
      "  ROLLBACK;\n"
      "  COMMIT;\n"
      "  COMMIT WORK;\n"
      "END;";
  // Calls compileUnit directly because the syntax tree is needed, and run returns only a string.
  CompileResult r = compileUnit({}, block, {}, CompileOptions{}, &units);
  // Reports each error with its text, where run would stop at the number of the first.
  for (const Diagnostic& d : r.diagnostics) EXPECT_FALSE(d.isError()) << formatDiagnostic(d);
  const std::string tree = dumpTree(r.tree->root);
  // Names appear in upper case in the dump whatever their case in the source. Several fragments
  // leave their parenthesis open, since they match only the start of a node that has more in it.
  // The search proves that a node is present, not its position or how often it occurs.
  for (const char* want : {"(Close (Ident C))", "(Sql savepoint", "(Sql rollback", "(Sql commit", "(TypeDecl T",
                           "(VarDecl TYPE", "(Assign (Ident CLOSE)"}) {
    EXPECT_NE(tree.find(want), std::string::npos) << want << "\n" << tree;
  }
}

}  // namespace
}  // namespace engine::vm
