// Standard output as the sessions' default message sink.
#include "foundation/qzpcxout.h"

#include <atomic>
#include <chrono>
#include <cstdio>

namespace qz {

namespace {

using Clock = std::chrono::steady_clock;
// Writes messages to stdout and flushes each at once, or at intervals while output is held. No
// timer runs: only an arriving message checks the age.
constexpr auto kHeldAtMost = std::chrono::milliseconds(200);

std::atomic<bool> held{false};
std::atomic<Clock::rep> lastFlush{0};

}  // namespace

void qzpcxoutputhold(bool hold) {
  // Only a new hold restarts the clock; repeating it does not postpone the flush.
  if (hold && !held.load(std::memory_order_relaxed))
    lastFlush.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  held.store(hold, std::memory_order_relaxed);
  if (!hold) std::fflush(stdout);
}

void qzpcxoutput(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (!held.load(std::memory_order_relaxed)) {
    std::fflush(stdout);
    return;
  }
  const Clock::time_point now = Clock::now();
  // With a flush at 1000 ms, a message at 1150 stays buffered and one at 1200 flushes.
  if (now - Clock::time_point(Clock::duration(lastFlush.load(std::memory_order_relaxed))) >= kHeldAtMost) {
    std::fflush(stdout);
    lastFlush.store(now.time_since_epoch().count(), std::memory_order_relaxed);
  }
}

}  // namespace qz
