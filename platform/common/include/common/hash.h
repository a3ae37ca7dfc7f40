// A table of values by text key. Each entry carries its own release
// function, called when the entry is removed, replaced or the table is
// destroyed. Keys are compared exactly (bytes); walking goes in key order.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace common {

template <class T>
class HashTable {
 public:
  using Release = std::function<void(T* value)>;

  HashTable() = default;
  ~HashTable() { clear(); }
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;

  // Adds an entry. A key already present is left as it is and the call
  // answers false (the new value is not taken and not released).
  bool insert(std::string_view key, T* value, Release release = {}) {
    auto [it, added] = entries_.try_emplace(std::string(key), Entry{value, std::move(release)});
    return added;
  }
  // The value under the key, or nullptr when absent.
  T* find(std::string_view key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second.value;
  }
  // Removes the entry and releases its value; false when absent.
  bool remove(std::string_view key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return false;
    Entry e = std::move(it->second);
    entries_.erase(it);
    if (e.release) e.release(e.value);
    return true;
  }
  // Removes the entry without releasing its value, which goes to the caller.
  T* take(std::string_view key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    T* value = it->second.value;
    entries_.erase(it);
    return value;
  }
  // Calls fn(key, value) for each entry in key order until fn answers false.
  // fn must not change the table.
  template <class Fn>
  void walk(Fn fn) const {
    for (const auto& [key, e] : entries_)
      if (!fn(std::string_view(key), e.value)) return;
  }
  std::size_t count() const { return entries_.size(); }
  void clear() {
    auto entries = std::move(entries_);
    entries_.clear();
    for (auto& [key, e] : entries)
      if (e.release) e.release(e.value);
  }

 private:
  struct Entry {
    T* value;
    Release release;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace common
