// The prompt's statement reader: the completeness test run after every line
// of a statement typed or piped in, resuming from the line before. The
// reported complexity is the target: O(N) in the statement's lines, for a
// flat block and for one nested as deep as it has lines.
#include <benchmark/benchmark.h>

#include "bench_usage.h"

#include <string>

#include "interp/qzipr.h"

namespace {

// Feeds the lines one at a time, as the prompt does: the `head` line (if
// any), `opens` lines of `open`, the `body` line, then `closes` lines of
// `close`.
void feed(benchmark::State& state, const char* head, const char* open, int opens, const char* body,
          const char* close, int closes) {
  for (auto _ : state) {
    qz::qziprcarry carry;
    std::string text;
    bool complete = false, empty = false;
    auto line = [&](const char* l) {
      text += l;
      qz::qzipriscomplete(text, complete, empty, carry);
    };
    if (*head) line(head);
    for (int i = 0; i < opens; ++i) line(open);
    line(body);
    for (int i = 0; i < closes; ++i) line(close);
    if (!complete) state.SkipWithError("the statement did not complete");
  }
  state.SetComplexityN(state.range(0));
}

// One block of N statements.
void BM_FlatBlock(benchmark::State& state) {
  feed(state, "DECLARE n NUMBER := 0; BEGIN\n", "  n := n + 1;\n", static_cast<int>(state.range(0)), "END;\n", "", 0);
}
// N/2 blocks, each inside the one before.
void BM_NestedBlocks(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  feed(state, "", "BEGIN\n", n / 2, "NULL;\n", "END;\n", n / 2);
}

BENCHMARK(BM_FlatBlock)->RangeMultiplier(4)->Range(1250, 20000)->Complexity(benchmark::oN);
BENCHMARK(BM_NestedBlocks)->RangeMultiplier(4)->Range(1250, 20000)->Complexity(benchmark::oN);

}  // namespace

constexpr const char* kUsage =
    "usage: bench_reader [--benchmark_...]\n\nThe prompt's statement reader over statements of up to 20,000 lines; the\ncomplexity it reports should be O(N).\n";

int main(int argc, char** argv) { return bench::runRegistered(argc, argv, kUsage); }
