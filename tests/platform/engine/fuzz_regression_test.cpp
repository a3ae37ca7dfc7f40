// Faults the fuzz targets found, each pinned by its reproducer: runs that
// looped without spending their step budget, damaged images that passed
// inflate and then read out of bounds or allocated without bound, and
// SQLCODE / SQLERRM read from subprograms called by a handler.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

#include "engine/collection_budget.h"
#include "engine/compile.h"
#include "engine/image.h"
#include "engine/vm.h"

namespace engine {
namespace {

void addSink(vm::Session& s, std::vector<std::string>& lines) {
  for (const char* unit : {"SINK", "TEXT_IO"}) {
    for (const char* name : {"LINE", "PUT", "PUT_LINE", "NEW_LINE"}) {
      s.addNative(unit, name, [&lines](std::span<vm::Value> a, vm::Value&) {
        lines.push_back(a.empty() ? std::string() : vm::toText(a[0]));
        return 0;
      });
    }
  }
}

// Images that pass every check of inflate yet were made to misbehave, each
// a conformance program's image with a few bytes changed. They must end
// their run with a state, not hang or read out of bounds.
vm::RunResult runImage(const char* path) {
  std::ifstream f(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  EXPECT_FALSE(bytes.empty()) << path;
  image::CompiledUnit unit;
  std::string detail;
  EXPECT_EQ(image::inflate(bytes, unit, detail), image::ImageStatus::Ok) << path << " " << detail;
  vm::Session session;
  std::vector<std::string> lines;
  addSink(session, lines);
  session.setStepLimit(5000);
  image::Linker linker(session);
  const vm::Proto* main = linker.install(unit);
  EXPECT_NE(main, nullptr) << path;
  return main ? session.run(main) : vm::RunResult{};
}

// A CHAR type of 2 GB, which blank-padding would allocate: refused.
TEST(FuzzRegression, TypeLengthBeyondAnyTypeIsRefused) {
  std::ifstream f("fixtures/huge_char_length.img", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(bytes.empty());
  image::CompiledUnit unit;
  std::string detail;
  EXPECT_EQ(image::inflate(bytes, unit, detail), image::ImageStatus::BadConstant);
  EXPECT_NE(detail.find("type length"), std::string::npos) << detail;
}

// A handler's target moved onto the code that raises: every pass raises and
// is handled without a backward jump, and the budget must still stop it.
TEST(FuzzRegression, LoopThroughAHandlerSpendsTheStepBudget) {
  const vm::RunResult r = runImage("fixtures/handler_loop.img");
  EXPECT_EQ(r.state, vm::RunState::Failed);
  EXPECT_EQ(r.message, "step limit reached");
}

// A branch other than a jump (a FOR loop's exit test, a handler's match)
// turned backwards into a loop: it spends the budget like a jump.
TEST(FuzzRegression, BackwardBranchSpendsTheStepBudget) {
  const vm::RunResult r = runImage("fixtures/backward_branch.img");
  EXPECT_EQ(r.state, vm::RunState::Failed);
  EXPECT_EQ(r.message, "step limit reached");
}

// Recursion of a body with 65535 registers: a frame starts at its call's
// arguments, so the registers in use grow by the caller's live registers per
// level, and the run ends at the step budget or in STORAGE_ERROR at the
// bound of registers or frames, long before memory runs out.
TEST(FuzzRegression, WideDeepRecursionEndsWithinItsBounds) {
  const vm::RunResult r = runImage("fixtures/wide_recursion.img");
  if (r.state == vm::RunState::Unhandled) {
    EXPECT_EQ(r.number, 6500);
  } else {
    EXPECT_EQ(r.state, vm::RunState::Failed);
    EXPECT_EQ(r.message, "step limit reached");
  }
}

// A field number beyond the record the register holds at run time.
TEST(FuzzRegression, FieldBeyondTheRecordIsProgramError) {
  const vm::RunResult r = runImage("fixtures/field_beyond_record.img");
  EXPECT_EQ(r.state, vm::RunState::Unhandled);
  EXPECT_EQ(r.number, 6501);
}

class SinkSpec : public UnitResolver {
 public:
  std::shared_ptr<const CheckedUnit> findUnit(std::string_view, std::string_view name) override {
    return name == "SINK" ? spec : nullptr;
  }
  std::shared_ptr<const CheckedUnit> spec =
      compileUnit({}, "PACKAGE sink IS PROCEDURE line(s VARCHAR2); END;", {}, CompileOptions{}, nullptr).unit;
};

// SQLCODE and SQLERRM in a subprogram see the exception its nearest caller
// is handling, at any depth, and nothing once that handler has ended.
TEST(FuzzRegression, SqlcodeInCalleesOfAHandler) {
  SinkSpec units;
  CompileResult c = compileUnit({},
                                "DECLARE\n"
                                "  PROCEDURE r IS BEGIN sink.line('r ' || SQLCODE); END;\n"
                                "  PROCEDURE q IS BEGIN r; sink.line('q ' || SQLERRM); END;\n"
                                "  PROCEDURE deep(n NUMBER) IS BEGIN\n"
                                "    IF n > 0 THEN deep(n - 1); ELSE sink.line('deep ' || SQLCODE); END IF;\n"
                                "  END;\n"
                                "BEGIN\n"
                                "  q;\n"
                                "  BEGIN RAISE NO_DATA_FOUND;\n"
                                "  EXCEPTION WHEN OTHERS THEN\n"
                                "    q;\n"
                                "    BEGIN RAISE ZERO_DIVIDE; EXCEPTION WHEN OTHERS THEN deep(3); END;\n"
                                "    deep(2);\n"
                                "  END;\n"
                                "  deep(1);\n"
                                "END;",
                                {}, CompileOptions{}, &units);
  ASSERT_FALSE(c.hasErrors());
  vm::Session session;
  std::vector<std::string> lines;
  addSink(session, lines);
  std::string error;
  session.load(units.spec, error);
  const vm::Proto* main = session.load(c.unit, error);
  ASSERT_NE(main, nullptr) << error;
  EXPECT_EQ(session.run(main).state, vm::RunState::Finished);
  EXPECT_EQ(lines, (std::vector<std::string>{"r 0", "q HVS-00000: normal, successful completion", "r 100",
                                             "q " + vm::errorMessage(1403), "deep -1476", "deep 100", "deep 0"}));
}

// An image whose code stores a record into its own field and a table into
// its own element (code no compiler writes, which inflate accepts): each
// goes in as a copy of the value before the write, so no composite holds
// itself, and all of them are freed with the last variable.
TEST(FuzzRegression, CompositeStoredIntoItselfIsACopy) {
  using vm::Opc;
  image::CompiledUnit unit;
  unit.name = "SELF";
  unit.main = 0;
  auto body = std::make_unique<vm::Proto>();
  body->nregs = 3;
  body->constants = {vm::Value::integer(1)};
  body->callees.resize(1);
  body->callees[0].unitName = "KEEP";
  body->code = {{Opc::NewRecord, 0, 0, 1, 0}, {Opc::SetField, 0, 0, 0, 0},  // r.f1 := r
                {Opc::NewTable, 0, 1, 0, 0},  {Opc::LoadK, 0, 2, 0, 0},
                {Opc::SetElem, 0, 1, 2, 1},                                   // t(1) := t
                {Opc::Call, 0, 0, 0, 0},      {Opc::Call, 0, 1, 0, 0},        // keep(r); keep(t)
                {Opc::Return, 0, 0, 0, 0}};
  unit.bodies.push_back(std::move(body));
  image::BodyLinks links;
  image::CalleeLink keep;
  keep.name = "IT";
  keep.nargs = 1;
  links.callees.push_back(keep);
  unit.links.push_back(links);
  image::CompiledUnit back;
  std::string detail;
  ASSERT_EQ(image::inflate(image::flatten(unit), back, detail), image::ImageStatus::Ok) << detail;

  std::vector<vm::Value> kept;
  {
    vm::Session session;
    session.addNative("KEEP", "IT", [&kept](std::span<vm::Value> a, vm::Value&) {
      kept.push_back(a[0]);
      return 0;
    });
    image::Linker linker(session);
    ASSERT_EQ(session.run(linker.install(back)).state, vm::RunState::Finished);
  }
  ASSERT_EQ(kept.size(), 2u);
  const vm::Value& r = kept[0];
  ASSERT_EQ(r.kind, vm::VKind::Record);
  EXPECT_NE(r.comp()->fields[0].comp(), r.comp());
  EXPECT_EQ(r.comp()->fields[0].comp()->fields[0].kind, vm::VKind::Null);  // the record as it was
  vm::Value element;
  const vm::Value& t = kept[1];
  ASSERT_EQ(t.kind, vm::VKind::Table);
  ASSERT_TRUE(t.comp()->ints.get(1, element));
  EXPECT_NE(element.comp(), t.comp());
  EXPECT_TRUE(element.comp()->ints.empty());
  // Nothing but `kept` holds them once the session is gone.
  EXPECT_EQ(r.holders(), 1);
  EXPECT_EQ(t.holders(), 1);
}

// Images whose every step builds a record or collection (code no compiler
// writes): a record of 65,535 fields stored into its own field, made anew,
// a table stored into its own element, and a chain of fresh tables each
// holding the last. A host that bounds what a run builds (the fuzz
// targets: steps, and 64K fields and elements made or copied) ends each in
// STORAGE_ERROR within a few steps; an unbounded host ends those that nest
// deeper on every step at a depth no declared type reaches, where memory
// and freeing would otherwise grow without bound.
TEST(FuzzRegression, RunsThatBuildOnEveryStepStayBounded) {
  using vm::Opc;
  struct Case {
    const char* name;
    std::vector<vm::Instr> code;
    bool endsUnbounded;  // also without any budget
  };
  const Case cases[] = {
      {"record into its own field",
       {{Opc::NewRecord, 0, 0, 65535, 0}, {Opc::SetField, 0, 0, 0, 0}, {Opc::Jmp, 0, 0, 1, 0}}, true},
      {"large record made each step", {{Opc::NewRecord, 0, 0, 65535, 0}, {Opc::Jmp, 0, 0, 0, 0}}, false},
      {"table into its own element",
       {{Opc::NewTable, 0, 0, 0, 0}, {Opc::LoadK, 0, 1, 0, 0}, {Opc::SetElem, 0, 0, 1, 0}, {Opc::Jmp, 0, 0, 2, 0}},
       true},
      {"fresh table holding the last",
       {{Opc::NewTable, 0, 0, 0, 0},
        {Opc::LoadK, 0, 1, 0, 0},
        {Opc::NewTable, 0, 2, 0, 0},
        {Opc::SetElem, 0, 2, 1, 0},
        {Opc::Move, 0, 0, 2, 0},
        {Opc::Jmp, 0, 0, 2, 0}},
       true},
  };
  for (const Case& k : cases) {
    image::CompiledUnit unit;
    unit.name = "GROW";
    unit.main = 0;
    auto body = std::make_unique<vm::Proto>();
    body->nregs = 3;
    body->constants = {vm::Value::integer(1)};
    body->code = k.code;
    unit.bodies.push_back(std::move(body));
    unit.links.emplace_back();
    const std::vector<std::uint8_t> bytes = image::flatten(unit);
    for (const bool bounded : {true, false}) {
      if (!bounded && !k.endsUnbounded) continue;
      image::CompiledUnit back;
      std::string detail;
      ASSERT_EQ(image::inflate(bytes, back, detail), image::ImageStatus::Ok) << k.name << ": " << detail;
      vm::Session session;
      if (bounded) {
        session.setStepLimit(5000);
        vm::setCollectionBudget(std::int64_t{1} << 16);
      }
      image::Linker linker(session);
      const vm::RunResult r = session.run(linker.install(back));
      vm::setCollectionBudget(0);
      EXPECT_EQ(r.state, vm::RunState::Unhandled) << k.name << (bounded ? " (bounded)" : "");
      EXPECT_EQ(r.number, 6500) << k.name << (bounded ? " (bounded)" : "");
    }
  }
}

// No character value grows past 32767 bytes: a doubling loop through an
// unconstrained parameter, REPLACE and CONCAT stop with VALUE_ERROR instead
// of exhausting memory (a damaged image doubled a text the same way).
TEST(FuzzRegression, TextsStopAtTheLongestCharacterValue) {
  SinkSpec units;
  const char* blocks[] = {
      "DECLARE v VARCHAR2(32767) := 'ab';\n"
      "  PROCEDURE grow(s IN OUT VARCHAR2) IS BEGIN LOOP s := s || s; END LOOP; END;\n"
      "BEGIN grow(v); END;",
      "DECLARE v VARCHAR2(10); BEGIN v := LENGTH(RPAD('a', 300, 'a') || RPAD('a', 32700, 'a')); END;",
      "DECLARE v NUMBER; BEGIN v := LENGTH(REPLACE(RPAD('a', 1000, 'a'), 'a', RPAD('b', 1000, 'b'))); END;",
      "DECLARE v NUMBER; BEGIN v := LENGTH(CONCAT(RPAD('a', 20000, 'a'), RPAD('b', 20000, 'b'))); END;",
  };
  for (const char* text : blocks) {
    CompileResult c = compileUnit({}, text, {}, CompileOptions{}, &units);
    ASSERT_FALSE(c.hasErrors()) << text;
    vm::Session session;
    const vm::Proto* main = nullptr;
    std::string error;
    main = session.load(c.unit, error);
    ASSERT_NE(main, nullptr) << error;
    const vm::RunResult r = session.run(main);
    EXPECT_EQ(r.state, vm::RunState::Unhandled) << text;
    EXPECT_EQ(r.number, 6502) << text;
  }
}

// A function of a long text on every step: the step budget alone let such a
// run take half a minute under the sanitizers. A host that bounds the
// characters built-in functions read ends it in STORAGE_ERROR; unbounded,
// the same run finishes.
TEST(FuzzRegression, TextWorkOfBuiltInsStaysWithinItsBudget) {
  SinkSpec units;
  const char* text =
      "DECLARE v VARCHAR2(32767) := RPAD('a', 30000, 'b'); n NUMBER := 0;\n"
      "BEGIN FOR i IN 1 .. 100 LOOP v := UPPER(v); n := n + LENGTH(v); END LOOP; END;";
  CompileResult c = compileUnit({}, text, {}, CompileOptions{}, &units);
  ASSERT_FALSE(c.hasErrors());
  for (const std::int64_t budget : {std::int64_t{1} << 19, std::int64_t{0}}) {
    vm::setTextWorkBudget(budget);
    vm::Session session;
    std::string error;
    const vm::Proto* main = session.load(c.unit, error);
    ASSERT_NE(main, nullptr) << error;
    const vm::RunResult r = session.run(main);
    vm::setTextWorkBudget(0);
    if (budget) {
      EXPECT_EQ(r.state, vm::RunState::Unhandled);
      EXPECT_EQ(r.number, 6500);
    } else {
      EXPECT_EQ(r.state, vm::RunState::Finished) << r.message;
    }
  }
}

}  // namespace
}  // namespace engine
