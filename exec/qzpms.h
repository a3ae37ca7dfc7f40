// The machine state of a session: what the debugger keeps about the engine
// between runs. Made at session creation, destroyed at its teardown.
#pragma once

#include <memory>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

class qzpms {
 public:
  qzpcx* session = nullptr;
};

std::unique_ptr<qzpms> qzpmscreate(common::Env& env, qzpcx& cx);
common::MsgCode qzpmsdestroy(common::Env& env, std::unique_ptr<qzpms> ms);

}  // namespace qz
