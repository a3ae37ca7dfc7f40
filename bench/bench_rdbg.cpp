// The remote debugger's costs as ratios from one run (build/bin/bench_rdbg):
// nGetFrameValues on a frame holding a 100,000-element table against one
// holding 10 elements (the elements past the first window are read only
// when a window asks for them).
// The front end is scripted in process and calls the natives' C++ entry
// points while the program waits for it, as the Java server's would.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/env.h"
#include "exec/qzacx.h"
#include "exec/qzbcx.h"
#include "exec/qzbnm.h"
#include "exec/qzbst.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxcreate.h"
#include "foundation/qzpcxengine.h"
#include "foundation/qzpcxhvs.h"
#include "packages/qzpbu.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"

namespace {

using namespace qz;
using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "bench_rdbg: %s\n", why.c_str());
  std::exit(1);
}

// A front end whose answers are functions the bench sets per phase.
class Scripted final : public qzbcxfrontend {
 public:
  std::function<void()> onStop, onPackets;
  common::MsgCode suspended(common::Env&, qzbcx&) override {
    if (onStop) onStop();
    return 0;
  }
  common::MsgCode processPackets(common::Env&, qzbcx&) override {
    if (onPackets) onPackets();
    return 0;
  }
  common::MsgCode breakpointAltered(common::Env&, qzbcx&) override { return 0; }
  common::MsgCode quitting(common::Env&, qzbcx&) override { return 0; }
};

const qzpbuattr kStandard{0, "STANDARD", 0, "SYS", kQzpbuSpec, nullptr, nullptr};

// A session as a host makes it, with units compiled from text.
struct Session {
  Session() {
    qzpcxhvsinstall();
    qzpcxattrs a;
    a.mask[0] = w1::kBuiltins;
    a.builtins = &kStandard;
    a.builtinCount = 1;
    cx.reset(qzpcccreate(env, a));
    if (!cx) fail("no session");
    cx->debugActions->stopHook = nullptr;
    cx->messageHook = [](common::Env&, qzpcx&, std::string_view) -> common::MsgCode { return 0; };
  }
  ~Session() {
    if (bcx) qzbcxdestroy(env, std::move(bcx));
    cx.reset();
  }
  qzppu* unit(const std::string& text) {
    qzppuattrs a;
    a.words(pa::kSource | pa::kSourceLength, 0u);
    a.source.text = text.c_str();
    a.source.length = text.size();
    qzppu* u = qzppucreate(env, *cx, a);
    if (!u || qzppucompile(env, *u) != kQzppuCompileOk) fail("does not compile:\n" + text);
    return u;
  }
  void run(qzppu* u) {
    qzpxc* xc = qzpxccreate(env, *cx, qzpxcattrs{});
    if (!xc || qzpxcinit(env, *xc, *u) != 0) fail("cannot prepare a run");
    if (qzpxcrun(env, *xc) != 0) fail("the run did not finish");
    env.errors().clear();
  }
  Scripted& attach() {
    auto fe = std::make_unique<Scripted>();
    Scripted& ref = *fe;
    qzbcxattrs a;
    a.cx = cx.get();
    a.mode = kQzbcxServer;
    a.frontend = std::move(fe);
    bcx = qzbcxcreate(env, std::move(a));
    if (!bcx) fail("no debugger session");
    return ref;
  }

  common::Env env;
  qzpcxhandle cx;
  std::unique_ptr<qzbcx> bcx;
};

// A procedure filling a table of n elements, stopped on its last line.
std::string tableProcedure(const std::string& name, int n) {
  return "PROCEDURE " + name + " IS\n"                                     // 1
         "  TYPE tab_t IS TABLE OF NUMBER INDEX BY HVS_INTEGER;\n"         // 2
         "  t tab_t;\n"                                                    // 3
         "  k NUMBER := 0;\n"                                              // 4
         "BEGIN\n"                                                         // 5
         "  FOR i IN 1.." + std::to_string(n) + " LOOP t(i) := i; END LOOP;\n"  // 6
         "  k := 1;\n"                                                     // 7
         "END;";
}

// Seconds per nGetFrameValues of the locals of the stopped frame, each
// call the first of its stop's records (the stack is read again before it).
double frameValues(Session& s, Scripted& fe, qzppu* u, const std::string& name, int reps) {
  const std::int64_t h = s.bcx->handle;
  double total = 0;
  fe.onPackets = [&] {
    const qzbnmresult r = qzbnmmanageBreakLine(h, kQzbnmCreate, name, kQzppuProcedureBody, std::nullopt,
                                               std::nullopt, std::nullopt, 2, 7);
    if (r.thrown) fail("breakpoint: " + r.message.value_or(""));
  };
  fe.onStop = [&] {
    for (int i = 0; i < reps; ++i) {
      if (qzbnmgetStack(h).thrown) fail("no stack");
      const auto t0 = Clock::now();
      const qzbnmresult r = qzbnmgetFrameValues(h, kQzbfrLocals, 0);
      total += std::chrono::duration<double>(Clock::now() - t0).count();
      if (r.thrown || !r.bytes) fail("no frame values");
    }
    qzbnmmanageBreakLine(h, kQzbnmDelete, name, kQzppuProcedureBody, std::nullopt, std::nullopt, std::nullopt, 2, 7);
  };
  s.run(u);
  fe.onPackets = nullptr;
  fe.onStop = nullptr;
  return total / reps;
}

}  // namespace

int main() {
  const bool installed = qzpcxinstalledengine() == nullptr;
  {
    Session s;
    Scripted& fe = s.attach();
    qzppu* smallUnit = s.unit(tableProcedure("SMALL", 10));
    qzppu* bigUnit = s.unit(tableProcedure("BIG", 100000));
    frameValues(s, fe, smallUnit, "SMALL", 5);  // warm-up
    const double small = frameValues(s, fe, smallUnit, "SMALL", 200);
    const double big = frameValues(s, fe, bigUnit, "BIG", 200);
    std::printf("nGetFrameValues  100,000 elements %.1f us  10 elements %.1f us  ratio %.2f  (target <= 10)\n",
                big * 1e6, small * 1e6, big / small);
  }
  if (installed) qzpcxsetengine(nullptr);
  return 0;
}
