// Execution contexts: one run of one entry point of a compiled program unit.
// A context is created empty, prepared for an entry (the unit and the units
// it uses are loaded into the session's engine session and an engine run
// context is made), run and resumed by the run loop (qzpxcrun.cpp),
// suspended at debug stops, reset and destroyed. The session keeps every
// context in its list of all runs, in creation order; a run that has started
// and not ended also stands on its run list (outermost first). Trigger runs
// never do.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "common/observers.h"
#include "engine/debug.h"
#include "engine/types.h"
#include "engine/value.h"

namespace common { class Env; }
namespace engine::vm { class Session; class RunContext; }

namespace qz {

class qzpcx;
class qzppu;
class qzpns;
class qzaac;

// Flags of a context.
enum : std::uint32_t {
  kQzpxcTriggerRun = 0x1,      // debug-trigger code: off the run list, never stops
  kQzpxcDestroyAfter = 0x2,    // destroyed when its outermost run ends
  kQzpxcRunAgain = 0x4,        // a stop hook wants the run continued at once
  kQzpxcInRun = 0x8,           // a qzpxcrun call is active on it
  kQzpxcSkip = 0x10,           // the next qzpxcrun ends without calling the engine
  kQzpxcStarted = 0x20,        // begun and not yet ended
  kQzpxcWasSuspended = 0x40,
  kQzpxcBySend = 0x80,         // the next suspension is by send, once
  kQzpxcHoldsConnection = 0x100,  // while suspended it holds the connection
  kQzpxcNotSuspendable = 0x200,
  kQzpxcMarked = 0x400,        // marked for destruction
  kQzpxcContinue = 0x800,      // continue after the next suspension
  kQzpxcJavaFrame = 0x1000,    // a Java local reference frame is open for it
};

// Events told to a context's observers (sender: the context).
enum : std::uint32_t {
  kQzpxcEvStart = 0x1,
  kQzpxcEvReturnSuspended = 0x2,
  kQzpxcEvEnd = 0x4,
  kQzpxcEvResume = 0x8,
  kQzpxcEvStop = 0x10,  // stop hooks decide here
  kQzpxcEvRelease = 0x20,
};
// Told to the session's observers when a run ended (sender: the context).
inline constexpr std::uint32_t kQzpcxEvRunEnded = 0x8000;

class qzpxc {
 public:
  enum State : int { New = 0, Ready = 1, Running = 2, Suspended = 3, Failed = 4, Finished = 5, NotRunnable = 6 };

  qzpcx* session = nullptr;
  engine::vm::Session* engine = nullptr;     // the engine session the run lives in
  engine::vm::RunContext* run = nullptr;     // null before and after a failed preparation
  qzppu* unit = nullptr;                     // null after the unit was destroyed
  // The actions that asked for the current stop, and, once the stop hook
  // decided, the one being reported.
  std::vector<qzaac*> stopActions;
  qzaac* current = nullptr;
  State state = New;
  common::ObserverList observers;
  std::uint32_t flags = 0;
  std::uint16_t entry = 0;
  std::vector<engine::vm::Value> args;
  qzpns* ns = nullptr;        // the session's current namespace at creation
  std::uint32_t armed = 0;    // debug-flag bits the last arming added
  int exception = 0;          // the exception the last stop was for, else 0
  // With a trace hook the whole flag word is replaced for the call; the
  // word it had is put back afterwards.
  std::optional<std::uint32_t> tracedWord;
  // The run's frames, read once per stop; valid while cachedKey points at it
  // (every closed kernel-call bracket clears the key).
  const void* cachedKey = nullptr;
  std::vector<engine::vm::FrameInfo> snapshot;

  bool is(std::uint32_t f) const { return (flags & f) != 0; }
};

// Creation properties.
enum : std::uint32_t { kQzpxcSelfDestroy = 0x400, kQzpxcAttrBySend = 0x8, kQzpxcAttrSuspendable = 0x2000 };
struct qzpxcattrs {
  std::uint32_t mask = 0;
  int selfDestroy = 0;     // 0x400
  int bySend = 0;          // 0x8
  int notSuspendable = 0;  // 0x2000
};

// The new context, kept in the session's list of all runs (which owns it);
// null with an error pushed.
qzpxc* qzpxccreate(common::Env& env, qzpcx& cx, const qzpxcattrs& attrs);

// Preparation for the main entry (1), an entry chosen by name and argument
// kinds (entry kind 1 function, 2 procedure, other: by the unit's kind; for
// a function the last kind is the result's), or an entry by number. 0, or the
// error pushed; a failure leaves state 6.
common::MsgCode qzpxcinit(common::Env& env, qzpxc& xc, qzppu& unit, std::span<const engine::vm::Value> args = {});
common::MsgCode qzpxcentryinit(common::Env& env, qzpxc& xc, qzppu& unit, std::string_view name,
                               std::span<const engine::vm::Value> args, std::span<const engine::TypeKind> kinds,
                               int entryKind);
common::MsgCode qzpxcnuminit(common::Env& env, qzpxc& xc, qzppu& unit, std::uint16_t number,
                             std::span<const engine::vm::Value> args);
// The entry chosen by name without preparing a run: 0 and the number, or the
// error pushed and number 0.
common::MsgCode qzpxcfindentrypt(common::Env& env, qzpcx& cx, qzppu& unit, std::string_view name,
                                 std::uint16_t& number, std::span<const engine::TypeKind> kinds, int entryKind);

// Compiles a unit whose code is about to be loaded unless it is compiled
// already: a built-in package from its image, any other from its source.
void qzpxccompiled(common::Env& env, qzpcx& cx, qzppu& unit);
// Loads a compiled unit, and the units it was compiled against, into an
// engine session (each once). 0, or the error pushed.
common::MsgCode qzpxcload(common::Env& env, qzpcx& cx, engine::vm::Session& session, qzppu& unit);

// Runs a compiled anonymous block in a context destroyed after its run; the
// block's unit goes with the context. 0 finished, 1 suspended, 2 failed.
int qzpxcrunblock(common::Env& env, qzpcx& cx, qzppu& block);

// Runs or resumes: 0 finished, 1 suspended, 2 failed (messages pushed).
int qzpxcrun(common::Env& env, qzpxc& xc);
// Asks the engine to stop the run for the actions that want the stop.
common::MsgCode qzpxcsuspend(common::Env& env, qzpxc& xc, std::span<qzaac* const> actions);
// Abandons a running or suspended run (state 4).
common::MsgCode qzpxcreset(common::Env& env, qzpxc& xc);
// Marks the context for destruction and releases, from the end of the
// session's list, every marked context: a context goes only when every
// context created after it is gone.
common::MsgCode qzpxcdestroy(common::Env& env, qzpxc* xc);
// Whether a live run (states 1 to 3) uses the unit (or its open edit copy).
common::MsgCode qzpxcpureferenced(common::Env& env, qzpxc& xc, qzppu& unit, int& used);
// 1 when a context of the session was created in that namespace.
int qzpxcnamespaceactive(common::Env& env, qzpcx& cx, qzpns* ns);
// Raises an exception number in the suspended run, where it stands.
common::MsgCode qzpxcraise(common::Env& env, qzpxc& xc, int number);

// The run's frames, outermost first (cached until the next engine call);
// empty for a run without frames.
const std::vector<engine::vm::FrameInfo>& qzpxcframes(common::Env& env, qzpxc& xc);
// Frame `number` of the run (0 outermost): qzpxc 6 without frames, qzpxc 7
// out of range, qzpxc 16 not runnable.
common::MsgCode qzpxcframe(common::Env& env, qzpxc& xc, int number, engine::vm::FrameInfo& frame);

// The end of a run: off the run list, the scope checked, observers told.
common::MsgCode qzpxcendrun(common::Env& env, qzpxc& xc);
// Arms the engine's debug flags for the session's actions before an engine
// call, and removes exactly the bits it added afterwards.
common::MsgCode qzpxcarm(common::Env& env, qzpcx& cx, qzpxc& xc);
void qzpxcdisarm(qzpxc& xc);

// Java local reference frame of the run (opened once, closed at destruction).
void qzpxcInitializeJavaState(qzpcx& cx, qzpxc& xc);
void qzpxcDestroyJavaState(qzpcx& cx, qzpxc& xc);

// Profiler timers, the values of the session's timer table (the table owns
// them); the session's profiler word counts the running ones. States: 2
// idle, 0 running, 1 stopped with the current slice not yet credited.
// Time is kept in microseconds so that short slices add up; the package
// reports milliseconds.
enum : int { kQzpxcTimerRunning = 0, kQzpxcTimerStopPending = 1, kQzpxcTimerIdle = 2 };
struct qzpxctimer {
  int state = kQzpxcTimerIdle;
  std::uint64_t us = 0;
};
// Unless idle the timer gains `elapsed` microseconds; stop pending turns idle.
void qzpxctimeradd(qzpxctimer& timer, std::uint64_t elapsed);
// Credits one slice of engine execution to every timer of the session.
void qzpxctimerscredit(qzpcx& cx, std::uint64_t elapsed);

inline constexpr common::MsgCode kQzpxcUnhandled = common::msgcode("qzpxc", 2);
inline constexpr common::MsgCode kQzpxcEngineFailed = common::msgcode("qzpxc", 3);
inline constexpr common::MsgCode kQzpxcBadResult = common::msgcode("qzpxc", 4);
inline constexpr common::MsgCode kQzpxcNoUnitGiven = common::msgcode("qzpxc", 5);
inline constexpr common::MsgCode kQzpxcNoFrame = common::msgcode("qzpxc", 6);
inline constexpr common::MsgCode kQzpxcFrameRange = common::msgcode("qzpxc", 7);
inline constexpr common::MsgCode kQzpxcNotReady = common::msgcode("qzpxc", 8);
inline constexpr common::MsgCode kQzpxcNoUnit = common::msgcode("qzpxc", 15);
inline constexpr common::MsgCode kQzpxcNotRunnable = common::msgcode("qzpxc", 16);
inline constexpr common::MsgCode kQzpxcRunsRefused = common::msgcode("qzpxc", 17);
inline constexpr common::MsgCode kQzpxcTriggerSuspend = common::msgcode("qzpxc", 18);
inline constexpr common::MsgCode kQzpxcApplication = common::msgcode("qzpxc", 19);
inline constexpr common::MsgCode kQzpxcLoadFailed = common::msgcode("qzpxc", 20);
inline constexpr common::MsgCode kQzpxcNoMatch = common::msgcode("qzpxc", 21);
inline constexpr common::MsgCode kQzpxcNotFound = common::msgcode("qzpxc", 23);
inline constexpr common::MsgCode kQzpxcArgsRefused = common::msgcode("qzpxc", 24);
inline constexpr common::MsgCode kQzpxcNoRunContext = common::msgcode("qzpxc", 25);
inline constexpr common::MsgCode kQzpxcNoEntries = common::msgcode("qzpxc", 26);
inline constexpr common::MsgCode kQzpxcNotCompiled = common::msgcode("qzpxc", 27);
inline constexpr common::MsgCode kQzpxcNullContext = common::msgcode("qzpxc", 30);
inline constexpr common::MsgCode kQzpxcNullAction = common::msgcode("qzpxc", 31);

}  // namespace qz
