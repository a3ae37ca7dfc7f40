// A double-ended queue of two-word slots kept in one growable array: used
// slots are linked both ways from head to tail, free slots through a free
// list. The array doubles when no free slot is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzxqu {
 public:
  using Word = std::uintptr_t;
  // Kinds 0 and 1 carry an item word in each slot; other kinds only the second word.
  qzxqu(std::size_t capacity, int kind);

  std::size_t capacity() const { return slots_.size(); }
  std::size_t nitems() const { return slots_.size() - freeCount_; }
  bool carriesItem() const { return kind_ == 0 || kind_ == 1; }

 private:
  friend common::MsgCode qzxqupush(common::Env&, qzxqu&, int, const Word*, Word);
  friend common::MsgCode qzxqupop(common::Env&, qzxqu&, int, Word*, Word*);

  struct Slot {
    Word item = 0;
    Word second = 0;
    long next = -1;
    long prev = -1;
  };
  // Takes a slot off the free list, doubling the array when it is empty.
  common::MsgCode takeFree(common::Env& env, long& index);
  void freeRange(std::size_t from, std::size_t to);

  std::vector<Slot> slots_;
  int kind_;
  long head_ = -1;
  long tail_ = -1;
  long freeHead_ = -1;
  std::size_t freeCount_ = 0;
};

inline constexpr int kQueueFront = 0;
inline constexpr int kQueueBack = 1;

// A new queue of at least one slot, or null when it cannot be allocated.
std::unique_ptr<qzxqu> qzxqucreate(common::Env& env, std::size_t capacity, int kind);
common::MsgCode qzxqudestroy(common::Env& env, std::unique_ptr<qzxqu> queue);
// Adds an item at the front (end 0) or back (end 1). The item word is read
// from *item for kinds 0 and 1 (item may be null for other kinds).
common::MsgCode qzxqupush(common::Env& env, qzxqu& queue, int end, const qzxqu::Word* item,
                          qzxqu::Word second);
// Takes the item at the front (end 0) or back (end 1). An empty queue gives
// error qzxqu 1 and is left as it was. second may be null.
common::MsgCode qzxqupop(common::Env& env, qzxqu& queue, int end, qzxqu::Word* item,
                         qzxqu::Word* second);
std::size_t qzxqunitems(common::Env& env, const qzxqu& queue);

}  // namespace qz
