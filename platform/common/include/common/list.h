// An ordered list of borrowed pointers: the list never owns or frees its
// items. Items are compared by identity. The list carries one walking cursor
// (first/next, last/prev) that stays valid while the walker removes the item
// it stands on, or inserts items elsewhere.
#pragma once

#include <cstddef>
#include <vector>

namespace common {

class Env;
// Pushes cmnsv 12 (index, count) for a list position out of range.
void pushListIndexError(Env& env, std::size_t index, std::size_t count);

// Result of a binary search: whether an equal item was found, and its index
// (the first equal one) or else the index where the key belongs.
struct SearchPosition {
  bool found = false;
  std::size_t index = 0;
};

template <class T>
class List {
 public:
  List() = default;
  explicit List(std::size_t sizeHint) { items_.reserve(sizeHint); }

  std::size_t count() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

  void append(T* item) { insertAt(items_.size(), item); }
  void prepend(T* item) { insertAt(0, item); }
  // Inserts before the item at index; index == count() appends. False (and
  // nothing inserted) when the index is beyond the end.
  bool insertAt(std::size_t index, T* item) {
    if (index > items_.size()) return false;
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), item);
    if (cursor_ != kNone && (index < cursor_ || (index == cursor_ && !cursorRemoved_))) ++cursor_;
    return true;
  }
  void appendAll(const List& other) {
    for (T* item : other.items_) append(item);
  }

  // The item at index, or nullptr when out of range.
  T* at(std::size_t index) const { return index < items_.size() ? items_[index] : nullptr; }
  // The item at index; out of range pushes cmnsv 12 and gives nullptr.
  T* get(Env& env, std::size_t index) const {
    if (index < items_.size()) return items_[index];
    pushListIndexError(env, index, items_.size());
    return nullptr;
  }
  // Index of the first occurrence of the item, or -1.
  long indexOf(const T* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i] == item) return static_cast<long>(i);
    return -1;
  }
  bool contains(const T* item) const { return indexOf(item) >= 0; }

  // Removes and returns the item at index (nullptr when out of range).
  T* removeAt(std::size_t index) {
    if (index >= items_.size()) return nullptr;
    T* item = items_[index];
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    if (cursor_ != kNone) {
      if (index < cursor_) --cursor_;
      else if (index == cursor_) cursorRemoved_ = true;
    }
    return item;
  }
  T* removeLast() { return items_.empty() ? nullptr : removeAt(items_.size() - 1); }
  // Removes the first occurrence of the item; its old index, or -1.
  long removeItem(const T* item) {
    long i = indexOf(item);
    if (i >= 0) removeAt(static_cast<std::size_t>(i));
    return i;
  }
  void clear() {
    items_.clear();
    cursor_ = kNone;
    cursorRemoved_ = false;
  }

  // The cursor. Each call gives the item the cursor moves to, or nullptr at
  // either end (the cursor is then reset). After the current item has been
  // removed, next() gives the item that followed it and prev() the one that
  // preceded it.
  T* first() { return moveTo(0); }
  T* last() { return items_.empty() ? moveTo(kNone) : moveTo(items_.size() - 1); }
  T* next() {
    if (cursor_ == kNone) return nullptr;
    std::size_t to = cursorRemoved_ ? cursor_ : cursor_ + 1;
    return moveTo(to);
  }
  T* prev() {
    if (cursor_ == kNone || cursor_ == 0) return moveTo(kNone);
    return moveTo(cursor_ - 1);
  }

  // Binary search of a list kept sorted by cmp(key, item) (<0, 0, >0).
  template <class Key, class Compare>
  SearchPosition bsearch(const Key& key, Compare cmp) const {
    std::size_t lo = 0, hi = items_.size();
    while (lo < hi) {
      std::size_t mid = lo + (hi - lo) / 2;
      if (cmp(key, items_[mid]) > 0) lo = mid + 1;
      else hi = mid;
    }
    return {lo < items_.size() && cmp(key, items_[lo]) == 0, lo};
  }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  T* moveTo(std::size_t index) {
    cursorRemoved_ = false;
    if (index >= items_.size()) {
      cursor_ = kNone;
      return nullptr;
    }
    cursor_ = index;
    return items_[index];
  }

  std::vector<T*> items_;
  std::size_t cursor_ = kNone;
  bool cursorRemoved_ = false;
};

}  // namespace common
