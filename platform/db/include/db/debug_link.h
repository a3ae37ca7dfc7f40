// Server-side debugging of a session: the session that runs stored code
// opens a debug session and gets its id; a second session (the debugger's
// connection) attaches to it by that id and from then on hears of the
// stored code the first one runs (debuggerState). Ids are 32 hexadecimal
// digits from a cryptographic random source, never derived from anything a
// caller could guess. Both sessions must be of one database; only the
// target's own user or a holder of DEBUG ANY SESSION may attach. Everything
// a session opened or attached goes when it is detached or ends.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "db/status.h"

namespace db {

class Session;

// The system privilege that lets a user debug another user's session and
// look into stored code of any owner.
inline constexpr std::string_view kDebugAnySession = "DEBUG ANY SESSION";

namespace err {
inline constexpr int kDebugUnknownId = 6516;      // no debug session has that id
inline constexpr int kDebugNotPermitted = 6517;   // the user may not debug that session
inline constexpr int kDebugAttachedAlready = 6518;  // attached elsewhere, or to itself
}  // namespace err

// Opens a debug session on `target`; the same id again while it is open.
Status openDebugSession(Session& target, std::string& id);
// Attaches `debugger` to the debug session `id` (6516-6518 when refused);
// `state` is what the target's stored code finds through debuggerState.
// Attaching again to the same id keeps the attachment and takes the state.
// One connection may debug several sessions at once.
Status attachDebugSession(Session& debugger, std::string_view id, std::shared_ptr<void> state);
// Detaches `debugger` from every session it debugs; nothing when it debugs none.
void detachDebugSession(Session& debugger);
// Detaches `debugger` from the debug session `id` only; false when it was
// not attached to it.
bool detachDebugSession(Session& debugger, std::string_view id);
// The state of the debugger attached to `target` (null when none).
std::shared_ptr<void> debuggerState(Session& target);

namespace detail {
// Forgets every debug session `session` opened or attached; called when it ends.
void forgetDebugLinks(Session& session);
}  // namespace detail

}  // namespace db
