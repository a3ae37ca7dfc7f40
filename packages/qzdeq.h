// EXEC_SQL's native table: dynamic SQL on the session's own connection or on
// connections the package logs on itself, over the host cursor interface.
#pragma once

#include <memory>

#include "engine/native.h"
#include "packages/qzdsq.h"

namespace qz {

// The exception every failing row raises (PACKAGE_ERROR).
inline constexpr int kQzdeqPackageError = 306500;
// What TOOL_ERR says of a handle that names nothing open.
inline constexpr common::MsgCode kQzdeqBadConnection = common::msgcode("qzdeq", 1);  // handle
inline constexpr common::MsgCode kQzdeqBadCursor = common::msgcode("qzdeq", 2);      // cursor number
inline constexpr common::MsgCode kQzdeqConnectionGone = common::msgcode("qzdeq", 3); // handle
// Rows of the table, in the order of the body's INTERFACE pragmas.
inline constexpr std::size_t kQzdeqRows = 32;

engine::native::NativeTable qzdeqtable(qzdsqof of);

}  // namespace qz
