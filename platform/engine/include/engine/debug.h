// The debugger interface of an engine session: the hook called at each
// stop, break locations at source lines, the interrupt check, and the
// inspection of stopped runs (frames, variables as trees, scalars read and
// assigned as text, instantiated packages).
//
// Stops happen at statement starts. Nothing is paid for them while no run
// of the session stops at statements and no break location is enabled: the
// statement starts of the bodies concerned are then patched with a trap
// instruction, and only patched code checks anything.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ast.h"
#include "engine/run.h"
#include "engine/vm.h"

namespace engine {
struct CheckedUnit;
}

namespace engine::vm {

using BreakId = std::uint32_t;

enum class StopReason : std::uint8_t {
  Break,      // an enabled break location
  Step,       // a statement the run's debug flags ask for
  Exception,  // a raised exception (kStopOnException)
  Interrupt,  // the statement after a pause request
};

// What the debug hook is told at a stop. The run is active: the hook may
// inspect it, ask to suspend or abort it (Session::suspend, abort), start
// other runs or resume suspended ones.
struct StopEvent {
  RunContext* run = nullptr;
  StopReason reason = StopReason::Step;
  const CheckedUnit* unit = nullptr;  // the unit of the stopped code (null for linked images)
  std::string_view unitName;
  std::string_view subprogram;  // PKG.PROC, the subprogram's name, empty for a block
  std::uint32_t line = 0;
  int exception = 0;        // the raised exception's number (Exception stops)
  // Raised by code elsewhere (stored code a statement or a stored call ran)
  // and raised again here: that code had its own Exception stop.
  bool elsewhere = false;
  std::uint32_t depth = 0;  // frames of the run
  BreakId breakId = 0;      // the break location (Break stops)
};

// Called at each stop. Without a hook a stop suspends the run.
using DebugHook = std::function<void(const StopEvent&)>;
// Polled while a run runs: go on, pause, abort (a run's own request,
// RunContext::requestInterrupt, is read first).
using InterruptCheck = std::function<Interrupt()>;

void setDebugHook(Session& session, DebugHook hook);
// The code of `unit` (a built-in package) takes no statement stops: steps
// and every-statement triggers pass over it.
void setNoStops(Session& session, const CheckedUnit* unit);
void setInterruptCheck(Session& session, InterruptCheck check);
// Stored code belongs to its owner: the debugger reaches a unit loaded for
// an owner (Session::loadStored) only when that owner is the session user
// (setUserName) or `reach` answers yes for it (a debugging privilege).
// Other owners' code runs through without stops of any kind, and its
// frames and package variables are neither read nor assigned.
using DebugReach = std::function<bool(std::string_view owner)>;
void setDebugReach(Session& session, DebugReach reach);
// Whether the debugger reaches code of `owner` (empty: client code).
bool debugReaches(Session& session, std::string_view owner);

// --- Break locations ---

// Request results of the break-location calls.
enum BreakRequest : int {
  kBreakOk = 0,
  kBreakNoUnit = 1,       // the unit has no code loaded in this session
  kBreakNoCode = 12,      // the line carries no code
  kBreakNoLocation = 13,  // no such break location (deleted, or never made)
};

// The lines of a loaded unit that carry code: bit n (byte n / 8, mask
// 1 << n % 8) for line n.
std::vector<std::uint8_t> codeLines(Session& session, const CheckedUnit& unit);
// An enabled break location at the first statement of each body's code at
// that line.
int breakAt(Session& session, const CheckedUnit& unit, std::uint32_t line, BreakId& out);
// Whether the statement a stopped run stands at is where a break location
// at its line would stop (the first statement of its body's code on that
// line). A debugger that matches lines on every statement stops with it
// once per arrival at a line, as a break location does.
bool atLineSite(Session& session, const RunContext& run);
int enableBreak(Session& session, BreakId id);
int disableBreak(Session& session, BreakId id);
int deleteBreak(Session& session, BreakId id);

// --- Inspection ---

struct FrameInfo {
  const CheckedUnit* unit = nullptr;
  std::string unitName;
  std::string subprogram;  // PKG.PROC, the subprogram's name, empty for a block
  std::uint32_t line = 0;
  std::uint32_t depth = 0;   // 1 for the run's outermost frame
  std::uint32_t caller = 0;  // depth of the calling frame, 0 for none
  bool packageInit = false;  // a package's initialisation
};

// The class of a shown value.
enum class VarKind : std::uint8_t {
  Integer = 0,
  Boolean = 1,
  Date = 2,
  Number = 3,
  Text = 4,
  Record = 5,
  Collection = 7,
  Other = 11,  // a type whose values are not shown
};

struct VarNode {
  std::string name;   // declaration name, "ReturnValue", a field, or "(key)" for an element
  std::string type;   // the type as declared (VARCHAR2(30), a record type's name)
  std::string value;  // the value as text (empty for NULL and composites)
  bool hasValue = false;  // false: NULL, composite, or not shown
  VarKind kind = VarKind::Other;
  bool parameter = false;  // from the parameter list (and its components)
  ParamMode mode = ParamMode::In;  // parameters only
  std::uint32_t line = 0;  // line of the declaration
  std::vector<VarNode> children;  // record fields, collection elements in key order
  std::size_t elements = 0;       // collections: all their elements (children may hold the first ones only)
};

// Read without a window, a collection's node holds every element; with one,
// only the first `window` of each collection at any depth.
inline constexpr std::size_t kAllElements = static_cast<std::size_t>(-1);

// The variables of frame `depth` (1 outermost) of a run, parameters first
// (then "ReturnValue" for a function), then the locals in scope where the
// frame stands. False when there is no such frame.
bool frameVariables(Session& session, RunContext& run, std::uint32_t depth, std::vector<VarNode>& out,
                    std::size_t window = kAllElements);
// Elements first .. first + count - 1, in key order, of a collection in
// frame `depth`: path[0] is the variable's position in frameVariables'
// list, each further item a field's position in its record or an element's
// in its collection. Collections within them are read with `window`. False
// when the path leads to no collection or the range leaves its elements.
bool frameElements(Session& session, RunContext& run, std::uint32_t depth, std::span<const std::uint32_t> path,
                   std::size_t first, std::size_t count, std::size_t window, std::vector<VarNode>& out);

struct PackageView {
  std::string name;
  bool ready = false;  // initialised (false while its initialisation runs)
  std::vector<VarNode> variables;
};
// The instantiated packages of the session with their variables, each
// collection with its first `window` elements.
std::vector<PackageView> instantiatedPackages(Session& session, std::size_t window = kAllElements);
// The variables of an instantiated package (its name in capitals), as
// frameVariables reads a frame's. False when it is not instantiated.
bool packageVariables(Session& session, std::string_view package, std::vector<VarNode>& out,
                      std::size_t window = kAllElements);
// As frameElements, for a collection in a package's variable: path[0] is
// the variable's position in packageVariables' list.
bool packageElements(Session& session, std::string_view package, std::span<const std::uint32_t> path,
                     std::size_t first, std::size_t count, std::size_t window, std::vector<VarNode>& out);

// Results of reading and assigning scalars.
enum ScalarResult : int {
  kScalarOk = 0,
  kScalarBadText = 2,    // not an assignment "NAME := value;"
  kScalarUnknown = 3,    // no such variable there
  kScalarNotScalar = 4,  // a record or collection as a whole
  kScalarBadValue = 5,   // the value does not fit the variable's type
  kScalarReadOnly = 6,   // an IN parameter (or a component of one)
};

// The value of a scalar as text: a name in frame `depth` of a run (its
// enclosing bodies' variables and its package's included), R.F for a
// record field, T(3) for an element; "PKG.X" for a package variable (run
// may then be null).
int readScalar(Session& session, RunContext* run, std::uint32_t depth, std::string_view name, std::string& text);
// Assigns from an assignment text "NAME := literal;" (a number, a quoted
// text, TRUE, FALSE or NULL). With a package name, NAME is that package's
// variable (run and depth are not used); otherwise it is looked up as for
// readScalar in frame `depth`.
int assignScalar(Session& session, RunContext* run, std::string_view package, std::uint32_t depth,
                 std::string_view text);

}  // namespace engine::vm
