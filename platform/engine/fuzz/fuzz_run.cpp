// libFuzzer target over compile and run: the bytes drive a generator of
// well-formed small programs (program_gen.h), which are compiled and run in
// a session under a step budget. Nothing may crash, hang or leak; a run
// ends finished, failed (budget spent) or with an unhandled exception that
// has a number. The code the run reached is then captured as an image,
// inflated and run again in a fresh session under the same budgets: it must
// inflate, and run to the same end with the same output, whether or not a
// budget stopped the run or raised a STORAGE_ERROR that the program handled.
//
// QZ_FUZZ_PRINT=1 prints each program, its messages and its outcome;
// QZ_FUZZ_STRICT=1 also stops on a program that does not compile (a fault
// of the generator or of the compiler).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/compile.h"
#include "engine/collection_budget.h"
#include "engine/image.h"
#include "engine/vm.h"
#include "program_gen.h"

namespace {

constexpr std::uint64_t kStepBudget = 2000;
// Registers of all frames together: a recursion of a large body stops with
// STORAGE_ERROR at a few hundred kilobytes instead of the default's hundreds
// of megabytes, which take seconds under the sanitizers.
constexpr std::size_t kRegisterLimit = std::size_t{1} << 14;
// Elements EXTEND may add in one run (it fills them one by one).
constexpr std::int64_t kCollectionBudget = std::int64_t{1} << 16;
// Characters the built-in functions may read from texts in one run: a
// function of a long text on every step stays well under a second.
constexpr std::int64_t kTextWorkBudget = std::int64_t{1} << 19;

class SinkUnit : public engine::UnitResolver {
 public:
  std::shared_ptr<const engine::CheckedUnit> findUnit(std::string_view, std::string_view name) override {
    static const std::shared_ptr<const engine::CheckedUnit> spec =
        engine::compileUnit({}, engine::fuzz::kSinkSpec, {}, engine::CompileOptions{}, nullptr).unit;
    return name == "SINK" ? spec : nullptr;
  }
};

void addSink(engine::vm::Session& s, std::string& out) {
  s.addNative("SINK", "PUT", [&out](std::span<engine::vm::Value> a, engine::vm::Value&) {
    if (out.size() < 100000) out += engine::vm::toText(a[0]) + "\n";
    return 0;
  });
}

// The same bounds for both runs: the image holds the same code, so it takes
// the same counted steps and charges the same elements and characters, and a
// budget that runs out must run out at the same point in both.
void setBudgets(engine::vm::Session& s) {
  s.setStepLimit(kStepBudget);
  engine::vm::setCollectionBudget(kCollectionBudget);
  engine::vm::setTextWorkBudget(kTextWorkBudget);
  s.setRegisterLimit(kRegisterLimit);
}

struct Outcome {
  engine::vm::RunState state;
  int number;
  std::string message;
  std::string output;
};

bool flagSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && *v != '0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool print = flagSet("QZ_FUZZ_PRINT");
  static const bool strict = flagSet("QZ_FUZZ_STRICT");
  const std::string text = engine::fuzz::generateProgram(std::span<const std::uint8_t>(data, size));
  if (print) std::fprintf(stderr, "%s", text.c_str());
  SinkUnit units;
  engine::CompileResult r = engine::compileUnit({}, text, {}, engine::CompileOptions{}, &units);
  if (print) {
    for (const engine::Diagnostic& d : r.diagnostics) std::fprintf(stderr, "%s\n", engine::formatDiagnostic(d).c_str());
  }
  if (r.hasErrors() || !r.unit) {
    if (strict) std::abort();
    return 0;
  }

  Outcome first;
  engine::image::CompiledUnit unit;
  {
    engine::vm::Session session;
    addSink(session, first.output);
    setBudgets(session);
    std::string error;
    session.load(units.findUnit({}, "SINK"), error);
    const engine::vm::Proto* main = session.load(r.unit, error);
    if (!main) {
      if (print) std::fprintf(stderr, "not loaded: %s\n", error.c_str());
      if (strict) std::abort();
      return 0;
    }
    const engine::vm::RunResult run = session.run(main);
    if (print) std::fprintf(stderr, "-> %d %d %s\n%s", static_cast<int>(run.state), run.number, run.message.c_str(),
                            first.output.c_str());
    if (run.state == engine::vm::RunState::Unhandled && run.number <= 0) std::abort();
    first.state = run.state;
    first.number = run.number;
    first.message = run.message;
    std::string detail;
    if (engine::image::capture(session, *main, unit, detail) != engine::image::ImageStatus::Ok) return 0;
  }

  // The captured image inflates, and runs the same in a fresh session.
  const std::vector<std::uint8_t> bytes = engine::image::flatten(unit);
  engine::image::CompiledUnit back;
  std::string detail;
  if (engine::image::inflate(bytes, back, detail) != engine::image::ImageStatus::Ok) std::abort();
  Outcome again;
  engine::vm::Session session;
  addSink(session, again.output);
  setBudgets(session);
  engine::image::Linker linker(session);
  const engine::vm::Proto* main = linker.install(back);
  if (!main) std::abort();
  const engine::vm::RunResult run = session.run(main);
  if (run.state != first.state || run.number != first.number || run.message != first.message ||
      again.output != first.output) {
    if (print) std::fprintf(stderr, "image run differs: %d %d %s\n%s", static_cast<int>(run.state), run.number,
                            run.message.c_str(), again.output.c_str());
    std::abort();
  }
  return 0;
}
