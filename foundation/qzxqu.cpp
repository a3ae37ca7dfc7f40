// A double-ended queue of two-word slots kept in one growable array.
#include "foundation/qzxqu.h"

#include <new>

#include "common/codes.h"
#include "common/env.h"

namespace qz {

namespace {
// Runs a double-ended queue on array indices instead of pointers, so the links survive a
// reallocation of the vector. A push takes a slot from the free list and links it in at either
// end; a pop unlinks an end slot and gives it back. Between calls a slot is on exactly one of the
// two lists, which is why the item count is the array size less the free count.
constexpr common::MsgCode kEmpty = common::msgcode("qzxqu", 1);
}

// A capacity of 0 is raised to 1, because growth doubles the size and would never get past 0.
qzxqu::qzxqu(std::size_t capacity, int kind) : slots_(capacity < 1 ? 1 : capacity), kind_(kind) {
  freeRange(0, slots_.size());
}

void qzxqu::freeRange(std::size_t from, std::size_t to) {
  // Slots from..to-1 go on the free list in index order, ahead of what is there.
  for (std::size_t k = from; k < to; ++k) {
    // The last slot of the range links to the old free head: for 4 to 8 with no free slots left,
    // the chain is 4, 5, 6, 7, -1.
    slots_[k].next = k + 1 < to ? static_cast<long>(k + 1) : freeHead_;
    slots_[k].prev = -1;
  }
  if (from < to) freeHead_ = static_cast<long>(from);
  freeCount_ += to - from;
}

common::MsgCode qzxqu::takeFree(common::Env& env, long& index) {
  if (freeCount_ == 0) {
    std::size_t old = slots_.size();
    try {
      slots_.resize(old * 2);
    } catch (const std::bad_alloc&) {
      env.errors().push(common::codes::kNoMemory);
      return common::codes::kNoMemory;
    }
    freeRange(old, slots_.size());
  }
  index = freeHead_;
  Slot& s = slots_[static_cast<std::size_t>(index)];
  freeHead_ = s.next;
  s.next = s.prev = -1;
  --freeCount_;
  return 0;
}

std::unique_ptr<qzxqu> qzxqucreate(common::Env&, std::size_t capacity, int kind) {
  try {
    return std::make_unique<qzxqu>(capacity, kind);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

common::MsgCode qzxqudestroy(common::Env&, std::unique_ptr<qzxqu> queue) {
  queue.reset();
  return 0;
}

common::MsgCode qzxqupush(common::Env& env, qzxqu& q, int end, const qzxqu::Word* item,
                          qzxqu::Word second) {
  long k;
  if (common::MsgCode code = q.takeFree(env, k)) return code;
  // Bind this reference only after takeFree, which may resize the array and move its slots.
  auto& s = q.slots_[static_cast<std::size_t>(k)];
  s.item = (q.carriesItem() && item) ? *item : 0;
  s.second = second;
  if (q.head_ < 0) {
    q.head_ = q.tail_ = k;
  } else if (end == kQueueBack) {
    s.prev = q.tail_;
    q.slots_[static_cast<std::size_t>(q.tail_)].next = k;
    q.tail_ = k;
  } else {
    s.next = q.head_;
    q.slots_[static_cast<std::size_t>(q.head_)].prev = k;
    q.head_ = k;
  }
  return 0;
}

common::MsgCode qzxqupop(common::Env& env, qzxqu& q, int end, qzxqu::Word* item,
                         qzxqu::Word* second) {
  if (q.head_ < 0) {
    env.errors().push(kEmpty);
    return kEmpty;
  }
  const long k = end == kQueueBack ? q.tail_ : q.head_;
  auto& s = q.slots_[static_cast<std::size_t>(k)];
  if (item && q.carriesItem()) *item = s.item;
  if (second) *second = s.second;
  const long neighbour = end == kQueueBack ? s.prev : s.next;
  // With a single item the neighbour is -1 and must not be used as an index.
  if (q.head_ == q.tail_) {
    q.head_ = q.tail_ = -1;
  } else if (end == kQueueBack) {
    q.tail_ = neighbour;
    q.slots_[static_cast<std::size_t>(neighbour)].next = -1;
  } else {
    q.head_ = neighbour;
    q.slots_[static_cast<std::size_t>(neighbour)].prev = -1;
  }
  // Back to the front of the free list.
  s.prev = -1;
  // This overwrites the link to the next item, so the neighbour had to be read earlier.
  s.next = q.freeHead_;
  q.freeHead_ = k;
  ++q.freeCount_;
  return 0;
}

std::size_t qzxqunitems(common::Env&, const qzxqu& queue) { return queue.nitems(); }

}  // namespace qz
