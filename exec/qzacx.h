// The debug-action context of a session: its breakpoints, debug triggers and
// step actions, and the observers told when they change.
#pragma once

#include <memory>

#include "common/msgcode.h"
#include "common/observers.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

class qzacx {
 public:
  qzpcx* session = nullptr;
  common::ObserverList observers;
};

std::unique_ptr<qzacx> qzacxcreate(common::Env& env, qzpcx& cx);
common::MsgCode qzacxdestroy(common::Env& env, std::unique_ptr<qzacx> acx);

}  // namespace qz
