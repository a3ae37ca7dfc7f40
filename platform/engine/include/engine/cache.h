// The library cache of compiled units, keyed by namespace kind, owner, name
// and part (specification or body). A unit found or inserted comes back
// pinned: while any pin is held its entry stays, whatever purge asks.
// Invalidation marks an entry stale so the next find misses; purge drops the
// entries no one pins (stale or not).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "engine/image.h"

namespace engine::cache {

enum class Namespace : std::uint8_t { Code = 1, Type = 2, Trigger = 3 };
enum class Part : std::uint8_t { Spec = 0, Body = 1 };

struct Key {
  Namespace ns = Namespace::Code;
  std::string owner;
  std::string name;
  Part part = Part::Spec;
  bool operator<(const Key& o) const {
    return std::tie(ns, owner, name, part) < std::tie(o.ns, o.owner, o.name, o.part);
  }
};

struct Entry {
  Key key;
  std::shared_ptr<const image::CompiledUnit> unit;
  std::atomic<std::uint32_t> pins{0};
  std::atomic<bool> stale{false};
  // Where the unit came from: compiled in the client, or read from the
  // database (dropped when the connection changes).
  enum class Origin : std::uint8_t { Client = 0, Database = 1 } origin = Origin::Client;
};

// A held pin; unpins when released or destroyed. Empty when a find missed.
class Pin {
 public:
  Pin() = default;
  explicit Pin(std::shared_ptr<Entry> e);
  Pin(Pin&& o) noexcept = default;
  Pin& operator=(Pin&& o) noexcept;
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;
  ~Pin() { release(); }

  explicit operator bool() const { return entry_ != nullptr; }
  const image::CompiledUnit& unit() const { return *entry_->unit; }
  // True once the entry was invalidated after this pin was taken.
  bool stale() const { return entry_ && entry_->stale.load(); }
  void release();

 private:
  std::shared_ptr<Entry> entry_;
};

class LibraryCache {
 public:
  // The unit under key, pinned; empty when missing or stale.
  Pin find(const Key& key);
  // Puts a unit under key (a stale or current entry there is replaced; pins
  // on it keep the old unit alive) and answers it pinned.
  Pin insert(const Key& key, std::shared_ptr<const image::CompiledUnit> unit);
  // Marks the entry stale; false when there is none.
  bool invalidate(const Key& key);
  // Drops every unpinned entry (of one namespace when given); answers how
  // many were dropped.
  std::size_t purge(std::optional<Namespace> ns = std::nullopt);
  // Pins on the entry under key (0 when there is none).
  std::uint32_t pins(const Key& key) const;
  std::size_t size() const;
  // insert() for a unit of the given origin.
  Pin insert(const Key& key, std::shared_ptr<const image::CompiledUnit> unit, Entry::Origin origin);
  // Drops every unpinned entry the selector picks and marks the pinned ones
  // it picks stale; answers how many were dropped. The selector runs under
  // the cache's lock and must not use the cache.
  std::size_t scan(const std::function<bool(const Entry&)>& select);

 private:
  mutable std::mutex mutex_;
  std::map<Key, std::shared_ptr<Entry>> entries_;
};

}  // namespace engine::cache
