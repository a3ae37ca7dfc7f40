// The run loop's own instruction forms: set where code is made or loaded,
// taken back to the plain forms where an image is written.
#pragma once

#include "engine/bytecode.h"

namespace engine::vm {

// Rewrites p's code into the run loop's forms where they hold:
// - Add, Sub, AddK and SubK become AddI, SubI, AddKI and SubKI where the
//   next instruction is a Coerce of the result to a whole-number type with
//   no range of its own, and that Coerce is not a statement start (the
//   debugger may patch a stop there);
// - a step or a test by a whole constant of -128..127 takes the constant
//   from the instruction itself (the N forms), and a register stepped in
//   place knows it needs no other (IncN, DecN);
// - a Move between registers below 2048 holds their byte offsets (MoveW),
//   a loop counting up steps without asking which way (ForUp), and a
//   procedure's return from a body without handlers, which never holds an
//   exception, skips asking for one (ReturnBare).
void setRunForms(Proto& p);

// The plain instruction of any form (what an image holds).
Instr imageForm(Instr i);

}  // namespace engine::vm
