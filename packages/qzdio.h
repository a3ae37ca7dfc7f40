// The built-in packages the interpreter's sessions get so far: the least of
// TEXT_IO (PUT, PUT_LINE and NEW_LINE to the interpreter's output) and of
// DEBUG (the break exception 300000, SUSPEND and INTERPRET).
#pragma once

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

// Makes TEXT_IO's specification a built-in unit of the session and binds its
// subprograms in the session's engine. 0, or the error pushed.
common::MsgCode qzdioregister(common::Env& env, qzpcx& cx);
// The same for DEBUG.
common::MsgCode qzddbregister(common::Env& env, qzpcx& cx);

}  // namespace qz
