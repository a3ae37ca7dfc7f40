// Programs started from an absolute path with an argument vector: no
// shell, no search path, so no argument or environment value can change
// what runs.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace os {

// Starts `path` (absolute) with `argv` (argv[0] first) and this process's
// environment; the child's pid, or -1 with `error` set.
pid_t spawnProgram(const std::string& path, const std::vector<std::string>& argv, std::string& error);
// True when the child has ended (it is reaped then).
bool childEnded(pid_t pid);
// Waits up to `millis` for the child to end, then ends it (SIGKILL) and
// reaps it.
void reapChild(pid_t pid, int millis);

}  // namespace os
