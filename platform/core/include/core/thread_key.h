// Per-thread values under a key: each thread sees only what it set itself
// (null until then). Keys may be made and dropped at any time; a dropped
// key's values are never seen through a later key.
#pragma once

#include <cstdint>

namespace core {

class ThreadSlot {
 public:
  ThreadSlot();
  ~ThreadSlot();
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  void set(void* value);
  void* get() const;

 private:
  uint32_t index_;
  uint64_t generation_;
};

// Typed face of ThreadSlot; the values are not owned.
template <class T>
class ThreadKey {
 public:
  void set(T* value) { slot_.set(value); }
  T* get() const { return static_cast<T*>(slot_.get()); }

 private:
  ThreadSlot slot_;
};

}  // namespace core
