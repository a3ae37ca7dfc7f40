// The native tables of the built-in packages, one function per package;
// each answers the rows in the order of the package's INTERFACE pragmas,
// specification first. nativesOf (bltsession.h) picks them by name.
#pragma once

#include "engine/native.h"

namespace builtin {

engine::native::NativeTable textIoNatives();
engine::native::NativeTable toolErrNatives();
engine::native::NativeTable toolEnvNatives();
engine::native::NativeTable listNatives();

}  // namespace builtin
