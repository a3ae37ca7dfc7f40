// Programs started from an absolute path with an argument vector: no shell, no search path.
#include "os/spawn.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace os {

pid_t spawnProgram(const std::string& path, const std::vector<std::string>& argv, std::string& error) {
  if (path.empty() || path[0] != '/') {
    error = "the program path " + path + " is not absolute";
    return -1;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // What this process has written so far comes before anything the child
  // writes to the same output.
  std::fflush(stdout);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, args.data(), environ);
  if (rc != 0) {
    error = "cannot start " + path + ": " + std::strerror(rc);
    return -1;
  }
  return pid;
}

bool childEnded(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

void reapChild(pid_t pid, int millis) {
  for (int waited = 0; waited < millis; waited += 10) {
    if (childEnded(pid)) return;
    timespec ts{0, 10'000'000};
    nanosleep(&ts, nullptr);
  }
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace os
