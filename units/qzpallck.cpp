// The session's load guard: while a unit of one kind and name is being
// loaded from a library, a second load of it (from within the first) is
// refused instead of recursing.
#include <string>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "units/qzpal.h"

namespace qz {

namespace {

// Kind first, digits only, so no two (kind, name) pairs share a key.
std::string guardKey(std::uint32_t kind, std::string_view name) {
  return std::to_string(kind) + ":" + std::string(name);
}

}  // namespace

common::MsgCode qzpallck(common::Env& env, qzpcx& cx, std::uint32_t kind, std::string_view name,
                         bool release) {
  if (!cx.loadGuards) cx.loadGuards = std::make_unique<std::vector<std::unique_ptr<std::string>>>();
  auto& guards = *cx.loadGuards;
  const std::string key = guardKey(kind, name);
  for (auto it = guards.rbegin(); it != guards.rend(); ++it) {
    if (**it != key) continue;
    if (!release) return kQzpalLoading;  // a load of it is under way; nothing pushed
    guards.erase(std::next(it).base());
    return 0;
  }
  if (release) {
    env.errors().push(kQzpalNotGuarded, {name});
    return kQzpalNotGuarded;
  }
  guards.push_back(std::make_unique<std::string>(key));
  return 0;
}

}  // namespace qz
