// An engine session with the built-in packages, for running Halvec text in
// tests: units compile against the built-in packages and anything loaded
// before; TEXT_IO's output without a file is collected.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/env.h"
#include "engine/compile.h"
#include "engine/vm.h"
#include "packages/builtin/bltsession.h"

namespace builtin::testing {

class Units : public engine::UnitResolver {
 public:
  std::shared_ptr<const engine::CheckedUnit> findUnit(std::string_view, std::string_view name) override {
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
      if ((*it)->name == name && ((*it)->kind & 0x454) != 0) return *it;
    }
    return nullptr;
  }
  std::vector<std::shared_ptr<const engine::CheckedUnit>> units;
};

struct PackageEngine {
  explicit PackageEngine(PackageSession::Options options = {})
      : packages(std::make_unique<PackageSession>(env, options)), builtins(*packages, session, &units) {
    packages->setOutput([this](std::string_view t) { messages.emplace_back(t); });
    packages->start(session);
  }
  // Compiles and loads one unit; runs it when it is a block. The run's
  // result, or a failed one when it does not compile.
  engine::vm::RunResult run(const std::string& text) {
    engine::CompileOptions options;
    options.extensions = packages->extensions();
    engine::CompileResult r = engine::compileUnit({}, text, {}, options, &builtins);
    engine::vm::RunResult out;
    if (r.hasErrors() || !r.unit) {
      for (const auto& d : r.diagnostics) ADD_FAILURE() << d.line << ":" << d.column << " " << d.text;
      out.state = engine::vm::RunState::Failed;
      return out;
    }
    units.units.push_back(r.unit);
    std::string error;
    const engine::vm::Proto* main = session.load(r.unit, error);
    EXPECT_EQ(error, "");
    if (!main) {
      out.state = engine::vm::RunState::Finished;
      return out;
    }
    return session.run(main);
  }
  // All output so far as one text.
  std::string output() const {
    std::string all;
    for (const auto& m : messages) all += m;
    return all;
  }

  common::Env env;
  engine::vm::Session session;
  std::unique_ptr<PackageSession> packages;
  Units units;
  BuiltinUnits builtins;
  std::vector<std::string> messages;
};

}  // namespace builtin::testing
