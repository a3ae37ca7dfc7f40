// The declaration view of checked units: package declarations of both
// parts, subprogram headings, records and collections, with lines.
#include "engine/unit_view.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/compile.h"
#include "unit_map.h"

namespace engine::view {
namespace {

using Units = enginefx::UnitMap;

// Compiles text with the units entered so far as resolver. Errors fail the test without stopping
// it, and the unit is returned even then, so callers assert that it is not null before they
// describe it.
std::shared_ptr<const CheckedUnit> check(Units& units, std::string_view text) {
  CompileResult r = compileUnit({}, text, {}, CompileOptions{}, &units);
  EXPECT_FALSE(r.hasErrors()) << text << (r.diagnostics.empty() ? std::string() : formatDiagnostic(r.diagnostics[0]));
  // Only a specification is entered, under the name the compiler gave it, so a body compiled later
  // with the same map can find it; bodies and standalone functions are left out.
  if (r.unit && (r.unit->kind & kUnitPackageSpec)) units.units[r.unit->name] = r.unit;
  return r.unit;
}

TEST(UnitViewTest, PackageSpecificationAndBody) {
  Units units;
  // Every declaration ends its own source line, so the numbers at the right are the lines the view
  // must report: max_qty on 5, total on 8.
  auto spec = check(units,
                    "PACKAGE shop IS\n"                                            // 1
                    "  TYPE item IS RECORD (name VARCHAR2(20) NOT NULL := 'x', qty NUMBER);\n"  // 2
                    "  TYPE items IS TABLE OF item INDEX BY HVS_INTEGER;\n"        // 3
                    "  TYPE few IS VARRAY(3) OF NUMBER;\n"                         // 4
                    "  max_qty CONSTANT NUMBER := 10;\n"                           // 5
                    "  out_of_stock EXCEPTION;\n"                                  // 6
                    "  PROCEDURE add(n IN VARCHAR2, q IN OUT NUMBER, r OUT NUMBER, d NUMBER := 1);\n"  // 7
                    "  FUNCTION total RETURN NUMBER;\n"                            // 8
                    "END;\n");
  ASSERT_NE(spec, nullptr);
  const UnitView v = describeUnit(*spec);
  EXPECT_EQ(v.name, "SHOP");
  EXPECT_EQ(v.kind, kUnitPackageSpec);
  // The indexes below follow source order: item 0, items 1, few 2, max_qty 3, out_of_stock 4, add
  // 5, total 6.
  ASSERT_EQ(v.declarations.size(), 7u);
  const DeclView& item = v.declarations[0];
  EXPECT_EQ(item.kind, DeclKind::RecordType);
  ASSERT_EQ(item.fields.size(), 2u);
  EXPECT_EQ(item.fields[0].name, "NAME");
  EXPECT_EQ(item.fields[0].type, "VARCHAR2(20)");
  EXPECT_EQ(item.fields[0].defaultText, "'x'");
  EXPECT_TRUE(item.fields[0].notNull);
  EXPECT_EQ(v.declarations[1].kind, DeclKind::CollectionType);
  // Type texts keep the spelling of the source, while declared names come back in upper case: item
  // here, but NAME for the field above.
  EXPECT_EQ(v.declarations[1].elementType, "item");
  EXPECT_EQ(v.declarations[1].indexType, "HVS_INTEGER");
  EXPECT_TRUE(v.declarations[2].varray);
  EXPECT_EQ(v.declarations[2].limitText, "3");
  EXPECT_EQ(v.declarations[2].elementType, "NUMBER");
  EXPECT_EQ(v.declarations[3].kind, DeclKind::Constant);
  EXPECT_EQ(v.declarations[3].defaultText, "10");
  EXPECT_EQ(v.declarations[3].line, 5u);
  EXPECT_EQ(v.declarations[4].kind, DeclKind::Exception);
  const DeclView& add = v.declarations[5];
  EXPECT_EQ(add.kind, DeclKind::Procedure);
  // A specification gives only the heading; the same procedure in the package body below must
  // report true.
  EXPECT_FALSE(add.hasBody);
  ASSERT_EQ(add.params.size(), 4u);
  EXPECT_EQ(add.params[0].mode, ParamMode::In);
  EXPECT_EQ(add.params[1].mode, ParamMode::InOut);
  EXPECT_EQ(add.params[2].mode, ParamMode::Out);
  EXPECT_EQ(add.params[3].defaultText, "1");
  EXPECT_EQ(add.params[0].type, "VARCHAR2");
  EXPECT_EQ(v.declarations[6].kind, DeclKind::Function);
  EXPECT_EQ(v.declarations[6].returnType, "NUMBER");
  EXPECT_EQ(v.declarations[6].line, 8u);

  // Needs the same map as the specification above, which check entered under SHOP.
  auto body = check(units,
                    "PACKAGE BODY shop IS\n"
                    "  count_ NUMBER;\n"
                    "  PROCEDURE add(n IN VARCHAR2, q IN OUT NUMBER, r OUT NUMBER, d NUMBER := 1) IS BEGIN NULL; END;\n"
                    "  FUNCTION total RETURN NUMBER IS BEGIN RETURN 0; END;\n"
                    "END;\n");
  ASSERT_NE(body, nullptr);
  const UnitView b = describeUnit(*body);
  // The body's own declarations are count_, add and total; the seven of the specification are kept
  // apart in specDeclarations.
  ASSERT_EQ(b.declarations.size(), 3u);
  EXPECT_EQ(b.declarations[0].name, "COUNT_");
  EXPECT_TRUE(b.declarations[1].hasBody);
  EXPECT_EQ(b.declarations[1].line, 3u);
  EXPECT_EQ(b.declarations[1].endLine, 3u);
  EXPECT_EQ(b.specDeclarations.size(), 7u);
}

TEST(UnitViewTest, StandaloneFunctionHeadingAndLocals) {
  Units units;
  auto fn = check(units,
                  "FUNCTION area(w NUMBER, h NUMBER DEFAULT 2) RETURN NUMBER IS\n"
                  "  a NUMBER := w * h;\n"
                  "BEGIN\n"
                  "  RETURN a;\n"
                  "END;\n");
  ASSERT_NE(fn, nullptr);
  const UnitView v = describeUnit(*fn);
  // A standalone function is described by a single heading entry, and its local variables go to
  // declarations.
  ASSERT_EQ(v.heading.size(), 1u);
  EXPECT_EQ(v.heading[0].name, "AREA");
  EXPECT_EQ(v.heading[0].line, 1u);
  EXPECT_EQ(v.heading[0].endLine, 5u);
  EXPECT_EQ(v.heading[0].returnType, "NUMBER");
  ASSERT_EQ(v.heading[0].params.size(), 2u);
  // A default written with DEFAULT is reported as with :=, the expression alone.
  EXPECT_EQ(v.heading[0].params[1].defaultText, "2");
  ASSERT_EQ(v.declarations.size(), 1u);
  EXPECT_EQ(v.declarations[0].defaultText, "w * h");
  EXPECT_EQ(v.declarations[0].line, 2u);
}

}  // namespace
}  // namespace engine::view
