// A bound on the elements EXTEND may add and a changed shared collection may
// copy, for hosts that must keep every run small (the fuzz targets): beyond
// it the change raises STORAGE_ERROR. Process-wide, counted from the last
// call on, over all collections together; 0, the default, bounds a
// collection only by physical memory.
#pragma once

#include <cstdint>

namespace engine::vm {

void setCollectionBudget(std::int64_t elements);

}  // namespace engine::vm
