// The debugger calls on the Halvec engine: the instance's current engine
// session answers them (break locations, the stop of a debug event, the
// stack, packages and scalars of stopped runs). The engine's results are
// the debug-request and scalar results the wrappers give; faults the
// engine has no result for (a stack asked of no run, a debug event without
// a run) are raised as kernel errors.
#pragma once

#include <memory>

namespace qz {

class qzfcadebugger;
class qzhvsinstance;

// Kernel errors of the engine's debugger.
inline constexpr int kKernelNoRun = 17094;      // a stack or stop without a run
inline constexpr int kKernelNoSession = 17095;  // the instance has no current engine session

// The debugger of an engine instance; it must not outlive the instance.
std::unique_ptr<qzfcadebugger> qzfcaenginedebugger(qzhvsinstance& instance);

}  // namespace qz
