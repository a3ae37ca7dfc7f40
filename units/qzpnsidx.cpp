#include "units/qzpnsidx.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "common/env.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

namespace qz {

namespace {

// Below this many units a walk is as cheap as keeping an index.
constexpr std::size_t kIndexFrom = 32;

std::atomic<std::uint64_t> generation{1};

struct NameIndex {
  std::uint64_t generation = 0;
  std::size_t count = 0;  // the list's count when built: a direct change of the list shows
  // A unit's name was stale: deriving it here could generate a name out of
  // turn, so the walks go on as before until the next change.
  bool stale = false;
  std::uint64_t seen = 0;  // the generation the last lookup met
  // Views of the units' own names, valid while the generation stands.
  std::unordered_map<std::string_view, std::vector<qzppu*>> byName;
};

// Namespaces of any session may be looked up from more than one thread.
std::mutex indexesMutex;
std::unordered_map<const qzpns*, NameIndex>& indexes() {
  static std::unordered_map<const qzpns*, NameIndex> all;
  return all;
}

}  // namespace

void qzpnsidxchanged() { generation.fetch_add(1, std::memory_order_relaxed); }

void qzpnsidxdrop(const qzpns& ns) {
  qzpnsidxchanged();
  std::lock_guard lock(indexesMutex);
  indexes().erase(&ns);
}

std::optional<std::vector<qzppu*>> qzpnsidxfind(common::Env& env, qzpns& ns, std::string_view name) {
  const std::size_t count = ns.units.count();
  if (count < kIndexFrom || !ns.session) return std::nullopt;
  {
    std::lock_guard lock(indexesMutex);
    const std::uint64_t now = generation.load(std::memory_order_relaxed);
    NameIndex& entry = indexes()[&ns];
    if (entry.generation == now && entry.count == count) {
      if (entry.stale) return std::nullopt;
      auto hit = entry.byName.find(name);
      if (hit == entry.byName.end()) return std::vector<qzppu*>{};
      return hit->second;
    }
    // While units come and go (a library loading) the walks stay cheaper
    // than building: the index is built when a second lookup finds nothing
    // changed since the first.
    if (entry.seen != now || entry.count != count) {
      entry.seen = now;
      entry.count = count;
      entry.generation = 0;
      entry.byName.clear();
      return std::nullopt;
    }
  }
  NameIndex built;
  built.generation = generation.load(std::memory_order_relaxed);
  built.seen = built.generation;
  built.count = count;
  for (std::size_t i = 0; i < count && !built.stale; ++i) {
    qzppu& u = *ns.units.at(i);
    // A stale name that its text or explicit name gives is derived here as
    // a walk would; one that would have to be generated stops the index.
    if (u.is(kQzppuNameStale)) {
      const bool derivable = u.explicitName || (u.source && (u.kind & (kQzppuSpecs | kQzppuBodies)));
      common::ErrorFrame quiet(env.errors());
      if (!derivable || !qzppugname(env, *ns.session, u) || u.is(kQzppuNameStale)) {
        built.stale = true;
        break;
      }
    }
    built.byName[u.nameCache].push_back(&u);
  }
  if (built.stale) {
    built.byName.clear();
    std::lock_guard lock(indexesMutex);
    indexes()[&ns] = std::move(built);
    return std::nullopt;
  }
  std::vector<qzppu*> found;
  if (auto hit = built.byName.find(name); hit != built.byName.end()) found = hit->second;
  std::lock_guard lock(indexesMutex);
  indexes()[&ns] = std::move(built);
  return found;
}

}  // namespace qz
