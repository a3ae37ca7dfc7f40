// QNT_PROF: named stopwatch timers of the session. The rows change timer
// states only; the run loop credits each slice of engine execution to every
// timer that is not idle, and each timer operation ends the slice at once.
#pragma once

#include "engine/native.h"

namespace qz {

class qzpcx;

// Row 0 ELAPSED_TIME, row 1 the five timer operations (1 create, 2 destroy,
// 3 start, 4 stop, 5 reset).
engine::native::NativeTable qzdopicds(qzpcx& cx);

inline constexpr int kQzdopBadTimer = 303001;

}  // namespace qz
