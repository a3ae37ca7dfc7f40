// The session's own objects for a debugger front end: the tree of host
// objects a shipped host hands to its remote-debugger session (its host
// variables, which the front end reads and assigns, and its connection),
// and the host-variable reads and writes of watch expressions (:NAME).
#pragma once

#include <memory>

#include "exec/qzbcx.h"

namespace qz {

class qzpcx;

// Kinds of the session's objects (the numbers the host-object tree fixes
// for the lists under a root of type 1).
enum : int { kQzbfhHostVariable = 10, kQzbfhConnection = 11 };

// The root (named SESSION) and the callbacks that list, refresh and assign
// its children, and read and write host variables for watches; the other
// callbacks are left as they are.
std::unique_ptr<qzbfo> qzbfhroot(qzpcx& cx, qzbcxcallbacks& callbacks);

inline constexpr common::MsgCode kQzbfhNoVariable = common::msgcode("qzbfh", 1);
inline constexpr common::MsgCode kQzbfhDoesNotFit = common::msgcode("qzbfh", 2);
inline constexpr common::MsgCode kQzbfhReadOnly = common::msgcode("qzbfh", 3);

}  // namespace qz
