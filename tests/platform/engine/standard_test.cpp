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

}  // namespace
}  // namespace engine
