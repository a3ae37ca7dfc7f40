// The layer choice for version checks and signature mode: the call
// interface when the session's connection was made through it, otherwise
// the host interface over the session's current host.
#pragma once

#include <cstdint>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

int qzpdivcompare(common::Env& env, qzpcx& cx, std::uint32_t a, std::uint32_t b, int mode);
common::MsgCode qzpdisigmode(common::Env& env, qzpcx& cx);

}  // namespace qz
