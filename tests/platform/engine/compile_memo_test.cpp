// The compile memo: a text that asked nothing of the outside is compiled
// once and handed out again while no one holds the earlier result; anything
// that asked the resolver, the describer or the host variables, or differs
// in its options, is compiled afresh.
#include "engine/compile_memo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

struct CountingResolver : UnitResolver {
  int asked = 0;
  std::shared_ptr<const CheckedUnit> findUnit(std::string_view, std::string_view) override {
    ++asked;
    return nullptr;
  }
};

struct CountingHosts : HostVariables {
  int asked = 0;
  bool find(std::string_view, TypeKind& kind) override {
    ++asked;
    kind = TypeKind::Number;
    return true;
  }
};

std::vector<std::string> collect(CompileMemo& memo, std::string_view text, const CompileOptions& o,
                                 UnitResolver* r, const CheckedUnit** unit = nullptr) {
  std::vector<std::string> seen;
  CompileResult res = memo.compile({}, text, {}, o, r, [&](const Diagnostic& d) {
    seen.push_back(std::to_string(d.number) + "@" + std::to_string(d.line) + ":" + std::to_string(d.column) + " " +
                   d.text);
  });
  EXPECT_EQ(res.diagnostics.size(), seen.size());
  if (unit) *unit = res.unit.get();
  return seen;
}

TEST(CompileMemo, ReusesAFreedResultAndReplaysItsMessages) {
  CompileMemo memo;
  CountingResolver resolver;
  CompileOptions o;
  const std::string text = "BEGIN\n  NULL;\n  EXIT;\nEND;";  // EXIT outside a loop: one error
  const CheckedUnit* first = nullptr;
  const CheckedUnit* second = nullptr;
  auto a = collect(memo, text, o, &resolver, &first);
  auto b = collect(memo, text, o, &resolver, &second);
  EXPECT_EQ(memo.size(), 1u);
  EXPECT_EQ(a, b);
  ASSERT_GE(a.size(), 2u);  // the error and the summary
  EXPECT_EQ(first, second);
  EXPECT_EQ(resolver.asked, 0);
}

TEST(CompileMemo, AHeldResultIsNotShared) {
  CompileMemo memo;
  CompileOptions o;
  CompileResult held = memo.compile({}, "BEGIN NULL; END;", {}, o, nullptr);
  CompileResult again = memo.compile({}, "BEGIN NULL; END;", {}, o, nullptr);
  ASSERT_TRUE(held.unit && again.unit);
  EXPECT_NE(held.unit.get(), again.unit.get());
  EXPECT_NE(held.tree.get(), again.tree.get());
  EXPECT_EQ(memo.size(), 2u);
  // Once let go, the first result is the one free to hand out again.
  const CheckedUnit* first = held.unit.get();
  held = {};
  CompileResult third = memo.compile({}, "BEGIN NULL; END;", {}, o, nullptr);
  EXPECT_EQ(third.unit.get(), first);
  EXPECT_EQ(memo.size(), 2u);
}

TEST(CompileMemo, CompilesThatAskedTheOutsideAreNotKept) {
  CompileMemo memo;
  CountingResolver resolver;
  CountingHosts hosts;
  CompileOptions o;
  o.hosts = &hosts;
  collect(memo, "BEGIN pk.run; END;", o, &resolver);
  collect(memo, "BEGIN pk.run; END;", o, &resolver);
  EXPECT_EQ(resolver.asked % 2, 0);
  EXPECT_GE(resolver.asked, 2);  // asked again by the second compile
  collect(memo, "BEGIN :total := 1; END;", o, &resolver);
  collect(memo, "BEGIN :total := 1; END;", o, &resolver);
  EXPECT_EQ(hosts.asked, 2);
  EXPECT_EQ(memo.size(), 0u);
  // Texts too long to be typed again are not kept either.
  std::string longText = "BEGIN\n";
  while (longText.size() <= CompileMemo::kMaxText) longText += "  NULL;\n";
  longText += "END;";
  collect(memo, longText, o, &resolver);
  EXPECT_EQ(memo.size(), 0u);
}

TEST(CompileMemo, OptionsAndEdgesOfTheTextArePartOfTheKey) {
  CompileMemo memo(3);
  CompileOptions plain;
  CompileOptions v1;
  v1.version1 = true;
  CompileOptions few;
  few.maxErrors = 1;
  const CheckedUnit* u[4] = {};
  collect(memo, "BEGIN NULL; END;", plain, nullptr, &u[0]);
  collect(memo, "BEGIN NULL; END;", v1, nullptr, &u[1]);
  collect(memo, "BEGIN NULL; END;", few, nullptr, &u[2]);
  EXPECT_EQ(memo.size(), 3u);
  // Leading text makes another entry; the least recently used (plain) goes.
  CompileResult lead = memo.compile("-- note\n", "BEGIN NULL; END;", {}, plain, nullptr);
  EXPECT_EQ(lead.unit.use_count(), 2);  // kept by the memo as well
  EXPECT_EQ(memo.size(), 3u);
  lead = {};
  collect(memo, "BEGIN NULL; END;", v1, nullptr, &u[3]);
  EXPECT_EQ(u[3], u[1]);  // still kept, and handed out again
}

}  // namespace
}  // namespace engine
