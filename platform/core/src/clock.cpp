// Millisecond clocks.
#include "core/clock.h"

#include <chrono>

namespace core {

// Monotonic, so only the difference between two readings means anything.
int64_t millis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Follows the system clock, so it can jump when that is set.
int64_t wallMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace core
