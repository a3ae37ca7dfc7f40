// The built-in packages of an interpreter session: every image and native
// table of the start-up, DEBUG's, QNT_PROF's and the self-test packages'
// natives among them, which reach the session's execution and interpreter.
#pragma once

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

// The second and third start-up calls (qzpbubltinregister,
// qzpbuicdregister). 0, or the error pushed.
common::MsgCode qzdioregister(common::Env& env, qzpcx& cx);

}  // namespace qz
