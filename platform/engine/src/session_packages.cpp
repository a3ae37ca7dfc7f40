// What the database's own engine sessions know of the built-in packages.
#include "engine/session_packages.h"

#include <mutex>

namespace engine {

namespace {

struct Installed {
  std::mutex mutex;
  SessionPackagesHook hook;
  std::shared_ptr<UnitResolver> specifications;
};

// Made on first use, so a hook can be installed during static initialisation in any order.
Installed& installed() {
  static Installed i;
  return i;
}

}  // namespace

void setSessionPackages(SessionPackagesHook hook, std::shared_ptr<UnitResolver> specifications) {
  Installed& i = installed();
  std::lock_guard lock(i.mutex);
  i.hook = std::move(hook);
  i.specifications = std::move(specifications);
}

SessionPackages sessionPackages(vm::Session& engine, std::shared_ptr<db::Session> database) {
  SessionPackagesHook hook;
  {
    Installed& i = installed();
    std::lock_guard lock(i.mutex);
    // Copied under the lock but called after it is released, so a hook that comes back into these
    // functions does not deadlock.
    hook = i.hook;
  }
  return hook ? hook(engine, std::move(database)) : SessionPackages{};
}

// The pointer is borrowed: it holds only while some owner keeps the resolver installed here.
UnitResolver* packageSpecifications() {
  Installed& i = installed();
  std::lock_guard lock(i.mutex);
  return i.specifications.get();
}

}  // namespace engine
