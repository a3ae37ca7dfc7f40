// QZQA: test support, registered in sessions made for tests only: the
// session's id counter, whether it is connected, file deletion and copy,
// and handle ids of the session's records. No row raises.
#pragma once

#include "engine/native.h"

namespace qz {

class qzpcx;

// Rows 0 GET_ID_LAST, 1 GET_ST_LAST, 2 CONNECTED, 3 DELETE_FILE, 4 COPY_FILE,
// 5 SET_NEXT_ID, 6 GET_CONTEXT.
engine::native::NativeTable qzdqaicds(qzpcx& cx);

}  // namespace qz
