// Server-side debugging of our database: the probe (engine/debug_probe.h)
// over a debug connection, and the seam through which stored code a
// database session runs (db_runners.h) stops for the debugger attached to
// that session.
//
// While a debugger is attached, the database session's runs of stored code
// (triggers, stored functions called from SQL, blocks and CALL statements)
// stop at every statement and at raised exceptions, on the thread that runs
// them, inside the database call: the debugger's stopped() decides whether
// to report the stop and returns when the run is to go on. It may abort the
// run (vm::Session::abort) to fail the statement, whose work is then undone.
// Once detached, runs go on without stops.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/debug.h"
#include "engine/debug_probe.h"

namespace db {
class Session;
}

namespace engine {

class ServerDebugger {
 public:
  virtual ~ServerDebugger() = default;
  // A stop of a run of the debugged session: `engine` is the session's
  // engine session, the run is active and may be inspected.
  virtual void stopped(vm::Session& engine, const vm::StopEvent& stop) = 0;
  // False once the debugger let go: stops are then no longer taken.
  virtual bool attached() const = 0;
  // A run that was watched ended (also after the debugger let go), just
  // before it is freed.
  virtual void ended(vm::RunContext& run) = 0;
};

// The debugger attached to a database session (null when none).
std::shared_ptr<ServerDebugger> serverDebuggerOf(db::Session& target);

// The probe of a debug connection. Targets are numbered by target(); attach
// hands `debugger` to the target's stored code.
class DatabaseProbe final : public vm::DebugProbe {
 public:
  DatabaseProbe(db::Session& connection, std::shared_ptr<ServerDebugger> debugger);
  ~DatabaseProbe() override;

  // The number open() knows a database session by.
  std::uint32_t target(db::Session& session);

  int open(std::uint32_t target, std::uint32_t timeout, std::string& id) override;
  int attach(std::string_view id, std::uint32_t timeout) override;
  int detach(std::uint32_t timeout) override;
  std::vector<vm::ProbeMessage> takeMessages() override;
  // Detaches from the debug session `id` only: the connection may debug
  // several sessions at once.
  int detach(std::string_view id, std::uint32_t timeout);

  // The requests sent so far, by kind.
  struct Sent {
    std::uint32_t open = 0, attach = 0, detach = 0;
  };
  const Sent& sent() const { return sent_; }

 private:
  int failed(int number, std::string text);

  db::Session& connection_;
  std::shared_ptr<ServerDebugger> debugger_;
  std::vector<db::Session*> targets_;
  std::vector<vm::ProbeMessage> messages_;
  Sent sent_;
};

}  // namespace engine
