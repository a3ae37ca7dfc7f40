// The command-line convention of build/bin for the benchmarks: --help
// prints the usage and exits 0, an unknown option prints it on standard
// error and exits 2. The options of the benchmark library itself
// (--benchmark_...) count as known.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

#include "common/usage.h"

namespace bench {

inline std::optional<int> usageExit(int argc, char** argv, const char* usage,
                                    std::initializer_list<const char*> known = {}) {
  std::vector<char*> mine{argv[0]};
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_", 12) != 0) mine.push_back(argv[i]);
  return common::usageExit(static_cast<int>(mine.size()), mine.data(), usage, known);
}

// main() of a program made only of registered benchmarks.
inline int runRegistered(int argc, char** argv, const char* usage) {
  if (auto rc = usageExit(argc, argv, usage)) return *rc;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return common::kBadUsage;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
