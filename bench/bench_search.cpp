// Search throughput: the streaming literal searcher over a large text, and a
// replace-every-match run (each replacement rebuilds the text, so the cost
// grows with text size times match count).
#include <benchmark/benchmark.h>

#include "bench_usage.h"

#include <string>

#include "common/env.h"
#include "common/regex.h"
#include "foundation/qzxgs.h"
#include "foundation/qzxsr.h"
#include "nls/nls.h"

namespace {

// Times three scans over generated source text: a streaming literal search, a regex walk and a
// replace run. Each benchmark builds its text once, before the timed loop, with its first argument
// as the line count, and reports throughput as iterations times the text's byte size. The accented
// comment puts multi-byte UTF-8 on every line, so bytes outnumber characters.
std::string makeText(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i)
    text += "  v_total := v_total + r.amount; -- \xC3\xA9t\xC3\xA9 " + std::to_string(i) + "\n";
  return text;
}

void BM_QzxsrSearch(benchmark::State& state) {
  common::Env env;
  const std::string text = makeText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // A pass uses the cursor up, so cursor and searcher are made anew in each iteration and their
    // setup counts in the measured time.
    nls::Cursor cursor(text);
    auto s = qz::qzxsrcreate(env, "AMOUNT", [&](common::Env&) -> char32_t {
      if (cursor.atEnd()) return 0;
      char32_t c = cursor.current();
      cursor.next();
      return c;
    });
    qz::qzxsrdesc d;
    d.mask = qz::QZXSR_MATCH;
    d.match = qz::qzxsricmatch;
    qz::qzxsrs(env, *s, d);
    benchmark::DoNotOptimize(
        qz::qzxsrsearch(env, *s, [](common::Env&, std::size_t, std::size_t) { return 0; }));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_QzxsrSearch)->Arg(1000)->Arg(20000);

void BM_RegexFindAll(benchmark::State& state) {
  common::Env env;
  const std::string text = makeText(static_cast<std::size_t>(state.range(0)));
  // Compiled outside the loop, so compilation is not timed. v_total stands twice on a line, which
  // gives 2000 places to match in 1000 lines.
  auto re = common::Regex::compile(env, "v_[a-z]+", common::CaseMode::blind);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        re->findAll(env, text, [](const common::RegexMatch&) { return false; }));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RegexFindAll)->Arg(1000)->Arg(20000);

void BM_QzxgsReplaceAll(benchmark::State& state) {
  common::Env env;
  std::string source = makeText(static_cast<std::size_t>(state.range(0)));
  std::string object = "unit";
  qz::qzxgsdesc d;
  d.mask = qz::QZXGS_PATTERN | qz::QZXGS_REPLACEMENT | qz::QZXGS_REGEX | qz::QZXGS_MATCHCASE |
           qz::QZXGS_GETTEXT | qz::QZXGS_MATCH | qz::QZXGS_OBJECT;
  d.pattern = "v_total";
  d.replacement = "l_sum";
  // Args({1000, 1}) turns regex on, Args({1000, 0}) leaves it off; the pattern has no
  // metacharacters, so both look for the same text.
  d.regex = state.range(1) != 0;
  d.matchCase = true;
  d.object = &object;
  // Hands out a copy, so replacements made in it never reach source and the next run finds v_total
  // again.
  d.getText = [&](common::Env&, qz::qzxgsobject, std::string& text) {
    text = source;
    return common::MsgCode{0};
  };
  d.match = [](common::Env&, qz::qzxgsobject, std::string_view, std::size_t, std::size_t,
               bool& replace, int&) {
    replace = true;
    return common::MsgCode{0};
  };
  auto run = qz::qzxgscreate(env, d);
  qz::qzxgscxinit(env, *run);
  for (auto _ : state) qz::qzxgs1execute(env, *run, 0);
  // Counts the input size, not the rebuilt text, which loses 4 bytes a line when both v_total
  // become l_sum.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_QzxgsReplaceAll)->Args({1000, 0})->Args({1000, 1})->Args({5000, 0});

}  // namespace

constexpr const char* kUsage =
    "usage: bench_search [--benchmark_...]\n\nThe streaming literal searcher and replace-every-match runs.\n";

int main(int argc, char** argv) { return bench::runRegistered(argc, argv, kUsage); }
