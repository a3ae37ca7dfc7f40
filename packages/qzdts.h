// TOOL_SQL: DO_SQL runs one statement, given as text, on the session's own
// connection, without binds or results.
#pragma once

#include <memory>

#include "engine/native.h"
#include "packages/qzdsq.h"

namespace qz {

// TOOL_ERR's TOOL_ERROR: what a failing DO_SQL raises, after pushing the
// database's message (none when the session is not connected).
inline constexpr int kQzdtsToolError = 302000;

engine::native::NativeTable qzdtstable(qzdsqof of);

}  // namespace qz
