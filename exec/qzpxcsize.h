// The parts of a compiled unit's image as DESCRIBE SIZE reports them. The
// unit's code is generated in the session's engine, as a run would load
// it, and captured with what it reaches; what the unit's own code adds to
// the image and what its debugger tables add (the part an image can leave
// out) are measured.
#pragma once

#include <cstdint>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzppu;

inline constexpr common::MsgCode kQzpxcNoImage = common::msgcode("qzpxc", 32);

struct qzpxcsizes {
  std::uint32_t code = 0;
  std::uint32_t debug = 0;
};

// A unit that is not compiled has no image: both 0. Errors: the session's
// engine or the unit's loading; qzpxc 32 {unit, why} when the code cannot
// be put into an image.
common::MsgCode qzpxcsize(common::Env& env, qzpcx& cx, qzppu& unit, qzpxcsizes& out);

}  // namespace qz
