// The database sessions a host registers for server-side debugging: each
// record keeps the session (the host's key), the id of the debug session
// opened on it and whether the session's debug connection is attached to
// it. Registering attaches; the list lives in the session context
// (serverDebugSessions) and goes with its teardown and log-off. The host
// unregisters a session before it ends it.
//
// Attaching and detaching act only while a remote debugger in server mode
// is active on a server that can open the link (qzpprlinkable); otherwise
// they do nothing and succeed. The server-side runs of attached sessions
// stop for the remote debugger's breakpoints and steps.
#pragma once

#include <cstdint>
#include <string>

#include "common/msgcode.h"

namespace common { class Env; }
namespace db { class Session; }

namespace qz {

class qzpcx;

inline constexpr common::MsgCode kQzpseUnknown = common::msgcode("qzpse", 1);
inline constexpr common::MsgCode kQzpseRefused = common::msgcode("qzpse", 2);
inline constexpr common::MsgCode kQzpseNoSession = common::msgcode("qzpse", 3);  // none given

// Events told to the session's observers, the session context as object.
inline constexpr std::uint32_t kQzpseEvAttached = 0x20000000;
inline constexpr std::uint32_t kQzpseEvDetached = 0x40000000;

enum : std::uint32_t { kQzpseOpened = 0x1, kQzpseAttached = 0x2 };

class qzpse {
 public:
  std::uint32_t flags = 0;
  db::Session* session = nullptr;  // the host's; never ended here
  std::string id;                  // the debug session's, once opened
};

// Adds a record for `session` at the end of the list, then attaches it.
// A session registered already keeps its one record.
common::MsgCode qzpseregister(common::Env& env, qzpcx& cx, db::Session& session);
// Detaches the record when attached, then removes and frees it; nothing
// for a session not registered.
common::MsgCode qzpseunregister(common::Env& env, qzpcx& cx, db::Session& session);
// Attaches the record of `session`: opens its debug session the first
// time, then attaches the debug connection. Attached already: nothing is
// sent. qzpse 1: not registered; qzpse 2: the server refused (its messages
// are shown).
common::MsgCode qzpseattach(common::Env& env, qzpcx& cx, db::Session& session);
// Detaches the record of `session`, or with null the first attached record
// of the list (none: nothing). qzpse 1: not registered.
common::MsgCode qzpsedetach(common::Env& env, qzpcx& cx, db::Session* session);
// Frees every record of the session's list, last first, without requests:
// the debug connection is going.
common::MsgCode qzpsefreesessions(common::Env& env, qzpcx& cx);
// The record of `session` (null when not registered).
const qzpse* qzpsefind(const qzpcx& cx, const db::Session& session);

}  // namespace qz
