// The engine's side of stops: the debug hook that hands each debug event of
// a session's runs to the debug-event test (units/qzpsddebug.h) over the
// session's actions, and the interrupt check that turns a pause request
// (Ctrl-C at the terminal) into a stop at the next statement.
#pragma once

namespace engine::vm { class Session; }

namespace qz {

class qzpcx;

// Installs the hook and the check on the engine session for this session.
void qzpxchooks(qzpcx& cx, engine::vm::Session& session);

// Asks the running program to pause at its next statement. Async-signal
// safe: it only stores an atomic flag that the interrupt check reads.
void qzpxcpause();
// The interrupt check of the session's database statements: the host's
// moment, then true when a pause was asked for (Ctrl-C, a stop key), which
// ends a running SQL statement or stored call; stored code that the
// interpreter's debugger takes stops of pauses instead (qzpprpausable).
bool qzpxcsqlinterrupt(qzpcx& cx);
// Takes a pause request only (a stop in stored code takes it there).
bool qzpxctakepauserequest();
// Asks the running program to end at its next statement (a stored call or
// SQL statement ends as on a pause request).
void qzpxcabort();
// Takes a pause or end request that no run consumed (at the prompt): true
// when there was one.
bool qzpxctakepause();

}  // namespace qz
