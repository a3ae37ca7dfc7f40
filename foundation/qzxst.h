// Shared text operations of the library, in the session character set (UTF-8).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

// Replaces the characters [start, end) of source by the replacement and puts
// the whole text in result. Positions count characters from 0; start == end
// only inserts. Positions past the end of the source are clamped to it.
// Returns 0.
common::MsgCode qzxstreplace(common::Env& env, std::string& result, std::string_view source,
                             std::size_t start, std::size_t end, std::string_view replacement);

}  // namespace qz
