// STANDARD: its specification checks clean, and every subprogram that
// procedural code may call has its native part.
#include <gtest/gtest.h>

#include <string>

#include "engine/compile.h"
#include "engine/vm.h"

namespace engine {
namespace {

TEST(Standard, SpecificationChecksClean) {
  ASSERT_NE(standardUnit(), nullptr);
  for (const Diagnostic& d : standardMessages()) {
    EXPECT_EQ(d.number, 0) << formatDiagnostic(d);
  }
}

TEST(Standard, EveryProceduralSubprogramHasANativePart) {
  std::size_t checked = 0;
  for (const Symbol* s : standardUnit()->visible->symbols()) {
    if (!s->isSubprogram() || s->has(kSymSqlOnly)) continue;
    // SQLCODE and SQLERRM read the run's handler state: instructions of their own.
    if (s->name == "SQLCODE" || s->name == "SQLERRM") continue;
    EXPECT_GE(vm::builtinId(s->name), 0) << s->name;
    ++checked;
  }
  EXPECT_GE(checked, 50u);
}

// A compile finds STANDARD's type marks without checking STANDARD, and
// checks it only for a name its text declares: both must agree with the
// checked STANDARD, name for name and type for type.
TEST(Standard, MarksAndDeclaredNamesAgreeWithTheCheckedSpecification) {
  std::size_t marks = 0;
  std::size_t declared = 0;
  for (const Symbol* s : standardUnit()->visible->symbols()) {
    if (s->kind == SymbolKind::Type) {
      const Symbol* mark = standardMark(s->name);
      ASSERT_NE(mark, nullptr) << s->name;
      EXPECT_EQ(mark->type, s->type) << s->name;
      EXPECT_FALSE(standardDeclares(s->name)) << s->name;
      ++marks;
    } else {
      EXPECT_TRUE(standardDeclares(s->name)) << s->name;
      EXPECT_EQ(standardMark(s->name), nullptr) << s->name;
      ++declared;
    }
  }
  EXPECT_GE(marks, 30u);
  EXPECT_GE(declared, 100u);
  for (const char* other : {"TEXT_IO", "STANDARD", "", "substr", "NUMBER"}) EXPECT_FALSE(standardDeclares(other)) << other;
  EXPECT_TRUE(standardDeclares("SUBSTR") && standardDeclares("NO_DATA_FOUND") && standardDeclares("="));
}

}  // namespace
}  // namespace engine
