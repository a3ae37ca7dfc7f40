// The process-wide compiler and trigger runner a higher layer installs.
#include <mutex>

#include "db/units.h"

namespace db {

namespace {

// Keeps four replaceable hooks, each in a function-local static that starts out null, and guards
// them all with this one mutex. An install call replaces the pointer under the lock; the matching
// getter copies it out under the same lock, and the caller uses its copy unlocked. A hook replaced
// meanwhile therefore lives until its last holder lets go.
std::mutex& hookMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<UnitCompiler>& compilerSlot() {
  static std::shared_ptr<UnitCompiler> c;
  return c;
}
std::shared_ptr<TriggerRunner>& runnerSlot() {
  static std::shared_ptr<TriggerRunner> r;
  return r;
}

std::shared_ptr<RoutineRunner>& routineSlot() {
  static std::shared_ptr<RoutineRunner> r;
  return r;
}

std::shared_ptr<BlockRunner>& blockSlot() {
  static std::shared_ptr<BlockRunner> r;
  return r;
}

}  // namespace

void installBlockRunner(std::shared_ptr<BlockRunner> runner) {
  std::lock_guard lock(hookMutex());
  // A replaced runner that nobody else holds is destroyed here with the mutex still locked, so its
  // destructor must not call these functions.
  blockSlot() = std::move(runner);
}

std::shared_ptr<BlockRunner> installedBlockRunner() {
  std::lock_guard lock(hookMutex());
  return blockSlot();
}

void installRoutineRunner(std::shared_ptr<RoutineRunner> runner) {
  std::lock_guard lock(hookMutex());
  routineSlot() = std::move(runner);
}

std::shared_ptr<RoutineRunner> installedRoutineRunner() {
  std::lock_guard lock(hookMutex());
  return routineSlot();
}

bool UnitCompileResult::hasErrors() const {
  // Messages not flagged as errors don't count, and an empty list gives false.
  for (const auto& m : messages)
    if (m.error) return true;
  return false;
}

void installUnitCompiler(std::shared_ptr<UnitCompiler> compiler) {
  std::lock_guard lock(hookMutex());
  compilerSlot() = std::move(compiler);
}

std::shared_ptr<UnitCompiler> installedUnitCompiler() {
  std::lock_guard lock(hookMutex());
  return compilerSlot();
}

void installTriggerRunner(std::shared_ptr<TriggerRunner> runner) {
  std::lock_guard lock(hookMutex());
  runnerSlot() = std::move(runner);
}

std::shared_ptr<TriggerRunner> installedTriggerRunner() {
  std::lock_guard lock(hookMutex());
  return runnerSlot();
}

}  // namespace db
