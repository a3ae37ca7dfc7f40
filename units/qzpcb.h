// The engine callback vector a session hands to the engine: twelve callback
// slots, read and written through a one-word presence mask.
#pragma once

#include <array>
#include <cstdint>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

using qzpcbfn = void (*)();

struct qzpcb {
  std::array<qzpcbfn, 12> slots{};
  bool toolForm = false;
};

// Mask bits of the twelve slots, slot 0 first.
inline constexpr std::array<std::uint32_t, 12> kQzpcbBits = {
    0x1, 0x2, 0x4, 0x100, 0x8, 0x10, 0x200, 0x400, 0x800, 0x1000, 0x20, 0x40};

struct qzpcbattrs {
  std::uint32_t mask = 0;
  std::array<qzpcbfn, 12> slots{};
};

// Empties the vector; the tool form is remembered for the engine.
void qzpcbinit(qzpcb& cb, bool toolSession);
// Copies the slots named by the mask in (set) or out (get).
common::MsgCode qzpcbset(common::Env& env, qzpcb& cb, const qzpcbattrs& attrs);
common::MsgCode qzpcbget(common::Env& env, const qzpcb& cb, qzpcbattrs& attrs);

}  // namespace qz
