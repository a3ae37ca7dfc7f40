// The units of a large namespace by name, for the walks that look one name up.
#include "units/qzpnsidx.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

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
  std::uint64_t seen = 0;  // the generation the last lookup met
  std::unordered_map<std::string, std::vector<qzppu*>> byName;
  // Units that joined or were renamed since: taken in by the next lookup
  // once their names are known.
  std::vector<qzppu*> pending;
  // Names whose units were taken in after the build: their order in the
  // list is not known, so a lookup that finds more than one walks.
  std::unordered_set<std::string> unordered;

  bool current(std::uint64_t now, std::size_t listCount) const {
    return generation != 0 && generation == now && count == listCount;
  }
  void forget() {
    generation = seen = 0;
    byName.clear();
    pending.clear();
    unordered.clear();
  }
};

// Namespaces of any session may be looked up from more than one thread.
std::mutex indexesMutex;
std::unordered_map<const qzpns*, NameIndex>& indexes() {
  static std::unordered_map<const qzpns*, NameIndex> all;
  return all;
}

}  // namespace

void qzpnsidxchanged() { generation.fetch_add(1, std::memory_order_relaxed); }

void qzpnsidxjoined(qzpns& ns, qzppu& unit) {
  std::lock_guard lock(indexesMutex);
  auto it = indexes().find(&ns);
  if (it == indexes().end()) return;
  NameIndex& entry = it->second;
  const std::size_t count = ns.units.count();
  const std::uint64_t now = generation.load(std::memory_order_relaxed);
  if (entry.count + 1 != count) {
    entry.forget();
    return;
  }
  if (entry.current(now, count - 1)) entry.pending.push_back(&unit);
  // Built or not, the index keeps up with the list: a lookup that found
  // nothing changed but joins since builds it.
  entry.count = count;
}

void qzpnsidxrenamed(qzppu& unit, std::string_view oldName) {
  // Edit copies are not in their namespace's list.
  if (!unit.ns || unit.parent) return;
  std::lock_guard lock(indexesMutex);
  auto it = indexes().find(unit.ns);
  if (it == indexes().end()) return;
  NameIndex& entry = it->second;
  const std::uint64_t now = generation.load(std::memory_order_relaxed);
  if (!entry.current(now, unit.ns->units.count())) return;
  if (auto named = entry.byName.find(std::string(oldName)); named != entry.byName.end()) {
    std::erase(named->second, &unit);
    if (named->second.empty()) entry.byName.erase(named);
  }
  if (std::find(entry.pending.begin(), entry.pending.end(), &unit) == entry.pending.end())
    entry.pending.push_back(&unit);
}

void qzpnsidxdrop(const qzpns& ns) {
  qzpnsidxchanged();
  std::lock_guard lock(indexesMutex);
  indexes().erase(&ns);
}

namespace {

// The units of that name in a current index. Units whose names are known
// now are taken in first; one still without a name sends the lookup to the
// walk, unless it is the caller's own.
std::optional<std::vector<qzppu*>> lookUp(NameIndex& entry, std::string_view name, const qzppu* except) {
  std::size_t kept = 0;
  bool nameless = false;
  for (qzppu* u : entry.pending) {
    if (u->is(kQzppuNameStale)) {
      nameless = nameless || u != except;
      entry.pending[kept++] = u;
      continue;
    }
    entry.byName[u->nameCache].push_back(u);
    entry.unordered.insert(u->nameCache);
  }
  entry.pending.resize(kept);
  if (nameless) return std::nullopt;
  const std::string key(name);
  auto hit = entry.byName.find(key);
  if (hit == entry.byName.end()) return std::vector<qzppu*>{};
  if (hit->second.size() > 1 && entry.unordered.count(key)) return std::nullopt;
  return hit->second;
}

}  // namespace

std::optional<std::vector<qzppu*>> qzpnsidxfind(common::Env& env, qzpns& ns, std::string_view name,
                                                const qzppu* except) {
  const std::size_t count = ns.units.count();
  if (count < kIndexFrom || !ns.session) return std::nullopt;
  {
    std::lock_guard lock(indexesMutex);
    const std::uint64_t now = generation.load(std::memory_order_relaxed);
    NameIndex& entry = indexes()[&ns];
    if (entry.current(now, count)) return lookUp(entry, name, except);
    // While units come and go (a library loading) the walks stay cheaper
    // than building: the index is built when a second lookup finds nothing
    // changed since the first but units joining.
    if (entry.seen != now || entry.count != count) {
      entry.forget();
      entry.seen = now;
      entry.count = count;
      return std::nullopt;
    }
  }
  NameIndex built;
  built.generation = generation.load(std::memory_order_relaxed);
  built.seen = built.generation;
  built.count = count;
  for (std::size_t i = 0; i < count; ++i) {
    qzppu& u = *ns.units.at(i);
    // A stale name that its text or explicit name gives is derived here as
    // a walk would; one that would have to be generated is not (that could
    // generate a name out of turn): the unit waits with those that joined.
    if (u.is(kQzppuNameStale)) {
      const bool derivable = u.explicitName || (u.source && (u.kind & (kQzppuSpecs | kQzppuBodies)));
      common::ErrorFrame quiet(env.errors());
      if (!derivable || !qzppugname(env, *ns.session, u) || u.is(kQzppuNameStale)) {
        built.pending.push_back(&u);
        continue;
      }
    }
    built.byName[u.nameCache].push_back(&u);
  }
  std::lock_guard lock(indexesMutex);
  NameIndex& entry = indexes()[&ns] = std::move(built);
  // Deriving names may have changed the list or moved the generation on.
  if (!entry.current(generation.load(std::memory_order_relaxed), ns.units.count())) {
    entry.forget();
    return std::nullopt;
  }
  return lookUp(entry, name, except);
}

}  // namespace qz
