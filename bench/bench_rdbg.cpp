// The remote debugger's costs as ratios from one run (build/bin/bench_rdbg):
//  - nGetFrameValues on a frame holding a 100,000-element table against one
//    holding 10 elements (the elements past the first window are read only
//    when a window asks for them);
//  - the vs-peers programs (bench/vs-peers) run in a session with a front
//    end attached and nothing armed against the same session without one;
//  - 1,000 breakpoint stops handed to the Java front end over loopback (in
//    this process's VM) and resumed by it, against the same stops taken by
//    the interpreter and resumed with .go, and against a bare Java loopback
//    round trip of the same bytes (LoopbackRoundTrip.java, compiled here with
//    the JDK's javac and run in its own VM).
// Wall times, best of interleaved rounds, so that load changes hit both sides.
#include "common/usage.h"
#include <jni.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/env.h"
#include "exec/fuzz/rdbg_frontend.h"
#include "exec/qzbcx.h"
#include "exec/qzbjv.h"
#include "exec/qzbnm.h"
#include "exec/qzbst.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxcreate.h"
#include "foundation/qzpcxengine.h"
#include "foundation/qzpcxhvs.h"
#include "interp/qziin.h"
#include "java/vm.h"
#include "packages/qzdio.h"
#include "packages/qzpbu.h"
#include "peer_process.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"

namespace {

using namespace qz;
using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "bench_rdbg: %s\n", why.c_str());
  std::exit(1);
}

double secondsOf(const std::function<void()>& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The processor time of every thread of the process (the VM's included).
double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

using Scripted = rdbgsx::ScriptedFrontEnd;

// A session as the host makes it (every built-in package, the
// interpreter), printing nowhere, with units compiled from text.
struct Session {
  Session() {
    qzpcxhvsinstall();
    cx.reset(qzpbuhalveccxinit(env, nullptr, nullptr));
    if (!cx || qzdioregister(env, *cx) != 0) fail("no session");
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
  void attach(std::unique_ptr<qzbcxfrontend> fe, qzbcxcallbacks callbacks = {}) {
    bcx = rdbgsx::attach(env, *cx, kQzbcxServer, std::move(fe), std::move(callbacks));
    if (!bcx) fail("no debugger session");
  }
  Scripted& attachScripted() {
    auto fe = std::make_unique<Scripted>();
    Scripted& ref = *fe;
    attach(std::move(fe));
    return ref;
  }

  common::Env env;
  qzpcxhandle cx;
  std::unique_ptr<qzbcx> bcx;
};

// --- Frame values ---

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
  auto arm = [&] {
    const qzbnmresult r = qzbnmmanageBreakLine(h, kQzbnmCreate, name, kQzppuProcedureBody, std::nullopt,
                                               std::nullopt, std::nullopt, 2, 7);
    if (r.thrown) fail("breakpoint: " + r.message.value_or(""));
  };
  auto measure = [&] {
    for (int i = 0; i < reps; ++i) {
      if (qzbnmgetStack(h).thrown) fail("no stack");
      qzbnmresult r;
      total += secondsOf([&] { r = qzbnmgetFrameValues(h, kQzbfrLocals, 0); });
      if (r.thrown || !r.bytes) fail("no frame values");
    }
    qzbnmmanageBreakLine(h, kQzbnmDelete, name, kQzppuProcedureBody, std::nullopt, std::nullopt, std::nullopt, 2, 7);
  };
  fe.restart({measure}, {arm});
  s.run(u);
  if (fe.suspendedCalls != 1) fail("no stop in " + name);
  return total / reps;
}

void benchFrameValues() {
  Session s;
  Scripted& fe = s.attachScripted();
  qzppu* smallUnit = s.unit(tableProcedure("SMALL", 10));
  qzppu* bigUnit = s.unit(tableProcedure("BIG", 100000));
  frameValues(s, fe, smallUnit, "SMALL", 5);  // warm-up
  const double small = frameValues(s, fe, smallUnit, "SMALL", 200);
  const double big = frameValues(s, fe, bigUnit, "BIG", 200);
  std::printf("nGetFrameValues  100,000 elements %.1f us  10 elements %.1f us  ratio %.2f  (target <= 10)\n",
              big * 1e6, small * 1e6, big / small);
}

// --- The vs-peers programs ---

// A vs-peers program (an anonymous block after its comment) as a procedure
// of that name.
std::string asProcedure(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  const std::size_t declare = text.find("DECLARE");
  if (declare == std::string::npos) fail("no DECLARE in " + file.string());
  text.replace(0, declare + 7, "PROCEDURE vs_" + file.stem().string() + " IS");
  if (const std::size_t slash = text.rfind("\n/"); slash != std::string::npos) text.erase(slash + 1);
  return text;
}

void benchVsPeers() {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(QZ_VS_PEERS))
    if (e.path().extension() == ".hvs") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  double plainTotal = 0, attachedTotal = 0;
  Session plain, attached;
  attached.attachScripted();
  for (const auto& f : files) {
    const std::string text = asProcedure(f);
    qzppu* p = plain.unit(text);
    qzppu* a = attached.unit(text);
    double tp = 1e9, ta = 1e9;
    for (int round = 0; round < 3; ++round) {
      tp = std::min(tp, secondsOf([&] { plain.run(p); }));
      ta = std::min(ta, secondsOf([&] { attached.run(a); }));
    }
    plainTotal += tp;
    attachedTotal += ta;
    std::printf("  %-12s attached %.3f s  without %.3f s  ratio %.3f\n", f.stem().c_str(), ta, tp, ta / tp);
  }
  std::printf("vs-peers with a front end attached, nothing armed: %.3f s  without: %.3f s  ratio %.3f  "
              "(target <= 1.05)\n",
              attachedTotal, plainTotal, attachedTotal / plainTotal);
}

// --- Stops: the Java front end over loopback against the interpreter's .go ---

constexpr int kStops = 1000;
constexpr int kStopLine = 5;
const std::string kStopsUnit =
    "PROCEDURE stops IS\n"                                   // 1
    "  k NUMBER := 0;\n"                                     // 2
    "BEGIN\n"                                                // 3
    "  FOR i IN 1.." + std::to_string(kStops) + " LOOP\n"   // 4
    "    k := k + i;\n"                                      // 5
    "  END LOOP;\n"                                          // 6
    "END;";
constexpr const char* kStopsFrontEnd = "halvec/jvm/StopsFrontEnd";

std::string javaString(JNIEnv* j, jstring s) {
  if (!s) return {};
  const char* c = j->GetStringUTFChars(s, nullptr);
  std::string out(c);
  j->ReleaseStringUTFChars(s, c);
  return out;
}

// The interpreter: a breakpoint, EXECUTE, then .go until the run ends.
struct InterpreterStops {
  Session s;
  qziin* in = nullptr;
  InterpreterStops() {
    s.unit(kStopsUnit);
    in = qziinof(*s.cx);
    if (!in) fail("no interpreter");
    command(".break procedure stops line " + std::to_string(kStopLine));
  }
  void command(const std::string& line) {
    if (qziininterpret(s.env, *in, line + "\n", true) != kQziinDone) fail("refused: " + line);
  }
  // One run taking every stop; the stops counted.
  void run() {
    command(".execute procedure stops");
    int stops = 0;
    while (s.cx->runList && s.cx->runList->count() > 0) {
      ++stops;
      command(".go");
    }
    if (stops != kStops) fail("the interpreter took " + std::to_string(stops) + " stops");
  }
};

// The Java front end, attached with the token, sets the breakpoint before
// the first run and resumes every stop at once.
struct FrontEndStops {
  Session s;
  qzppu* unit = nullptr;
  JNIEnv* j = nullptr;
  jclass cls = nullptr;
  int runs = 0;
  FrontEndStops() {
    std::string error;
    j = java::attach(error);
    if (!j) fail("no Java VM: " + error);
    cls = j->FindClass(kStopsFrontEnd);
    if (!cls) fail(std::string("no class ") + kStopsFrontEnd);
    unit = s.unit(kStopsUnit);
    qzbcxcallbacks cb;
    cb.address = [this](common::Env&, qzbcx&, std::string_view host, int port,
                        std::string_view token) -> common::MsgCode {
      jmethodID start =
          j->GetStaticMethodID(cls, "start", "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;II)V");
      jstring h = j->NewStringUTF(std::string(host).c_str());
      jstring t = j->NewStringUTF(std::string(token).c_str());
      jstring u = j->NewStringUTF("STOPS");
      j->CallStaticVoidMethod(cls, start, h, static_cast<jint>(port), t, u, static_cast<jint>(kQzppuProcedureBody),
                              static_cast<jint>(kStopLine));
      return j->ExceptionCheck() ? 1 : 0;
    };
    s.attach(qzbjvfrontend(kQzbcxServer), std::move(cb));
  }
  int stops() {
    jmethodID m = j->GetStaticMethodID(cls, "stops", "()I");
    return j->CallStaticIntMethod(cls, m);
  }
  void run() {
    s.run(unit);
    ++runs;
    if (stops() != runs * kStops) fail("the front end saw " + std::to_string(stops()) + " stops");
  }
  // Detaches (the front end hears it quit) and says how it ended.
  std::string finish() {
    qzbcxdestroy(s.env, std::move(s.bcx));
    jmethodID m = j->GetStaticMethodID(cls, "result", "()Ljava/lang/String;");
    return javaString(j, static_cast<jstring>(j->CallStaticObjectMethod(cls, m)));
  }
};

// The same stops' bytes between two Java threads over loopback: the peer
// compiled once with the JDK's javac, each run its own VM, in seconds (the
// best of the peer's timed runs).
struct JavaLoopback {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("bench_rdbg-" + std::to_string(getpid()));
  std::string bin = java::jdkHome() + "/bin/";
  JavaLoopback() {
    std::filesystem::create_directories(dir);
    const std::string javac = bench::quoted(bin + "javac") + " -d " + bench::quoted(dir.string()) + " " +
                              bench::quoted(QZ_LOOPBACK_JAVA);
    if (std::system(javac.c_str()) != 0) fail("javac refused " + std::string(QZ_LOOPBACK_JAVA));
  }
  ~JavaLoopback() { std::filesystem::remove_all(dir); }
  double run() const {
    return bench::peerSeconds(bench::quoted(bin + "java") + " -Xrs -cp " + bench::quoted(dir.string()) +
                              " LoopbackRoundTrip " + std::to_string(kStops));
  }
};

// Wall time, and the processor time of the whole process (which a loaded
// machine's waits for a processor do not count in).
void benchStops() {
  InterpreterStops interp;
  FrontEndStops remote;
  // Warm-up: the VM compiles the link's code before it is measured.
  for (int round = 0; round < 5; ++round) {
    interp.run();
    remote.run();
  }
  const JavaLoopback loopback;
  double ti = 1e9, tr = 1e9, ci = 1e9, cr = 1e9, tj = 1e9;
  for (int round = 0; round < 9; ++round) {
    if (round % 2 == 0) tj = std::min(tj, loopback.run());
    double c0 = processSeconds();
    ti = std::min(ti, secondsOf([&] { interp.run(); }));
    ci = std::min(ci, processSeconds() - c0);
    c0 = processSeconds();
    tr = std::min(tr, secondsOf([&] { remote.run(); }));
    cr = std::min(cr, processSeconds() - c0);
  }
  const std::string outcome = remote.finish();
  if (outcome != "ok") fail("the front end: " + outcome);
  std::printf("%d stops  front end over loopback %.1f ms  interpreter .go %.1f ms  ratio %.2f  "
              "(no target: the bar is the Java loopback round trip below)\n",
              kStops, tr * 1e3, ti * 1e3, tr / ti);
  std::printf("%d stops, processor time  front end %.1f ms  interpreter %.1f ms  ratio %.2f\n", kStops, cr * 1e3,
              ci * 1e3, cr / ci);
  std::printf("%d stops and goes  front end over loopback %.1f ms (%.1f us each)  bare Java loopback round trip "
              "%.1f ms (%.1f us each)  ratio %.2f  (target <= 2)\n",
              kStops, tr * 1e3, tr / kStops * 1e6, tj * 1e3, tj / kStops * 1e6, tr / tj);
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_rdbg [frames|vs-peers|stops]\n\nThe remote debugger's frame values, runs with a front end attached and\nstops resumed over loopback; one section may be named.\n";

int main(int argc, char** argv) {
  if (auto rc = common::usageExit(argc, argv, kUsage, {})) return *rc;
  const bool installed = qzpcxinstalledengine() == nullptr;
  const std::string only = argc > 1 ? argv[1] : "";
  if (only.empty() || only == "frames") benchFrameValues();
  if (only.empty() || only == "vs-peers") benchVsPeers();
  if (only.empty() || only == "stops") benchStops();
  if (installed) qzpcxsetengine(nullptr);
  return 0;
}
