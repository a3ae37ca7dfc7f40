// Marks whole-number arithmetic whose result the next instruction checks
// against HVS_INTEGER, so the run loop settles that check with one compare.
#pragma once

#include "engine/bytecode.h"

namespace engine::vm {

// Turns Add, Sub, AddK and SubK into AddI, SubI, AddKI and SubKI where the
// next instruction is a Coerce of the result to a whole-number type with no
// range of its own, and only where that Coerce is not a statement start
// (the debugger may patch a stop there).
void markSettledChecks(Proto& p);

// The form an image holds: the plain instruction of a marked one.
Opc imageForm(Opc op);

}  // namespace engine::vm
