// The Java bridge against its peers, as ratios measured in one run (best of
// three each):
//   JNI call:    1M in-process calls of a static int method without
//                arguments, by method id, from a Halvec loop, against 1M calls
//                of a trivial native row from the same loop;
//   JNI from C:  the same Halvec loop against the same 1M calls by id made
//                from a plain C loop (jni_peer, its own process and VM), five
//                rounds of each in turn: the VM's own entry is in both;
//   controller:  10k GET_ARRAY_LENGTH requests to the Java controller,
//                against a C ping-pong of frames of the same sizes between
//                two processes over a Unix-domain socket pair.
#include "common/usage.h"
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <string>

#include "bench_engine.h"
#include "common/env.h"
#include "packages/builtin/bltargs.h"
#include "packages/builtin/bltsession.h"
#include "java/vm.h"
#include "packages/qzdjv.h"
#include "peer_process.h"

namespace {

using bench::Engine;
using bench::report;
using bench::seconds;

constexpr int kCalls = 1000000;
constexpr int kRequests = 10000;

__attribute__((noinline)) std::int32_t zero() { return 0; }

// Sends `request` bytes and reads `reply` bytes back, n times, against a
// child process that answers each request.
double pingPong(std::size_t request, std::size_t reply) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::exit(1);
  const pid_t child = fork();
  if (child == 0) {
    close(sv[0]);
    std::string in(request, '\0'), out(reply, '\0');
    while (true) {
      std::size_t got = 0;
      while (got < request) {
        const ssize_t n = read(sv[1], in.data() + got, request - got);
        if (n <= 0) _exit(0);
        got += static_cast<std::size_t>(n);
      }
      if (write(sv[1], out.data(), reply) != static_cast<ssize_t>(reply)) _exit(1);
    }
  }
  close(sv[1]);
  std::string in(reply, '\0'), out(request, '\0');
  const double t = seconds([&] {
    for (int i = 0; i < kRequests; ++i) {
      if (write(sv[0], out.data(), request) != static_cast<ssize_t>(request)) std::exit(1);
      std::size_t got = 0;
      while (got < reply) {
        const ssize_t n = read(sv[0], in.data() + got, reply - got);
        if (n <= 0) std::exit(1);
        got += static_cast<std::size_t>(n);
      }
    }
  });
  close(sv[0]);
  waitpid(child, nullptr, 0);
  return t;
}

}  // namespace

// `bench_java jni` or `bench_java controller` runs one part (for a profiler).
constexpr const char* kUsage =
    "usage: bench_java [SECTION]\n\nThe Java bridge against native rows and a plain C loop; one section (jni,\n...) may be named.\n";

int main(int argc, char** argv) {
  if (auto rc = common::usageExit(argc, argv, kUsage, {})) return *rc;
  const std::string only = argc > 1 ? argv[1] : "";
  qz::qzdjvregister();
  // In-process JNI calls by id against a trivial native row.
  if (only.empty() || only == "jni") {
    Engine e({}, [](builtin::PackageSession& packages) { qz::qzdjvregisterimages(packages); });
    e.load("PACKAGE BENCH IS FUNCTION ZERO RETURN HVS_INTEGER; PRAGMA INTERFACE(C, ZERO, bench_zero); END BENCH;");
    e.session.registerNatives("BENCH", "", {[](engine::native::NativeCall& call) {
                                builtin::Args(call).setInteger(0, zero());
                              }});
    const std::string n = std::to_string(kCalls);
    const auto* native = e.load("DECLARE x NUMBER := 0; BEGIN FOR i IN 1 .. " + n +
                                " LOOP x := BENCH.ZERO; END LOOP; END;");
    const auto* jni = e.load(
        "DECLARE x NUMBER := 0; m QNT_JAVA.JMETHOD; BEGIN m := JNI.GET_METHOD(TRUE, "
        "JNI.GET_CLASS('halvec/jvm/Probe'), 'zero', '()I'); FOR i IN 1 .. " + n +
        " LOOP x := JNI.CALL_INT_METHOD(NULL, m, NULL); END LOOP; END;");
    e.run(jni);  // the VM's start out of the way
    const double ours = seconds([&] { e.run(jni); });
    const double peer = seconds([&] { e.run(native); });
    report("JNI call", ours, "native row", peer, 3.0);
    // Rounds of both sides in turn (each the best of three loops), so that
    // load changes hit both.
    const std::string peerCommand = std::string(QZ_JNI_PEER) + " " + bench::quoted(java::libjvmPath()) + " " +
                                    bench::quoted(java::jarPath()) + " " + n;
    double halvec = ours, c = bench::peerSeconds(peerCommand);
    for (int round = 0; round < 4; ++round) {
      halvec = std::min(halvec, seconds([&] { e.run(jni); }));
      c = std::min(c, bench::peerSeconds(peerCommand));
    }
    std::printf("JNI static call by id, %d calls  from Halvec %.1f ms (%.1f ns a call)  from C %.1f ms (%.1f ns a "
                "call)  ratio %.2f  (target <= 1.5)\n",
                kCalls, halvec * 1e3, halvec / kCalls * 1e9, c * 1e3, c / kCalls * 1e9, halvec / c);
  }
  // GET_ARRAY_LENGTH over the controller against a C ping-pong of frames of
  // the same sizes (request 13 bytes, reply 17 bytes).
  if (only.empty() || only == "controller") {
    qz::qzdjvsetcontroller("bench-" + std::to_string(getpid()));
    Engine e({}, [](builtin::PackageSession& packages) { qz::qzdjvregisterimages(packages); });
    const auto* loop = e.load("DECLARE a QNT_JAVA.JARRAY; n HVS_INTEGER; BEGIN a := QNT_JAVA.NEW_INT_ARRAY(3); "
                              "FOR i IN 1 .. " + std::to_string(kRequests) +
                              " LOOP n := QNT_JAVA.GET_ARRAY_LENGTH(a); END LOOP; END;");
    e.run(loop);  // the controller's start out of the way
    const double ours = seconds([&] { e.run(loop); });
    const double peer = pingPong(13, 17);
    report("controller", ours, "C ping-pong", peer, 3.0);
  }
  return 0;
}
