// The library cache of compiled units.
#include "engine/cache.h"

namespace engine::cache {

// pins counts the Pin handles on an entry, apart from the shared_ptr's own count; purge and scan
// go by it. A Pin without an entry stands for a miss.
Pin::Pin(std::shared_ptr<Entry> e) : entry_(std::move(e)) {
  if (entry_) ++entry_->pins;
}

// The entry held so far is released first. Moving empties o, so its destruction cannot lower the
// count a second time.
Pin& Pin::operator=(Pin&& o) noexcept {
  if (this != &o) {
    release();
    entry_ = std::move(o.entry_);
  }
  return *this;
}

// The reset makes a second release do nothing.
void Pin::release() {
  if (entry_) {
    --entry_->pins;
    entry_.reset();
  }
}

// A stale entry counts as a miss. The pin is taken under the lock, so purge cannot drop the entry
// in between.
Pin LibraryCache::find(const Key& key) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second->stale) return Pin();
  return Pin(it->second);
}

Pin LibraryCache::insert(const Key& key, std::shared_ptr<const image::CompiledUnit> unit) {
  return insert(key, std::move(unit), Entry::Origin::Client);
}

Pin LibraryCache::insert(const Key& key, std::shared_ptr<const image::CompiledUnit> unit,
                         Entry::Origin origin) {
  auto e = std::make_shared<Entry>();
  e->key = key;
  e->unit = std::move(unit);
  e->origin = origin;
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it != entries_.end()) it->second->stale = true;  // holders of the old unit can tell
  entries_[key] = e;
  return Pin(std::move(e));
}

// The entry stays in the map, marked stale, until it is replaced or purged.
bool LibraryCache::invalidate(const Key& key) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return false;
  it->second->stale = true;
  return true;
}

// Without a namespace it covers them all; pinned entries stay.
std::size_t LibraryCache::purge(std::optional<Namespace> ns) {
  std::lock_guard lock(mutex_);
  std::size_t dropped = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if ((!ns || it->first.ns == *ns) && it->second->pins.load() == 0) {
      it = entries_.erase(it);
      ++dropped;
    } else {
      ++it;
    }
  }
  return dropped;
}

// select runs with the lock held. The count leaves out pinned entries that were only marked stale.
std::size_t LibraryCache::scan(const std::function<bool(const Entry&)>& select) {
  std::lock_guard lock(mutex_);
  std::size_t dropped = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!select(*it->second)) {
      ++it;
    } else if (it->second->pins.load() == 0) {
      it = entries_.erase(it);
      ++dropped;
    } else {
      it->second->stale = true;  // the holders keep it; the next find misses
      ++it;
    }
  }
  return dropped;
}

std::uint32_t LibraryCache::pins(const Key& key) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  return it == entries_.end() ? 0 : it->second->pins.load();
}

std::size_t LibraryCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace engine::cache
