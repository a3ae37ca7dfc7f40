// Error codes of the built-in packages' natives and their texts, used when
// the session has no message file of its own.
#pragma once

#include <string>

#include "common/errors.h"
#include "common/msgcode.h"

namespace builtin {

// Exceptions the natives raise (positive numbers; the packages declare
// them negated).
inline constexpr int kToolError = 302000;  // TOOL_ERR.TOOL_ERROR
inline constexpr int kListFail = 300500;   // LIST.FAIL
inline constexpr int kNoDataFound = 1403;
inline constexpr int kValueError = 6502;

inline constexpr common::MsgCode kBadFileMode = common::msgcode("qzdio", 1);      // mode text
inline constexpr common::MsgCode kNoFile = common::msgcode("qzdio", 2);
inline constexpr common::MsgCode kCannotOpen = common::msgcode("qzdio", 3);      // name, reason
inline constexpr common::MsgCode kNotOpenFile = common::msgcode("qzdio", 4);
inline constexpr common::MsgCode kFileIo = common::msgcode("qzdio", 5);          // reason
inline constexpr common::MsgCode kNoListItem = common::msgcode("qzdli", 1);       // position
inline constexpr common::MsgCode kNotAList = common::msgcode("qzdli", 2);
inline constexpr common::MsgCode kBadListPosition = common::msgcode("qzdli", 3);  // position
// A database client's error, as the SQL packages pass it on: its text, or
// the code for an error without one.
inline constexpr common::MsgCode kClientMessage = common::msgcode("qzpup", 1);  // the message
inline constexpr common::MsgCode kClientNoText = common::msgcode("qzpup", 3);

// The text of an entry: the packages' own wording with the arguments put
// in, or the plain code and arguments for any other code.
std::string packageMessage(const common::ErrorEntry& entry);

}  // namespace builtin
