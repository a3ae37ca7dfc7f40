// Millisecond clocks.
#pragma once

#include <cstdint>

namespace core {

// Milliseconds of a steady clock from an arbitrary start; never goes back.
int64_t millis();
// Milliseconds since 1970-01-01 00:00:00 UTC by the system clock.
int64_t wallMillis();

}  // namespace core
