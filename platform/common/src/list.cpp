// An ordered list of borrowed pointers: the list never owns or frees its items.
#include "common/list.h"

#include <string>

#include "common/codes.h"
#include "common/env.h"

namespace common {

void pushListIndexError(Env& env, std::size_t index, std::size_t count) {
  env.errors().push(codes::kListIndex, {std::to_string(index), std::to_string(count)});
}

}  // namespace common
