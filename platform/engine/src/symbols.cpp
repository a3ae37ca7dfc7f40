// Scopes and the lookups of a checked unit.
#include "engine/symbols.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace engine {

namespace {
constexpr std::size_t kIndexFrom = 12;  // small scopes are searched in order

// Slot arrays of finished tables, kept per thread for the next table (as
// the arena keeps its blocks), up to a bound.
constexpr std::size_t kSlotPoolLimit = 512;

struct SlotArray {
  std::unique_ptr<NodeSlot[]> slots;
  std::size_t count = 0;
};

// Set once the thread's pool is gone (at thread or program exit), so that
// tables destroyed later free their arrays instead of pooling them.
thread_local bool slotPoolGone = false;

struct SlotPool {
  std::vector<SlotArray> arrays;
  ~SlotPool() { slotPoolGone = true; }
};

std::vector<SlotArray>* slotPool() {
  thread_local SlotPool pool;
  return slotPoolGone ? nullptr : &pool.arrays;
}

// An array of `count` slots, from the pool when one of that size is there.
// Its values are whatever the last table left: only marked slots are read.
std::unique_ptr<NodeSlot[]> takeSlots(std::size_t count) {
  if (auto* pool = slotPool()) {
    for (auto it = pool->rbegin(); it != pool->rend(); ++it) {
      if (it->count != count) continue;
      std::unique_ptr<NodeSlot[]> slots = std::move(it->slots);
      pool->erase(std::next(it).base());
      return slots;
    }
  }
  return std::unique_ptr<NodeSlot[]>(new NodeSlot[count]);  // left untouched
}

constexpr std::size_t kMarkBits = 64;
}  // namespace

NodeTable::~NodeTable() {
  auto* pool = slotPool();
  if (!pool) return;
  for (Block& b : blocks_)
    if (b.slots && pool->size() < kSlotPoolLimit) pool->push_back({std::move(b.slots), b.count});
}

Symbol* Scope::find(std::string_view name) const {
  if (!index_.empty()) {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
  }
  for (Symbol* s = first_; s; s = s->nextInScope) {
    if (s->name == name) return s;
  }
  return nullptr;
}

void Scope::add(Symbol* s, bool indexed) {
  s->nextInScope = nullptr;
  if (last_) {
    last_->nextInScope = s;
  } else {
    first_ = s;
  }
  last_ = s;
  ++count_;
  if (count_ == kIndexFrom) {
    for (Symbol* x = first_; x; x = x->nextInScope) index_.emplace(x->name, x);  // keeps each name's first
  } else if (count_ > kIndexFrom && indexed) {
    index_.emplace(s->name, s);
  }
}

bool NodeTable::locate(const Node* n, std::size_t& block, std::size_t& size, std::size_t& offset) const {
  if (!arena_ || !arena_->locate(n, hint_.load(std::memory_order_relaxed), block, size, offset)) return false;
  hint_.store(block, std::memory_order_relaxed);
  return true;
}

NodeFacts& NodeTable::at(const Node* n) {
  std::size_t block = 0;
  std::size_t size = 0;
  std::size_t offset = 0;
  if (!locate(n, block, size, offset)) return others_[n];
  if (block >= blocks_.size()) blocks_.resize(block + 1);
  Block& b = blocks_[block];
  if (!b.slots) {
    b.count = size / 64 + 1;
    b.slots = takeSlots(b.count);
    b.marks = std::make_unique<std::uint64_t[]>((b.count + kMarkBits - 1) / kMarkBits);  // zeroed
  }
  const std::size_t slot = offset / 64;
  std::uint64_t& word = b.marks[slot / kMarkBits];
  const std::uint64_t bit = std::uint64_t{1} << (slot % kMarkBits);
  if (!(word & bit)) {
    word |= bit;
    return *new (&b.slots[slot].facts) NodeFacts{};
  }
  return b.slots[slot].facts;
}

const NodeFacts* NodeTable::find(const Node* n) const {
  std::size_t block = 0;
  std::size_t size = 0;
  std::size_t offset = 0;
  if (!locate(n, block, size, offset)) {
    auto it = others_.find(n);
    return it == others_.end() ? nullptr : &it->second;
  }
  if (block >= blocks_.size() || !blocks_[block].slots) return nullptr;
  const Block& b = blocks_[block];
  const std::size_t slot = offset / 64;
  if (!(b.marks[slot / kMarkBits] & (std::uint64_t{1} << (slot % kMarkBits)))) return nullptr;
  const NodeFacts& f = b.slots[slot].facts;
  return f.type || f.symbol || f.bind ? &f : nullptr;
}

const Type* CheckedUnit::typeOf(const Node* n) const {
  const NodeFacts* f = facts.find(n);
  return f ? f->type : nullptr;
}

const Symbol* CheckedUnit::symbolOf(const Node* n) const {
  const NodeFacts* f = facts.find(n);
  return f ? f->symbol : nullptr;
}

const Value* CheckedUnit::valueOf(const Node* n) const {
  auto it = folded.find(n);
  return it == folded.end() ? nullptr : &it->second;
}

bool CheckedUnit::isBind(const Node* ref) const {
  const NodeFacts* f = facts.find(ref);
  return f && f->bind;
}

std::string_view CheckedUnit::sqlQualifier(const Node* group) const {
  auto it = sqlQualifiers.find(group);
  return it == sqlQualifiers.end() ? std::string_view() : std::string_view(it->second);
}

}  // namespace engine
