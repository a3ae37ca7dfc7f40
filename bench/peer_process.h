// Runs a peer program of a bench as its own process and reads the one figure
// it prints (seconds), stopping the bench when the peer fails.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

inline double peerSeconds(const std::string& command) {
  FILE* out = popen(command.c_str(), "r");
  double seconds = -1;
  const int read = out ? std::fscanf(out, "%lf", &seconds) : 0;
  const int status = out ? pclose(out) : -1;
  if (read != 1 || status != 0 || seconds <= 0) {
    std::fprintf(stderr, "bench: the peer failed: %s\n", command.c_str());
    std::exit(1);
  }
  return seconds;
}

// A path quoted for the shell.
inline std::string quoted(const std::string& path) {
  std::string q = "'";
  for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace bench
