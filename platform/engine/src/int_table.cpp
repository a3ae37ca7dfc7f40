// Tables with numeric keys: a vector for the run of consecutive keys (bare
// integers while it holds only Ints), an ordered map for the rest.
#include <algorithm>

#include "engine/value.h"

namespace engine::vm {

// Stores each value under its integer key in one of two places: a run of consecutive keys starting
// at base_, where the key's offset is the vector index, or the map sparse_. The run is ints_ while
// packed_ holds and dense_ afterwards. Writes that extend the run call absorb, which pulls
// following keys back out of the map, while erasing inside the run pushes keys the other way. The
// map may hold keys on both sides of the run, so the ordered walks compare a candidate from each.
bool IntTable::getSparse(std::int64_t k, Value& out) const {
  if (sparse_.empty()) return false;
  auto it = sparse_.find(k);
  if (it == sparse_.end()) return false;
  out = it->second;
  return true;
}

void IntTable::unpack() {
  if (!packed_) return;
  // Reserving the old capacity, not just the size, keeps the room the run had already grown into.
  dense_.reserve(ints_.capacity());
  for (std::int64_t v : ints_) dense_.push_back(Value::integer(v));
  ints_.clear();
  ints_.shrink_to_fit();
  packed_ = false;
}

// Run 1..3 with 5 and 6 in the map: once 4 is appended, this moves 5 and then 6 over and stops at
// 7.
void IntTable::absorb() {
  for (;;) {
    if (sparse_.empty()) return;
    const std::int64_t next = base_ + static_cast<std::int64_t>(run());
    // INT64_MAX stays in the map, so base_ + run() can't overflow.
    if (next == INT64_MAX) return;
    auto n = sparse_.find(next);
    if (n == sparse_.end()) return;
    if (packed_ && n->second.kind != VKind::Int) unpack();
    if (packed_) {
      ints_.push_back(n->second.i);
    } else {
      dense_.push_back(std::move(n->second));
    }
    sparse_.erase(n);
  }
}

void IntTable::setSlow(std::int64_t k, const Value& v) {
  const std::size_t n = run();
  // The unsigned difference wraps for keys below base_, so one comparison tests both ends: base_ 5
  // and k 3 give 2^64 - 2, far beyond any run.
  const std::uint64_t at = static_cast<std::uint64_t>(k) - static_cast<std::uint64_t>(base_);
  if (at < n) {  // in the packed run, a value that is not an Int
    unpack();
    dense_[at] = v;
    return;
  }
  const bool extends = (n == 0 || at == n) && k != INT64_MAX;
  // A key already in the map is overwritten there; appending it as well would store it twice.
  if (extends && (sparse_.empty() || !sparse_.count(k))) {
    if (n == 0) {
      base_ = k;
      packed_ = true;
      dense_.clear();
    }
    if (packed_ && v.kind != VKind::Int) unpack();
    if (packed_) {
      ints_.push_back(v.i);
    } else {
      dense_.push_back(v);
    }
    absorb();
    return;
  }
  sparse_[k] = v;
}

// Packed integers have no Value to refer to, hence the unpack even for reading. A missing key is
// first added as null. The reference may dangle once the table changes.
Value& IntTable::slot(std::int64_t k) {
  if (!contains(k)) setSlow(k, Value());
  unpack();
  const std::uint64_t at = static_cast<std::uint64_t>(k) - static_cast<std::uint64_t>(base_);
  if (at < dense_.size()) return dense_[at];
  return sparse_[k];
}

bool IntTable::contains(std::int64_t k) const {
  const std::uint64_t at = static_cast<std::uint64_t>(k) - static_cast<std::uint64_t>(base_);
  return at < run() || sparse_.count(k) != 0;
}

// Run 1..5 without 3 becomes run 1..2 with 4 and 5 in the map; setting 3 again brings both back.
void IntTable::erase(std::int64_t k) {
  const std::size_t n = run();
  const std::uint64_t at = static_cast<std::uint64_t>(k) - static_cast<std::uint64_t>(base_);
  if (at >= n) {
    sparse_.erase(k);
    return;
  }
  // The keys after k leave the run for the map.
  for (std::size_t j = static_cast<std::size_t>(at) + 1; j < n; ++j) {
    const std::int64_t key = base_ + static_cast<std::int64_t>(j);
    if (packed_) {
      sparse_.emplace_hint(sparse_.end(), key, Value::integer(ints_[j]));
    } else {
      sparse_.emplace_hint(sparse_.end(), key, std::move(dense_[j]));
    }
  }
  if (packed_) {
    ints_.resize(static_cast<std::size_t>(at));
  } else {
    dense_.resize(static_cast<std::size_t>(at));
  }
}

void IntTable::eraseAbove(std::int64_t k) {
  sparse_.erase(sparse_.upper_bound(k), sparse_.end());
  const std::size_t n = run();
  if (n == 0) return;
  std::size_t keep = n;
  if (k < base_) {
    keep = 0;
  } else if (k - base_ < static_cast<std::int64_t>(n)) {
    // k itself stays: base_ 1 and k 3 keep three entries.
    keep = static_cast<std::size_t>(k - base_ + 1);
  }
  if (packed_) {
    ints_.resize(keep);
  } else {
    dense_.resize(keep);
  }
}

void IntTable::clear() {
  ints_.clear();
  dense_.clear();
  sparse_.clear();
  packed_ = true;
}

bool IntTable::first(std::int64_t& k) const {
  if (empty()) return false;
  if (run() == 0) {
    k = sparse_.begin()->first;
  } else {
    k = sparse_.empty() ? base_ : std::min(base_, sparse_.begin()->first);
  }
  return true;
}

bool IntTable::last(std::int64_t& k) const {
  if (empty()) return false;
  const std::int64_t top = base_ + static_cast<std::int64_t>(run()) - 1;
  if (run() == 0) {
    k = sparse_.rbegin()->first;
  } else {
    k = sparse_.empty() ? top : std::max(top, sparse_.rbegin()->first);
  }
  return true;
}

// k need not be present, and out is untouched when nothing follows.
bool IntTable::next(std::int64_t k, std::int64_t& out) const {
  bool found = false;
  if (run() != 0) {
    const std::int64_t top = base_ + static_cast<std::int64_t>(run()) - 1;
    if (k < base_) {
      out = base_;
      found = true;
    } else if (k < top) {
      out = k + 1;
      found = true;
    }
  }
  auto it = sparse_.upper_bound(k);
  // With 3 in the map and a run from 5, the key after 1 is 3, not 5.
  if (it != sparse_.end() && (!found || it->first < out)) {
    out = it->first;
    found = true;
  }
  return found;
}

bool IntTable::prior(std::int64_t k, std::int64_t& out) const {
  bool found = false;
  if (run() != 0) {
    const std::int64_t top = base_ + static_cast<std::int64_t>(run()) - 1;
    if (k > top) {
      out = top;
      found = true;
    } else if (k > base_) {
      out = k - 1;
      found = true;
    }
  }
  // lower_bound finds the first key not below k, so the entry before it is the largest smaller
  // one.
  auto it = sparse_.lower_bound(k);
  if (it != sparse_.begin()) {
    --it;
    if (!found || it->first > out) {
      out = it->first;
      found = true;
    }
  }
  return found;
}

}  // namespace engine::vm
