// Coded errors of the common search services (regular expressions and the
// literal byte-level searcher), module "cmnre". Message texts live in the
// resource file; the arguments each code carries are listed here.
#pragma once

#include "common/msgcode.h"

namespace common::searchcode {

// The regular expression does not compile. Arguments: the engine's reason
// and the character offset in the pattern where it gave up (decimal text).
inline constexpr MsgCode badPattern = msgcode("cmnre", 1);
// A regular-expression search stopped without an answer (a match or
// recursion limit was reached). Argument: the engine's reason.
inline constexpr MsgCode matchFailed = msgcode("cmnre", 2);
// The engine could not get the memory it needed. No arguments.
inline constexpr MsgCode noMemory = msgcode("cmnre", 3);
// A literal searcher was asked for over an empty pattern. No arguments.
inline constexpr MsgCode emptyPattern = msgcode("cmnre", 4);

}  // namespace common::searchcode
