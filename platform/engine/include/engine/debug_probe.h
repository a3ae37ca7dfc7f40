// The server-side debug probe: how the engine asks the database to debug
// Halvec code that runs in the server. The database layer implements the
// probe; the engine session only holds the one installed and hands it to
// whoever debugs server-side code. Requests take a time-out in seconds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::vm {

class Session;

// Request results: 0 done; the server's messages were left (messages()).
enum ProbeResult : int {
  kProbeOk = 0,
  kProbeServerError = 20,
  kProbeServerRefused = 21,
  kProbeServerTimeout = 30,
};

struct ProbeMessage {
  int number = 0;
  std::string text;
};

class DebugProbe {
 public:
  virtual ~DebugProbe() = default;
  // Opens a debug session on database session `target`; its id text
  // (at most 100 bytes) in `id`.
  virtual int open(std::uint32_t target, std::uint32_t timeout, std::string& id) = 0;
  // Attaches this connection to the debug session of that id.
  virtual int attach(std::string_view id, std::uint32_t timeout) = 0;
  // Detaches from the attached debug session.
  virtual int detach(std::uint32_t timeout) = 0;
  // The server's messages of the last failed request, first reported
  // first; reading takes them.
  virtual std::vector<ProbeMessage> takeMessages() = 0;
};

// The probe of a session (null: none installed; server-side code is then
// not debugged). The session does not own it.
void setDebugProbe(Session& session, DebugProbe* probe);
DebugProbe* debugProbe(Session& session);

}  // namespace engine::vm
