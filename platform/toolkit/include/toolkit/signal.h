// A signal another thread may raise. Its handler is then called from the
// event loop of the thread that made it, again on every pass of the loop,
// until the handler (or other code on that thread) resets it. A raise that
// comes while the handler runs survives the handler's reset: the reset only
// takes back the raises the call had seen when it began.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;
class QTimer;

namespace toolkit {

class Signal {
 public:
  // Made on the UI thread (needs a QCoreApplication).
  explicit Signal(std::function<void()> handler);
  // Destroy only once no other thread raises it any more.
  ~Signal();
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  void raise();  // any thread
  void reset();  // the UI thread

 private:
  void dispatch();
  void schedule();

  std::function<void()> handler_;
  std::unique_ptr<QObject> receiver_;
  QTimer* timer_ = nullptr;  // a child of receiver_
  std::atomic<std::uint64_t> raised_{0};
  std::atomic<bool> scheduled_{false};
  std::uint64_t seen_ = 0;   // raises when the current (or last) call began
  std::uint64_t taken_ = 0;  // raises a reset has taken back
};

}  // namespace toolkit
