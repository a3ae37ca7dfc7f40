// Bounds for hosts that must keep every run small (the fuzz targets).
// A bound on the elements EXTEND may add, the fields of records made and the
// elements and fields a changed shared collection or record copies, for hosts that must keep every run small (the fuzz targets): beyond
// it the change raises STORAGE_ERROR. Process-wide, counted from the last
// call on, over all collections together; 0, the default, bounds a
// collection only by physical memory.
#pragma once

#include <cstdint>

namespace engine::vm {

void setCollectionBudget(std::int64_t elements);
// Takes n elements from that budget; false when it has fewer (never when
// unbounded). Records made and records or tables copied because they were
// shared count their fields and elements, as EXTEND counts what it adds.
bool chargeElements(std::int64_t n);

// The same for the characters the built-in functions read from their text
// arguments (UPPER of a long text on every step adds up): beyond it a call
// raises STORAGE_ERROR. 0, the default, leaves the functions unbounded.
void setTextWorkBudget(std::int64_t characters);

}  // namespace engine::vm
