// The navigator's first expansion of a big owner's Stored Program Units
// (offscreen: the model's read of the list plus 10,000 nodes) against hvsql
// running the same stored-unit list query for that owner.
//
// Like is compared with like: each side's first run in a fresh process.
// Our side is one expansion in a process of its own (the session started,
// connected, Database Objects and the owner expanded, then the measured
// expansion); hvsql's side is a fresh hvsql running the query once, less a
// fresh hvsql running nothing. Each side is the best of several runs, by
// processor time and by wall time; the ratio is printed for both, with the
// kernel's share of the expansion, its page faults and the memory each
// node costs (blocks the C library maps on their own included).
//
// Usage: build/bin/bench_navigator [--instructions] [units (10000)]
//   --instructions  counts instructions under callgrind instead (only the
//                   expansion on our side; hvsql's query run less its empty
//                   run), which a busy machine does not disturb.
//   bench_navigator --expand DIR UNITS  is one measured expansion on the
//                   database in DIR (the runs above start it).
#include "common/usage.h"
#include "units/qzppu.h"  // before Qt: members named like Qt's keyword macros

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <valgrind/callgrind.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "navigator/qzonav.h"
#include "outline/outline.h"
#include "prefs/resource.h"
#include "toolkit/session.h"
#include "ui/qzucx.h"
#include "ui/qzuhost.h"
#include "ui/qzuiw.h"

namespace {

using outline::Node;
using outline::Relation;

constexpr int kRuns = 5;
constexpr char kQuery[] =
    "SELECT OBJECT_NAME, OBJECT_TYPE, STATUS FROM ALL_OBJECTS WHERE OWNER = 'BENCH' AND OBJECT_TYPE IN "
    "('PROCEDURE', 'FUNCTION', 'PACKAGE', 'PACKAGE BODY', 'TYPE', 'TYPE BODY') ORDER BY OBJECT_NAME;\n";

std::string quoted(const std::string& path) { return "'" + path + "'"; }

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double clockSeconds(clockid_t id) {
  timespec t{};
  clock_gettime(id, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double childSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// Heap memory in use, the blocks the C library maps on their own included.
std::size_t heapInUse() {
  const auto m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Processor and wall seconds of a run; negative on failure.
struct Cost {
  double cpu = -1;
  double wall = -1;
};

// A command run to its end: its processor and wall time.
Cost run(const std::string& cmd) {
  const double c0 = childSeconds(), w0 = clockSeconds(CLOCK_MONOTONIC);
  if (std::system(cmd.c_str()) != 0) return {};
  return {childSeconds() - c0, clockSeconds(CLOCK_MONOTONIC) - w0};
}

// The best of several runs of each command by each measure: the least
// disturbed by the machine. The commands take turns, so that a busy spell
// falls on both alike.
std::vector<Cost> best(const std::vector<std::string>& cmds, int runs) {
  std::vector<Cost> b(cmds.size(), Cost{1e9, 1e9});
  for (int i = 0; i < runs; ++i)
    for (std::size_t k = 0; k < cmds.size(); ++k) {
      const Cost c = run(cmds[k]);
      if (c.cpu < 0) return {};
      b[k].cpu = std::min(b[k].cpu, c.cpu);
      b[k].wall = std::min(b[k].wall, c.wall);
    }
  return b;
}

std::string hvsqlCommand(const std::string& script) {
  return std::string(QZ_HVSQL) + " / < " + quoted(script) + " > /dev/null";
}

// What a command wrote on its standard output and error.
std::string output(const std::string& cmd) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen((cmd + " 2>&1").c_str(), "r"), pclose);
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p.get())) > 0;) out.append(buf, n);
  return out;
}

// The instructions callgrind counted in a run, 0 when it could not. Its
// report goes to a file: the command may send its own output elsewhere.
unsigned long long instructions(const std::string& cmd, const std::string& log) {
  std::remove(log.c_str());
  if (std::system(("valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file=" + quoted(log) + " " + cmd)
                      .c_str()) != 0)
    return 0;
  std::ifstream in(log);
  const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t at = out.find("Collected : ");
  return at == std::string::npos ? 0 : std::strtoull(out.c_str() + at + 12, nullptr, 10);
}

// ---- one measured expansion (a process of its own) -----------------------

outline::Outline* tree = nullptr;

std::string label(Node n) {
  outline::NodeDisplay d;
  if (tree->nodeDisplay(n, d) != outline::Status::Ok) return {};
  if (d.heading) return tree->nodeClass(tree->classOf(n))->title;
  return d.label;
}

Node child(Node parent, std::string_view l) {
  for (Node c = tree->next(parent, Relation::FirstChild); c; c = tree->next(c, Relation::After))
    if (label(c) == l) return c;
  std::fprintf(stderr, "no node %.*s\n", static_cast<int>(l.size()), l.data());
  std::exit(1);
}

void expand(Node n) {
  outline::NodeEventRecord e;
  e.code = outline::NodeEvent::Expand;
  e.node = n;
  tree->send(n, e);
}

std::size_t children(Node n) {
  std::size_t k = 0;
  for (Node c = tree->next(n, Relation::FirstChild); c; c = tree->next(c, Relation::After)) ++k;
  return k;
}

// Prints "cpu wall kernel faults bytes-per-node" of the expansion.
int expandOnce(int argc, char** argv, const char* dir, int units) {
  qputenv("HALVEC_DATA_DIR", dir);
  QApplication app(argc, argv);
  std::string why;
  auto host = ui::startHostSession("/", why);
  if (!host) {
    std::fprintf(stderr, "no session: %s\n", why.c_str());
    return 1;
  }
  prefs::LoadError e;
  auto layouts = prefs::ResourceFile::open(QZ_LAYOUTS, e);
  if (!layouts) {
    std::fprintf(stderr, "%s\n", e.describe().c_str());
    return 1;
  }
  toolkit::Session session;
  ui::UiContext ui(session, *layouts, *host->cx);
  ui.errorDisplayHook = [](std::string_view t) { std::fprintf(stderr, "%.*s\n", static_cast<int>(t.size()), t.data()); };
  ui::InterpreterWindow win(ui);
  if (!win.loaded() || !win.navigator()) return 1;
  if (qz::qzpoclogon(ui.env(), *host->cx, "/", 0, 0)) {
    std::fprintf(stderr, "no connection\n");
    return 1;
  }
  tree = &win.navigator()->outline();
  Node db = child(win.navigator()->root(), "Database Objects");
  expand(db);
  Node owner = child(db, "BENCH");
  expand(owner);
  Node stored = child(owner, "Stored Program Units");

  const std::size_t heapBefore = heapInUse();
  rusage r0{};
  getrusage(RUSAGE_SELF, &r0);
  const double c0 = clockSeconds(CLOCK_PROCESS_CPUTIME_ID), w0 = clockSeconds(CLOCK_MONOTONIC);
  CALLGRIND_TOGGLE_COLLECT;
  expand(stored);
  CALLGRIND_TOGGLE_COLLECT;
  const double cpu = clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - c0, wall = clockSeconds(CLOCK_MONOTONIC) - w0;
  rusage r1{};
  getrusage(RUSAGE_SELF, &r1);
  const std::size_t heapAfter = heapInUse();
  const std::size_t nodes = children(stored);
  if (nodes != static_cast<std::size_t>(units)) {
    std::fprintf(stderr, "%zu nodes for %d units\n", nodes, units);
    return 1;
  }
  std::printf("expansion %.6f %.6f %.6f %ld %.0f\n", cpu, wall, seconds(r1.ru_stime) - seconds(r0.ru_stime),
              r1.ru_minflt - r0.ru_minflt,
              static_cast<double>(heapAfter > heapBefore ? heapAfter - heapBefore : 0) / static_cast<double>(nodes));
  return 0;
}

// What one expansion process printed.
struct Expansion {
  double cpu = 0, wall = 0, kernel = 0;
  long faults = 0;
  double perNode = 0;
};

bool parse(const std::string& out, Expansion& x) {
  const std::size_t at = out.find("expansion ");
  return at != std::string::npos && std::sscanf(out.c_str() + at, "expansion %lf %lf %lf %ld %lf", &x.cpu, &x.wall,
                                                &x.kernel, &x.faults, &x.perNode) == 5;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_navigator [--instructions] [UNITS]\n\nThe navigator's first expansion of UNITS stored units (default 10000)\nagainst hvsql running the same list query.\n";

int main(int argc, char** argv) {
  if (auto rc = common::usageExit(argc, argv, kUsage, {"--instructions", "--expand"})) return *rc;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 4 && std::strcmp(argv[1], "--expand") == 0) return expandOnce(argc, argv, argv[2], std::atoi(argv[3]));
  int a = 1;
  const bool counting = argc > a && std::strcmp(argv[a], "--instructions") == 0;
  if (counting) ++a;
  const int units = argc > a ? std::atoi(argv[a]) : 10000;
  QTemporaryDir data;
  qputenv("HALVEC_DATA_DIR", data.path().toUtf8());
  const std::string dir = data.path().toStdString();

  // One big owner, some of whose units are stored with errors, beside a
  // few small owners.
  std::string fill = "CREATE USER bench IDENTIFIED BY pw;\n";
  for (int o = 0; o < 3; ++o) {
    fill += "CREATE USER small" + std::to_string(o) + " IDENTIFIED BY pw;\n";
    fill += "CREATE PROCEDURE small" + std::to_string(o) + ".p IS\nBEGIN\n  NULL;\nEND;\n/\n";
  }
  for (int i = 0; i < units; ++i) {
    const bool invalid = i % 10 == 0;
    fill += "CREATE PROCEDURE bench.p" + std::to_string(i) + " IS\nBEGIN\n  " +
            (invalid ? "missing_proc;" : "NULL;") + "\nEND;\n/\n";
  }
  write(dir + "/fill.sql", fill);
  write(dir + "/empty.sql", "");
  write(dir + "/list.sql", kQuery);
  if (run(hvsqlCommand(dir + "/fill.sql")).cpu < 0) {
    std::fprintf(stderr, "hvsql could not fill the database\n");
    return 1;
  }
  const std::string expandCmd = quoted(argv[0]) + " --expand " + quoted(dir) + " " + std::to_string(units);

  if (counting) {
    const std::string log = dir + "/callgrind.log";
    const unsigned long long ours = instructions("--collect-atstart=no " + expandCmd + " > /dev/null", log);
    const unsigned long long query = instructions(hvsqlCommand(dir + "/list.sql"), log);
    const unsigned long long empty = instructions(hvsqlCommand(dir + "/empty.sql"), log);
    if (!ours || !query || !empty || query <= empty) {
      std::fprintf(stderr, "callgrind counted nothing (is valgrind installed?)\n");
      return 1;
    }
    const double peer = static_cast<double>(query - empty);
    std::printf("instructions, each side's first run in a fresh process (callgrind):\n");
    std::printf("  navigator first expansion of %d stored units: %llu\n", units, ours);
    std::printf("  hvsql stored-unit list query (run less empty run): %.0f\n", peer);
    std::printf("ratio navigator / hvsql by instructions: %.2f (target <= 3)\n", static_cast<double>(ours) / peer);
    return 0;
  }

  // The run least disturbed by processor time gives the kernel's share, the
  // page faults and the memory; the wall time is the best of its own.
  Expansion ours{1e9, 1e9, 0, 0, 0};
  double oursWall = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    Expansion x;
    const std::string out = output(expandCmd);
    if (!parse(out, x)) {
      std::fprintf(stderr, "the expansion failed:\n%s", out.c_str());
      return 1;
    }
    if (x.cpu < ours.cpu) ours = x;
    oursWall = std::min(oursWall, x.wall);
  }
  // hvsql's runs are short: more of them, for a difference that stands
  // out of its start-up.
  const std::vector<Cost> hv =
      best({hvsqlCommand(dir + "/list.sql"), hvsqlCommand(dir + "/empty.sql")}, 2 * kRuns);
  if (hv.empty()) {
    std::fprintf(stderr, "hvsql failed\n");
    return 1;
  }
  const Cost peer{hv[0].cpu - hv[1].cpu, hv[0].wall - hv[1].wall};
  std::printf("each side's first run in a fresh process, best of %d runs (hvsql: %d)\n", kRuns, 2 * kRuns);
  std::printf("navigator first expansion of %d stored units: %.3f s processor, %.3f s wall\n", units, ours.cpu,
              oursWall);
  std::printf("  of which in the kernel: %.3f s, page faults: %ld\n", ours.kernel, ours.faults);
  std::printf("hvsql stored-unit list query (run less empty run): %.3f s processor, %.3f s wall\n", peer.cpu,
              peer.wall);
  // A difference lost in the machine's noise gives no ratio.
  const auto ratio = [](double a, double b) {
    char text[32] = "n/a (noise)";
    if (b > 1e-3) std::snprintf(text, sizeof text, "%.2f", a / b);
    return std::string(text);
  };
  std::printf("ratio navigator / hvsql: %s by processor time, %s by wall time (target <= 3)\n",
              ratio(ours.cpu, peer.cpu).c_str(), ratio(oursWall, peer.wall).c_str());
  std::printf("memory per node: %.0f bytes\n", ours.perNode);
  return 0;
}
