// Protected calls of the engine's debugger: stop locations and the values
// of a stopped run. The engine's debugger (qzfcadbgengine.h) implements
// qzfcadebugger and is installed on the engine instance at engine start-up
// (qzhvsinstance::debugger); every call of
// it goes through qzfcadebugcall, so that adding a call is one virtual
// function here and one line in qzfcadbg.cpp. A call the debugger does not
// offer raises kernel error kKernelNoDebugCall, which the wrapper reports
// like any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "engine/debug.h"
#include "foundation/qzfca.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

inline constexpr int kKernelNoDebugCall = 17093;

// A scalar of a stopped run: a variable seen from frame `depth` of `run`
// (1 the run's outermost frame; the frame's enclosing bodies and its
// package included) when `package` is empty, else a variable of that
// package (no run needed). Names may go into records and collections
// (R.F, T(3)).
struct qzfcascalar {
  engine::vm::RunContext* run = nullptr;
  std::uint32_t depth = 0;
  std::string package;
  std::string name;
};

// Results of a scalar assignment.
enum : int {
  kQzfcaAssigned = 0,
  kQzfcaBadValue = 5,   // the text is no value for the scalar (or the retry failed)
  kQzfcaAssignFailed = 8,  // a kernel error ended the first call
};

// Where a run stopped: line, the unit of the stopped code when the session
// holds it, the unit's kind word (UnitKind bit) and its name, owner and
// database link.
struct qzfcastop {
  std::uint32_t line = 0;
  const engine::CheckedUnit* unit = nullptr;
  std::uint32_t kind = 0;
  std::string name;
  std::string owner;
  std::string link;
};

class qzfcadebugger {
 public:
  virtual ~qzfcadebugger() = default;
  // The stop location of a debug event.
  virtual int stopLocation(const engine::vm::StopEvent& event, qzfcastop& where);
  // Stop locations: the location of a source line of a loaded unit, and its
  // enabling, disabling and deletion. 0, or a debug-request result 1 to 31
  // (1 the unit has no code in the session, 12 the line carries no code,
  // 13 no such location).
  virtual int lineLocation(const engine::CheckedUnit& unit, std::uint32_t line, std::uint32_t& location);
  // lineLocation for a stop record that already holds a location.
  virtual int lineLocationAgain(const engine::CheckedUnit& unit, std::uint32_t line,
                                std::uint32_t& location);
  virtual int enableLocation(std::uint32_t location);
  virtual int disableLocation(std::uint32_t location);
  virtual int deleteLocation(std::uint32_t location);
  // The lines of a loaded unit that carry code: bit n (byte n / 8, mask
  // 1 << n % 8) for line n; empty when the unit has no code in the session.
  virtual int codeLines(const engine::CheckedUnit& unit, std::vector<std::uint8_t>& bits);
  // Runs an assignment text in frame `depth` of a stopped run.
  virtual int assign(engine::vm::RunContext* run, std::uint32_t depth, std::string_view text);
  // The stack of a stopped run, outermost frame first: 0, or
  // kQzfcaNoStack when the run stands in no frame.
  virtual int stack(engine::vm::RunContext* run, std::vector<engine::vm::FrameInfo>& frames);
  // The instantiated packages with their variables, collections without
  // their elements (packageValues and packageElements read those).
  virtual int packages(std::vector<engine::vm::PackageView>& list);
  // The variables of one instantiated package, each collection with its
  // first `window` elements: 0, or kQzfcaUnknown when the package is not
  // instantiated.
  virtual int packageValues(std::string_view package, std::vector<engine::vm::VarNode>& values,
                            std::size_t window);
  // Elements first .. first + count - 1 of a collection in a package's
  // variable, by a path as engine::vm::packageElements takes it: 0, or
  // kQzfcaUnknown when the package, the path or the range finds none.
  virtual int packageElements(std::string_view package, std::span<const std::uint32_t> path, std::size_t first,
                              std::size_t count, std::size_t window, std::vector<engine::vm::VarNode>& out);
  // Assigns a scalar from an assignment text ("X:=5;"): 0 done, 5 the text
  // is no value for it, other results the engine's.
  virtual int setScalar(const qzfcascalar& scalar, std::string_view text);
  // Reads a scalar as text: 0, or 3 not known there, 4 not a scalar.
  virtual int getScalar(const qzfcascalar& scalar, std::string& text);
};

// Results of the inspection calls besides the engine's own.
enum : int {
  kQzfcaNoStack = 1,
  kQzfcaUnknown = 3,
};

// The debugger of the session's engine, or null.
qzfcadebugger* qzfcadebuggerof(qzpcx& cx);

// Runs one debugger call in a protected frame: the call's result, or
// `neutral` after a reported kernel error. Without a debugger nothing runs:
// qzpcx 26 is pushed and `neutral` returned.
void qzfcanodebugger(common::Env& env);
template <class R, class F>
R qzfcadebugcall(common::Env& env, qzpcx& cx, R neutral, F&& call) {
  qzfcadebugger* d = qzfcadebuggerof(cx);
  if (!d) {
    qzfcanodebugger(env);
    return neutral;
  }
  return qzfcaresult<R>(env, cx, neutral, [&] { return call(*d); });
}

// --- The wrappers. Each reports a caught kernel error and returns 0. ---
int qzfca10pbbget(common::Env& env, qzpcx& cx, const engine::vm::StopEvent& event, qzfcastop& where);
int qzfca29pbblineu(common::Env& env, qzpcx& cx, const engine::CheckedUnit& unit, std::uint32_t line,
                    std::uint32_t& location);
int qzfca12pbbline(common::Env& env, qzpcx& cx, const engine::CheckedUnit& unit, std::uint32_t line,
                   std::uint32_t& location);
int qzfca13pbbenable(common::Env& env, qzpcx& cx, std::uint32_t location);
int qzfca14pbbdisable(common::Env& env, qzpcx& cx, std::uint32_t location);
int qzfca15pbbdelete(common::Env& env, qzpcx& cx, std::uint32_t location);
int qzfcapbblu(common::Env& env, qzpcx& cx, const engine::CheckedUnit& unit, std::vector<std::uint8_t>& bits);
int qzfca17pbvset(common::Env& env, qzpcx& cx, engine::vm::RunContext* run, std::uint32_t depth,
                  std::string_view text);
int qzfca18pbvsval(common::Env& env, qzpcx& cx, engine::vm::RunContext* run,
                   std::vector<engine::vm::FrameInfo>& frames);
int qzfca31pbvlspkgs(common::Env& env, qzpcx& cx, std::vector<engine::vm::PackageView>& list);
int qzfca32pbvpvals(common::Env& env, qzpcx& cx, std::string_view package,
                    std::vector<engine::vm::VarNode>& values, std::size_t window = engine::vm::kAllElements);
int qzfcapbvpelems(common::Env& env, qzpcx& cx, std::string_view package, std::span<const std::uint32_t> path,
                   std::size_t first, std::size_t count, std::size_t window, std::vector<engine::vm::VarNode>& out);
int qzfca34pbvgetscalar(common::Env& env, qzpcx& cx, const qzfcascalar& scalar, std::string& text);

// Assigns a scalar of a stopped run from an assignment text. When the
// engine answers 5 for a quoted boolean ("B:='False';"), the text is tried
// once more with its quotes blanked ("B:= False ;"): 0 when that works, else
// 5. A caught kernel error is reported: 8 when the first call raised it, 5
// when the retry did. The session's date-error mode (mode bit 0x10000) is
// on for the calls and back as it was afterwards, on every path.
int qzfca33pbvsetscalar(common::Env& env, qzpcx& cx, const qzfcascalar& scalar,
                        std::string_view text);

}  // namespace qz
