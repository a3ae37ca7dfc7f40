// The server-side debugging link of a session: a second connection to the
// database over which the debugger follows code running in the server.
// Opened after every connect when the session's feature bit 0x40000000
// allows it.
#pragma once

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
struct qzpochost;

inline constexpr common::MsgCode kQzpprNoService = common::msgcode("qzppr", 1);
inline constexpr common::MsgCode kQzpprNoConnect = common::msgcode("qzppr", 2);
inline constexpr common::MsgCode kQzpprNeedsCallback = common::msgcode("qzppr", 3);

// Opens the link for the connection of `host` (the main one when null).
// Nothing is done when the second connection exists already, when the
// feature bit is clear, or for servers before 7.3.4 and from 8.0.0 up to
// 8.0.4. The second connection comes from the host's connect callback
// (asked with flag 1) or from a new logon with the session's connect
// string. That string is kept without its password, so a new logon works
// only with external credentials; one that would need the password fails
// with qzppr 3. qzppr 1: the connection has no database session; qzppr 2:
// neither a callback nor a connect string.
common::MsgCode qzpprconnect(common::Env& env, qzpcx& cx, qzpochost* host);

}  // namespace qz
