// The built-in packages against their peers, as ratios measured in one run
// (best of three each):
//   native row:  1M calls of a trivial native row from a Halvec loop, against
//                the same C function called from a Lua 5.4 loop through its
//                C API, and against a plain C loop;
//   GET_LINE:    1M lines of 80 bytes read with TEXT_IO.GET_LINE, against a
//                std::getline loop over the same file;
//   PUT_LINE:    1M lines written with TEXT_IO.PUT_LINE, against an ofstream
//                loop;
//   start-up:    a session made by the host's three start-up calls (every
//                image), against one with STANDARD alone.
#include "common/usage.h"
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "bench_engine.h"
#include "common/env.h"
#include "foundation/qzpcxcreate.h"
#include "packages/builtin/bltargs.h"
#include "packages/builtin/bltsession.h"
#include "packages/qzpbu.h"

namespace {

using bench::Engine;
using bench::report;
using bench::seconds;

constexpr int kCalls = 1000000;
constexpr int kLines = 1000000;

// The trivial function all three callers call.
__attribute__((noinline)) std::int64_t next(std::int64_t n) { return n + 1; }

int luaNext(lua_State* L) {
  lua_pushinteger(L, next(luaL_checkinteger(L, 1)));
  return 1;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_packages [native|put|get|startup]\n\nThe built-in packages against Lua's C API, getline and ofstream.\n";

int main(int argc, char** argv) {
  if (auto rc = common::usageExit(argc, argv, kUsage, {})) return *rc;
  // One section may be named to profile it alone: native, put, get, startup.
  const std::string only = argc > 1 ? argv[1] : "";
  auto wanted = [&](std::string_view s) { return only.empty() || only == s; };
  // Native row.
  if (wanted("native")) {
    Engine e;
    e.load("PACKAGE BENCH IS FUNCTION NEXT(N HVS_INTEGER) RETURN HVS_INTEGER;"
           " PRAGMA INTERFACE(C, NEXT, bench_next); END BENCH;");
    e.session.registerNatives("BENCH", "", {[](engine::native::NativeCall& call) {
                                builtin::Args a(call);
                                std::int32_t n = 0;
                                a.integer(0, n);
                                a.setInteger(1, static_cast<std::int32_t>(next(n)));
                              }});
    const auto* loop = e.load("DECLARE x HVS_INTEGER := 0; BEGIN FOR i IN 1 .. " + std::to_string(kCalls) +
                              " LOOP x := BENCH.NEXT(x); END LOOP; END;");
    const double ours = seconds([&] { e.run(loop); });
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "next_c", luaNext);
    const std::string chunk =
        "local f = next_c local x = 0 for i = 1, " + std::to_string(kCalls) + " do x = f(x) end return x";
    const double lua = seconds([&] {
      if (luaL_dostring(L, chunk.c_str()) != LUA_OK) std::exit(1);
      lua_pop(L, 1);
    });
    lua_close(L);
    volatile std::int64_t sink = 0;
    const double plain = seconds([&] {
      std::int64_t x = 0;
      for (int i = 0; i < kCalls; ++i) x = next(x);
      sink = x;
    });
    report("native row", ours, "Lua 5.4", lua, 2.0);
    std::printf("           plain C loop %.4f s (ours/C %.0f)\n", plain, ours / plain);
  }
  const std::string path = "/tmp/bench_packages_lines.txt";
  // PUT_LINE.
  if (wanted("put") || wanted("get")) {
    Engine e;
    // The line is made once, as the peer's is.
    const auto* loop = e.load("DECLARE f TEXT_IO.FILE_TYPE; l VARCHAR2(80) := RPAD('x', 80, 'x'); BEGIN f := "
                              "TEXT_IO.FOPEN('" + path + "', 'w'); FOR i IN 1 .. " + std::to_string(kLines) +
                              " LOOP TEXT_IO.PUT_LINE(f, l); END LOOP; TEXT_IO.FCLOSE(f); END;");
    const double ours = seconds([&] { e.run(loop); });
    const std::string line(80, 'x');
    const double peer = seconds([&] {
      std::ofstream out(path);
      for (int i = 0; i < kLines; ++i) out << line << '\n';
    });
    report("PUT_LINE", ours, "ofstream", peer, 4.0);
  }
  // GET_LINE over the file the peer wrote last.
  if (wanted("get")) {
    Engine e;
    const auto* loop = e.load("DECLARE f TEXT_IO.FILE_TYPE; l VARCHAR2(100); n HVS_INTEGER := 0; BEGIN f := "
                              "TEXT_IO.FOPEN('" + path + "', 'r'); LOOP BEGIN TEXT_IO.GET_LINE(f, l); EXCEPTION WHEN "
                              "NO_DATA_FOUND THEN EXIT; END; n := n + 1; END LOOP; TEXT_IO.FCLOSE(f); END;");
    const double ours = seconds([&] { e.run(loop); });
    const double peer = seconds([&] {
      std::ifstream in(path);
      std::string l;
      std::size_t n = 0;
      while (std::getline(in, l)) ++n;
      if (n != kLines) std::exit(1);
    });
    report("GET_LINE", ours, "getline", peer, 4.0);
  }
  std::remove(path.c_str());
  // Start-up, 100 sessions each way.
  if (wanted("startup")) {
    common::Env env;
    constexpr int kSessions = 100;
    auto make = [&](bool everything) {
      for (int i = 0; i < kSessions; ++i) {
        qz::qzpcxhandle h(qz::qzpbuhalveccxinit(env, nullptr, nullptr));
        if (!h) std::exit(1);
        if (everything && (qz::qzpbubltinregister(env, *h) || qz::qzpbuicdregister(env, *h))) std::exit(1);
      }
    };
    make(true);  // the process's one-time work out of the way
    const double all = seconds([&] { make(true); });
    const double standard = seconds([&] { make(false); });
    report("start-up", all, "STANDARD", standard, 1.5);
  }
  return 0;
}
