// The parts of a unit's image: its own code and its debugger tables, never
// the code of the units it calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/compile.h"
#include "engine/image.h"
#include "engine/vm.h"

namespace engine::image {
namespace {

// Checks how a unit's image size divides into code bytes and debugger-table bytes, and that
// neither part depends on the units it calls. Source text is compiled against the units added
// before it, kept for later name lookups, normally loaded into a session, and then measured there.
// A callee must therefore be added before its caller. Lookup runs from the newest unit to the
// oldest and skips blocks, so the latest unit of a name wins.
class Units : public UnitResolver {
 public:
  std::shared_ptr<const CheckedUnit> findUnit(std::string_view, std::string_view name) override {
    for (auto it = units.rbegin(); it != units.rend(); ++it)
      if ((*it)->name == name && (*it)->kind != kUnitBlock) return *it;
    return nullptr;
  }
  std::vector<std::shared_ptr<const CheckedUnit>> units;
};

struct Loaded {
  vm::Session session;
  Units units;
  std::shared_ptr<const CheckedUnit> add(std::string_view text, bool load = true) {
    CompileResult r = compileUnit({}, text, {}, CompileOptions{}, &units);
    EXPECT_FALSE(r.hasErrors()) << text;
    if (!r.unit) return nullptr;
    // Kept even when not loaded, so later texts can still resolve the name.
    units.units.push_back(r.unit);
    std::string error;
    if (load) session.load(r.unit, error);
    EXPECT_TRUE(error.empty()) << error;
    return r.unit;
  }
  ImageSizes sizes(const CheckedUnit& unit) {
    ImageSizes s;
    std::string detail;
    // A unit that was never loaded must also measure as Ok, with both sizes zero.
    EXPECT_EQ(measure(session, unit, s, detail), ImageStatus::Ok) << detail;
    return s;
  }
};

constexpr const char* kPlain = "PROCEDURE plain IS\nBEGIN\n  NULL;\nEND;";

TEST(ImageSize, VariablesGoToTheDebuggerPartAndCodeGrowsWithStatements) {
  struct Case {
    const char* text;
    bool moreCode;   // than kPlain
    bool debug;      // debugger tables of its own
  };
  const Case cases[] = {
      {"PROCEDURE v IS\n  a NUMBER := 1;\n  b VARCHAR2(10) := 'x';\nBEGIN\n  a := a + 1;\n  b := b || 'y';\nEND;", true, true},
      {"PROCEDURE n IS\n  PROCEDURE inner IS\n  BEGIN\n    NULL;\n  END;\nBEGIN\n  inner;\n  inner;\nEND;", true, false},
      {"PACKAGE k IS\n  counter NUMBER := 0;\n  label VARCHAR2(20);\nEND;", false, true},
      {"PROCEDURE p2 IS\nBEGIN\n  NULL;\nEND;", false, false},
  };
  Loaded base;
  const ImageSizes plain = base.sizes(*base.add(kPlain));
  EXPECT_GT(plain.code, 0u);
  EXPECT_EQ(plain.debug, 0u);
  for (const Case& c : cases) {
    // A fresh session and unit list for each case, so nothing from an earlier case can resolve or
    // be measured.
    Loaded l;
    const ImageSizes s = l.sizes(*l.add(c.text));
    EXPECT_GT(s.code, 0u) << c.text;
    // False makes no claim about size: the package only has to have some code.
    if (c.moreCode) EXPECT_GT(s.code, plain.code) << c.text;
    // Checked both ways: the nested procedure without variables must add no debugger bytes.
    EXPECT_EQ(s.debug > 0, c.debug) << c.text;
  }
}

TEST(ImageSize, CalleesOfOtherUnitsAreNotCounted) {
  constexpr const char* kCaller = "PROCEDURE caller IS\nBEGIN\n  callee;\nEND;";
  Loaded small, big;
  small.add("PROCEDURE callee IS\nBEGIN\n  NULL;\nEND;");
  // Differs from the small callee by a variable and three assignments, so counting callees would
  // make the identical callers' sizes differ.
  big.add("PROCEDURE callee IS\n  x NUMBER := 0;\nBEGIN\n  x := x + 1;\n  x := x * 2;\n  x := x - 3;\nEND;");
  const ImageSizes a = small.sizes(*small.add(kCaller));
  const ImageSizes b = big.sizes(*big.add(kCaller));
  EXPECT_EQ(a.code, b.code);
  EXPECT_EQ(a.debug, b.debug);
}

TEST(ImageSize, AUnitWithoutGeneratedCodeHasNoImage) {
  Loaded l;
  // Compiled but not loaded, so the session holds no code for it.
  const ImageSizes s = l.sizes(*l.add(kPlain, false));
  EXPECT_EQ(s.code, 0u);
  EXPECT_EQ(s.debug, 0u);
}

}  // namespace
}  // namespace engine::image
