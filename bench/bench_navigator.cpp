// The navigator's first expansion of a big owner's Stored Program Units
// (offscreen: the model's read of the list plus 10,000 nodes) against hvsql
// running the same stored-unit list query for that owner in one process,
// less hvsql's empty start-up. Prints both times, the kernel's share of
// the expansion with its page faults, the ratio (target: at most 3) and the
// memory each node costs (blocks the C library maps on their own included).
// Usage: build/bin/bench_navigator [units (10000)]
#include "units/qzppu.h"  // before Qt: members named like Qt's keyword macros

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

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

std::string quoted(const std::string& path) { return "'" + path + "'"; }

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Processor time, not wall time: both sides are measured alike on a
// machine that is busy with other work.
double childSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}
double ownSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Heap memory in use, the blocks the C library maps on their own included.
std::size_t heapInUse() {
  const auto m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Runs hvsql on a script; the processor time it took, or a negative value
// on failure.
double hvsql(const std::string& script) {
  const std::string cmd = std::string(QZ_HVSQL) + " / < " + quoted(script) + " > /dev/null";
  const double t0 = childSeconds();
  if (std::system(cmd.c_str()) != 0) return -1;
  return childSeconds() - t0;
}

// The best of three runs: the least disturbed by the machine.
double best(const std::string& script) {
  double b = 1e9;
  for (int i = 0; i < 3; ++i) b = std::min(b, hvsql(script));
  return b;
}

void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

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

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const int units = argc > 1 ? std::atoi(argv[1]) : 10000;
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
  if (hvsql(dir + "/fill.sql") < 0) {
    std::fprintf(stderr, "hvsql could not fill the database\n");
    return 1;
  }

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
  const double t0 = ownSeconds();
  expand(stored);
  const double ours = ownSeconds() - t0;
  rusage r1{};
  getrusage(RUSAGE_SELF, &r1);
  const std::size_t heapAfter = heapInUse();
  const std::size_t nodes = children(stored);
  if (nodes != static_cast<std::size_t>(units)) {
    std::fprintf(stderr, "%zu nodes for %d units\n", nodes, units);
    return 1;
  }

  write(dir + "/empty.sql", "");
  // The query several times in one run: its cost stands out of hvsql's
  // start-up.
  constexpr int kRepeats = 20;
  std::string list;
  for (int i = 0; i < kRepeats; ++i)
    list += "SELECT OBJECT_NAME, OBJECT_TYPE, STATUS FROM ALL_OBJECTS WHERE OWNER = 'BENCH' AND OBJECT_TYPE IN "
            "('PROCEDURE', 'FUNCTION', 'PACKAGE', 'PACKAGE BODY', 'TYPE', 'TYPE BODY') ORDER BY OBJECT_NAME;\n";
  write(dir + "/list.sql", list);
  const double peer = std::max((best(dir + "/list.sql") - best(dir + "/empty.sql")) / kRepeats, 1e-6);
  std::printf("navigator first expansion of %d stored units: %.3f s (processor time)\n", units, ours);
  std::printf("  of which in the kernel: %.3f s, page faults: %ld\n", seconds(r1.ru_stime) - seconds(r0.ru_stime),
              r1.ru_minflt - r0.ru_minflt);
  std::printf("hvsql stored-unit list query:               %.3f s (processor time)\n", peer);
  std::printf("ratio navigator / hvsql: %.2f (target <= 3)\n", ours / peer);
  std::printf("memory per node: %.0f bytes\n",
              static_cast<double>(heapAfter > heapBefore ? heapAfter - heapBefore : 0) / static_cast<double>(nodes));
  return 0;
}
