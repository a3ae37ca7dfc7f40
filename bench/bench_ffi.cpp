// Foreign calls against their peers, as ratios measured in one run (best of
// three each): 1M calls of the test library's int add(int, int) from a
// Halvec loop through the package GENERATE_FOREIGN writes, against the same
// function called from a Lua 5.4 loop through a C API wrapper, and against
// a plain C loop.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "common/env.h"
#include "engine/compile.h"
#include "engine/vm.h"
#include "packages/builtin/bltsession.h"
#include "packages/qzdff.h"

extern "C" int add(int a, int b);  // the test library's

namespace {

constexpr int kCalls = 1000000;

double seconds(const std::function<void()>& f) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

int luaAdd(lua_State* L) {
  lua_pushinteger(L, add(static_cast<int>(luaL_checkinteger(L, 1)), static_cast<int>(luaL_checkinteger(L, 2))));
  return 1;
}

// The units the bench itself loads, found before the built-in packages.
struct Loaded : engine::UnitResolver {
  std::shared_ptr<const engine::CheckedUnit> findUnit(std::string_view, std::string_view name) override {
    auto it = units.find(std::string(name));
    return it == units.end() ? nullptr : it->second;
  }
  std::map<std::string, std::shared_ptr<const engine::CheckedUnit>> units;
};

struct Engine {
  common::Env env;
  engine::vm::Session session;
  builtin::PackageSession packages{env};
  Loaded loaded;
  builtin::BuiltinUnits units{packages, session, &loaded};
  std::vector<std::string> made;  // GENERATE_FOREIGN's units
  Engine() {
    qz::qzdffregister();
    packages.setOutput([](std::string_view) {});
    packages.setUnitSink([this](std::string_view source, std::string&) {
      made.emplace_back(source);
      return true;
    });
    packages.start(session);
  }
  const engine::vm::Proto* load(const std::string& text) {
    engine::CompileOptions options;
    engine::CompileResult r = engine::compileUnit({}, text, {}, options, &units);
    if (r.hasErrors() || !r.unit) {
      for (const auto& d : r.diagnostics) std::cerr << d.line << ": " << d.text << '\n';
      std::exit(1);
    }
    if ((r.unit->kind & (engine::kUnitPackageBody | engine::kUnitBlock)) == 0) loaded.units[r.unit->name] = r.unit;
    std::string error;
    const engine::vm::Proto* main = session.load(r.unit, error);
    if (!error.empty()) {
      std::cerr << error << '\n';
      std::exit(1);
    }
    return main;
  }
  void run(const engine::vm::Proto* main) {
    const auto r = session.run(main);
    if (r.state != engine::vm::RunState::Finished) {
      std::cerr << "run failed: " << r.message << '\n';
      std::exit(1);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The test library's folder (with its trailing slash).
  const std::string dir = argc > 1 ? argv[1] : QZFFT_DIR;
  Engine e;
  e.run(e.load("DECLARE l qnt_ffi.libHandleType; f qnt_ffi.funcHandleType; BEGIN"
               " l := qnt_ffi.load_library('" + dir + "', 'libqzfft.so');"
               " f := qnt_ffi.register_function(l, 'add'); qnt_ffi.register_return(f, qnt_ffi.c_int);"
               " qnt_ffi.register_parameter(f, qnt_ffi.c_int); qnt_ffi.register_parameter(f, qnt_ffi.c_int);"
               " qnt_ffi.generate_foreign(l, 'BENCH_FFI'); END;"));
  if (e.made.size() != 2) {
    std::cerr << "GENERATE_FOREIGN made no package\n";
    return 1;
  }
  for (const std::string& unit : e.made) e.load(unit);
  const auto* loop = e.load("DECLARE x HVS_INTEGER := 0; BEGIN FOR i IN 1 .. " + std::to_string(kCalls) +
                            " LOOP x := BENCH_FFI.add(x, 1); END LOOP; END;");
  const double ours = seconds([&] { e.run(loop); });
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_register(L, "add_c", luaAdd);
  const std::string chunk =
      "local f = add_c local x = 0 for i = 1, " + std::to_string(kCalls) + " do x = f(x, 1) end return x";
  const double lua = seconds([&] {
    if (luaL_dostring(L, chunk.c_str()) != LUA_OK) std::exit(1);
    lua_pop(L, 1);
  });
  lua_close(L);
  volatile int sink = 0;
  const double plain = seconds([&] {
    int x = 0;
    for (int i = 0; i < kCalls; ++i) x = add(x, 1);
    sink = x;
  });
  std::printf("foreign call ours %.3f s  Lua 5.4 %.3f s  ratio %.2f  (target <= 3.0)\n", ours, lua, ours / lua);
  std::printf("             plain C loop %.4f s (ours/C %.0f)\n", plain, ours / plain);
  return 0;
}
