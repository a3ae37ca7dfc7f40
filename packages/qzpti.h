// QZPTI: the self-test of the interface between native code and Halvec
// code. Halvec code calls the rows with IN, IN OUT and OUT arguments of every
// scalar type and gets known values back; row 0 runs the test procedures
// T020_C2HVS0 .. 4 and QZPTI.TESTC2ENTRYPOINT from native code with argument
// sets. Everything received is printed in the interpreter's output; a
// failure prints the row's failure line and the error stack, and nothing is
// raised into the caller.
#pragma once

#include "engine/native.h"

namespace qz {

class qzpcx;

// Rows 0 TESTC2HVS, 1 .. 5 TESTHVS2C0 .. 4, 6 TESTHVS2C6, 7 TESTHVS2C7,
// 8 GETCHAR10, 9 TESTHVS2C5, 10 SETRECORDCHAR; registered under the name of
// the session's client unit QZPTI.
engine::native::NativeTable qzptiicds(qzpcx& cx);

}  // namespace qz
