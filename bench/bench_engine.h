// What the engine benches share: a best-of-three timer and a language
// session with every built-in package, which compiles, loads and runs the
// bench's own units and stops the bench on any error.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/env.h"
#include "engine/compile.h"
#include "engine/vm.h"
#include "packages/builtin/bltsession.h"

namespace bench {

// The best of three runs of f, in seconds.
double seconds(const std::function<void()>& f);

// Prints one line: our time, the peer's, their ratio and the target ratio.
void report(const char* what, double ours, const char* peer, double theirs, double target);

// The units the bench itself loads, found before the built-in packages.
struct Loaded : engine::UnitResolver {
  std::shared_ptr<const engine::CheckedUnit> findUnit(std::string_view, std::string_view name) override;
  std::map<std::string, std::shared_ptr<const engine::CheckedUnit>> units;
};

struct Engine {
  using Hook = std::function<void(builtin::PackageSession&)>;
  // `beforeStart` and `afterStart` run around the packages' start-up, for
  // benches that register natives or images of their own.
  explicit Engine(const Hook& beforeStart = {}, const Hook& afterStart = {});
  const engine::vm::Proto* load(const std::string& text);
  void run(const engine::vm::Proto* main);

  common::Env env;
  engine::vm::Session session;
  builtin::PackageSession packages{env};
  Loaded loaded;
  builtin::BuiltinUnits units{packages, session, &loaded};
};

}  // namespace bench
