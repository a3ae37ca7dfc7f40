// The debug-event hook: at each debug event of a run the engine reports, it
// finds the program unit and line where the run stands, tests the session's
// breakpoints, debug triggers and step action there, and suspends the run
// when one of them asks for it.
//
// The engine's debugger interface and the session's debug actions are
// reached through the two small interfaces below, which the engine and the
// debug-action layer implement; the hook itself only decides.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/debug.h"
#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzppu;

// Event kinds the hook acts on.
enum : int {
  kQzpsdEvLine = 3,
  kQzpsdEvQuiet = 5,       // answered 1 at once, as 23 and 24
  kQzpsdEvEnter = 6,
  kQzpsdEvLeave = 7,
  kQzpsdEvStepInto = 10,
  kQzpsdEvException = 11,
};

// Where the run stands, as the engine's debugger reads it for an event.
struct qzpsdstop {
  std::uint32_t line = 0;
  // The engine name of the compiled unit of the stop, when the library
  // cache knows it ("/" namespace path "/" name, or a plain name).
  std::optional<std::string> libraryUnit;
  std::uint32_t unitKind = 0;  // kind bits of that unit (0: any)
  std::string name, owner, link;
  bool callStub = false;  // in the generated stub that calls a stored subprogram
  // The session's anonymous block of the stop (a block typed or run from a
  // file), which the library cache names not.
  qzppu* block = nullptr;
  // The statement is the one a break location at its line stops at (the
  // first of its body's code there). Breakpoints and line triggers match
  // only there, so that a line of several statements stops once per
  // arrival while the run reports every statement (stepping).
  bool lineSite = true;
};

// The running execution context, as the hook sees it.
class qzpsdrun {
 public:
  virtual ~qzpsdrun() = default;
  // The run of a debug trigger's own code: never stopped.
  virtual bool triggerRun() const = 0;
  // Reads the stop location of the event; false when it cannot be read.
  virtual bool stop(common::Env& env, int kind, qzpsdstop& where) = 0;
  // Event kind 10: the step action goes on stepping into calls, and the
  // run reports every line again.
  virtual void stepInto(common::Env& env) = 0;
  // Marks the run as standing where the library cache knows no unit.
  virtual void unknownUnit() = 0;
  // The text of the innermost stack frame; none when it cannot be read.
  virtual std::optional<std::string> innermostFrame(common::Env& env) = 0;
};

// One debug action of the session.
class qzpsdaction {
 public:
  virtual ~qzpsdaction() = default;
  enum Type { Breakpoint = 0, Trigger = 1, Step = 2 };
  virtual int type() const = 0;
  virtual bool enabled() const = 0;
  // 1 when the action wants the run to stop here.
  virtual bool test(common::Env& env, qzppu* unit, std::uint32_t line, std::uint32_t exception) = 0;
};

// The session's debug actions, its trace hook and the suspension of a run.
class qzpsddebugger {
 public:
  virtual ~qzpsddebugger() = default;
  // Breakpoints and triggers, in list order; the step action apart.
  virtual std::vector<qzpsdaction*> actions() = 0;
  virtual qzpsdaction* step() = 0;
  // A trace hook is installed: stops are reported to it, not tested.
  virtual bool tracing() const = 0;
  // Reports a stop to the trace hook: code 0 entering (kind 6), 1 leaving
  // (kind 7), 2 any other.
  virtual void report(common::Env& env, std::string_view text, int code) = 0;
  // Suspends the run for the actions that asked; false on failure.
  virtual bool suspend(common::Env& env, std::span<qzpsdaction* const> stops) = 0;
  // A remote debugger in server mode takes the session's stops: it stops in
  // units without source too, which it shows from their compiled image.
  virtual bool remote() const { return false; }
};

// The hook: 1 when the run was suspended (and for event kinds 5, 23 and
// 24), else 0. Failures answer 0 and leave their error on the stack. A
// null run means no run is going on. The exception number is read for
// kind 11 only.
int qzpsddebughook(common::Env& env, qzpcx& cx, qzpsdrun* run, qzpsddebugger& debugger, int kind,
                   std::uint32_t exception);
// Reads where a run stands at a debug event through the engine's debugger
// (the protected stop-location call): the line, the unit's name, owner and
// link, and, when the session holds a unit of that name, its name as the
// library unit of the stop. False when the engine cannot tell (its kernel
// error reported, or qzpcx 26 pushed without a debugger).
bool qzpsdreadstop(common::Env& env, qzpcx& cx, const engine::vm::StopEvent& event, qzpsdstop& where);
// The program unit of an engine name the library cache gave for a stop;
// code of a stored unit (an owner given) is first looked for among the
// stored units the session holds.
qzppu* qzplu2progunit(common::Env& env, qzpcx& cx, std::string_view engineName,
                      std::uint32_t kind, std::string_view owner = {});

}  // namespace qz
