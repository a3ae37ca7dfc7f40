// Scanner throughput over a generated Halvec source of about 8 MB.
#include <benchmark/benchmark.h>

#include "bench_usage.h"

#include <string>

#include "common/lexer.h"
#include "common/token_scan.h"

namespace {

// Built once, on the first call, and shared by the benchmarks. Each of them calls it before its
// state loop, so the building is not timed.
const std::string& source() {
  static const std::string text = [] {
    std::string s;
    // Room for 9 MiB, while the loop stops once 8 MiB is reached. The size is tested before each
    // package, so the text overshoots by less than one package, and appending never has to
    // reallocate.
    s.reserve(9 << 20);
    for (int i = 0; s.size() < (8u << 20); ++i) {
      std::string n = std::to_string(i);
      s += "PACKAGE BODY pkg_" + n + " IS\n"
           "  -- counters of unit " + n + "\n"
           "  g_total_" + n + " NUMBER(12,2) := 0;\n"
           "  CURSOR c_emp IS SELECT ename, sal FROM emp WHERE deptno = " + n + ";\n"
           "  PROCEDURE add_" + n + "(p_amount IN NUMBER, p_note OUT VARCHAR2) IS\n"
           "    v_rec emp%ROWTYPE;\n"
           "    v_txt VARCHAR2(200) := 'it''s unit " + n + "';\n"
           "  BEGIN\n"
           "    /* accumulate and report */\n"
           "    <<outer>>\n"
           "    FOR i IN REVERSE 1..10 LOOP\n"
           "      IF p_amount >= 1.5E3 AND i <> 3 THEN\n"
           "        g_total_" + n + " := g_total_" + n + " + p_amount ** 2 / 3.25;\n"
           "      ELSIF :host_var != \"Quoted Name\" THEN\n"
           "        EXIT outer WHEN i = 7;\n"
           "      END IF;\n"
           "    END LOOP;\n"
           "    p_note := v_txt || TO_CHAR(g_total_" + n + ");\n"
           "  EXCEPTION WHEN OTHERS THEN RAISE;\n"
           "  END add_" + n + ";\n"
           "END pkg_" + n + ";\n";
    }
    return s;
  }();
  return text;
}

void BM_LexerPull(benchmark::State& state) {
  const std::string& text = source();
  // Declared outside the loop, so it adds up over all iterations; the counter below divides by
  // their number to give the tokens of one pass.
  std::size_t tokens = 0;
  for (auto _ : state) {
    common::Lexer lx(text);
    for (common::Token t = lx.next(); t.tok != common::Tok::None; t = lx.next()) ++tokens;
    // Tok::None ends the loop above, so the status is needed to keep a failed scan from being
    // reported as a fast one.
    if (lx.status() != 0) state.SkipWithError("scan failed");
    benchmark::DoNotOptimize(tokens);
  }
  // The total over all iterations, from which the library derives bytes per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["tokens"] = static_cast<double>(tokens) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LexerPull)->Unit(benchmark::kMillisecond);

void BM_LexerPullWithLayout(benchmark::State& state) {
  const std::string& text = source();
  for (auto _ : state) {
    // Same loop as BM_LexerPull but with blanks switched on, so the gap between the two times
    // shows what that option costs.
    common::Lexer lx(text, {.blanks = true});
    std::size_t tokens = 0;
    for (common::Token t = lx.next(); t.tok != common::Tok::None; t = lx.next()) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LexerPullWithLayout)->Unit(benchmark::kMillisecond);

void BM_TokenScanKeepAll(benchmark::State& state) {
  const std::string& text = source();
  for (auto _ : state) {
    common::TokenScan scan(text);
    // Using the count keeps the compiler from dropping the scan as unused work.
    benchmark::DoNotOptimize(scan.count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TokenScanKeepAll)->Unit(benchmark::kMillisecond);

}  // namespace

constexpr const char* kUsage =
    "usage: bench_lexer [--benchmark_...]\n\nScanner throughput over a generated Halvec source of about 8 MB.\n";

int main(int argc, char** argv) { return bench::runRegistered(argc, argv, kUsage); }
