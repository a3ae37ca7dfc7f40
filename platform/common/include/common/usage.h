// The command-line convention every program of the build follows: --help
// (or -h) prints the usage on standard output and ends with status 0; an
// option the program does not know prints it on standard error and ends
// with status 2.
#pragma once

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>

namespace common {

inline constexpr int kBadUsage = 2;

// The exit status when the arguments ask for the usage or hold an unknown
// option (a word beginning with "-", other than "-" itself and the options
// listed, up to a "--"); nothing when the program should go on.
inline std::optional<int> usageExit(int argc, char** argv, const char* usage,
                                    std::initializer_list<const char*> known = {}) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--") == 0) break;
    if (a[0] != '-' || a[1] == '\0') continue;
    bool listed = false;
    for (const char* k : known) listed = listed || std::strcmp(a, k) == 0;
    if (listed) continue;
    std::fprintf(stderr, "%s: unknown option %s\n%s", argv[0], a, usage);
    return kBadUsage;
  }
  return std::nullopt;
}

}  // namespace common
