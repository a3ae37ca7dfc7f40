// The terminal host's output for the ui tests that compare a window with it.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

namespace uitest {

// What a shell command (a run of the terminal host) writes on its output.
inline std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The pane's text without the lines that begin with a prompt.
inline std::string withoutPrompts(const std::string& pane) {
  std::istringstream in(pane);
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.rfind("Halvec", 0) == 0 || line.rfind("     +>", 0) == 0) continue;
    out += line + "\n";
  }
  return out;
}

}  // namespace uitest
