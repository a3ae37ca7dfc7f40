// hvc FILE...: compiles Halvec units from files and prints their messages,
// one per line as "LINE:COLUMN NUMBER TEXT". Exit status 1 when any file has
// an error (or cannot be read), 0 otherwise.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/parser.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: hvc FILE...\n";
    return 2;
  }
  bool failed = false;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::cerr << "hvc: cannot read " << argv[i] << '\n';
      failed = true;
      continue;
    }
    std::ostringstream text;
    text << in.rdbuf();
    engine::ParseResult r = engine::parseUnit({}, text.str(), {});
    if (argc > 2) std::cout << argv[i] << ":\n";
    for (const engine::Diagnostic& d : r.diagnostics) std::cout << engine::formatDiagnostic(d) << '\n';
    if (r.hasErrors()) failed = true;
  }
  return failed ? 1 : 0;
}
