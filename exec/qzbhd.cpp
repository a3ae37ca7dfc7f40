// Handles of the remote debugger: the numbers the Java front end holds for a session context and for the.
#include "exec/qzbhd.h"

#include <deque>
#include <mutex>
#include <vector>

namespace qz {

namespace {

constexpr unsigned kSlotBits = 20;
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr std::uint32_t kGenerations = 1u << (32 - kSlotBits);

struct Slot {
  void* record = nullptr;
  const void* owner = nullptr;
  std::uint32_t generation = 1;
  qzbhdkind kind = qzbhdkind::Session;
  bool live = false;
};

struct Registry {
  std::mutex lock;
  std::vector<Slot> slots = std::vector<Slot>(1);  // slot 0 is never used
  // Freed slots are reused oldest first, so a stale id meets its old slot
  // again only after every other free slot was reused.
  std::deque<std::uint32_t> freed;
  std::size_t live = 0;
};

// Never destroyed: records freed by other static objects' destructors at
// exit still find it.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

Slot* liveSlot(Registry& r, std::uint32_t id, qzbhdkind kind, const void* owner) {
  const std::uint32_t index = id & kSlotMask;
  if (index == 0 || index >= r.slots.size()) return nullptr;
  Slot& s = r.slots[index];
  if (!s.live || s.generation != (id >> kSlotBits) || s.kind != kind || s.owner != owner) return nullptr;
  return &s;
}

}  // namespace

std::uint32_t qzbhdadd(qzbhdkind kind, void* record, const void* owner) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  std::uint32_t index = 0;
  if (!r.freed.empty()) {
    index = r.freed.front();
    r.freed.pop_front();
  } else if (r.slots.size() <= kSlotMask) {
    index = static_cast<std::uint32_t>(r.slots.size());
    r.slots.emplace_back();
  } else {
    return 0;
  }
  Slot& s = r.slots[index];
  s.record = record;
  s.owner = owner;
  s.kind = kind;
  s.live = true;
  ++r.live;
  return (s.generation << kSlotBits) | index;
}

void qzbhdremove(std::uint32_t id) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  const std::uint32_t index = id & kSlotMask;
  if (index == 0 || index >= r.slots.size()) return;
  Slot& s = r.slots[index];
  if (!s.live || s.generation != (id >> kSlotBits)) return;
  s = Slot{nullptr, nullptr, s.generation + 1 < kGenerations ? s.generation + 1 : 1, qzbhdkind::Session, false};
  --r.live;
  r.freed.push_back(index);
}

void* qzbhdfind(std::uint32_t id, qzbhdkind kind, const void* owner) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  Slot* s = liveSlot(r, id, kind, owner);
  return s ? s->record : nullptr;
}

bool qzbhdwith(std::uint32_t id, qzbhdkind kind, const std::function<void(void*)>& use) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  Slot* s = liveSlot(r, id, kind, nullptr);
  if (!s) return false;
  use(s->record);
  return true;
}

std::size_t qzbhdcount() {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  return r.live;
}

}  // namespace qz
