// The Java packages of a session, registered by a host when it first offers
// Java rather than at start-up.
#pragma once

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

// QNT_JAVA and JNI (images 27 to 30) as registry rows and built-in units of
// the session; once (a second call does nothing).
common::MsgCode qzpbujavaregister(common::Env& env, qzpcx& cx);

}  // namespace qz
