// Per-session handle table of the built-in packages.
#include "packages/builtin/blthandles.h"

#include <algorithm>

namespace builtin {

namespace {
// id = kind << 48 | generation << 32 | (slot + 1)
constexpr HandleId makeId(HandleKind kind, std::uint16_t generation, std::uint32_t slot) {
  // The added 1 keeps the low word from being 0. Example: a File (kind 1) in slot 0 at generation
  // 0 gets 2^48 + 1, which is 281474976710657. Kinds stay small enough to leave the id positive.
  return (static_cast<HandleId>(kind) << 48) | (static_cast<HandleId>(generation) << 32) |
         (static_cast<HandleId>(slot) + 1);
}
}  // namespace

HandleId HandleTable::add(HandleKind kind, std::shared_ptr<void> object) {
  std::uint32_t slot;
  if (!free_.empty()) {
    // The slot freed last is used first. Its generation was raised when it was freed and is not
    // reset here, so the new id differs from the one just given up.
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[slot];
  s.kind = kind;
  s.object = std::move(object);
  order_.push_back(slot);
  return makeId(kind, s.generation, slot);
}

const HandleTable::Slot* HandleTable::slotOf(HandleId id, HandleKind kind) const {
  // Rejects 0, negative ids and ids of another kind before any slot is looked at.
  if (id <= 0 || (id >> 48) != static_cast<HandleId>(kind)) return nullptr;
  const std::uint32_t low = static_cast<std::uint32_t>(id & 0xffffffff);
  if (low == 0 || low > slots_.size()) return nullptr;
  const Slot& s = slots_[low - 1];
  // A freed slot has no object, and a refilled one has a newer generation, so an old id fails in
  // both cases.
  if (!s.object || s.kind != kind || ((id >> 32) & 0xffff) != s.generation) return nullptr;
  return &s;
}

void* HandleTable::find(HandleId id, HandleKind kind) const {
  const Slot* s = slotOf(id, kind);
  return s ? s->object.get() : nullptr;
}

std::shared_ptr<void> HandleTable::take(HandleId id, HandleKind kind) {
  const Slot* found = slotOf(id, kind);
  if (!found) return nullptr;
  const auto slot = static_cast<std::uint32_t>(found - slots_.data());
  Slot& s = slots_[slot];
  std::shared_ptr<void> object = std::move(s.object);
  s.object.reset();
  ++s.generation;  // the old id names nothing from now on
  free_.push_back(slot);
  // A live slot stands in order_ exactly once, so the search finds it.
  order_.erase(std::find(order_.begin(), order_.end(), slot));
  return object;
}

std::size_t HandleTable::live(HandleKind kind) const {
  return static_cast<std::size_t>(std::count_if(slots_.begin(), slots_.end(), [kind](const Slot& s) {
    // The object has to be tested because a freed slot keeps its old kind.
    return s.object && s.kind == kind;
  }));
}

std::vector<HandleId> HandleTable::ids(HandleKind kind) const {
  std::vector<HandleId> out;
  for (std::uint32_t slot : order_) {
    const Slot& s = slots_[slot];
    // No such test is needed here: order_ lists only slots that are filled.
    if (s.kind == kind) out.push_back(makeId(kind, s.generation, slot));
  }
  return out;
}

void HandleTable::setRelease(HandleKind kind, Release release) {
  release_[static_cast<std::size_t>(kind)] = std::move(release);
}

void HandleTable::releaseAll() {
  // A release callback may itself take handles (a connection closing its
  // cursors), so each round takes the newest live slot afresh.
  while (!order_.empty()) {
    const std::uint32_t slot = order_.back();
    order_.pop_back();
    Slot& s = slots_[slot];
    // The slot is emptied and freed before the callback runs, so a callback that looks up this id
    // finds nothing and cannot release it twice. The local pointer keeps the table's share of the
    // object until the callback returns.
    std::shared_ptr<void> object = std::move(s.object);
    s.object.reset();
    ++s.generation;
    free_.push_back(slot);
    if (const Release& r = release_[static_cast<std::size_t>(s.kind)]; r && object) r(object.get());
  }
}

}  // namespace builtin
