// Version-1 tolerance: constructs of the older language are accepted and
// reported with their conversion code at the position the conversion needs.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/compile.h"
#include "engine/parser.h"

namespace engine {
namespace {

using Report = std::tuple<int, int, int, std::string>;  // code, line, column, text

// The reports, leaving out the resume marks (27) that start every item.
std::vector<Report> reports(const ParseResult& r) {
  std::vector<Report> out;
  for (const ConversionReport& c : r.conversions) {
    if (c.code != 27) out.emplace_back(c.code, static_cast<int>(c.line), static_cast<int>(c.column), c.text);
  }
  return out;
}

std::vector<int> errors(const ParseResult& r) {
  std::vector<int> out;
  for (const Diagnostic& d : r.diagnostics) {
    if (d.isError()) out.push_back(d.number);
  }
  return out;
}

ParseResult tolerant(std::string_view leading, std::string_view text) {
  ParseOptions opt;
  opt.version1 = true;
  return parseUnit(leading, text, {}, opt);
}

struct Case {
  std::string src;
  std::vector<Report> reports;  // in tolerance mode, with no errors
  std::vector<int> errors;      // the same text outside tolerance mode
};

TEST(Version1, ConstructsAreReportedInToleranceModeAndRefusedOutsideIt) {
  const std::vector<Case> cases = {
      {"FUNCTION f RETURN NUMBER IS\n  c CHAR(10);\n  d CHAR;\n  v VARCHAR2;\nBEGIN\n  RETURN;\nEND;",
       {{1, 2, 5, "CHAR"}, {2, 3, 5, "CHAR"}, {3, 4, 5, "VARCHAR2"}, {4, 6, 3, ""}},
       {504}},
      {"PROCEDURE p(a OUT NUMBER := 0, b VARCHAR2(10)) IS BEGIN NULL; END;",
       {{5, 1, 26, ""}, {31, 1, 42, "VARCHAR2"}},
       {605, 404}},
      {"DECLARE\n  minus NUMBER;\n  with VARCHAR2(3);\nBEGIN\n  minus := 1;\n  with := minus;\nEND;",
       {{8, 2, 3, "MINUS"}, {8, 3, 3, "WITH"}, {8, 5, 3, "MINUS"}, {8, 6, 3, "WITH"}, {8, 6, 11, "MINUS"}},
       {153, 153, 153, 153, 153}},
  };
  for (const Case& c : cases) {
    ParseResult r = tolerant({}, c.src);
    EXPECT_EQ(reports(r), c.reports) << c.src;
    EXPECT_TRUE(errors(r).empty()) << c.src;
    ParseResult strict = parseUnit({}, c.src, {});
    EXPECT_TRUE(strict.conversions.empty()) << c.src;
    EXPECT_EQ(errors(strict), c.errors) << c.src;
  }
}

TEST(Version1, PositionsCountTheLeadingPiece) {
  ParseResult r = tolerant("-- one\n-- two\n", "DECLARE c CHAR(1); BEGIN NULL; END;");
  EXPECT_EQ(reports(r), (std::vector<Report>{{1, 3, 11, "CHAR"}}));
  // Tolerance mode is announced once, without a position.
  ASSERT_FALSE(r.diagnostics.empty());
  EXPECT_EQ(r.diagnostics.front().number, 215);
  EXPECT_EQ(r.diagnostics.front().line, 0u);
}

TEST(Version1, RecoveryReportsSkippedAndResumedStretches) {
  ParseResult r = tolerant({}, "BEGIN\n  x := 1 2;\n  y := 3;\nEND;");
  EXPECT_EQ(reports(r), (std::vector<Report>{{26, 2, 10, ""}}));
  std::vector<std::pair<int, int>> resumes;
  for (const ConversionReport& c : r.conversions) {
    if (c.code == 27) resumes.emplace_back(c.line, c.column);
  }
  // Each statement start, and the resume point after the skipped stretch.
  EXPECT_EQ(resumes, (std::vector<std::pair<int, int>>{{2, 3}, {3, 3}, {3, 3}}));
  EXPECT_EQ(errors(r), std::vector<int>{150});  // an ordinary error stays an error
}

TEST(Version1, AnalysisEndIsReported) {
  ParseOptions opt;
  opt.version1 = true;
  opt.maxErrors = 1;
  ParseResult r = parseUnit({}, "BEGIN x := ; END;", {}, opt);
  ASSERT_FALSE(r.conversions.empty());
  EXPECT_EQ(r.conversions.back().code, 25);
}

// Code 10: a declaration that hides a name STANDARD gained, at the declared
// name; STANDARD.x of a name it lost, at the selector, compiled as its
// successor. Outside tolerance the hiding is legal and the lost name is an
// error.
TEST(Version1, StandardChangesAreReportedAtTheName) {
  const std::string text =
      "DECLARE\n"
      "  n NUMBER;\n"
      "  case_not_found EXCEPTION;\n"
      "  FUNCTION\n    Collection_Is_Null(x NUMBER) RETURN NUMBER IS BEGIN RETURN x; END;\n"
      "  FUNCTION collection_is_null(x VARCHAR2) RETURN NUMBER IS BEGIN RETURN 0; END;\n"
      "BEGIN\n"
      "  FOR subscript_outside_limit IN 1 .. 2 LOOP NULL; END LOOP;\n"
      "  n := STANDARD.To_Hvs_Integer('12') + collection_is_null(1);\n"
      "  RAISE case_not_found;\n"
      "END;";
  CompileOptions v1;
  v1.version1 = true;
  CompileResult r = compileUnit({}, text, {}, v1, nullptr);
  std::vector<Report> got;
  for (const ConversionReport& c : r.conversions) {
    if (c.code == 10) got.emplace_back(c.code, static_cast<int>(c.line), static_cast<int>(c.column), c.text);
  }
  // One report per name: the second overload hides nothing new.
  EXPECT_EQ(got, (std::vector<Report>{{10, 3, 3, "CASE_NOT_FOUND"},
                                      {10, 5, 5, "COLLECTION_IS_NULL"},
                                      {10, 8, 7, "SUBSCRIPT_OUTSIDE_LIMIT"},
                                      {10, 9, 17, "TO_HVS_INTEGER"}}));
  for (const Diagnostic& d : r.diagnostics) EXPECT_FALSE(d.isError()) << formatDiagnostic(d);
  ASSERT_NE(r.unit, nullptr);
  const Node* call = r.tree->root->child(1)->child(1)->first->next->child(1)->child(0);
  ASSERT_NE(r.unit->symbolOf(call), nullptr);
  EXPECT_EQ(r.unit->symbolOf(call)->name, "TO_NUMBER");

  CompileResult strict = compileUnit({}, text, {}, CompileOptions{}, nullptr);
  EXPECT_TRUE(strict.conversions.empty());
  std::vector<std::pair<int, int>> errs;
  for (const Diagnostic& d : strict.diagnostics) {
    if (d.isError()) errs.emplace_back(d.number, static_cast<int>(d.line));
  }
  EXPECT_EQ(errs, (std::vector<std::pair<int, int>>{{303, 9}}));
}

}  // namespace
}  // namespace engine
