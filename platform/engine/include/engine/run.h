// Run contexts: one run of an entry point of a loaded unit, with a value
// stack and frames of its own, so that several runs can stand suspended in
// one engine session at once and be resumed in any order, also from inside
// another run's stop.
//
//   RunContext* run = session.createRun(session.entry(*unit, 1), {}, true);
//   RunResult r = session.resume(*run);   // Finished, Failed, Unhandled,
//                                         // or Suspended at a stop
//   ... session.resume(*run) again, or session.abort(*run);
//   session.freeRun(run);
//
// A run that is not stoppable never takes a debug stop (trigger code, runs
// made by natives). Entries are numbered per unit: 1 the main body (a
// block, a standalone subprogram, a package's initialisation), then for a
// package the subprograms of its specification in declaration order.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/types.h"
#include "engine/vm.h"

namespace engine::vm {

// What a run is doing.
enum class RunStatus : std::uint8_t { Ready, Running, Suspended, Finished, Failed, Unhandled, Aborted };

// Debug-flag bits of a run (setFlags). Step into, trace and stop-at-next
// stop at every statement; step over at statements no deeper than where the
// flags were set; step out at statements shallower than that.
enum DebugFlag : std::uint32_t {
  kStopOnException = 0x02,
  kStepOver = 0x20,
  kStepOut = 0x200,
  kStepInto = 0x2C,
  kTraceAll = 0x1C,
  kStopNext = 0x12C,
};

// An interrupt request (requestInterrupt, or the session's interrupt check).
enum class Interrupt : int { None = 0, Pause = 1, Abort = 2 };

// The engine's number for a run abandoned by abort().
inline constexpr int kRunAborted = 6543;

// Made by Session::createRun, freed by Session::freeRun.
class RunContext {
 public:
  explicit RunContext(Session& session) : session_(session) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  // The engine session the run lives in.
  Session& session() const { return session_; }
  RunStatus status() const { return status_; }
  bool stoppable() const { return stoppable_; }
  // The last result of resume (exception number, message, trace).
  const RunResult& lastResult() const { return last_; }
  int exceptionNumber() const { return last_.number; }

  // Debug flags (DebugFlag bits). Setting flags that include stepping takes
  // the run's current depth as the step's origin.
  std::uint32_t flags() const { return flags_; }
  void setFlags(std::uint32_t flags);

  // Thread-safe: asks the running run to pause (stop at its next
  // statement) or to abort; the run polls the request.
  void requestInterrupt(Interrupt what) { request_.store(static_cast<int>(what), std::memory_order_relaxed); }

  // After the run finished: the function result, and the arguments as the
  // entry left them (OUT and IN OUT parameters written back).
  const Value& result() const;
  std::span<const Value> arguments() const;

  // The number of frames now (1, the entry's, before the first resume; 0
  // after the end).
  std::uint32_t depth() const;

 private:
  friend class Session;
  // Counts the run among the session's runs that stop at statements when
  // it needs statement stops, and patches or restores code accordingly.
  void recount();

  Session& session_;
  const Proto* entry_ = nullptr;
  RunStatus status_ = RunStatus::Ready;
  bool stoppable_ = true;
  RunResult last_;
  std::uint32_t flags_ = 0;
  std::uint32_t origin_ = 0;  // depth when stepping flags were set
  std::atomic<int> request_{0};
  bool suspendAsked_ = false;
  bool bySend_ = false;
  bool abortAsked_ = false;
  bool pauseNext_ = false;     // stop at the next statement (interrupt pause)
  bool stepCounted_ = false;   // counted in the session's statement-stopping runs
  bool atTrap_ = false;        // suspended at a statement stop
  bool resumed_ = false;       // that stop is not taken again on resume
  std::uint32_t resumeFrames_ = 0;
  std::uint32_t resumePc_ = 0;
  std::optional<Exception> pending_;  // suspended at a raise: raised on resume
  std::uint16_t nargs_ = 0;
  std::uint64_t userLimit_ = 0;
  std::uint64_t polled_ = 0;
  // The stacks while the run is not active; live_ says where they are now:
  // own_, a copy displaced by a nested run, or null for the session's.
  Session::Stacks own_;
  Session::Stacks* live_ = &own_;
};

// The entry of `unit` chosen by name among its subprograms (a package's
// specification, or the standalone subprogram itself), by the kinds of the
// arguments: for a function (kind 1) the last kind is its result's, for a
// procedure (kind 2) all are arguments; any other kind: function when the
// unit is a standalone function, else procedure. The entry number of the
// best match (fewest conversions, first declared on a tie), or 0 when
// nothing matches.
std::uint16_t findEntry(const CheckedUnit& unit, std::string_view name, std::span<const TypeKind> kinds,
                        int entryKind);

}  // namespace engine::vm
