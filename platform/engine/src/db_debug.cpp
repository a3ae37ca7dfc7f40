// Server-side debugging of our database: the probe (engine/debug_probe.h) over a debug connection.
#include "engine/db_debug.h"

#include "db/debug_link.h"
#include "db/session.h"

namespace engine {

// Carries debug probe requests to the database and turns its statuses into probe codes. A caller
// first gets a number for a session from target, then passes it to open, which fills in the debug
// id that attach takes. Each request clears messages_ first, so takeMessages yields just what the
// latest one left. The cast here is unchecked: the session's debugger state must be a
// ServerDebugger.
std::shared_ptr<ServerDebugger> serverDebuggerOf(db::Session& target) {
  return std::static_pointer_cast<ServerDebugger>(db::debuggerState(target));
}

DatabaseProbe::DatabaseProbe(db::Session& connection, std::shared_ptr<ServerDebugger> debugger)
    : connection_(connection), debugger_(std::move(debugger)) {}

DatabaseProbe::~DatabaseProbe() = default;

std::uint32_t DatabaseProbe::target(db::Session& session) {
  for (std::size_t i = 0; i < targets_.size(); ++i)
    if (targets_[i] == &session) return static_cast<std::uint32_t>(i + 1);
  // Numbers are index plus one, so 0 is never valid and the first session gets 1. The pointer is
  // not owned; the session must outlive its use here.
  targets_.push_back(&session);
  return static_cast<std::uint32_t>(targets_.size());
}

// Returns the refusal code so that a request can store its message and return in one step.
int DatabaseProbe::failed(int number, std::string text) {
  messages_.push_back({number, std::move(text)});
  return vm::kProbeServerRefused;
}

// Requests are answered at once by our database: the time-outs are not needed.
int DatabaseProbe::open(std::uint32_t target, std::uint32_t, std::string& id) {
  ++sent_.open;
  messages_.clear();
  if (target == 0 || target > targets_.size()) return failed(db::err::kDebugUnknownId, "no such database session");
  const db::Status st = db::openDebugSession(*targets_[target - 1], id);
  return st ? vm::kProbeOk : failed(st.number, st.text);
}

int DatabaseProbe::attach(std::string_view id, std::uint32_t) {
  ++sent_.attach;
  messages_.clear();
  const db::Status st = db::attachDebugSession(connection_, id, debugger_);
  return st ? vm::kProbeOk : failed(st.number, st.text);
}

int DatabaseProbe::detach(std::uint32_t) {
  ++sent_.detach;
  messages_.clear();
  db::detachDebugSession(connection_);
  return vm::kProbeOk;
}

int DatabaseProbe::detach(std::string_view id, std::uint32_t) {
  ++sent_.detach;
  messages_.clear();
  db::detachDebugSession(connection_, id);
  return vm::kProbeOk;
}

std::vector<vm::ProbeMessage> DatabaseProbe::takeMessages() { return std::exchange(messages_, {}); }

}  // namespace engine
