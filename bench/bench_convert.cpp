// Batch conversion against plain compiles, in one run (bench/convert-vs-compile.sh
// prints the ratios): 500 version-1 units converted against the converted
// units compiled; one unit with 20,000 items against one with 10,000.
#include <benchmark/benchmark.h>

#include "bench_usage.h"

#include <string>
#include <vector>

#include "common/env.h"
#include "convert/qzpcv.h"
#include "convert/qzzcx.h"
#include "convert/qzzcxrun.h"
#include "convert/fuzz/standard_session.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"

namespace {

using Session = cvfx::StandardSession;

// A version-1 procedure with seven items (constraint, OUT default, CHAR(n),
// two LENGTH calls, TO_HVS_INTEGER, RETURN without value is not here).
std::string oldProcedure(int i) {
  const std::string n = std::to_string(i);
  return "PROCEDURE p_" + n + "(name IN VARCHAR2(30), total OUT NUMBER := 0) IS\n"
         "  label CHAR(20);\n  k NUMBER;\n"
         "BEGIN\n  label := name;\n"
         "  k := LENGTH(label) + to_hvs_integer('" + n + "') + LENGTH(name);\n"
         "  total := k;\nEND;";
}

// A package specification with `items` CHAR(n) declarations (one item each).
std::string bigSpec(int items) {
  std::string s = "PACKAGE big IS\n";
  for (int i = 0; i < items; ++i) s += "  v" + std::to_string(i) + " CHAR(8);\n";
  return s + "END;";
}

// The texts as units of the session marked as version-1 text, and a batch
// over them (it points at `units`).
qz::qzzcxdesc markedBatch(Session& s, const std::vector<std::string>& texts, std::vector<qz::qzppu*>& units) {
  for (const std::string& t : texts) {
    units.push_back(s.unit(t));
    qz::qzpcvmarkv1v2(s.env, *units.back(), 1);
  }
  qz::qzzcxdesc d;
  d.mask = qz::kQzzcxUnits;
  d.units = &units;
  return d;
}

// One batch conversion of the texts in a session of its own; the converted
// texts.
std::vector<std::string> convertOnce(const std::vector<std::string>& texts) {
  Session s;
  std::vector<qz::qzppu*> units;
  qz::qzzcxbatchconvert(s.env, *s.cx, markedBatch(s, texts, units));
  std::vector<std::string> converted;
  for (qz::qzppu* u : units) converted.push_back(*u->source);
  return converted;
}

// The timed conversion, in a function of its own so that an instruction
// count can be limited to it (bench/convert-vs-compile.sh --instructions).
[[gnu::noinline]] int convertBatch(common::Env& env, qz::qzpcx& cx, const qz::qzzcxdesc& d) {
  return qz::qzzcxbatchconvert(env, cx, d);
}

void convertUnits(benchmark::State& state, const std::vector<std::string>& texts) {
  // The peer converts its units once before its timed loop (to get their
  // converted texts), which leaves the allocator and the compiler's pools
  // warm. The same untimed conversion here gives both sides the same start;
  // without it the first timed iteration alone pays the page faults of a
  // cold process.
  (void)convertOnce(texts);
  for (auto _ : state) {
    state.PauseTiming();
    Session s;
    std::vector<qz::qzppu*> units;
    const qz::qzzcxdesc d = markedBatch(s, texts, units);
    state.ResumeTiming();
    const int result = convertBatch(s.env, *s.cx, d);
    if (result != qz::kQzzcxApplied) state.SkipWithError("conversion did not apply cleanly");
    state.PauseTiming();
    s.cx.reset();
    state.ResumeTiming();
  }
}

// The peer's timed work, in a function of its own so that an instruction
// count can be limited to it (bench/convert-vs-compile.sh --instructions).
[[gnu::noinline]] bool compileEach(common::Env& env, const std::vector<qz::qzppu*>& units) {
  bool ok = true;
  for (qz::qzppu* u : units) ok = qz::qzppucompile(env, *u) == qz::kQzppuCompileOk && ok;
  return ok;
}

void BM_Convert500(benchmark::State& state) {
  std::vector<std::string> texts;
  for (int i = 0; i < 500; ++i) texts.push_back(oldProcedure(i));
  convertUnits(state, texts);
}

// The peer: the same 500 units, already converted, compiled once each.
void BM_Compile500(benchmark::State& state) {
  std::vector<std::string> old;
  for (int i = 0; i < 500; ++i) old.push_back(oldProcedure(i));
  const std::vector<std::string> texts = convertOnce(old);
  for (auto _ : state) {
    state.PauseTiming();
    Session s;
    std::vector<qz::qzppu*> units;
    for (const std::string& t : texts) units.push_back(s.unit(t));
    state.ResumeTiming();
    if (!compileEach(s.env, units)) state.SkipWithError("converted unit has errors");
    state.PauseTiming();
    s.cx.reset();
    state.ResumeTiming();
  }
}

void BM_ConvertItems(benchmark::State& state) {
  convertUnits(state, {bigSpec(static_cast<int>(state.range(0)))});
}

}  // namespace

BENCHMARK(BM_Convert500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Compile500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertItems)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(2);
constexpr const char* kUsage =
    "usage: bench_convert [--benchmark_...]\n\nBatch conversion of version-1 units against plain compiles of the converted units.\n";

int main(int argc, char** argv) { return bench::runRegistered(argc, argv, kUsage); }
