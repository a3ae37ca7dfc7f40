// The event queue under ThreadSanitizer: a poster thread (standing for the
// Java listener thread) posts 100,000 events while the UI thread runs the
// handler whenever the signal is raised, as the toolkit's event loop does.
// Every event must arrive, in order, and none may be left in the queue with
// the signal down (the UI thread would then wait in vain).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "javaui/qzudsqueue.h"

namespace {

// A signal like the toolkit's: raise wakes the event loop, which keeps
// calling the handler until reset.
class LoopSignal final : public qz::qzudssignal {
 public:
  void raise() override {
    std::lock_guard lock(mutex_);
    raised_ = true;
    cv_.notify_one();
  }
  void reset() override {
    std::lock_guard lock(mutex_);
    raised_ = false;
  }
  // Waits until raised; false when nothing came within the guard.
  bool wait() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool raised_ = false;
};

}  // namespace

int main() {
  constexpr int kEvents = 100000;
  LoopSignal signal;
  qz::qzudsqueue queue(signal);
  std::thread poster([&] {
    for (int i = 0; i < kEvents; ++i) queue.post({i % 0x16, std::to_string(i)});
  });
  int next = 0;
  while (next < kEvents) {
    if (!signal.wait()) {
      std::fprintf(stderr, "lost: the signal is down with %zu events queued after %d\n", queue.size(), next);
      poster.join();
      return 1;
    }
    // One event per handler run, as the dispatcher takes them.
    std::optional<qz::qzudsevent> e = queue.take();
    if (!e) continue;
    if (e->argument != std::to_string(next) || e->number != next % 0x16) {
      std::fprintf(stderr, "out of order: expected %d, got %s\n", next, e->argument.value_or("none").c_str());
      poster.join();
      return 1;
    }
    ++next;
  }
  poster.join();
  if (queue.size() != 0) {
    std::fprintf(stderr, "%zu events too many\n", queue.size());
    return 1;
  }
  std::printf("%d events in order\n", next);
  return 0;
}
