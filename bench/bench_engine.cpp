/*
 * Times closures and drives a language session for the benches. Building an Engine starts its
 * packages; load then compiles a text and hands it to the session. A unit that is neither a
 * package body nor a block is also kept by name, where findUnit looks it up for later texts. The
 * Proto from load goes to run. Compile, load and run errors end the process with status 1.
 */
#include "bench_engine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace bench {

double seconds(const std::function<void()>& f) {
  // About 31 years, so the first pass replaces it. Since f runs three times, it must bear
  // repeating.
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

void report(const char* what, double ours, const char* peer, double theirs, double target) {
  std::printf("%-10s ours %.3f s  %-12s %.3f s  ratio %.2f  (target <= %.1f)\n", what, ours, peer, theirs,
              ours / theirs, target);
}

std::shared_ptr<const engine::CheckedUnit> Loaded::findUnit(std::string_view, std::string_view name) {
  auto it = units.find(std::string(name));
  return it == units.end() ? nullptr : it->second;
}

Engine::Engine(const Hook& beforeStart, const Hook& afterStart) {
  packages.setOutput([](std::string_view) {});
  if (beforeStart) beforeStart(packages);
  packages.start(session);
  if (afterStart) afterStart(packages);
}

const engine::vm::Proto* Engine::load(const std::string& text) {
  engine::CompileOptions options;
  engine::CompileResult r = engine::compileUnit({}, text, {}, options, &units);
  if (r.hasErrors() || !r.unit) {
    for (const auto& d : r.diagnostics) std::cerr << d.line << ": " << d.text << '\n';
    std::exit(1);
  }
  // Keeping bodies out stops a package body from replacing a specification stored under the same
  // name.
  if ((r.unit->kind & (engine::kUnitPackageBody | engine::kUnitBlock)) == 0) loaded.units[r.unit->name] = r.unit;
  std::string error;
  const engine::vm::Proto* main = session.load(r.unit, error);
  if (!error.empty()) {
    std::cerr << error << '\n';
    std::exit(1);
  }
  return main;
}

void Engine::run(const engine::vm::Proto* main) {
  const auto r = session.run(main);
  if (r.state != engine::vm::RunState::Finished) {
    std::cerr << "run failed: " << r.message << '\n';
    std::exit(1);
  }
}

}  // namespace bench
