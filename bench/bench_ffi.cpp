// Foreign calls against their peers, as ratios measured in one run (best of
// three each): 1M calls of the test library's int add(int, int) from a
// Halvec loop through the package GENERATE_FOREIGN writes, against the same
// function called from a Lua 5.4 loop through a C API wrapper, and against
// a plain C loop.
//
// bench_ffi [DIR [CALLS ours|lua]] runs one side once with CALLS calls and
// prints nothing but its time: for instruction counts under callgrind, the
// cost of one call is (Ir(2M calls) - Ir(1M calls)) / 1M.
#include "common/usage.h"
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

#include "bench_engine.h"
#include "common/env.h"
#include "packages/builtin/bltsession.h"
#include "packages/qzdff.h"

extern "C" int add(int a, int b);  // the test library's

namespace {

using bench::Engine;
using bench::seconds;

constexpr long kCalls = 1000000;

int luaAdd(lua_State* L) {
  lua_pushinteger(L, add(static_cast<int>(luaL_checkinteger(L, 1)), static_cast<int>(luaL_checkinteger(L, 2))));
  return 1;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_ffi [DIR [CALLS ours|lua]]\n\nForeign calls through a generated package against Lua and a plain C loop.\n";

int main(int argc, char** argv) {
  if (auto rc = common::usageExit(argc, argv, kUsage, {})) return *rc;
  // The test library's folder (with its trailing slash).
  const std::string dir = argc > 1 && *argv[1] ? argv[1] : QZFFT_DIR;
  const long calls = argc > 3 ? std::atol(argv[2]) : kCalls;
  const std::string only = argc > 3 ? argv[3] : "";
  if (argc > 3 && (calls <= 0 || (only != "ours" && only != "lua"))) {
    std::cerr << "usage: bench_ffi [DIR [CALLS ours|lua]]\n";
    return 2;
  }
  // One side once, or each side best of three.
  const auto time = [&](const std::function<void()>& f) {
    if (only.empty()) return seconds(f);
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  std::vector<std::string> made;  // GENERATE_FOREIGN's units
  Engine e([&](builtin::PackageSession& packages) {
    qz::qzdffregister();
    packages.setUnitSink([&](std::span<const std::string> sources, std::string&) {
      made.insert(made.end(), sources.begin(), sources.end());
      return true;
    });
  });
  e.run(e.load("DECLARE l qnt_ffi.libHandleType; f qnt_ffi.funcHandleType; BEGIN"
               " l := qnt_ffi.load_library('" + dir + "', 'libqzfft.so');"
               " f := qnt_ffi.register_function(l, 'add'); qnt_ffi.register_return(f, qnt_ffi.c_int);"
               " qnt_ffi.register_parameter(f, qnt_ffi.c_int); qnt_ffi.register_parameter(f, qnt_ffi.c_int);"
               " qnt_ffi.generate_foreign(l, 'BENCH_FFI'); END;"));
  if (made.size() != 2) {
    std::cerr << "GENERATE_FOREIGN made no package\n";
    return 1;
  }
  for (const std::string& unit : made) e.load(unit);
  const auto* loop = e.load("DECLARE x HVS_INTEGER := 0; BEGIN FOR i IN 1 .. " + std::to_string(calls) +
                            " LOOP x := BENCH_FFI.add(x, 1); END LOOP; END;");
  const double ours = only == "lua" ? 0 : time([&] { e.run(loop); });
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_register(L, "add_c", luaAdd);
  const std::string chunk =
      "local f = add_c local x = 0 for i = 1, " + std::to_string(calls) + " do x = f(x, 1) end return x";
  const double lua = only == "ours" ? 0 : time([&] {
    if (luaL_dostring(L, chunk.c_str()) != LUA_OK) std::exit(1);
    lua_pop(L, 1);
  });
  lua_close(L);
  if (!only.empty()) {
    std::printf("%s %ld calls %.3f s (frameless %llu)\n", only.c_str(), calls, only == "ours" ? ours : lua,
                static_cast<unsigned long long>(e.session.framelessCalls()));
    return 0;
  }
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
