// One unit's own code as an image: captured without the units it calls,
// installed into another session behind the specification callers compile
// against, calling back into units loaded there from source and sharing
// their package variables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/compile.h"
#include "engine/image.h"
#include "engine/vm.h"
#include "unit_map.h"

namespace engine::image {
namespace {

struct World {
  vm::Session session;
  enginefx::UnitMap units;
  std::shared_ptr<const CheckedUnit> last;
  std::string out;

  World() {
    session.addNative("TEXT_IO", "PUT_LINE", [this](std::span<vm::Value> a, vm::Value&) {
      out += vm::toText(a[0]) + "\n";
      return 0;
    });
    add("PACKAGE TEXT_IO IS PROCEDURE PUT_LINE(s VARCHAR2); END;");
  }
  std::shared_ptr<const CheckedUnit> compile(std::string_view text) {
    CompileResult r = compileUnit({}, text, {}, CompileOptions{}, &units);
    EXPECT_FALSE(r.hasErrors()) << text;
    return r.unit;
  }
  void add(std::string_view text) { last = enginefx::loadUnit(session, units, text); }
  std::string run(std::string_view block) {
    out.clear();
    add(block);
    const vm::RunResult r = session.run(last ? session.entry(*last, 1) : nullptr);
    return r.state == vm::RunState::Finished ? out : out + "[" + r.message + "]";
  }
};

constexpr std::string_view kCounterSpec = "PACKAGE counter IS n NUMBER := 10; PROCEDURE bump; END;";
constexpr std::string_view kCounterBody = "PACKAGE BODY counter IS PROCEDURE bump IS BEGIN n := n + 1; END; END;";
constexpr std::string_view kTwice = "FUNCTION twice (k NUMBER) RETURN NUMBER IS BEGIN RETURN k * 2; END;";
constexpr std::string_view kShow =
    "PROCEDURE show (k NUMBER) IS\n"
    "  FUNCTION tag (t VARCHAR2) RETURN VARCHAR2 IS BEGIN RETURN '<' || t || '>'; END;\n"
    "BEGIN\n"
    "  counter.bump;\n"
    "  IF k > 0 THEN show(k - 1); END IF;\n"
    "  TEXT_IO.PUT_LINE(tag(TO_CHAR(twice(k)) || ' ' || TO_CHAR(counter.n)));\n"
    "END;";

// The bytes of SHOW's own code, made where everything it uses is loaded.
std::vector<std::uint8_t> showImage(bool debug) {
  World made;
  for (std::string_view t : {kCounterSpec, kCounterBody, kTwice, kShow}) made.add(t);
  CompiledUnit unit;
  std::string detail;
  EXPECT_EQ(captureUnit(made.session, *made.last, unit, detail), ImageStatus::Ok) << detail;
  EXPECT_EQ(unit.name, "SHOW");
  for (const auto& body : unit.bodies) EXPECT_NE(body->unitName, "TWICE");  // others' code stays theirs
  if (!debug) stripDebug(unit);
  return flatten(unit);
}

TEST(ImageUnit, RunsBehindItsSpecificationAndSharesPackageState) {
  for (bool debug : {true, false}) {
    World w;
    for (std::string_view t : {kCounterSpec, kCounterBody, kTwice}) w.add(t);
    CompiledUnit unit;
    std::string detail;
    ASSERT_EQ(inflate(showImage(debug), unit, detail), ImageStatus::Ok) << detail;
    bool anyVars = false;
    for (const BodyLinks& l : unit.links) anyVars = anyVars || !l.vars.empty();
    EXPECT_EQ(anyVars, debug);
    auto linker = std::make_shared<Linker>(w.session);
    const vm::Proto* main = linker->install(unit);
    ASSERT_NE(main, nullptr);
    auto spec = w.compile("PROCEDURE show (k NUMBER);");
    ASSERT_TRUE(spec);
    w.units.units[spec->name] = spec;
    w.session.bindInterface(spec, main, linker->installed());
    w.session.keepAlive(linker);
    EXPECT_TRUE(w.session.loaded(spec.get()));
    // Recursion and the nested function stay inside the image; TWICE and
    // COUNTER are the session's own, and so is COUNTER.N.
    EXPECT_EQ(w.run("BEGIN show(1); TEXT_IO.PUT_LINE(counter.n); END;"), "<0 12>\n<2 12>\n12\n");
    EXPECT_EQ(w.session.entry(*spec, 1), main);
  }
}

TEST(ImageUnit, OverloadsOfOneArityAreRefused) {
  World w;
  w.add("PACKAGE two IS PROCEDURE f (a NUMBER); PROCEDURE f (a VARCHAR2); END;");
  w.add("PACKAGE BODY two IS PROCEDURE f (a NUMBER) IS BEGIN NULL; END; "
        "PROCEDURE f (a VARCHAR2) IS BEGIN NULL; END; END;");
  CompiledUnit unit;
  std::string detail;
  EXPECT_EQ(captureUnit(w.session, *w.last, unit, detail), ImageStatus::NotCapturable);
  EXPECT_NE(detail.find("TWO.F"), std::string::npos) << detail;
  // A unit with no code generated has nothing to capture.
  auto spec = w.compile("PROCEDURE lone (a NUMBER);");
  EXPECT_EQ(captureUnit(w.session, *spec, unit, detail), ImageStatus::NotCapturable);
}

}  // namespace
}  // namespace engine::image
