// QNT_QZ_CTXDBG's native: the client procedures the package generates for
// server-context debugging are compiled into the session's current
// namespace here, where the package's Halvec code cannot reach.
#pragma once

#include <string_view>

#include "common/msgcode.h"
#include "engine/native.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

// Row 0 GENERATE_UNIT(UNIT_NAME, SOURCE).
engine::native::NativeTable qzdcdicds(qzpcx& cx);

// Whether the text is an ordinary identifier: an ASCII letter, then ASCII
// letters, digits, _ $ #, at most 30 bytes.
bool qzdcdidentifier(std::string_view name);

// Compiles the source into a new client unit of the current namespace that
// must be a procedure of that name; a unit that does not compile, or is
// something else, is destroyed again. 0, or the error pushed.
common::MsgCode qzdcdgenerate(common::Env& env, qzpcx& cx, std::string_view name, std::string_view source);

inline constexpr common::MsgCode kQzdcdBadName = common::msgcode("qzdcd", 1);
inline constexpr common::MsgCode kQzdcdNoNamespace = common::msgcode("qzdcd", 2);
inline constexpr common::MsgCode kQzdcdNotCompiled = common::msgcode("qzdcd", 3);
inline constexpr common::MsgCode kQzdcdWrongUnit = common::msgcode("qzdcd", 4);

}  // namespace qz
