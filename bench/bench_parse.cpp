// Compile throughput over a generated 100,000-line package body: parsing
// alone and parsing plus analysis; reports lines per second (counter "lines/s").
#include <benchmark/benchmark.h>

#include "bench_usage.h"

#include <algorithm>
#include <string>

#include "engine/compile.h"
#include "engine/parser.h"

namespace {

// One package body of exactly `lines` lines, built from a 20-line procedure
// that mixes declarations, control flow, calls and embedded SQL.
std::string package(int lines) {
  // These two lines and the closing END make up the 3 subtracted below.
  std::string s = "PACKAGE BODY bench_pkg IS\n  g_total NUMBER(12,2) := 0;\n";
  // For 100,000 lines this gives 99,997 / 20 = 4,999 procedures, and the 17 lines left over become
  // filler variables: 2 + 17 + 99,980 + 1 = 100,000. Fewer than 3 lines cannot be made; such a
  // request still yields 3.
  const int procedures = (lines - 3) / 20;
  for (int i = 0; i < lines - 3 - procedures * 20; ++i) s += "  g_" + std::to_string(i) + " NUMBER;\n";
  for (int i = 0; i < procedures; ++i) {
    std::string n = std::to_string(i);
    // The text up to END p_ must stay at 20 lines, or the divisor above has to change with it. The
    // number in the names keeps each procedure distinct.
    s += "  PROCEDURE p_" + n + "(p_amount IN NUMBER, p_note OUT VARCHAR2) IS\n"
         "    v_rec emp%ROWTYPE;\n"
         "    v_txt VARCHAR2(200) := 'unit " + n + "';\n"
         "    CURSOR c_emp(p_dept NUMBER) IS SELECT ename, sal FROM emp WHERE deptno = p_dept;\n"
         "  BEGIN\n"
         "    -- accumulate and report\n"
         "    FOR i IN REVERSE 1..10 LOOP\n"
         "      IF p_amount >= 1.5E3 AND i <> 3 THEN\n"
         "        g_total := g_total + p_amount ** 2 / 3.25;\n"
         "      ELSIF v_rec.sal IS NOT NULL THEN\n"
         "        EXIT WHEN i = 7;\n"
         "      END IF;\n"
         "    END LOOP;\n"
         "    SELECT ename, sal INTO v_rec.ename, v_rec.sal FROM emp WHERE empno = p_amount;\n"
         "    FOR r IN c_emp(10) LOOP v_txt := v_txt || r.ename; END LOOP;\n"
         "    UPDATE emp SET sal = sal * 1.1 WHERE deptno = :dept;\n"
         "    p_note := SUBSTR(v_txt, 1, 10) || TO_CHAR(g_total);\n"
         "  EXCEPTION\n"
         "    WHEN NO_DATA_FOUND THEN p_note := NULL; WHEN OTHERS THEN RAISE;\n"
         "  END p_" + n + ";\n";
  }
  s += "END bench_pkg;\n";
  return s;
}

void BM_ParsePackage(benchmark::State& state) {
  const std::string text = package(static_cast<int>(state.range(0)));
  // Counted from the text itself, so the reported rate holds even if the generator's line count
  // drifts.
  const auto lines = std::count(text.begin(), text.end(), '\n');
  for (auto _ : state) {
    // The result is local to the iteration, so freeing the tree is timed along with building it.
    engine::ParseResult r = engine::parseUnit({}, text, {});
    if (r.hasErrors()) {
      state.SkipWithError(engine::formatDiagnostic(r.diagnostics.front()).c_str());
      // SkipWithError only marks the run as failed; the loop has to be left by hand.
      break;
    }
    benchmark::DoNotOptimize(r.tree->root);
  }
  // The total over all iterations is divided by the measured time: 10 iterations of 100,000 lines
  // in 2 seconds give 500,000 lines/s.
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// The argument reaches the function as state.range(0), the number of lines to generate.
BENCHMARK(BM_ParsePackage)->Arg(100000)->Unit(benchmark::kMillisecond);

// The package's specification, found by the analysis of its body.
class BenchUnits : public engine::UnitResolver {
 public:
  // The first argument is ignored. Any name other than the specification's gets null, as does
  // every lookup made before spec is set.
  std::shared_ptr<const engine::CheckedUnit> findUnit(std::string_view, std::string_view name) override {
    return spec && name == spec->name ? spec : nullptr;
  }
  std::shared_ptr<const engine::CheckedUnit> spec;
};

// compileUnit is given the text, not a parsed tree, so its time includes parsing; set against
// BM_ParsePackage it shows what the analysis adds.
void BM_CompilePackage(benchmark::State& state) {
  const std::string text = package(static_cast<int>(state.range(0)));
  const auto lines = std::count(text.begin(), text.end(), '\n');
  BenchUnits units;
  const engine::CompileOptions options;
  // Compiled once before the loop and so not timed. The specification is empty and is compiled
  // with no resolver; the body then finds it through units.
  units.spec = engine::compileUnit({}, "PACKAGE bench_pkg IS END;", {}, options, nullptr).unit;
  for (auto _ : state) {
    // units must outlive each call, since it is passed by address.
    engine::CompileResult r = engine::compileUnit({}, text, {}, options, &units);
    if (r.hasErrors()) {
      state.SkipWithError(engine::formatDiagnostic(r.diagnostics.front()).c_str());
      break;
    }
    benchmark::DoNotOptimize(r.unit.get());
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CompilePackage)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
constexpr const char* kUsage =
    "usage: bench_parse [--benchmark_...]\n\nCompile throughput over a generated 100,000-line package body.\n";

int main(int argc, char** argv) { return bench::runRegistered(argc, argv, kUsage); }
