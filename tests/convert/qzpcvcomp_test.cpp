// The conversion compile: the engine link through the service vector's
// slot 65, the report-to-item table, positions, and the LENGTH search.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "convert/qzpcvapply.h"
#include "convert/qzpcvcomp.h"
#include "convert_fixture.h"
#include "engine/compile.h"
#include "foundation/qzxpr.h"
#include "units/qzpmg.h"
#include "units/qzppucomp.h"
#include "units/qzpsd.h"

namespace qz {
namespace {

class LinkTest : public cvfx::ConvertTest {
 protected:
  using Item = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;  // kind, line, column
  std::vector<Item> items(qzppu& u) {
    std::vector<Item> out;
    for (const auto& i : *qzpcvgcvlist(env, u)) out.emplace_back(i->kind, i->line, i->column);
    return out;
  }
  Item item(std::uint32_t kind, std::string_view text, std::string_view needle) {
    auto [line, column] = cvfx::at(text, needle);
    return {kind, line, column};
  }
  // Makes the unit the one under conversion compile, as qzpcvcompile does,
  // so that reports can be sent to the callback by hand.
  void underConversion(qzppu& u) {
    ASSERT_EQ(qzxprset(env, cx->propertyList, kQzpcvUnitKey, &u, {}), 0u);
    cx->unitBeingCompiled = &u;
  }
};

std::vector<std::tuple<int, std::uint32_t, std::uint32_t, std::string>> recorded;
void record(void*, qzpcx&, int code, std::uint32_t line, std::uint32_t column, const char* text) {
  recorded.emplace_back(code, line, column, text ? text : "");
}

TEST_F(LinkTest, TheSlotMakesACompileTolerantAndGetsTheReportsInOrder) {
  const std::string text = "PROCEDURE p(a OUT NUMBER := 0) IS c CHAR(3); BEGIN NULL; END;";
  qzppu* u = make(text);
  ASSERT_EQ(qzppucompile(env, *u), kQzppuCompileErrors);  // version 2: errors
  recorded.clear();
  if (!cx->serviceVector) cx->serviceVector = qzpsdcreate(env);
  qzpsdsetconversion(*cx->serviceVector, record);
  EXPECT_EQ(qzppucompile(env, *u), kQzppuCompileOk);
  qzpsdsetconversion(*cx->serviceVector, nullptr);
  std::vector<std::tuple<int, std::uint32_t, std::uint32_t, std::string>> constructs;
  for (const auto& r : recorded)
    if (std::get<0>(r) != 27) constructs.push_back(r);
  auto [l5, c5] = cvfx::at(text, ":=");
  auto [l1, c1] = cvfx::at(text, "CHAR(3)");
  EXPECT_EQ(constructs, (std::vector<std::tuple<int, std::uint32_t, std::uint32_t, std::string>>{
                            {5, l5, c5, ""}, {1, l1, c1, "CHAR"}}));
  // The tolerance notices are informational: the shown messages are none.
  for (const auto& m : u->messages) EXPECT_FALSE(qzpcvshown(m->number)) << m->number;
}

TEST_F(LinkTest, TheLengthSearchFindsEachCallOnce) {
  struct Case {
    std::string text;
    std::vector<std::string> calls;  // where the items stand, in text order
  };
  const std::vector<Case> cases = {
      {"x := LENGTH LENGTH(a);", {"LENGTH(a)"}},
      {"x := lengthy(a) + LenGth(b);", {"LenGth(b)"}},
      {"x := f(a);", {}},
      {"x := LENGTH(LENGTH(a)) + LENGTH(b);", {"LENGTH(LENGTH", "LENGTH(b)"}},
      {"x := LENGTH(LENGTH(a)", {"LENGTH(a)"}},  // unclosed: the search goes on inside
      {"FUNCTION LENGTH(s) y := r.LENGTH(1); z := LENGTH /* c */ (q);", {"LENGTH /*"}},
      {"s := '\xc3\xa9';\nn := LENGTH(a\n || b) + LENGTH(c)(d);", {"LENGTH(a", "LENGTH(c)"}},
      {"n := LENGTH(a); s := 'open\nn := LENGTH(b);", {"LENGTH(a)"}},  // unreadable text ends it
  };
  for (const Case& c : cases) {
    qzppu* u = listed(c.text, 1);
    ASSERT_EQ(qzpcvlengthitems(env, *u), 0u) << c.text;
    std::vector<Item> expected;
    for (const std::string& call : c.calls) expected.push_back(item(kQzpcvLength, c.text, call));
    EXPECT_EQ(items(*u), expected) << c.text;
    qzppudestroy(env, u);
  }
}

TEST_F(LinkTest, AMarkedUnitGetsItsItemsAtTheirPlaces) {
  const std::string text =
      "PROCEDURE p(a OUT NUMBER := 0, b IN OUT VARCHAR2(10) DEFAULT 'x') IS\n"
      "  c CHAR(3);\n  n NUMBER;\n"
      "BEGIN\n  n := LENGTH(b) + s.LENGTH;\n  n := length(c);\nEND;";
  qzppu* one = make(text);
  ASSERT_EQ(qzpcvmarkv1v2(env, *one, 1), 0u);
  int flag = 0;
  ASSERT_EQ(qzpcvcheckv1v2(env, *one, flag), 0u);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(items(*one), (std::vector<Item>{item(kQzpcvOutDefault, text, ":="),
                                            item(kQzpcvConstraint, text, "(10)"),
                                            item(kQzpcvOutDefault, text, "DEFAULT"),
                                            item(kQzpcvChar, text, "CHAR(3)"),
                                            item(kQzpcvLength, text, "LENGTH(b)"),
                                            item(kQzpcvLength, text, "length(c)")}));
  // Slot and note are taken out again after the compile.
  EXPECT_EQ(qzpsdgetconversion(cx->serviceVector.get()), nullptr);
  void* value = &value;
  bool found = false;
  qzxprget(env, cx->propertyList.get(), kQzpcvUnitKey, &value, &found);
  EXPECT_EQ(value, nullptr);

  // Mark 2 (and 3): no CHAR(n) items and no LENGTH search.
  std::string two = text;
  two.replace(10, 1, "q");
  qzppu* nine = make(two);
  ASSERT_EQ(qzpcvmarkv1v2(env, *nine, 2), 0u);
  ASSERT_EQ(qzpcvcheckv1v2(env, *nine, flag), 0u);
  EXPECT_EQ(items(*nine), (std::vector<Item>{item(kQzpcvOutDefault, two, ":="),
                                             item(kQzpcvConstraint, two, "(10)"),
                                             item(kQzpcvOutDefault, two, "DEFAULT")}));

  // A second check does not compile again.
  one->source = "not even source";
  ASSERT_EQ(qzpcvcheckv1v2(env, *one, flag), 0u);
  EXPECT_EQ(items(*one).size(), 6u);
  // An unmarked unit is not checked at all.
  qzppu* plain = make("BEGIN NULL; END;");
  ASSERT_EQ(qzpcvcheckv1v2(env, *plain, flag), 0u);
  EXPECT_EQ(flag, 0);
}

TEST_F(LinkTest, ConvertedUnitsCompileWithoutMessages) {
  const std::string text =
      "FUNCTION f(a OUT NUMBER := 0, b VARCHAR2(10)) RETURN NUMBER IS\n"
      "  c CHAR(3);\n  d CHAR;\n"
      "BEGIN\n  a := to_hvs_integer('4') + LENGTH(b);\n  IF a > 1 THEN RETURN; END IF;\nEND;";
  qzppu* u = make(text);
  ASSERT_EQ(qzpcvmarkv1v2(env, *u, 1), 0u);
  EXPECT_EQ(qzpcvpuconvert(env, *u, {}), kQzpcvConverted);
  EXPECT_EQ(*u->source,
            "FUNCTION f(a OUT NUMBER , b VARCHAR2) RETURN NUMBER IS\n"
            "  c VARCHAR2(3);\n  d VARCHAR2(1);\n"
            "BEGIN\n  a := TO_NUMBER('4') + NVL(LENGTH(b), 0);\n  IF a > 1 THEN RETURN NULL; END IF;\n"
            "RETURN NULL; END;");
  for (const auto& m : u->messages) EXPECT_FALSE(qzpcvshown(m->number)) << m->number << " " << *m->text;
}

TEST_F(LinkTest, ReportsBecomeItemsByTheTable) {
  const std::string text = "BEGIN\n  x := 1;\n  y := 2;\nEND;";
  qzppu* u = listed(text, 2);
  underConversion(*u);
  qzpcx& c = *cx;
  qzpcvcallback(nullptr, c, 14, 2, 8, nullptr);      // scripted: the compiler never sends 14
  qzpcvcallback(nullptr, c, 1, 2, 3, "CHAR");        // mark 2: no CHAR(n) items
  qzpcvcallback(nullptr, c, 2, 2, 4, "CHAR");
  for (int ignored : {0, 6, 19, 28, 29, 30, 32, -1}) qzpcvcallback(nullptr, c, ignored, 2, 5, nullptr);
  qzpcvcallback(nullptr, c, 17, 3, 3, "Y");          // no hook: no item
  qzpcvcallback(nullptr, c, 27, 2, 3, nullptr);      // resume without a skip: no item
  qzpcvcallback(nullptr, c, 26, 2, 9, nullptr);
  qzpcvcallback(nullptr, c, 27, 3, 3, nullptr);      // the stretch from (2,3) to (3,3)
  qzpcvcallback(nullptr, c, 27, 4, 1, nullptr);
  EXPECT_EQ(items(*u), (std::vector<Item>{{kQzpcvCharOne, 2, 4}, {kQzpcvNot, 2, 8}, {kQzpcvSkipped, 3, 3}}));
  const qzpcv& stretch = *qzpcvgcvlist(env, *u)->back();
  EXPECT_EQ(std::make_pair(stretch.startLine, stretch.startColumn), (std::pair<std::uint16_t, std::uint16_t>(2, 3)));

  // Names: the hook's answer becomes the replacement; a failing hook or one
  // without a new name gives no item.
  std::vector<std::uint32_t> kinds;
  cx->nameChangeHook = [&](common::Env&, void*, std::uintptr_t, std::uint32_t kind, std::string_view name,
                           std::optional<std::string>& replacement) {
    kinds.push_back(kind);
    if (name == "FAIL") return 1;
    if (name != "NONE") replacement = "NEW_" + std::string(name);
    return 0;
  };
  const std::vector<int> codes = {17, 18, 20, 21, 22, 23, 24};
  for (int code : codes) qzpcvcallback(nullptr, c, code, 4, 1, "X");
  qzpcvcallback(nullptr, c, 17, 4, 2, "FAIL");
  qzpcvcallback(nullptr, c, 17, 4, 2, "NONE");
  EXPECT_EQ(kinds, (std::vector<std::uint32_t>{0x200000, 0x400000, 0x800000, 0x1000000, 0x2000000, 0x4000000,
                                               0x8000000, 0x200000, 0x200000}));
  const qzpcvlist& list = *qzpcvgcvlist(env, *u);
  ASSERT_EQ(list.size(), 10u);
  for (std::size_t i = 3; i < 10; ++i) EXPECT_EQ(list[i]->replacement, "NEW_X");

  // A report while another unit is compiled is not this unit's.
  qzppu* other = make("BEGIN NULL; END;");
  cx->unitBeingCompiled = other;
  qzpcvcallback(nullptr, c, 2, 1, 1, "CHAR");
  EXPECT_EQ(qzpcvgcvlist(env, *u)->size(), 10u);
  cx->unitBeingCompiled = nullptr;
}

TEST_F(LinkTest, PositionsInTheLeadingPieceLieOutsideTheUnit) {
  qzppu* u = listed("BEGIN NULL;\nEND;");
  u->leading = "-- one\n-- two";  // the own text starts at line 2, column 7
  std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
  for (auto [l, c] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 3}, {2, 6}, {2, 7}, {2, 9}, {3, 2}, {3, 5}, {4, 1}}) {
    qzpcvmappos(env, *u, l, c);
    got.emplace_back(l, c);
  }
  EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                     {0, 0}, {0, 0}, {1, 1}, {1, 3}, {2, 2}, {2, 5}, {0, 0}}));
}

// The engine reports a table or column name used as a type just after the
// name, where %ROWTYPE or %TYPE goes.
TEST(EnginePositions, TableAndColumnNamesAsTypes) {
  struct Emp : engine::RowDescriber {
    bool describe(std::string_view, std::string_view table, std::vector<engine::ColumnInfo>& cols) override {
      if (table != "EMP") return false;
      cols = {{"ENAME", engine::TypeKind::Varchar, 10}, {"SAL", engine::TypeKind::Number}};
      return true;
    }
  } emp;
  const std::string text = "DECLARE\n  r emp;\n  v emp.ename;\nBEGIN NULL; END;";
  engine::CompileOptions options;
  options.version1 = true;
  options.describer = &emp;
  engine::CompileResult r = engine::compileUnit({}, text, {}, options, nullptr);
  std::vector<std::tuple<int, std::uint32_t, std::uint32_t, std::string>> got;
  for (const auto& c : r.conversions)
    if (c.code == 15 || c.code == 16) got.emplace_back(c.code, c.line, c.column, c.text);
  EXPECT_EQ(got, (std::vector<std::tuple<int, std::uint32_t, std::uint32_t, std::string>>{
                     {16, 2, 8, "EMP"}, {15, 3, 14, "ENAME"}}));
}

}  // namespace
}  // namespace qz
