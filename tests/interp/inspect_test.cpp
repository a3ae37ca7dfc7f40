// Inspection of stopped runs: the variable walk (names, kinds, texts,
// order), typed names parsed and built, the printed layout, and SHOW and
// DESCRIBE on a real stop.
#include "exec/qzplv.h"
#include "exec/qzpms.h"
#include "interp_fixture.h"
#include "units/qzpbv.h"

#include <tuple>

namespace {

using namespace qz;

// Fixture for a session halted in mid-run: stopInside leaves TWICE stopped with P as its caller,
// and walk flattens the variables of the current scope's frame into strings. Since walk reads
// whatever frame the scope points at, a test sees P's variables by issuing .set scope up before
// walking again.
class InspectTest : public interpfx::InterpTest {
 protected:
  // A procedure with a record, a collection with keys 1, 2, 5, a cursor
  // variable and a function called from it, stopped inside the function.
  void stopInside() {
    ASSERT_EQ(lines({"FUNCTION twice(x NUMBER) RETURN NUMBER IS", "  r NUMBER;", "BEGIN", "  r := x * 2;",
                     "  RETURN r;", "END;"}),
              0);
    // F is both a field of R and a local of its own, with values 1 and 99, so a lookup that
    // ignores the path gives the wrong number. The keys of T leave a gap so that an element's
    // position and its key differ.
    ASSERT_EQ(lines({"PROCEDURE p(a IN NUMBER, b OUT VARCHAR2) IS",
                     "  TYPE pair IS RECORD (f NUMBER, g VARCHAR2(10));",
                     "  TYPE tab IS TABLE OF NUMBER INDEX BY HVS_INTEGER;",
                     "  r pair;", "  t tab;", "  ok BOOLEAN := TRUE;", "  n NUMBER;",
                     "  f NUMBER := 99;", "BEGIN", "  r.f := 1; r.g := 'x';", "  t(1) := 10; t(2) := 20; t(5) := 50;",
                     "  n := twice(a);", "  b := 'done';", "END;"}),
              0);
    ASSERT_EQ(line(".break function twice line 4"), 0);
    ASSERT_EQ(line("BEGIN DECLARE s VARCHAR2(10); BEGIN p(3, s); END; END;"), 0);
    take();
  }
  // Every record of the walk of the scope's frame, as "path kind text".
  std::vector<std::string> walk(bool stopAtFirst = false) {
    qzpxc* xc = nullptr;
    engine::vm::FrameInfo frame;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and walk
    // returns a vector. The null test below then ends the walk with an empty list.
    EXPECT_EQ(qzplvcurlocation(env, *cx, xc, frame), 0u);
    std::vector<std::string> seen;
    if (!xc) return seen;
    qzplvtraverse(env, *cx, *xc, frame, [&](common::Env&, qzpcx&, qzplvvar& v) -> common::MsgCode {
      // The letter tells parameters (p) from locals (l), and the number after it is the position
      // among siblings: T(5) gives "T(5) 3 l 2 50". A dash stands for no value.
      seen.push_back(qzplvbuildname(v) + " " + std::to_string(v.kind) + (v.fromParameters ? " p" : " l") + " " +
                     std::to_string(v.index) + " " + std::string(v.valueText.value_or("-")));
      // The walk ends through the flag on the record; the callback still returns 0, so stopping
      // early is not an error.
      if (stopAtFirst) v.stop = true;
      return 0;
    });
    return seen;
  }
};

TEST(VariableNames, ParseTable) {
  // Unquoted parts become upper case and quoted ones keep theirs. A subscript is a part of its own
  // with its parentheses, and a leading dot yields an empty first part.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"t(3).f", {"T", "(3)", "F"}}, {"(3)", {"(3)"}}, {".X", {"", "X"}}, {"r.f", {"R", "F"}},
      {"\"Mixed\".a", {"Mixed", "A"}}, {"x", {"X"}},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(qzplvparsename(text), want);
  }
}

TEST(VariableNames, BuildAndMatchWalkThePath) {
  // The parent pointers alone make the path F, (5), T. A subscript joins its parent without a dot,
  // a field with one.
  qzplvvar t, e, f;
  t.name = "T";
  t.kind = kQzplvCollection;
  e.name = "(5)";
  e.kind = kQzplvRecord;
  e.parent = &t;
  f.name = "F";
  f.kind = kQzplvNumber;
  f.parent = &e;
  EXPECT_EQ(qzplvbuildname(e), "T(5)");
  EXPECT_EQ(qzplvbuildname(f), "T(5).F");
  EXPECT_TRUE(qzplvmatches(f, qzplvparsename("t(5).f")));
  // Every part counts: a top-level F is not R.F, nor is T(5).F just F.
  EXPECT_FALSE(qzplvmatches(f, qzplvparsename("f")));
  // Same length and same last two parts, so only the comparison of the root can reject it.
  EXPECT_FALSE(qzplvmatches(f, qzplvparsename("r(5).f")));
  qzplvvar top;
  top.name = "F";
  EXPECT_FALSE(qzplvmatches(top, qzplvparsename("r.f")));
}

TEST_F(InspectTest, PrintLayoutOfARecord) {
  qzplvvar r, a, b;
  r.name = "R";
  r.kind = kQzplvRecord;
  // The child count and each child's index decide the punctuation: A at 0 opens the parenthesis,
  // and B at 1, the last of 2, closes it.
  r.childCount = 2;
  a.name = "A";
  a.kind = kQzplvNumber;
  a.valueText = "1";
  a.parent = &r;
  b.name = "B";
  b.kind = kQzplvText;
  b.valueText = "x";
  b.index = 1;
  b.parent = &r;
  for (const qzplvvar* v : {&r, &a, &b}) ASSERT_EQ(qzplvprint(env, *cx, *v, 1, nullptr), 0u);
  EXPECT_EQ(take(), "  R\n   (A = 1,\n    B = 'x')\n");
}

TEST_F(InspectTest, WalkOrderNamesKindsAndTexts) {
  stopInside();
  // The function's frame: its parameter, the unnamed return value, a local.
  const std::vector<std::string> inner = walk();
  // Guards the indexing below. The return value's record lies between the two that are checked.
  ASSERT_GE(inner.size(), 2u);
  EXPECT_EQ(inner[0], "X 3 p 0 3");
  EXPECT_EQ(inner.back(), "R 3 l 0 -");
  EXPECT_EQ(walk(true).size(), 1u);  // a stop on the first record ends the walk

  ASSERT_EQ(line(".set scope up"), 0);
  take();
  // Parameters and locals are numbered separately, so A and R are both 0. T(5) has index 2, its
  // place among the keys 1, 2, 5. N is still empty because the call to TWICE has not returned.
  const std::vector<std::string> want = {
      "A 3 p 0 3", "B 4 p 1 -", "R 5 l 0 -", "R.F 3 l 0 1", "R.G 4 l 1 x", "T 7 l 1 -", "T(1) 3 l 0 10",
      "T(2) 3 l 1 20", "T(5) 3 l 2 50", "OK 1 l 2 TRUE", "N 3 l 3 -", "F 3 l 4 99",
  };
  EXPECT_EQ(walk(), want);
}

TEST_F(InspectTest, ShowAndDescribeWhileStopped) {
  stopInside();
  EXPECT_EQ(line(".show locals"), 0);
  // X is a parameter, yet it is listed with the locals; a variable without a value prints its name
  // alone.
  EXPECT_EQ(take(), "Locals:\n  X = 3\n  ReturnValue\n  R\n");
  EXPECT_EQ(line(".show stack"), 0);
  const std::string stack = take();
  // The anonymous block is #0, P is #1 and TWICE, the newest, #2.
  EXPECT_NE(stack.find("  #2 TWICE - Function Body line 4\n"), std::string::npos) << stack;
  EXPECT_EQ(line(".show stack reverse"), 0);
  const std::string reversed = take();
  EXPECT_LT(reversed.find("#2 "), reversed.find("#0 ")) << reversed;
  ASSERT_EQ(line(".set scope up"), 0);
  take();
  EXPECT_EQ(line(".show parameters"), 0);
  EXPECT_EQ(take(), "Parameters:\n  A = 3\n  B\n");
  EXPECT_EQ(line(".describe variable r"), 0);
  EXPECT_EQ(take(), "R\n (F = 1,\n  G = 'x')\n");
  // Only R.F, never the top-level F.
  EXPECT_EQ(line(".describe local r.f"), 0);
  // Only the last part of the path is printed, so the value, 1 here against 99 below, shows which
  // F was found.
  EXPECT_EQ(take(), "F = 1\n");
  EXPECT_EQ(line(".describe local f"), 0);
  EXPECT_EQ(take(), "F = 99\n");
  // R exists in this frame but as a local, so asking for it as a parameter fails.
  EXPECT_EQ(line(".describe parameter r"), kQziinFailed);
  env.errors().clear();
  EXPECT_EQ(line(".show locals libraries"), kQziinFailed);
  env.errors().clear();
  take();
  EXPECT_EQ(line(".reset"), 0);
}

TEST_F(InspectTest, ShowUnitsAndActionsAndDescribeUnits) {
  ASSERT_EQ(lines({"FUNCTION twice(x NUMBER) RETURN NUMBER IS", "BEGIN", "  RETURN x * 2;", "END;"}), 0);
  ASSERT_EQ(lines({"PROCEDURE q IS", "BEGIN", "  NULL;", "END;"}), 0);
  take();
  EXPECT_EQ(line(".show functions"), 0);
  EXPECT_EQ(take(), "Functions:\n  TWICE - Function Body\n");
  EXPECT_EQ(line(".show halvec sources"), kQziinFailed);
  env.errors().clear();
  ASSERT_EQ(line(".break procedure q line 3"), 0);
  take();
  EXPECT_EQ(line(".show breakpoints"), 0);
  EXPECT_EQ(take(), "Breakpoints:\n  Breakpoint #1 in Procedure Body Q at line 3\n");
  EXPECT_EQ(line(".describe function twice"), 0);
  const std::string d = take();
  // The mode is printed although the source leaves it out, and the name keeps the case it was
  // typed in.
  EXPECT_NE(d.find("x IN NUMBER"), std::string::npos) << d;
  EXPECT_NE(d.find("Returns NUMBER"), std::string::npos) << d;
  EXPECT_EQ(line(".describe breakpoint 1"), 0);
  EXPECT_EQ(take(), "Breakpoint #1\n  in Procedure Body Q\n  at line 3\n  Enabled\n");
  EXPECT_EQ(line(".describe"), kQziinFailed);
  EXPECT_EQ(line(".describe breakpoint 99"), kQziinFailed);
  // Without an argument .show succeeds and prints nothing, while .describe fails.
  EXPECT_EQ(line(".show"), 0);
  EXPECT_EQ(take(), "");
}

// Where things are stored, standard extensions, and the host variables a
// unit uses, with their modes and types.
TEST_F(InspectTest, DescribePathPlacesAndHostVariables) {
  EXPECT_EQ(line(".describe path"), 0);
  EXPECT_EQ(take(), "Search path:\n  Stored in the current directory\n");
  // The host variables have to exist before P is compiled, since it refers to them. The size shows
  // only for C, as CHAR(12).
  for (const auto& [name, type, size] : {std::tuple{"N", kQzpbvNumber, 0}, std::tuple{"C", kQzpbvChar, 12}}) {
    qzpbvattrs a;
    a.mask = kQzpbvName | kQzpbvType | kQzpbvSize;
    a.name.text = name;
    a.datatype = type;
    a.size = static_cast<std::int16_t>(size);
    std::uint32_t number = 0;
    ASSERT_NE(qzpbvcreate(env, cx.get(), a, number), nullptr);
  }
  ASSERT_EQ(lines({"PROCEDURE p IS", "BEGIN", "  :n := LENGTH(:c);", "END;"}), 0);
  take();
  EXPECT_EQ(line(".describe procedure p"), 0);
  const std::string d = take();
  EXPECT_NE(d.find("  Not stored\n"), std::string::npos) << d;
  // Both are listed as IN OUT, although P only assigns :n and only reads :c.
  EXPECT_NE(d.find("  Host variable N IN OUT NUMBER\n  Host variable C IN OUT CHAR(12)\n"), std::string::npos) << d;
  EXPECT_EQ(line(".describe package text_io"), 0);
  const std::string t = take();
  // Both packages are built in; only the extension line tells TEXT_IO from TOOL_SQL.
  EXPECT_NE(t.find("  Built in\n  Not a standard extension\n"), std::string::npos) << t;
  EXPECT_EQ(line(".describe package tool_sql"), 0);
  const std::string e = take();
  EXPECT_NE(e.find("  Built in\n  Standard extension\n"), std::string::npos) << e;
}

}  // namespace
