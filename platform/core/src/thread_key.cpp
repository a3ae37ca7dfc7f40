// Per-thread values under a key: each thread sees only what it set itself (null until then).
#include "core/thread_key.h"

#include <mutex>
#include <vector>

namespace core {

namespace {

// Slots take an index from a shared registry under its mutex, while values sit in a thread-local
// vector read and written without locking.
struct Registry {
  std::mutex mutex;
  std::vector<uint32_t> freeIndexes;
  uint32_t nextIndex = 0;
  uint64_t nextGeneration = 1;
};

Registry& registry() {
  static Registry r;
  return r;
}

struct Cell {
  uint64_t generation = 0;
  void* value = nullptr;
};

thread_local std::vector<Cell> tCells;

}  // namespace

ThreadSlot::ThreadSlot() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (r.freeIndexes.empty()) {
    index_ = r.nextIndex++;
  } else {
    index_ = r.freeIndexes.back();
    r.freeIndexes.pop_back();
  }
  // Indexes are reused but generations are not: a cell left by a destroyed slot fails the
  // comparison in get() and reads as null, so the destructor need not reach into other threads'
  // cells.
  generation_ = r.nextGeneration++;
}

ThreadSlot::~ThreadSlot() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.freeIndexes.push_back(index_);
}

void ThreadSlot::set(void* value) {
  if (tCells.size() <= index_) tCells.resize(index_ + 1);
  tCells[index_] = {generation_, value};
}

void* ThreadSlot::get() const {
  if (index_ >= tCells.size()) return nullptr;
  const Cell& c = tCells[index_];
  return c.generation == generation_ ? c.value : nullptr;
}

}  // namespace core
