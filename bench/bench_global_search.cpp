// The global search's find-all against grep -nE, in one run: 2,000 program
// units of 200 lines searched with a regular expression in memory (every
// match placed at its line and column, as the search dialog lists it),
// against grep -nE over the same texts written as files. Prints both times
// and the ratio (aim: at most 3).
#include "common/usage.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/env.h"
#include "dialogs/qzugsfind.h"

namespace {

std::string unitText(int n) {
  std::string t = "PROCEDURE p" + std::to_string(n) + " IS\n  total NUMBER := 0;\nBEGIN\n";
  for (int i = 0; i < 196; ++i) {
    t += "  total := total + " + std::to_string((n * 31 + i) % 997) + ";";
    if (i % 40 == 7) t += " -- counter_" + std::to_string(i) + " reached";
    t += "\n";
  }
  return t + "END;\n";
}

double seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_global_search\n\nThe global search over 2,000 generated units against grep -nE.\n";

int main(int argc, char** argv) {
  if (auto rc = common::usageExit(argc, argv, kUsage, {})) return *rc;
  const char* pattern = "counter_[0-9]+ reach(ed|es)";
  std::vector<std::string> texts;
  for (int n = 0; n < 2000; ++n) texts.push_back(unitText(n));
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench_global_search";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (std::size_t n = 0; n < texts.size(); ++n) std::ofstream(dir / ("u" + std::to_string(n) + ".hvs")) << texts[n];

  common::Env env;
  std::size_t ours = 0;
  auto t0 = std::chrono::steady_clock::now();
  auto search = dialogs::TextSearch::create(env, pattern, true, true);
  if (!search) return 1;
  for (const std::string& t : texts) {
    auto found = search->findAll(env, t);
    if (!found) return 1;
    for (const auto& m : *found) ours += dialogs::resultLine("P", m, t).size() > 0;
  }
  const double oursTime = seconds(t0);

  const std::string cmd = "cd '" + dir.string() + "' && grep -nE '" + pattern + "' u*.hvs | wc -l > grep.count";
  t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) return 1;
  const double grepTime = seconds(t0);
  std::size_t theirs = 0;
  std::ifstream(dir / "grep.count") >> theirs;
  std::filesystem::remove_all(dir);
  std::printf("find-all over 2000 units of 200 lines: %zu matches in %.1f ms; grep -nE: %zu lines in %.1f ms; "
              "ratio %.2f (aim <= 3)\n",
              ours, oursTime * 1000, theirs, grepTime * 1000, oursTime / grepTime);
  return ours == theirs ? 0 : 2;
}
