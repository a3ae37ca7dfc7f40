// The built-in packages of an interpreter session: every image and native
// table of the start-up, and DEBUG's natives, which reach the session's
// execution and interpreter.
#pragma once

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

// The second and third start-up calls (qzpbubltinregister,
// qzpbuicdregister). 0, or the error pushed.
common::MsgCode qzdioregister(common::Env& env, qzpcx& cx);
// DEBUG's natives in the session's engine.
common::MsgCode qzddbregister(common::Env& env, qzpcx& cx);

}  // namespace qz
