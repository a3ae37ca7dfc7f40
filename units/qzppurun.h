// Whether a unit is in use by an execution of its session, and dropping a
// package's state.
#pragma once

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzppu;

// 0 when no execution of the session uses the unit (a run going, a run
// paused in the debugger, a trigger's run); else qzppu 7 with its name.
// A null unit is qzppu 4; stubs of stored or database objects never run
// here.
common::MsgCode qzppurunning(common::Env& env, qzpcx& cx, qzppu* unit);
// The same for the unit and every unit compiled against it, directly or
// through others (removing the unit takes their compiled form); a refusal
// names the unit itself, whichever of them runs.
common::MsgCode qzppurunningwithusers(common::Env& env, qzpcx& cx, qzppu& unit);
// Drops the package state of the unit (its variables start again on next
// use); refused while the unit is in use.
common::MsgCode qzppudinstantiate(common::Env& env, qzppu& unit);

}  // namespace qz
