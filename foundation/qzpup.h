// The host interface: operations on a host connection that a host program
// or a sibling tool supplies, with the system's error reporting.
#pragma once

#include <cstdint>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
struct qzpochost;

// The packed server version of the host; 0 when it is not connected.
std::uint32_t qzpupver(qzpochost* host);
// Compares like qzpocvcompare, except that a version of 0 is compared like
// any other value.
int qzpupvcompare(common::Env& env, qzpochost* host, std::uint32_t a, std::uint32_t b, int mode);
common::MsgCode qzpupsigmode(common::Env& env, qzpcx& cx, qzpochost* host);

inline constexpr common::MsgCode kQzpupNoHost = common::msgcode("qzpup", 2);
inline constexpr common::MsgCode kQzpupFailed = common::msgcode("qzpup", 1);

}  // namespace qz
