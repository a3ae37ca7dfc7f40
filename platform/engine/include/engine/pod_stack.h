// A growable stack of plain records (trivially copyable) whose push and pop
// are a few inline instructions: the run loop's frame stack. Moving one
// leaves the source empty, as with std::vector.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace engine::vm {

// Max bounds how far a push may go without asking (full()): a stack that is
// full at Max is one whose caller checks its own depth before growing it.
template <class T, std::size_t Max = static_cast<std::size_t>(-1)>
class PodStack {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  PodStack() = default;
  PodStack(PodStack&& o) noexcept
      : data_(std::move(o.data_)),
        size_(std::exchange(o.size_, 0)),
        cap_(std::exchange(o.cap_, 0)),
        room_(std::exchange(o.room_, 0)) {}
  PodStack& operator=(PodStack&& o) noexcept {
    data_ = std::move(o.data_);
    size_ = std::exchange(o.size_, 0);
    cap_ = std::exchange(o.cap_, 0);
    room_ = std::exchange(o.room_, 0);
    return *this;
  }
  PodStack(const PodStack&) = delete;
  PodStack& operator=(const PodStack&) = delete;

  // A new record on top, as T{} makes it.
  [[gnu::always_inline]] T& emplace_back() {
    if (size_ == cap_) [[unlikely]] grow();
    T* t = data_.get() + size_++;
    *t = T{};
    return *t;
  }
  // Whether a push needs more room or would pass Max: one compare.
  [[gnu::always_inline]] bool full() const { return size_ >= room_; }
  // A new record on top of a stack that is not full().
  [[gnu::always_inline]] T& emplace_back_unchecked() {
    T* t = data_.get() + size_++;
    *t = T{};
    return *t;
  }
  void push_back(const T& t) { emplace_back() = t; }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() { return data_.get(); }
  T* end() { return data_.get() + size_; }
  const T* begin() const { return data_.get(); }
  const T* end() const { return data_.get() + size_; }

 private:
  [[gnu::noinline]] void grow() {
    const std::size_t cap = cap_ ? cap_ * 2 : 16;
    auto data = std::make_unique_for_overwrite<T[]>(cap);
    std::copy(begin(), end(), data.get());
    data_ = std::move(data);
    cap_ = cap;
    room_ = std::min(cap_, Max);
  }

  std::unique_ptr<T[]> data_;
  std::size_t size_ = 0;
  std::size_t cap_ = 0;
  std::size_t room_ = 0;  // min(cap_, Max)
};

}  // namespace engine::vm
