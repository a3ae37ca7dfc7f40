// hvc [--tree] [--v1] [--stored] FILE...: compiles Halvec units from files and
// prints their messages, one per line as "LINE:COLUMN NUMBER TEXT".
//   --tree    also print each unit's program tree as an S-expression
//   --v1      version-1 tolerance: also print each conversion report as
//             "LINE:COLUMN v1:CODE TEXT"
//   --stored  compile as stored (database) units
// Exit status 1 when any file has an error or cannot be read, 2 on bad usage.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/parser.h"

int main(int argc, char** argv) {
  engine::ParseOptions options;
  bool tree = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--tree") {
      tree = true;
    } else if (a == "--v1") {
      options.version1 = true;
    } else if (a == "--stored") {
      options.storedUnit = true;
    } else if (a.size() > 1 && a[0] == '-') {
      std::cerr << "hvc: unknown option " << a << '\n';
      return 2;
    } else {
      files.emplace_back(a);
    }
  }
  if (files.empty()) {
    std::cerr << "usage: hvc [--tree] [--v1] [--stored] FILE...\n";
    return 2;
  }
  bool failed = false;
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "hvc: cannot read " << file << '\n';
      failed = true;
      continue;
    }
    std::ostringstream text;
    text << in.rdbuf();
    engine::ParseResult r = engine::parseUnit({}, text.str(), {}, options);
    if (files.size() > 1) std::cout << file << ":\n";
    for (const engine::Diagnostic& d : r.diagnostics) std::cout << engine::formatDiagnostic(d) << '\n';
    for (const engine::ConversionReport& c : r.conversions) {
      std::cout << c.line << ':' << c.column << " v1:" << c.code;
      if (!c.text.empty()) std::cout << ' ' << c.text;
      std::cout << '\n';
    }
    if (tree) std::cout << engine::dumpTree(r.tree->root) << '\n';
    if (r.hasErrors()) failed = true;
  }
  return failed ? 1 : 0;
}
