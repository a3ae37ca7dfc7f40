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

// Opens the link for the connection of `host` (the main one when null).
// Nothing is done when the second connection exists already, when the
// feature bit is clear, or for servers before 7.3.4 and from 8.0.0 up to
// 8.0.4. The second connection comes from the host's connect callback
// (asked with flag 1) or is a companion of the main connection: the same
// user and database, with no new logon, so a password logon gets its link
// too. qzppr 1: the connection has no database session.
common::MsgCode qzpprconnect(common::Env& env, qzpcx& cx, qzpochost* host);

}  // namespace qz
