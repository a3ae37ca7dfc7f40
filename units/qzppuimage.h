// A compiled unit's image (its compiled form flattened into bytes, how a
// library keeps a unit stored without its source), rebuilding the compiled
// form from it, and the masks of what a unit's stored form holds.
#pragma once

#include <cstdint>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzppu;

// Writes the unit's image into the unit (with the debugger's tables when
// `partA`); 0, qzppu 4 for a null unit, or the failure pushed (qzppu 27
// when nothing here can write images).
common::MsgCode qzppuencode(common::Env& env, qzppu* unit, bool partA);
// Makes the unit's image its compiled form again; false (nothing changed)
// when the image cannot be used.
bool qzppudcode(common::Env& env, qzpcx& cx, qzppu& unit);
// What the unit's own stored form holds: mask A (texts, image, fixed
// fields), mask B (names, binds, view, stored words), mask C (none yet).
common::MsgCode qzppuvalid(common::Env& env, const qzppu& unit, std::uint32_t& a, std::uint32_t& b,
                           std::uint32_t& c);

// Settles a unit just made from a library item: clashes of its name are
// removed (after the user agrees) when the session checks them, its
// specification text is taken anew from its source, it stands compiled and
// unmodified with its name read again, and, outside release mode, the
// units it uses are listed again. 0 done, 2 failed (error pushed), 3 the
// user kept the clashing units.
int qzppulset(common::Env& env, qzpcx& cx, qzppu& unit);

inline constexpr common::MsgCode kQzppuNoImages = common::msgcode("qzppu", 27);

}  // namespace qz
